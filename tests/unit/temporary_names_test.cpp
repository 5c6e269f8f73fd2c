// A save's temporary name, made and read back by the one pair both systems use.
#include <gtest/gtest.h>

#include "os/temporary_names.h"

namespace {

constexpr uint64_t Linux = 4194303;      // below pid_max's ceiling, 2^22
constexpr uint64_t Windows = 0xFFFFFFFF;  // a 32-bit id

TEST(TemporaryNames, ReadBackFromATable) {
    struct Case {
        const char* entry;
        const char* base;
        uint64_t maxPid;
        std::optional<uint64_t> owner;
    } cases[] = {
        {".CONFIG.PX.4194303.tmp", "CONFIG.PX", Linux, 4194303},  // seven digits, Linux's greatest
        {".CONFIG.PX.4194304.tmp", "CONFIG.PX", Linux, {}},       // past it: someone else's
        {".CONFIG.PX.4194304.tmp", "CONFIG.PX", Windows, 4194304},
        {".config.px.123.tmp", "CONFIG.PX", Linux, 123},          // the name matched without regard to case
        {".CONFIG.PX.4294967295.tmp", "CONFIG.PX", Windows, 4294967295u},
        {".CONFIG.PX.4294967295.tmp", "CONFIG.PX", Linux, {}},
        {".CONFIG.PX.4294967296.tmp", "CONFIG.PX", Windows, {}},  // past 32 bits
        {".CONFIG.PX.9999999999.tmp", "CONFIG.PX", Windows, {}},
        {".CONFIG.PX.12345678901.tmp", "CONFIG.PX", Windows, {}},  // eleven digits
        {".CONFIG.PX.99999999999999999999999.tmp", "CONFIG.PX", UINT64_MAX, {}},  // past 64 bits
        {".CONFIG.PX.0.tmp", "CONFIG.PX", Linux, {}},
        {".CONFIG.PX..tmp", "CONFIG.PX", Linux, {}},
        {".CONFIG.PX.12x.tmp", "CONFIG.PX", Linux, {}},
        {".CONFIG.PX.-12.tmp", "CONFIG.PX", Linux, {}},
        {".CONFIG.PX.12.temp", "CONFIG.PX", Linux, {}},  // a foreign suffix
        {".CONFIG.PX.12.tmp.old", "CONFIG.PX", Linux, {}},
        {"CONFIG.PX.12.tmp", "CONFIG.PX", Linux, {}},     // not hidden
        {".Config.Bak.12.tmp", "CONFIG.PX", Linux, {}},   // the other file's
        {".CONFIG.PX.12.tmp", "Config.Bak", Linux, {}},
        {".XCONFIG.PX.12.tmp", "CONFIG.PX", Linux, {}},
        {".CONFIG.PX.X.12.tmp", "CONFIG.PX", Linux, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemporaryOwner(c.entry, c.base, c.maxPid), c.owner) << c.entry << " of " << c.base << " up to " << c.maxPid;
}

TEST(TemporaryNames, WhatIsMadeIsReadBack) {
    for (uint64_t pid : {uint64_t{1}, uint64_t{4194303}, MaxProcessId}) {
        const std::string name = TemporaryName("CONFIG.PX", pid);
        EXPECT_EQ(TemporaryOwner(name, "CONFIG.PX"), pid) << name;
    }
    EXPECT_EQ(TemporaryName("Config.Bak", 42), ".Config.Bak.42.tmp");
}

}  // namespace
