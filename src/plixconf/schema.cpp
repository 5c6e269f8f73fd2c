/*
 * Builds the JSON Schema as a tree of Json values and turns it into text in one pass at the end.
 * SchemaText walks the table from RecordFields() once, and FieldSchema makes each field's object,
 * taking its limits and patterns from the table. Strings are escaped when their node is made, so
 * Write only adds brackets, commas and indentation. Object members keep the order of the Add
 * calls, and so the table's order.
 */
#include "plixconf/schema.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "config/fields.h"
#include "pc/utf8.h"
#include "plixconf/text_form.h"

namespace {

// Declared ahead because Json holds a vector of Member while Member holds a Json by value; a
// vector member may name a type that is completed later.
struct Member;

// A JSON value kept in the order it is built. (Its members are a struct of
// their own: a std::pair may not hold the type still being defined.)
struct Json {
    enum Kind { Plain, Object, Array } kind = Plain;
    std::string plain;  // a number, true, false or a string already written
    std::vector<Member> members;
    std::vector<Json> items;

    // No search for an existing key: adding the same key twice writes it twice.
    Json& Add(const std::string& key, Json v);
};

struct Member {
    std::string key;
    Json value;
};

// Defined below Member because push_back needs the complete type. The returned reference lets
// calls chain, even on a temporary, whose content is copied out before the full expression ends.
Json& Json::Add(const std::string& key, Json v) {
    members.push_back({key, std::move(v)});
    return *this;
}

// A JSON string of UTF-8 text, in ASCII: every other character as \uXXXX.
std::string Quote(std::string_view utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        // The loop has no step of its own: NextUtf8 moves i. What it cannot read becomes U+FFFD,
        // so the output stays valid JSON.
        const char32_t cp = NextUtf8(utf8, i).value_or(0xFFFD);
        if (cp == '"' || cp == '\\') out += '\\', out += static_cast<char>(cp);
        else if (cp >= 0x20 && cp < 0x7F) out += static_cast<char>(cp);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(cp));  // every glyph is in the BMP
            out += hex;
        }
    }
    return out + "\"";
}

// The one place where a value is quoted, so pass raw text; text already quoted would be escaped
// twice.
Json String(std::string_view utf8) { return {Json::Plain, Quote(utf8), {}, {}}; }
Json Number(long n) { return {Json::Plain, std::to_string(n), {}, {}}; }
Json Bool(bool b) { return {Json::Plain, b ? "true" : "false", {}, {}}; }
// The schema's "type" may be one name or a list: {"integer"} gives a plain string, {"integer",
// "string"} an array.
Json Types(std::initializer_list<const char*> names) {
    if (names.size() == 1) return String(*names.begin());
    Json a{Json::Array, {}, {}, {}};
    for (const char* n : names) a.items.push_back(String(n));
    return a;
}

// The caller has already written the indentation and key before v, so only lines after the first
// are padded: pad for the children, end for the closing bracket. At depth 0 these are two spaces
// and none. An empty container stays on one line, as [] or {}.
void Write(const Json& v, std::string& out, int depth) {
    const std::string pad(static_cast<size_t>(depth + 1) * 2, ' '), end(static_cast<size_t>(depth) * 2, ' ');
    switch (v.kind) {
    case Json::Plain: out += v.plain; return;
    case Json::Array:
        out += "[";
        for (size_t i = 0; i < v.items.size(); ++i) {
            out += (i ? ",\n" : "\n") + pad;
            Write(v.items[i], out, depth + 1);
        }
        out += v.items.empty() ? "]" : "\n" + end + "]";
        return;
    case Json::Object:
        out += "{";
        for (size_t i = 0; i < v.members.size(); ++i) {
            out += (i ? ",\n" : "\n") + pad + Quote(v.members[i].key) + ": ";
            Write(v.members[i].value, out, depth + 1);
        }
        out += v.members.empty() ? "}" : "\n" + end + "}";
        return;
    }
}

// A character of a pattern's class: ASCII by its code (no engine reads it
// as an operator), any other as itself.
std::string ClassChar(char32_t cp) {
    if (cp >= 0x80) {
        std::string s;
        AppendUtf8(s, cp);
        return s;
    }
    // Characters such as "]", "-" and "^" would otherwise change the class. "]" becomes \x5d,
    // whose backslash Quote later doubles for JSON.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(cp));
    return hex;
}

// A character outside the field's stored set, as the text spells it: the
// text's characters are the code page's glyphs of the stored bytes.
std::string OutsideSet(CharSet set) {
    std::vector<char32_t> glyphs;
    for (int b = 0; b < 256; ++b)
        if (InCharSet(set, static_cast<uint8_t>(b))) glyphs.push_back(Cp437CodePoint(static_cast<uint8_t>(b)));
    // Runs are sought by code point, and the code page has another order: byte 0x81 is U+00FC, but
    // 0x82 is U+00E9.
    std::sort(glyphs.begin(), glyphs.end());
    std::string cls = "[^";
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i;
        while (j + 1 < glyphs.size() && glyphs[j + 1] == glyphs[j] + 1) ++j;
        cls += ClassChar(glyphs[i]);
        // A run of three or more becomes a range, A to C as \x41-\x43; a run of two is just both
        // characters, \x41\x42.
        if (j > i) cls += (j > i + 1 ? "-" : "") + ClassChar(glyphs[j]);
        i = j + 1;
    }
    return cls + "]";
}

// The alternatives matching the decimal numbers from a to b, both of the same number of digits.
std::vector<std::string> SameLengthRange(const std::string& a, const std::string& b) {
    if (a.empty()) return {""};
    if (a == b) return {a};
    auto any = [](size_t n) { return n == 0 ? std::string() : n == 1 ? "[0-9]" : "[0-9]{" + std::to_string(n) + "}"; };
    const size_t rest = a.size() - 1;
    std::vector<std::string> out;
    // A shared first digit is put before each alternative of the remaining digits; every recursion
    // works on shorter strings. Needs a <= b.
    if (a[0] == b[0]) {
        for (const auto& r : SameLengthRange(a.substr(1), b.substr(1))) out.push_back(a[0] + r);
        return out;
    }
    // Up to three parts: the rest of the first digit's block, the whole blocks between, and the
    // start of the last. From 12 to 75 this gives 1[2-9], [2-6][0-9] and 7[0-5].
    char low = a[0], high = b[0];
    if (a.substr(1) != std::string(rest, '0')) {
        for (const auto& r : SameLengthRange(a.substr(1), std::string(rest, '9'))) out.push_back(a[0] + r);
        ++low;
    }
    const bool highWhole = b.substr(1) == std::string(rest, '9');
    if (!highWhole) --high;
    // No whole block may be left: for 19 to 21 low is 2 and high is 1, so only 19 and 2[0-1] come
    // out.
    if (low <= high)
        out.push_back((low == high ? std::string(1, low) : "[" + std::string(1, low) + "-" + high + "]") + any(rest));
    if (!highWhole)
        for (const auto& r : SameLengthRange(std::string(rest, '0'), b.substr(1))) out.push_back(b[0] + r);
    return out;
}

// A whole number from lo to hi (0 <= lo), leading zeros taken: what WholeNumber and the range take.
std::string NumberPattern(int lo, int hi) {
    std::string alternatives;
    // One round for each digit count, since SameLengthRange needs equal lengths. 5 to 120 splits
    // into 5-9, 10-99 and 100-120, giving [5-9]|[1-9][0-9]|1[0-1][0-9]|120. Keep hi below
    // 100000000: after the nine-digit round, the next last would not fit a 32-bit int.
    for (int digits = 1, first = 0, last = 9; first <= hi; ++digits, first = last + 1, last = last * 10 + 9) {
        if (last < lo) continue;
        for (const auto& a : SameLengthRange(std::to_string(std::max(lo, first)), std::to_string(std::min(hi, last))))
            alternatives += (alternatives.empty() ? "" : "|") + a;
    }
    // The parentheses make both anchors hold for every alternative. With lo at 0, "00" still
    // matches, as 0* gives one zero back to the group.
    return "^0*(" + alternatives + ")$";
}

// A word in any letter case: "[Nn][Oo]".
std::string AnyCase(std::string_view word) {
    std::string out;
    for (const char c : word) {
        // Only a to z gets a class; anything else stands as itself, so words must come in small
        // letters and without pattern operators.
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        out += upper == c ? std::string(1, c) : std::string("[") + upper + c + "]";
    }
    return out;
}

// The kind decides, not the form: a yes-or-no or number kept as Text gives a string, which its
// type list also takes. Text is converted because Quote reads UTF-8.
Json DefaultJson(const FieldValue& v) {
    switch (v.kind) {
    case FieldKind::Text: return String(Cp437ToUtf8(v.text));
    case FieldKind::Integer: return Number(v.number);
    case FieldKind::Boolean: return Bool(v.flag);
    }
    return {};
}

// The setting's help text, as F1 gives it, and what the text takes beyond the screens.
std::string Description(const FieldDef& f) {
    std::string d = std::string(f.label) + ": " + f.meaning + " Allowed: " + AllowedText(f) + ".";
    if (f.form == TextForm::YesNo) d += " A text may give true or false, or the words in any letter case; \"Yes\" or \"No\" is stored.";
    if (f.form == TextForm::Number) d += " A text may give an integer, stored as plain decimal; a string is kept as given.";
    if (f.letterCase != LetterCase::AsTyped && f.kind == FieldKind::Text && f.form == TextForm::Free)
        d += " Small letters are taken and stored as the screens store them.";
    // The schema's keywords judge each property alone and cannot limit a sum of two, so the rule
    // is given in words; ApplyChanges enforces it.
    if (f.id == FieldId::QuestionText || f.id == FieldId::AnswerLength)
        d += " Beyond this schema: the question's text and answer length together fit in " +
             std::to_string(QuestionLineWidth) + " columns.";
    return d;
}

// In a text field's "not", the type is needed beside the pattern: a pattern holds for any value
// that is not a string, so alone it would refuse every boolean or integer.
Json FieldSchema(const FieldDef& f, bool sameDefault) {
    Json s{Json::Object, {}, {}, {}};
    s.Add("description", String(Description(f)));
    switch (f.kind) {
    case FieldKind::Boolean: s.Add("type", Types({"boolean"})); break;
    case FieldKind::Integer:
        s.Add("type", Types({"integer"})).Add("minimum", Number(f.min)).Add("maximum", Number(f.max));
        break;
    case FieldKind::Text:
        switch (f.form) {
        case TextForm::YesNo: {
            std::string words;
            for (const auto* list : {&YesWords, &NoWords})
                for (const auto w : *list) words += (words.empty() ? "" : "|") + AnyCase(w);
            s.Add("type", Types({"boolean", "string"})).Add("pattern", String("^(" + words + ")$"));
            break;
        }
        case TextForm::Number:
            // The limits judge only an integer and the pattern only a string, so the two forms do
            // not disturb each other.
            s.Add("type", Types({"integer", "string"})).Add("minimum", Number(f.min)).Add("maximum", Number(f.max));
            s.Add("pattern", String(NumberPattern(f.min, f.max)));
            break;
        case TextForm::OneOf: {
            std::string cls;
            // Choices enter the class unescaped, so they must hold no "]", "\" or "^", nor a "-"
            // between others. "YN" with Capitals gives ^[YyNn]?$, where the "?" admits an empty
            // string.
            for (const char* c = f.choices; *c; ++c) {
                cls += *c;
                if (f.letterCase == LetterCase::Capitals && *c >= 'A' && *c <= 'Z') cls += static_cast<char>(*c - 'A' + 'a');
            }
            s.Add("type", Types({"string"})).Add("pattern", String("^[" + cls + "]?$"));
            break;
        }
        case TextForm::Free: s.Add("type", Types({"string"})); break;
        }
        // A yes-or-no's words are longer than what is stored; its pattern says them.
        if (f.form != TextForm::YesNo) s.Add("maxLength", Number(f.maxLength));
        // Not a pattern anchored at both ends: some engines let "$" match before a final newline.
        s.Add("not", Json{Json::Object, {}, {}, {}}
                         .Add("type", Types({"string"}))
                         .Add("pattern", String(OutsideSet(f.stored))));
        break;
    }
    // One schema serves all questions, so a default that differs between them is left out here and
    // appears only in the question array's default.
    if (sameDefault) s.Add("default", DefaultJson(DefaultValue(f, 1)));
    return s;
}

}  // namespace

std::string SchemaText() {
    Json top{Json::Object, {}, {}, {}}, props{Json::Object, {}, {}, {}}, questionProps{Json::Object, {}, {}, {}};
    Json defaults{Json::Array, {}, {}, {}};
    // One empty object per question, made first because the loop below goes field by field and
    // adds to every question's object in turn.
    for (int q = 1; q <= QuestionCount; ++q) defaults.items.push_back({Json::Object, {}, {}, {}});
    for (const auto& f : RecordFields()) {
        if (!PerQuestion(f)) {
            props.Add(f.name, FieldSchema(f, true));
            continue;
        }
        bool same = true;
        for (int q = 1; q <= QuestionCount; ++q) {
            same = same && DefaultValue(f, q) == DefaultValue(f, 1);
            defaults.items[static_cast<size_t>(q - 1)].Add(f.key, DefaultJson(DefaultValue(f, q)));
        }
        questionProps.Add(f.key, FieldSchema(f, same));
    }
    // Add takes its value as a copy, so questionProps and defaults must be complete by now, and
    // props before it goes into top; later additions would not show.
    Json question{Json::Object, {}, {}, {}};
    question.Add("type", Types({"object"})).Add("additionalProperties", Bool(false)).Add("properties", questionProps);
    props.Add(QuestionTable,
              Json{Json::Object, {}, {}, {}}
                  .Add("description", String("The questions 1 to " + std::to_string(QuestionCount) +
                                             ", in order; a question not given keeps its values."))
                  .Add("type", Types({"array"}))
                  .Add("maxItems", Number(QuestionCount))
                  .Add("items", question)
                  .Add("default", defaults));
    top.Add("$schema", String("http://json-schema.org/draft-07/schema#"))
        .Add("title", String("plix.toml"))
        .Add("description", String("CONFIG.PX of the new-user questionnaire door as text (plixconf export); "
                                   "plixconf import takes it back, and a key left out keeps its value."))
        .Add("type", Types({"object"}))
        .Add("additionalProperties", Bool(false))
        .Add("properties", props);
    std::string out;
    Write(top, out, 0);
    return out + "\n";
}
