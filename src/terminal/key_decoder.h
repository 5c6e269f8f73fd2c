// Turns the bytes a terminal sends into the program's keys, mouse reports
// and pasted text. Pure: it sees only the bytes and the times they came, so
// every terminal's variant and every time-out can be checked in a table.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/device.h"
#include "terminal/caps.h"

struct DecodedInput {
    enum class Kind : uint8_t { Key, Mouse, PasteEnd };
    Kind kind = Kind::Key;
    Key key = KeyNull;      // Kind::Key; KeyNull for a pasted character that is no key
    bool pasted = false;    // Kind::Key: part of a paste
    MouseAction mouse = MouseAction::Move;
    int x = 0, y = 0;       // Kind::Mouse: the terminal's cell, 0-based
    bool operator==(const DecodedInput&) const = default;

    static DecodedInput OfKey(Key k, bool pasted = false) {
        DecodedInput d;
        d.key = k;
        d.pasted = pasted;
        return d;
    }
    static DecodedInput OfMouse(MouseAction a, int x, int y) {
        DecodedInput d;
        d.kind = Kind::Mouse;
        d.mouse = a;
        d.x = x;
        d.y = y;
        return d;
    }
    static DecodedInput EndOfPaste() {
        DecodedInput d;
        d.kind = Kind::PasteEnd;
        return d;
    }
};

// A sequence and the key it stands for.
struct KeyVariant {
    const char* sequence;
    Key key;
};
// The variants seen in the wild, whatever the terminal's description says.
std::span<const KeyVariant> KeyVariants();

// The program's key for one character that is not part of a sequence;
// KeyNull when there is none.
Key MapChar(uint32_t ch);

// The wait for the rest of a sequence that ESCDELAY asks for, in
// milliseconds (the curses convention): a number, held to 10..1000;
// EscTimeoutMs where it is unset or no number.
int EscDelayFrom(const char* value);

class KeyDecoder {
public:
    // How long an Esc, or a sequence begun, waits for the rest of it, unless
    // told otherwise.
    static constexpr int EscTimeoutMs = 50;
    // A paste whose end marker never comes ends after this long without input.
    static constexpr int PasteTimeoutMs = 1000;

    // terminalKeys: the sequences the terminal's description gives its keys;
    // they come on top of the variants.
    explicit KeyDecoder(const std::map<std::string, Key>& terminalKeys = {}, int escTimeoutMs = EscTimeoutMs);

    // The terminal has been asked where its cursor is, standing on row: the
    // first answer (ESC [ row ; col R) that comes before untilMs is taken as
    // that, not as a key. Others are keys (xterm's Ctrl-F3 is ESC [ 1 ; 5 R).
    void ExpectCursorReport(int row, int64_t untilMs);
    // The answer, once it has come (taken once).
    std::optional<CursorReport> TakeCursorReport();

    // Bytes as one read gave them, at nowMs (any steady clock).
    void Feed(std::string_view bytes, int64_t nowMs);
    // Nothing more came: settles whatever has waited its time by nowMs.
    void Expire(int64_t nowMs);
    // When what waits must be settled (a lone Esc, a sequence cut short);
    // -1 when nothing waits.
    int64_t Deadline() const;

    bool HasOutput() const { return !out.empty(); }
    // Takes the next decoded input, if any.
    bool Next(DecodedInput& next);

private:
    enum class Step : uint8_t { Done, NeedMore };
    void Parse(bool final);
    Step ParseOne(bool final);
    Step Unfinished(bool final);
    Step ParseEsc(bool final);
    Step ParseCsi(bool final);
    Step ParseFixed(size_t length, bool final);
    Step ParsePaste(bool final);
    Step ParseMouseX10(bool final);
    void Sequence(size_t length);
    void Emit(const DecodedInput& d) { out.push_back(d); }

    std::map<std::string, Key, std::less<>> keys;
    std::string buf;          // bytes not yet decoded
    int64_t startedMs = 0;    // when the first of them came
    int64_t lastMs = 0;       // when the latest came
    bool inPaste = false;
    int escTimeoutMs = EscTimeoutMs;
    int64_t reportUntilMs = -1;  // a cursor report is expected until then
    int reportRow = 0;           // ... from this row
    std::optional<CursorReport> report;
    std::deque<DecodedInput> out;
};
