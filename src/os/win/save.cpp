// Replace (the old file's access list, attributes and creation time given
// to the new one, renamed over it through its handle) or rewrite in place,
// on Windows.

// FileRenameInfoEx and its flags are declared for Windows 10 1607 and later;
// an older system refuses the class, and the plain rename follows.
#define _WIN32_WINNT 0x0A000002

#include "os/win/save.h"

#include <aclapi.h>

#include <cstring>

#include "os/files.h"
#include "os/program.h"

using namespace win_files;

namespace {

bool inPlaceOnly = false;

// Writes data over the whole of the open file h, from offset 0, cut to size.
int RewriteOpen(HANDLE h, const std::string& name, const uint8_t* data, size_t size) {
    if (const int err = Step(FileStep::Rewrite, name, [&] {
            LARGE_INTEGER zero{};
            return LastErrno(SetFilePointerEx(h, zero, nullptr, FILE_BEGIN));
        }))
        return err;
    if (const int err = Step(FileStep::Write, name, [&] { return WriteAllTo(h, data, size); })) return err;
    if (const int err = Step(FileStep::Truncate, name, [&] { return LastErrno(SetEndOfFile(h)); })) return err;
    return Step(FileStep::Sync, name, [&] { return LastErrno(FlushFileBuffers(h)); });
}

// A flushed new file with data, at temp, left open for its rename (made:
// which file it is).
int MakeTemporary(const std::string& temp, const std::string& name, const uint8_t* data, size_t size, Info& made,
                  Handle& out) {
    if (const int err = CreateTemporary(temp, name, FILE_FLAG_WRITE_THROUGH, out)) return err;
    int err = Step(FileStep::Write, name, [&] { return WriteAllTo(out.get(), data, size); });
    if (!err) err = Step(FileStep::Sync, name, [&] { return LastErrno(FlushFileBuffers(out.get())); });
    if (!err && !InfoOf(out.get(), made)) err = EIO;
    if (err) DiscardTemporary(out, temp);
    return err;
}

// The account running us.
bool CurrentUser(std::vector<BYTE>& sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    BYTE buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const bool ok = GetTokenInformation(token, TokenUser, buf, sizeof buf, &size);
    CloseHandle(token);
    if (!ok) return false;
    const PSID user = reinterpret_cast<TOKEN_USER*>(buf)->User.Sid;
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    return true;
}

int SetAccess(HANDLE h, SECURITY_INFORMATION what, PSID owner, PACL dacl) {
    const DWORD e = SetSecurityInfo(h, SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
    return e == ERROR_SUCCESS ? 0 : ErrnoOf(e);
}

// Whether h has that list already (an old file that lets in only us, say):
// nothing to give then. Wine, which keeps a list as Unix mode bits, widens
// one that is given to a file afterwards, but not one it was made with.
bool SameAccess(HANDLE h, PACL dacl, bool isProtected) {
    PACL now = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &now, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool same = GetSecurityDescriptorControl(sd, &control, &revision) &&
                      static_cast<bool>(control & SE_DACL_PROTECTED) == isProtected && now && dacl &&
                      now->AclSize == dacl->AclSize && std::memcmp(now, dacl, dacl->AclSize) == 0;
    LocalFree(sd);
    return same;
}

int GiveAccessOf(HANDLE h, const Likeness& like) {
    const auto sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<BYTE*>(like.security.data()));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !GetSecurityDescriptorControl(sd, &control, &revision))
        return EIO;
    // The old owner only where we may give it (the restore privilege); else the new file stays ours.
    std::vector<BYTE> me;
    if (owner && CurrentUser(me) && !EqualSid(owner, me.data()))
        SetAccess(h, OWNER_SECURITY_INFORMATION, owner, nullptr);
    if (SameAccess(h, present ? dacl : nullptr, control & SE_DACL_PROTECTED)) return 0;
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return SetAccess(h, what, nullptr, present ? dacl : nullptr);
}

// The list a file made in folder with no list of its own gets: what the
// folder passes on to files, or where it passes on nothing the account's default.
int GiveFolderAccess(HANDLE h, const std::string& folder) {
    bool inherits = false;
    Handle dir(CreateFileW(FullPath(folder).c_str(), READ_CONTROL, ShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (dir.ok() && GetSecurityInfo(dir.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                    nullptr, &sd) == ERROR_SUCCESS) {
        for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
            ACE_HEADER* ace = nullptr;
            if (GetAce(acl, i, reinterpret_cast<void**>(&ace)) && (ace->AceFlags & OBJECT_INHERIT_ACE)) inherits = true;
        }
        LocalFree(sd);
    }
    if (inherits) {
        // No entries of its own: the folder's are inherited.
        alignas(ACL) BYTE emptyBuf[sizeof(ACL)];
        const PACL empty = reinterpret_cast<PACL>(emptyBuf);
        if (!InitializeAcl(empty, sizeof emptyBuf, ACL_REVISION)) return EIO;
        return SetAccess(h, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, empty);
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return ErrnoOf(GetLastError());
    DWORD size = 0;
    GetTokenInformation(token, TokenDefaultDacl, nullptr, 0, &size);
    std::vector<BYTE> buf(size ? size : sizeof(TOKEN_DEFAULT_DACL));
    const bool ok = GetTokenInformation(token, TokenDefaultDacl, buf.data(), static_cast<DWORD>(buf.size()), &size);
    CloseHandle(token);
    if (!ok) return ErrnoOf(GetLastError());
    return SetAccess(h, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                     reinterpret_cast<TOKEN_DEFAULT_DACL*>(buf.data())->DefaultDacl);
}

// Whether the file system of h keeps access lists: FAT, exFAT and some
// shares keep none, and have none to give.
bool KeepsAccessLists(HANDLE h) {
    DWORD flags = 0;
    return !GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
           (flags & FILE_PERSISTENT_ACLS);
}

// The rename through the handle: with POSIX semantics where the system
// takes them (the name changes even while another program has the old file
// open), else the plain form.
int RenameThrough(HANDLE h, const std::wstring& target) {
    const DWORD length = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + length);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = length;
    std::memcpy(info->FileName, target.data(), length);
    const DWORD size = static_cast<DWORD>(buffer.size());
    if (SetFileInformationByHandle(h, FileRenameInfoEx, info, size)) return 0;
    DWORD e = GetLastError();
    if (e == ERROR_INVALID_PARAMETER || e == ERROR_NOT_SUPPORTED) {
        info->Flags = 0;
        info->ReplaceIfExists = TRUE;
        if (SetFileInformationByHandle(h, FileRenameInfo, info, size)) return 0;
        e = GetLastError();
    }
    return ErrnoOf(e);
}

// The rename by whole paths, for a target another program holds open:
// ReplaceFileW where there is a file to replace, else a move that reaches
// the disk before it returns.
int RenameByName(const std::wstring& temp, const std::wstring& target, ByName how) {
    if (how == ByName::Replace) {
        if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return 0;
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return ErrnoOf(GetLastError());
    }
    return LastErrno(MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

}  // namespace

namespace win_files {

int LikenessOf(HANDLE h, LikenessParts parts, Likeness& like) {
    const bool basic = parts == LikenessParts::AccessAndTimes;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (const DWORD e = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, nullptr, nullptr, &sd))
        return ErrnoOf(e);
    const BYTE* bytes = static_cast<const BYTE*>(sd);
    like.security.assign(bytes, bytes + GetSecurityDescriptorLength(sd));
    LocalFree(sd);
    if (basic && !GetFileInformationByHandleEx(h, FileBasicInfo, &like.times, sizeof like.times))
        return ErrnoOf(GetLastError());
    like.basic = basic;
    like.known = true;
    return 0;
}

int CreateTemporary(const std::string& temp, const std::string& name, DWORD flags, Handle& out) {
    std::vector<BYTE> me;
    alignas(ACL) BYTE aclBuf[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    const PACL acl = reinterpret_cast<PACL>(aclBuf);
    SECURITY_DESCRIPTOR sd;
    if (!CurrentUser(me) || !InitializeAcl(acl, sizeof aclBuf, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, me.data()) ||
        !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return ErrnoOf(GetLastError());
    SECURITY_ATTRIBUTES onlyUs{sizeof onlyUs, &sd, FALSE};
    return Step(FileStep::Create, name, [&] {
        out = CreateFileW(Widen(temp).c_str(),
                          GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                          FILE_SHARE_READ, &onlyUs, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
        return out.ok() ? 0 : ErrnoOf(GetLastError());
    });
}

int GiveLikeness(HANDLE h, const std::string& folder, const Likeness& like, const std::string& name) {
    if (KeepsAccessLists(h))
        if (const int err = Step(FileStep::Chmod, name,
                                 [&] { return like.known ? GiveAccessOf(h, like) : GiveFolderAccess(h, folder); }))
            return err;
    if (!like.basic) return 0;
    return Step(FileStep::SetAttribute, name, [&] {
        // Only what a file's own attributes may say; 0 would leave them as they are.
        constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
        FILE_BASIC_INFO basic{};
        basic.CreationTime = like.times.CreationTime;
        basic.FileAttributes = like.times.FileAttributes & Kept;
        if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        return LastErrno(SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic));
    });
}

int PutInPlace(Handle& h, const std::string& temp, const std::string& target, const std::string& name,
               const Info& made, ByName byName) {
    const std::wstring to = FullPath(target);
    const int err = Step(FileStep::Rename, name, [&] { return RenameThrough(h.get(), to); });
    if (err != EACCES) {
        // Renamed: what is left to close has been written and flushed.
        if (!err) h.Close();
        return err;
    }
    // Held open by another program (the door reading it, say): by name,
    // which the system allows where the other program shares deletion.
    if (const int closed = CloseStep(h, name)) return closed;
    if (const int byNameErr = Step(FileStep::Rename, name, [&] { return RenameByName(FullPath(temp), to, byName); }))
        return byNameErr;
    // Names, not the handle: a temporary swapped for another file after it
    // was closed is told, never taken for ours.
    Handle now(OpenNoFollow(target, FILE_READ_ATTRIBUTES));
    Info is;
    if (!now.ok() || !InfoOf(now.get(), is) || (is.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        is.volume != made.volume || is.index != made.index)
        return EACCES;
    return 0;
}

void DiscardTemporary(Handle& h, const std::string& temp) {
    if (h.ok()) {
        FILE_DISPOSITION_INFO gone{TRUE};
        const bool removed = SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone);
        h.Close();
        if (removed) return;
    }
    DeleteFileW(Widen(temp).c_str());
}

}  // namespace win_files

void SetInPlaceSaves(bool inPlace) { inPlaceOnly = inPlace; }
bool InPlaceSaves() { return inPlaceOnly; }

void ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
    const uintptr_t caller = PX_CALLER_ADDRESS();
    Found found;
    const int followErr = Walk(name, found, nullptr);
    if (followErr && followErr != ENOENT) Fail(CodeForErrno(followErr, FileUse::Writing), caller);
    const bool exists = followErr == 0;
    const std::string& target = found.path;

    Handle old;
    Info info;
    if (exists) {
        // Under the edit lock the open is the rewrite's first step; else a look at its names.
        const auto open = [&] { return OpenFound(found, GENERIC_READ | GENERIC_WRITE, old); };
        if (const int err = inPlaceOnly ? Step(FileStep::Rewrite, name, open) : open())
            Fail(CodeForErrno(err, FileUse::Writing), caller);
        if (!InfoOf(old.get(), info)) Fail(101, caller);
        if (info.attributes & FILE_ATTRIBUTE_READONLY) Fail(5, caller);
        // A file of more than one name stays the one file all its names lead to.
        if (info.links > 1 || inPlaceOnly) {
            if (const int err = RewriteOpen(old.get(), name, data, size)) Fail(CodeForErrno(err, FileUse::Writing), caller);
            return;
        }
    }
    Likeness like;
    if (exists)
        if (const int err = LikenessOf(old.get(), LikenessParts::AccessAndTimes, like)) Fail(CodeForErrno(err, FileUse::Writing), caller);
    old.Close();
    const std::string temp = TemporaryFor(target);
    Info made;
    Handle out;
    int err = MakeTemporary(temp, name, data, size, made, out);
    if (!err) err = GiveLikeness(out.get(), FolderOf(target), like, name);
    if (!err) err = PutInPlace(out, temp, target, name, made, ByName::Replace);
    if (err) {
        DiscardTemporary(out, temp);
        Fail(CodeForErrno(err, FileUse::Writing), caller);
    }
}

// Not told apart here: a failed save's caller reads the file again to say what it left.
SaveLeft LastSaveLeft() { return SaveLeft::FileChanged; }
