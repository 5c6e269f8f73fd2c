/*
 * Answers capability queries from the entry that setupterm makes current for the whole process.
 * The object holds no state of its own, so constructing another one switches the entry that
 * existing objects read.
 */
#include "terminfo_caps.h"

#include <curses.h>
#include <term.h>

#include <stdexcept>

namespace bench {

namespace {
const char* Lookup(const char* name) {
    // tigetstr gives null for an absent capability and (char*)-1 for a name that is no string
    // capability; both become null here.
    const char* s = tigetstr(const_cast<char*>(name));
    return (s == nullptr || s == reinterpret_cast<const char*>(-1)) ? nullptr : s;
}
}  // namespace

Terminfo::Terminfo(const std::string& term) {
    int err = 0;
    // fd -1: the entry only, nothing about a real terminal is looked at.
    if (setupterm(term.c_str(), -1, &err) != OK) throw std::runtime_error("no terminfo entry for " + term);
}

std::optional<std::string> Terminfo::Str(const char* name) const {
    const char* s = Lookup(name);
    if (!s) return std::nullopt;
    return std::string(s);
}

std::optional<std::string> Terminfo::Param(const char* name, int p1) const {
    const char* s = Lookup(name);
    if (!s) return std::nullopt;
    // tiparm's result lies in a buffer that its next call may overwrite, hence the copy returned.
    const char* out = tiparm(s, p1);
    if (!out) return std::nullopt;
    return std::string(out);
}

std::optional<std::string> Terminfo::Param(const char* name, int p1, int p2) const {
    const char* s = Lookup(name);
    if (!s) return std::nullopt;
    const char* out = tiparm(s, p1, p2);
    if (!out) return std::nullopt;
    return std::string(out);
}

}  // namespace bench
