// The TOML library (header-only), with its own checks kept in every build.
// Without them an NDEBUG build turns each check into an assumption, which
// is undefined behaviour when a text breaks it ("[", "[.]" and "[!]" do),
// and a Debug build aborts. Here a broken check throws TomlLibraryFault,
// which the import turns into a refusal like any other parse error.
#pragma once
#include <cassert>
#include <stdexcept>

struct TomlLibraryFault : std::logic_error {
    using std::logic_error::logic_error;
};

[[noreturn]] void TomlCheckFailed(const char* check);

#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : TomlCheckFailed(#expr))
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")
// assert as NDEBUG says again, whatever the library's headers included.
#include <cassert>
