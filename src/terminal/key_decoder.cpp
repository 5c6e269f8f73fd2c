#include "terminal/key_decoder.h"

#include <algorithm>
#include <optional>

namespace {

constexpr KeyVariant Variants[] = {
    // Cursor keys in both keypad modes.
    {"\033[A", KeyUp}, {"\033[B", KeyDown}, {"\033[C", KeyRight}, {"\033[D", KeyLeft},
    {"\033OA", KeyUp}, {"\033OB", KeyDown}, {"\033OC", KeyRight}, {"\033OD", KeyLeft},
    // Home and End: VT220, xterm, rxvt and keypad forms.
    {"\033[1~", KeyHome}, {"\033[H", KeyHome}, {"\033[7~", KeyHome}, {"\033OH", KeyHome},
    {"\033[4~", KeyEnd}, {"\033[F", KeyEnd}, {"\033[8~", KeyEnd}, {"\033OF", KeyEnd},
    {"\033[2~", KeyIns}, {"\033[3~", KeyDel}, {"\033[5~", KeyPgUp}, {"\033[6~", KeyPgDn},
    {"\033[Z", KeyShiftTab}, {"\033OM", KeyEnter},
    // Ctrl-Left/Right: xterm's modifier form and rxvt's.
    {"\033[1;5D", KeyCtrlLeft}, {"\033[1;5C", KeyCtrlRight},
    {"\033Od", KeyCtrlLeft}, {"\033Oc", KeyCtrlRight},
    // F1..F5: xterm, VT220 and the Linux console.
    {"\033OP", KeyF1}, {"\033OQ", KeyF2}, {"\033OR", KeyF3}, {"\033OS", KeyF4},
    {"\033[11~", KeyF1}, {"\033[12~", KeyF2}, {"\033[13~", KeyF3}, {"\033[14~", KeyF4},
    {"\033[15~", KeyF5},
    {"\033[[A", KeyF1}, {"\033[[B", KeyF2}, {"\033[[C", KeyF3}, {"\033[[D", KeyF4},
    {"\033[[E", KeyF5},
    {"\033[17~", KeyF6}, {"\033[18~", KeyF7}, {"\033[19~", KeyF8}, {"\033[20~", KeyF9},
    {"\033[21~", KeyF10},
};

constexpr std::string_view PasteStart = "\033[200~";
constexpr std::string_view PasteEnd = "\033[201~";

bool IsCsiBody(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool IsCsiFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes a UTF-8 character with this first byte takes; 0 for a byte that
// cannot begin one.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The mouse action of a report's button code; nothing for the middle
// button, sideways wheels and the extra buttons.
std::optional<MouseAction> ActionOf(int code, bool released) {
    if (code & 128) return std::nullopt;
    const int button = code & 3;
    if (code & 64) {
        if (button == 0) return MouseAction::WheelUp;
        if (button == 1) return MouseAction::WheelDown;
        return std::nullopt;
    }
    if (code & 32) return MouseAction::Move;  // with or without a button held
    if (released || button == 3) return MouseAction::Release;
    if (button == 0) return MouseAction::LeftPress;
    if (button == 2) return MouseAction::RightPress;
    return std::nullopt;
}

// "b;x;y" of an SGR report, in decimal.
bool ParseSgrBody(std::string_view body, int (&v)[3]) {
    int n = 0;
    v[0] = v[1] = v[2] = 0;
    bool digit = false;
    for (char c : body) {
        if (c == ';') {
            if (!digit || ++n > 2) return false;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            if (v[n] > 100000) return false;
            v[n] = v[n] * 10 + (c - '0');
            digit = true;
        } else {
            return false;
        }
    }
    return digit && n == 2;
}

}  // namespace

std::span<const KeyVariant> KeyVariants() { return Variants; }

Key MapChar(uint32_t ch) {
    switch (ch) {
    case 8:
    case 127: return KeyBackspace;
    case 9: return KeyTab;
    case 10:
    case 13: return KeyEnter;
    case 27: return KeyEsc;
    default: break;
    }
    return ch >= 32 && ch <= 126 ? static_cast<Key>(ch) : Key{KeyNull};
}

int EscDelayFrom(const char* value) {
    if (!value || !*value) return KeyDecoder::EscTimeoutMs;
    long ms = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9') return KeyDecoder::EscTimeoutMs;
        if (ms < 100000) ms = ms * 10 + (*p - '0');
    }
    return static_cast<int>(std::clamp(ms, 10L, 1000L));
}

KeyDecoder::KeyDecoder(const std::map<std::string, Key>& terminalKeys, int escMs) : escTimeoutMs(escMs) {
    for (const KeyVariant& v : Variants) keys[v.sequence] = v.key;
    // The description knows its terminal best.
    for (const auto& [sequence, key] : terminalKeys)
        if (sequence.size() >= 2 && sequence[0] == '\033') keys[sequence] = key;
}

bool KeyDecoder::Next(DecodedInput& next) {
    if (out.empty()) return false;
    next = out.front();
    out.pop_front();
    return true;
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
    if (bytes.empty()) return;
    if (buf.empty()) startedMs = nowMs;
    lastMs = nowMs;
    buf.append(bytes);
    Parse(false);
}

int64_t KeyDecoder::Deadline() const {
    if (inPaste) return lastMs + PasteTimeoutMs;
    if (buf.empty()) return -1;
    return startedMs + escTimeoutMs;
}

void KeyDecoder::ExpectCursorReport(int row, int64_t untilMs) {
    reportRow = row;
    reportUntilMs = untilMs;
    report.reset();
}

std::optional<CursorReport> KeyDecoder::TakeCursorReport() {
    std::optional<CursorReport> r = report;
    report.reset();
    return r;
}

void KeyDecoder::Expire(int64_t nowMs) {
    const int64_t deadline = Deadline();
    if (deadline < 0 || nowMs < deadline) return;
    Parse(true);
    if (inPaste) {
        inPaste = false;
        Emit(DecodedInput::EndOfPaste());
    }
}

void KeyDecoder::Parse(bool final) {
    size_t before = buf.size();
    while (!buf.empty() && ParseOne(final) == Step::Done) {
    }
    // What is left came with the latest read at the earliest.
    if (buf.size() != before) startedMs = lastMs;
}

// Drops or takes one whole sequence of the given length at the front.
void KeyDecoder::Sequence(size_t length) {
    if (auto it = keys.find(std::string_view(buf).substr(0, length)); it != keys.end())
        Emit(DecodedInput::OfKey(it->second));
    buf.erase(0, length);
}

// A sequence not yet whole: wait for the rest, or at its time-out drop it whole.
KeyDecoder::Step KeyDecoder::Unfinished(bool final) {
    if (!final) return Step::NeedMore;
    buf.clear();
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::ParseOne(bool final) {
    if (inPaste) return ParsePaste(final);
    const auto lead = static_cast<unsigned char>(buf[0]);
    if (lead == 0x1B) return ParseEsc(final);
    const size_t length = Utf8Length(lead);
    if (length == 1) {
        if (Key k = MapChar(lead); k != KeyNull) Emit(DecodedInput::OfKey(k));
        buf.erase(0, 1);
        return Step::Done;
    }
    // Characters beyond ASCII are no keys: dropped whole, as is a broken one.
    size_t have = 1;
    while (have < length && have < buf.size() && IsContinuation(static_cast<unsigned char>(buf[have]))) ++have;
    if (length != 0 && have == buf.size() && have < length && !final) return Step::NeedMore;
    buf.erase(0, length == 0 ? 1 : have);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::ParseEsc(bool final) {
    if (buf.size() < 2) {
        if (!final) return Step::NeedMore;
        Emit(DecodedInput::OfKey(KeyEsc));
        buf.clear();
        return Step::Done;
    }
    const auto c = static_cast<unsigned char>(buf[1]);
    switch (c) {
    case 0x1B:
        // Two Esc keys: the second may still begin a sequence of its own.
        Emit(DecodedInput::OfKey(KeyEsc));
        buf.erase(0, 1);
        return Step::Done;
    case '[': return ParseCsi(final);
    case 'O': return ParseFixed(3, final);
    default: break;
    }
    if (auto it = keys.find(std::string_view(buf).substr(0, 2)); it != keys.end()) {
        Emit(DecodedInput::OfKey(it->second));
    } else if (c == 'd' || c == 'D') {
        Emit(DecodedInput::OfKey(KeyAltD));
    } else if (c == 'e' || c == 'E') {
        Emit(DecodedInput::OfKey(KeyAltE));
    } else if (c >= 0x80) {
        // Alt with a character beyond ASCII: the character goes as one.
        buf.erase(0, 1);
        return Step::Done;
    }
    // Alt with any other key: dropped.
    buf.erase(0, 2);
    return Step::Done;
}

// ESC O x and ESC [ [ x: a fixed length, ending in any printable byte.
KeyDecoder::Step KeyDecoder::ParseFixed(size_t length, bool final) {
    if (buf.size() < length) return Unfinished(final);
    const auto last = static_cast<unsigned char>(buf[length - 1]);
    if (IsCsiBody(last) || IsCsiFinal(last)) Sequence(length);
    else buf.erase(0, length - 1);  // cut short: what follows is read on its own
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::ParseMouseX10(bool final) {
    if (buf.size() < 6) return Unfinished(final);
    const int code = static_cast<unsigned char>(buf[3]) - 32;
    const int x = static_cast<unsigned char>(buf[4]) - 33;
    const int y = static_cast<unsigned char>(buf[5]) - 33;
    if (code >= 0)
        if (std::optional<MouseAction> a = ActionOf(code, false)) Emit(DecodedInput::OfMouse(*a, x, y));
    buf.erase(0, 6);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::ParseCsi(bool final) {
    if (buf.size() < 3) return Unfinished(final);
    const auto c = static_cast<unsigned char>(buf[2]);
    if (c == 'M') return ParseMouseX10(final);
    if (c == '[') return ParseFixed(4, final);  // the Linux console's ESC [ [ x
    size_t i = 2;
    while (i < buf.size() && IsCsiBody(static_cast<unsigned char>(buf[i]))) ++i;
    if (i == buf.size()) return Unfinished(final);
    const auto last = static_cast<unsigned char>(buf[i]);
    if (!IsCsiFinal(last)) {
        // Cut short by something that is no part of it: that is read on its own.
        buf.erase(0, i);
        return Step::Done;
    }
    const std::string_view seq = std::string_view(buf).substr(0, i + 1);
    if (seq == PasteStart) {
        inPaste = true;
        buf.erase(0, i + 1);
        return Step::Done;
    }
    if (seq[2] == '<' && (last == 'M' || last == 'm')) {
        int v[3];
        if (ParseSgrBody(seq.substr(3, seq.size() - 4), v))
            if (std::optional<MouseAction> a = ActionOf(v[0], last == 'm'))
                Emit(DecodedInput::OfMouse(*a, v[1] - 1, v[2] - 1));
        buf.erase(0, i + 1);
        return Step::Done;
    }
    if (last == 'R' && reportUntilMs >= 0 && lastMs <= reportUntilMs) {
        std::string bytes(seq);
        if (std::optional<CursorReport> r = ::TakeCursorReport(bytes); r && bytes.empty() && r->row == reportRow) {
            report = r;
            reportUntilMs = -1;
            buf.erase(0, i + 1);
            return Step::Done;
        }
    }
    Sequence(i + 1);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::ParsePaste(bool final) {
    const std::string_view all(buf);
    size_t end = all.find(PasteEnd);
    size_t text = end == std::string_view::npos ? all.size() : end;
    if (end == std::string_view::npos && !final) {
        // Keep what may be the start of the end marker.
        for (size_t keep = std::min(PasteEnd.size() - 1, all.size()); keep > 0; --keep) {
            if (PasteEnd.substr(0, keep) == all.substr(all.size() - keep)) {
                text = all.size() - keep;
                break;
            }
        }
    }
    size_t i = 0;
    while (i < text) {
        const auto lead = static_cast<unsigned char>(all[i]);
        size_t length = Utf8Length(lead);
        if (length == 0) length = 1;
        if (i + length > text) {
            // A character cut by the read: its rest comes with the next one.
            if (end == std::string_view::npos && !final) break;
            length = text - i;
        }
        // Only what could be typed is taken; the rest is there to be refused.
        const Key k = length == 1 && lead >= 32 && lead <= 126 ? static_cast<Key>(lead) : Key{KeyNull};
        Emit(DecodedInput::OfKey(k, true));
        i += length;
    }
    if (end != std::string_view::npos) {
        buf.erase(0, end + PasteEnd.size());
        inPaste = false;
        Emit(DecodedInput::EndOfPaste());
        return Step::Done;
    }
    if (final) {
        buf.clear();
        return Step::Done;
    }
    buf.erase(0, i);
    return Step::NeedMore;
}
