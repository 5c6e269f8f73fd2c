/*
 * Drives loading, reloading, normalising and saving of the configuration record against a real
 * CONFIG.PX in the fixture's folder, judging results by raw bytes. The record in memory is the
 * global Config, which the load, reload, normalise and plain save calls share, so tests reset or
 * mark it before a call whose effect on it matters. Errors come back as an IoError code, caught by
 * a small helper. Failures that are hard to stage are injected through the file fault hook, by
 * step and errno. Bare file names and paths built from dir are used interchangeably, so the
 * current folder has to be dir.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "config/config.h"
#include "os/files.h"
#include "os/program.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Comparing images is stricter than comparing fields: bytes behind a text's length count too, so
// two records with equal texts can still differ here.
std::vector<uint8_t> Image(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return {p, p + sizeof r};
}

// The IoError that f throws; code 0 when it throws none.
IoError Failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const IoError& e) {
        return e;
    }
    // Any other exception type passes through and fails the test, so code 0 really means that f
    // returned.
    return IoError(0, 0);
}

// A record unlike the defaults, as another program might have written it.
ConfigRecord Marked(const char* question) {
    ConfigRecord r = DefaultConfig();
    r.QuestionText[0] = question;
    // 2 rather than 1, so that a load or save which tidied the flag to 0 or 1 would show up in an
    // image comparison.
    r.AllowBlank[3] = 2;
    r.AnswerArea = 77;
    r.SecurityLevel = "250";
    return r;
}

}  // namespace

class ConfigTest : public PxTest {
protected:
    bool NoTemporaries() const {
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename().string().ends_with(".tmp")) return false;
        return true;
    }
};

TEST_F(ConfigTest, FirstStartWritesTheDefaultRecord) {
    LoadOrCreateConfig();
    const auto file = FileBytes("CONFIG.PX");
    ASSERT_EQ(file.size(), 4652u);
    EXPECT_EQ(file, Image(DefaultConfig()));
    EXPECT_EQ(Image(Config), file);

    // A text is a length byte followed by its characters in a 256-byte slot: 31 at offset 0, the
    // text at 1 to 31. Ten questions fill 10 * 256 = 2560 bytes, so the AllowBlank bytes start at
    // 2560 and the answer lengths at 2570.
    EXPECT_EQ(file[0], 31);
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 32), "What is your Name             :");
    EXPECT_EQ(file[2560], 0);
    // 16-bit numbers lie low byte first: 44 is 0x2C, 0x00.
    EXPECT_EQ(file[2570], 0x2C);
    EXPECT_EQ(file[2571], 0x00);
    EXPECT_EQ(file[3614], 0x01);
    EXPECT_EQ(file[3615], 0x00);
    // The last text's slot: length 2 at 4396, "10" behind it, and 4396 + 256 = 4652 is the end of
    // the file.
    EXPECT_EQ(file[4396], 2);
    EXPECT_EQ(std::string(file.begin() + 4397, file.begin() + 4399), "10");
    // The bytes behind a text are zero.
    EXPECT_TRUE(std::all_of(file.begin() + 32, file.begin() + 256, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(file.begin() + 4399, file.end(), [](uint8_t b) { return b == 0; }));

    const ConfigRecord d = DefaultConfig();
    // No default exceeds what NormaliseConfig allows: a 31-character question and 44 for the
    // answer make exactly 75.
    const int16_t lengths[10] = {44, 3, 14, 14, 44, 44, 44, 8, 44, 15};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(d.QuestionText[i].size(), 31);
        EXPECT_EQ(d.QuestionText[i].ch[30], ':');
        EXPECT_EQ(d.AllowBlank[i], 0);
        EXPECT_EQ(d.AnswerLength[i], lengths[i]);
    }
    EXPECT_EQ(d.QuestionText[9].str(), "Which Computer do you use     :");
    EXPECT_EQ(d.OriginLine.str(), "Plix User v1.0 \xFA User Questionnaire");
    EXPECT_EQ(d.OriginLine.size(), 35);
    EXPECT_EQ(d.RAConfigPath.str(), "C:\\RA\\");
    EXPECT_EQ(d.AnswerPath.str(), "C:\\RA\\PLIX\\");
    EXPECT_TRUE(d.NewUserScreen.empty() && d.FlagSet.empty() && d.FlagNumber.empty());
    EXPECT_EQ(d.AllowCancel.str(), "No");
    EXPECT_EQ(d.NewUserArea, 1);
    const int colours[] = {d.BackColour, d.ForeColour, d.AnswerColour, d.HighBackColour, d.HighForeColour};
    EXPECT_EQ(std::vector<int>(std::begin(colours), std::end(colours)), (std::vector<int>{1, 11, 15, 7, 0}));
}

TEST_F(ConfigTest, ALongerFileGivesItsFirstRecordAndASaveTrimsIt) {
    auto bytes = Image(Marked("Longer"));
    const auto record = bytes;
    // 348 bytes of 0xEE follow the 4652 of the record; none of them may reach Config or survive
    // the save.
    bytes.resize(5000, 0xEE);
    WriteFileBytes("CONFIG.PX", bytes);

    LoadOrCreateConfig();
    EXPECT_EQ(Image(Config), record);
    EXPECT_EQ(Config.AllowBlank[3], 2);  // kept as found; any non-zero byte is true
    // Loading does not write to a file that is already there; only the save below shortens it.
    EXPECT_EQ(FileBytes("CONFIG.PX").size(), 5000u);

    SaveConfig();
    EXPECT_EQ(FileBytes("CONFIG.PX"), record);
}

TEST_F(ConfigTest, AShortFileIsADiskReadErrorAndStaysAsItWas) {
    // One byte short, and empty. An empty file counts as damaged, not as missing, so no default
    // record is written over it.
    for (size_t size : {size_t{4651}, size_t{0}}) {
        SCOPED_TRACE(size);
        auto bytes = Image(Marked("Short"));
        bytes.resize(size);
        WriteFileBytes("CONFIG.PX", bytes);
        Config = DefaultConfig();
        EXPECT_EQ(Failure(LoadOrCreateConfig).code, 100);
        EXPECT_EQ(Failure(ReloadConfig).code, 100);
        EXPECT_EQ(FileBytes("CONFIG.PX"), bytes);
        EXPECT_EQ(Image(Config), Image(DefaultConfig()));
    }
}

TEST_F(ConfigTest, ALowerCaseFileIsTheFileAndKeepsItsName) {
    WriteFileBytes("config.px", Image(Marked("Lower")));
    LoadOrCreateConfig();
    EXPECT_EQ(Config.QuestionText[0].str(), "Lower");

    Config.AnswerArea = 9;
    SaveConfig();
    EXPECT_EQ(FileBytes("config.px"), Image(Config));
    EXPECT_FALSE(fs::exists(dir / "CONFIG.PX"));

    Config = DefaultConfig();
    ReloadConfig();
    EXPECT_EQ(Config.AnswerArea, 9);
}

TEST_F(ConfigTest, ReloadReadsTheFileAndAMissingFileIsNotFound) {
    LoadOrCreateConfig();
    WriteFileBytes("CONFIG.PX", Image(Marked("Changed")));
    ReloadConfig();
    EXPECT_EQ(Config.QuestionText[0].str(), "Changed");

    fs::remove("CONFIG.PX");
    // Only LoadOrCreateConfig makes a missing file; a reload reports it with code 2.
    const IoError e = Failure(ReloadConfig);
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(e.address, 0u);
    EXPECT_EQ(Config.QuestionText[0].str(), "Changed");  // memory untouched

    SaveConfig();  // a missing file is simply made again
    EXPECT_EQ(FileBytes("CONFIG.PX"), Image(Config));
}

// A flag set must be one capital A to D and a flag number one digit 1 to 8, otherwise the text is
// emptied; a lower case b is not raised to B. If question length plus answer length exceeds 75,
// the answer length becomes 75 minus the question length: 31 + 50 = 81 gives 44, and 80 + 44 gives
// -5. A smaller sum is left alone, even a negative one. 10 + 32767 would wrap to a negative number
// in 16 bits and escape the limit, so the sum needs a wider type.
TEST_F(ConfigTest, NormaliseRules) {
    struct Case {
        const char* what;
        std::string flagSet, flagNumber;
        int questionLength;
        int16_t answer;
        std::string flagSetAfter, flagNumberAfter;
        int16_t answerAfter;
    } cases[] = {
        {"defaults", "", "", 31, 44, "", "", 44},
        {"valid flags", "B", "8", 31, 44, "B", "8", 44},
        {"first valid", "A", "1", 31, 44, "A", "1", 44},
        {"last valid set", "D", "8", 31, 44, "D", "8", 44},
        {"lower case set", "b", "9", 31, 44, "", "", 44},
        {"past the end", "E", "0", 31, 44, "", "", 44},
        {"before the start", "@", "08", 31, 44, "", "", 44},
        {"two letters", "AB", "12", 31, 44, "", "", 44},
        {"too long", "", "", 31, 50, "", "", 44},
        {"empty question", "", "", 0, 99, "", "", 75},
        {"exactly 75", "", "", 75, 0, "", "", 0},
        {"question alone too long", "", "", 76, 0, "", "", -1},
        {"negative stays", "", "", 31, -3, "", "", -3},
        {"80-character question", "", "", 80, 44, "", "", -5},
        {"no 16-bit overflow", "", "", 10, 32767, "", "", 65},
        {"longest question", "", "", 255, -32768, "", "", -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config = DefaultConfig();
        Config.FlagSet = c.flagSet;
        Config.FlagNumber = c.flagNumber;
        Config.QuestionText[4] = std::string(static_cast<size_t>(c.questionLength), 'q');
        Config.AnswerLength[4] = c.answer;
        const auto before = Config;

        NormaliseConfig();
        EXPECT_EQ(Config.FlagSet.str(), c.flagSetAfter);
        EXPECT_EQ(Config.FlagNumber.str(), c.flagNumberAfter);
        EXPECT_EQ(Config.AnswerLength[4], c.answerAfter);

        // Nothing else changes, not even the characters behind an emptied text.
        Config.FlagSet.len = before.FlagSet.len;
        // Only lengths are put back. For the flag set "b" the length returns from 0 to 1, and the
        // comparison then demands that the b still stands behind it.
        Config.FlagNumber.len = before.FlagNumber.len;
        Config.AnswerLength[4] = before.AnswerLength[4];
        EXPECT_EQ(Image(Config), Image(before));
    }
}

TEST_F(ConfigTest, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
    struct Case {
        FileStep step;
        int err, code;
        // EACCES at Create is paired with a new file only: with a writable file in place the save
        // does not fail but rewrites that file, as the last test here shows.
        bool existing = true;
    } cases[] = {
        {FileStep::Create, EACCES, 5, false}, {FileStep::Create, EMFILE, 4},
        {FileStep::Write, ENOSPC, 101},       {FileStep::Write, EDQUOT, 101},
        {FileStep::Write, EIO, 101},          {FileStep::Sync, EIO, 101},
#ifndef _WIN32
        // On Windows the temporary is renamed through its open handle and closed after.
        {FileStep::Close, EIO, 101},
#endif
        {FileStep::Rename, EROFS, 150},       {FileStep::Rename, EXDEV, 101},
        {FileStep::Write, ENOSPC, 101, false},
    };
    const auto old = Image(Marked("Old"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.step) << " errno " << c.err
                                        << (c.existing ? "" : " on a new file"));
        fs::remove("CONFIG.PX");
        if (c.existing) WriteFileBytes("CONFIG.PX", old);
        Config = Marked("New");
        // The hook's result is the errno the step fails with; 0 lets it go ahead.
        SetFileFaultHook([&](FileStep s, const std::string&) { return s == c.step ? c.err : 0; });

        const IoError e = Failure(SaveConfig);
        EXPECT_EQ(e.code, c.code);
        EXPECT_NE(e.address, 0u);
        if (c.existing) {
            EXPECT_EQ(FileBytes("CONFIG.PX"), old);
        } else {
            EXPECT_FALSE(fs::exists(dir / "CONFIG.PX"));
        }
        EXPECT_TRUE(NoTemporaries());

        SetFileFaultHook(nullptr);
        SaveConfig();  // nothing left behind stands in the way of the next save
        EXPECT_EQ(FileBytes("CONFIG.PX"), Image(Config));
    }
}

// Unlike the next test this one has no skip for root, whom the kernel lets write a 0444 file, so
// the refusal cannot rest on a failing open alone.
TEST_F(ConfigTest, AnEntryWeMayNotWriteIsNeverReplaced) {
    const auto old = Image(Marked("Protected"));
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string holder;  // the file whose bytes must survive; empty for none
    } cases[] = {
        {"read-only file", [&] { WriteFileBytes("CONFIG.PX", old); chmod("CONFIG.PX", 0444); }, "CONFIG.PX"},
        {"read-only, lower case", [&] { WriteFileBytes("config.px", old); chmod("config.px", 0400); }, "config.px"},
        {"link to a read-only file",
         [&] {
             WriteFileBytes("real.px", old);
             chmod("real.px", 0444);
             fs::create_symlink("real.px", "CONFIG.PX");
         },
         "real.px"},
        {"directory", [] { fs::create_directory("CONFIG.PX"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two passes, because permissions follows links: were real.px removed in the same pass
        // before CONFIG.PX was reached, the link would dangle and the call would throw.
        for (const auto& e : fs::directory_iterator(dir)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        c.setup();
        Config = DefaultConfig();

        EXPECT_EQ(Failure(LoadOrCreateConfig).code, 5);
        EXPECT_EQ(Failure(ReloadConfig).code, 5);
        Config = Marked("New");
        EXPECT_EQ(Failure(SaveConfig).code, 5);

        if (!c.holder.empty()) {
            EXPECT_EQ(FileBytes(c.holder), old);
        }
        // Only the directory case has no holder, so an empty holder also means that the directory
        // must still be there.
        EXPECT_EQ(fs::is_directory(dir / "CONFIG.PX"), c.holder.empty());
        EXPECT_TRUE(NoTemporaries());
    }
}

TEST_F(ConfigTest, AFileTheOwnerMayNotWriteIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write a file whatever its owner bits say";
    // Writable by the group only: the owner, us, may not write it.
    const auto old = Image(Marked("Group"));
    WriteFileBytes("CONFIG.PX", old);
    // 0464 is read for the owner, read and write for the group, read for others. The system
    // applies the owner's bits alone to the owner, even one who is in the group.
    chmod("CONFIG.PX", 0464);
    EXPECT_EQ(Failure(LoadOrCreateConfig).code, 5);
    EXPECT_EQ(Failure(SaveConfig).code, 5);
    EXPECT_EQ(FileBytes("CONFIG.PX"), old);
    WriteFileBytes("Config.Bak", {1, 2, 3});
    chmod("Config.Bak", 0464);
    // CopyFile returns its code instead of throwing. The source is readable, so the 5 comes from
    // the destination's owner bits.
    EXPECT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 5);
    EXPECT_EQ(FileBytes("Config.Bak"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(NoTemporaries());
}

TEST_F(ConfigTest, AFolderWeMayNotWriteInIsSavedInPlace) {
    // A shared set-up: the file is ours to write, the folder is not.
    WriteFileBytes("CONFIG.PX", Image(Marked("Old")));
    // The fault plays the part of the folder's permissions, which would not stop root. It hits
    // only the creation of a file, so opening and rewriting the existing one still work.
    SetFileFaultHook([](FileStep s, const std::string&) { return s == FileStep::Create ? EACCES : 0; });
    LoadOrCreateConfig();
    Config = Marked("New");
    SaveConfig();
    EXPECT_EQ(FileBytes("CONFIG.PX"), Image(Marked("New")));
    SaveConfigRecord(Marked("Other"));  // any record, for a tool working without the screen
    EXPECT_EQ(FileBytes("CONFIG.PX"), Image(Marked("Other")));
    // Saving a given record leaves the global Config as it was.
    EXPECT_EQ(Image(Config), Image(Marked("New")));
    EXPECT_TRUE(NoTemporaries());
}
