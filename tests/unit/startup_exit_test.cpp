/*
 * Runs the whole program on scripted keys, from reading CONFIG.PX to the farewell lines, and
 * checks what is left on disk. At start-up the program copies the configuration to Config.Bak;
 * menu changes are saved while it runs, and the exit question then keeps them or puts the start-up
 * state back. Files, hooks and keys must be in place before RunProgram is called. A script that
 * runs out throws ScriptExhausted, which some tests use to stop at a chosen screen and look at it.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "config/startup_record.h"
#include "os/files.h"

#include "config/config.h"
#include "pc/screen.h"
#include "shell/app.h"
#include "test_support.h"

namespace {
// Gives the record as the raw bytes that the file holds, so files can be compared byte for byte.
std::vector<uint8_t> Bytes(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

const std::string Farewell = " \xFE Thanks for Using Plix User v1.0.";
}  // namespace

class StartupExitTest : public PxTest {
protected:
    // A CONFIG.PX that differs from the defaults, as found at start-up.
    std::vector<uint8_t> PlantConfig() {
        // The area 9 differs from the 77 that ChangeArea types, so a kept change and a restored
        // file can't be confused. The returned bytes are what a restore must bring back.
        ConfigRecord r = DefaultConfig();
        r.OriginLine = "Found at start-up";
        r.NewUserArea = 9;
        auto bytes = Bytes(r);
        WriteFileBytes("CONFIG.PX", bytes);
        return bytes;
    }
    // Main-menu item 4: the new-user area set to 77.
    void ChangeArea() {
        // The change is on disk before the exit question is asked, so answering N has to rewrite
        // the file and not merely skip a save.
        dev.Type("4");
        dev.Type("77");
        dev.Keys({KeyEnter});
    }
};

TEST_F(StartupExitTest, FirstStartCreatesDefaultsAndBackupThenEnterKeeps) {
    dev.Type("7");
    // Enter alone accepts the Y already standing in the answer field.
    dev.Keys({KeyEnter});
    EXPECT_EQ(RunProgram(), 0);
    const auto defaults = Bytes(DefaultConfig());
    EXPECT_EQ(FileBytes("CONFIG.PX"), defaults);
    EXPECT_EQ(FileBytes("Config.Bak"), defaults);
    EXPECT_TRUE(dev.shutDown);
    ASSERT_EQ(dev.farewell.size(), 3u);
    EXPECT_EQ(dev.farewell[0], Farewell);
    EXPECT_EQ(dev.farewell[1], "");
    EXPECT_EQ(dev.farewell[2], "");
}

TEST_F(StartupExitTest, ExitQuestionLayout) {
    dev.keepFrames = true;
    dev.Type("7");
    // The script ends while the question waits for its answer, so the last frame shows the open
    // box.
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    const Frame& f = dev.frames.back();
    EXPECT_EQ(RowText(f, 11, 12, 34), "\xDA" + std::string(21, '\xC4') + "\xBF");
    EXPECT_EQ(RowText(f, 12, 12, 34), "\xB3Save changes (Y/n) ?Y\xB3");
    EXPECT_EQ(RowText(f, 13, 12, 34), "\xC0" + std::string(21, '\xC4') + "\xD9");
    EXPECT_EQ(CellAt(f, 13, 12).attr, Attr(15, 0));
    // The answer is the single cell at column 33, in reversed colours, and the cursor stands on
    // it.
    EXPECT_EQ(CellAt(f, 33, 12).attr, Attr(0, 7));
    EXPECT_EQ(CellAt(f, 11, 12).attr, Attr(8, 0));  // shadow, characters kept
    EXPECT_EQ(CellAt(f, 11, 14).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 33, 14).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 34, 14).ch, 0xB1);
    EXPECT_EQ(CellAt(f, 34, 14).attr, Attr(7, 0));
    EXPECT_EQ(f.cursorCol, 33);
    EXPECT_EQ(f.cursorRow, 12);
    EXPECT_EQ(f.cursorShape, CursorShape::Underline);
}

// Del and Alt-D empty the answer field, and Enter on an empty answer counts as no. Each round
// plants the file anew, since the run before has changed and restored it.
TEST_F(StartupExitTest, NoAndDeleteThenEnterRestoreTheStartupFile) {
    struct Case { const char* name; std::vector<Key> answer; } cases[] = {
        {"N", {'N'}}, {"n", {'n'}}, {"Del Enter", {KeyDel, KeyEnter}}, {"Alt-D Enter", {KeyAltD, KeyEnter}},
    };
    for (const auto& c : cases) {
        const auto start = PlantConfig();
        dev.tones.clear();
        ChangeArea();
        dev.Type("7");
        for (Key k : c.answer) dev.Keys({k});
        EXPECT_EQ(RunProgram(), 0) << c.name;
        EXPECT_EQ(FileBytes("CONFIG.PX"), start) << c.name;
        ASSERT_EQ(dev.farewell.size(), 3u) << c.name;
        EXPECT_EQ(dev.farewell[0], Farewell);
    }
}

TEST_F(StartupExitTest, EnterAndRightButtonKeepTheChanges) {
    for (Key answer : {Key(KeyEnter), Key(KeyMouseRightButton), Key('y')}) {
        PlantConfig();
        ChangeArea();
        dev.Type("7");
        dev.Keys({answer});
        EXPECT_EQ(RunProgram(), 0);
        ConfigRecord onDisk;
        auto bytes = FileBytes("CONFIG.PX");
        // The size is checked first, because memcpy reads a full record's worth of bytes.
        ASSERT_EQ(bytes.size(), sizeof onDisk);
        std::memcpy(&onDisk, bytes.data(), sizeof onDisk);
        EXPECT_EQ(onDisk.NewUserArea, 77) << int(answer);
    }
}

TEST_F(StartupExitTest, EscReturnsToTheMenuAndChangesNothing) {
    const auto start = PlantConfig();
    // Fifty rounds make a window left open by Esc show up in the window count below.
    for (int i = 0; i < 50; ++i) {
        dev.Type("7");
        dev.Keys({KeyEsc});
    }
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    EXPECT_EQ(FileBytes("CONFIG.PX"), start);
    EXPECT_EQ(Bg(21, 10), 4);  // the bar back on item 1
    EXPECT_EQ(Row(10, 22, 42), "1. Edit Questionnaire");
    EXPECT_EQ(OpenWindowCount(), 1);  // only the menu's own window: nothing piles up
}

TEST_F(StartupExitTest, KeysThatDoNothingAndKeysThatBeep) {
    PlantConfig();
    dev.Type("7");
    // Keys of this group are accepted in silence and must leave the Y as it is; those of the
    // second run give one tone each, five keys and five tones.
    dev.Keys({KeyBackspace, KeyLeft, KeyRight, KeyHome, KeyEnd, KeyIns, KeyMouseUp, KeyMouseLeft});
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    EXPECT_TRUE(dev.tones.empty());
    EXPECT_EQ(Row(12, 33, 33), "Y");
    dev.tones.clear();
    // The program ended with the script; run it again from the top.
    dev.Type("7");
    dev.Keys({'x', KeyUp, KeyDown, KeyTab, KeyF2});
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    ASSERT_EQ(dev.tones.size(), 5u);
    EXPECT_EQ(dev.tones[0], (ToneRecord{500, 50}));
    EXPECT_EQ(Row(12, 33, 33), "Y");
}

namespace {
const std::string NoticeLine = "Config.Bak could not be written: there is no copy of";

// Looks through all 25 rows, so callers need not know where the notice stands.
bool ShowsNotice(const Frame& f) {
    for (int row = 1; row <= 25; ++row)
        if (RowText(f, row).find(NoticeLine) != std::string::npos) return true;
    return false;
}
}  // namespace

TEST_F(StartupExitTest, WithoutACopyOnDiskANoticeSaysSoAndNUndoesFromMemory) {
    struct Case {
        const char* what;
        std::function<void()> setup;
    } cases[] = {
        {"stale read-only backup",
         [&] {
             WriteFileBytes("Config.Bak", std::vector<uint8_t>(4652, 'S'));
             ASSERT_EQ(chmod((dir / "Config.Bak").c_str(), 0444), 0);
         }},
        {"backup that cannot be flushed",
         [] {
             // The hook returns the error with which a step is to fail, or 0 to let it go ahead.
             // Only the flush of Config.Bak fails here; saves of CONFIG.PX still work.
             SetFileFaultHook([](FileStep s, const std::string& name) {
                 return s == FileStep::Sync && name == "Config.Bak" ? EIO : 0;
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, its Config.Bak above all, so that each case fails for
        // its own reason.
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        const auto start = PlantConfig();
        c.setup();
        const auto bakBefore = FileBytes("Config.Bak");
        dev.keepFrames = true;
        dev.frames.clear();
        // The program throws away waiting keys before it shows the notice. The tick ends that, so
        // the space after it is read as the notice's answer.
        dev.Tick();  // nothing typed ahead
        dev.Keys({' '});  // the notice's key
        ChangeArea();
        dev.Type("7");
        dev.Keys({'N'});
        EXPECT_EQ(RunProgram(), 0);
        // Taken out at once, or the fault would also hit the next round.
        SetFileFaultHook(nullptr);
        EXPECT_FALSE(StartupBackupTaken());
        // The first frame is the main menu; the copy is taken after it and
        // the notice comes over the menu before the first key is read.
        ASSERT_GE(dev.frames.size(), 2u);
        EXPECT_FALSE(ShowsNotice(dev.frames[0]));
        EXPECT_NE(RowText(dev.frames[0], 8).find("Plix User v1.0; Configuration"), std::string::npos);
        EXPECT_TRUE(ShowsNotice(dev.frames[1]));
        // Row 6 lies above the notice's box, which starts at row 8, so the menu must still be seen
        // there.
        EXPECT_NE(RowText(dev.frames[1], 6).find(RowText(dev.frames[0], 6)), std::string::npos);
        const Frame& f = dev.frames[1];
        EXPECT_EQ(CellAt(f, 10, 8).ch, 0xDA);  // a single-line box, white on black, with its shadow
        EXPECT_EQ(CellAt(f, 10, 8).attr, Attr(15, 0));
        EXPECT_EQ(CellAt(f, 9, 17).attr, Attr(8, 0));
        EXPECT_EQ(FileBytes("CONFIG.PX"), start);
        // A failed copy must leave Config.Bak as it was: the old backup keeps its bytes, and a
        // half-made new one doesn't take its name.
        EXPECT_EQ(FileBytes("Config.Bak"), bakBefore);
    }
}

TEST_F(StartupExitTest, KeysTypedBeforeTheNoticeAreNotItsAnswer) {
    PlantConfig();
    WriteFileBytes("Config.Bak", {1});
    ASSERT_EQ(chmod((dir / "Config.Bak").c_str(), 0444), 0);
    // "7N" is dropped up to the tick, Enter closes the notice, and only the second 7 and Enter
    // leave the program.
    dev.TypedAhead("7N");  // typed while the program started
    dev.Tick();            // nothing more waiting
    dev.Keys({KeyEnter});
    dev.Type("7");
    dev.Keys({KeyEnter});
    // Had "7" closed the notice, "N" and Enter would have gone to the menu.
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(dev.farewell.front(), Farewell);
}

TEST_F(StartupExitTest, WithTheCopyOnDiskThereIsNoNotice) {
    PlantConfig();
    dev.keepFrames = true;
    // No key is queued for a notice; one that appeared would swallow the 7.
    dev.Type("7");
    dev.Keys({KeyEnter});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(StartupBackupTaken());
    for (const Frame& f : dev.frames) EXPECT_FALSE(ShowsNotice(f));
}

TEST_F(StartupExitTest, NPutsBackTheCopyWhileItIsTheOneWrittenElseTheRecordInMemory) {
    ConfigRecord r = DefaultConfig();
    r.OriginLine = "Found at start-up";
    auto found = Bytes(r);
    // The record takes 4652 bytes, so 348 bytes follow it. They tell the two sources apart: a
    // restore from Config.Bak brings back all 5000, one from memory only the first 4652.
    found.resize(5000, 'z');  // bytes past the record: only the copy on disk has them
    for (bool meddle : {false, true}) {
        SCOPED_TRACE(meddle ? "Config.Bak replaced while running" : "Config.Bak as written");
        WriteFileBytes("CONFIG.PX", found);
        SetFileTraceHook([&](FileStep s, const std::string& name) {
            // The swap happens during the save, after the start-up copy was made. Renaming puts a
            // different file under the name instead of changing the one the program wrote.
            if (meddle && s == FileStep::Rename && name == "CONFIG.PX") {
                WriteFileBytes("other", std::vector<uint8_t>(4652, 'O'));
                std::filesystem::rename(dir / "other", dir / "Config.Bak");
            }
        });
        ChangeArea();
        dev.Type("7");
        dev.Keys({'N'});
        EXPECT_EQ(RunProgram(), 0);
        SetFileTraceHook(nullptr);
        const auto now = FileBytes("CONFIG.PX");
        if (meddle) {
            EXPECT_EQ(now, std::vector<uint8_t>(found.begin(), found.begin() + 4652));
            // The replaced Config.Bak is neither used for the restore nor overwritten.
            EXPECT_EQ(FileBytes("Config.Bak"), std::vector<uint8_t>(4652, 'O'));
        } else {
            EXPECT_EQ(now, found);
        }
    }
}

TEST_F(StartupExitTest, ARestoreThatFailsEndsWithItsReportAndLeavesTheFileWhole) {
    PlantConfig();
    bool leaving = false;
    SetFileFaultHook([&](FileStep s, const std::string& name) {
        // Opening Config.Bak marks the start of the restore. Writes to CONFIG.PX fail only from
        // then on, so the earlier save of 77 goes through.
        if (s == FileStep::Open && name == "Config.Bak") leaving = true;
        return leaving && s == FileStep::Write && name == "CONFIG.PX" ? ENOSPC : 0;
    });
    ChangeArea();
    dev.Type("7");
    dev.Keys({'N'});
    EXPECT_EQ(RunProgram(), 101);
    SetFileFaultHook(nullptr);
    ASSERT_GE(dev.farewell.size(), 2u);
    EXPECT_EQ(dev.farewell[1], "Problem : Disk write error.  Please correct this error.");
    ConfigRecord onDisk;
    const auto bytes = FileBytes("CONFIG.PX");
    ASSERT_EQ(bytes.size(), sizeof onDisk);
    std::memcpy(&onDisk, bytes.data(), sizeof onDisk);
    EXPECT_EQ(onDisk.NewUserArea, 77);  // the last saved record, whole
}

TEST_F(StartupExitTest, TheStartupCopyIsOnTheDiskBeforeTheFirstSave) {
    PlantConfig();
    std::vector<std::pair<FileStep, std::string>> steps;
    // Set after PlantConfig, so the list holds only the program's own steps.
    SetFileTraceHook([&](FileStep s, const std::string& name) { steps.emplace_back(s, name); });
    ChangeArea();
    dev.Type("7");
    dev.Keys({KeyEnter});
    EXPECT_EQ(RunProgram(), 0);
    SetFileTraceHook(nullptr);
    auto at = [&](FileStep s, const std::string& name) {
        // Gives the index of the first match, or steps.size() when there is none, so a missing
        // step counts as coming last.
        return std::find(steps.begin(), steps.end(), std::pair{s, name}) - steps.begin();
    };
    const auto firstSave = at(FileStep::Create, "CONFIG.PX");
    // Without this check a run that saved nothing would pass, as any index found is below
    // steps.size().
    ASSERT_LT(firstSave, static_cast<long>(steps.size()));
    EXPECT_LT(at(FileStep::Sync, "Config.Bak"), firstSave);
    // Flushing the file secures its contents; its name in the folder needs a flush of its own to
    // outlast a crash.
    EXPECT_LT(at(FileStep::SyncFolder, "Config.Bak"), firstSave);
}

TEST_F(StartupExitTest, ShortFileEndsWithDiskReadErrorReport) {
    // One byte short of the record's 4652. The run must end with code 100, leave the file alone
    // and make no backup of it.
    WriteFileBytes("CONFIG.PX", std::vector<uint8_t>(4651, 0));
    EXPECT_EQ(RunProgram(), 100);
    ASSERT_EQ(dev.farewell.size(), 5u);
    EXPECT_EQ(dev.farewell[1], "Problem : Disk read error.  Please correct this error.");
    // rfind with position 0 matches only at the start, so this tests the prefix.
    EXPECT_EQ(dev.farewell[2].rfind("Address - ", 0), 0u);
    EXPECT_EQ(FileBytes("CONFIG.PX").size(), 4651u);
    EXPECT_FALSE(std::filesystem::exists(dir / "Config.Bak"));
}

TEST_F(StartupExitTest, LowerCaseFileIsTheConfiguration) {
    ConfigRecord r = DefaultConfig();
    r.NewUserArea = 42;
    WriteFileBytes("config.px", Bytes(r));
    // Both the save and the restore must go to the name found on disk; a second file in capitals
    // would leave two configurations.
    ChangeArea();
    dev.Type("7");
    dev.Keys({'N'});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "CONFIG.PX"));
    EXPECT_EQ(FileBytes("config.px"), Bytes(r));
}
