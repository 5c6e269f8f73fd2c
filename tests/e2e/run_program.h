// A program run to its end with its standard streams in pipes: what it
// printed and its exit status.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "emulated.h"

namespace e2e {

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs plixconf with args in cwd, input on its standard input; as another
// user when as is given (root only). $PWD is cwd, as a shell's cd leaves it,
// unless pwd says otherwise ("": none at all).
inline Result Run(const std::filesystem::path& cwd, const char* program, std::vector<std::string> args, const std::string& input = "",
           std::optional<uid_t> as = {}, const char* pwd = nullptr) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    // A program that ends before it has read all of its input must not
    // take the test down with SIGPIPE: the write then just fails.
    static const bool pipeSignalIgnored = (signal(SIGPIPE, SIG_IGN), true);
    (void)pipeSignalIgnored;
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored in the program
        dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (as && (setgroups(0, nullptr) != 0 || setgid(*as) != 0 || setuid(*as) != 0)) _exit(127);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (!pwd) setenv("PWD", cwd.c_str(), 1);
        else if (!*pwd) unsetenv("PWD");
        else setenv("PWD", pwd, 1);
        args.insert(args.begin(), program);
        args = WithoutLauncher(std::move(args));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]), close(out[1]), close(err[1]);
    Result r;
    size_t written = 0;
    int toChild = in[1];
    if (input.empty()) close(toChild), toChild = -1;
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    for (bool outOpen = true, errOpen = true; outOpen || errOpen;) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
        if (poll(fds, toChild >= 0 ? 3 : 2, 10000) <= 0) break;
        char buf[4096];
        auto drain = [&](int fd, std::string& into, bool& open) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) into.append(buf, static_cast<size_t>(n));
            else if (n == 0) open = false;
        };
        if (outOpen && fds[0].revents) drain(out[0], r.out, outOpen);
        if (errOpen && fds[1].revents) drain(err[0], r.err, errOpen);
        if (toChild >= 0 && fds[2].revents) {
            const ssize_t n = write(toChild, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n <= 0 || written == input.size()) close(toChild), toChild = -1;
        }
    }
    if (toChild >= 0) close(toChild);
    close(out[0]), close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline Result RunPlixconf(const std::filesystem::path& cwd, std::vector<std::string> args, const std::string& input = "",
                   std::optional<uid_t> as = {}, const char* pwd = nullptr) {
    return Run(cwd, PLIXCONF_PATH, std::move(args), input, as, pwd);
}

}  // namespace e2e
