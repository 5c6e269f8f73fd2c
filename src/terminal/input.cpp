// Input: the terminal's own key sequences, reading in blocks and decoding,
// the mouse, and the wait that sleeps until input, a signal or the time-out.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>

#include "terminal/device_parts.h"

namespace terminal_device {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TerminalDevice::LearnKeys() {
    static constexpr struct {
        const char* name;
        Key key;
    } Named[] = {
        {"kcuu1", KeyUp}, {"kcud1", KeyDown}, {"kcub1", KeyLeft}, {"kcuf1", KeyRight},
        {"khome", KeyHome}, {"kend", KeyEnd}, {"kpp", KeyPgUp}, {"knp", KeyPgDn},
        {"ka1", KeyHome}, {"kc1", KeyEnd}, {"ka3", KeyPgUp}, {"kc3", KeyPgDn},
        {"kich1", KeyIns}, {"kdch1", KeyDel}, {"kcbt", KeyShiftTab}, {"kent", KeyEnter},
        {"kf1", KeyF1}, {"kf2", KeyF2}, {"kf3", KeyF3}, {"kf4", KeyF4}, {"kf5", KeyF5},
        {"kf6", KeyF6}, {"kf7", KeyF7}, {"kf8", KeyF8}, {"kf9", KeyF9}, {"kf10", KeyF10},
        // Ctrl-Left/Right have no standard name; these extended ones differ per type.
        {"kLFT5", KeyCtrlLeft}, {"kRIT5", KeyCtrlRight},
    };
    std::map<std::string, Key> keys;
    for (const auto& n : Named)
        if (const char* s = Capability(n.name)) keys.emplace(s, n.key);
    decoder = KeyDecoder(keys, EscDelayFrom(std::getenv("ESCDELAY")));
    // The probe went out before the keys were known.
    if (probePending) decoder.ExpectCursorReport(2, probeSentMs + ProbeAnswerMs);
}

TerminalDevice::Poll TerminalDevice::PollInput(int timeoutMs) {
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    const int n = poll(fds, wakePipe[0] >= 0 ? 2 : 1, timeoutMs);
    if (n == 0) return Poll::TimedOut;
    if (n < 0) return Poll::Woken;  // EINTR: look at the flags again
    if (wakePipe[0] >= 0 && (fds[1].revents & POLLIN)) {
        char buf[64];
        while (read(wakePipe[0], buf, sizeof buf) > 0) {
        }
        return Poll::Woken;
    }
    if (fds[0].revents & POLLIN) return Poll::Input;
    return Poll::Hangup;  // POLLHUP, POLLERR or POLLNVAL with nothing to read
}

bool TerminalDevice::ReadIntoDecoder() {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            decoder.Feed(std::string_view(buf, static_cast<size_t>(n)), NowMs());
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        return false;  // end of file or EIO: the terminal is gone
    }
}

bool TerminalDevice::InputWaiting() {
    if (shutDown) return false;
    if (decoder.HasOutput()) return true;
    // Right after a wait that timed out nothing can be there: no poll for it.
    if (lastTimedOut) return false;
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return false;
    if (!probePending) return true;
    // It may be only the probe's answer, which is no input: read to see.
    if (!ReadIntoDecoder()) return true;  // the wait finds the terminal gone
    TakeProbeAnswer();
    return decoder.HasOutput();
}

// The terminal is gone. Without a controlling terminal no SIGHUP says so:
// the run ends as if one had come.
InputEvent TerminalDevice::Gone(InputEvent closed) {
    if (!controlling && !pendingSignal) {
        pendingSignal = SIGHUP;
        closed.exitStatus = 128 + SIGHUP;
    }
    return closed;
}

InputEvent TerminalDevice::WaitInput(int timeoutMs) {
    InputEvent closed;
    closed.kind = InputEvent::Kind::Closed;
    closed.exitStatus = LostStatus;
    lastTimedOut = false;
    if (shutDown) return closed;

    const int64_t start = NowMs();
    if (!controlling) CheckSize();
    for (;;) {
        if (const int sig = pendingSignal) {
            closed.exitStatus = 128 + sig;
            return closed;
        }
        if (stopPending) {
            stopPending = 0;
            Suspend();
        }
        if (continuePending) {
            continuePending = 0;
            resumeWanted = true;
        }
        if (resumeWanted) {
            if (!InForeground()) {
                // Still in the background: nothing is read or shown; looked at
                // again at the next tick, or when a signal comes.
                const int64_t waited = NowMs() - start;
                int wait = timeoutMs < 0 ? 1000 : static_cast<int>(std::max<int64_t>(0, timeoutMs - waited));
                if (wait == 0) {
                    lastTimedOut = true;
                    return InputEvent{};
                }
                struct pollfd p = {wakePipe[0], POLLIN, 0};
                if (poll(&p, wakePipe[0] >= 0 ? 1 : 0, wait) > 0) {
                    char drain[64];
                    while (read(wakePipe[0], drain, sizeof drain) > 0) {
                    }
                }
                continue;
            }
            Resume();
        }
        if (resizePending) {
            resizePending = 0;
            HandleResize();
        }
        if (fits) noticeBeeped = false;
        DecodedInput d;
        while (decoder.Next(d)) {
            if (!fits) {
                // Nothing acts on a screen the sysop cannot see.
                if (d.kind == DecodedInput::Kind::Key && !noticeBeeped) {
                    noticeBeeped = true;
                    beep();
                }
                continue;
            }
            switch (d.kind) {
            case DecodedInput::Kind::Key: {
                InputEvent e = InputEvent::OfKey(d.key);
                e.pasted = d.pasted;
                return e;
            }
            case DecodedInput::Kind::PasteEnd: {
                InputEvent e;
                e.kind = InputEvent::Kind::PasteEnd;
                return e;
            }
            case DecodedInput::Kind::Mouse:
                return InputEvent::OfMouse(d.mouse, std::clamp(d.x - offX + 1, 1, ScreenCols),
                                           std::clamp(d.y - offY + 1, 1, ScreenRowCount));
            }
        }

        const int64_t now = NowMs();
        const int64_t deadline = decoder.Deadline();
        if (deadline >= 0 && now >= deadline) {
            decoder.Expire(now);
            continue;
        }
        int64_t wait = -1;
        if (timeoutMs >= 0) {
            if (now - start >= timeoutMs) {
                lastTimedOut = true;
                return InputEvent{};
            }
            wait = timeoutMs - (now - start);
        }
        // An Esc or a sequence begun is settled when its time is up, even
        // inside a long wait.
        if (deadline >= 0 && (wait < 0 || deadline - now < wait)) wait = deadline - now;
        switch (PollInput(static_cast<int>(wait))) {
        case Poll::TimedOut:
        case Poll::Woken: break;
        case Poll::Input:
            if (!ReadIntoDecoder()) return Gone(closed);
            TakeProbeAnswer();
            break;
        case Poll::Hangup: return Gone(closed);
        }
    }
}

}  // namespace terminal_device
