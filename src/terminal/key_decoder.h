// Turns what the terminal library reads into the program's keys. Pure: it
// sees only the values the reader hands over, so every terminal's variant can
// be checked in a table.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include "pc/device.h"

// One read: a character, a key code of the library, or nothing (the read
// timed out).
struct KeyInput {
    enum class Kind : uint8_t { Nothing, Char, Code };
    Kind kind = Kind::Nothing;
    uint32_t value = 0;

    static KeyInput None() { return {}; }
    static KeyInput OfChar(uint32_t c) { return {Kind::Char, c}; }
    static KeyInput OfCode(int code) { return {Kind::Code, static_cast<uint32_t>(code)}; }
};

struct DecodedInput {
    enum class Kind : uint8_t { Key, Mouse, Resize };
    Kind kind = Kind::Key;
    Key key = KeyNull;
    bool operator==(const DecodedInput&) const = default;
};

// A sequence to teach the library, when its terminal description does not
// already know it, and the key it stands for.
struct KeyVariant {
    const char* sequence;
    Key key;
};
// The variants seen in the wild.
std::span<const KeyVariant> KeyVariants();
// The code given to a variant that the description lacks.
int OwnKeyCode(Key key);

class KeyDecoder {
public:
    // Gap allowed between the bytes of one escape sequence.
    static constexpr int SequenceGapMs = 25;

    // dynamicCodes: key codes found at start-up (the description's extended
    // keys, the variants taught to the library) and the keys they stand for.
    explicit KeyDecoder(std::map<int, Key> dynamicCodes = {});

    void Feed(KeyInput in);
    // Takes the next decoded input, if any.
    bool Next(DecodedInput& out);
    // After an Esc or inside a sequence: how long to wait for the next read
    // before feeding Nothing (0: only what is already there); -1 when
    // nothing is begun.
    int MoreWithinMs() const;

private:
    enum class State : uint8_t { Idle, AfterEsc, Csi, CsiBody, Ss3, LinuxF, X10Mouse };
    void FeedIdle(KeyInput in);
    void Emit(DecodedInput::Kind kind, Key key = KeyNull);

    std::map<int, Key> dynamic;
    State state = State::Idle;
    int payloadLeft = 0;  // bytes of an X10 mouse report still to drop
    std::deque<DecodedInput> out;
};

// The program's key for one key code or character; KeyNull when there is none.
Key MapKeyCode(int code, const std::map<int, Key>& dynamicCodes);
Key MapChar(uint32_t ch);

// The mouse action in a button state; nothing for wheels, the middle button
// and the like.
std::optional<MouseAction> MouseActionOf(uint64_t buttonState);
