#include "plixconf/text_form.h"

#include <array>
#include <limits>
#include <map>

#include <toml++/toml.h>

#include "pc/cp437.h"

namespace {

const std::string QuestionTable = "Question";

// The next code point of well-formed UTF-8; nullopt on anything else.
std::optional<char32_t> NextUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + static_cast<size_t>(extra) >= s.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t Least[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < Least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

// The byte of each code point the code page has, built once.
struct ReverseTable {
    std::array<std::pair<char32_t, uint8_t>, 256> entries;
    ReverseTable() {
        for (int b = 0; b < 256; ++b)
            entries[static_cast<size_t>(b)] = {Cp437CodePoint(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
        std::sort(entries.begin(), entries.end());
    }
};

size_t Columns(std::string_view utf8) {
    size_t n = 0;
    for (char c : utf8) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return n;
}

// Lines of at most width columns after the prefix, broken between words.
std::string Wrapped(std::string_view text, size_t width, std::string_view prefix) {
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == text.npos) end = text.size();
        const auto word = text.substr(start, end - start);
        if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
            out += std::string(prefix) + line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        start = end + 1;
    }
    if (!line.empty()) out += std::string(prefix) + line + "\n";
    return out;
}

// Comment lines of at most 78 columns.
std::string Comment(std::string_view text) { return Wrapped(text, 76, "# "); }

std::string KeyComment(const FieldDef& f, int question) {
    std::string c = std::string(f.label) + ": " + f.meaning;
    c += " Allowed: " + AllowedText(f) + ". Default: " + TextValue(DefaultValue(f, question)) + ".";
    return Comment(c);
}

std::string TypeName(FieldKind k) {
    switch (k) {
    case FieldKind::Text: return "a string";
    case FieldKind::Integer: return "an integer";
    case FieldKind::Boolean: return "a boolean";
    }
    return {};
}

std::string TomlTypeName(const toml::node& n) {
    switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date or time";
    }
}

std::string Where(const std::string& source, const toml::node& n) {
    return source + ":" + std::to_string(n.source().begin.line) + ": ";
}

// Why Utf8ToCp437 refused a text, from what it set *bad to.
std::string NotInCodePage(char32_t bad) {
    if (bad == 0) return "not UTF-8 text";
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(bad));
    return std::string("the character ") + hex + " is not in code page 437";
}

// A text value from UTF-8, refused when a character is not in code page 437.
std::optional<FieldValue> TextValueOf(std::string_view utf8, std::string& error) {
    char32_t bad = 0;
    auto bytes = Utf8ToCp437(utf8, &bad);
    if (!bytes) {
        error = NotInCodePage(bad);
        return std::nullopt;
    }
    FieldValue v;
    v.kind = FieldKind::Text;
    v.text = *bytes;
    return v;
}

// What the 75-column rule allows an answer beside a question of length characters.
std::string LineRuleAllows(int length) {
    return "allowed: at most " + std::to_string(LongestAnswer(length)) + ", so that question and answer fit in " +
           std::to_string(QuestionLineWidth) + " columns";
}

// A TOML value read as the field's kind; nullopt and a message otherwise.
std::optional<FieldValue> ReadNode(const FieldDef& f, const toml::node& n, std::string& error) {
    FieldValue v;
    v.kind = f.kind;
    switch (f.kind) {
    case FieldKind::Text: {
        const auto* s = n.as_string();
        if (!s) break;
        return TextValueOf(s->get(), error);
    }
    case FieldKind::Integer: {
        const auto* i = n.as_integer();
        if (!i) break;
        const int64_t x = i->get();
        // Far outside every range: kept so that the message shows it.
        v.number = static_cast<int>(std::clamp<int64_t>(x, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()));
        return v;
    }
    case FieldKind::Boolean: {
        const auto* b = n.as_boolean();
        if (!b) break;
        v.flag = b->get();
        return v;
    }
    }
    error = TomlTypeName(n) + " given; allowed: " + TypeName(f.kind) + " (" + AllowedText(f) + ")";
    return std::nullopt;
}

std::string Refusal(const FieldKey& k, const FieldValue& v, const std::string& why) {
    return KeyName(k) + ": " + TextValue(v) + " is refused (" + why + "); allowed: " + AllowedText(*k.field);
}

std::string Finding(const FieldKey& k, const FieldValue& v, const std::string& why) {
    return KeyName(k) + ": " + TextValue(v) + " (" + why + "); allowed: " + AllowedText(*k.field);
}

// The TOML library reaches an unreachable point (undefined behaviour) when
// it meets certain characters beyond ASCII where it looks for whitespace:
// in keys, outside strings, after a backslash in a multi-line string, and
// in quotes within a bare value, which it scans through up to the next
// blank, ',', ']', '}' or '#' to report it. None of these is valid in a
// text of ours, so they are refused first: non-ASCII is let through only in
// comments and in string values.
std::optional<std::string> RefuseBeforeParsing(std::string_view t, const std::string& source) {
    enum { Normal, Comment, Basic, MultiBasic, Literal, MultiLiteral } state = Normal;
    bool valueString = false;
    bool bare = false;  // inside a value that is no string, array or inline table
    const char* quotedWhy = "";  // why a string that is no value may not hold such characters
    char last = '\n';  // the last character outside strings and comments that is not a blank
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
            if (state != MultiBasic && state != MultiLiteral) state = Normal, last = '\n', bare = false;
            ++i;
            continue;
        }
        switch (state) {
        case Normal:
            if (high(i)) return at(i) + "a character beyond ASCII outside a string value";
            if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ']' || c == '}' || c == '#') bare = false;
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

}  // namespace

std::vector<FieldKey> AllKeys() {
    std::vector<FieldKey> keys;
    for (const auto& f : RecordFields())
        if (!PerQuestion(f)) keys.push_back({&f, 0});
    for (int q = 1; q <= QuestionCount; ++q)
        for (const auto& f : RecordFields())
            if (PerQuestion(f)) keys.push_back({&f, q});
    return keys;
}

std::string KeysHelp() {
    std::string top = "Keys:", question;
    for (const auto& f : RecordFields()) {
        if (!PerQuestion(f)) top += std::string(" ") + f.name;
        else question += std::string(question.empty() ? "" : ", ") + QuestionTable + ".N." + f.key;
    }
    return Wrapped(top + ", and " + question + " for N from 1 to " + std::to_string(QuestionCount) +
                       " (letter case does not matter).",
                   79, "");
}

std::string KeyName(const FieldKey& k) {
    if (!PerQuestion(*k.field)) return k.field->name;
    return QuestionTable + "." + std::to_string(k.question) + "." + k.field->key;
}

std::optional<FieldKey> ParseKey(std::string_view name) {
    if (const auto* f = FindField(name, false, true)) return FieldKey{f, 0};
    const size_t dot1 = name.find('.');
    if (dot1 == name.npos || !SameNoCase(name.substr(0, dot1), QuestionTable)) return std::nullopt;
    const size_t dot2 = name.find('.', dot1 + 1);
    if (dot2 == name.npos) return std::nullopt;
    const auto number = WholeNumber(name.substr(dot1 + 1, dot2 - dot1 - 1));
    if (!number || *number < 1 || *number > QuestionCount || name[dot1 + 1] == '-') return std::nullopt;
    const auto* f = FindField(name.substr(dot2 + 1), true, true);
    if (!f) return std::nullopt;
    return FieldKey{f, static_cast<int>(*number)};
}

char32_t Cp437CodePoint(uint8_t byte) { return byte == 0 ? 0 : Cp437ToUnicode(byte); }

std::optional<uint8_t> Cp437Byte(char32_t cp) {
    static const ReverseTable table;
    const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), std::pair<char32_t, uint8_t>{cp, 0});
    if (it == table.entries.end() || it->first != cp) return std::nullopt;
    return it->second;
}

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) AppendUtf8(out, Cp437CodePoint(static_cast<uint8_t>(c)));
    return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8, char32_t* bad) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto cp = NextUtf8(utf8, i);
        if (!cp) {
            if (bad) *bad = 0;
            return std::nullopt;
        }
        const auto b = Cp437Byte(*cp);
        if (!b) {
            if (bad) *bad = *cp;
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*b));
    }
    return out;
}

std::string TomlString(std::string_view bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        const char32_t cp = Cp437CodePoint(static_cast<uint8_t>(c));
        if (cp == '"' || cp == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == 0) {
            out += "\\u0000";
        } else if (cp == 0xA0) {
            out += "\\u00A0";  // a blank that is not one: shown so it can be seen
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out + "\"";
}

std::string PlainValue(const FieldValue& v) {
    if (v.kind != FieldKind::Text) return ValueText(v);
    return Cp437ToText(v.text, true);  // as the screen shows it: 0x00 a blank
}

std::string TextValue(const FieldValue& v) { return v.kind == FieldKind::Text ? TomlString(v.text) : ValueText(v); }

std::string ExportText(const ConfigRecord& r) {
    std::string out =
        "# CONFIG.PX of the new-user questionnaire door, as text (plixconf export).\n"
        "# plixconf import takes it back; a key left out keeps its value. Texts are\n"
        "# code page 437 characters; the [[Question]] tables are questions 1 to 10.\n";
    int question = 0;
    for (const auto& k : AllKeys()) {
        if (k.question != question) {
            question = k.question;
            out += "\n[[" + QuestionTable + "]]  # question " + std::to_string(question) + "\n";
        }
        out += "\n" + KeyComment(*k.field, k.question);
        out += (PerQuestion(*k.field) ? k.field->key : k.field->name);
        out += " = " + TextValue(GetField(r, *k.field, k.question)) + "\n";
    }
    return out;
}

bool ApplyChanges(ConfigRecord& r, const std::vector<Change>& changes, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    ConfigRecord next = r;
    std::map<int, std::string> tied;  // questions whose text or answer length changes, and where
    for (const auto& c : changes) {
        const FieldDef& f = *c.key.field;
        const FieldValue current = GetField(r, f, c.key.question);
        if (c.value == current) continue;  // a value already there is not judged
        const FieldValue tidy = TidyValue(f, c.value);
        if (const auto why = RefuseValue(f, tidy)) {
            errors.push_back(c.where + Refusal(c.key, c.value, *why));
            continue;
        }
        PutField(next, f, c.key.question, tidy);
        // The answer length's place names the refusal; the text's where only it changed.
        if (f.id == FieldId::AnswerLength || (f.id == FieldId::QuestionText && !tied.count(c.key.question)))
            tied[c.key.question] = c.where;
    }
    for (const auto& [q, where] : tied) {
        const int length = next.QuestionText[q - 1].len;
        const int answer = next.AnswerLength[q - 1];
        if (answer > LongestAnswer(length)) {
            const FieldKey lengthKey{&Field(FieldId::AnswerLength), q};
            errors.push_back(where + KeyName(lengthKey) + ": " + std::to_string(answer) + " is refused (the question is " +
                             std::to_string(length) + " characters long); " + LineRuleAllows(length));
        }
    }
    if (errors.size() != before) return false;
    r = next;
    return true;
}

bool ImportText(ConfigRecord& r, std::string_view text, const std::string& source, std::vector<std::string>& errors) {
    if (auto refused = RefuseBeforeParsing(text, source)) {
        errors.push_back(*refused);
        return false;
    }
    toml::table doc;
    try {
        doc = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        errors.push_back(source + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                         std::string(e.description()));
        return false;
    }

    std::vector<Change> changes;
    auto take = [&](const FieldKey& k, const toml::node& n) {
        std::string error;
        if (auto v = ReadNode(*k.field, n, error))
            changes.push_back({k, *v, Where(source, n)});
        else
            errors.push_back(Where(source, n) + KeyName(k) + ": " + error);
    };

    for (const auto& [name, node] : doc) {
        if (name.str() == QuestionTable) {
            const auto* list = node.as_array();
            if (!list || !list->is_array_of_tables()) {
                errors.push_back(Where(source, node) + QuestionTable + ": " + TomlTypeName(node) +
                                 " given; allowed: [[Question]] tables");
                continue;
            }
            if (list->size() > static_cast<size_t>(QuestionCount)) {
                errors.push_back(Where(source, *list->get(static_cast<size_t>(QuestionCount))) + QuestionTable +
                                 ": " + std::to_string(list->size()) + " tables given; allowed: at most " +
                                 std::to_string(QuestionCount));
                continue;
            }
            for (size_t i = 0; i < list->size(); ++i) {
                const int q = static_cast<int>(i) + 1;
                for (const auto& [key, value] : *list->get(i)->as_table()) {
                    if (const auto* f = FindField(key.str(), true))
                        take({f, q}, value);
                    else
                        errors.push_back(Where(source, value) + "unknown key " + QuestionTable + "." +
                                         std::to_string(q) + "." + std::string(key.str()) +
                                         " (a question has Text, AllowBlank and AnswerLength)");
                }
            }
            continue;
        }
        if (const auto* f = FindField(name.str(), false))
            take({f, 0}, node);
        else
            errors.push_back(Where(source, node) + "unknown key " + std::string(name.str()));
    }
    if (!errors.empty()) return false;
    return ApplyChanges(r, changes, errors);
}

std::optional<FieldValue> ParsePlainValue(const FieldKey& k, std::string_view text, std::string& error) {
    const FieldDef& f = *k.field;
    FieldValue v;
    v.kind = f.kind;
    switch (f.kind) {
    case FieldKind::Text: return TextValueOf(text, error);
    case FieldKind::Integer: {
        const auto n = WholeNumber(text);
        if (!n) break;
        v.number = static_cast<int>(*n);
        return v;
    }
    case FieldKind::Boolean:
        if (SameNoCase(text, "true") || SameNoCase(text, "yes")) v.flag = true;
        else if (SameNoCase(text, "false") || SameNoCase(text, "no")) v.flag = false;
        else break;
        return v;
    }
    error = "\"" + Cp437ToUtf8(Utf8ToCp437(text).value_or("?")) + "\" does not read as " +
            (f.kind == FieldKind::Boolean ? std::string("true, false, yes or no") : "a whole number");
    return std::nullopt;
}

std::vector<std::string> CheckRecord(const ConfigRecord& r) {
    std::vector<std::string> found;
    for (const auto& k : AllKeys()) {
        const FieldValue v = GetField(r, *k.field, k.question);
        if (k.field->kind == FieldKind::Text && TidyValue(*k.field, v) != v) {
            found.push_back(Finding(k, v, "the screens would store " + TextValue(TidyValue(*k.field, v))));
        } else if (const auto why = RefuseValue(*k.field, v)) {
            found.push_back(Finding(k, v, *why));
        }
        if (k.field->id == FieldId::AnswerLength) {
            const int length = r.QuestionText[k.question - 1].len;
            if (v.number > LongestAnswer(length))
                found.push_back(KeyName(k) + ": " + std::to_string(v.number) + " with a question of " +
                                std::to_string(length) + " characters; " + LineRuleAllows(length));
        }
    }
    return found;
}

std::vector<std::string> DiffRecords(const ConfigRecord& a, const ConfigRecord& b) {
    std::vector<std::string> out;
    for (const auto& k : AllKeys()) {
        const FieldValue x = GetField(a, *k.field, k.question);
        const FieldValue y = GetField(b, *k.field, k.question);
        if (x != y) out.push_back(KeyName(k) + ": " + TextValue(x) + " -> " + TextValue(y));
    }
    return out;
}
