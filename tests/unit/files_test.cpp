#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "os/files.h"
#include "os/program.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The code of the IoError that f throws, or 0 when it throws none.
int IoCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const IoError& e) {
        return e.code;
    }
    return 0;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

int ModeOf(const std::string& name) { return static_cast<int>(fs::status(name).permissions()); }

}  // namespace

class FilesTest : public PxTest {
protected:
    // Temporaries left anywhere under the scratch directory.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n.starts_with(".") && n.ends_with(".tmp")) found.push_back(n);
        }
        return found;
    }
    void FailAt(FileStep step, int err, const std::string& only = "") {
        SetFileFaultHook([=](FileStep s, const std::string& name) {
            return s == step && (only.empty() || name == only) ? err : 0;
        });
    }
};

TEST_F(FilesTest, NamesMatchWithoutCaseAndTheExactOneWins) {
    EXPECT_EQ(ResolveName("CONFIG.PX"), "CONFIG.PX");
    EXPECT_FALSE(FileExists("CONFIG.PX"));

    WriteFileBytes("config.px", {1});
    EXPECT_EQ(ResolveName("CONFIG.PX"), "config.px");
    EXPECT_TRUE(FileExists("Config.Px"));

    // Two other spellings: the choice is the same every time.
    WriteFileBytes("Config.Px", {2});
    EXPECT_EQ(ResolveName("CONFIG.PX"), "Config.Px");

    WriteFileBytes("CONFIG.PX", {3});
    EXPECT_EQ(ResolveName("CONFIG.PX"), "CONFIG.PX");
    EXPECT_EQ(ResolveName("config.px"), "config.px");

    fs::create_directory("sub");
    WriteFileBytes("sub/Config.Bak", {4});
    EXPECT_EQ(ResolveName("sub/CONFIG.BAK"), "sub/Config.Bak");
}

TEST_F(FilesTest, AnyDirectoryEntryExists) {
    fs::create_directory("config.px");
    EXPECT_TRUE(FileExists("CONFIG.PX"));
    fs::create_symlink("nowhere", "Config.Bak");
    EXPECT_TRUE(FileExists("CONFIG.BAK"));
    EXPECT_FALSE(FileExists("OTHER"));
}

TEST_F(FilesTest, ReadBlockReadsTheFirstBytesOrFailsWithItsCode) {
    const auto ten = Bytes(10, 1);
    struct Case {
        const char* what;
        std::function<void()> setup;
        int code;
    } cases[] = {
        {"exact size", [&] { WriteFileBytes("F", ten); }, 0},
        {"longer file", [&] { auto v = ten; v.resize(15, 0xEE); WriteFileBytes("F", v); }, 0},
        {"one byte short", [&] { WriteFileBytes("F", {ten.begin(), ten.end() - 1}); }, 100},
        {"empty", [&] { WriteFileBytes("F", {}); }, 100},
        {"missing", [] {}, 2},
        {"directory", [] { fs::create_directory("F"); }, 5},
        {"fifo", [] { ASSERT_EQ(mkfifo("F", 0644), 0); }, 5},
        {"no write bit", [&] { WriteFileBytes("F", ten); chmod("F", 0444); }, 5},
        {"open fails", [&] { WriteFileBytes("F", ten); FailAt(FileStep::Open, EMFILE); }, 4},
        {"disk error on read", [&] { WriteFileBytes("F", ten); FailAt(FileStep::Read, EIO); }, 100},
        {"disk error on close", [&] { WriteFileBytes("F", ten); FailAt(FileStep::Close, EIO); }, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("F");
        SetFileFaultHook(nullptr);
        c.setup();
        std::vector<uint8_t> got;
        EXPECT_EQ(IoCode([&] { got = ReadBlock("f", 10); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(got, ten);
        }
        chmod("F", 0644);
    }
}

TEST_F(FilesTest, ReplaceFileCreatesNewFilesAndKeepsTheModeOfOldOnes) {
    const mode_t oldMask = umask(027);
    const auto data = Bytes(100, 9);
    ReplaceFile("NEW", data.data(), data.size());
    umask(oldMask);
    EXPECT_EQ(FileBytes("NEW"), data);
    EXPECT_EQ(ModeOf("NEW"), 0640);

    WriteFileBytes("OLD", Bytes(500, 3));
    chmod("OLD", 0604);
    ReplaceFile("old", data.data(), 3);  // found under its own name, shorter than before
    EXPECT_EQ(FileBytes("OLD"), std::vector<uint8_t>(data.begin(), data.begin() + 3));
    EXPECT_EQ(ModeOf("OLD"), 0604);
    EXPECT_FALSE(fs::exists("old"));

    // A leftover temporary carrying our pid does not block the save.
    WriteFileBytes(".OLD." + std::to_string(getpid()) + ".tmp", {1, 2});
    ReplaceFile("OLD", data.data(), data.size());
    EXPECT_EQ(FileBytes("OLD"), data);
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FilesTest, ReplaceFileFollowsSymbolicLinks) {
    fs::create_directory("sub");
    WriteFileBytes("sub/real.px", Bytes(50, 1));
    fs::create_symlink("sub/real.px", "CONFIG.PX");
    fs::create_symlink("../sub/none.px", "sub/dangling");  // relative to the link's own directory
    fs::create_symlink("sub/dangling", "Config.Bak");

    const auto data = Bytes(20, 5);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    ReplaceFile("CONFIG.BAK", data.data(), data.size());

    EXPECT_TRUE(fs::is_symlink("CONFIG.PX"));
    EXPECT_EQ(FileBytes("sub/real.px"), data);
    EXPECT_TRUE(fs::is_symlink("Config.Bak"));
    EXPECT_EQ(FileBytes("sub/none.px"), data);
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FilesTest, AWriteCutShortByTheSizeLimitLeavesTheOldFile) {
    // A file size limit makes the kernel accept part of a write, then refuse the rest.
    const auto old = Bytes(300, 2);
    WriteFileBytes("CONFIG.PX", old);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const auto big = Bytes(10000, 4);
    const int code = IoCode([&] { ReplaceFile("CONFIG.PX", big.data(), big.size()); });
    const auto fits = Bytes(4096, 4);
    const int fitting = IoCode([&] { ReplaceFile("FITS", fits.data(), fits.size()); });

    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(FileBytes("CONFIG.PX"), old);
    EXPECT_EQ(fitting, 0);
    EXPECT_EQ(FileBytes("FITS"), fits);
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FilesTest, StaleTemporariesOfDeadProcessesAreRemoved) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());

    WriteFileBytes("CONFIG.PX", {1});
    for (const std::string& n : std::vector<std::string>{".CONFIG.PX." + dead + ".tmp", ".config.px." + dead + ".tmp",
                                ".CONFIG.PX." + alive + ".tmp", ".CONFIG.PX.1.tmp", ".CONFIG.PX.x1.tmp",
                                ".Config.Bak." + dead + ".tmp"})
        WriteFileBytes(n, {2});

    RemoveStaleTemporaries("CONFIG.PX");

    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{".CONFIG.PX." + alive + ".tmp", ".CONFIG.PX.1.tmp", ".CONFIG.PX.x1.tmp",
                                  ".Config.Bak." + dead + ".tmp", "CONFIG.PX"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

TEST_F(FilesTest, CopyFileReplacesOnlyWithACompleteCopy) {
    const auto source = Bytes(70000, 1);  // more than one read's worth
    const auto before = Bytes(40, 8);
    struct Case {
        const char* what;
        std::function<void()> setup;
        int result;  // CopyFile's result when it returns
        int thrown;  // the IoError's code when it ends the program instead
        bool copied;
    } cases[] = {
        {"plain copy", [] {}, 0, 0, true},
        {"missing source", [] { fs::remove("CONFIG.PX"); }, 2, 0, false},
        {"source is a directory", [] { fs::remove("CONFIG.PX"); fs::create_directory("CONFIG.PX"); }, 5, 0, false},
        {"read-only destination", [] { chmod("CONFIG.BAK", 0444); }, 5, 0, false},
        {"full disk", [&] { FailAt(FileStep::Write, ENOSPC, "Config.Bak"); }, 101, 0, false},
        {"rename refused", [&] { FailAt(FileStep::Rename, EPERM); }, 5, 0, false},
        {"disk error reading", [&] { FailAt(FileStep::Read, EIO, "CONFIG.PX"); }, 0, 100, false},
        {"disk error writing", [&] { FailAt(FileStep::Write, EIO, "Config.Bak"); }, 0, 101, false},
        {"disk error syncing", [&] { FailAt(FileStep::Sync, EIO); }, 0, 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFileFaultHook(nullptr);
        fs::remove_all("CONFIG.PX");
        WriteFileBytes("CONFIG.PX", source);
        chmod("CONFIG.BAK", 0644);
        WriteFileBytes("CONFIG.BAK", before);  // an earlier backup, under another spelling
        c.setup();

        int result = -1;
        EXPECT_EQ(IoCode([&] { result = CopyFile("CONFIG.PX", "Config.Bak"); }), c.thrown);
        if (c.thrown == 0) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(FileBytes("CONFIG.BAK"), c.copied ? source : before);
        EXPECT_FALSE(fs::exists(dir / "Config.Bak"));
        EXPECT_TRUE(Temporaries().empty());
    }
    SetFileFaultHook(nullptr);
    fs::remove("CONFIG.BAK");
    EXPECT_EQ(CopyFile("config.px", "Config.Bak"), 0);  // a new destination is created
    EXPECT_EQ(FileBytes("Config.Bak"), source);
}

TEST_F(FilesTest, OnlyAnUnflushedCopySkipsTheFlush) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 3));
    for (bool flush : {true, false}) {
        int syncs = 0;
        SetFileFaultHook([&](FileStep step, const std::string&) {
            if (step == FileStep::Sync) ++syncs;
            return 0;
        });
        EXPECT_EQ(CopyFile("CONFIG.PX", "Config.Bak", flush), 0);
        EXPECT_EQ(syncs, flush ? 1 : 0);
        EXPECT_EQ(FileBytes("Config.Bak"), FileBytes("CONFIG.PX"));
    }
    SetFileFaultHook(nullptr);
}
