// The file steps a test's operations really made, from the files' trace hook.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/program.h"

// Every step a file operation made, in order, with the name it was made for.
struct Trace {
    std::vector<std::pair<FileStep, std::string>> steps;
    Trace() {
        SetFileTraceHook([this](FileStep s, const std::string& name) { steps.emplace_back(s, name); });
    }
    ~Trace() { SetFileTraceHook(nullptr); }
    // Position of the first step s for name after position from; -1 if none.
    int Find(FileStep s, const std::string& name, int from = 0) const {
        for (int i = from; i < static_cast<int>(steps.size()); ++i)
            if (steps[i].first == s && steps[i].second == name) return i;
        return -1;
    }
    bool InOrder(std::initializer_list<FileStep> order, const std::string& name) const {
        int at = 0;
        for (FileStep s : order) {
            at = Find(s, name, at);
            if (at < 0) return false;
            ++at;
        }
        return true;
    }
};

// The code of the IoError that f throws, or 0 when it throws none.
inline int IoCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const IoError& e) {
        return e.code;
    }
    return 0;
}

// n bytes that differ from those of another seed.
inline std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// The uses of CONFIG.PX that a name swapped at the last moment (at step,
// before the call) must not redirect, the same on both systems: each gives
// the fatal-error code it ended with.
struct SwappedNameUse {
    const char* what;
    FileStep step;
    std::function<int()> use;
};
inline std::vector<SwappedNameUse> SwappedNameUses() {
    return {
        {"read", FileStep::Open, [] { return IoCode([] { ReadBlock("CONFIG.PX", 4652); }); }},
        {"read the start", FileStep::Open,
         [] {
             std::vector<uint8_t> bytes;
             return ReadFileStart("CONFIG.PX", 4652, bytes).code;
         }},
        {"copy", FileStep::Open, [] { return CopyFile("CONFIG.PX", "Config.Bak"); }},
        {"rewrite in place", FileStep::Rewrite,
         [] {
             SetInPlaceSaves(true);
             const auto data = Bytes(4652, 3);
             const int code = IoCode([&] { ReplaceFile("CONFIG.PX", data.data(), data.size()); });
             SetInPlaceSaves(false);
             return code;
         }},
    };
}
