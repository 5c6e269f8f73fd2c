// What the files of src/os/win share: the steps through the test hooks, the
// handle that closes itself, a file's facts read through its handle.
// Private to src/os/win.
#pragma once
#include "os/win/win_files.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "os/files.h"
#include "os/program.h"

namespace win_files {

extern FileFaultHook faultHook;
extern FileTraceHook traceHook;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t BlockSize = 65536;

template <class F>
int Step(FileStep step, const std::string& name, F&& call) {
    if (faultHook)
        if (const int err = faultHook(step, name)) return err;
    const int err = call();
    if (err == 0 && traceHook) traceHook(step, name);
    return err;
}

inline int LastErrno(bool ok) { return ok ? 0 : ErrnoOf(GetLastError()); }

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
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
    void Close() {
        if (ok()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Closing always releases the handle, even when the close (or the hook) says it failed.
int CloseStep(Handle& h, const std::string& name);

[[noreturn]] inline void Fail(int code, uintptr_t address) { throw IoError(code, address); }

int WriteAllTo(HANDLE h, const uint8_t* data, size_t size);

// Opens the file name as it is, never through a link or junction. No
// backup semantics: they would let an administrator past the file's access list.
HANDLE OpenNoFollow(const std::string& name, DWORD access);

struct Info {
    DWORD attributes = 0;
    DWORD links = 0;
    DWORD volume = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    FILETIME written{};
};

bool InfoOf(HANDLE h, Info& info);
timespec TimeOf(FILETIME ft);
std::wstring FullPath(const std::string& path);

}  // namespace win_files
