#include "os/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Reads until the end or the limit; false with errno set on a failed read.
bool ReadUpTo(int fd, size_t limit, std::string& text) {
    char buffer[65536];
    while (text.size() < limit) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

NamedFileText ReadNamedFile(const std::string& name, size_t limit) {
    NamedFileText out;
    if (name == "-") {
        if (!ReadUpTo(STDIN_FILENO, limit, out.text)) out.trouble = std::strerror(errno);
        return out;
    }
    // Blocking: a named pipe is waited on, as for any reader of it.
    const int fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.trouble = std::strerror(errno);
        return out;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) out.trouble = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) out.trouble = "it is a folder";
    else if (!ReadUpTo(fd, limit, out.text)) out.trouble = std::strerror(errno);
    close(fd);
    if (!out.trouble.empty()) out.text.clear();
    return out;
}
