#include "terminal/device.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sysinfo.h>
#include <termios.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "terminal/caps.h"
#include "pc/cp437.h"
#include "terminal/key_decoder.h"
#include "terminal/writer.h"

// Last, and without the function-like macros (clear(), move() ...) that
// would break the standard library's members of the same names.
#define NCURSES_NOMACROS
#include <curses.h>

namespace {

// ---- What the signal handlers share with the device ----------------------

volatile sig_atomic_t pendingSignal = 0;   // a signal asking the program to end
volatile sig_atomic_t resizePending = 0;
int wakePipe[2] = {-1, -1};                // wakes the wait when a signal arrives
std::atomic<CrashReportWriter> crashWriter{nullptr};

// Prepared at start-up, so that the crash handler only has to write it.
char resetString[512];
size_t resetLength = 0;
volatile sig_atomic_t screenUp = 0;
int crashTtyFd = -1;
struct termios crashModes;
int crashStderr = -1;  // the real standard error while it is held back

alignas(16) char altStack[64 * 1024];
bool deviceOpen = false;

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int LostStatus = 129;  // as if hung up

constexpr char MouseOff[] = "\033[?1003l\033[?1002l\033[?1000l\033[?1006l";
constexpr char MouseAllMotion[] = "\033[?1003h";

void Wake() {
    const int saved = errno;
    if (wakePipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = write(wakePipe[1], &b, 1);
    }
    errno = saved;
}

void OnEndSignal(int sig) {
    pendingSignal = sig;
    Wake();
}

void OnResize(int) {
    resizePending = 1;
    Wake();
}

uintptr_t FaultAddress(int sig, const siginfo_t* info, const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
#endif
    // Without the machine context only these carry the instruction's address.
    if (info && (sig == SIGFPE || sig == SIGILL)) return reinterpret_cast<uintptr_t>(info->si_addr);
    return 0;
}

void OnCrash(int sig, siginfo_t* info, void* context) {
    if (screenUp) {
        ssize_t off = 0;
        while (off < static_cast<ssize_t>(resetLength)) {
            ssize_t n = write(crashTtyFd, resetString + off, resetLength - off);
            if (n <= 0) break;
            off += n;
        }
        tcsetattr(crashTtyFd, TCSANOW, &crashModes);
    }
    if (crashStderr >= 0) dup2(crashStderr, STDERR_FILENO);
    int status = 128 + sig;
    if (CrashReportWriter writer = crashWriter.load()) status = writer(STDOUT_FILENO, sig, FaultAddress(sig, info, context));
    _exit(status);
}

void AppendReset(const char* s) {
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    const size_t n = std::strlen(s);
    if (resetLength + n >= sizeof resetString) return;
    std::memcpy(resetString + resetLength, s, n);
    resetLength += n;
}

const char* Capability(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? s : nullptr;
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

constexpr char TooSmallNotice[] = "Please make the terminal at least 80 x 25.";

// Whether terminfo describes the type; an empty reason when it does.
std::string TerminalTypeProblem(const std::string& term, int fd);

class TerminalDevice : public Device {
public:
    ~TerminalDevice() override;
    bool Open(int fd, const std::string& term, std::string& error);

    void Present(const Frame& frame) override;
    InputEvent WaitInput(int timeoutMs) override;
    void Tone(int hz, int ms) override;
    LockStates Locks() override;
    DateTime Now() override;
    uint32_t FreeMemory() override;
    bool Monochrome() override { return mode == ColourMode::Mono; }
    void Shutdown(const std::vector<std::string>& lines) override;

private:
    enum class Read : uint8_t { Got, Nothing, Lost };
    enum class Poll : uint8_t { TimedOut, Input, Woken, Hangup };

    void InstallSignals();
    void RestoreSignals();
    void SetUpColours();
    void LearnKeys();
    void PrepareReset();
    void HoldBackStderr();
    void RestoreStderr();
    void Undo();

    void MakeWriter();
    void Layout();
    void Draw();
    void ShowNotice();
    void SetVisibility(int want);
    void HandleResize();

    Read ReadNow(KeyInput& in);
    Poll PollInput(int timeoutMs);
    bool ReadMouse(InputEvent& e);

    int fd = -1;
    FILE* file = nullptr;
    SCREEN* screen = nullptr;
    struct termios foundModes {};
    bool modesSaved = false;
    bool shutDown = false;
    bool utf8 = true;
    bool mouse = false;
    ColourMode mode = ColourMode::Mono;
    // Reads come from a pad that is never drawn: reading from a touched
    // window would make the library repaint it over our screen.
    WINDOW* input = nullptr;
    std::unique_ptr<TerminalWriter> writer;

    Frame last{};
    bool haveLast = false;
    bool fits = false;
    int offX = 0, offY = 0;
    int visibility = -1;  // what curs_set was last given
    std::string shapeSequence[3];
    std::string shapeReset;
    int shapeShown = -1;

    KeyDecoder decoder;
    int stuckReads = 0;
    bool consoleLocks = true;

    int savedStderr = -1;
    int heldStderr = -1;
    struct sigaction oldEnd[std::size(EndSignals)] {};
    struct sigaction oldCrash[std::size(CrashSignals)] {};
    struct sigaction oldWinch {};
    stack_t oldStack{};
    bool signalsInstalled = false;
};

// ---- Opening and closing ---------------------------------------------------

void TerminalDevice::InstallSignals() {
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
    pendingSignal = 0;
    resizePending = 0;

    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: the wait must come back to see the flag.
    sa.sa_handler = OnEndSignal;
    for (size_t i = 0; i < std::size(EndSignals); ++i) sigaction(EndSignals[i], &sa, &oldEnd[i]);

    sa.sa_handler = OnResize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &oldWinch);

    stack_t st{};
    st.ss_sp = altStack;
    st.ss_size = sizeof altStack;
    sigaltstack(&st, &oldStack);
    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_sigaction = OnCrash;
    crash.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_SIGINFO;
    for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &crash, &oldCrash[i]);
    signalsInstalled = true;
}

void TerminalDevice::RestoreSignals() {
    if (!signalsInstalled) return;
    signalsInstalled = false;
    for (size_t i = 0; i < std::size(EndSignals); ++i) sigaction(EndSignals[i], &oldEnd[i], nullptr);
    for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &oldCrash[i], nullptr);
    sigaction(SIGWINCH, &oldWinch, nullptr);
    sigaltstack(&oldStack, nullptr);
    for (int& p : wakePipe) {
        if (p >= 0) close(p);
        p = -1;
    }
}

void TerminalDevice::SetUpColours() {
    mode = ColourMode::Mono;
    if (has_colors() && start_color() == OK) {
        mode = ChooseColourMode({true, COLORS, COLOR_PAIRS});
        for (;;) {
            // Pair 0 is the terminal's own colours (around the screen, and
            // fewer bytes per update), unless light grey on black needs it.
            if (PairZeroIsGreyOnBlack(mode)) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            else use_default_colors();
            bool ok = true;
            for (const PairSpec& p : ColourPairs(mode)) {
                const int rc = mode == ColourMode::Direct ? init_extended_pair(p.pair, p.fg, p.bg)
                                                          : init_pair(static_cast<short>(p.pair), static_cast<short>(p.fg),
                                                                      static_cast<short>(p.bg));
                if (rc != OK) ok = false;
            }
            if (ok || mode == ColourMode::Mono) break;
            // A terminal that promised more than it gives: the next plainer mode.
            mode = mode == ColourMode::Ansi8 ? ColourMode::Mono : ColourMode::Ansi8;
        }
    }
}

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

void TerminalDevice::PrepareReset() {
    resetLength = 0;
    if (mouse) AppendReset(MouseOff);
    AppendReset(Capability("sgr0"));
    if (!utf8) AppendReset(Capability("rmacs"));
    AppendReset(Capability("cnorm"));
    AppendReset(shapeReset.c_str());
    AppendReset(Capability("rmkx"));
    AppendReset(Capability("rmcup"));
    crashTtyFd = fd;
    crashModes = foundModes;
}

void TerminalDevice::HoldBackStderr() {
    // Kept in an unnamed file and shown once the screen is gone, so that
    // nothing scribbles over the screen and nothing is lost.
    heldStderr = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (heldStderr < 0) heldStderr = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (heldStderr < 0) return;
    savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedStderr < 0) {
        close(heldStderr);
        heldStderr = -1;
        return;
    }
    std::fflush(stderr);
    dup2(heldStderr, STDERR_FILENO);
    crashStderr = savedStderr;
}

void TerminalDevice::RestoreStderr() {
    if (savedStderr < 0) return;
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    crashStderr = -1;
    close(savedStderr);
    savedStderr = -1;
    if (lseek(heldStderr, 0, SEEK_SET) == 0) {
        char buf[4096];
        size_t total = 0;
        ssize_t n;
        while (total < (1u << 20) && (n = read(heldStderr, buf, sizeof buf)) > 0) {
            WriteAll(STDERR_FILENO, buf, static_cast<size_t>(n));
            total += static_cast<size_t>(n);
        }
    }
    close(heldStderr);
    heldStderr = -1;
}

void TerminalDevice::Undo() {
    RestoreSignals();
    if (file) std::fclose(file);
    else if (fd >= 0) close(fd);
    file = nullptr;
    fd = -1;
}

bool TerminalDevice::Open(int ttyFd, const std::string& term, std::string& error) {
    shutDown = true;  // until it is open: nothing to undo at the end
    if (deviceOpen) {
        error = "plixcfg: the terminal is already in use";
        return false;
    }
    if (term.empty()) {
        error = "plixcfg: TERM is not set, so the terminal type is unknown";
        return false;
    }
    if (!isatty(ttyFd) || tcgetattr(ttyFd, &foundModes) != 0) {
        error = std::string("plixcfg: not a terminal: ") + std::strerror(errno);
        return false;
    }
    // Asked before newterm, which would keep memory of a type it cannot find.
    if (std::string problem = TerminalTypeProblem(term, ttyFd); !problem.empty()) {
        error = problem;
        return false;
    }
    modesSaved = true;
    fd = fcntl(ttyFd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || !(file = fdopen(fd, "r+"))) {
        error = std::string("plixcfg: cannot use the terminal: ") + std::strerror(errno);
        Undo();
        return false;
    }

    // Only the character type: numbers, collation and the rest stay "C".
    std::setlocale(LC_CTYPE, "");
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // Before the library starts: it then leaves these signals to us.
    InstallSignals();
    use_env(FALSE);
    use_tioctl(TRUE);
    screen = newterm(term.c_str(), file, file);
    if (!screen) {
        error = "plixcfg: terminal type \"" + term + "\" cannot show a full screen";
        Undo();
        return false;
    }
    set_term(screen);
    deviceOpen = true;
    shutDown = false;

    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    set_escdelay(50);
    typeahead(-1);
    input = newpad(1, 1);
    if (!input) input = stdscr;
    keypad(input, TRUE);
    meta(input, TRUE);
    wtimeout(input, 0);  // the waiting is done by WaitInput's own poll

    SetUpColours();
    LearnKeys();
    mouse = mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr) != 0;
    mouseinterval(0);

    if (const char* ss = Capability("Ss"); ss && Capability("Se")) {
        // Underline for the underline cursor, a block for the others.
        shapeSequence[0] = tiparm(ss, 3);
        shapeSequence[1] = shapeSequence[2] = tiparm(ss, 1);
        shapeReset = Capability("Se");
    }
    PrepareReset();
    HoldBackStderr();
    screenUp = 1;

    // The library's one drawing: its start-up strings and a clear screen.
    // From here on the writer draws, and the library only reads.
    werase(stdscr);
    wnoutrefresh(stdscr);
    doupdate();
    MakeWriter();
    Layout();
    if (!fits) ShowNotice();
    // The library asks only for button events; motion needs mode 1003.
    if (mouse) WriteAll(fd, MouseAllMotion, sizeof MouseAllMotion - 1);
    return true;
}

TerminalDevice::~TerminalDevice() {
    if (!shutDown) Shutdown({});
}

void TerminalDevice::Shutdown(const std::vector<std::string>& lines) {
    if (shutDown) return;
    shutDown = true;
    if (screen) {
        screenUp = 0;
        // The terminal is left plain; and with no alternate screen to leave
        // (the Linux console) ours is cleared away, so that the last lines
        // start at the top as on the PC.
        const std::string plain = Capability("rmcup") ? writer->Plain() : writer->Clear();
        WriteAll(fd, plain.data(), plain.size());
        curs_set(1);
        endwin();
        std::string tail;
        if (mouse) tail += MouseOff;
        if (shapeShown >= 0) tail += shapeReset;
        if (const char* cnorm = Capability("cnorm")) tail += cnorm;
        if (const char* rmkx = Capability("rmkx")) tail += rmkx;
        WriteAll(fd, tail.data(), tail.size());
        if (input != stdscr) delwin(input);
        input = nullptr;
        delscreen(screen);
        screen = nullptr;
        deviceOpen = false;
    }
    if (modesSaved && fd >= 0) tcsetattr(fd, TCSADRAIN, &foundModes);
    Undo();
    RestoreStderr();
    for (const std::string& line : lines) {
        const std::string text = Cp437ToText(line, utf8) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
}

// ---- Output -----------------------------------------------------------------

void TerminalDevice::MakeWriter() {
    auto text = [](const char* name) {
        const char* s = Capability(name);
        return s ? WithoutPadding(s) : std::string();
    };
    auto param = [](const char* name) -> WriterCaps::Param1 {
        const char* s = Capability(name);
        if (!s) return {};
        return [cap = std::string(s)](int n) {
            const char* r = tiparm(cap.c_str(), n);
            return r ? WithoutPadding(r) : std::string();
        };
    };
    WriterCaps c;
    if (const char* cup = Capability("cup")) {
        c.cup = [cap = std::string(cup)](int row, int col) {
            const char* r = tiparm(cap.c_str(), row, col);
            return r ? WithoutPadding(r) : std::string();
        };
    }
    c.hpa = param("hpa");
    c.vpa = param("vpa");
    c.cuf = param("cuf");
    c.cub = param("cub");
    c.cud = param("cud");
    c.cuu = param("cuu");
    c.ech = param("ech");
    c.cuf1 = text("cuf1");
    c.cub1 = text("cub1");
    c.cud1 = text("cud1");
    c.cuu1 = text("cuu1");
    c.cr = text("cr");
    c.home = text("home");
    c.el = text("el");
    c.clear = text("clear");
    c.sgr0 = text("sgr0");
    c.bold = text("bold");
    c.blink = text("blink");
    c.rev = text("rev");
    if (mode != ColourMode::Mono) {
        c.op = text("op");
        c.setaf = param("setaf");
        c.setab = param("setab");
    }
    c.smam = text("smam");
    c.rmam = text("rmam");
    c.bce = tigetflag("bce") > 0;
    c.am = tigetflag("am") > 0;
    c.xenl = tigetflag("xenl") > 0;
    if (c.cuf1 == " ") c.cuf1.clear();  // would write over the cell

    // Where the tty still turns a newline into CR LF (or CR into LF), those
    // are no plain motions.
    struct termios now {};
    if (tcgetattr(fd, &now) == 0 && (now.c_oflag & OPOST)) {
        if (now.c_oflag & (ONLCR | ONLRET)) {
            if (c.cud1 == "\n") c.cud1.clear();
        }
        if (now.c_oflag & (OCRNL | ONOCR)) c.cr.clear();
    }

    std::array<Glyph, 256> glyphs;
    const std::string acsc = utf8 ? std::string() : text("acsc");
    // The line-drawing set only where the locale cannot show the glyphs;
    // rmacs all the same, as the part of sgr0 it may be.
    c.rmacs = text("rmacs");
    if (!utf8 && !c.rmacs.empty()) c.smacs = text("smacs");
    for (int b = 0; b < 256; ++b) {
        Glyph& g = glyphs[static_cast<size_t>(b)];
        const uint8_t ch = static_cast<uint8_t>(b);
        if (utf8) {
            g.text = Cp437ToText(std::string_view(reinterpret_cast<const char*>(&ch), 1), true);
            continue;
        }
        if (ch >= 0x20 && ch <= 0x7E) {
            g.text = std::string(1, static_cast<char>(ch));
            continue;
        }
        const Cp437Fallback fb = Cp437FallbackOf(ch);
        g.text = std::string(1, fb.ascii);
        // The line-drawing symbol, where the terminal's acsc has it.
        const char code = AcsCodeOf(fb.acs);
        if (code == 0 || c.smacs.empty()) continue;
        for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
            if (acsc[i] != code) continue;
            g.text = std::string(1, acsc[i + 1]);
            g.acs = true;
            break;
        }
    }
    writer = std::make_unique<TerminalWriter>(std::move(c), PensFor(mode), glyphs);
}

void TerminalDevice::Layout() {
    fits = COLS >= ScreenCols && LINES >= ScreenRowCount;
    offX = fits ? (COLS - ScreenCols) / 2 : 0;
    offY = fits ? (LINES - ScreenRowCount) / 2 : 0;
    writer->Place(COLS, LINES, offX, offY);
}

void TerminalDevice::SetVisibility(int want) {
    if (want == visibility) return;
    // "Very visible" alone does not show a hidden cursor on screen and
    // tmux; where it is missing, plain visible will do.
    if (want == 2 && visibility <= 0) curs_set(1);
    if (curs_set(want) == ERR && want == 2) curs_set(1);
    visibility = want;
}

void TerminalDevice::Draw() {
    const bool hidden = last.cursorShape == CursorShape::Hidden;
    const int want = hidden ? 0 : last.cursorShape == CursorShape::Underline ? 1 : 2;
    // Hidden before the cells change, shown once it stands on its cell.
    if (hidden) SetVisibility(want);
    const std::string bytes = writer->Update(last);
    WriteAll(fd, bytes.data(), bytes.size());
    if (!hidden) SetVisibility(want);
    const int shape = static_cast<int>(last.cursorShape);
    if (!shapeReset.empty() && !hidden && shape != shapeShown) {
        WriteAll(fd, shapeSequence[shape].data(), shapeSequence[shape].size());
        shapeShown = shape;
    }
}

void TerminalDevice::ShowNotice() {
    SetVisibility(0);
    const std::string bytes = writer->Notice(TooSmallNotice);
    WriteAll(fd, bytes.data(), bytes.size());
}

void TerminalDevice::Present(const Frame& frame) {
    if (shutDown) return;
    last = frame;
    haveLast = true;
    if (fits) Draw();
}

void TerminalDevice::HandleResize() {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 && (ws.ws_row != LINES || ws.ws_col != COLS))
        resize_term(ws.ws_row, ws.ws_col);
    // Whatever the terminal kept of the old picture is wrong now: every cell again.
    Layout();
    if (!fits) {
        ShowNotice();
        return;
    }
    const std::string bytes = writer->Clear();
    WriteAll(fd, bytes.data(), bytes.size());
    if (haveLast) Draw();
}

void TerminalDevice::Tone(int, int) {
    if (!shutDown) beep();
}

// ---- Input ------------------------------------------------------------------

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

// ---- The rest of the PC -----------------------------------------------------

LockStates TerminalDevice::Locks() {
    LockStates s;
    if (!consoleLocks || fd < 0) return s;
    char flags = 0;
    // The keyboard's lock flags; the LEDs where those cannot be read.
    if (ioctl(fd, KDGKBLED, &flags) != 0 && ioctl(fd, KDGETLED, &flags) != 0) {
        consoleLocks = false;  // not a Linux virtual console
        return s;
    }
    s.scroll = (flags & LED_SCR) != 0;
    s.num = (flags & LED_NUM) != 0;
    s.caps = (flags & LED_CAP) != 0;
    return s;
}

DateTime TerminalDevice::Now() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    DateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.dayOfWeek = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

uint32_t TerminalDevice::FreeMemory() {
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    const unsigned long long bytes =
        (static_cast<unsigned long long>(si.freeram) + si.bufferram) * (si.mem_unit ? si.mem_unit : 1);
    return static_cast<uint32_t>(std::min<unsigned long long>(bytes, UINT32_MAX));
}

}  // namespace

std::unique_ptr<Device> OpenTerminalDeviceOn(int fd, const std::string& term, std::string& error) {
    auto device = std::make_unique<TerminalDevice>();
    if (!device->Open(fd, term, error)) return nullptr;
    return device;
}

std::unique_ptr<Device> OpenTerminalDevice(std::string& error) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("plixcfg: no terminal to talk to (/dev/tty: ") + std::strerror(errno) + ")";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    std::unique_ptr<Device> device = OpenTerminalDeviceOn(fd, term ? term : "", error);
    close(fd);
    return device;
}

void SetCrashReportWriter(CrashReportWriter writer) { crashWriter.store(writer); }

// Last of all: the terminfo header names every capability as a macro.
#include <term.h>

namespace {
std::string TerminalTypeProblem(const std::string& term, int fd) {
    int status = 0;
    if (setupterm(term.c_str(), fd, &status) == OK) {
        // Without cursor addressing the screen would come out as garbage.
        const char* cup = tigetstr("cup");
        const bool addressable = cup && cup != reinterpret_cast<char*>(-1);
        del_curterm(cur_term);
        if (addressable) return {};
        return "plixcfg: terminal type \"" + term + "\" cannot show a full screen";
    }
    if (status == -1) return "plixcfg: the terminfo database cannot be found";
    return "plixcfg: terminal type \"" + term + "\" is not known to terminfo";
}
}  // namespace
