/*
 * Runs a program on a pseudo-terminal and feeds what it prints to a libvterm screen, so that tests
 * can press keys and then look at cells, colours, cursor and modes. The constructor forks the
 * program and keeps both ends of the pty. Output goes from master_ through Feed to the mode
 * tracker and libvterm; key and mouse calls let libvterm produce the bytes, which Send queues in
 * toChild_ and Flush writes. There is no reader thread: the screen moves on only while a call such
 * as Settle, WaitForText or Running reads the pty. A test therefore sends input, settles, and only
 * then looks.
 */
#include "vterm_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "emulated.h"
#include "needs_pty.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The program waits this long after a lone Esc for the rest of a key
// sequence; the screen cannot be called settled before it has given up.
constexpr auto kEscDelay = 80ms;

// Reads errno, so it must directly follow the call that failed, before anything else can overwrite
// it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// If the program inherited master_ across exec, closing it here would no longer hang the terminal
// up.
void SetCloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// A file that cannot be opened gives the same "" as an empty one, so callers treat a vanished
// process as having nothing to report.
std::string ReadSmallFile(const std::string& path) { return ReadFileBytes(path).value_or(""); }

// The system calls a process blocked for input sits in, as /proc/PID/syscall
// numbers them. kNone fills a slot the table lacks: never -1, which the
// file shows for a process stopped outside any call.
constexpr long kNone = -1000;
// read is kept apart from waits because a blocked read counts only when it is on a terminal, while
// a call in waits counts whatever it is watching.
struct WaitCalls {
    long read;
    long waits[7];
};
#ifdef PX_TEST_EMULATOR
// Under qemu-user every process watched is the host's (the emulator running
// the program, or a native helper), so the numbers are the host's.
#if defined(PX_HOST_PROCESSOR_x86_64) || defined(PX_HOST_PROCESSOR_amd64)
// read; poll, ppoll, select, pselect6, epoll_wait, epoll_pwait, epoll_pwait2
constexpr WaitCalls kCalls{0, {7, 271, 23, 270, 232, 281, 441}};
#elif defined(PX_HOST_PROCESSOR_aarch64)
// The generic table: read; ppoll, pselect6, epoll_pwait, epoll_pwait2
constexpr WaitCalls kCalls{63, {73, 72, 22, 441, kNone, kNone, kNone}};
#else
#error "the host's system-call numbers are not known here: add them to kCalls"
#endif
#else
// The generic table (arm64, riscv64) has no poll, select or epoll_wait.
#ifndef SYS_poll
#define SYS_poll kNone
#endif
#ifndef SYS_select
#define SYS_select kNone
#endif
#ifndef SYS_epoll_wait
#define SYS_epoll_wait kNone
#endif
constexpr WaitCalls kCalls{SYS_read, {SYS_poll, SYS_ppoll, SYS_select, SYS_pselect6, SYS_epoll_wait, SYS_epoll_pwait, kNone}};
#endif

// Takes the shortest form that holds c. U+2502 falls in the three-byte case: 0xE0|2, 0x80|0x14,
// 0x80|2, which is E2 94 82.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Expects valid UTF-8: the lead byte alone decides the length, and continuation bytes are not
// checked. C3 A9 gives extra 1, then (3 << 6) | 0x29 = 0xE9. A sequence cut off at the end of the
// string yields the bits read so far.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) c = (c << 6) | (s[i] & 0x3F);
        out.push_back(c);
    }
    return out;
}

// Code page 437 as the PC shows it; byte 0 is a blank glyph.
const char* const kCp437[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

// The 256-colour entries the program uses for the PC's colours 0..15.
constexpr int kPcPalette[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// Modes a program may switch on and must switch off again.
constexpr int kModesToReset[] = {1, 9, 47, 1000, 1001, 1002, 1003, 1005, 1006, 1015, 1047, 1049, 2004};

// Sets mod on each call, since Shift-Tab and the Ctrl arrows are a plain key plus a modifier in
// libvterm.
VTermKey ToVtermKey(TermKey key, VTermModifier& mod) {
    mod = VTERM_MOD_NONE;
    switch (key) {
    case TermKey::Enter: return VTERM_KEY_ENTER;
    case TermKey::Esc: return VTERM_KEY_ESCAPE;
    case TermKey::Tab: return VTERM_KEY_TAB;
    case TermKey::ShiftTab: mod = VTERM_MOD_SHIFT; return VTERM_KEY_TAB;
    case TermKey::Backspace: return VTERM_KEY_BACKSPACE;
    case TermKey::Up: return VTERM_KEY_UP;
    case TermKey::Down: return VTERM_KEY_DOWN;
    case TermKey::Left: return VTERM_KEY_LEFT;
    case TermKey::Right: return VTERM_KEY_RIGHT;
    case TermKey::CtrlLeft: mod = VTERM_MOD_CTRL; return VTERM_KEY_LEFT;
    case TermKey::CtrlRight: mod = VTERM_MOD_CTRL; return VTERM_KEY_RIGHT;
    case TermKey::Home: return VTERM_KEY_HOME;
    case TermKey::End: return VTERM_KEY_END;
    case TermKey::PgUp: return VTERM_KEY_PAGEUP;
    case TermKey::PgDn: return VTERM_KEY_PAGEDOWN;
    case TermKey::Ins: return VTERM_KEY_INS;
    case TermKey::Del: return VTERM_KEY_DEL;
    // Every key without a case lands here as a function key, so F1 and its followers must be
    // consecutive in TermKey: F5 gives 1 + 4 = function key 5. A new key of another kind needs its
    // own case.
    default: return VTermKey(VTERM_KEY_FUNCTION(1 + int(key) - int(TermKey::F1)));
    }
}

// Returns -1 for the terminal's default colour, the palette index for an indexed colour and -2 for
// an RGB one. The default test comes first because a default colour also carries an ordinary type,
// and would otherwise pass for a colour the program chose.
int ColourIndex(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;
}

}  // namespace

// Plain functions that libvterm can call; user is the TermSession handed over at registration.
struct Callbacks {
    static void Output(const char* s, size_t len, void* user) {
        auto* t = static_cast<TermSession*>(user);
        // A silent terminal swallows its answer to a cursor position query. The test looks at one
        // call's bytes, so the report has to arrive whole.
        if (t->cursorAnswer_ == TermOptions::CursorAnswer::Silent && IsCursorReport(std::string_view(s, len))) return;
        t->toChild_.append(s, len);
    }
    static bool IsCursorReport(std::string_view s) {
        // The shortest report, ESC [ 1 ; 1 R, is 6 bytes. Stripping two bytes in front and one
        // behind leaves "1;1", which may hold only digits and semicolons.
        if (s.size() < 6 || s.substr(0, 2) != "\033[" || s.back() != 'R') return false;
        for (char c : s.substr(2, s.size() - 3))
            if (!(c == ';' || (c >= '0' && c <= '9'))) return false;
        return true;
    }
    static int TermProp(VTermProp prop, VTermValue* val, void* user) {
        auto* t = static_cast<TermSession*>(user);
        switch (prop) {
        case VTERM_PROP_ALTSCREEN: t->altScreen_ = val->boolean; break;
        case VTERM_PROP_CURSORVISIBLE: t->cursorVisible_ = val->boolean; break;
        case VTERM_PROP_MOUSE: t->mouseMode_ = val->number; break;
        case VTERM_PROP_CURSORSHAPE: t->cursorShape_ = val->number; break;
        default: break;
        }
        // Non-zero tells libvterm that the property was handled.
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<TermSession*>(user)->bells_;
        return 1;
    }
};

namespace {
// The slots are positional: settermprop is the fourth and bell the fifth. libvterm keeps the
// pointer rather than a copy, so the table must outlive every session.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, Callbacks::TermProp, Callbacks::Bell, nullptr, nullptr, nullptr,
};
}  // namespace

TermSession::TermSession(TermOptions options)
    : cols_(options.cols), rows_(options.rows), cursorAnswer_(options.cursorAnswer) {
    if (options.argv.empty()) throw std::invalid_argument("TermSession: no program");

    // The child gets a fixed environment rather than the test runner's, so results do not depend
    // on who runs the tests. Only PATH and HOME are passed on. options.env is applied last and can
    // override any of these; an entry without a value removes the name.
    std::map<std::string, std::string> env;
    for (const char* name : {"PATH", "HOME"})
        if (const char* v = std::getenv(name)) env[name] = v;
    env["TERM"] = "xterm-256color";
    env["LANG"] = "C.UTF-8";
    env["LC_ALL"] = "C.UTF-8";
    for (const auto& [name, value] : options.env) {
        if (value) env[name] = *value;
        else env.erase(name);
    }
    // Everything the child needs is built before the fork.
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    // Pointers are taken only once envStrings is complete: growing the vector moves its strings
    // and would leave earlier pointers dangling.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> command = WithoutLauncher(options.argv);
    for (auto& s : command) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string cwd = options.cwd.string();
    const bool searchPath = command[0].find('/') == std::string::npos;

    winsize ws{};
    ws.ws_row = rows_;
    ws.ws_col = cols_;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) Fail("openpty");
    SetCloexec(master_);
    SetCloexec(slave_);
    // Pump reads until EAGAIN, so a blocking master would hang it as soon as the output ran dry.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The modes before the program touches them are what UnrestoredState compares with at the end.
    tcgetattr(slave_, &initialModes_);

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, Callbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    // Without this libvterm refuses the switch to the alternate screen, and altScreen_ would never
    // become true.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    // Carries the job's pid back, since the job is a grandchild that fork does not report to this
    // process.
    int pidPipe[2] = {-1, -1};
    if (options.jobControl && pipe2(pidPipe, O_CLOEXEC) != 0) Fail("pipe");
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) {
        close(master_);
        // login_tty starts a session, makes the slave its controlling terminal and puts it on
        // descriptors 0 to 2. Exit code 126 marks a failed setup, 127 a failed exec.
        if (options.controllingTerminal) {
            if (login_tty(slave_) != 0) _exit(126);
        } else {
            // A session of its own without a terminal, as su -c leaves it.
            if (setsid() < 0) _exit(126);
            for (int fd = 0; fd < 3; ++fd)
                if (dup2(slave_, fd) < 0) _exit(126);
            if (slave_ > 2) close(slave_);
        }
        // Blocked and ignored signals survive exec, so whatever the test runner has set is undone
        // here; otherwise the program might not react to Ctrl-C or a hangup.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_DFL);
        if (options.jobControl) {
            // This process stands in for the shell: the program is its job.
            const pid_t job = fork();
            if (job < 0) _exit(126);
            if (job == 0) {
                // Both the job and its parent call setpgid, so the group exists before either
                // tcsetpgrp, whichever runs first.
                setpgid(0, 0);
                sigset_t ttou;
                sigemptyset(&ttou);
                sigaddset(&ttou, SIGTTOU);
                // The job is still in the background here, and tcsetpgrp from the background
                // raises SIGTTOU, which would stop it. With the signal blocked the call goes
                // through.
                sigprocmask(SIG_BLOCK, &ttou, nullptr);
                tcsetpgrp(0, getpid());
                sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
            } else {
                // Set after the fork, so that the job does not inherit the ignored signals.
                // SIGTTOU would stop this process at tcsetpgrp once the job has the foreground;
                // SIGHUP would end it before it could pass on the job's status.
                signal(SIGTTOU, SIG_IGN);
                signal(SIGHUP, SIG_IGN);
                setpgid(job, job);
                tcsetpgrp(0, job);
                (void)!write(pidPipe[1], &job, sizeof job);
                int status = 0;
                while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                // A job killed by a signal is mirrored by dying of the same signal, so WaitForExit
                // sees the same result with job control as without. The _exit is reached only if
                // that signal does not end this process.
                if (WIFSIGNALED(status)) {
                    signal(WTERMSIG(status), SIG_DFL);
                    sigprocmask(SIG_SETMASK, &none, nullptr);
                    kill(getpid(), WTERMSIG(status));
                    _exit(128 + WTERMSIG(status));
                }
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
            }
        }
        // A command with a slash in it is resolved after this chdir, so a relative one counts from
        // cwd.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        if (searchPath) execvpe(argv[0], argv.data(), envp.data());
        else execve(argv[0], argv.data(), envp.data());
        const char msg[] = "exec failed\n";
        (void)!write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    // pid_ is the process to wait for, programPid_ the one whose /proc entries are watched. They
    // differ only under job control.
    programPid_ = pid_;
    if (options.jobControl) {
        // With this copy closed, the read below ends with 0 bytes if the child exits without
        // writing, and programPid_ stays at pid_. On success the read returns after the job has
        // been given the foreground, so the constructor does not return earlier than that.
        close(pidPipe[1]);
        pid_t job = -1;
        ssize_t n;
        do n = read(pidPipe[0], &job, sizeof job);
        while (n < 0 && errno == EINTR);
        close(pidPipe[0]);
        if (n == sizeof job && job > 0) programPid_ = job;
    }
}

// The job is killed separately because the death of its parent does not end it. After reaping
// neither pid is touched, as the kernel may have given it to another process.
TermSession::~TermSession() {
    if (programPid_ != pid_ && programPid_ > 0 && !reaped_) kill(programPid_, SIGKILL);
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    if (vt_) vterm_free(vt_);
}

// ---- input ----

void TermSession::Send(const std::string& bytes) {
    // Keys and mouse events that produce no bytes end here and leave the settling state alone.
    if (bytes.empty()) return;
    // The child counts as settled again only after it has blocked once more.
    if (!reaped_) switchesAtInput_ = VoluntarySwitches();
    toChild_ += bytes;
    Flush();
    // A trailing Esc may be the start of a key sequence, so Settle holds off until the program's
    // own wait is over.
    if (bytes.back() == '\x1b') notBefore_ = Clock::now() + kEscDelay;
}

void TermSession::SendBytes(std::string_view bytes) { Send(std::string(bytes)); }

void TermSession::Paste(std::string_view utf8) {
    // One SendFromVterm covers the whole paste, so the text goes out in one piece. libvterm adds
    // the start and end markers only if the program has switched bracketed paste on.
    SendFromVterm([&] {
        vterm_keyboard_start_paste(vt_);
        for (uint32_t c : DecodeUtf8(utf8)) vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
        vterm_keyboard_end_paste(vt_);
    });
}

// libvterm delivers key bytes through Output into toChild_, where unsent bytes may already lie.
// Those are set aside while generate runs, so that Send gets only the new bytes and can check
// their last one; they then go back in front, which keeps the order.
template <class F>
void TermSession::SendFromVterm(F&& generate) {
    std::string pending;
    pending.swap(toChild_);
    generate();
    std::string bytes;
    bytes.swap(toChild_);
    toChild_ = std::move(pending);
    Send(bytes);
}

void TermSession::Type(std::string_view utf8) {
    for (uint32_t c : DecodeUtf8(utf8)) SendFromVterm([&] { vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE); });
}

void TermSession::Press(TermKey key, int times) {
    VTermModifier mod;
    VTermKey k = ToVtermKey(key, mod);
    for (int i = 0; i < times; ++i) {
        // Two quick Escs would read as Alt-Esc: let each one stand alone.
        if (i > 0 && key == TermKey::Esc) Settle();
        SendFromVterm([&] { vterm_keyboard_key(vt_, k, mod); });
    }
}

// All presses reach Send as one string, so the program can find them together in a single read,
// unlike Press, which sends each on its own.
void TermSession::PressAtOnce(TermKey key, int times) {
    VTermModifier mod;
    VTermKey k = ToVtermKey(key, mod);
    SendFromVterm([&] {
        for (int i = 0; i < times; ++i) vterm_keyboard_key(vt_, k, mod);
    });
}

void TermSession::Alt(char32_t ch) {
    // The escape byte comes first and the character last, so Send does not start the wait for a
    // lone Esc.
    SendFromVterm([&] { vterm_keyboard_unichar(vt_, ch, VTERM_MOD_ALT); });
}

void TermSession::Ctrl(char ch) {
    SendFromVterm([&] { vterm_keyboard_unichar(vt_, uint32_t(ch), VTERM_MOD_CTRL); });
}

void TermSession::MouseMove(int col, int row) {
    // Columns and rows count from 1 here and from 0 in libvterm. If the program has not asked for
    // motion, no bytes result, but libvterm remembers the position for the next button event.
    SendFromVterm([&] { vterm_mouse_move(vt_, row - 1, col - 1, VTERM_MOD_NONE); });
}

void TermSession::MouseButton(Button button, bool pressed) {
    // libvterm 0.1.4 goes on reporting buttons (in X10 form) after the
    // program has switched reporting off; a terminal sends nothing then.
    SendFromVterm([&] {
        vterm_mouse_button(vt_, int(button), pressed, VTERM_MOD_NONE);
        // Only this event's bytes are dropped, since SendFromVterm has set earlier ones aside.
        if (mouseMode_ == 0) toChild_.clear();
    });
}

void TermSession::Click(Button button, int col, int row) {
    MouseMove(col, row);
    MouseButton(button, true);
    // A hand lets go well after the program has acted on the press: a
    // program that switched reporting off by then gets no release at all.
    Settle();
    MouseButton(button, false);
}

void TermSession::Resize(int cols, int rows) {
    // Output written for the old size must be interpreted at the old size, so it is read before
    // the screen changes.
    Pump();
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    // The kernel signals the child's foreground group; it is woken like by a key.
    if (!reaped_) switchesAtInput_ = VoluntarySwitches();
    // Linux signals only a real change of size. Resizing to the current size leaves an idle
    // program asleep, and a following Settle runs into its timeout.
    ioctl(master_, TIOCSWINSZ, &ws);
}

void TermSession::Hangup() {
    // Once master_ is -1, reads and writes on it fail at once, so Pump ends quietly and Flush
    // empties the queue. Our own slave is closed too, leaving the program's side as the only one
    // open.
    if (master_ < 0) return;
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
    close(master_);
    master_ = -1;
}

// ---- the pty ----

void TermSession::Feed(const char* data, size_t len) {
    bytesRead_ += len;
    // Mode tracking sees the raw bytes, so repeats_ also counts the sequences that are dropped
    // below.
    TrackModes(data, len);
    if (cursorAnswer_ != TermOptions::CursorAnswer::NoRepeats) {
        vterm_input_write(vt_, data, len);
        return;
    }
    // A terminal that does not know ESC [ n b ignores it.
    std::string in = repeatHeld_ + std::string(data, len), out;
    repeatHeld_.clear();
    for (size_t i = 0; i < in.size();) {
        if (in[i] != '\033') {
            out += in[i++];
            continue;
        }
        size_t j = i + 1;
        if (j == in.size()) {
            // The chunk ends inside what may be a repeat sequence. The tail is kept and put in
            // front of the next chunk, so a sequence split between two reads is still recognised.
            repeatHeld_ = in.substr(i);
            break;
        }
        if (in[j] != '[') {
            out += in[i++];
            continue;
        }
        ++j;
        while (j < in.size() && in[j] >= '0' && in[j] <= '9') ++j;
        if (j == in.size()) {
            repeatHeld_ = in.substr(i);
            break;
        }
        if (in[j] == 'b') {
            i = j + 1;
            continue;
        }
        out += in[i++];
    }
    vterm_input_write(vt_, out.data(), out.size());
}

// Reads everything available now without waiting for more. The flush at the end matters: a program
// that asked for the cursor position may stay blocked until the answer is sent.
void TermSession::Pump() {
    char buf[65536];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            lastRead_ = Clock::now();
            Feed(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN: nothing more now; EIO: nobody holds the other side
    }
    Flush();  // the terminal's replies
}

void TermSession::Flush() {
    // Limits how long a program that does not read can hold up a test; what is still queued after
    // 5 seconds is dropped.
    const auto deadline = Clock::now() + 5s;
    while (!toChild_.empty()) {
        ssize_t n = write(master_, toChild_.data(), toChild_.size());
        if (n > 0) {
            toChild_.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
            // The child may be blocked writing to us: keep reading meanwhile.
            char buf[65536];
            ssize_t r = read(master_, buf, sizeof buf);
            // Feeding may add replies to toChild_. They join the end of the queue and the same
            // loop sends them.
            if (r > 0) Feed(buf, size_t(r));
            pollfd p{master_, POLLOUT | POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        toChild_.clear();  // the child is gone, or will not read
    }
}

// The state lives in members, so a sequence may be split between calls. ESC [ ? 1000;1006 h goes
// through states 1, 2 and 3, collects "1000;1006" and records both modes as set.
void TermSession::TrackModes(const char* data, size_t len) {
    // 0 text, 1 after ESC, 2 after CSI, 3 in CSI ?, 4 in another CSI
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = data[i];
        if (c == 0x1b) {
            escState_ = 1;
            continue;
        }
        // CAN and SUB abort a sequence in progress.
        if (c == 0x18 || c == 0x1a) {
            escState_ = 0;
            continue;
        }
        switch (escState_) {
        case 1:
            if (c == '[') {
                escState_ = 2;
                escParams_.clear();
            } else {
                if (c == '=') keypadApplication_ = true;
                if (c == '>') keypadApplication_ = false;
                escState_ = 0;
            }
            break;
        case 2:
            if (c == 'b') ++repeats_;
            // A byte from 0x40 to 0x7e ends a CSI sequence. ESC [ b is complete here, while in ESC
            // [ 5 b the digit leads to state 4 and the b is counted there.
            escState_ = c == '?' ? 3 : (c >= 0x40 && c <= 0x7e) ? 0 : 4;
            break;
        case 3:
            if ((c >= '0' && c <= '9') || c == ';') {
                escParams_ += char(c);
            } else if (c == 'h' || c == 'l') {
                std::istringstream in(escParams_);
                std::string part;
                while (std::getline(in, part, ';'))
                    if (!part.empty()) decModes_[std::stoi(part)] = c == 'h';
                escState_ = 0;
            } else {
                // Another final byte ends the sequence with no mode changed; an intermediate one,
                // such as the $ in a mode query, leads to state 4 to skip the rest.
                escState_ = (c >= 0x40 && c <= 0x7e) ? 0 : 4;
            }
            break;
        case 4:
            if (c == 'b') ++repeats_;
            if (c >= 0x40 && c <= 0x7e) escState_ = 0;
            break;
        default:
            break;
        }
    }
}

// Safe to repeat: after the first success it returns at once, so the pid is not waited for twice.
void TermSession::Reap(bool block) {
    if (reaped_ || pid_ <= 0) return;
    int status = 0;
    pid_t r;
    do r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
        reaped_ = true;
        waitStatus_ = status;
        // The modes are taken while the pty is still open, since callers close the slave and drain
        // straight after.
        termios t{};
        if (tcgetattr(master_, &t) == 0) finalModes_ = t;
    }
}

void TermSession::CloseSlaveAndDrain(Clock::time_point deadline) {
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
    // With no slave left open, the master reads what is still buffered and then EIO.
    char buf[65536];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            Feed(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means some other process, such as one the program left behind, still holds the
        // slave open. It may print more, so reading goes on until the deadline.
        if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
            WaitForReadable(5ms);
            continue;
        }
        break;
    }
    toChild_.clear();
}

// Checks both directions: output not yet read from the master, input the program has not picked up
// from the slave, and bytes still queued here. A failed query counts as empty.
bool TermSession::Quiet() const {
    int pendingOut = 0, pendingIn = 0;
    if (ioctl(master_, FIONREAD, &pendingOut) != 0) pendingOut = 0;
    if (slave_ >= 0 && ioctl(slave_, FIONREAD, &pendingIn) != 0) pendingIn = 0;
    return pendingOut == 0 && pendingIn == 0 && toChild_.empty();
}

// The first field of the syscall file is "running", a call number, or -1, which matches nothing.
// On x86-64 "0 0x0" is a read on descriptor 0; its link in /proc/PID/fd must name a terminal, so a
// read blocked on a pipe does not count.
bool TermSession::ChildWaitsForInput() const {
    const std::string proc = "/proc/" + std::to_string(programPid_);
    std::istringstream in(ReadSmallFile(proc + "/syscall"));
    std::string first;
    if (!(in >> first)) {
        // No syscall file on this kernel: fall back to the wait channel.
        const std::string wchan = ReadSmallFile(proc + "/wchan");
        for (const char* w : {"poll", "select", "n_tty_read", "wait_woken", "ep_"})
            if (wchan.find(w) != std::string::npos) return true;
        return false;
    }
    if (first == "running") return false;
    const long nr = std::strtol(first.c_str(), nullptr, 10);
    if (nr == kCalls.read) {
        std::string fdHex;
        in >> fdHex;
        const long fd = std::strtol(fdHex.c_str(), nullptr, 16);
        // readlink adds no terminator. The zeroed buffer and the byte held back provide it.
        char target[256] = {};
        const std::string link = proc + "/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), target, sizeof target - 1) <= 0) return false;
        return std::strncmp(target, "/dev/pts/", 9) == 0 || std::strncmp(target, "/dev/tty", 8) == 0;
    }
    return std::find(std::begin(kCalls.waits), std::end(kCalls.waits), nr) != std::end(kCalls.waits);
}

// The counter rises each time the program blocks of its own accord, so a higher value than before
// the input proves it has woken and gone back to sleep. Returns -1 if the line cannot be found.
long TermSession::VoluntarySwitches() const {
    const std::string status = ReadSmallFile("/proc/" + std::to_string(programPid_) + "/status");
    // The leading newline keeps nonvoluntary_ctxt_switches from matching. The pattern is 25
    // characters long, which is the offset used below.
    const auto at = status.find("\nvoluntary_ctxt_switches:");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + 25, nullptr, 10);
}

void TermSession::WaitForReadable(std::chrono::milliseconds upTo) {
    pollfd p{master_, POLLIN, 0};
    // The lower bound of 1 ms prevents a busy loop at 0 and an endless wait at a negative value.
    poll(&p, 1, int(std::max<long>(1, upTo.count())));
}

// ---- waiting ----

bool TermSession::Settle(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int seen = 0;
    for (;;) {
        const size_t before = bytesRead_;
        Pump();
        Reap(false);
        // A program that has ended cannot change the screen again, so it counts as settled once
        // its last output is in.
        if (reaped_) {
            CloseSlaveAndDrain(deadline);
            return true;
        }
        const auto now = Clock::now();
        // Each condition covers a gap in the others: no output in this round, the Esc wait over,
        // nothing in transit, the program blocked for input, and blocked anew since the last
        // input. Without the last one, a program that has not yet woken for a key would look
        // finished.
        const bool still = bytesRead_ == before && now >= notBefore_ && Quiet() && ChildWaitsForInput() &&
                           VoluntarySwitches() > switchesAtInput_;
        // The checks are not made at one instant, so the program could act between two of them.
        // Two good rounds in a row are required, and one bad round starts the count again.
        seen = still ? seen + 1 : 0;
        if (seen >= 2) return true;
        if (now >= deadline) return false;
        // The cast rounds down, so 1 ms is added: 3.7 ms left becomes a wait of 4 ms, not 3, which
        // would end too early.
        if (now < notBefore_)
            WaitForReadable(std::chrono::duration_cast<std::chrono::milliseconds>(notBefore_ - now) + 1ms);
        else
            WaitForReadable(1ms);
    }
}

bool TermSession::WaitForText(std::string_view text, int row, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // A positive row restricts the search to that row; otherwise any row will do. Trailing blanks
    // are trimmed from rows, so text ending in spaces at the end of a row is not found.
    auto present = [&] { return row > 0 ? RowText(row).find(text) != std::string::npos : FindRow(text) > 0; };
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // Settling ran out of time, for example because the program keeps drawing, so the screen
        // is judged as it stands.
        if (!Settle(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now))) return present();
        if (present()) return true;
        // Tested after the text, because a program may print it and exit at once.
        if (reaped_) return false;
        WaitForReadable(1ms);
    }
}

// Returns the exit code, or the negated signal number: death by SIGTERM gives -15. Output is read
// all the while, so a program that prints a lot before exiting does not block on a full pty.
int TermSession::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Pump();
        Reap(false);
        if (reaped_) break;
        if (Clock::now() >= deadline) return kTimedOut;
        WaitForReadable(1ms);
    }
    CloseSlaveAndDrain(Clock::now() + 2s);
    if (WIFEXITED(waitStatus_)) return WEXITSTATUS(waitStatus_);
    if (WIFSIGNALED(waitStatus_)) return -WTERMSIG(waitStatus_);
    return kTimedOut;
}

bool TermSession::Running() {
    Pump();
    Reap(false);
    return !reaped_;
}

// ---- the screen ----

Cell TermSession::CellAt(int col, int row) const {
    Cell out;
    // Coordinates count from 1. A position off the screen gives a default Cell instead of an
    // error.
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return out;
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    // libvterm stores 0 for a cell nothing was written to, and it reads as a space. With combining
    // characters text holds the whole cluster, while code and cp437 describe only its first
    // character.
    out.code = c.chars[0] ? c.chars[0] : 32;
    if (c.chars[0] == 0) out.text = " ";
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) AppendUtf8(out.text, c.chars[i]);
    out.cp437 = Cp437FromUnicode(out.code);
    out.fg = ColourIndex(c.fg, true);
    out.bg = ColourIndex(c.bg, false);
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    return out;
}

// A cell can give several bytes, so an offset in the result is not a column number.
std::string TermSession::RowText(int row, int from, int to) const {
    std::string out;
    for (int col = from; col <= to; ++col) out += CellAt(col, row).text;
    return out;
}

std::string TermSession::RowText(int row) const {
    std::string out = RowText(row, 1, cols_);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string TermSession::ScreenText() const {
    // Empty rows at the bottom are dropped, those in between kept: rows "a", "", "b", "" give
    // "a\n\nb".
    std::vector<std::string> rows;
    for (int r = 1; r <= rows_; ++r) rows.push_back(RowText(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + rows[i];
    return out;
}

// Rows count from 1, so 0 is free to mean not found. Text that wraps onto the next row is not
// matched.
int TermSession::FindRow(std::string_view text) const {
    for (int r = 1; r <= rows_; ++r)
        if (RowText(r).find(text) != std::string::npos) return r;
    return 0;
}

// Reverse video swaps the two colours on display, so PcFg and PcBg swap them as well and report
// what a viewer sees.
int TermSession::PcFg(int col, int row) const {
    const Cell c = CellAt(col, row);
    return PcColour(c.reverse ? c.bg : c.fg);
}

int TermSession::PcBg(int col, int row) const {
    const Cell c = CellAt(col, row);
    return PcColour(c.reverse ? c.fg : c.bg);
}

int TermSession::CursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int TermSession::CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

// ---- modes ----

std::optional<bool> TermSession::DecMode(int mode) const {
    // No value means the program never touched the mode, which is different from having switched
    // it off.
    auto it = decModes_.find(mode);
    if (it == decModes_.end()) return std::nullopt;
    return it->second;
}

// Returns the problems joined by "; ", or an empty string if there are none. One lapse can show up
// twice, as libvterm's state and the tracked modes are checked separately: a screen left by ?1049
// gives both "alternate screen on" and "mode ?1049 left set".
std::string TermSession::UnrestoredState() {
    std::vector<std::string> problems;
    if (altScreen_) problems.push_back("alternate screen on");
    if (!cursorVisible_) problems.push_back("cursor hidden");
    if (mouseMode_ != 0) problems.push_back("mouse reporting on");
    for (int m : kModesToReset)
        if (DecMode(m) == true) problems.push_back("mode ?" + std::to_string(m) + " left set");
    // Comparing an empty optional with true or false gives false either way, so modes the program
    // never used are not reported.
    if (DecMode(25) == false) problems.push_back("mode ?25 left reset");
    if (keypadApplication_) problems.push_back("application keypad left on");

    termios now{};
    // After the exit the modes saved by Reap count. If the terminal can no longer be asked, as
    // after Hangup, the initial modes stand in and no difference is reported.
    if (finalModes_) now = *finalModes_;
    else if (tcgetattr(master_, &now) != 0) now = initialModes_;
    const tcflag_t lflags = ICANON | ECHO | ISIG | IEXTEN;
    const tcflag_t iflags = ICRNL | IXON;
    if ((now.c_lflag & lflags) != (initialModes_.c_lflag & lflags) ||
        (now.c_iflag & iflags) != (initialModes_.c_iflag & iflags) ||
        (now.c_oflag & OPOST) != (initialModes_.c_oflag & OPOST))
        problems.push_back("tty modes not restored");

    std::string out;
    for (size_t i = 0; i < problems.size(); ++i) out += (i ? "; " : "") + problems[i];
    return out;
}

// ---- free helpers ----

int PcColour(int paletteIndex) {
    // The position in the table is the PC colour: palette index 124 gives 4. Default and RGB
    // colours, passed in as -1 and -2, match nothing and give -1.
    for (int i = 0; i < 16; ++i)
        if (kPcPalette[i] == paletteIndex) return i;
    return -1;
}

// Byte 0xB3 gives U+2502, the vertical line.
uint32_t UnicodeFromCp437(uint8_t byte) { return DecodeUtf8(kCp437[byte]).front(); }

int Cp437FromUnicode(uint32_t code) {
    // Built once, on first use. Bytes 0 and 0x20 share the space, so the way back from U+0020 is
    // always 32. A character outside the code page gives -1.
    static const std::unordered_map<uint32_t, int> table = [] {
        std::unordered_map<uint32_t, int> t;
        for (int b = 255; b >= 1; --b) t[UnicodeFromCp437(uint8_t(b))] = b;  // byte 0 is a blank too; 0x20 wins
        return t;
    }();
    auto it = table.find(code);
    return it == table.end() ? -1 : it->second;
}

ScratchDir::ScratchDir() {
    // mkdtemp writes the generated name over the X characters, so it needs a string it can modify.
    std::string tmpl = (std::filesystem::temp_directory_path() / "plixcfg-e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) Fail("mkdtemp");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // Errors go into ec throughout, because an exception must not leave a destructor.
    std::error_code ec;
    // A test may have made things read-only; take them back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    // Deleting a file needs write permission on its directory, not on the file, so restoring the
    // directories above is enough. Each was restored before the iterator stepped into it.
    std::filesystem::remove_all(path_, ec);
}

// No value means the file could not be opened; an empty file gives an empty string. Reading goes
// on to the end rather than by file size, because files under /proc report a size of 0.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes) {
    // Any earlier content is discarded. A failed open leaves the stream in a failed state, so the
    // check after the write reports that as well.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace e2e
