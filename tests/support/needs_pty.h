// Included by the tests that run on a pseudo-terminal: where the machine
// gives none (a package builder's chroot without /dev/pts), every test of
// the executable says it skipped, and why, instead of failing.
#pragma once
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace px::test {

class NeedsPty : public testing::Environment {
public:
    void SetUp() override {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            const std::string why = std::string("no pseudo-terminal here (openpty: ") + std::strerror(errno) + ")";
            // GoogleTest then runs none of the tests but counts them passed,
            // and prints no SKIPPED line: this one is what CTest looks for.
            std::printf("[  SKIPPED ] every test of this program: %s\n", why.c_str());
            GTEST_SKIP() << why;
        }
        close(master);
        close(slave);
    }
};

inline testing::Environment* const kNeedsPty = testing::AddGlobalTestEnvironment(new NeedsPty);

}  // namespace px::test
