// Reads of a file's first bytes, on Windows.
#include "os/win/place.h"

#include <algorithm>
#include <vector>

#include "os/files.h"
#include "os/program.h"

using namespace win_files;

// Gives at most limit bytes and reports failure in the result rather than through Fail. A file
// shorter than limit is no error, and bytes is left empty on every failure. The refusal is filled
// by the walk alone.
FileStartResult ReadFileStart(const std::string& name, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    Found found;
    FileStartResult result;
    if (const int err = Walk(name, found, &result.refusal)) {
        result.code = CodeForErrno(err, FileUse::Reading);
        return result;
    }
    // A plain file only: a folder or a device is no record.
    Handle h;
    // The walk and the open are two steps, so OpenFound checks that the handle is still the file
    // the walk found.
    if (const int err = Step(FileStep::Open, name, [&] { return OpenFound(found, GENERIC_READ, h); }))
        return {CodeForErrno(err, FileUse::Reading)};
    bytes.resize(limit);
    size_t got = 0;
    if (const int err = Step(FileStep::Read, name, [&] {
            // One ReadFile may give less than asked, so the loop goes on until limit or the end of
            // the file. With limit 512 and a 100-byte file, got becomes 100, the next read gives
            // 0, and bytes shrinks to 100.
            while (got < limit) {
                DWORD n = 0;
                const DWORD want = static_cast<DWORD>(std::min<size_t>(limit - got, BlockSize));
                if (!ReadFile(h.get(), bytes.data() + got, want, &n, nullptr)) return ErrnoOf(GetLastError());
                if (n == 0) break;
                got += n;
            }
            return 0;
        })) {
        bytes.clear();
        return {CodeForErrno(err, FileUse::Reading)};
    }
    bytes.resize(got);
    return {};
}

// Gives exactly size bytes or ends in Fail, and the code after each Fail counts on it not
// returning.
std::vector<uint8_t> ReadBlock(const std::string& name, size_t size) {
    const uintptr_t caller = PX_CALLER_ADDRESS();
    Found found;
    if (const int err = Walk(name, found, nullptr)) Fail(CodeForErrno(err, FileUse::Reading), caller);
    Handle h;
    // Write access is asked for though nothing is written here, so a file the user may only read
    // is refused at the open.
    if (const int err = Step(FileStep::Open, name, [&] { return OpenFound(found, GENERIC_READ | GENERIC_WRITE, h); }))
        Fail(CodeForErrno(err, FileUse::Reading), caller);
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
        Fail(CodeForErrno(err, FileUse::Reading), caller);
    // A short file is an error here, unlike in ReadFileStart: 100 bytes where size is 128 ends
    // with code 100.
    if (got < size) Fail(100, caller);
    return data;
}
