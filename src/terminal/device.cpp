#include "terminal/device.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "os/program.h"
#include "os/safe_text.h"
#include "pc/cp437.h"
#include "terminal/device_parts.h"

namespace terminal_device {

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

namespace {
bool deviceOpen = false;

// Why terminfo cannot give the type; an empty reason when it can.
std::string TerminalTypeProblem(const std::string& term, int fd);
}  // namespace

// ---- Opening and closing ---------------------------------------------------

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
    modesSaved = true;
    fd = fcntl(ttyFd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || !(file = fdopen(fd, "r+"))) {
        error = std::string("plixcfg: cannot use the terminal: ") + std::strerror(errno);
        Undo();
        return false;
    }
    utf8 = TextOutputIsUtf8();

    // Before the library starts: it then leaves these signals to us.
    InstallSignals();
    use_env(FALSE);
    use_tioctl(TRUE);
    // The description is read once, here; only a type the library refuses is
    // asked about again, for the reason.
    const std::string noFullScreen = "plixcfg: terminal type \"" + term + "\" cannot show a full screen";
    screen = newterm(term.c_str(), file, file);
    if (!screen) {
        error = TerminalTypeProblem(term, fd);
        if (error.empty()) error = noFullScreen;
        Undo();
        return false;
    }
    set_term(screen);
    // Without cursor addressing the screen would come out as garbage.
    if (!Capability("cup")) {
        delscreen(screen);
        screen = nullptr;
        tcsetattr(fd, TCSANOW, &foundModes);  // the library has already set its own
        error = noFullScreen;
        Undo();
        return false;
    }
    deviceOpen = true;
    shutDown = false;

    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    typeahead(-1);
    // Hidden until a frame puts it on its cell. Hiding it also sends the
    // library's start-up strings (the alternate screen first), so the probe
    // can follow at once, nothing echoing its answer: the rest of the
    // start-up runs while the answer travels.
    SetVisibility(0);
    SendProbe();
    // The library reads nothing (the device reads and decodes the bytes
    // itself); it only puts the keypad and meta keys in their modes.
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    LearnKeys();

    SetUpColours();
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
    WriteAll(fd, PasteOn, sizeof PasteOn - 1);
    if (tcgetattr(fd, &programModes) != 0) programModes = foundModes;
    // Without one (su -c), no signal tells of a resize or a hang-up.
    controlling = tcgetsid(fd) == getsid(0);
    return true;
}

TerminalDevice::~TerminalDevice() {
    if (!shutDown) Shutdown({});
}

void TerminalDevice::Shutdown(const std::vector<std::string>& lines) {
    if (shutDown) return;
    shutDown = true;
    if (screen) {
        AwaitProbeAnswerAtEnd();
        screenUp = 0;
        // The terminal is left plain; and with no alternate screen to leave
        // (the Linux console) ours is cleared away, so that the last lines
        // start at the top as on the PC.
        const bool altScreen = Capability("rmcup") != nullptr;
        const std::string plain = altScreen ? writer->Plain() : writer->Clear();
        WriteAll(fd, plain.data(), plain.size());
        curs_set(1);
        endwin();
        std::string tail;
        if (mouse) tail += MouseOff;
        tail += PasteOff;
        if (shapeShown >= 0) tail += shapeReset;
        if (const char* cnorm = Capability("cnorm")) tail += cnorm;
        if (const char* rmkx = Capability("rmkx")) tail += rmkx;
        // The library's end leaves the cursor on the bottom row: clear again
        // (the PC's mode restore does too), so the farewell is at the top left.
        if (!altScreen) tail += writer->Clear();
        WriteAll(fd, tail.data(), tail.size());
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
    return LocalDateTime(ts);
}

}  // namespace terminal_device

DateTime LocalDateTime(const struct timespec& ts) {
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

namespace terminal_device {

uint32_t TerminalDevice::FreeMemory() {
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    const unsigned long long bytes =
        (static_cast<unsigned long long>(si.freeram) + si.bufferram) * (si.mem_unit ? si.mem_unit : 1);
    return static_cast<uint32_t>(std::min<unsigned long long>(bytes, UINT32_MAX));
}

}  // namespace terminal_device

using terminal_device::TerminalDevice;

std::unique_ptr<Device> OpenTerminalDeviceOn(int fd, const std::string& term, std::string& error) {
    auto device = std::make_unique<TerminalDevice>();
    if (!device->Open(fd, term, error)) return nullptr;
    return device;
}

namespace {
// The terminal on standard input or output, opened again for reading and
// writing: what a session without a controlling terminal (su -c) still has.
int StandardTerminal() {
    for (const int std : {STDIN_FILENO, STDOUT_FILENO}) {
        struct stat was {};
        if (!isatty(std) || fstat(std, &was) != 0) continue;
        // Never made the controlling terminal: the session stays as it was.
        const std::string path = "/proc/self/fd/" + std::to_string(std);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == was.st_rdev) return fd;
            close(fd);
        }
        // Where it cannot be opened again, one open for both will do.
        if ((fcntl(std, F_GETFL) & O_ACCMODE) == O_RDWR) return fcntl(std, F_DUPFD_CLOEXEC, 3);
    }
    return -1;
}
}  // namespace

std::unique_ptr<Device> OpenTerminalDevice(std::string& error) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        fd = StandardTerminal();
        if (fd < 0) {
            error = std::string("plixcfg: no terminal to talk to (/dev/tty: ") + std::strerror(err) + ")";
            return nullptr;
        }
    }
    const char* term = std::getenv("TERM");
    std::unique_ptr<Device> device = OpenTerminalDeviceOn(fd, term ? term : "", error);
    close(fd);
    return device;
}

// Last of all: the terminfo header names every capability as a macro.
#include <term.h>

namespace terminal_device {
namespace {
std::string TerminalTypeProblem(const std::string& term, int fd) {
    int status = 0;
    if (setupterm(term.c_str(), fd, &status) == OK) {
        del_curterm(cur_term);
        return {};  // known, yet refused: it cannot show a full screen
    }
    // terminfo keeps each type in a file of that name: a type longer than a
    // file name can be is none of its, whatever setupterm says of the database.
    if (status == -1 && term.size() <= NAME_MAX) return "plixcfg: the terminfo database cannot be found";
    return "plixcfg: terminal type \"" + SafeForMessage(term) + "\" is not known to terminfo";
}
}  // namespace
}  // namespace terminal_device
