// Input: keys taught to the library, reading and decoding, the mouse, and
// the wait that sleeps until input, a signal or the time-out.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>

#include "terminal/device_parts.h"

namespace terminal_device {

void TerminalDevice::LearnKeys() {
    std::map<int, Key> codes;
    auto learn = [&codes](const char* sequence, Key key) {
        const int code = key_defined(sequence);
        if (code > 0) {
            // Known under another name (Find for ESC [ 1 ~ ...): take it as this key.
            if (MapKeyCode(code, {}) != key && !codes.count(code)) codes[code] = key;
            return;
        }
        if (code < 0) return;  // would clash with a longer or shorter known sequence
        if (define_key(sequence, OwnKeyCode(key)) == OK) codes[OwnKeyCode(key)] = key;
    };
    // Ctrl-Left/Right take codes of their own on each terminal type.
    if (const char* s = Capability("kLFT5")) learn(s, KeyCtrlLeft);
    if (const char* s = Capability("kRIT5")) learn(s, KeyCtrlRight);
    for (const KeyVariant& v : KeyVariants()) learn(v.sequence, v.key);
    decoder = KeyDecoder(std::move(codes));
}

TerminalDevice::Read TerminalDevice::ReadNow(KeyInput& in) {
    wint_t wc = 0;
    errno = 0;
    const int rc = wget_wch(input, &wc);
    if (rc == KEY_CODE_YES) {
        in = KeyInput::OfCode(static_cast<int>(wc));
        return Read::Got;
    }
    if (rc == OK) {
        in = KeyInput::OfChar(static_cast<uint32_t>(wc));
        return Read::Got;
    }
    // ERR: nothing there, unless the read itself failed.
    if (errno == 0 || errno == EINTR || errno == EILSEQ || errno == EAGAIN) return Read::Nothing;
    return Read::Lost;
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

bool TerminalDevice::ReadMouse(InputEvent& e) {
    MEVENT me{};
    if (getmouse(&me) != OK || !fits) return false;
    const std::optional<MouseAction> action = MouseActionOf(me.bstate);
    if (!action) return false;
    e = InputEvent::OfMouse(*action, std::clamp(me.x - offX + 1, 1, ScreenCols),
                            std::clamp(me.y - offY + 1, 1, ScreenRowCount));
    return true;
}

InputEvent TerminalDevice::WaitInput(int timeoutMs) {
    InputEvent closed;
    closed.kind = InputEvent::Kind::Closed;
    closed.exitStatus = LostStatus;
    if (shutDown) return closed;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (const int sig = pendingSignal) {
            closed.exitStatus = 128 + sig;
            return closed;
        }
        if (resizePending) {
            resizePending = 0;
            HandleResize();
        }
        DecodedInput d;
        while (decoder.Next(d)) {
            InputEvent e;
            switch (d.kind) {
            case DecodedInput::Kind::Key: return InputEvent::OfKey(d.key);
            case DecodedInput::Kind::Mouse:
                if (ReadMouse(e)) return e;
                break;
            case DecodedInput::Kind::Resize: HandleResize(); break;
            }
        }

        KeyInput in;
        switch (ReadNow(in)) {
        case Read::Got:
            stuckReads = 0;
            decoder.Feed(in);
            continue;
        case Read::Lost: return closed;
        case Read::Nothing: break;
        }

        // An Esc or a sequence begun: wait a little for the rest, then end it.
        if (const int gap = decoder.MoreWithinMs(); gap >= 0) {
            const Poll p = gap == 0 ? Poll::TimedOut : PollInput(gap);
            if (p == Poll::Input && ++stuckReads > 100) return closed;
            if (p != Poll::Input && p != Poll::Woken) decoder.Feed(KeyInput::None());
            continue;
        }

        int wait = -1;
        if (timeoutMs >= 0) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= timeoutMs) return InputEvent{};
            wait = static_cast<int>(timeoutMs - elapsed);
        }
        switch (PollInput(wait)) {
        case Poll::TimedOut: return InputEvent{};
        case Poll::Woken: break;
        case Poll::Input:
            // Readable, yet the library found nothing: a terminal that went
            // away can look like that; never spin on it.
            if (++stuckReads > 100) return closed;
            break;
        case Poll::Hangup: return closed;
        }
    }
}

}  // namespace terminal_device
