#include "plixconf/text_form.h"

#include <array>
#include <cctype>
#include <limits>
#include <map>

#include "plixconf/toml_library.h"

#include "os/safe_text.h"
#include "pc/cp437.h"
#include "pc/utf8.h"
#include "pc/word_wrap.h"
#include "plixconf/pre_parse.h"

// Has to leave by throwing, because the declaration promises that it does not return. ImportText
// catches the fault beside toml::parse_error.
void TomlCheckFailed(const char* check) { throw TomlLibraryFault(check); }

namespace {

// Lines of at most width columns after the prefix, broken between words.
std::string Wrapped(std::string_view text, int width, std::string_view prefix) {
    std::string out;
    for (const auto& line : WrapText(text, width, 0, TextUnits::Utf8)) out.append(prefix).append(line) += '\n';
    return out;
}

// Comment lines of at most 78 columns.
std::string Comment(std::string_view text) { return Wrapped(text, 76, "# "); }

// The default is written as TextValue writes it, so it can be copied behind the "=" as it stands.
// It is asked for by question, since it may depend on the number.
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
    // Reached only by a kind that has no case above. With no default in the switch, a compiler can
    // warn when a kind is added.
    return {};
}

// The TOML types a field's value may be given as.
std::string TypeNames(const FieldDef& f) {
    if (f.form == TextForm::YesNo) return "a boolean or a string";
    if (f.form == TextForm::Number) return "an integer or a string";
    return TypeName(f.kind);
}

// The library's separate date, time and date-time types share the default.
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

// The source goes into the message as it is, so the caller must have escaped it; ImportText does
// so once at its start.
std::string Where(const std::string& source, const toml::node& n) {
    return source + ":" + std::to_string(n.source().begin.line) + ": ";
}

// Why Utf8ToCp437 refused a text, from what it set *bad to.
std::string NotInCodePage(char32_t bad) {
    // 0 can stand for malformed input because a real U+0000 is taken as byte 0 and so is not
    // refused.
    if (bad == 0) return "not UTF-8 text";
    // The euro sign gives "U+20AC". The longest result, "U+10FFFF", needs nine bytes with its NUL.
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(bad));
    return std::string("the character ") + hex + " is not in code page 437";
}

// A text value from UTF-8, refused when a character is not in code page 437.
std::optional<FieldValue> TextValueOf(std::string_view utf8, std::string& error) {
    char32_t bad = 0;
    // Only the conversion is judged here; the field's own rules come later, in ApplyChanges.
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

FieldValue YesNoText(bool yes) {
    FieldValue v;
    v.text = yes ? "Yes" : "No";
    return v;
}

std::string Hex(uint8_t b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    return hex;
}

// "true", "false", "yes" and "no" in any letter case; nullopt for any other text.
std::optional<bool> YesNoWord(std::string_view text) {
    for (const auto* words : {&YesWords, &NoWords})
        for (const auto w : *words)
            if (SameNoCase(text, w)) return words == &YesWords;
    return std::nullopt;
}

// A yes-or-no text given as one of those words, stored as "Yes" or "No";
// any other text is left to the rules to refuse.
std::optional<FieldValue> WordsAsYesNo(const FieldDef& f, std::optional<FieldValue> v) {
    if (v && f.form == TextForm::YesNo)
        if (const auto yes = YesNoWord(v->text)) return YesNoText(*yes);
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
        // The forms a sysop writes for a yes-or-no and for a number, stored as the screens store them.
        if (const auto* b = n.as_boolean(); b && f.form == TextForm::YesNo) return YesNoText(b->get());
        if (const auto* i = n.as_integer(); i && f.form == TextForm::Number) {
            v.text = std::to_string(i->get());
            return v;
        }
        const auto* s = n.as_string();
        if (!s) break;
        return WordsAsYesNo(f, TextValueOf(s->get(), error));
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
    error = TomlTypeName(n) + " given; allowed: " + TypeNames(f) + " (" + AllowedText(f) + ")";
    return std::nullopt;
}

// A value in a message: control bytes, and with f every byte outside its
// stored set, as escapes (their glyphs would hide what is stored or show as
// blanks), every other byte as its glyph, cut as messages are.
std::string Quoted(const FieldValue& v, const FieldDef* f = nullptr) {
    if (v.kind != FieldKind::Text) return SafeForMessage(ValueText(v));
    std::string out;
    for (const char c : v.text) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 32 || b == 127) out.push_back(c);  // SafeForMessage shows it as an escape
        else if (f && !InCharSet(f->stored, b)) out += Hex(b);
        else if (c == '"' || c == '\\') out += std::string("\\") + c;
        else AppendUtf8(out, Cp437CodePoint(b));
    }
    // Cut inside the quotes, so a cut value still reads as one.
    return "\"" + SafeForMessage(out, 79) + "\"";
}

std::string Refusal(const FieldKey& k, const FieldValue& v, const std::string& why) {
    return KeyName(k) + ": " + Quoted(v, k.field) + " is refused (" + why + "); allowed: " + AllowedText(*k.field);
}

std::string Finding(const FieldKey& k, const FieldValue& v, const std::string& why) {
    return KeyName(k) + ": " + Quoted(v, k.field) + " (" + why + "); allowed: " + AllowedText(*k.field);
}

// Edits that turn a into b, letter case aside; two neighbours swapped are one.
size_t Distance(std::string_view a, std::string_view b) {
    // d[i][j] is the least number of edits from the first i characters of a to the first j of b.
    // The first column and row are plain deletions and insertions, and each further cell needs
    // only cells filled before it.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    auto same = [&](size_t i, size_t j) { return SameNoCase(a.substr(i, 1), b.substr(j, 1)); };
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
            // A swap costs one edit on top of the cell before both characters. For "Txet" against
            // "Text", d[3][3] would be 2 by replacing x and e, but d[1][1] + 1 makes it 1.
            if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<FieldKey> AllKeys() {
    // Record-wide fields must come first: in TOML, a key written after a [[Question]] header
    // belongs to that table. They carry question 0, and the keys point at the field definitions
    // instead of copying them.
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
    // Record-wide names are tried first; only then is the name split at its first two dots.
    // "question.3.text" gives the table name, the digits "3" and the key "text".
    if (const auto* f = FindField(name, false, true)) return FieldKey{f, 0};
    const size_t dot1 = name.find('.');
    if (dot1 == name.npos || !SameNoCase(name.substr(0, dot1), QuestionTable)) return std::nullopt;
    const size_t dot2 = name.find('.', dot1 + 1);
    if (dot2 == name.npos) return std::nullopt;
    // The number as --help writes it: no sign, no leading zero.
    const auto digits = name.substr(dot1 + 1, dot2 - dot1 - 1);
    const auto number = WholeNumber(digits);
    // The order of the tests matters: digits[0] is looked at only once WholeNumber has found a
    // number. "03" is refused for its first character, even where it reads as 3.
    if (!number || *number < 1 || *number > QuestionCount || digits[0] < '1' || digits[0] > '9') return std::nullopt;
    const auto* f = FindField(name.substr(dot2 + 1), true, true);
    if (!f) return std::nullopt;
    return FieldKey{f, static_cast<int>(*number)};
}

std::string UnknownKey(std::string_view name, bool question) {
    // Inside a [[Question]] table only the per-question keys are candidates, without the table's
    // name. Elsewhere the record-wide names are, together with the full Question.N form of the
    // others.
    std::vector<std::string> names;
    for (const auto& f : RecordFields())
        if (PerQuestion(f) == question) names.push_back(question ? f.key : f.name);
        else if (!question) names.push_back(QuestionTable + ".N." + f.key);
    if (name.size() > 40) return SafeForMessage(name) + ": unknown key (plixconf --help lists them)";  // none so long
    // A typing slip: a third of the name's letters at most, and at least one.
    const size_t most = std::max<size_t>(1, name.size() / 3);
    // Starts one past the limit, so names at just that distance are gathered too, and the test
    // after the loop drops them. A name of seven letters has a limit of 2 and starts at 3.
    size_t best = most + 1;
    std::vector<std::string> nearest;
    for (auto candidate : names) {
        std::string shown = candidate;
        if (const size_t n = candidate.find(".N."); n != std::string::npos) {
            // Question.N.Key is near when the rest is; N as given, written as --help writes it.
            const size_t dot1 = name.find('.'), dot2 = name.rfind('.');
            if (dot1 == std::string_view::npos || dot1 == dot2) continue;
            const auto number = WholeNumber(name.substr(dot1 + 1, dot2 - dot1 - 1));
            // The number is compared as typed but shown corrected. "Question.99.Text" is measured
            // against "Question.99.Text", distance 0, and the suggestion reads "Question.N.Text"
            // because 99 is no question. A number in range is shown itself.
            const std::string n1 = number && *number >= 1 && *number <= QuestionCount ? std::to_string(*number) : "N";
            shown = candidate.substr(0, n + 1) + n1 + candidate.substr(n + 2);
            candidate = candidate.substr(0, n + 1) + std::string(name.substr(dot1 + 1, dot2 - dot1 - 1)) +
                        candidate.substr(n + 2);
        }
        const size_t d = Distance(name, candidate);
        // A nearer name throws out those gathered before it; names equally near are all kept, in
        // field order.
        if (d < best) best = d, nearest.clear();
        if (d == best) nearest.push_back(shown);
    }
    std::string out = SafeForMessage(name) + ": unknown key";
    if (nearest.empty() || best > most) return out + " (plixconf --help lists them)";
    out += "; did you mean ";
    // Two names are joined as "A or B", three as "A, B or C".
    for (size_t i = 0; i < nearest.size(); ++i)
        out += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    return out + "?";
}

// Byte 0 is answered here and not by the table, so a NUL stays U+0000 and can be written and read
// back as itself.
char32_t Cp437CodePoint(uint8_t byte) { return byte == 0 ? 0 : Cp437ToUnicode(byte); }

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) AppendUtf8(out, Cp437CodePoint(static_cast<uint8_t>(c)));
    return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8, char32_t* bad) {
    std::string out;
    // NextUtf8 moves i past the character it reads, so the loop has no step of its own. bad is
    // written only on a refusal and is left alone when the whole text converts.
    for (size_t i = 0; i < utf8.size();) {
        const auto cp = NextUtf8(utf8, i);
        if (!cp) {
            if (bad) *bad = 0;
            return std::nullopt;
        }
        const auto b = Cp437FromUnicode(*cp);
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
        // Bytes 0x01 to 0x1F and 0x7F have turned into their glyphs here, so NUL is the only
        // control code left that needs an escape. 0xFF arrives as U+00A0.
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

bool LooksLikeTomlText(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<uint8_t>(bytes[i]) < 9) return false;
        if (!NextUtf8(bytes, i)) {
            if (bytes.size() - i >= 4) return false;
            break;  // cut off where the reading stopped
        }
    }
    // As long as a record with no byte below 9: no record (its one-character
    // fields' length bytes are 0 or 1), so a text with a slip in its first line.
    if (bytes.size() >= ConfigRecordSize) return true;
    size_t i = 0;
    for (;;) {  // the first line that is not blank
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r')) ++i;
        if (i >= bytes.size()) return false;
        if (bytes[i] != '\n') break;
        ++i;
    }
    if (bytes[i] == '#' || bytes[i] == '[') return true;
    // A key: bare or quoted parts joined by dots, then "=".
    auto bare = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
    for (;;) {
        const size_t start = i;
        if (i < bytes.size() && (bytes[i] == '"' || bytes[i] == '\'')) {
            const char quote = bytes[i++];
            while (i < bytes.size() && bytes[i] != quote && bytes[i] != '\n') i += bytes[i] == '\\' && quote == '"' ? 2 : 1;
            if (i >= bytes.size() || bytes[i] != quote) return false;
            ++i;
        } else {
            while (i < bytes.size() && bare(bytes[i])) ++i;
            if (i == start) return false;
        }
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
        if (i < bytes.size() && bytes[i] == '=') return true;
        if (i >= bytes.size() || bytes[i] != '.') return false;
        ++i;
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    }
}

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
        out += '\n';
        out += KeyComment(*k.field, k.question);
        out += (PerQuestion(*k.field) ? k.field->key : k.field->name);
        out += " = ";
        out += TextValue(GetField(r, *k.field, k.question));
        out += '\n';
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
            // Both keys make the line, so the message names both, whichever was given.
            const FieldKey lengthKey{&Field(FieldId::AnswerLength), q};
            errors.push_back(where + QuestionTable + "." + std::to_string(q) + ": a " + std::to_string(length) +
                             "-character text leaves room for an answer of " + std::to_string(LongestAnswer(length)) +
                             ", not " + std::to_string(answer) + ": shorten the text or set " + KeyName(lengthKey) +
                             "=" + std::to_string(LongestAnswer(length)));
        }
    }
    if (errors.size() != before) return false;
    r = next;
    return true;
}

bool ImportText(ConfigRecord& r, std::string_view text, const std::string& name, std::vector<std::string>& errors) {
    const std::string source = SafeForMessage(name);  // the file's name as every message quotes it
    // This has to stay ahead of toml::parse, so that text refused here never reaches the parser.
    if (auto refused = RefuseBeforeParsing(text, source)) {
        errors.push_back(*refused);
        return false;
    }
    toml::table doc;
    try {
        doc = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        errors.push_back(source + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                         SafeForMessage(e.description(), 160));
        return false;
    } catch (const TomlLibraryFault& e) {
        errors.push_back(source + ": not TOML that can be read (the TOML library's check " + e.what() + " failed)");
        return false;
    }

    std::vector<Change> changes;
    // Problems are gathered and not returned at once, so one run reports every value that cannot
    // be read.
    auto take = [&](const FieldKey& k, const toml::node& n) {
        std::string error;
        if (auto v = ReadNode(*k.field, n, error))
            changes.push_back({k, *v, Where(source, n)});
        else
            errors.push_back(Where(source, n) + KeyName(k) + ": " + error);
    };

    // The library keeps a table's keys sorted, so messages follow the order of the names and not
    // of the lines.
    for (const auto& [name, node] : doc) {
        if (name.str() == QuestionTable) {
            const auto* list = node.as_array();
            // Inline tables in an ordinary array pass as well; an array that mixes tables with
            // other values does not.
            if (!list || !list->is_array_of_tables()) {
                errors.push_back(Where(source, node) + QuestionTable + ": " + TomlTypeName(node) +
                                 " given; allowed: [[Question]] tables");
                continue;
            }
            if (list->size() > static_cast<size_t>(QuestionCount)) {
                // Points at the first table too many: with ten questions, index 10 is the eleventh
                // table.
                errors.push_back(Where(source, *list->get(static_cast<size_t>(QuestionCount))) + QuestionTable +
                                 ": " + std::to_string(list->size()) + " tables given; allowed: at most " +
                                 std::to_string(QuestionCount));
                continue;
            }
            for (size_t i = 0; i < list->size(); ++i) {
                // The table's position decides the question: the first table is question 1.
                const int q = static_cast<int>(i) + 1;
                for (const auto& [key, value] : *list->get(i)->as_table()) {
                    if (const auto* f = FindField(key.str(), true))
                        take({f, q}, value);
                    else
                        errors.push_back(Where(source, value) + QuestionTable + "." + std::to_string(q) + "." +
                                         UnknownKey(key.str(), true));
                }
            }
            continue;
        }
        if (const auto* f = FindField(name.str(), false))
            take({f, 0}, node);
        else
            errors.push_back(Where(source, node) + UnknownKey(name.str()));
    }
    // Stops before any rule is judged, with r untouched. The caller must pass errors empty, since
    // a message already in it would also end the import here.
    if (!errors.empty()) return false;
    return ApplyChanges(r, changes, errors);
}

std::optional<FieldValue> ParsePlainValue(const FieldKey& k, std::string_view text, std::string& error) {
    const FieldDef& f = *k.field;
    FieldValue v;
    v.kind = f.kind;
    switch (f.kind) {
    case FieldKind::Text: return WordsAsYesNo(f, TextValueOf(text, error));
    case FieldKind::Integer: {
        // A leading "+" where the screen's value prompt takes one.
        if (const auto n = WholeNumber(text, TypedAtValuePrompt(f))) {
            v.number = static_cast<int>(*n);
            return v;
        }
        error = "\"" + SafeForMessage(text) + "\" is not a whole number; allowed " + std::to_string(f.min) + ".." +
                std::to_string(f.max);
        return std::nullopt;
    }
    case FieldKind::Boolean:
        if (const auto yes = YesNoWord(text)) {
            v.flag = *yes;
            return v;
        }
        break;
    }
    error = "\"" + SafeForMessage(text) + "\" does not read as true, false, yes or no";
    return std::nullopt;
}

std::vector<std::string> CheckRecord(const ConfigRecord& r) {
    std::vector<std::string> found;
    for (const auto& k : AllKeys()) {
        const FieldValue v = GetField(r, *k.field, k.question);
        // Letter case is the screens' tidying, which set and import do too: the door takes either.
        if (k.field->id == FieldId::AllowBlank) {
            if (const auto why = RefuseBooleanByte(r.AllowBlank[k.question - 1]))
                found.push_back(KeyName(k) + ": " + *why);
        } else if (const auto bytes = v.kind == FieldKind::Text ? RefuseBytes(*k.field, v.text) : std::vector<std::string>();
                   !bytes.empty()) {
            // Every byte named with its place: the first alone would hide the rest.
            std::string why;
            for (const auto& b : bytes) why += (why.empty() ? "" : "; ") + b;
            found.push_back(Finding(k, v, why));
        } else if (const auto why = RefuseStored(*k.field, v)) {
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
        if (x != y) out.push_back(KeyName(k) + ": " + Quoted(x, k.field) + " -> " + Quoted(y, k.field));
    }
    return out;
}
