// The files layer on Windows: the same promises on the system's own terms.
#include "os/win/win_files.h"

#include <aclapi.h>
#include <winioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "os/files.h"
#include "os/program.h"
#include "os/safe_text.h"

using namespace win_files;

namespace {

// A nonzero errno from this hook makes a step fail without its call being run; only a close still
// runs.
FileFaultHook faultHook;
FileTraceHook traceHook;
// Set while the edit lock holds the file open. ReplaceFile then writes into the existing file
// instead of renaming a new one over it.
bool inPlaceOnly = false;

// The delete share matters as much as the other two: without it nobody could rename or delete a
// file while one of these handles is open.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t BlockSize = 65536;

// The callable gives back an errno itself, so a whole loop such as WriteAllTo counts as one step:
// the hooks are asked and told once, however many blocks it moves.
template <class F>
int Step(FileStep step, const std::string& name, F&& call) {
    if (faultHook)
        if (const int err = faultHook(step, name)) return err;
    const int err = call();
    if (err == 0 && traceHook) traceHook(step, name);
    return err;
}

// The argument is evaluated first, so a system call written inside the parentheses has already run
// when GetLastError is read. Nothing may come between the two.
int LastErrno(bool ok) { return ok ? 0 : ErrnoOf(GetLastError()); }

// Owns one handle. Only INVALID_HANDLE_VALUE, the failure value of CreateFileW, counts as empty;
// the null that OpenProcess gives on failure would pass for an open handle, so process and token
// handles are kept outside this class.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Closes what it held before taking h, so h must not be the handle it already owns.
    Handle& operator=(HANDLE h) {
        Close();
        h_ = h;
        return *this;
    }
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    // May be called again without harm, since the handle is emptied. The result of the close is
    // dropped; where a failed close matters, CloseStep reports it.
    void Close() {
        if (ok()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Closing always releases the handle, even when the close (or the hook) says it failed.
int CloseStep(Handle& h, const std::string& name) {
    int err = faultHook ? faultHook(FileStep::Close, name) : 0;
    // Released first, so the destructor cannot close the same handle value a second time, when it
    // may already belong to another file.
    const bool closed = CloseHandle(h.release()) != 0;
    if (!err && !closed) err = ErrnoOf(GetLastError());
    if (!err && traceHook) traceHook(FileStep::Close, name);
    return err;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Scans from the end. The colon of a drive counts as a separator too, so C:FILE parts after the
// colon; an empty path or a bare name gives npos.
size_t LastSeparator(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i]) || (i == 1 && path[1] == ':')) return i;
    return std::string::npos;
}

std::string DirOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    if (at == std::string::npos) return "";
    return at == 0 || (at == 2 && path[1] == ':') || (at == 1 && path[1] == ':') ? path.substr(0, at + 1)
                                                                               : path.substr(0, at);
}

std::string BaseOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The reverse of DirOf and BaseOf. No backslash is put after a drive colon, as C:FILE and C:\FILE
// can be different files.
std::string Join(const std::string& dir, const std::string& base) {
    if (dir.empty()) return base;
    return IsSeparator(dir.back()) || dir.back() == ':' ? dir + base : dir + "\\" + base;
}

// Ordinal, so the user's locale has no say in whether two names match.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Lies in the target's own folder, so the final rename stays on one volume. For D\A.PX and process
// 1234 it is D\.A.PX.1234.tmp; RemoveStaleTemporaries takes this form apart again, so the two must
// change together.
std::string TemporaryFor(const std::string& target) {
    return Join(DirOf(target), "." + BaseOf(target) + "." + std::to_string(GetCurrentProcessId()) + ".tmp");
}

[[noreturn]] void Fail(int code, uintptr_t address) { throw IoError(code, address); }

// Goes on after a short write until all is out. A write that succeeds with 0 bytes is told as a
// full disk, or the loop would never end.
int WriteAllTo(HANDLE h, const uint8_t* data, size_t size) {
    while (size > 0) {
        DWORD wrote = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, BlockSize));
        if (!WriteFile(h, data, want, &wrote, nullptr)) return ErrnoOf(GetLastError());
        if (wrote == 0) return ENOSPC;
        data += wrote;
        size -= wrote;
    }
    return 0;
}

// Opens the file name as it is, never through a link or junction. No
// backup semantics: they would let an administrator past the file's access list.
HANDLE OpenNoFollow(const std::string& name, DWORD access) {
    // For a link the handle is the link itself, so callers must look at the attributes before they
    // take it for a plain file. Without backup semantics a folder fails to open here.
    return CreateFileW(Widen(name).c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The account a security identifier names, "DOMAIN\name"; empty when none is found.
std::string AccountOf(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return "";
    const std::string n = Narrow(name), d = Narrow(domain);
    return d.empty() ? n : d + "\\" + n;
}

// Whether the handle's owner is the user running us or the Administrators
// group; owner: the owner's account, for messages.
bool OwnerTrusted(HANDLE h, std::string* ownerName = nullptr) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Needs a handle opened with READ_CONTROL. When the owner cannot be read the answer is no, and
    // ownerName is left as it was.
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    bool trusted = false;
    BYTE adminsBuf[SECURITY_MAX_SID_SIZE];
    DWORD adminsSize = sizeof adminsBuf;
    // The group is tested beside the user because files made by an elevated administrator can
    // belong to the group instead of the account.
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsBuf, &adminsSize) && EqualSid(owner, adminsBuf))
        trusted = true;
    HANDLE token = nullptr;
    if (!trusted && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The identifier is stored behind the TOKEN_USER that points to it; with room for the
        // longest one, no call to ask for the size is needed.
        BYTE buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &size))
            trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
        CloseHandle(token);
    }
    // owner points into sd, so the name must be looked up before the descriptor is freed.
    if (ownerName) *ownerName = AccountOf(owner);
    LocalFree(sd);
    return trusted;
}

// The last link refused, for UntrustedLinkMessage.
struct RefusedLink {
    // One record for the whole process, overwritten by each refusal. Walk and EnterFolder clear
    // this flag when they start, so a message never speaks of an earlier walk.
    bool met = false;
    bool symbolic = true;  // else a junction or another kind of reparse point
    std::string link, owner;
} refused;

// Whether the entry h (opened without following) may be followed: no
// reparse point, or a link (a symbolic one, or a junction where folder is
// set) of the user's or the Administrators'. Else false, remembered.
bool MayFollow(HANDLE h, const std::string& shown, bool folder) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // A junction passes only where folder is set, as CheckWay does for the folders on the way.
    // Walk does not set it for the entry itself, so there only a symbolic link can be followed.
    const bool link = tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || (folder && tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    std::string owner;
    // The owner is asked first, so the account name is filled in for the message even when the
    // kind of reparse point alone decides the refusal.
    if (OwnerTrusted(h, &owner) && link) return true;
    refused = {true, link, shown, owner};
    return false;
}

// volume and index together say which file a handle stands for, whatever its name; an index alone
// can occur again on another volume. The checks against swapped files compare this pair.
struct Info {
    DWORD attributes = 0;
    DWORD links = 0;
    DWORD volume = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    FILETIME written{};
};

// The system gives index and size as two 32-bit halves, joined here. On failure info keeps its old
// contents.
bool InfoOf(HANDLE h, Info& info) {
    BY_HANDLE_FILE_INFORMATION bh;
    if (!GetFileInformationByHandle(h, &bh)) return false;
    info.attributes = bh.dwFileAttributes;
    info.links = bh.nNumberOfLinks;
    info.volume = bh.dwVolumeSerialNumber;
    info.index = (static_cast<uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
    info.size = (static_cast<uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow;
    info.written = bh.ftLastWriteTime;
    return true;
}

// A FILETIME counts steps of 100 ns from 1601, and the result keeps that start: 15000000 steps
// give 1 s and 500000000 ns. It is good for comparing with other results of this function, as
// RestoreCopy does, not as a time since 1970.
timespec TimeOf(FILETIME ft) {
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t / 10000000);
    ts.tv_nsec = static_cast<long>((t % 10000000) * 100);
    return ts;
}

// Writes data over the whole of the open file h, from offset 0, cut to size.
int RewriteOpen(HANDLE h, const std::string& name, const uint8_t* data, size_t size) {
    if (const int err = Step(FileStep::Rewrite, name, [&] {
            LARGE_INTEGER zero{};
            return LastErrno(SetFilePointerEx(h, zero, nullptr, FILE_BEGIN));
        }))
        return err;
    if (const int err = Step(FileStep::Write, name, [&] { return WriteAllTo(h, data, size); })) return err;
    // SetEndOfFile cuts at the file pointer, which the write has just left at size: 200 new bytes
    // over an old 300 drop the last 100. Cutting comes after the write, so a failed write leaves
    // the old tail in place, though bytes before it may already be new.
    if (const int err = Step(FileStep::Truncate, name, [&] { return LastErrno(SetEndOfFile(h)); })) return err;
    return Step(FileStep::Sync, name, [&] { return LastErrno(FlushFileBuffers(h)); });
}

// A flushed new file with data, at temp, closed (made: which file it is):
// the replacement opens it for itself and would find it in use.
int MakeTemporary(const std::string& temp, const std::string& name, const uint8_t* data, size_t size, Info& made) {
    Handle out;
    // CREATE_NEW refuses a name already taken, so bytes never go into a file someone else put
    // there. That failure returns at once, before the deletion below, since the file found is not
    // ours to delete.
    if (const int err = Step(FileStep::Create, name, [&] {
            out = CreateFileW(Widen(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr,
                              CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            return out.ok() ? 0 : ErrnoOf(GetLastError());
        }))
        return err;
    // From here errors are gathered, not returned, so that the close and the deletion are reached
    // whatever failed. The first error is the one reported.
    int err = Step(FileStep::Write, name, [&] { return WriteAllTo(out.get(), data, size); });
    if (!err) err = Step(FileStep::Sync, name, [&] { return LastErrno(FlushFileBuffers(out.get())); });
    // Read from the open handle, not by name, so it describes the very file written. ReplaceFile
    // compares it with what finally stands at the target.
    if (!err && !InfoOf(out.get(), made)) err = EIO;
    if (const int closed = CloseStep(out, name); !err) err = closed;
    if (err) {
        out.Close();
        DeleteFileW(Widen(temp).c_str());
    }
    return err;
}

std::wstring FullPath(const std::string& path) {
    const std::wstring w = Widen(path);
    // The first call gives the length with the closing null, the second without it, so a result of
    // n or more means the path grew in between. On such a failure the path goes back as it was
    // given.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return w;
    full.resize(got);
    return full;
}

// Puts the temporary in target's place: ReplaceFileW keeps the old file's
// access list, attributes and creation time; with no file to replace,
// a rename that reaches the disk before it returns.
int PutInPlace(const std::string& temp, const std::string& target, const std::string& name) {
    return Step(FileStep::Rename, name, [&] {
        // The replacement wants whole paths.
        const std::wstring t = FullPath(target), n = FullPath(temp);
        if (ReplaceFileW(t.c_str(), n.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) return 0;
        const DWORD e = GetLastError();
        // Only a missing target leads to the plain rename. After other failures a rename might
        // still work, but it would lose the old file's access list, so they are reported.
        if (e != ERROR_FILE_NOT_FOUND) return ErrnoOf(e);
        return LastErrno(MoveFileExW(n.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    });
}

bool ProcessAlive(DWORD pid) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    // A process handle is signalled once the process has ended, so a wait of no time that runs out
    // means it is still running.
    const bool alive = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    CloseHandle(p);
    return alive;
}

}  // namespace

namespace win_files {

std::wstring Widen(const std::string& text) {
    // A length of 0 is an error to MultiByteToWideChar, so empty text returns early. The first
    // call below measures, the second converts; the length is passed in, so no closing null is
    // counted.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// ENOENT is kept for a missing last name; a missing folder or drive becomes ENOTDIR. ReplaceFile
// relies on this, as it takes ENOENT to mean that a new file may be made. Codes not listed become
// EIO, which CopyFile throws instead of returning.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    default: return EIO;
    }
}

}  // namespace win_files

std::string ResolveName(const std::string& name) {
    const std::string dir = DirOf(name);
    const std::wstring base = Widen(BaseOf(name));
    WIN32_FIND_DATAW found;
    // Lists the whole folder and compares each name here, so a wildcard character in the name
    // asked for is never read as a pattern. An unreadable folder gives the name back unchanged.
    HANDLE find = FindFirstFileExW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return name;
    std::string result = name;
    do {
        if (EqualNoCase(found.cFileName, base)) {
            // The spelling on the disk replaces the one given, while the folder part stays as it
            // was: d\config.px becomes d\CONFIG.PX if that is the entry. With no match the name
            // goes back as given, ready for a new file.
            result = Join(dir, Narrow(found.cFileName));
            break;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return result;
}

bool FileExists(const std::string& name) {
    // A folder counts as existing, and so does a link whose target is gone, since the attributes
    // are those of the entry itself.
    return GetFileAttributesW(Widen(ResolveName(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Unlike DirOf it never gives an empty text: a bare name lies in the current folder, told as a
// dot.
std::string FolderOf(const std::string& path) {
    const std::string dir = DirOf(path);
    return dir.empty() ? "." : dir;
}

namespace {

// The start of what lies below the drive or the share in a whole path.
size_t RootLength(const std::wstring& full) {
    // C:\A gives 3. For \\srv\share\A the loop passes the server and then the share and gives 12,
    // where A begins. A share without anything below it gives the whole length.
    size_t root = full.size() > 2 && full[1] == L':' ? 3 : 0;
    if (full.rfind(L"\\\\", 0) == 0) {
        root = 2;
        for (int parts = 0; parts < 2 && root < full.size(); ++parts) {
            root = full.find(L'\\', root);
            root = root == std::wstring::npos ? full.size() : root + 1;
        }
    }
    return root;
}

// Every folder on the way to the whole path full, below the drive or the
// share, and full itself where last is set: a link or junction there is
// followed only where the user or the Administrators made it.
int CheckWay(const std::wstring& full, bool last) {
    const size_t root = RootLength(full);
    // Stops at each separator and checks the path up to there. For C:\A\B\F without last, C:\A and
    // C:\A\B are checked and F is not. The root itself is passed over, and a path that is only a
    // root gives 0.
    for (size_t end = root + 1; end <= full.size(); ++end) {
        if (end < full.size() && full[end] != L'\\' && full[end] != L'/') continue;
        if (end == full.size() && !last) break;
        const std::wstring part = full.substr(0, end);
        // READ_CONTROL is for the owner check, backup semantics because a folder cannot be opened
        // otherwise, and the reparse flag so that the link is judged and not the place it leads
        // to.
        Handle entry(CreateFileW(part.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!entry.ok()) return ErrnoOf(GetLastError());
        if (!MayFollow(entry.get(), Narrow(part), true)) return EACCES;
    }
    return 0;
}

// Where the symbolic link h leads, as a whole path; empty when it cannot be read.
std::wstring LinkTarget(HANDLE h, const std::wstring& link) {
    // The head of the reparse data of a symbolic link. path is only the first character of the
    // names, which run on past the struct; offsets and lengths count bytes from there.
    struct Data {
        ULONG tag;
        USHORT length, reserved;
        USHORT substituteOffset, substituteLength, printOffset, printLength;
        ULONG flags;
        WCHAR path[1];
    };
    // As large as reparse data can be, so one call is enough, and aligned for the cast to Data.
    alignas(Data) BYTE buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    if (!DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr)) return L"";
    const Data* d = reinterpret_cast<const Data*>(buffer);
    if (d->tag != IO_REPARSE_TAG_SYMLINK || got < offsetof(Data, path)) return L"";
    const size_t room = (got - offsetof(Data, path)) / sizeof(WCHAR);
    auto Name = [&](USHORT offset, USHORT length) {
        const size_t at = offset / sizeof(WCHAR), n = length / sizeof(WCHAR);
        // Offset and length come from the data, so they are held against what was really read:
        // offset 10 and length 20 become 5 and 10 characters and need a room of 15. Beyond it the
        // name counts as empty.
        return at + n <= room ? std::wstring(d->path + at, n) : std::wstring();
    };
    std::wstring target = Name(d->printOffset, d->printLength);
    if (target.empty()) {
        target = Name(d->substituteOffset, d->substituteLength);
        if (target.rfind(L"\\??\\", 0) == 0) target.erase(0, 4);
    }
    if (target.empty()) return L"";
    // A relative target starts from the folder the link lies in, not from the current one: ..\F in
    // the link C:\A\L becomes C:\A\..\F, then C:\F. This is why link must be given as a whole
    // path.
    if (d->flags & SYMLINK_FLAG_RELATIVE) {
        const size_t slash = link.find_last_of(L"\\/");
        target = (slash == std::wstring::npos ? L"" : link.substr(0, slash + 1)) + target;
    }
    return FullPath(Narrow(target));
}

}  // namespace

namespace {

// Where the walk ended: the file itself, every trusted link followed, as it was then.
struct Found {
    std::string path;
    // While it is false OpenFound refuses the file, as there is nothing to compare the new handle
    // with.
    bool known = false;  // volume and index read
    DWORD volume = 0;
    uint64_t index = 0;
};

int Walk(const std::string& name, Found& found, bool* untrusted) {
    if (untrusted) *untrusted = false;
    refused.met = false;
    // The path is set before anything can fail and stays this first name unless the walk succeeds.
    // ReplaceFile takes it as the place for a new file when the walk ends in ENOENT.
    found = Found{ResolveName(name)};
    std::wstring at = Widen(found.path);
    // Each hop of a link to a link, and the folders on the way to each, as the first.
    for (int hop = 0;; ++hop) {
        Handle h(CreateFileW(at.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h.ok()) return ErrnoOf(GetLastError());
        FILE_ATTRIBUTE_TAG_INFO tag{};
        // No reparse point, so the walk is over. The name as first resolved is kept when no link
        // was followed.
        if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
            !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            if (hop > 0) found.path = Narrow(at);
            Info info;
            if (InfoOf(h.get(), info)) found = Found{found.path, true, info.volume, info.index};
            return 0;
        }
        if (!MayFollow(h.get(), Narrow(at), false)) {
            if (untrusted) *untrusted = true;
            return EACCES;
        }
        // hop counts the links already followed, so 31 in a row are allowed and a 32nd is refused.
        // Links that lead in a circle end here as well.
        if (hop == 31) return ELOOP;
        // Read through the same handle whose owner was just checked, so a link swapped in by name
        // in between cannot supply the target.
        const std::wstring next = LinkTarget(h.get(), FullPath(Narrow(at)));
        if (next.empty()) return EACCES;
        // The last part of next is left out because the following turn opens and judges it. A
        // missing folder also fails here, so untrusted is set only if a link was really refused.
        if (const int err = CheckWay(next, false)) {
            if (untrusted && refused.met) *untrusted = true;
            return err;
        }
        at = next;
    }
}

// Opens the file the walk found, never through a link or junction, and
// checks the handle: a plain file, the very one the walk found. Anything
// put in its place since is refused: 0, or the errno (ELOOP for a reparse
// point, EACCES for another file).
int OpenFound(const Found& found, DWORD access, Handle& h) {
    // Opened anew by name with the access wanted, as the walk's own handle could only read
    // attributes and the owner. The name may lead elsewhere by now, hence the checks that follow.
    h = CreateFileW(Widen(found.path).c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!h.ok()) return ErrnoOf(GetLastError());
    FILE_ATTRIBUTE_TAG_INFO tag{};
    Info info;
    int err = 0;
    // The type comes first, since the queries after it are meant for files and a device name can
    // open as something else.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) err = EACCES;
    else if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) || !InfoOf(h.get(), info))
        err = ErrnoOf(GetLastError());
    else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) err = ELOOP;
    else if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) err = EISDIR;
    else if (!found.known || info.volume != found.volume || info.index != found.index) err = EACCES;
    // A refused file is closed at once, so on an error the caller is left with an empty Handle.
    if (err) h.Close();
    return err;
}

}  // namespace

int win_files::OpenFollowed(const std::string& name, DWORD access, HANDLE& h, int& walked, bool* untrusted) {
    h = INVALID_HANDLE_VALUE;
    Found found;
    // walked tells how the walk alone ended, the return value how the whole did. TakeEditLock
    // needs the difference: ENOENT from the walk means there is no file yet, while a failed open
    // leaves walked at 0.
    if ((walked = Walk(name, found, untrusted))) return walked;
    Handle opened;
    if (const int err = OpenFound(found, access, opened)) return err;
    h = opened.release();
    return 0;
}

int FollowTrustedLinks(const std::string& name, std::string& path, bool* untrusted) {
    Found found;
    const int err = Walk(name, found, untrusted);
    // Set on failure too, then to the name as found in its folder.
    path = found.path;
    return err;
}

std::string UntrustedLinkMessage(const std::string& program) {
    // Empty unless the latest walk refused something, so it must be asked for before another walk
    // clears the record.
    if (!refused.met) return "";
    const std::string link = SafeForMessage(refused.link);
    const std::string owner = refused.owner.empty() ? "" : SafeForMessage(refused.owner);
    if (!refused.symbolic)
        return link + " is a reparse point that is no link of yours or the Administrators', so it is not followed";
    const std::string who = owner.empty() ? "an account this system cannot name" : owner;
    std::string text = "the symbolic link " + link + " belongs to " + who +
                       ", not to the Administrators group or you, so it is not followed; ";
    // Without a known account there is nobody to run the program as, so only the other way out is
    // offered.
    if (owner.empty()) return text + "make the link as an administrator";
    return text + "run " + program + " as " + owner + ", or make the link as an administrator";
}

int EnterFolder(const std::string& dir) {
    // Cleared here because CheckWay, unlike Walk, does not do it.
    refused.met = false;
    const std::wstring full = FullPath(dir);
    // The folder as it is now, to know it again once entered.
    Handle folder(CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.ok()) return ErrnoOf(GetLastError());
    Info wanted;
    if (!InfoOf(folder.get(), wanted)) return ErrnoOf(GetLastError());
    if (!(wanted.attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    // With last set the folder itself is judged as well as those above it. The handle opened
    // before followed links, so wanted describes the folder finally reached.
    if (const int err = CheckWay(full, true)) return err;
    // Noted before the change, while the dot still means the old folder; it is the way back if the
    // check below fails.
    const std::wstring before = FullPath(".");
    if (!SetCurrentDirectoryW(full.c_str())) return ErrnoOf(GetLastError());
    // Swapped while it was checked: back where we were.
    Handle here(CreateFileW(L".", FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
    Info now;
    // Entering goes by name, so the folder we are now in is compared with the one opened at the
    // start. Any difference takes us back and gives EACCES.
    if (!here.ok() || !InfoOf(here.get(), now) || now.volume != wanted.volume || now.index != wanted.index) {
        SetCurrentDirectoryW(before.c_str());
        return EACCES;
    }
    return 0;
}

int ReadFileStart(const std::string& name, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    Found found;
    if (const int err = Walk(name, found, nullptr)) return CodeForErrno(err, false);
    // A plain file only: a folder or a device is no record.
    Handle h;
    if (const int err = Step(FileStep::Open, name, [&] { return OpenFound(found, GENERIC_READ, h); }))
        return CodeForErrno(err, false);
    // Made as large as the limit, then cut to what came: with a limit of 512, a file of 200 bytes
    // gives 200 and is no error. Callers must look at the size.
    bytes.resize(limit);
    size_t got = 0;
    if (const int err = Step(FileStep::Read, name, [&] {
            while (got < limit) {
                DWORD n = 0;
                const DWORD want = static_cast<DWORD>(std::min<size_t>(limit - got, BlockSize));
                if (!ReadFile(h.get(), bytes.data() + got, want, &n, nullptr)) return ErrnoOf(GetLastError());
                if (n == 0) break;
                got += n;
            }
            return 0;
        })) {
        // A failed read leaves nothing, so the start of a file is never taken for all that was
        // asked for.
        bytes.clear();
        return CodeForErrno(err, false);
    }
    bytes.resize(got);
    return 0;
}

std::vector<uint8_t> ReadBlock(const std::string& name, size_t size) {
    const uintptr_t caller = PX_CALLER_ADDRESS();
    Found found;
    if (const int err = Walk(name, found, nullptr)) Fail(CodeForErrno(err, false), caller);
    Handle h;
    // Write access is asked for although only reading follows, so a file that could not be saved
    // later is refused now.
    if (const int err = Step(FileStep::Open, name, [&] { return OpenFound(found, GENERIC_READ | GENERIC_WRITE, h); }))
        Fail(CodeForErrno(err, false), caller);
    // Refused as the system refuses it, also where the system underneath lets an administrator through.
    Info info;
    if (InfoOf(h.get(), info) && (info.attributes & FILE_ATTRIBUTE_READONLY)) Fail(5, caller);
    std::vector<uint8_t> data(size);
    size_t got = 0;
    if (const int err = Step(FileStep::Read, name, [&] {
            while (got < size) {
                DWORD n = 0;
                if (!ReadFile(h.get(), data.data() + got, static_cast<DWORD>(size - got), &n, nullptr))
                    return ErrnoOf(GetLastError());
                if (n == 0) break;
                got += n;
            }
            return 0;
        }))
        Fail(CodeForErrno(err, false), caller);
    // A file shorter than size is an error here, unlike in ReadFileStart; bytes past size are not
    // looked at.
    if (got < size) Fail(100, caller);
    return data;
}

void SetInPlaceSaves(bool inPlace) { inPlaceOnly = inPlace; }
bool InPlaceSaves() { return inPlaceOnly; }

void ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
    const uintptr_t caller = PX_CALLER_ADDRESS();
    Found found;
    const int followErr = Walk(name, found, nullptr);
    // ENOENT alone goes on, as a file still to be made. A refused link or a missing folder ends
    // the save before anything is written.
    if (followErr && followErr != ENOENT) Fail(CodeForErrno(followErr, true), caller);
    const bool exists = followErr == 0;
    // The end of the links, not the name given, so a link stays a link and the file behind it is
    // replaced.
    const std::string& target = found.path;

    Handle old;
    Info info;
    if (exists) {
        // Under the edit lock the open is the rewrite's first step; else a look at its names.
        const auto open = [&] { return OpenFound(found, GENERIC_READ | GENERIC_WRITE, old); };
        if (const int err = inPlaceOnly ? Step(FileStep::Rewrite, name, open) : open())
            Fail(CodeForErrno(err, true), caller);
        if (!InfoOf(old.get(), info)) Fail(101, caller);
        // Tested by hand because the attribute must also hold for the paths below that do not
        // write into this handle.
        if (info.attributes & FILE_ATTRIBUTE_READONLY) Fail(5, caller);
        // A file of more than one name stays the one file all its names lead to.
        if (info.links > 1 || inPlaceOnly) {
            if (const int err = RewriteOpen(old.get(), name, data, size)) Fail(CodeForErrno(err, true), caller);
            return;
        }
    }
    // Our own handle must be gone before the replacement, which would find the file in use.
    old.Close();
    const std::string temp = TemporaryFor(target);
    Info made;
    if (const int err = MakeTemporary(temp, name, data, size, made)) Fail(CodeForErrno(err, true), caller);
    // The temporary is removed on failure, so a failed save does not leave one behind for
    // RemoveStaleTemporaries.
    if (const int err = PutInPlace(temp, target, name)) {
        DeleteFileW(Widen(temp).c_str());
        Fail(CodeForErrno(err, true), caller);
    }
    // The replacement goes by names: a temporary swapped for another file
    // after it was closed is told, never taken for ours.
    Handle now(OpenNoFollow(target, FILE_READ_ATTRIBUTES));
    Info is;
    // A replaced file takes on the index of the one put there, so volume and index must be those
    // MakeTemporary noted. A reparse point or another file at the name is reported as code 5.
    if (!now.ok() || !InfoOf(now.get(), is) || (is.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        is.volume != made.volume || is.index != made.index)
        Fail(5, caller);
}

int CopyFile(const std::string& source, const std::string& destination, FileIdentity* made) {
    Found from;
    if (const int err = Walk(source, from, nullptr)) return CodeForErrno(err, false);
    Handle in;
    if (const int err = Step(FileStep::Open, source, [&] { return OpenFound(from, GENERIC_READ, in); }))
        return CodeForErrno(err, false);
    const std::string dest = ResolveName(destination);
    // The destination itself, never what a link or junction of its name leads to.
    {
        // A read-only destination is refused before a temporary is made. One that does not exist
        // fails to open, and the copy goes on.
        Handle d(OpenNoFollow(dest, FILE_READ_ATTRIBUTES));
        Info di;
        if (d.ok() && InfoOf(d.get(), di) && (di.attributes & FILE_ATTRIBUTE_READONLY)) return 5;
    }
    const std::string temp = TemporaryFor(dest);
    Handle out;
    if (const int err = Step(FileStep::Create, destination, [&] {
            out = CreateFileW(Widen(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            return out.ok() ? 0 : ErrnoOf(GetLastError());
        }))
        return CodeForErrno(err, true);
    std::vector<uint8_t> buffer(BlockSize);
    int err = 0;
    // Says which side failed, as CodeForErrno is told whether it was writing. Set before each read
    // and cleared before each write.
    bool reading = false;
    for (;;) {
        DWORD n = 0;
        reading = true;
        if ((err = Step(FileStep::Read, source, [&] {
                 return LastErrno(ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr));
             })))
            break;
        if (n == 0) break;
        reading = false;
        if ((err = Step(FileStep::Write, destination, [&] { return WriteAllTo(out.get(), buffer.data(), n); }))) break;
    }
    if (!err) {
        // The read that found the end left it set, and a failed flush, close or rename belongs to
        // the destination.
        reading = false;
        err = Step(FileStep::Sync, destination, [&] { return LastErrno(FlushFileBuffers(out.get())); });
    }
    Info info;
    // Taken while the handle is open and after the flush, so size and time are those of the
    // finished copy. RestoreCopy later holds the file against them.
    if (!err && !InfoOf(out.get(), info)) err = EIO;
    if (const int closed = CloseStep(out, destination); !err) err = closed;
    // Renamed over the name, so a link of that name is replaced, not followed.
    if (!err)
        err = Step(FileStep::Rename, destination, [&] {
            // A plain rename, unlike PutInPlace: the copy does not take over the access list or
            // attributes of a file it replaces.
            return LastErrno(MoveFileExW(Widen(temp).c_str(), Widen(dest).c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        });
    if (err) {
        DeleteFileW(Widen(temp).c_str());
        // A full disk and a failing device are thrown, other errors returned as codes, so callers
        // must be ready for both. The temporary is already gone by then.
        if (err == ENOSPC || err == EIO) throw IoError(CodeForErrno(err, !reading), PX_CALLER_ADDRESS());
        return CodeForErrno(err, !reading);
    }
    if (made) {
        made->path = dest;
        made->device = static_cast<dev_t>(info.volume);
        made->inode = static_cast<ino_t>(info.index);
        made->size = static_cast<off_t>(info.size);
        made->modified = TimeOf(info.written);
    }
    return 0;
}

bool RestoreCopy(const FileIdentity& copy, const std::string& target) {
    Handle h(OpenNoFollow(copy.path, GENERIC_READ));
    Info info;
    if (!h.ok() || !InfoOf(h.get(), info)) return false;
    const timespec written = TimeOf(info.written);
    // Volume, index, size and write time must all be as CopyFile left them. A copy changed,
    // replaced or missing gives false, and target is not touched.
    if ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || static_cast<dev_t>(info.volume) != copy.device ||
        static_cast<ino_t>(info.index) != copy.inode || static_cast<off_t>(info.size) != copy.size ||
        written.tv_sec != copy.modified.tv_sec || written.tv_nsec != copy.modified.tv_nsec)
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(info.size));
    size_t got = 0;
    while (got < data.size()) {
        DWORD n = 0;
        // The size was just read, so an early end means the file shrank or failed meanwhile. It
        // throws before target is opened, since a partial copy must not replace it.
        if (!ReadFile(h.get(), data.data() + got, static_cast<DWORD>(data.size() - got), &n, nullptr) || n == 0)
            throw IoError(100, PX_CALLER_ADDRESS());
        got += n;
    }
    h.Close();
    // Follows links and keeps the access list as any save does; its failures reach the caller as
    // exceptions, not as false.
    ReplaceFile(target, data.data(), data.size());
    return true;
}

void RemoveStaleTemporaries(const std::string& name, bool underLock, bool followLinks) {
    std::string target = ResolveName(name);
    if (followLinks) {
        std::string followed;
        // When the links cannot be followed, the folder of the name itself is searched instead.
        if (FollowTrustedLinks(name, followed) == 0) target = followed;
    }
    const std::string dir = DirOf(target);
    const std::wstring prefix = Widen("." + BaseOf(target) + ".");
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    const DWORD self = GetCurrentProcessId();
    do {
        const std::wstring n = found.cFileName;
        // 4 is the length of the suffix, and the comparison leaves room for at least one digit:
        // for A.PX the prefix has 6 characters, so .A.PX.7.tmp with 11 passes and 10 would not.
        if (n.size() <= prefix.size() + 4 || !EqualNoCase(n.substr(0, prefix.size()), prefix) ||
            !EqualNoCase(n.substr(n.size() - 4), L".tmp"))
            continue;
        const std::wstring digits = n.substr(prefix.size(), n.size() - prefix.size() - 4);
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        // A save makes only plain files, so a folder or a link of such a name is left alone.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const DWORD pid = static_cast<DWORD>(std::stoul(digits));
        // Our own temporary may be in use. Without the lock that of another living process may be
        // too; under it the process id no longer matters.
        if (pid == self || (!underLock && ProcessAlive(pid))) continue;
        // The result is dropped, so one file that cannot be deleted does not keep the others from
        // being tried.
        Step(FileStep::Remove, name, [&] { return LastErrno(DeleteFileW(Widen(Join(dir, Narrow(n))).c_str())); });
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

// An empty hook turns the asking off again, as the steps test it before each use.
void SetFileFaultHook(FileFaultHook hook) { faultHook = std::move(hook); }
void SetFileTraceHook(FileTraceHook hook) { traceHook = std::move(hook); }
