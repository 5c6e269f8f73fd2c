// What the parts of the terminal device share: the device itself, and the
// state its signal handlers leave for it. Private to src/terminal.
#pragma once
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "os/end_signals.h"
#include "pc/device.h"
#include "terminal/caps.h"
#include "terminal/device.h"
#include "terminal/key_decoder.h"
#include "terminal/writer.h"

// Last, and without the function-like macros (clear(), move() ...) that
// would break the standard library's members of the same names.
#define NCURSES_NOMACROS
#include <curses.h>

namespace terminal_device {

// ---- Left by the signal handlers (signals.cpp) -----------------------------
extern volatile sig_atomic_t pendingSignal;  // a signal asking the program to end
extern volatile sig_atomic_t resizePending;
extern volatile sig_atomic_t stopPending;      // SIGTSTP: give the terminal back, then stop
extern volatile sig_atomic_t continuePending;  // SIGCONT: set the terminal up and draw again
extern int wakePipe[2];                      // wakes the wait when a signal arrives
extern volatile sig_atomic_t screenUp;       // the crash handler has a terminal to restore

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int LostStatus = 129;  // as if hung up

constexpr char MouseOff[] = "\033[?1003l\033[?1002l\033[?1000l\033[?1006l";
// Any motion (1003), reported in the SGR form (1006) where the terminal has it.
constexpr char MouseAllMotion[] = "\033[?1003h\033[?1006h";
// A paste arrives marked, so it is taken as text and never as keys.
constexpr char PasteOn[] = "\033[?2004h";
constexpr char PasteOff[] = "\033[?2004l";
constexpr char TooSmallNotice[] = "Please make the terminal at least 80 x 25.";
// How long the probe's answer is still taken as one (a slow link's round
// trip); after that the same bytes are a key again.
constexpr int ProbeAnswerMs = 5000;

// A string capability of the terminal's description, or nullptr.
const char* Capability(const char* name);
void WriteAll(int fd, const char* data, size_t size);
// Milliseconds of the monotonic clock: the key decoder's time.
int64_t NowMs();

class TerminalDevice : public Device {
public:
    ~TerminalDevice() override;
    bool Open(int fd, const std::string& term, std::string& error);

    void Present(const Frame& frame) override;
    InputEvent WaitInput(int timeoutMs) override;
    bool InputWaiting() override;
    void Tone(int hz, int ms) override;
    LockStates Locks() override;
    DateTime Now() override;
    uint32_t FreeMemory() override;
    bool Monochrome() override { return mode == ColourMode::Mono; }
    void Shutdown(const std::vector<std::string>& lines) override;

private:
    enum class Poll : uint8_t { TimedOut, Input, Woken, Hangup };

    void InstallSignals();
    void RestoreSignals();
    void SetUpColours();
    void LearnKeys();
    void PrepareReset();
    void HoldBackStderr();
    void RestoreStderr();
    void Undo();

    void SendProbe();
    void AwaitProbeAnswer(int withinMs);
    void AwaitProbeAnswerAtEnd();
    void TakeProbeAnswer();
    void MakeWriter();
    void Layout();
    void Draw();
    void ShowNotice();
    void SetVisibility(int want);
    void HandleResize();
    void CheckSize();
    void Suspend();
    void Resume();
    bool InForeground() const;

    Poll PollInput(int timeoutMs);
    InputEvent Gone(InputEvent closed);
    bool ReadIntoDecoder();  // what has arrived, fed to the decoder; false when the terminal is gone

    int fd = -1;
    FILE* file = nullptr;
    SCREEN* screen = nullptr;
    struct termios foundModes {};
    bool modesSaved = false;
    bool shutDown = false;
    bool utf8 = true;
    bool repeats = false;  // the terminal was seen to repeat a character (CSI n b)
    bool probePending = false;  // its answer has not come yet
    int64_t probeSentMs = 0;
    bool firstDrawn = false;
    bool suspended = false;  // the terminal is the shell's until the program is in its foreground again
    bool mouse = false;
    ColourMode mode = ColourMode::Mono;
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
    bool lastTimedOut = false;  // the last wait found nothing
    bool noticeBeeped = false;  // a key was refused while the notice is up
    bool consoleLocks = true;

    int savedStderr = -1;
    int heldStderr = -1;
    struct sigaction oldEnd[NSIG] {};
    bool endCaught[NSIG] {};
    struct sigaction oldCrash[std::size(CrashSignals)] {};
    struct sigaction oldWinch {};
    struct sigaction oldStop {}, oldCont {};
    bool stopCaught = false, contCaught = false;
    bool controlling = true;  // the terminal is the session's: resizes are signalled
    bool resumeWanted = false;  // continued: draw again once in the foreground
    struct termios programModes {};
    stack_t oldStack{};
    bool signalsInstalled = false;
};


}  // namespace terminal_device
