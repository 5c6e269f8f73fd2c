// Replace (the old file's access list, attributes and creation time kept) or
// rewrite in place, on Windows.
#include "os/win/place.h"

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

// A flushed new file with data, at temp, closed (made: which file it is):
// the replacement opens it for itself and would find it in use.
int MakeTemporary(const std::string& temp, const std::string& name, const uint8_t* data, size_t size, Info& made) {
    Handle out;
    if (const int err = Step(FileStep::Create, name, [&] {
            out = CreateFileW(Widen(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr,
                              CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            return out.ok() ? 0 : ErrnoOf(GetLastError());
        }))
        return err;
    int err = Step(FileStep::Write, name, [&] { return WriteAllTo(out.get(), data, size); });
    if (!err) err = Step(FileStep::Sync, name, [&] { return LastErrno(FlushFileBuffers(out.get())); });
    if (!err && !InfoOf(out.get(), made)) err = EIO;
    if (const int closed = CloseStep(out, name); !err) err = closed;
    if (err) {
        out.Close();
        DeleteFileW(Widen(temp).c_str());
    }
    return err;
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
        if (e != ERROR_FILE_NOT_FOUND) return ErrnoOf(e);
        return LastErrno(MoveFileExW(n.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    });
}

}  // namespace

void SetInPlaceSaves(bool inPlace) { inPlaceOnly = inPlace; }
bool InPlaceSaves() { return inPlaceOnly; }

void ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
    const uintptr_t caller = PX_CALLER_ADDRESS();
    Found found;
    const int followErr = Walk(name, found, nullptr);
    if (followErr && followErr != ENOENT) Fail(CodeForErrno(followErr, true), caller);
    const bool exists = followErr == 0;
    const std::string& target = found.path;

    Handle old;
    Info info;
    if (exists) {
        // Under the edit lock the open is the rewrite's first step; else a look at its names.
        const auto open = [&] { return OpenFound(found, GENERIC_READ | GENERIC_WRITE, old); };
        if (const int err = inPlaceOnly ? Step(FileStep::Rewrite, name, open) : open())
            Fail(CodeForErrno(err, true), caller);
        if (!InfoOf(old.get(), info)) Fail(101, caller);
        if (info.attributes & FILE_ATTRIBUTE_READONLY) Fail(5, caller);
        // A file of more than one name stays the one file all its names lead to.
        if (info.links > 1 || inPlaceOnly) {
            if (const int err = RewriteOpen(old.get(), name, data, size)) Fail(CodeForErrno(err, true), caller);
            return;
        }
    }
    old.Close();
    const std::string temp = TemporaryFor(target);
    Info made;
    if (const int err = MakeTemporary(temp, name, data, size, made)) Fail(CodeForErrno(err, true), caller);
    if (const int err = PutInPlace(temp, target, name)) {
        DeleteFileW(Widen(temp).c_str());
        Fail(CodeForErrno(err, true), caller);
    }
    // The replacement goes by names: a temporary swapped for another file
    // after it was closed is told, never taken for ours.
    Handle now(OpenNoFollow(target, FILE_READ_ATTRIBUTES));
    Info is;
    if (!now.ok() || !InfoOf(now.get(), is) || (is.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        is.volume != made.volume || is.index != made.index)
        Fail(5, caller);
}
