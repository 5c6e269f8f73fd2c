#include "plixconf/pre_parse.h"

// The TOML library reaches an unreachable point (undefined behaviour) when
// it meets certain characters beyond ASCII where it looks for whitespace:
// in keys, outside strings, after a backslash in a multi-line string, and
// in quotes within a bare value, which it scans through up to the next
// blank, ',', ']', '}' or '#' to report it. None of these is valid in a
// text of ours, so they are refused first: non-ASCII is let through only in
// comments and in string values.
std::optional<std::string> RefuseBeforeParsing(std::string_view t, const std::string& source) {
    if (t.size() > LongestText)
        return source + ": " + std::to_string(t.size()) +
               " bytes; a text of more than 1 MiB is no record's (an exported record is about 12 KiB)";
    enum { Normal, Comment, Basic, MultiBasic, Literal, MultiLiteral } state = Normal;
    bool valueString = false;
    bool bare = false;  // inside a value that is no string, array or inline table
    const char* quotedWhy = "";  // why a string that is no value may not hold such characters
    char last = '\n';  // the last character outside strings and comments that is not a blank
    // Keys of many parts make the library recurse once a part: counted here.
    std::string open;   // the arrays and inline tables the line is inside
    bool inKey = true;  // before the "=" of a key, or inside a table header
    int parts = 1;
    int line = 1;
    size_t lineStart = 0;
    auto at = [&](size_t i) {
        int col = 1;
        for (size_t k = lineStart; k < i; ++k) col += (static_cast<uint8_t>(t[k]) & 0xC0) != 0x80;
        return source + ":" + std::to_string(line) + ":" + std::to_string(col) + ": ";
    };
    auto starts = [&](size_t i, std::string_view s) { return t.substr(i, s.size()) == s; };
    auto high = [&](size_t i) { return static_cast<uint8_t>(t[i]) >= 0x80; };
    size_t i = starts(0, "\xEF\xBB\xBF") ? 3 : 0;  // a byte order mark
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
            if (state != MultiBasic && state != MultiLiteral) {
                state = Normal, last = '\n', bare = false;
                if (open.empty()) inKey = true, parts = 1;
            }
            ++i;
            continue;
        }
        switch (state) {
        case Normal:
            if (high(i)) return at(i) + "a character beyond ASCII outside a string value";
            if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ']' || c == '}' || c == '#') bare = false;
            if (inKey && c == '.' && ++parts > MostKeyParts)
                return at(i) + "a key of more than " + std::to_string(MostKeyParts) + " parts";
            if (inKey && (c == '=' || c == ']')) inKey = false;
            if (!inKey && !bare && (c == '[' || c == '{') && last != '\n') open.push_back(c);
            if (!inKey && !open.empty() && (c == ']' || c == '}')) open.pop_back();
            if (!inKey && !open.empty() && open.back() == '{' && (c == '{' || c == ',')) inKey = true, parts = 1;
            if (c == '#') {
                state = Comment;
            } else if (c == '"' || c == '\'') {
                valueString = !bare && last == '=';
                quotedWhy = bare ? "outside a string value" : "in a key";
                const bool multi = starts(i, c == '"' ? "\"\"\"" : "'''");
                state = c == '"' ? (multi ? MultiBasic : Basic) : (multi ? MultiLiteral : Literal);
                i += multi ? 3 : 1;
                continue;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                if (last == '=' && !bare && c != '[' && c != '{') bare = true;
                last = c;
            }
            break;
        case Comment: break;
        case Basic:
        case Literal:
            if (high(i) && !valueString) return at(i) + "a character beyond ASCII " + quotedWhy;
            if (state == Basic && c == '\\') {
                i += 2;
                continue;
            }
            if (c == (state == Basic ? '"' : '\'')) state = Normal, last = c;
            break;
        case MultiBasic:
        case MultiLiteral:
            if (high(i) && !valueString) return at(i) + "a character beyond ASCII " + quotedWhy;
            if (state == MultiBasic && c == '\\') {
                size_t j = i + 1;
                for (; j < t.size() && (t[j] == ' ' || t[j] == '\t' || t[j] == '\r' || t[j] == '\n'); ++j)
                    if (t[j] == '\n') ++line, lineStart = j + 1;
                if (j < t.size() && high(j))
                    return at(j) + "a character beyond ASCII after a backslash (write it as \\uXXXX)";
                i = j == i + 1 ? i + 2 : j;
                continue;
            }
            if (starts(i, state == MultiBasic ? "\"\"\"" : "'''")) {
                i += 3;
                for (int extra = 0; extra < 2 && i < t.size() && t[i] == c; ++extra) ++i;
                state = Normal;
                last = c;
                continue;
            }
            break;
        }
        ++i;
    }
    return std::nullopt;
}

