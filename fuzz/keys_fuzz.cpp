// The key decoder on arbitrary reads and time-outs, and the key reader on
// arbitrary keys and mouse events; each input is given to both.
//
// Decoder: 0xFE ends one read, 0xFF ends it and lets the Esc time-out pass,
// any other byte is a byte of the read.
// Reader: the first byte is the mouse threshold (odd: the wheel is taken, as
// in a menu), the second says which reads first wait for the key without
// taking it; then 0xE0..0xEF a mouse event (the action from the low four bits,
// column and row from the next four bytes), 0xF0..0xFF a wait that times out,
// any other byte the key of that code.
#include <cstring>

#include "fuzz_support.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "terminal/key_decoder.h"

namespace {

bool KnownKey(Key k) {
    return k == KeyBackspace || k == KeyTab || k == KeyEnter || k == KeyEsc || IsPrintable(k) ||
           (k >= KeyUp && k <= KeyMouseRightButton);
}

bool IsMoveKey(Key k) { return k >= KeyMouseUp && k <= KeyMouseRight; }

struct Bytes {
    const uint8_t* p;
    size_t n, at = 0;
    bool more() const { return at < n; }
    uint32_t take(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v |= uint32_t(at < n ? p[at++] : 0) << (8 * i);
        return v;
    }
};

void Drain(KeyDecoder& decoder, int64_t now) {
    DecodedInput out;
    while (decoder.Next(out)) {
        if (out.kind == DecodedInput::Kind::Key && !KnownKey(out.key) && !(out.pasted && out.key == KeyNull))
            Broken("decoder gave key %d, which the program does not know", out.key);
    }
    const int64_t deadline = decoder.Deadline();
    if (deadline != -1 && (deadline < now - 1000 || deadline > now + KeyDecoder::PasteTimeoutMs))
        Broken("decoder asks to wait until %lld at %lld", static_cast<long long>(deadline), static_cast<long long>(now));
}

// Exactly these decoded keys, nothing else.
void Expect(KeyDecoder& decoder, std::initializer_list<Key> keys, const char* what) {
    DecodedInput out;
    for (Key k : keys)
        if (!decoder.Next(out) || out.kind != DecodedInput::Kind::Key || out.key != k)
            Broken("decoder back at rest: %s not decoded", what);
    if (decoder.Next(out)) Broken("decoder back at rest: %s gave more than it should", what);
}

void FuzzDecoder(const uint8_t* data, size_t size) {
    std::map<std::string, Key> described = {{"\033[1;5D", KeyCtrlLeft}, {"\033\t", KeyShiftTab}};
    KeyDecoder decoder(described);

    int64_t now = 0;
    std::string read;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 0xFE) {
            read.push_back(static_cast<char>(b));
            continue;
        }
        decoder.Feed(read, now);
        read.clear();
        Drain(decoder, now);
        if (b == 0xFF) {
            now += KeyDecoder::EscTimeoutMs;
            decoder.Expire(now);
            Drain(decoder, now);
        }
    }
    decoder.Feed(read, now);
    Drain(decoder, now);

    // Time-outs always finish whatever was begun: the reader never waits for ever.
    now += KeyDecoder::PasteTimeoutMs;
    decoder.Expire(now);
    Drain(decoder, now);
    if (decoder.Deadline() != -1) Broken("decoder still inside a sequence after its time-out");

    // And whatever came before, plain keys then decode as they should.
    decoder.Feed("x", now);
    Expect(decoder, {'x'}, "x");
    decoder.Feed("\033", now);
    decoder.Expire(now + KeyDecoder::EscTimeoutMs);
    Expect(decoder, {KeyEsc}, "Esc then a time-out");
    (void)MapChar(size ? data[0] : 0);
}

int idleCalls = 0;
void CountIdle() { ++idleCalls; }

void FuzzReader(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const int threshold = static_cast<int8_t>(in.take(1));
    const uint8_t peekMask = static_cast<uint8_t>(in.take(1));

    ScriptedDevice dev;
    FreshPlatform(dev);
    SetMouseThreshold(threshold);
    idleCalls = 0;
    SetIdleHook(CountIdle);
    const bool wheelTaken = threshold & 1;
    AcceptWheel(wheelTaken);
    const auto due = [&](Key k) {
        return k != KeyNull && (wheelTaken || (k != KeyWheelUp && k != KeyWheelDown));
    };

    // The keys that must come out in order; mouse moves may add move keys between them.
    std::vector<Key> expected;
    size_t moves = 0;
    while (in.more()) {
        const uint8_t b = static_cast<uint8_t>(in.take(1));
        if (b >= 0xE0 && b <= 0xEF) {
            const auto action = static_cast<MouseAction>((b & 0x0F) % 6);
            const int col = static_cast<int16_t>(in.take(2));
            const int row = static_cast<int16_t>(in.take(2));
            dev.Mouse(action, col, row);
            // The key each action makes, in MouseAction's order; a move makes a move key or none.
            constexpr Key ActionKeys[] = {KeyNull, KeyMouseLeftButton, KeyMouseRightButton,
                                          KeyNull, KeyWheelUp,         KeyWheelDown};
            if (const Key k = ActionKeys[static_cast<int>(action)]; due(k)) expected.push_back(k);
            if (action == MouseAction::Move) ++moves;
        } else if (b >= 0xF0) {
            dev.Tick();
        } else {
            dev.Keys({b});
            if (due(b)) expected.push_back(b);
        }
    }

    size_t next = 0, moveKeys = 0;
    try {
        for (int read = 0;; ++read) {
            if (peekMask & (1 << (read % 8))) WaitForKey();
            const int idleBefore = idleCalls;
            const Key k = ReadKey();
            if (idleCalls == idleBefore) Broken("ReadKey returned without calling the idle hook");
            if (next < expected.size() && k == expected[next]) ++next;
            else if (IsMoveKey(k)) ++moveKeys;
            else Broken("ReadKey gave %d where %d was due", k, next < expected.size() ? expected[next] : -1);
        }
    } catch (const ScriptExhausted&) {
    }
    if (next != expected.size()) Broken("ReadKey lost keys: %zu of %zu came out", next, expected.size());
    if (moveKeys > moves) Broken("ReadKey made %zu move keys from %zu moves", moveKeys, moves);
    EndPlatform();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDecoder(data, size);
    FuzzReader(data, size);
    return 0;
}
