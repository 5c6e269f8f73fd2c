// The key decoder on arbitrary reads and time-outs, and the key reader on
// arbitrary keys and mouse events; each input is given to both.
//
// Decoder: 0xF0 a read that timed out, 0xF1 a key code of the terminal
// library (next two bytes), 0xF2 a wide character (next three bytes), any
// other byte that character.
// Reader: the first byte is the mouse threshold, the second says which reads
// first wait for the key without taking it; then 0xE0..0xEF a mouse event
// (the action in the low two bits, column and row from the next four bytes),
// 0xF0..0xFF a wait that times out, any other byte the key of that code.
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

void Drain(KeyDecoder& decoder, bool fedCode) {
    DecodedInput out;
    while (decoder.Next(out)) {
        if (out.kind == DecodedInput::Kind::Key && !KnownKey(out.key))
            Broken("decoder gave key %d, which the program does not know", out.key);
        // Characters alone never make a mouse report or a resize.
        if (out.kind != DecodedInput::Kind::Key && !fedCode) Broken("decoder made a non-key from characters");
    }
    const int wait = decoder.MoreWithinMs();
    if (wait < -1 || wait > 1000) Broken("decoder asks to wait %d ms", wait);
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
    std::map<int, Key> taught;  // as the terminal device teaches the variants
    for (const KeyVariant& v : KeyVariants()) taught[OwnKeyCode(v.key)] = v.key;
    KeyDecoder decoder(taught);

    Bytes in{data, size};
    while (in.more()) {
        const uint8_t b = static_cast<uint8_t>(in.take(1));
        KeyInput input;
        if (b == 0xF0) input = KeyInput::None();
        else if (b == 0xF1) input = KeyInput::OfCode(static_cast<int>(in.take(2)));
        else if (b == 0xF2) input = KeyInput::OfChar(in.take(3));
        else input = KeyInput::OfChar(b);
        decoder.Feed(input);
        Drain(decoder, input.kind == KeyInput::Kind::Code);
    }

    // Time-outs always finish whatever was begun: the reader never waits for ever.
    for (int i = 0; i < 4 && decoder.MoreWithinMs() != -1; ++i) {
        decoder.Feed(KeyInput::None());
        Drain(decoder, false);
    }
    if (decoder.MoreWithinMs() != -1) Broken("decoder still inside a sequence after four time-outs");

    // And whatever came before, plain keys then decode as they should.
    decoder.Feed(KeyInput::OfChar('x'));
    Expect(decoder, {'x'}, "x");
    decoder.Feed(KeyInput::OfChar(27));
    decoder.Feed(KeyInput::None());
    Expect(decoder, {KeyEsc}, "Esc then a time-out");

    // The pure mappers on whatever the input holds.
    Bytes raw{data, size};
    const uint64_t state = raw.take(4) | uint64_t(raw.take(4)) << 32;
    (void)MouseActionOf(state);
    (void)MapKeyCode(static_cast<int>(raw.take(4)), taught);
    (void)MapChar(raw.take(4));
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

    // The keys that must come out in order; mouse moves may add move keys between them.
    std::vector<Key> expected;
    size_t moves = 0;
    while (in.more()) {
        const uint8_t b = static_cast<uint8_t>(in.take(1));
        if (b >= 0xE0 && b <= 0xEF) {
            const auto action = static_cast<MouseAction>(b & 3);
            const int col = static_cast<int16_t>(in.take(2));
            const int row = static_cast<int16_t>(in.take(2));
            dev.Mouse(action, col, row);
            if (action == MouseAction::LeftPress) expected.push_back(KeyMouseLeftButton);
            if (action == MouseAction::RightPress) expected.push_back(KeyMouseRightButton);
            if (action == MouseAction::Move) ++moves;
        } else if (b >= 0xF0) {
            dev.Tick();
        } else {
            dev.Keys({b});
            if (b != KeyNull) expected.push_back(b);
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
