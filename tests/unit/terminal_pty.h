// The terminal device on a pseudo-terminal of its own, in the test process:
// what the test types arrives as the terminal's keys, and everything the
// device sends is collected.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "needs_pty.h"
#include <vector>

#include "terminal/device.h"

class PtyTerminal {
public:
    // answer: what the terminal says to "where is the cursor" (ESC [ 6 n),
    // empty for a terminal that never answers.
    explicit PtyTerminal(const std::string& term, int cols = 80, int rows = 25, const char* locale = "C.UTF-8",
                         std::string answer = "\033[2;5R")
        : answer(std::move(answer)) {
        setenv("LC_ALL", locale, 1);
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
        tcgetattr(slave, &foundModes);
        reader = std::thread([this] { Drain(); });
        device = OpenTerminalDeviceOn(slave, term, error);
        // The answer goes before anything the test types, as on a local terminal.
        for (int i = 0; device && !this->answer.empty() && i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (asked > 0) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~PtyTerminal() {
        device.reset();
        StopReader();
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }

    Device* dev() { return device.get(); }
    void CloseDevice() { device.reset(); }

    // Whether the terminal's modes are those found before the device opened.
    bool ModesAsFound() const {
        struct termios now {};
        tcgetattr(slave, &now);
        return now.c_iflag == foundModes.c_iflag && now.c_oflag == foundModes.c_oflag &&
               now.c_cflag == foundModes.c_cflag && now.c_lflag == foundModes.c_lflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(foundModes.c_cc));
    }

    void Type(std::string_view bytes) const {
        [[maybe_unused]] ssize_t n = write(master, bytes.data(), bytes.size());
    }

    // The keys that arrive until one wait of waitMs passes without any.
    std::vector<Key> Keys(int waitMs = 150) {
        std::vector<Key> keys;
        for (;;) {
            InputEvent e = device->WaitInput(waitMs);
            if (e.kind != InputEvent::Kind::Key) return keys;
            keys.push_back(e.key);
        }
    }

    // The keys that arrive before the sentinel key.
    std::vector<Key> KeysUntil(Key sentinel) {
        std::vector<Key> keys;
        for (int waits = 0; waits < 20;) {
            InputEvent e = device->WaitInput(100);
            if (e.kind == InputEvent::Kind::None) {
                ++waits;
                continue;
            }
            if (e.kind != InputEvent::Kind::Key || e.key == sentinel) return keys;
            keys.push_back(e.key);
        }
        keys.push_back(KeyNull);  // the sentinel never came
        return keys;
    }

    std::string Output() {
        std::lock_guard<std::mutex> lock(mutex);
        return output;
    }
    size_t OutputSize() {
        std::lock_guard<std::mutex> lock(mutex);
        return output.size();
    }
    // Waits until the device has sent nothing for quietMs.
    std::string SettledOutput(int quietMs = 60) {
        size_t size = OutputSize();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
            const size_t now = OutputSize();
            if (now == size) break;
            size = now;
        }
        return Output();
    }

    // The terminal changes size; the pty is nobody's controlling terminal
    // here, so the signal the kernel would send is sent by hand.
    void Resize(int cols, int rows) const {
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master, TIOCSWINSZ, &ws);
        raise(SIGWINCH);
    }

    // The terminal goes away, as when its window is closed.
    void Hangup() {
        StopReader();
        close(master);
        master = -1;
    }

    std::string error;

private:
    void Drain() {
        char buf[4096];
        while (!stop) {
            struct pollfd p {master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            output.append(buf, static_cast<size_t>(n));
            // Answered as a terminal would, so that no test waits for it.
            if (!answer.empty() && output.find("\033[6n", asked) != std::string::npos) {
                asked = output.size();
                [[maybe_unused]] ssize_t w = write(master, answer.data(), answer.size());
            }
        }
    }
    void StopReader() {
        stop = true;
        if (reader.joinable()) reader.join();
    }

    int master = -1, slave = -1;
    struct termios foundModes {};
    std::unique_ptr<Device> device;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::string output;
    std::string answer;
    size_t asked = 0;  // the output up to here has been answered
};
