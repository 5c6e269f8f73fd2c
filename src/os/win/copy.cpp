// The start-up copy of a file, and putting it back, on Windows.
#include "os/win/save.h"

#include <cerrno>
#include <vector>

#include "os/files.h"
#include "os/program.h"

using namespace win_files;

// Streams the source into a temporary made for the destination, flushes it, gives it the source's
// access and only then puts it under the destination's name, so a failure before that last step
// leaves the old destination as it was. Returns 0 or a code, but throws IoError for some failures;
// made is written on success only.
int CopyFile(const std::string& source, const std::string& destination, FileIdentity* made) {
    Found from;
    if (const int err = Walk(source, from, nullptr)) return CodeForErrno(err, FileUse::Reading);
    Handle in;
    if (const int err = Step(FileStep::Open, source, [&] { return OpenFound(from, GENERIC_READ, in); }))
        return CodeForErrno(err, FileUse::Reading);
    const std::string dest = ResolveName(destination);
    // The destination itself, never what a link or junction of its name leads to.
    {
        Handle d(OpenNoFollow(dest, FILE_READ_ATTRIBUTES));
        Info di;
        // A destination that cannot be opened, such as one not there yet, passes on; a read-only
        // one ends here, before a temporary exists.
        if (d.ok() && InfoOf(d.get(), di) && (di.attributes & FILE_ATTRIBUTE_READONLY)) return 5;
    }
    // The copy gives no more access than the file it copies.
    Likeness like;
    if (const int err = LikenessOf(in.get(), LikenessParts::Access, like)) return CodeForErrno(err, FileUse::Reading);
    const std::string temp = TemporaryFor(dest);
    Handle out;
    if (const int err = CreateTemporary(temp, destination, 0, out)) return CodeForErrno(err, FileUse::Writing);
    std::vector<uint8_t> buffer(BlockSize);
    int err = 0;
    // Tells which side was at work when err was set, since the same errno maps to a different code
    // for reading and for writing.
    FileUse doing = FileUse::Writing;
    for (;;) {
        DWORD n = 0;
        doing = FileUse::Reading;
        if ((err = Step(FileStep::Read, source, [&] {
                 return LastErrno(ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr));
             })))
            break;
        // A read that succeeds with 0 bytes is the end of the file, so an empty source gives an
        // empty copy.
        if (n == 0) break;
        doing = FileUse::Writing;
        if ((err = Step(FileStep::Write, destination, [&] { return WriteAllTo(out.get(), buffer.data(), n); }))) break;
    }
    if (!err) {
        doing = FileUse::Writing;
        // Flushed before the rename, so the name does not come to stand for bytes that have not
        // reached the disk.
        err = Step(FileStep::Sync, destination, [&] { return LastErrno(FlushFileBuffers(out.get())); });
    }
    Info info;
    // Taken after the last write, so size and time are those of the finished copy; RestoreCopy
    // later compares against them.
    if (!err && !InfoOf(out.get(), info)) err = EIO;
    if (!err) err = GiveLikeness(out.get(), FolderOf(dest), like, destination);
    // Renamed over the name, so a link of that name is replaced, not followed.
    if (!err) err = PutInPlace(out, temp, dest, destination, info, ByName::Move);
    if (err) {
        DiscardTemporary(out, temp);
        // A full disk or a device error is thrown, on the reading side too; other errors are
        // returned, so a caller has to handle both ways.
        if (err == ENOSPC || err == EIO) throw IoError(CodeForErrno(err, doing), PX_CALLER_ADDRESS());
        return CodeForErrno(err, doing);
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

// Puts the copy back only if the file at copy.path is still the one CopyFile recorded in made.
// False means target was not touched.
bool RestoreCopy(const FileIdentity& copy, const std::string& target) {
    Handle h(OpenNoFollow(copy.path, GENERIC_READ));
    Info info;
    if (!h.ok() || !InfoOf(h.get(), info)) return false;
    const timespec written = TimeOf(info.written);
    // The same volume and index show it is the same file, the same size and time that it was not
    // rewritten since: one more byte, or another written time, gives false.
    if ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || static_cast<dev_t>(info.volume) != copy.device ||
        static_cast<ino_t>(info.index) != copy.inode || static_cast<off_t>(info.size) != copy.size ||
        written.tv_sec != copy.modified.tv_sec || written.tv_nsec != copy.modified.tv_nsec)
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(info.size));
    size_t got = 0;
    while (got < data.size()) {
        DWORD n = 0;
        // The size is already known here, so 0 bytes means the file got shorter meanwhile. It
        // throws before target is touched, as the whole copy is read into memory first.
        if (!ReadFile(h.get(), data.data() + got, static_cast<DWORD>(data.size() - got), &n, nullptr) || n == 0)
            throw IoError(100, PX_CALLER_ADDRESS());
        got += n;
    }
    h.Close();
    ReplaceFile(target, data.data(), data.size());
    return true;
}
