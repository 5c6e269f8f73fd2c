// The name of a save's temporary, ".<name>.<pid>.tmp" beside the file it
// replaces: made and read here only, for both systems, so that what one
// save writes every later one reads back the same way.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The greatest process id the system gives: Linux's are below its pid_max,
// which may be raised to 2^22 and no further; Windows ids are 32-bit numbers.
#ifdef _WIN32
constexpr uint64_t MaxProcessId = 0xFFFFFFFFu;
#else
constexpr uint64_t MaxProcessId = 4194303;
#endif

std::string TemporaryName(std::string_view base, uint64_t pid);

// The process whose save of base (matched without regard to case) left
// entry behind; nothing when entry is no such name, or when its number is
// 0 or above maxPid: someone else's file, to be left alone.
std::optional<uint64_t> TemporaryOwner(std::string_view entry, std::string_view base,
                                       uint64_t maxPid = MaxProcessId);
