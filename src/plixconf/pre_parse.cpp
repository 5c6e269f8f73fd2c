#include "plixconf/pre_parse.h"

#include <cstdint>

// The TOML library reaches an unreachable point (undefined behaviour) when
// it meets certain characters beyond ASCII where it looks for whitespace:
// in keys, outside strings, after a backslash in a multi-line string, and
// in quotes within a bare value, which it scans through up to the next
// blank, ',', ']', '}' or '#' to report it. None of these is valid in a
// text of ours, so they are refused first: non-ASCII is let through only in
// comments and in string values.

namespace {

using Refusal = std::optional<std::string>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One pass over the text. Each state has its step, which reads the byte at
// `at_` (and, for a quote or an escape, those after it), moves `at_` past
// them and returns the refusal it finds.
class Scanner {
public:
    Scanner(std::string_view text, const std::string& source) : t_(text), source_(source) {}

    Refusal Run() {
        at_ = Starts(0, "\xEF\xBB\xBF") ? 3 : 0;  // a byte order mark
        while (at_ < t_.size()) {
            Refusal why;
            if (t_[at_] == '\n') {
                NewLine();
            } else {
                switch (state_) {
                case State::Normal: why = Normal(); break;
                case State::Comment: ++at_; break;
                case State::Basic:
                case State::Literal: why = InString(); break;
                case State::MultiBasic:
                case State::MultiLiteral: why = InMultiString(); break;
                }
            }
            if (why) return why;
        }
        return std::nullopt;
    }

private:
    enum class State { Normal, Comment, Basic, MultiBasic, Literal, MultiLiteral };

    // A line ends every state but a multi-line string's.
    void NewLine() {
        CountLine(at_++);
        if (state_ == State::MultiBasic || state_ == State::MultiLiteral) return;
        state_ = State::Normal;
        last_ = '\n';
        bare_ = false;
        if (open_.empty()) StartKey();
    }

    // Outside strings and comments: keys, values, and the arrays and inline
    // tables around them.
    Refusal Normal() {
        const char c = t_[at_];
        if (High(at_)) return Where(at_) + "a character beyond ASCII outside a string value";
        if (IsBlank(c) || c == ',' || c == ']' || c == '}' || c == '#') bare_ = false;
        if (Refusal why = FollowKeysAndNesting(c)) return why;
        if (c == '#') {
            state_ = State::Comment;
        } else if (c == '"' || c == '\'') {
            OpenString(c);
            return std::nullopt;
        } else if (!IsBlank(c)) {
            if (last_ == '=' && !bare_ && c != '[' && c != '{') bare_ = true;
            last_ = c;
        }
        ++at_;
        return std::nullopt;
    }

    // Counts a key's parts, and follows the arrays and inline tables the
    // line is inside: in an inline table, '{' and ',' start a key again.
    Refusal FollowKeysAndNesting(char c) {
        if (inKey_ && c == '.' && ++parts_ > MostKeyParts)
            return Where(at_) + "a key of more than " + std::to_string(MostKeyParts) + " parts";
        if (inKey_ && (c == '=' || c == ']')) inKey_ = false;
        if (inKey_) return std::nullopt;
        if (!bare_ && (c == '[' || c == '{') && last_ != '\n') open_.push_back(c);
        if (!open_.empty() && (c == ']' || c == '}')) open_.pop_back();
        if (!open_.empty() && open_.back() == '{' && (c == '{' || c == ',')) StartKey();
        return std::nullopt;
    }

    // A quote outside strings: a string value right after "=", else a
    // quoted key or a quote inside a bare value.
    void OpenString(char quote) {
        valueString_ = !bare_ && last_ == '=';
        quotedWhy_ = bare_ ? "outside a string value" : "in a key";
        const bool multi = Starts(at_, quote == '"' ? "\"\"\"" : "'''");
        if (quote == '"') state_ = multi ? State::MultiBasic : State::Basic;
        else state_ = multi ? State::MultiLiteral : State::Literal;
        at_ += multi ? 3 : 1;
    }

    // Inside a one-line string; an escape is passed over whole.
    Refusal InString() {
        const char c = t_[at_];
        if (High(at_) && !valueString_) return Where(at_) + "a character beyond ASCII " + quotedWhy_;
        const bool basic = state_ == State::Basic;
        if (basic && c == '\\') {
            at_ += 2;
            return std::nullopt;
        }
        if (c == (basic ? '"' : '\'')) CloseString(c);
        ++at_;
        return std::nullopt;
    }

    // Inside a multi-line string. A backslash ends a line there, and the
    // library looks for whitespace after it.
    Refusal InMultiString() {
        const char c = t_[at_];
        if (High(at_) && !valueString_) return Where(at_) + "a character beyond ASCII " + quotedWhy_;
        const bool basic = state_ == State::MultiBasic;
        if (basic && c == '\\') return AfterLineEndingBackslash();
        if (Starts(at_, basic ? "\"\"\"" : "'''")) {
            at_ += 3;
            // Up to two more quotes belong to the string.
            for (int extra = 0; extra < 2 && at_ < t_.size() && t_[at_] == c; ++extra) ++at_;
            CloseString(c);
            return std::nullopt;
        }
        ++at_;
        return std::nullopt;
    }

    Refusal AfterLineEndingBackslash() {
        size_t j = at_ + 1;
        for (; j < t_.size() && (IsBlank(t_[j]) || t_[j] == '\n'); ++j)
            if (t_[j] == '\n') CountLine(j);
        if (j < t_.size() && High(j))
            return Where(j) + "a character beyond ASCII after a backslash (write it as \\uXXXX)";
        at_ = j == at_ + 1 ? at_ + 2 : j;
        return std::nullopt;
    }

    void CloseString(char quote) {
        state_ = State::Normal;
        last_ = quote;
    }

    void StartKey() {
        inKey_ = true;
        parts_ = 1;
    }

    // The byte at newline ends a line.
    void CountLine(size_t newline) {
        ++line_;
        lineStart_ = newline + 1;
    }

    // "SOURCE:LINE:COLUMN: ", the column counted in characters.
    std::string Where(size_t i) const {
        int col = 1;
        for (size_t k = lineStart_; k < i; ++k) col += (static_cast<uint8_t>(t_[k]) & 0xC0) != 0x80;
        return source_ + ":" + std::to_string(line_) + ":" + std::to_string(col) + ": ";
    }
    bool Starts(size_t i, std::string_view s) const { return t_.substr(i, s.size()) == s; }
    bool High(size_t i) const { return static_cast<uint8_t>(t_[i]) >= 0x80; }

    std::string_view t_;
    const std::string& source_;
    size_t at_ = 0;
    State state_ = State::Normal;
    int line_ = 1;
    size_t lineStart_ = 0;

    // Outside strings.
    char last_ = '\n';   // the last character that is not a blank
    bool bare_ = false;  // inside a value that is no string, array or inline table
    // Keys of many parts make the library recurse once a part: counted here.
    bool inKey_ = true;  // before the "=" of a key, or inside a table header
    int parts_ = 1;
    std::string open_;   // the arrays and inline tables the line is inside

    // The string being read.
    bool valueString_ = false;
    const char* quotedWhy_ = "";  // why a string that is no value may not hold such characters
};

}  // namespace

std::optional<std::string> RefuseBeforeParsing(std::string_view t, const std::string& source) {
    if (t.size() > LongestText)
        return source + ": " + std::to_string(t.size()) +
               " bytes; a text of more than 1 MiB is no record's (an exported record is about 12 KiB)";
    return Scanner(t, source).Run();
}
