// A save killed at any moment leaves CONFIG.PX whole: the old record or the new one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include "config/config.h"
#include "os/files.h"
#include "test_support.h"

namespace {
// A record that can be told apart from every other: its serial number in the
// origin line, and every text filled from it.
ConfigRecord Numbered(uint32_t serial) {
    ConfigRecord r = DefaultConfig();
    r.OriginLine = "serial " + std::to_string(serial);
    for (int q = 0; q < 10; ++q) r.QuestionText[q] = std::string(200, static_cast<char>('A' + (serial + q) % 26));
    r.NewUserArea = static_cast<int16_t>(serial & 0x7FFF);
    return r;
}

bool IsNumbered(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != sizeof(ConfigRecord)) return false;
    ConfigRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    const std::string origin = r.OriginLine.str();
    if (origin.rfind("serial ", 0) != 0) return false;
    const ConfigRecord expected = Numbered(static_cast<uint32_t>(std::stoul(origin.substr(7))));
    return std::memcmp(&expected, bytes.data(), sizeof r) == 0;
}

int Temporaries(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
    return n;
}
}  // namespace

using KillSafetyTest = PxTest;

TEST_F(KillSafetyTest, KilledSavesLeaveAWholeSavedRecord) {
    Config = Numbered(0);
    SaveConfig();
    std::mt19937 random(20261222);
    // Always the full number of kills, however slow the build: the test's
    // time-out (longer for the sanitizer build) is the only deadline.
    const auto start = std::chrono::steady_clock::now();
    int kills = 0, tornOrForeign = 0;
    for (uint32_t round = 1; round <= 500; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (uint32_t i = 0;; ++i) {
                    Config = Numbered(round * 100000 + i);
                    SaveConfig();
                }
            } catch (...) {
            }
            _exit(1);
        }
        usleep(static_cast<useconds_t>(random() % 4000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself in round " << round;
        ++kills;
        if (!IsNumbered(FileBytes(ConfigFileName))) ++tornOrForeign;
        // What the killed save left behind goes at the next start-up.
        RemoveStaleTemporaries(ConfigFileName);
        EXPECT_EQ(Temporaries(dir), 0) << "round " << round;
    }
    EXPECT_EQ(tornOrForeign, 0);
    EXPECT_GE(kills, 500);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kills: %d, survived with the file whole: %d, in %.1f s\n", kills, kills - tornOrForeign, seconds);
}
