// The files layer on Windows: the set-ups of the Linux table that apply here.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#undef CopyFile
#undef ReplaceFile

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "config/config.h"
#include "os/edit_lock.h"
#include "os/files.h"
#include "os/named_file.h"
#include "os/program.h"
#include "file_trace.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A symbolic link at link, or false where none can be made (Wine says it
// made one and leaves nothing).
bool MakeLink(const fs::path& link, const fs::path& target) {
    // The call's own answer is not enough: the name must exist afterwards and be a reparse point.
    // With flags 0 an account without the right to make links gets false, and the tests that need
    // a link skip themselves.
    return CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), 0) &&
           GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES &&
           (GetFileAttributesW(link.wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

// What another editor holds: the same byte range, on a handle of its own.
HANDLE LockAsAnotherEditor(const wchar_t* name) {
    // Everything is shared, so that the lock alone, not the open handle, is what stands in the way
    // of others.
    HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    OVERLAPPED at{};
    // OffsetHigh is the upper half of the offset, so the one locked byte lies at
    // 0x7FFFFFFF00000000, far past the end of the file. Windows allows a lock there, and as its
    // locks bar reading and writing of the locked range, the real contents stay open to other
    // programs.
    at.OffsetHigh = 0x7FFFFFFF;
    // Failing at once matters: without that flag a lock already held would make the test wait
    // instead of fail.
    if (h == INVALID_HANDLE_VALUE || !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        ADD_FAILURE() << "could not lock as another editor";
    // The caller closes the handle, and the lock goes with it.
    return h;
}


// The access list of the file at path, as the system reads it back (SDDL).
std::string AccessList(const fs::path& path) {
    // READ_CONTROL alone is enough to read the list, and sharing modes do not bar it, so this also
    // works on a temporary still open for writing. With the reparse flag a link answers for
    // itself, not for its target.
    HANDLE h = CreateFileW(path.wstring().c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "unreadable";
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::string text = "unreadable";
    if (GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &sd) ==
        ERROR_SUCCESS) {
        LPSTR sddl = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
                                                                 nullptr)) {
            text = sddl;
            LocalFree(sddl);
        }
        // The system allocated both the descriptor and the text; the text has been copied into the
        // string before either is freed.
        LocalFree(sd);
    }
    CloseHandle(h);
    return text;
}

// Our account's SID in its text form, to be set into an SDDL list or looked for in one.
std::string MySid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    // TOKEN_USER holds only a pointer to the SID, whose bytes the system puts behind it in the
    // same buffer, hence the room for the longest SID.
    BYTE buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buf, sizeof buf, &size);
    CloseHandle(token);
    LPSTR text = nullptr;
    ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text);
    std::string sid = text ? text : "";
    LocalFree(text);
    return sid;
}

// Gives the file at path a list of its own, unlike any the folder gives:
// full access for us, reading and writing for everyone.
void GiveOwnList(const fs::path& path) {
    // The P makes the list a protected one: without it the folder's inheritable entries would be
    // added, and the tests could not tell this list from an inherited one so plainly.
    const std::string sddl = "D:P(A;;FA;;;" + MySid() + ")(A;;FRFW;;;WD)";
    PSECURITY_DESCRIPTOR sd = nullptr;
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // dacl points into sd and is not a copy, so sd must live until the list has been set on the
    // file.
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    std::wstring name = path.wstring();
    EXPECT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    dacl, nullptr),
              ERROR_SUCCESS);
    LocalFree(sd);
}

// Whether the list lets in no account but ours (and SYSTEM, which Wine
// shows on every file whatever the list it was given).
bool OnlyUs(const std::string& sddl) {
    // An answer of "unreadable" has no "D:" in it and so counts as no, as does a list that leaves
    // us out.
    if (sddl.find("D:") == std::string::npos || sddl.find(MySid()) == std::string::npos) return false;
    size_t at = 0;
    // Looks at the entries that allow access; those that deny let no one in and are passed over.
    while ((at = sddl.find("(A;", at)) != std::string::npos) {
        const size_t end = sddl.find(')', at);
        // The account is what stands between the last semicolon and the closing bracket. In
        // "(A;;FA;;;SY)" these are at 8 and 11, so two characters from 9 are taken: "SY".
        const std::string sid = sddl.substr(sddl.rfind(';', end) + 1, end - sddl.rfind(';', end) - 1);
        if (sid != MySid() && sid != "SY") return false;
        at = end;
    }
    return true;
}

// How a save or a copy took its name, from its steps: through the
// temporary's handle (renamed, then nothing closed by a step), or by name
// (the temporary closed, then renamed).
std::string RenameWay(const std::vector<FileStep>& steps) {
    // The first Rename in the trace decides. Create, Write, Close, Rename gives "by name"; a Close
    // that comes after the Rename does not count. This relies on a refused rename through the
    // handle leaving no step in the trace, or it would be found before the Close.
    const auto rename = std::find(steps.begin(), steps.end(), FileStep::Rename);
    if (rename == steps.end()) return "none";
    return std::find(steps.begin(), rename, FileStep::Close) != rename ? "by name" : "through the handle";
}

}  // namespace

// The scratch folder fixture for tests that take the edit lock or set hooks, which are global and
// outlast a test unless they are cleared.
class WinFilesTest : public PxTest {
protected:
    // Runs also when an ASSERT ends a test early. The hooks refer to that test's local variables
    // and must not be called once it is over, and a lock still held would keep CONFIG.PX open
    // while the base class deletes the folder.
    void TearDown() override {
        ReleaseEditLock();
        SetFileFaultHook(nullptr);
        SetFileTraceHook(nullptr);
        PxTest::TearDown();
    }
    // Told by shape alone, a leading dot and a final ".tmp", so it finds the temporaries of other
    // process ids too.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n.starts_with(".") && n.ends_with(".tmp")) found.push_back(n);
        }
        return found;
    }
};

TEST_F(WinFilesTest, NamesAreFoundWithoutRegardToCase) {
    WriteFileBytes("Config.Px", Bytes(10, 1));
    EXPECT_EQ(ResolveName("CONFIG.PX"), "Config.Px");
    EXPECT_TRUE(FileExists("config.px"));
    // A name that matches nothing comes back just as it was given.
    EXPECT_EQ(ResolveName("MISSING.PX"), "MISSING.PX");
    // A save through another spelling keeps the file's own name.
    const auto data = Bytes(20, 2);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"Config.Px"});
    EXPECT_EQ(FileBytes("Config.Px"), data);
}

// Covers both ways a save can begin, with no file there and over an older one. The second contents
// are shorter than the first (100 bytes against 4652), so bytes left over from the first would
// show.
TEST_F(WinFilesTest, ASaveReplacesTheFileWholeAndLeavesNoTemporary) {
    const auto first = Bytes(4652, 3), second = Bytes(100, 4);
    ReplaceFile("CONFIG.PX", first.data(), first.size());  // none there yet: moved into place
    EXPECT_EQ(FileBytes("CONFIG.PX"), first);
    ReplaceFile("CONFIG.PX", second.data(), second.size());  // replaced
    EXPECT_EQ(FileBytes("CONFIG.PX"), second);
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_EQ(ReadBlock("CONFIG.PX", 100), second);
    // One byte more than the file holds is an error, code 100, and not a short block; a missing
    // file gives 2.
    EXPECT_EQ(IoCode([] { ReadBlock("CONFIG.PX", 101); }), 100);
    EXPECT_EQ(IoCode([] { ReadBlock("NOTHERE.PX", 1); }), 2);
}

// Fails one step of the save at a time, up to the rename itself. Until the rename is done the old
// file is untouched, so in each case the save must report 101, keep the old bytes and clear its
// temporary away.
TEST_F(WinFilesTest, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
    const auto old = Bytes(50, 5), next = Bytes(50, 6);
    WriteFileBytes("CONFIG.PX", old);
    for (FileStep step : {FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Rename}) {
        // The hook's answer is an errno value: 0 lets the step go on, anything else makes it fail
        // without a really full disk.
        SetFileFaultHook([step](FileStep s, const std::string&) { return s == step ? ENOSPC : 0; });
        EXPECT_EQ(IoCode([&] { ReplaceFile("CONFIG.PX", next.data(), next.size()); }), 101) << int(step);
        EXPECT_EQ(FileBytes("CONFIG.PX"), old) << int(step);
        EXPECT_TRUE(Temporaries().empty()) << int(step);
    }
}

TEST_F(WinFilesTest, ASaveAndACopyAreFlushedAndGivenTheirListBeforeTheyTakeTheName) {
    std::vector<FileStep> steps;
    SetFileTraceHook([&](FileStep s, const std::string&) { steps.push_back(s); });
    WriteFileBytes("CONFIG.PX", Bytes(20, 23));
    const auto data = Bytes(20, 24);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    // The order is the point. The data is flushed before the rename, so that a crash cannot leave
    // the name on contents that never reached the disk, and the access list and attributes are in
    // place before anyone can open the file by its name. No Close stands before Rename: the name
    // is taken through the open handle.
    EXPECT_EQ(steps, (std::vector<FileStep>{FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Chmod,
                                            FileStep::SetAttribute, FileStep::Rename}));
    // The hook is still set and goes on adding, so the save's steps are dropped to judge the copy
    // alone.
    steps.clear();
    ASSERT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
    SetFileTraceHook(nullptr);
    // The second Read has no Write after it: the 20 bytes all came with the first. Unlike a save
    // over an older file, a copy has no SetAttribute step.
    EXPECT_EQ(steps, (std::vector<FileStep>{FileStep::Open, FileStep::Create, FileStep::Read, FileStep::Write,
                                            FileStep::Read, FileStep::Sync, FileStep::Chmod, FileStep::Rename}));
}

// Saves in three situations and checks in each which way the rename went and which access list the
// file ends up with.
TEST_F(WinFilesTest, EachSaveTakesItsNameThroughTheHandleOrByNameWhereTheFileIsHeldOpen) {
    // What a file made here with no list of its own gets from the folder.
    WriteFileBytes("PLAIN.PX", Bytes(1, 1));
    // The yardstick for a new file, and for telling the file's own list from the folder's.
    const std::string inherited = AccessList(dir / "PLAIN.PX");
    // old puts a CONFIG.PX with its own list there first, held keeps a second handle open on it
    // during the save, and way is the answer RenameWay must give.
    struct Case {
        const char* what;
        bool old, held;
        const char* way;
    } cases[] = {
        {"no CONFIG.PX there", false, false, "through the handle"},
        {"over one", true, false, "through the handle"},
        {"while another program holds it open", true, true, "by name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the file; removing one that is not there is no error.
        fs::remove(dir / "CONFIG.PX");
        std::string list = inherited;
        if (c.old) {
            WriteFileBytes("CONFIG.PX", Bytes(4652, 1));
            GiveOwnList(dir / "CONFIG.PX");
            list = AccessList(dir / "CONFIG.PX");
            // Were the two lists alike, the comparison after the save would prove nothing.
            ASSERT_NE(list, inherited);
        }
        // The door reading it, sharing everything.
        HANDLE door = c.held ? CreateFileW((dir / "CONFIG.PX").wstring().c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        std::vector<FileStep> steps;
        SetFileTraceHook([&](FileStep s, const std::string&) { steps.push_back(s); });
        const auto data = Bytes(4652, 2);
        ReplaceFile("CONFIG.PX", data.data(), data.size());
        SetFileTraceHook(nullptr);
        // Closed only after the save, so that the file was held for the whole of it.
        if (door != INVALID_HANDLE_VALUE) CloseHandle(door);
        std::printf("[ renamed    ] %s: %s\n", c.what, RenameWay(steps).c_str());
        EXPECT_EQ(RenameWay(steps), c.way);
        EXPECT_EQ(FileBytes("CONFIG.PX"), data);
        // Over an older file that file's own list must survive; with none there, the new file gets
        // what the folder gives.
        EXPECT_EQ(AccessList(dir / "CONFIG.PX"), list);
        EXPECT_TRUE(Temporaries().empty());
    }
}

// A save puts a new file in the old one's place, which would have today's creation time and plain
// attributes unless the old ones were carried over.
TEST_F(WinFilesTest, ASaveKeepsTheFilesAttributesAndCreationTime) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 9));
    const std::wstring name = (dir / "CONFIG.PX").wstring();
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // 7 is the three sharing flags together (1, 2 and 4). The right to write attributes is all
    // that SetFileTime needs.
    HANDLE h = CreateFileW(name.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME created{0x12345600, 0x01d00000};  // 2014
    ASSERT_TRUE(SetFileTime(h, &created, nullptr, nullptr));
    CloseHandle(h);
    WIN32_FILE_ATTRIBUTE_DATA was{};
    // Read back before the save, to learn whether this file system stored the time at all; if not,
    // that part is reported as untested.
    ASSERT_TRUE(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &was));
    // Wine keeps no creation time of its own on a Linux file system.
    const bool timesKept = was.ftCreationTime.dwHighDateTime == created.dwHighDateTime &&
                           was.ftCreationTime.dwLowDateTime == created.dwLowDateTime;
    const auto data = Bytes(4652, 10);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    WIN32_FILE_ATTRIBUTE_DATA now{};
    ASSERT_TRUE(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &now));
    // Only the two attributes set above are compared, so others the system may add do not matter.
    EXPECT_EQ(now.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
    if (timesKept) {
        EXPECT_EQ(now.ftCreationTime.dwHighDateTime, created.dwHighDateTime);
        EXPECT_EQ(now.ftCreationTime.dwLowDateTime, created.dwLowDateTime);
    } else {
        std::printf("[ untested   ] creation time: this file system keeps none of its own\n");
    }
    EXPECT_EQ(FileBytes("CONFIG.PX"), data);
}

// The copy of a private file must not be open to more accounts than the file itself, though the
// folder would give a new file a wider list.
TEST_F(WinFilesTest, ACopyOfAFileForUsAloneIsForUsAlone) {
    // Made with a list that lets in only us (Wine keeps such a list as it was
    // made, where one given afterwards comes out wider).
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA(MySid().c_str(), &sid));
    // An ACL must be aligned as its structure is, which a plain byte array does not promise; 256
    // bytes are ample for its single entry.
    alignas(ACL) BYTE aclBuf[256];
    const PACL acl = reinterpret_cast<PACL>(aclBuf);
    SECURITY_DESCRIPTOR sd;
    // Each call needs the one before it, and && stops at the first failure. The descriptor only
    // points at the list, so aclBuf and sd must both last until the file is made.
    ASSERT_TRUE(InitializeAcl(acl, sizeof aclBuf, ACL_REVISION) &&
                AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
                InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
                SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) &&
                SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
    // The entry holds its own copy of the SID, so this one can go already.
    LocalFree(sid);
    SECURITY_ATTRIBUTES onlyUs{sizeof onlyUs, &sd, FALSE};
    // A list passed here counts only when the file is newly made, hence CREATE_NEW, which fails if
    // the name is taken.
    HANDLE h = CreateFileW((dir / "CONFIG.PX").wstring().c_str(), GENERIC_WRITE, 0, &onlyUs, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    const auto record = Bytes(4652, 8);
    WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &wrote, nullptr);
    CloseHandle(h);
    // Checks the set-up first: if the source were not private, equal lists would say nothing about
    // privacy.
    ASSERT_TRUE(OnlyUs(AccessList(dir / "CONFIG.PX"))) << AccessList(dir / "CONFIG.PX");
    ASSERT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
    EXPECT_EQ(AccessList(dir / "Config.Bak"), AccessList(dir / "CONFIG.PX"));
    EXPECT_EQ(FileBytes("Config.Bak"), record);
}

TEST_F(WinFilesTest, TheCopyIsRenamedThroughItsHandleWithTheListOfTheFileItCopies) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 3));
    GiveOwnList(dir / "CONFIG.PX");
    WriteFileBytes("Config.Bak", Bytes(10, 4));  // an earlier one, with the folder's list
    // The earlier copy must start with another list, or the test could not tell a list that was
    // handed on from one that was merely kept.
    ASSERT_NE(AccessList(dir / "Config.Bak"), AccessList(dir / "CONFIG.PX"));
    std::vector<FileStep> steps;
    SetFileTraceHook([&](FileStep s, const std::string&) { steps.push_back(s); });
    ASSERT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
    SetFileTraceHook(nullptr);
    EXPECT_EQ(RenameWay(steps), "through the handle");
    EXPECT_EQ(FileBytes("Config.Bak"), Bytes(4652, 3));
    std::printf("[ lists      ] CONFIG.PX %s, Config.Bak %s\n", AccessList(dir / "CONFIG.PX").c_str(),
                AccessList(dir / "Config.Bak").c_str());
    EXPECT_EQ(AccessList(dir / "Config.Bak"), AccessList(dir / "CONFIG.PX"));
}

// Looks at the temporary in the moment between its making and the step that gives it its final
// list. With a wider list there, another account could open the contents before the save is
// finished.
TEST_F(WinFilesTest, ATemporaryLetsInOnlyUsUntilItIsGivenTheOldFilesList) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 5));
    std::vector<std::string> lists;
    SetFileTraceHook([&](FileStep s, const std::string&) {
        // Create is the step at which the temporary exists but does not yet have the old file's
        // list; later steps would show the final one.
        if (s != FileStep::Create) return;
        for (const auto& t : Temporaries()) lists.push_back(AccessList(dir / t));
    });
    const auto data = Bytes(4652, 6);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    ASSERT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
    // With the old file gone the next save has no list to take over, the third case.
    fs::remove(dir / "CONFIG.PX");
    ReplaceFile("CONFIG.PX", data.data(), data.size());  // a new one
    SetFileTraceHook(nullptr);
    // One temporary for each of the two saves and the copy. Another number would mean one was
    // missed, or one was left behind and counted twice.
    ASSERT_EQ(lists.size(), 3u);
    for (const auto& list : lists) EXPECT_TRUE(OnlyUs(list)) << list;
    // The new CONFIG.PX keeps what the folder gives, as a plain new file does.
    WriteFileBytes("PLAIN.PX", Bytes(1, 1));
    EXPECT_EQ(AccessList(dir / "CONFIG.PX"), AccessList(dir / "PLAIN.PX"));
    // Shows that OnlyUs can say no here: the folder's list is wider, so the answers above mean
    // something.
    EXPECT_FALSE(OnlyUs(AccessList(dir / "PLAIN.PX")));
}

// A rename would give CONFIG.PX a new file and leave OTHER.PX with the old one, parting the two
// names. The new data is 30 bytes against 60, so the file must also have been cut to its new
// length.
TEST_F(WinFilesTest, AFileOfTwoNamesIsRewrittenInPlace) {
    WriteFileBytes("CONFIG.PX", Bytes(60, 7));
    ASSERT_TRUE(CreateHardLinkW((dir / "OTHER.PX").wstring().c_str(), (dir / "CONFIG.PX").wstring().c_str(), nullptr));
    const auto data = Bytes(30, 8);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    EXPECT_EQ(FileBytes("CONFIG.PX"), data);
    EXPECT_EQ(FileBytes("OTHER.PX"), data);  // still the one file
}

// A file marked read-only is left alone, both as the target of a save and as the target of a copy.
TEST_F(WinFilesTest, AReadOnlyFileIsRefusedAndKept) {
    const auto old = Bytes(40, 9);
    WriteFileBytes("CONFIG.PX", old);
    ASSERT_TRUE(SetFileAttributesW((dir / "CONFIG.PX").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const auto data = Bytes(40, 10);
    // Refused even for reading: ReadBlock gives 5 here, where ReadFileStart reads such a file.
    EXPECT_EQ(IoCode([] { ReadBlock("CONFIG.PX", 40); }), 5);
    EXPECT_EQ(IoCode([&] { ReplaceFile("CONFIG.PX", data.data(), data.size()); }), 5);
    EXPECT_EQ(FileBytes("CONFIG.PX"), old);
    // A read-only copy from an earlier run is not replaced either.
    ASSERT_TRUE(SetFileAttributesW((dir / "CONFIG.PX").wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    WriteFileBytes("Config.Bak", Bytes(5, 11));
    ASSERT_TRUE(SetFileAttributesW((dir / "Config.Bak").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 5);
    // Taken off again, since the mark can hinder the deletion in TearDown, which ignores errors.
    SetFileAttributesW((dir / "Config.Bak").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(FileBytes("Config.Bak"), Bytes(5, 11));
}

// The identity noted when the copy was made decides whether it may be written back over CONFIG.PX.
TEST_F(WinFilesTest, TheCopyIsRestoredWhileItIsTheOneWrittenElseNot) {
    const auto atStart = Bytes(4652, 12);
    WriteFileBytes("CONFIG.PX", atStart);
    // Filled in by CopyFile and handed to RestoreCopy, which compares it with the file it finds.
    FileIdentity copy;
    ASSERT_EQ(CopyFile("CONFIG.PX", "CONFIG.BAK", &copy), 0);  // found as the existing name, any case
    EXPECT_EQ(FileBytes("CONFIG.BAK"), atStart);
    const auto changed = Bytes(4652, 13);
    ReplaceFile("CONFIG.PX", changed.data(), changed.size());
    EXPECT_TRUE(RestoreCopy(copy, "CONFIG.PX"));
    EXPECT_EQ(FileBytes("CONFIG.PX"), atStart);

    // Someone wrote the copy since: it is not the one written, nothing is restored.
    ReplaceFile("CONFIG.PX", changed.data(), changed.size());
    // The new copy has the same name and length as the old, so the pause is there to give it a
    // different write time; two writes within one tick of the system clock could carry the same
    // one.
    Sleep(20);
    WriteFileBytes("CONFIG.BAK", Bytes(4652, 14));
    EXPECT_FALSE(RestoreCopy(copy, "CONFIG.PX"));
    EXPECT_EQ(FileBytes("CONFIG.PX"), changed);
}

// The same two ways back with real records, compared byte for byte with the file as it was at the
// start.
TEST_F(WinFilesTest, NRestoresFromTheCopyOrFromMemory) {
    // The shell's way out with N: the copy while it is the one written, else the record read at start-up.
    ConfigRecord r = DefaultConfig();
    SaveConfigRecord(r);
    const auto atStart = FileBytes(ConfigFileName);
    FileIdentity copy;
    ASSERT_EQ(CopyFile(ConfigFileName, "Config.Bak", &copy), 0);
    r.OriginLine = "changed";
    SaveConfigRecord(r);
    // Makes sure that there is something to restore: an unchanged file would pass the next checks
    // by itself.
    ASSERT_NE(FileBytes(ConfigFileName), atStart);
    ASSERT_TRUE(RestoreCopy(copy, ConfigFileName));
    EXPECT_EQ(FileBytes(ConfigFileName), atStart);

    SaveConfigRecord(r);
    fs::remove(dir / "Config.Bak");
    // With the copy gone the answer is false, and it is left to the caller to save the record it
    // has in memory.
    EXPECT_FALSE(RestoreCopy(copy, ConfigFileName));
    // Stands in for that record: it equals the one saved first, so the file must come out the same
    // to the byte.
    SaveConfigRecord(DefaultConfig());
    EXPECT_EQ(FileBytes(ConfigFileName), atStart);
}

// Exchanges the file behind the name at the last moment, for each use that SwappedNameUses lists.
// The use must notice that it opened another file than it had found, answer 5 and write nothing.
TEST_F(WinFilesTest, ANameSwappedJustBeforeItIsOpenedIsNotUsed) {
    const auto mine = Bytes(4652, 1), other = Bytes(4652, 7);
    for (const auto& u : SwappedNameUses()) {
        SCOPED_TRACE(u.what);
        // The folder is emptied for each use, since the one before has left a swapped CONFIG.PX in
        // it.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        WriteFileBytes("CONFIG.PX", mine);
        WriteFileBytes("OTHER.PX", other);
        // Another account's file put in the name after the walk found it, before the open.
        bool swapped = false;
        // Here the hook is a way in at the right moment, not a fault: it makes the swap and
        // returns 0, so the step goes on with the other file in place. The flag keeps it to one
        // swap, as a step may come more than once.
        SetFileFaultHook([&](FileStep step, const std::string& name) {
            if (step == u.step && name == "CONFIG.PX" && !swapped) {
                swapped = true;
                fs::remove(dir / "CONFIG.PX");
                // A hard link makes CONFIG.PX and OTHER.PX one file, so anything written through
                // the name would show in OTHER.PX below.
                EXPECT_TRUE(CreateHardLinkW((dir / "CONFIG.PX").wstring().c_str(), (dir / "OTHER.PX").wstring().c_str(),
                                            nullptr));
            }
            return 0;
        });
        EXPECT_EQ(u.use(), 5);
        SetFileFaultHook(nullptr);
        // Without this a use that never reached its step would not be noticed as untested.
        EXPECT_TRUE(swapped);
        EXPECT_EQ(FileBytes("OTHER.PX"), other);
        EXPECT_FALSE(fs::exists(dir / "Config.Bak"));
        EXPECT_TRUE(Temporaries().empty());
    }
}

TEST_F(WinFilesTest, ATemporaryCannotBeSwappedWhileItIsOpenAndASwapBeforeARenameByNameIsTold) {
    WriteFileBytes("OTHER.PX", Bytes(4652, 7));
    // Must be spelled as the save spells it: the name, then this process's id. For id 1234 it is
    // ".CONFIG.PX.1234.tmp".
    const std::string temp = ".CONFIG.PX." + std::to_string(GetCurrentProcessId()) + ".tmp";
    const auto data = Bytes(4652, 3);
    // Open, and renamed through its handle: neither removed nor moved away meanwhile.
    WriteFileBytes("CONFIG.PX", Bytes(4652, 1));
    bool tried = false;
    SetFileFaultHook([&](FileStep step, const std::string&) {
        if (step == FileStep::Rename && !tried) {
            tried = true;
            // The save still has the temporary open and does not share deletion, which Windows
            // asks for both to delete and to rename a file; so both attempts must fail.
            EXPECT_FALSE(DeleteFileW((dir / temp).wstring().c_str()));
            EXPECT_FALSE(MoveFileW((dir / temp).wstring().c_str(), (dir / "AWAY.PX").wstring().c_str()));
        }
        return 0;
    });
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    // The hook's checks count only if it was called at the rename.
    EXPECT_TRUE(tried);
    EXPECT_EQ(FileBytes("CONFIG.PX"), data);

    // Where the rename through the handle is refused (the file held open),
    // the temporary is closed and renamed by name: a swap then is told.
    int renames = 0;
    SetFileFaultHook([&](FileStep step, const std::string&) {
        if (step != FileStep::Rename) return 0;
        // The first rename, through the handle, is refused as it would be for a file held open.
        // That sends the save to its second way, by name, for which it closes the temporary.
        if (++renames == 1) return EACCES;
        // Now that the temporary is closed it can be removed, and a link to OTHER.PX takes its
        // name just before the rename.
        fs::remove(dir / temp);
        EXPECT_TRUE(CreateHardLinkW((dir / temp).wstring().c_str(), (dir / "OTHER.PX").wstring().c_str(), nullptr));
        return 0;
    });
    EXPECT_EQ(IoCode([&] { ReplaceFile("CONFIG.PX", data.data(), data.size()); }), 5);
    SetFileFaultHook(nullptr);
    // One attempt through the handle and one by name, with no further try after the swap was
    // noticed.
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(FileBytes("OTHER.PX"), Bytes(4652, 7));
}

// The copy's name may be a link to any file. Followed, it would put the 30 bytes into ELSEWHERE;
// instead the link itself must give way to a plain file.
TEST_F(WinFilesTest, ACopyNameThatIsALinkIsReplacedNotFollowed) {
    WriteFileBytes("CONFIG.PX", Bytes(30, 15));
    WriteFileBytes("ELSEWHERE", Bytes(7, 16));
    if (!MakeLink(dir / "Config.Bak", dir / "ELSEWHERE")) GTEST_SKIP() << "no symbolic links here";
    ASSERT_EQ(CopyFile("CONFIG.PX", "Config.Bak"), 0);
    EXPECT_EQ(FileBytes("ELSEWHERE"), Bytes(7, 16));
    const DWORD attributes = GetFileAttributesW((dir / "Config.Bak").wstring().c_str());
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(FileBytes("Config.Bak"), Bytes(30, 15));
}

// The opposite of the copy's rule: a CONFIG.PX that is a link leads to the real file, for reading
// and for saving. The save must change the target and leave the link a link, where a rename over
// the name would have destroyed it.
TEST_F(WinFilesTest, ALinkOfOurOwnIsFollowed) {
    WriteFileBytes("REAL.PX", Bytes(30, 21));
    if (!MakeLink(dir / "CONFIG.PX", dir / "REAL.PX")) GTEST_SKIP() << "no symbolic links here";
    // The lower-case spelling tests both at once, finding the name in any case and then following
    // the link.
    EXPECT_EQ(ReadBlock("config.px", 30), Bytes(30, 21));
    const auto data = Bytes(30, 22);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    EXPECT_EQ(FileBytes("REAL.PX"), data);
    EXPECT_TRUE(GetFileAttributesW((dir / "CONFIG.PX").wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(WinFilesTest, TheFileStartIsReadWithoutWriteAccessAndOnlyFromAPlainFile) {
    const std::vector<uint8_t> record = Bytes(100, 3);
    WriteFileBytes("CONFIG.PX", record);
    WriteFileBytes("READONLY.PX", Bytes(10, 4));
    ASSERT_TRUE(SetFileAttributesW((dir / "READONLY.PX").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(dir / "FOLDER.PX");
    // limit is the most bytes to read, code the expected error (0 for none) and bytes what must be
    // in the vector afterwards.
    struct Case {
        const char* name;
        size_t limit;
        int code;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"config.px", 40, 0, std::vector<uint8_t>(record.begin(), record.begin() + 40)},
        {"CONFIG.PX", 4652, 0, record},  // a short file: what there is
        {"READONLY.PX", 4652, 0, Bytes(10, 4)},
        {"MISSING.PX", 4652, 2, {}},
        {"FOLDER.PX", 4652, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with two stray bytes, so that a call that fails must be seen to empty the vector,
        // and one that succeeds to replace them rather than add to them.
        std::vector<uint8_t> bytes{1, 2};
        EXPECT_EQ(ReadFileStart(c.name, c.limit, bytes).code, c.code);
        EXPECT_EQ(bytes, c.bytes);
    }
    SetFileAttributesW((dir / "READONLY.PX").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WinFilesTest, AFolderIsEnteredByAWindowsPathAndARefusalStaysPut) {
    // The folder's name has a space and a letter beyond ASCII, to test that the path survives its
    // conversions.
    const fs::path door = dir / fs::path(u8"D\u00f6r BBS");
    fs::create_directory(door);
    WriteFileBytes("FILE.PX", Bytes(4, 1));
    struct Case {
        std::string name;
        int err;
    } cases[] = {
        {"MISSING", ENOENT},
        {"FILE.PX", ENOTDIR},
        {(dir / "FILE.PX").string(), ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EnterFolder(c.name).err, c.err);
        // A refused folder must not leave the process halfway along the path, or later relative
        // names would mean other files.
        EXPECT_EQ(fs::current_path(), dir);
    }
    // A whole path with the system's separators, names beyond ASCII.
    std::string windowsPath = door.string();
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    const WalkResult entered = EnterFolder(windowsPath);
    ASSERT_EQ(entered.err, 0);
    EXPECT_EQ(fs::current_path(), door);
    // Nothing was refused on the way, so there is no message to show.
    EXPECT_EQ(UntrustedLinkMessage(entered.refusal, "plixconf"), "");
    EXPECT_EQ(EnterFolder("..").err, 0);
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(WinFilesTest, ANamedFileIsReadAsNamedAndAFolderIsRefused) {
    WriteFileBytes("TEXT.TOML", {'a', '=', '1', '\n'});
    fs::create_directory(dir / "SUB");
    // limit cuts the text without counting as trouble: "a=1" and a newline read with limit 2 gives
    // "a=". refused says whether a reason must be given.
    struct Case {
        std::string name;
        size_t limit;
        std::string text;
        bool refused;
    } cases[] = {
        {"TEXT.TOML", 100, "a=1\n", false},
        {(dir / "TEXT.TOML").string(), 2, "a=", false},
        {"SUB", 100, "", true},
        {"MISSING.TOML", 100, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedFileText got = ReadNamedFile(c.name, c.limit);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(!got.trouble.empty(), c.refused) << got.trouble;
    }
    EXPECT_EQ(ReadNamedFile("SUB", 100).trouble, "it is a folder");
}

// The lock keeps a second editor out but does not hinder a program that simply reads and writes
// the file.
TEST_F(WinFilesTest, ASecondEditorIsTurnedAwayAndTheDoorStillReadsAndWrites) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 17));
    HANDLE other = LockAsAnotherEditor((dir / "CONFIG.PX").wstring().c_str());
    const EditLockResult refused = TakeEditLock("config.px");
    EXPECT_FALSE(refused.taken);
    // Code 0 together with not taken means that the lock is held elsewhere, as against a failure
    // to reach the file.
    EXPECT_EQ(refused.code, 0);
    EXPECT_EQ(LockHolderText(refused.holder), "another program");
    // Closing the handle gives up its lock, without which the next attempt would be refused too.
    CloseHandle(other);

    const EditLockResult lock = TakeEditLock("CONFIG.PX");
    ASSERT_TRUE(lock.taken);
    EXPECT_TRUE(EditLockHeld());
    // The door opens the file as it always did, for reading and for writing.
    HANDLE door = CreateFileW((dir / "CONFIG.PX").wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The door does not share deletion, so this open would fail if the lock's own handle had been
    // opened with the right to delete.
    ASSERT_NE(door, INVALID_HANDLE_VALUE);
    char buffer[16];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(door, buffer, sizeof buffer, &n, nullptr));
    // The first 16 bytes can be read in spite of the lock, because the locked byte lies far beyond
    // them.
    EXPECT_EQ(n, sizeof buffer);
    CloseHandle(door);
    // A save under the lock keeps it: the file itself is rewritten.
    const auto data = Bytes(4652, 18);
    // A rename would put a new, unlocked file under the name and leave the lock on the old one.
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    EXPECT_EQ(FileBytes("CONFIG.PX"), data);
    HANDLE again = CreateFileW((dir / "CONFIG.PX").wstring().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF;
    // Windows ties such a lock to the handle and not to the process, so a second handle in this
    // same process is refused and can play the other editor.
    EXPECT_FALSE(LockFileEx(again, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    CloseHandle(again);
}

// Tells a lock that someone holds from one that cannot be had at all: the first turns the editor
// away, the second lets it go on without a lock.
TEST_F(WinFilesTest, TheLockIsAStepALockViolationRefusesAndAnyOtherFailureRunsUnlocked) {
    WriteFileBytes("CONFIG.PX", Bytes(4652, 17));
    // err is what the lock step fails with. EWOULDBLOCK means held by another, so taken is false;
    // EIO and ENOLCK say nothing of another editor, so taken is true.
    struct Case {
        int err;
        bool taken;
    } cases[] = {{EWOULDBLOCK, false}, {EIO, true}, {ENOLCK, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        SetFileFaultHook([&](FileStep step, const std::string& name) {
            return step == FileStep::Lock && name == "CONFIG.PX" ? c.err : 0;
        });
        const EditLockResult lock = TakeEditLock("CONFIG.PX");
        SetFileFaultHook(nullptr);
        EXPECT_EQ(lock.taken, c.taken);
        EXPECT_EQ(lock.code, 0);
        // taken and held are two things: taken allows the editing to go on, and EditLockHeld tells
        // whether a lock is really there.
        EXPECT_FALSE(EditLockHeld());
        // Unlocked, saves go by rename as without a lock.
        EXPECT_FALSE(InPlaceSaves());
        // Clears what the case left, so that the next one starts without a lock.
        ReleaseEditLock();
    }
    // Made before the lock is asked for, so that it can record the step; Find answers -1 for a
    // step it did not see.
    Trace trace;
    ASSERT_TRUE(TakeEditLock("CONFIG.PX").taken);
    EXPECT_NE(trace.Find(FileStep::Lock, "CONFIG.PX"), -1);
}

// There is nothing to lock while the file is missing, so the first call allows the editing and
// notes the lock as pending. Once a save has made the file, asking again must end with the lock
// held.
TEST_F(WinFilesTest, AMissingFileIsLockedOnceItIsMade) {
    const EditLockResult lock = TakeEditLock("CONFIG.PX");
    EXPECT_TRUE(lock.taken);
    EXPECT_TRUE(EditLockPending());
    EXPECT_FALSE(EditLockHeld());
    const auto data = Bytes(4652, 19);
    ReplaceFile("CONFIG.PX", data.data(), data.size());
    EXPECT_TRUE(TakeEditLock("CONFIG.PX").taken);
    EXPECT_TRUE(EditLockHeld());
}

// A temporary left by a crashed save should go, while one of a save in progress should stay. The
// process id in the name tells them apart, so the test needs a dead id, our own, a live one, and
// names that only look alike.
TEST_F(WinFilesTest, StaleTemporariesAreRemovedAndLiveOnesKept) {
    WriteFileBytes("CONFIG.PX", Bytes(10, 20));
    // A process id no process has (ids are multiples of four), and ours.
    const std::string dead = ".CONFIG.PX.4294967292.tmp";
    const std::string mine = ".CONFIG.PX." + std::to_string(GetCurrentProcessId()) + ".tmp";
    WriteFileBytes(dead, Bytes(3, 1));
    WriteFileBytes(mine, Bytes(3, 1));
    WriteFileBytes(".CONFIG.PX.12ab.tmp", Bytes(3, 1));  // not a name of ours
    WriteFileBytes(".CONFIG.PX.9999999999.tmp", {});        // nor a number past a process id's range
    // Another editor's save in progress: a live process, held suspended.
    wchar_t self[MAX_PATH];
    // This test program itself serves as the live process, since it is sure to be there.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Started suspended, it runs none of its code and stays alive until it is ended below, however
    // slow the machine is. CreateProcessW may write to the command line, hence the string's own
    // buffer.
    ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
    const std::string live = ".CONFIG.PX." + std::to_string(pi.dwProcessId) + ".tmp";
    WriteFileBytes(live, Bytes(3, 1));
    // Each removal is a step the hooks see, by the name the caller gave.
    int removed = 0;
    // Adds 1 for a removal reported under the caller's spelling, "config.px", and 0 for other
    // steps or names.
    SetFileTraceHook([&](FileStep step, const std::string& name) { removed += step == FileStep::Remove && name == "config.px"; });
    SetFileFaultHook([](FileStep step, const std::string&) { return step == FileStep::Remove ? EACCES : 0; });
    RemoveStaleTemporaries("config.px");
    // First with the removal refused: the file stays, and a step that the fault hook stops does
    // not reach the trace, so the count is still 0.
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(fs::exists(dir / dead));
    SetFileFaultHook(nullptr);
    RemoveStaleTemporaries("config.px");
    EXPECT_EQ(removed, 1);
    // Everything but the dead one. Our own and the live process's are in use, and the two odd
    // names are not taken for temporaries.
    std::vector<std::string> want{".CONFIG.PX.12ab.tmp", ".CONFIG.PX.9999999999.tmp", live, mine, "CONFIG.PX"};
    // Listing gives sorted names, and where the two with real ids fall among them differs from run
    // to run.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Listing(dir), want);
    // Under the lock no one else can be saving: every other one goes.
    RemoveStaleTemporaries("config.px", StaleTemporaries::AllButOurs);
    // One more removal than before: the live process's temporary goes although it still runs,
    // while our own and the odd names stay.
    EXPECT_EQ(removed, 2);
    want.erase(std::find(want.begin(), want.end(), live));
    EXPECT_EQ(Listing(dir), want);
    // A suspended process does not end by itself, so it is ended here before its handles are
    // closed.
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
