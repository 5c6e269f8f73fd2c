// The walk from a name to its file on Windows, and whose links and junctions it follows.
#include "os/win/place.h"

#include <aclapi.h>
#include <winioctl.h>

#include <cstddef>

#include "os/files.h"
#include "os/safe_text.h"

using namespace win_files;

namespace {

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
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    bool trusted = false;
    BYTE adminsBuf[SECURITY_MAX_SID_SIZE];
    DWORD adminsSize = sizeof adminsBuf;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsBuf, &adminsSize) && EqualSid(owner, adminsBuf))
        trusted = true;
    HANDLE token = nullptr;
    if (!trusted && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        BYTE buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &size))
            trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
        CloseHandle(token);
    }
    if (ownerName) *ownerName = AccountOf(owner);
    LocalFree(sd);
    return trusted;
}

using Kind = Refusal::Kind;

// Whether the entry h (opened without following) may be followed: no
// reparse point, or a link (a symbolic one, or for a folder a junction too)
// of the user's or the Administrators'. Else false, refusal saying why.
enum class EntryKind { File, Folder };
bool MayFollow(HANDLE h, const std::string& shown, EntryKind kind, Refusal& refusal) {
    const bool folder = kind == EntryKind::Folder;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    const bool link = tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || (folder && tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    std::string owner;
    if (OwnerTrusted(h, &owner) && link) return true;
    // A junction or another kind of reparse point, where it is no link.
    refusal = {link ? Kind::Link : Kind::ReparsePoint, shown};
    refusal.ownerName = owner;
    return false;
}

// The start of what lies below the drive or the share in a whole path.
size_t RootLength(const std::wstring& full) {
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
// share, and with FoldersAndItself full itself: a link or junction there
// is followed only where the user or the Administrators made it; refusal
// says which was not.
enum class WayChecked { FoldersOnly, FoldersAndItself };
int CheckWay(const std::wstring& full, WayChecked way, Refusal& refusal) {
    const bool last = way == WayChecked::FoldersAndItself;
    const size_t root = RootLength(full);
    for (size_t end = root + 1; end <= full.size(); ++end) {
        if (end < full.size() && full[end] != L'\\' && full[end] != L'/') continue;
        if (end == full.size() && !last) break;
        const std::wstring part = full.substr(0, end);
        Handle entry(CreateFileW(part.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!entry.ok()) return ErrnoOf(GetLastError());
        if (!MayFollow(entry.get(), Narrow(part), EntryKind::Folder, refusal)) return EACCES;
    }
    return 0;
}

// Where the symbolic link h leads, as a whole path; empty when it cannot be read.
std::wstring LinkTarget(HANDLE h, const std::wstring& link) {
    struct Data {
        ULONG tag;
        USHORT length, reserved;
        USHORT substituteOffset, substituteLength, printOffset, printLength;
        ULONG flags;
        WCHAR path[1];
    };
    alignas(Data) BYTE buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    if (!DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr)) return L"";
    const Data* d = reinterpret_cast<const Data*>(buffer);
    if (d->tag != IO_REPARSE_TAG_SYMLINK || got < offsetof(Data, path)) return L"";
    const size_t room = (got - offsetof(Data, path)) / sizeof(WCHAR);
    auto Name = [&](USHORT offset, USHORT length) {
        const size_t at = offset / sizeof(WCHAR), n = length / sizeof(WCHAR);
        return at + n <= room ? std::wstring(d->path + at, n) : std::wstring();
    };
    std::wstring target = Name(d->printOffset, d->printLength);
    if (target.empty()) {
        target = Name(d->substituteOffset, d->substituteLength);
        if (target.rfind(L"\\??\\", 0) == 0) target.erase(0, 4);
    }
    if (target.empty()) return L"";
    if (d->flags & SYMLINK_FLAG_RELATIVE) {
        const size_t slash = link.find_last_of(L"\\/");
        target = (slash == std::wstring::npos ? L"" : link.substr(0, slash + 1)) + target;
    }
    return FullPath(Narrow(target));
}

}  // namespace

namespace win_files {

int Walk(const std::string& name, Found& found, Refusal* refusal) {
    Refusal met;
    if (!refusal) refusal = &met;
    *refusal = {};
    found = Found{ResolveName(name)};
    std::wstring at = Widen(found.path);
    // Each hop of a link to a link, and the folders on the way to each, as the first.
    for (int hop = 0;; ++hop) {
        Handle h(CreateFileW(at.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h.ok()) return ErrnoOf(GetLastError());
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
            !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            if (hop > 0) found.path = Narrow(at);
            Info info;
            if (InfoOf(h.get(), info)) found = Found{found.path, true, info.volume, info.index};
            return 0;
        }
        if (!MayFollow(h.get(), Narrow(at), EntryKind::File, *refusal)) return EACCES;
        if (hop == 31) return ELOOP;
        const std::wstring next = LinkTarget(h.get(), FullPath(Narrow(at)));
        if (next.empty()) return EACCES;
        if (const int err = CheckWay(next, WayChecked::FoldersOnly, *refusal)) return err;
        at = next;
    }
}

// Opens the file the walk found, never through a link or junction, and
// checks the handle: a plain file, the very one the walk found. Anything
// put in its place since is refused: 0, or the errno (ELOOP for a reparse
// point, EACCES for another file).
int OpenFound(const Found& found, DWORD access, Handle& h) {
    h = CreateFileW(Widen(found.path).c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!h.ok()) return ErrnoOf(GetLastError());
    FILE_ATTRIBUTE_TAG_INFO tag{};
    Info info;
    int err = 0;
    if (GetFileType(h.get()) != FILE_TYPE_DISK) err = EACCES;
    else if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag) || !InfoOf(h.get(), info))
        err = ErrnoOf(GetLastError());
    else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) err = ELOOP;
    else if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) err = EISDIR;
    else if (!found.known || info.volume != found.volume || info.index != found.index) err = EACCES;
    if (err) h.Close();
    return err;
}

}  // namespace win_files

int win_files::OpenFollowed(const std::string& name, DWORD access, HANDLE& h, int& walked, Refusal* refusal) {
    h = INVALID_HANDLE_VALUE;
    Found found;
    if ((walked = Walk(name, found, refusal))) return walked;
    Handle opened;
    if (const int err = OpenFound(found, access, opened)) return err;
    h = opened.release();
    return 0;
}

WalkResult FollowTrustedLinks(const std::string& name, std::string& path) {
    Found found;
    WalkResult result;
    result.err = Walk(name, found, &result.refusal);
    path = found.path;
    return result;
}

// No $PWD to check here: the way out beside `cd` is never needed.
std::string UntrustedLinkMessage(const Refusal& refused, const std::string& program, const std::string&) {
    if (!refused.Untrusted()) return "";
    const std::string link = SafeForMessage(refused.link);
    const std::string owner = refused.ownerName.empty() ? "" : SafeForMessage(refused.ownerName);
    if (refused.kind == Kind::ReparsePoint)
        return link + " is a reparse point that is no link of yours or the Administrators', so it is not followed";
    const std::string who = owner.empty() ? "an account this system cannot name" : owner;
    std::string text = "the symbolic link " + link + " belongs to " + who +
                       ", not to the Administrators group or you, so it is not followed; ";
    if (owner.empty()) return text + "make the link as an administrator";
    return text + "run " + program + " as " + owner + ", or make the link as an administrator";
}

WalkResult EnterFolder(const std::string& dir) {
    const std::wstring full = FullPath(dir);
    // The folder as it is now, to know it again once entered.
    Handle folder(CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.ok()) return {ErrnoOf(GetLastError())};
    Info wanted;
    if (!InfoOf(folder.get(), wanted)) return {ErrnoOf(GetLastError())};
    if (!(wanted.attributes & FILE_ATTRIBUTE_DIRECTORY)) return {ENOTDIR};
    WalkResult result;
    if ((result.err = CheckWay(full, WayChecked::FoldersAndItself, result.refusal))) return result;
    const std::wstring before = FullPath(".");
    if (!SetCurrentDirectoryW(full.c_str())) return {ErrnoOf(GetLastError())};
    // Swapped while it was checked: back where we were.
    Handle here(CreateFileW(L".", FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
    Info now;
    if (!here.ok() || !InfoOf(here.get(), now) || now.volume != wanted.volume || now.index != wanted.index) {
        SetCurrentDirectoryW(before.c_str());
        return {EACCES};
    }
    return {};
}

// Only the POSIX walk names what stands in a file's place.
std::string NotAFileMessage(const Refusal&) { return ""; }
