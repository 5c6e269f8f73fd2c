// A real terminal for end-to-end tests: a program runs on a pseudo-terminal
// whose output feeds a libvterm screen; keys and mouse events go back through
// libvterm, so they reach the program in the form the program asked for.
//
// Positions are column, row, both 1-based, as on the program's own screen.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using namespace std::chrono_literals;

enum class TermKey {
    Enter, Esc, Tab, ShiftTab, Backspace,
    Up, Down, Left, Right, CtrlLeft, CtrlRight,
    Home, End, PgUp, PgDn, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
};

enum class Button { Left = 1, Middle = 2, Right = 3 };

struct TermOptions {
    std::vector<std::string> argv;  // argv[0] is the program; a name without "/" is looked up in PATH
    std::filesystem::path cwd;      // empty: the test's own
    // Over the defaults TERM=xterm-256color, LANG=LC_ALL=C.UTF-8 and the
    // test's PATH and HOME; nullopt removes a variable.
    std::map<std::string, std::optional<std::string>> env;
    int cols = 80;
    int rows = 25;
    // How the terminal answers "where is the cursor" (ESC [ 6 n): as libvterm
    // does, repeats (ESC [ n b) shown; as a terminal that ignores repeats;
    // or never, as a serial line or a logging wrapper.
    enum class CursorAnswer { Repeats, NoRepeats, Silent } cursorAnswer = CursorAnswer::Repeats;
    // false: the pty is the child's standard input, output and error but no
    // controlling terminal, as under su -c.
    bool controllingTerminal = true;
    // true: the child runs as a shell's job, in a process group of its own
    // in the terminal's foreground, so that SIGTSTP really stops it.
    bool jobControl = false;
};

struct Cell {
    std::string text;    // UTF-8; an erased cell reads as " "
    uint32_t code = 32;  // the first code point
    int cp437 = -1;      // the code page 437 byte showing this glyph, -1 when there is none
    int fg = -1;         // palette index 0..255; -1 the terminal's default, -2 direct colour
    int bg = -1;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
};

// Exit status for a child that is still running when WaitForExit gives up.
inline constexpr int kTimedOut = -1000;

class TermSession {
public:
    // Starts the program; throws std::runtime_error when the terminal cannot be made.
    explicit TermSession(TermOptions options);
    ~TermSession();  // kills the child (by its pid) if it still runs
    TermSession(const TermSession&) = delete;
    TermSession& operator=(const TermSession&) = delete;

    pid_t pid() const { return programPid_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // Input.
    void Type(std::string_view utf8);
    void Press(TermKey key, int times = 1);
    // The key so many times in one write, as keys that arrive together.
    void PressAtOnce(TermKey key, int times);
    void Alt(char32_t ch);
    void Ctrl(char ch);
    void MouseMove(int col, int row);
    void MouseButton(Button button, bool pressed);
    void Click(Button button, int col, int row);  // move, press, settle, release
    // Bytes as the terminal sends them, in one write: keys that arrive together.
    void SendBytes(std::string_view bytes);
    // Text pasted in one write; bracketed when the program asked for that.
    void Paste(std::string_view utf8);
    // A new terminal size: the screen follows and the child gets SIGWINCH.
    void Resize(int cols, int rows);
    // The terminal goes away (its window closed): the pty's master side is
    // closed, and nothing more is read from it.
    void Hangup();

    // Waiting. Each has a hard time-out and says whether it got there.
    // Settled: all output read, all input consumed, and the child blocked
    // waiting for the terminal, seen twice; an exited child counts as settled.
    bool Settle(std::chrono::milliseconds timeout = 5s);
    // The text on the row (0: on any row), seen on a settled screen.
    bool WaitForText(std::string_view text, int row = 0, std::chrono::milliseconds timeout = 5s);
    // Exit code, -signal when killed by one, or kTimedOut. Reads all the
    // output the child left behind.
    int WaitForExit(std::chrono::milliseconds timeout = 5s);
    bool Running();

    // The screen as the terminal shows it: the alternate screen while the
    // program has it, the normal screen before and after.
    Cell CellAt(int col, int row) const;
    std::string RowText(int row) const;                       // trailing blanks dropped
    std::string RowText(int row, int from, int to) const;     // columns from..to, kept whole
    std::string ScreenText() const;                           // rows joined by '\n', trailing blank rows dropped
    int FindRow(std::string_view text) const;                 // first row holding text, 0 if none
    int PcFg(int col, int row) const;                         // PC colour 0..15 of the glyph, -1 if none
    int PcBg(int col, int row) const;
    int CursorCol() const;
    int CursorRow() const;
    bool CursorVisible() const { return cursorVisible_; }
    // As the child set it with DECSCUSR: 1 block, 2 underline, 3 bar (1 until set).
    int CursorShape() const { return cursorShape_; }
    bool AltScreen() const { return altScreen_; }
    // Repeat sequences (ESC [ n b) the child has sent.
    int RepeatsSent() const { return repeats_; }
    int Bells() const { return bells_; }

    // Bytes the child has written to the terminal.
    size_t BytesWritten() const { return bytesRead_; }
    // When the last of those bytes was read, before it was parsed.
    std::chrono::steady_clock::time_point LastOutputAt() const { return lastRead_; }
    // Returns once the child has written something unread, or after upTo:
    // for timing, where a sleep between reads would delay every answer.
    void WaitForOutput(std::chrono::milliseconds upTo) { WaitForReadable(upTo); }
    void Mark() { mark_ = bytesRead_; }
    size_t BytesSinceMark() const { return bytesRead_ - mark_; }

    // Terminal modes. The last value the child gave a DEC private mode
    // (CSI ? n h / l), nullopt if it never touched it.
    std::optional<bool> DecMode(int mode) const;
    // What the child left different from the terminal it was given: empty
    // when the alternate screen is off, the cursor visible, mouse reporting,
    // bracketed paste and application keypad off, and the tty modes as found.
    std::string UnrestoredState();

private:
    void Pump();                    // reads everything the child has written
    void Feed(const char* data, size_t len);
    void TrackModes(const char* data, size_t len);
    void Flush();                   // writes what libvterm has for the child
    void Reap(bool block);
    bool ChildWaitsForInput() const;
    long VoluntarySwitches() const;
    bool Quiet() const;
    void WaitForReadable(std::chrono::milliseconds upTo);
    void Send(const std::string& bytes);
    template <class F> void SendFromVterm(F&& generate);
    void CloseSlaveAndDrain(std::chrono::steady_clock::time_point deadline);

    friend struct Callbacks;

    int cols_, rows_;
    pid_t pid_ = -1;         // the child the harness waits for
    pid_t programPid_ = -1;  // the program itself (the job, under job control)
    TermOptions::CursorAnswer cursorAnswer_ = TermOptions::CursorAnswer::Repeats;
    std::string repeatHeld_;  // the start of a repeat sequence cut by a read
    int master_ = -1;
    int slave_ = -1;  // held open so the child's unread input can be measured
    bool reaped_ = false;
    int waitStatus_ = 0;
    termios initialModes_{};
    std::optional<termios> finalModes_;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string toChild_;

    size_t bytesRead_ = 0;
    std::chrono::steady_clock::time_point lastRead_{};
    size_t mark_ = 0;
    int bells_ = 0;
    bool altScreen_ = false;
    bool cursorVisible_ = true;
    int cursorShape_ = 1;
    int mouseMode_ = 0;
    int repeats_ = 0;

    // Mode tracking from the byte stream.
    std::map<int, bool> decModes_;
    bool keypadApplication_ = false;
    int escState_ = 0;
    std::string escParams_;

    long switchesAtInput_ = -1;
    std::chrono::steady_clock::time_point notBefore_{};
};

// The PC colour 0..15 that the program shows with a 256-colour palette
// index, -1 for any other index.
int PcColour(int paletteIndex);
uint32_t UnicodeFromCp437(uint8_t byte);
int Cp437FromUnicode(uint32_t code);  // -1 when no byte shows it

// A fresh directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes);

}  // namespace e2e
