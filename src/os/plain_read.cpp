/*
 * Reads a plain file or standard input into a string through one shared loop, and blocks the end
 * signals for the lifetime of an object.
 */
#include "os/plain_read.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Appends to text, and what text already holds counts towards the limit. With an empty text and a
// limit of 100000, the first read asks for 65536 bytes and, if filled, the next for 34464.
bool ReadAll(int fd, size_t limit, std::string& text) {
    char buffer[65536];
    for (;;) {
        size_t want = sizeof buffer;
        if (limit) {
            if (text.size() >= limit) return true;
            want = std::min(want, limit - text.size());
        }
        const ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

bool ReadPlainFile(const std::string& path, size_t limit, bool noFollow, std::string& text, std::string& why) {
    // Non-blocking: a FIFO or a device is refused below, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) why = "it is a folder";
    else if (!S_ISREG(st.st_mode)) why = "not a plain file";
    // A read that fails midway leaves the bytes before it in text.
    if (why.empty() && !ReadAll(fd, limit, text)) why = "read error";
    close(fd);
    return why.empty();
}

bool ReadStandardInput(size_t limit, std::string& text) { return ReadAll(STDIN_FILENO, limit, text); }

static_assert(sizeof(sigset_t) <= 128);

EndRequestsHeld::EndRequestsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

// Puts back the earlier mask instead of unblocking the four, so an inner object's end leaves an
// outer one's hold in force.
EndRequestsHeld::~EndRequestsHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }
