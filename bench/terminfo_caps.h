// The strings a terminfo entry offers, kept behind a small interface so the
// terminfo header's many short macro names stay out of everything else.
#pragma once
#include <optional>
#include <string>

namespace bench {

class Terminfo {
public:
    // Loads the entry for term; throws std::runtime_error when there is none.
    explicit Terminfo(const std::string& term);

    // A capability without parameters; nullopt when the entry lacks it.
    std::optional<std::string> Str(const char* name) const;
    // A capability with one or two parameters, expanded.
    std::optional<std::string> Param(const char* name, int p1) const;
    std::optional<std::string> Param(const char* name, int p1, int p2) const;
};

}  // namespace bench
