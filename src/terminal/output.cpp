// Output: colours, the writer that sends only what changed, the layout in
// a larger terminal, the cursor, the too-small notice and resizes.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "pc/cp437.h"
#include "terminal/device_parts.h"

namespace terminal_device {

// How long the first frame waits for the probe's answer: a local terminal
// answers well within it, and one that never answers costs no more.
constexpr int ProbeFrameWaitMs = 20;
// How long after the probe a run that ends waits for the answer.
constexpr int ProbeExitWaitMs = 200;

void TerminalDevice::AwaitProbeAnswerAtEnd() { AwaitProbeAnswer(ProbeExitWaitMs); }

namespace {
std::string RepeatSequence(int n) { return "\033[" + std::to_string(n) + "b"; }
}  // namespace

void TerminalDevice::SetUpColours() {
    mode = ColourMode::Mono;
    if (has_colors() && start_color() == OK) {
        mode = ChooseColourMode({true, COLORS, COLOR_PAIRS});
        for (;;) {
            // Pair 0 is the terminal's own colours (around the screen, and
            // fewer bytes per update), unless light grey on black needs it.
            if (PairZeroIsGreyOnBlack(mode)) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            else use_default_colors();
            // The library draws nothing in colour (the writer does): one pair
            // of the mode's highest numbers tells whether it takes them all,
            // where giving it all 128 took 7 % of the start-up's instructions.
            const PairSpec highest = HighestPair(mode);
            const int rc = highest.pair == 0 ? OK
                           : mode == ColourMode::Direct
                               ? init_extended_pair(highest.pair, highest.fg, highest.bg)
                               : init_pair(static_cast<short>(highest.pair), static_cast<short>(highest.fg),
                                           static_cast<short>(highest.bg));
            const bool ok = rc == OK;
            if (ok || mode == ColourMode::Mono) break;
            // A terminal that promised more than it gives: the next plainer mode.
            mode = mode == ColourMode::Ansi8 ? ColourMode::Mono : ColourMode::Ansi8;
        }
    }
}

// Whether the terminal repeats the last character (CSI n b): descriptions
// that say so are not enough, as emulators that call themselves xterm may
// not, and some that do are described without it. Asked once: the medium
// shade, three repeats, and where the cursor then stands. Nothing waits for
// the answer here: the start-up goes on while it travels, and the key
// decoder takes it whenever it comes.
void TerminalDevice::SendProbe() {
    const char* cup = Capability("cup");
    if (!cup) return;
    // On the second row: from the first, the answer would look like xterm's
    // Ctrl-F3 and its kin (ESC [ 1 ; m R).
    const char* at = tiparm(cup, 1, 0);
    std::string probe = at ? WithoutPadding(at) : std::string();
    probe += utf8 ? "\u2592" : "#";
    probe += "\033[3b\033[6n";
    // The probe's cells are wiped at once: they may lie outside the 80 x 25.
    const char* cr = Capability("cr");
    const char* el = Capability("el");
    if (cr && el) probe += WithoutPadding(cr) + WithoutPadding(el);
    WriteAll(fd, probe.data(), probe.size());
    probeSentMs = NowMs();
    probePending = true;  // the key decoder, made next, expects the answer
}

void TerminalDevice::TakeProbeAnswer() {
    if (!probePending) return;
    if (const std::optional<CursorReport> report = decoder.TakeCursorReport()) {
        probePending = false;
        repeats = report->col == 5;
        if (repeats && writer) writer->UseRepeat(RepeatSequence);
    } else if (NowMs() - probeSentMs > ProbeAnswerMs) {
        probePending = false;
    }
}

// The first frame waits a little for the answer, so that a local terminal
// gets it with repeats; keys that come meanwhile are kept for the reader.
// A run that ends sooner waits for it too (withinMs after the probe), or
// the terminal's echo would show it once the modes are restored.
void TerminalDevice::AwaitProbeAnswer(int withinMs) {
    const int64_t deadline = probeSentMs + withinMs;
    while (probePending) {
        // An answer already there is taken however late the frame is.
        const int64_t left = std::max<int64_t>(0, deadline - NowMs());
        struct pollfd p = {fd, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !(p.revents & POLLIN)) break;
        if (!ReadIntoDecoder()) break;  // the wait for keys finds it gone
        TakeProbeAnswer();
    }
}

void TerminalDevice::MakeWriter() {
    auto text = [](const char* name) {
        const char* s = Capability(name);
        return s ? WithoutPadding(s) : std::string();
    };
    // The plain forms are filled in here: the library's interpreter was a
    // seventh of a full frame's work.
    auto param = [](const char* name) -> WriterCaps::Param1 {
        const char* s = Capability(name);
        if (!s) return {};
        if (std::optional<PlainNumbers> form = PlainNumberForm(s); form && form->count == 1)
            return [form = *form](int n) { return Fill(form, n); };
        return [cap = std::string(s)](int n) {
            const char* r = tiparm(cap.c_str(), n);
            return r ? WithoutPadding(r) : std::string();
        };
    };
    WriterCaps c;
    if (const char* cup = Capability("cup")) {
        if (std::optional<PlainNumbers> form = PlainNumberForm(cup); form && form->count == 2) {
            c.cup = [form = *form](int row, int col) { return Fill(form, row, col); };
        } else {
            c.cup = [cap = std::string(cup)](int row, int col) {
                const char* r = tiparm(cap.c_str(), row, col);
                return r ? WithoutPadding(r) : std::string();
            };
        }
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

    // The line-drawing set: the only way to lines where the locale cannot
    // show the glyphs; beside UTF-8, one byte a cell in place of three where
    // the terminal shows the set in UTF-8 too.
    const char* noUtf8Acs = std::getenv("NCURSES_NO_UTF8_ACS");
    const char* termcap = std::getenv("TERMCAP");
    const char* termName = termname();
    LineSetFacts facts;
    if (noUtf8Acs) facts.noUtf8Acs = noUtf8Acs;
    facts.u8 = tigetnum("U8");
    if (facts.u8 < -1) facts.u8 = -1;  // not a number capability here
    facts.term = termName ? termName : "";
    if (termcap) facts.termcap = termcap;
    const bool lineSet = !utf8 || LineSetInUtf8(facts);
    // rmacs all the same, as the part of sgr0 it may be.
    c.rmacs = text("rmacs");
    if (lineSet && !c.rmacs.empty()) c.smacs = text("smacs");
    if (repeats) c.rep = RepeatSequence;

    GlyphFacts glyphFacts;
    glyphFacts.utf8 = utf8;
    if (!c.smacs.empty()) glyphFacts.acsc = text("acsc");
    // Made on the heap, whose space the next allocations reuse: on the
    // stack they would add their 5 KiB to the peak.
    // (new, not make_unique: the result is made in place, not copied.)
    const std::unique_ptr<const std::array<Glyph, 256>> glyphs(new const std::array<Glyph, 256>(ChooseGlyphs(glyphFacts)));
    const std::unique_ptr<const std::array<CellPen, 256>> pens(new const std::array<CellPen, 256>(PensFor(mode)));
    writer = std::make_unique<TerminalWriter>(std::move(c), *pens, *glyphs);
}

void TerminalDevice::Layout() {
    fits = COLS >= ScreenCols && LINES >= ScreenRowCount;
    offX = fits ? (COLS - ScreenCols) / 2 : 0;
    offY = fits ? (LINES - ScreenRowCount) / 2 : 0;
    writer->Place(COLS, LINES, offX, offY);
}

void TerminalDevice::SetVisibility(int want) {
    // Where the cursor-style sequence gives the shape, the library only
    // shows and hides: its "very visible" would show the cursor again at
    // each change of shape (Ins).
    if (want == 2 && !shapeReset.empty()) want = 1;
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
    if (!firstDrawn) {
        AwaitProbeAnswer(ProbeFrameWaitMs);
        firstDrawn = true;
    }
    if (fits && !suspended) Draw();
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

// Without a controlling terminal no SIGWINCH comes: the size is looked at
// whenever the reader waits (at least once a second).
void TerminalDevice::CheckSize() {
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 && (ws.ws_row != LINES || ws.ws_col != COLS))
        resizePending = 1;
}

bool TerminalDevice::InForeground() const {
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();  // no job control: always
}

// Continued: the modes and the screen as they were before the stop.
void TerminalDevice::Resume() {
    resumeWanted = false;
    tcsetattr(fd, TCSADRAIN, &programModes);
    std::string enter;
    for (const char* name : {"smcup", "smkx"})
        if (const char* s = Capability(name)) enter += WithoutPadding(s);
    if (mouse) {
        // What the library sent for its button events at the start.
        const char* xm = Capability("XM");
        const char* on = xm ? tiparm(xm, 1) : nullptr;
        enter += on ? on : "\033[?1000h";
        enter += MouseAllMotion;
    }
    enter += PasteOn;
    WriteAll(fd, enter.data(), enter.size());
    suspended = false;
    screenUp = 1;
    HandleResize();  // every cell again, at the size it has now
}

void TerminalDevice::Tone(int, int) {
    if (!shutDown && !suspended) beep();
}

}  // namespace terminal_device
