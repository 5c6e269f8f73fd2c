// The configuration record the door reads: CONFIG.PX, one 4652-byte record,
// laid out here byte for byte, and its defaults. Arrays are 0-based:
// question i is [i - 1].
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/short_string.h"

// A 16-bit two's-complement integer stored little-endian on any host.
struct Int16LE {
    uint8_t b[2] = {0, 0};
    Int16LE() = default;
    Int16LE(int16_t v) { *this = v; }
    operator int16_t() const { return static_cast<int16_t>(b[0] | (b[1] << 8)); }
    Int16LE& operator=(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        b[0] = static_cast<uint8_t>(u & 0xFF);
        b[1] = static_cast<uint8_t>(u >> 8);
        return *this;
    }
};
static_assert(sizeof(Int16LE) == 2 && alignof(Int16LE) == 1);

struct ConfigRecord {
    Str255 QuestionText[10];
    uint8_t AllowBlank[10];  // any non-zero byte is true
    Int16LE AnswerLength[10];
    Str255 NewUserScreen;
    Str255 RAConfigPath;
    Str255 AnswerPath;
    Str255 OriginLine;
    Int16LE AnswerArea;
    Str255 FlagSet;
    Str255 FlagNumber;
    Int16LE NewUserArea;
    Int16LE BackColour;
    Int16LE ForeColour;
    Int16LE AnswerColour;
    Int16LE HighBackColour;
    Str255 AllowCancel;
    Int16LE HighForeColour;
    Str255 SecurityLevel;
};

static_assert(sizeof(ConfigRecord) == 4652);
static_assert(offsetof(ConfigRecord, QuestionText) == 0);
static_assert(offsetof(ConfigRecord, AllowBlank) == 2560);
static_assert(offsetof(ConfigRecord, AnswerLength) == 2570);
static_assert(offsetof(ConfigRecord, NewUserScreen) == 2590);
static_assert(offsetof(ConfigRecord, RAConfigPath) == 2846);
static_assert(offsetof(ConfigRecord, AnswerPath) == 3102);
static_assert(offsetof(ConfigRecord, OriginLine) == 3358);
static_assert(offsetof(ConfigRecord, AnswerArea) == 3614);
static_assert(offsetof(ConfigRecord, FlagSet) == 3616);
static_assert(offsetof(ConfigRecord, FlagNumber) == 3872);
static_assert(offsetof(ConfigRecord, NewUserArea) == 4128);
static_assert(offsetof(ConfigRecord, BackColour) == 4130);
static_assert(offsetof(ConfigRecord, ForeColour) == 4132);
static_assert(offsetof(ConfigRecord, AnswerColour) == 4134);
static_assert(offsetof(ConfigRecord, HighBackColour) == 4136);
static_assert(offsetof(ConfigRecord, AllowCancel) == 4138);
static_assert(offsetof(ConfigRecord, HighForeColour) == 4394);
static_assert(offsetof(ConfigRecord, SecurityLevel) == 4396);

constexpr size_t ConfigRecordSize = sizeof(ConfigRecord);

// The record a new CONFIG.PX is created with.
ConfigRecord DefaultConfig();
