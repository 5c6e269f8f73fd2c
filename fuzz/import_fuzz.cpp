// plixconf's import on any text onto the default record: never a crash,
// a refusal leaves the record as it was, and whatever it stores is a record
// the screens would store (check finds nothing) that exports to a text
// importing back onto it unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plixconf/text_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ConfigRecord defaults = DefaultConfig();
    ConfigRecord r = defaults;
    std::vector<std::string> errors;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool taken = ImportText(r, text, "fuzz.toml", errors);
    if (taken != errors.empty()) std::abort();
    if (!taken) {
        if (std::memcmp(&r, &defaults, sizeof r) != 0) std::abort();
        return 0;
    }
    if (!CheckRecord(r).empty()) std::abort();
    const ConfigRecord stored = r;
    if (!ImportText(r, ExportText(stored), "export", errors)) std::abort();
    if (std::memcmp(&r, &stored, sizeof r) != 0) std::abort();
    return 0;
}
