/*
 * Makes a folder with a name of its own by filling in the template's last six characters, trying
 * again while the name is taken.
 */
#include "posix_shim.h"

#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

// As on POSIX: the trailing XXXXXX made unique, the folder made, or null.
extern "C" char* mkdtemp(char* templ) {
    const size_t n = std::strlen(templ);
    if (n < 6 || std::strcmp(templ + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned v = GetCurrentProcessId() * 7919u + GetTickCount() + ++counter * 104729u;
        // Base 36, lowest digit first: a remainder of 27 gives '1'.
        for (size_t i = n - 6; i < n; ++i, v /= 36) templ[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
        if (_mkdir(templ) == 0) return templ;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}
