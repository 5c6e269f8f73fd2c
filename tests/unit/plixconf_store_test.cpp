// plixconf's writes: the save of plixcfg, step by step, with its flushes,
// under the edit lock; and what a failed save tells the caller.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>

#include "file_trace.h"
#include "os/edit_lock.h"
#include "plixconf/store.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Copies the record's whole memory, the bytes behind the end of each text included, so the file
// comparisons below are exact to the byte and not just value by value.
std::vector<uint8_t> BytesOf(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return {p, p + sizeof r};
}

// AnswerArea set to area, as `plixconf set` does it.
void SetArea(int area) {
    // The callback edits the record it is handed and returns true; the tests then look for the
    // result in CONFIG.PX. The vector of messages stays unused here.
    ChangeConfig([area](ConfigRecord& r, std::vector<std::string>&) {
        r.AnswerArea = static_cast<int16_t>(area);
        return true;
    });
}

// The Failure that f ends with; status -1 when it ends with none.
Failure FailureOf(const std::function<void()>& f) {
    // Only a Failure is caught. Any other exception goes on to the caller, so it cannot pass for a
    // failed save.
    try {
        f();
    } catch (const Failure& e) {
        return e;
    }
    return {-1, ""};
}

}  // namespace

class PlixconfStore : public PxTest {
protected:
    void TearDown() override {
        // Released before the base class cleans up, and also when an ASSERT has left a test early.
        ReleaseEditLock();
        PxTest::TearDown();
    }
    // The record a save should leave: the defaults with only AnswerArea changed. It also fits the
    // case with no file at first, where SetArea(9) has to start from the defaults.
    ConfigRecord Stored(int area) const {
        ConfigRecord r = DefaultConfig();
        r.AnswerArea = static_cast<int16_t>(area);
        return r;
    }
};

TEST_F(PlixconfStore, EverySaveIsFlushedBeforeItCounts) {
    using S = FileStep;
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::initializer_list<FileStep> steps;
    } cases[] = {
        {"a new file", [] {}, {S::Create, S::Write, S::Sync, S::Close, S::Rename, S::SyncFolder}},
        {"a replacement", [this] { WriteFileBytes("CONFIG.PX", BytesOf(Stored(2))); },
         {S::Create, S::Write, S::Sync, S::Close, S::Rename, S::SyncFolder}},
        {"a hard-linked file, rewritten in place",
         [this] {
             // A rename would give CONFIG.PX a new inode and leave node2.px on the old one, so a
             // file with two names is rewritten in place. The length is cut only after the write,
             // and there is no folder to flush since no name changes.
             WriteFileBytes("CONFIG.PX", BytesOf(Stored(2)));
             fs::create_hard_link("CONFIG.PX", "node2.px");
         },
         {S::Rewrite, S::Write, S::Truncate, S::Sync, S::Close}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        c.setUp();
        {
            // The trace lives only as long as this block, around the one save it judges.
            Trace t;
            SetArea(9);
            EXPECT_TRUE(t.InOrder(c.steps, "CONFIG.PX"));
            // Find gives -1 for a step that did not occur: this save makes no Config.Bak.
            EXPECT_EQ(t.Find(FileStep::Create, "Config.Bak"), -1);
        }
        EXPECT_EQ(FileBytes("CONFIG.PX"), BytesOf(Stored(9)));
        ReleaseEditLock();
    }
}

TEST_F(PlixconfStore, AFailedSaveSaysWhatItLeft) {
    // Each case starts from area 2 and tries to store 9. Where areaAfter is 9 the new bytes were
    // already in place when the flush failed, so the message may only doubt that they reached the
    // disk; where it is 2 the message must vouch for the old file.
    struct Case {
        const char* what;
        bool linked;  // a second name: rewritten in place
        FileStep step;
        int err;
        const char* told;
        int areaAfter;
    } cases[] = {
        {"replacement, flush fails", false, FileStep::Sync, EIO, "; the old file is whole", 2},
        {"replacement, disk full", false, FileStep::Write, ENOSPC,
         "write error (is the disk full?); nothing was written and the old file is whole", 2},
        {"replacement, file size limit", false, FileStep::Write, EFBIG,
         ": the file size limit (ulimit -f) was reached; nothing was written and the old file is whole", 2},
        {"in place, the open fails", true, FileStep::Rewrite, EIO, "; nothing was written and the old file is whole", 2},
        {"in place, flush fails", true, FileStep::Sync, EIO, "may not have reached the disk", 9},
        // Renamed into place, but the folder that names it was not flushed.
        {"replacement, folder flush fails", false, FileStep::SyncFolder, EIO, "may not have reached the disk", 9},
        {"in place, the write fails", true, FileStep::Write, EIO, "; the old file is whole", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        WriteFileBytes("CONFIG.PX", BytesOf(Stored(2)));
        if (c.linked) fs::create_hard_link("CONFIG.PX", "node2.px");
        // The hook's result is the errno the step fails with, and 0 lets the step go ahead. It
        // ignores the file name, so each step of the chosen kind fails.
        SetFileFaultHook([&](FileStep s, const std::string&) { return s == c.step ? c.err : 0; });
        const Failure f = FailureOf([] { SetArea(9); });
        // Taken out before anything else touches files; the hook also refers to c, which ends with
        // this pass of the loop.
        SetFileFaultHook(nullptr);
        EXPECT_EQ(f.status, FileTrouble);
        EXPECT_NE(f.message.find(c.told), std::string::npos) << f.message;
        EXPECT_EQ(FileBytes("CONFIG.PX"), BytesOf(Stored(c.areaAfter)));
        // The exact list of names also shows that no temporary stayed behind after the failure.
        const std::vector<std::string> names = c.linked ? std::vector<std::string>{"CONFIG.PX", "node2.px"}
                                                        : std::vector<std::string>{"CONFIG.PX"};
        EXPECT_EQ(Listing(dir), names);
        ReleaseEditLock();
    }
}

TEST_F(PlixconfStore, ANewFileThatCannotBeMadeWritesNothing) {
    // Rename comes after the temporary was created, written and closed, so the empty folder below
    // shows that the failed save removed it again.
    SetFileFaultHook([](FileStep s, const std::string&) { return s == FileStep::Rename ? EIO : 0; });
    const Failure f = FailureOf([] { SetArea(9); });
    EXPECT_EQ(f.status, FileTrouble);
    EXPECT_NE(f.message.find("; nothing written"), std::string::npos) << f.message;
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PlixconfStore, ALeftoverOfAKilledSaveGoesUnderTheLock) {
    WriteFileBytes("CONFIG.PX", BytesOf(Stored(2)));
    // A live process's name: only the lock says it cannot be saving now.
    WriteFileBytes(".CONFIG.PX." + std::to_string(getppid()) + ".tmp", {1, 2, 3});
    SetArea(9);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"CONFIG.PX"});
}

TEST_F(PlixconfStore, AHeldFolderIsNamedAndNothingIsRead) {
    WriteFileBytes("CONFIG.PX", BytesOf(Stored(2)));
    // flock belongs to the open file description, not to the process. This descriptor therefore
    // shuts out the one ChangeConfig opens, although both are in the same process, and the holder
    // named in the message is getpid().
    const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    bool asked = false;
    Failure f{-1, ""};
    try {
        // The assignment sets asked and returns true at once, so asked stays false only if the
        // callback was never called.
        ChangeConfig([&](ConfigRecord&, std::vector<std::string>&) { return asked = true; });
    } catch (const Failure& e) {
        f = e;
    }
    // Closing the only descriptor of this description also drops its lock.
    close(folder);
    EXPECT_EQ(f.status, Locked);
    EXPECT_NE(f.message.find("is being edited by process " + std::to_string(getpid())), std::string::npos) << f.message;
    EXPECT_FALSE(asked);
    EXPECT_EQ(FileBytes("CONFIG.PX"), BytesOf(Stored(2)));
}

// Every signal that ends the program waits while a save runs, then ends it:
// the new record whole, no temporary left. One sent at each step of the save.
TEST_F(PlixconfStore, EndingSignalsWaitForTheSaveToFinish) {
    for (const int sig : {SIGUSR1, SIGALRM, SIGUSR2, SIGRTMIN}) {
        for (const FileStep step : {FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Rename}) {
            SCOPED_TRACE(std::to_string(sig) + " at step " + std::to_string(static_cast<int>(step)));
            for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
            WriteFileBytes("CONFIG.PX", BytesOf(Stored(2)));
            const pid_t child = fork();
            // The hook is set in the child alone, so the parent keeps running without it.
            if (child == 0) {
                SetFileTraceHook([&](FileStep s, const std::string&) {
                    if (s == step) raise(sig);
                });
                SetArea(9);
                // Reached only if the signal did not end the child; the parent then sees a normal
                // exit and WIFSIGNALED fails.
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            // Even a signal raised at Create, before any new byte was written, must find the save
            // completed.
            EXPECT_EQ(FileBytes("CONFIG.PX"), BytesOf(Stored(9)));
            EXPECT_EQ(Listing(dir), std::vector<std::string>{"CONFIG.PX"});
        }
    }
}

// The file size limit stops the save's write: said, the old file whole, no temporary.
TEST_F(PlixconfStore, TheFileSizeLimitFailsTheSaveInsteadOfEndingIt) {
    WriteFileBytes("CONFIG.PX", BytesOf(Stored(2)));
    const pid_t child = fork();
    if (child == 0) {
        // Set in a child because a lowered hard limit cannot be raised again without privilege.
        // Going past the limit raises SIGXFSZ, which by default ends the process, so the save has
        // to turn it into an error.
        const struct rlimit limit {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Failure f = FailureOf([] { SetArea(9); });
        // A write may get as far as the limit before the next one fails, so this ending lacks the
        // "nothing was written" that the EFBIG case above expects when the first write fails.
        const bool told = f.status == FileTrouble && f.message.ends_with("; the old file is whole");
        if (!told) std::fprintf(stderr, "told: %s\n", f.message.c_str());
        // The exit code carries the verdict, since an EXPECT failing in the child would not count
        // in the parent.
        _exit(told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(FileBytes("CONFIG.PX"), BytesOf(Stored(2)));
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"CONFIG.PX"});
}

// The new file is born private where it replaces one (its mode comes only
// later, from the old file), and as a new file would be where none exists.
TEST_F(PlixconfStore, TheTemporaryIsBornPrivate) {
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "replacing" : "new");
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        if (exists) {
            WriteFileBytes("CONFIG.PX", BytesOf(Stored(2)));
            // The old file is made readable to others, so a temporary that took its mode at birth
            // would show 0644 instead of 0600.
            chmod("CONFIG.PX", 0644);
        }
        std::vector<mode_t> born;
        SetFileTraceHook([&](FileStep s, const std::string&) {
            if (s != FileStep::Create) return;
            // Reads the mode at the Create step itself; after the save the temporary has been
            // renamed and its first mode can no longer be seen.
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().ends_with(".tmp")) born.push_back(static_cast<mode_t>(fs::status(e.path()).permissions()));
        });
        // Fixes the mask so the result does not hang on the caller's: 0666 less 022 gives the 0644
        // expected of a new file.
        const mode_t mask = umask(022);
        SetArea(9);
        umask(mask);
        SetFileTraceHook(nullptr);
        // Comparing the whole vector also demands that exactly one temporary was seen.
        EXPECT_EQ(born, std::vector<mode_t>{exists ? 0600u : 0644u});
        EXPECT_EQ(FileBytes("CONFIG.PX"), BytesOf(Stored(9)));
        ReleaseEditLock();
    }
}
