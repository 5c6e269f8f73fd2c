/*
 * Describes the fields of ConfigRecord in one constant table of offsets, prompts and limits, and
 * works on the record's raw bytes through that table. Field and FindField pick a row, At turns the
 * row and a question number into an address, and GetField and PutField move a value between those
 * bytes and a FieldValue. PutField checks nothing, so a new value goes through TidyValue and then
 * RefuseValue or RefuseStored before it is put. The wording functions build their messages from
 * the same rows, so a changed limit also changes the text that states it. NormaliseRecord works on
 * a whole record at once and mends it instead of refusing. The code keeps no changeable state of
 * its own; the record belongs to the caller.
 */
#include "config/fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "pc/cp437.h"

namespace {
using K = FieldKind;
using C = CharSet;
using L = LetterCase;
using T = TextForm;

// Distance from one question's text to the next: the ten Str255 lie back to back, so question 3
// starts two strides after Q.
constexpr size_t TextStride = sizeof(Str255);
constexpr size_t Q = offsetof(ConfigRecord, QuestionText);

// Offsets come from the struct itself, so a row follows its member if the record's layout is
// changed.
#define PX_AT(member) offsetof(ConfigRecord, member)

// One line per field. A new field or a changed range is a change here.
constexpr std::array<FieldDef, FieldCount> Table = {{
    {FieldId::NewUserScreen, "NewUserScreen", nullptr, K::Text, PX_AT(NewUserScreen), 0, "New User Screen",
     "Path to the Ansi/Ascii Screen to Show New Users once Questions are answered.",
     "The ANSI/ASCII screen the door shows a new user once the questions are answered; empty for none.",
     24, C::Printable, L::Capitals, C::Printable, 24, T::Free, nullptr, 0, 0},
    {FieldId::RAConfigPath, "RAConfigPath", nullptr, K::Text, PX_AT(RAConfigPath), 0, "Path to CONFIG.RA",
     "Path to your Remote Access <tm> Configuration Files.",
     "Where the door finds the Remote Access configuration files (CONFIG.RA).",
     24, C::Printable, L::Capitals, C::Printable, 24, T::Free, nullptr, 0, 0},
    {FieldId::AnswerPath, "AnswerPath", nullptr, K::Text, PX_AT(AnswerPath), 0, "Path to write Answers",
     "Path to write *.LOG Answers to (when specified).",
     "Where the door writes the *.LOG files holding the new users' answers.",
     24, C::Printable, L::Capitals, C::Printable, 24, T::Free, nullptr, 0, 0},
    {FieldId::OriginLine, "OriginLine", nullptr, K::Text, PX_AT(OriginLine), 0, "Origin Line",
     "Origin to be inserted into Any Messages",
     "The origin line the door puts into every message it posts.",
     60, C::Printable, L::AsTyped, C::DoorText, 60, T::Free, nullptr, 0, 0},
    {FieldId::AnswerArea, "AnswerArea", nullptr, K::Integer, PX_AT(AnswerArea), 0, "Message Area to post Answers",
     "Message Area to post the New Users' Answers in (1 to 200).",
     "The message area the door posts each new user's answers in.",
     3, C::Integer, L::AsTyped, C::Printable, 0, T::Free, nullptr, 1, 200},
    {FieldId::NewUserArea, "NewUserArea", nullptr, K::Integer, PX_AT(NewUserArea), 0,
     "Area to Post message to new users", "Area to post your message to New Users in (0 to Disable).",
     "The message area the door posts its message to a new user in; 0 sends no message.",
     3, C::Integer, L::AsTyped, C::Printable, 0, T::Free, nullptr, 0, 200},
    {FieldId::FlagSet, "FlagSet", nullptr, K::Text, PX_AT(FlagSet), 0, "Flag Set for New User",
     "Flag Set to be Used (A..D) and turned off for New Users. (Blank for None)",
     "The flag set (A to D) of the flag the door turns off for a new user; empty for none.",
     1, C::Printable, L::Capitals, C::Printable, 1, T::OneOf, "ABCD", 0, 0},
    {FieldId::FlagNumber, "FlagNumber", nullptr, K::Text, PX_AT(FlagNumber), 0, "Flag ## For New User",
     "Flag ## to be Used (1..8) and turned off for New Users. (Blank for None)",
     "The number (1 to 8) of the flag the door turns off for a new user; empty for none.",
     1, C::Number, L::AsTyped, C::Printable, 1, T::OneOf, "12345678", 0, 0},
    {FieldId::AllowCancel, "AllowCancel", nullptr, K::Text, PX_AT(AllowCancel), 0, "Allow cancelling",
     "Whether or not the user can skip the questionnaire totally.",
     "Whether a new user may skip the questionnaire altogether.",
     3, C::Printable, L::FirstCapital, C::Printable, 3, T::YesNo, nullptr, 0, 0},
    {FieldId::SecurityLevel, "SecurityLevel", nullptr, K::Text, PX_AT(SecurityLevel), 0, "Security Level",
     "Security Level to adjust new user to.",
     "The security level the door gives a new user.",
     5, C::Number, L::AsTyped, C::Printable, 5, T::Number, nullptr, 1, 64000},
    {FieldId::BackColour, "BackColour", nullptr, K::Integer, PX_AT(BackColour), 0, "Background Colour", nullptr,
     "The background colour of the door's question screen (0 black ... 7 light grey).",
     1, C::Integer, L::AsTyped, C::Printable, 0, T::Free, nullptr, 0, 7},
    {FieldId::ForeColour, "ForeColour", nullptr, K::Integer, PX_AT(ForeColour), 0, "Foreground Colour", nullptr,
     "The colour of the door's questions and their frame (0 black ... 15 white).",
     2, C::Integer, L::AsTyped, C::Printable, 0, T::Free, nullptr, 0, 15},
    {FieldId::AnswerColour, "AnswerColour", nullptr, K::Integer, PX_AT(AnswerColour), 0, "Answer's Foreground",
     nullptr, "The colour of the answers a new user types (0 black ... 15 white).",
     2, C::Integer, L::AsTyped, C::Printable, 0, T::Free, nullptr, 0, 15},
    {FieldId::HighBackColour, "HighBackColour", nullptr, K::Integer, PX_AT(HighBackColour), 0,
     "Highlighted Background", nullptr,
     "The background colour of the door's highlighted text (0 black ... 7 light grey).",
     1, C::Integer, L::AsTyped, C::Printable, 0, T::Free, nullptr, 0, 7},
    {FieldId::HighForeColour, "HighForeColour", nullptr, K::Integer, PX_AT(HighForeColour), 0,
     "Highlighted Foreground", nullptr, "The colour of the door's highlighted text (0 black ... 15 white).",
     2, C::Integer, L::AsTyped, C::Printable, 0, T::Free, nullptr, 0, 15},
    {FieldId::QuestionText, "QuestionText", "Text", K::Text, Q, TextStride, "Question",
     "Question to be Displayed to The User.",
     "The question the door shows a new user; its answer is typed after it on the same line.",
     39, C::Printable, L::FirstCapital, C::DoorText, 39, T::Free, nullptr, 0, 0},
    {FieldId::AllowBlank, "AllowBlank", "AllowBlank", K::Boolean, PX_AT(AllowBlank), 1, "Allow Blanks",
     "Whether or not the Question may be Skipped (Enter \"Yes\" or \"No\")",
     "Whether a new user may leave the answer to the question empty.",
     3, C::Printable, L::FirstCapital, C::Printable, 0, T::Free, nullptr, 0, 0},
    {FieldId::AnswerLength, "AnswerLength", "AnswerLength", K::Integer, PX_AT(AnswerLength), 2, "Ans. Length",
     "Length allowed for the user to answer the question.",
     "How many characters the door lets a new user type as the answer.",
     2, C::Number, L::AsTyped, C::Printable, 0, T::Free, nullptr, -9, 99},
}};

#undef PX_AT

// Field uses the id as an index without searching, so a row out of place would hand out another
// field's offset and limits. The check runs at compile time, from the static_assert in
// RecordFields.
constexpr bool InTableOrder() {
    for (int i = 0; i < FieldCount; ++i)
        if (static_cast<int>(Table[static_cast<size_t>(i)].id) != i) return false;
    return true;
}

// Changes only a to z; accented CP437 letters and all other bytes come back as they are.
char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Address of a field's first byte. Question numbers count from 1 and are clamped, so 0 gives the
// first question and 11 the tenth, and the address stays inside the array. For AnswerLength,
// stride 2, question 3 lies 4 bytes past the offset. A field that is not per question ignores the
// number.
const uint8_t* At(const ConfigRecord& r, const FieldDef& f, int question) {
    const size_t q = PerQuestion(f) ? static_cast<size_t>(question < 1 ? 0 : question > 10 ? 9 : question - 1) : 0;
    return reinterpret_cast<const uint8_t*>(&r) + f.offset + q * f.stride;
}

// Puts quotes around the bytes without escaping any inside them, so the result is for messages and
// not for text to be parsed again.
std::string Quoted(std::string_view bytes) { return "\"" + std::string(bytes) + "\""; }

// Why a byte is not stored, in words that name it.
std::string ByteTrouble(uint8_t b);
}  // namespace

std::span<const FieldDef> RecordFields() {
    static_assert(InTableOrder(), "the table lists the fields in FieldId order");
    return Table;
}

const FieldDef& Field(FieldId id) { return Table[static_cast<size_t>(id)]; }

// With question set, the per-question rows are compared by their short key, otherwise the other
// rows by their name. "Text" is therefore found only with question set, and "QuestionText" not at
// all. The PerQuestion test has to come first: the other rows have a null key, which must not be
// made into a string_view.
const FieldDef* FindField(std::string_view name, bool question, bool anyCase) {
    auto same = [anyCase](std::string_view a, std::string_view b) { return anyCase ? SameNoCase(a, b) : a == b; };
    for (const auto& f : Table)
        if (PerQuestion(f) == question && same(name, question ? f.key : f.name)) return &f;
    return nullptr;
}

// Only the integer prompt types the integer set.
bool TypedAtValuePrompt(const FieldDef& f) { return f.typed == CharSet::Integer; }

// Builds the input mask, one sign per column: SecurityLevel gives "#####", FlagSet "!",
// AllowCancel "!**". The digit set is tested first because those rows say AsTyped and would
// otherwise get stars.
std::string ScreenPicture(const FieldDef& f) {
    if (f.typed == CharSet::Number) return std::string(static_cast<size_t>(f.width), '#');
    switch (f.letterCase) {
    case LetterCase::Capitals: return std::string(static_cast<size_t>(f.width), '!');
    // Needs a width of at least 1; width 0 would turn the count of stars into a huge size.
    case LetterCase::FirstCapital: return "!" + std::string(static_cast<size_t>(f.width - 1), '*');
    case LetterCase::AsTyped: break;
    }
    return std::string(static_cast<size_t>(f.width), '*');
}

// Reads what is stored without judging it, so a record from disk may give a text longer than
// maxLength or a number out of range.
FieldValue GetField(const ConfigRecord& r, const FieldDef& f, int question) {
    const uint8_t* p = At(r, f, question);
    FieldValue v;
    v.kind = f.kind;
    switch (f.kind) {
    // The length byte comes first and cannot exceed 255, so the copy stays inside the Str255
    // whatever the file held.
    case FieldKind::Text: v.text = std::string(reinterpret_cast<const char*>(p + 1), p[0]); break;
    // Low byte first on any machine, then read as signed: 2C 01 gives 300, FF FF gives -1.
    case FieldKind::Integer: v.number = static_cast<int16_t>(p[0] | (p[1] << 8)); break;
    // Any byte but 0 reads as true, so a stored 2 no longer shows in the value; RefuseBooleanByte
    // judges the raw byte instead.
    case FieldKind::Boolean: v.flag = p[0] != 0; break;
    }
    return v;
}

// Stores without checking range, characters or form. The value must be of the field's own kind,
// since the row's kind decides which member of v is used.
void PutField(ConfigRecord& r, const FieldDef& f, int question, const FieldValue& v) {
    auto* p = const_cast<uint8_t*>(At(r, f, question));
    switch (f.kind) {
    case FieldKind::Text: {
        // Only the length and the characters: the bytes behind stay as they were.
        const size_t n = std::min<size_t>(v.text.size(), 255);
        p[0] = static_cast<uint8_t>(n);
        std::memcpy(p + 1, v.text.data(), n);
        break;
    }
    case FieldKind::Integer: {
        // Keeps the low 16 bits: -9 becomes FFF7 and is stored as F7 FF, which GetField reads back
        // as -9.
        const auto u = static_cast<uint16_t>(v.number);
        p[0] = static_cast<uint8_t>(u & 0xFF);
        p[1] = static_cast<uint8_t>(u >> 8);
        break;
    }
    case FieldKind::Boolean: p[0] = v.flag ? 1 : 0; break;
    }
}

// Gives direct access to the string inside r, valid as long as r is. The row must be a Text field;
// the cast does not check it.
Str255& TextField(ConfigRecord& r, const FieldDef& f, int question) {
    return *reinterpret_cast<Str255*>(const_cast<uint8_t*>(At(r, f, question)));
}

// As TextField, but for rows of kind Integer only.
Int16LE& IntegerField(ConfigRecord& r, const FieldDef& f, int question) {
    return *reinterpret_cast<Int16LE*>(const_cast<uint8_t*>(At(r, f, question)));
}

// The field's whole storage, not just its value: for a text this includes the bytes behind its
// current length, so two equal texts may still differ here.
std::span<const uint8_t> FieldBytes(const ConfigRecord& r, const FieldDef& f, int question) {
    const size_t size = f.kind == FieldKind::Text ? sizeof(Str255) : f.kind == FieldKind::Integer ? sizeof(Int16LE) : 1;
    return {At(r, f, question), size};
}

std::span<uint8_t> FieldBytes(ConfigRecord& r, const FieldDef& f, int question) {
    // as_const picks the read-only overload; without it this function would call itself without
    // end.
    const std::span<const uint8_t> bytes = FieldBytes(std::as_const(r), f, question);
    return {const_cast<uint8_t*>(bytes.data()), bytes.size()};
}

// The default record is built once, on the first call, and kept for later ones.
FieldValue DefaultValue(const FieldDef& f, int question) {
    static const ConfigRecord defaults = DefaultConfig();
    return GetField(defaults, f, question);
}

// Applies the letter case the row asks for and changes nothing else, so the result may still be
// refused. For FlagSet "a" becomes "A", while "x" becomes "X" and is left for RefuseStored to turn
// down.
FieldValue TidyValue(const FieldDef& f, const FieldValue& v) {
    FieldValue out = v;
    if (f.kind != FieldKind::Text) return out;
    if (f.form == TextForm::YesNo) {
        // A Yes/No field takes any spelling of the two words, so "yES" becomes "Yes" and "NO"
        // becomes "No". Another word such as "maybe" comes back unchanged, to be refused later.
        if (SpellsYes(out.text)) return out.text = "Yes", out;
        if (SameNoCase(out.text, "No")) out.text = "No";
        return out;
    }
    if (f.letterCase == LetterCase::Capitals)
        for (char& c : out.text) c = Capital(c);
    else if (f.letterCase == LetterCase::FirstCapital && !out.text.empty())
        out.text[0] = Capital(out.text[0]);
    return out;
}

// Stricter than RefuseStored: a text must also be in the letter case TidyValue would give it. A
// question "what now" is refused here but passes RefuseStored.
std::optional<std::string> RefuseValue(const FieldDef& f, const FieldValue& v) {
    if (v.kind == FieldKind::Text && v.kind == f.kind && TidyValue(f, v) != v) return "letter case the screens change";
    return RefuseStored(f, v);
}

// Returns the first reason against the value, or nullopt if it may be stored. It sees one field at
// a time, so the limit that a question's length puts on AnswerLength is not tested here.
std::optional<std::string> RefuseStored(const FieldDef& f, const FieldValue& v) {
    if (v.kind != f.kind) return "a value of another type";
    switch (f.kind) {
    case FieldKind::Boolean: return std::nullopt;
    case FieldKind::Integer:
        if (v.number < f.min || v.number > f.max) return "out of range";
        return std::nullopt;
    case FieldKind::Text: break;
    }
    // Characters come before length, so a text that is both too long and holds a bad byte is
    // reported for the byte.
    for (char c : v.text)
        if (!InCharSet(f.stored, static_cast<uint8_t>(c))) return ByteTrouble(static_cast<uint8_t>(c));
    if (static_cast<int>(v.text.size()) > f.maxLength) return std::to_string(v.text.size()) + " characters";
    switch (f.form) {
    case TextForm::Free: break;
    case TextForm::OneOf:
        // strchr also finds the closing zero of choices, so a NUL character would count as a
        // choice without the last test.
        if (!v.text.empty() && (v.text.size() != 1 || !std::strchr(f.choices, v.text[0]) || v.text[0] == 0))
            return "not one of them";
        break;
    case TextForm::YesNo:
        if (v.text != "Yes" && v.text != "No") return "neither Yes nor No";
        break;
    case TextForm::Number: {
        // Leading zeros are fine: "00010" counts as 10 and lies within 1 to 64000.
        const auto n = WholeNumber(v.text);
        if (!n) return "not a whole number";
        if (*n < f.min || *n > f.max) return "out of range";
        break;
    }
    }
    return std::nullopt;
}

// Lists every byte the field does not store, where RefuseStored stops at the first.
std::vector<std::string> RefuseBytes(const FieldDef& f, std::string_view text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i)
        if (const auto b = static_cast<uint8_t>(text[i]); !InCharSet(f.stored, b)) {
            std::string why = ByteTrouble(b);
            // ByteTrouble starts its text with ByteName, so the position can be slipped in right
            // after the name. A tab at index 4 gives "TAB (byte 9) at 5 is a control character",
            // counting from 1. A changed wording there must keep the name in front.
            found.push_back(why.insert(ByteName(b).size(), " at " + std::to_string(i + 1)));
        }
    return found;
}

namespace {
std::string ByteTrouble(uint8_t b) {
    if (b < 32 || b == 127) return ByteName(b) + " is a control character";
    // Has to stand before the last line, which would otherwise call 255 beyond ASCII like the
    // other high bytes.
    if (b == 255) return ByteName(b) + " is not allowed";
    return ByteName(b) + " is beyond ASCII";
}
}  // namespace

std::optional<std::string> RefuseBooleanByte(uint8_t byte) {
    if (byte <= 1) return std::nullopt;
    return "byte " + std::to_string(byte) + "; the door and the screens write 0 or 1";
}

// Names a byte so that it can be seen in a message: 9 is "TAB (byte 9)". Controls, DEL and 255 get
// words because they have no visible glyph.
std::string ByteName(uint8_t b) {
    static constexpr const char* Controls[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                                 "BS",  "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                                 "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                                 "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    const std::string byte = " (byte " + std::to_string(b) + ")";
    if (b < 32) return Controls[b] + byte;
    if (b == 127) return "DEL" + byte;
    if (b == 255) return "the no-break blank" + byte;
    std::string glyph;
    // The record holds CP437 but messages are UTF-8, so byte 130 is shown as é.
    AppendUtf8(glyph, Cp437ToUnicode(b));
    return "\"" + glyph + "\"" + byte;
}

std::string AllowedText(const FieldDef& f) {
    switch (f.kind) {
    case FieldKind::Boolean: return "true or false";
    case FieldKind::Integer: {
        std::string s = "a whole number from " + std::to_string(f.min) + " to " + std::to_string(f.max);
        // This limit depends on a second field, so it cannot be written as the row's max.
        if (f.id == FieldId::AnswerLength)
            s += ", at most " + std::to_string(QuestionLineWidth) + " less the question's length";
        return s;
    }
    case FieldKind::Text: break;
    }
    switch (f.form) {
    case TextForm::OneOf: {
        std::string s = "empty, or one of ";
        for (const char* c = f.choices; *c; ++c) {
            // Looks one character ahead to choose the joining word, so "ABCD" reads "A", "B", "C"
            // or "D".
            if (c != f.choices) s += c[1] ? ", " : " or ";
            s += Quoted(std::string_view(c, 1));
        }
        return s;
    }
    case TextForm::YesNo: return "\"Yes\" or \"No\"";
    case TextForm::Number:
        return "a whole number from " + std::to_string(f.min) + " to " + std::to_string(f.max) + ", at most " +
               std::to_string(f.maxLength) + " characters";
    case TextForm::Free: break;
    }
    std::string s = "at most " + std::to_string(f.maxLength) + " characters, " + CharSetText(f.stored);
    if (f.letterCase == LetterCase::Capitals) s += ", letters in capitals";
    if (f.letterCase == LetterCase::FirstCapital) s += ", the first one a capital";
    return s;
}

std::string ValueText(const FieldValue& v) {
    switch (v.kind) {
    case FieldKind::Text: return Quoted(v.text);
    case FieldKind::Integer: return std::to_string(v.number);
    case FieldKind::Boolean: return v.flag ? "true" : "false";
    }
    return {};
}

// Takes an optional minus, or a plus if allowed, and then digits only; blanks, an empty text or a
// lone sign give nullopt.
std::optional<long> WholeNumber(std::string_view text, bool plus) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || (plus && text[i] == '+'))) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        // Tests before multiplying, so value never passes the largest int. With a 32-bit int,
        // 214748364 may be followed by 7 but not by 8. The sign is applied last, so the lowest int
        // itself is refused.
        if (value > (std::numeric_limits<int>::max() - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Capital(x) == Capital(y); });
}

bool SpellsYes(std::string_view text) { return SameNoCase(text, "Yes"); }

// Text that is no whole number, empty included, counts as 0. The row's range is not applied here.
int AnswerLengthFromText(std::string_view text) {
    return static_cast<int16_t>(WholeNumber(text).value_or(0));
}

bool AllowBlankFromText(std::string_view text) { return SpellsYes(text); }

// Everything but yes in some letter case becomes "No", unlike TidyValue, which leaves unknown
// words alone.
std::string AllowCancelFromText(std::string_view text) { return SpellsYes(text) ? "Yes" : "No"; }

// Anything unreadable or outside 1 to 64000 falls back to "10": "0", "64001" and an empty text all
// do, while "00050" is kept.
std::string SecurityLevelFromText(std::string_view text) {
    const auto& f = Field(FieldId::SecurityLevel);
    const auto level = WholeNumber(text);
    if (!level || *level < f.min || *level > f.max) return "10";
    return std::string(text);  // as entered, leading zeros included
}

// Mends only the two flags and the answer lengths; other fields stay as they are, even if
// RefuseStored would turn them down. Saving does not call this, so a caller that wants a
// normalised file must do so first.
void NormaliseRecord(ConfigRecord& r) {
    // Exact and case-sensitive: "a" or "AB" is emptied, and only the length
    // byte goes, the characters behind it are not significant.
    for (FieldId id : {FieldId::FlagSet, FieldId::FlagNumber}) {
        const auto& f = Field(id);
        Str255& s = TextField(r, f);
        if (!s.empty() && RefuseValue(f, GetField(r, f))) s.len = 0;
    }
    for (int i = 0; i < QuestionCount; ++i) {
        // Lengths are only ever lowered, so a smaller one, zero or negative included, stays. The
        // program fuzzer expects text and answer to add up to at most 75 after an editor's save:
        // beside a 39-character question, 36 passes and 37 does not.
        const int longest = LongestAnswer(r.QuestionText[i].len);
        if (r.AnswerLength[i] > longest) r.AnswerLength[i] = static_cast<int16_t>(longest);
    }
}
