// Length-prefixed text as the door's file stores it: one length byte, then
// up to N code page 437 bytes. Assigning a longer text keeps the first N.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct ShortString {
    static_assert(N >= 1 && N <= 255);
    uint8_t len = 0;
    uint8_t ch[N] = {};

    static constexpr int Capacity = N;

    ShortString() = default;
    ShortString(std::string_view s) { assign(s); }

    void assign(std::string_view s) {
        len = static_cast<uint8_t>(std::min<size_t>(s.size(), N));
        std::memcpy(ch, s.data(), len);
    }
    ShortString& operator=(std::string_view s) { assign(s); return *this; }
    // A stored length byte beyond the capacity cannot happen for N = 255;
    // for smaller records it is clamped so a read never runs past the array.
    int size() const { return std::min<int>(len, N); }
    bool empty() const { return len == 0; }
    std::string str() const { return std::string(reinterpret_cast<const char*>(ch), size()); }
    operator std::string() const { return str(); }
};
static_assert(sizeof(ShortString<255>) == 256);

using Str255 = ShortString<255>;
