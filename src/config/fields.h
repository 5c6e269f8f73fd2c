// The record's fields, each described once: where it lies, what the screens
// call it, what the door does with it, and the rule that turns typed text
// into the stored value. The editors build their fields from this table,
// plixconf loops over it, and the help texts read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"
#include "pc/char_set.h"

// The fields in the order the text form lists them: the top-level settings,
// then the three of each question.
enum class FieldId : uint8_t {
    NewUserScreen,
    RAConfigPath,
    AnswerPath,
    OriginLine,
    AnswerArea,
    NewUserArea,
    FlagSet,
    FlagNumber,
    AllowCancel,
    SecurityLevel,
    BackColour,
    ForeColour,
    AnswerColour,
    HighBackColour,
    HighForeColour,
    QuestionText,
    AllowBlank,
    AnswerLength,
};
constexpr int FieldCount = 18;
constexpr int QuestionCount = 10;

enum class FieldKind : uint8_t { Text, Integer, Boolean };

// What a screen does to the letters typed into the field.
enum class LetterCase : uint8_t {
    AsTyped,
    Capitals,      // every a..z becomes a capital
    FirstCapital,  // the first character only
};

// The byte for people: "TAB (byte 9)", "\"é\" (byte 130)" (as UTF-8).
std::string ByteName(uint8_t byte);

// What a stored text must be beyond its length.
enum class TextForm : uint8_t {
    Free,
    OneOf,   // empty, or exactly one of the characters in `choices`
    YesNo,   // "Yes" or "No"
    Number,  // a whole decimal number from min to max, kept as written
};

struct FieldDef {
    FieldId id;
    const char* name;        // the record's field name and the text's key
    const char* key;         // the key inside a [[Question]] table; nullptr for top-level fields
    FieldKind kind;          // of the stored value
    size_t offset;           // in the record; question 1's for the per-question fields
    size_t stride;           // from one question to the next; 0 for top-level fields
    const char* label;       // the setting as the screens name it
    const char* help;        // the screen's help line for it; nullptr where there is none
    const char* meaning;     // what the door does with it
    // The screen's field: how many characters, which ones, and their case.
    int width;
    CharSet typed;           // what the screen's picture or prompt takes
    LetterCase letterCase;
    // The stored value's rule.
    CharSet stored;          // texts: the bytes a record may hold
    int maxLength;           // texts
    TextForm form;           // texts
    const char* choices;     // TextForm::OneOf
    int min, max;            // integers, and TextForm::Number texts
};

std::span<const FieldDef> RecordFields();
const FieldDef& Field(FieldId id);
// The screens' own orders: the system form top to bottom, the colour menu's
// items 1 to 5, and the main menu's items 4 to 6.
inline constexpr FieldId SystemFormFields[] = {FieldId::RAConfigPath, FieldId::NewUserScreen, FieldId::AnswerPath,
                                               FieldId::FlagSet,      FieldId::FlagNumber,    FieldId::AllowCancel,
                                               FieldId::SecurityLevel};
inline constexpr FieldId ColourMenuFields[] = {FieldId::BackColour, FieldId::ForeColour, FieldId::HighForeColour,
                                               FieldId::HighBackColour, FieldId::AnswerColour};
inline constexpr FieldId MessageItemFields[] = {FieldId::NewUserArea, FieldId::OriginLine, FieldId::AnswerArea};

// The field whose top-level name (or, with question set, [[Question]] key) is
// name, compared exactly or, with anyCase, without regard to letter case.
const FieldDef* FindField(std::string_view name, bool question, bool anyCase = false);
inline bool PerQuestion(const FieldDef& f) { return f.key != nullptr; }
// The integers a screen asks for with a value prompt (the areas and the
// colours), which takes a leading "+"; the others are typed into a picture.
bool TypedAtValuePrompt(const FieldDef& f);

// The form picture of the screen's field ("!", "*", "#" per position).
std::string ScreenPicture(const FieldDef& f);

// A field's value; text is code page 437 bytes.
struct FieldValue {
    FieldKind kind = FieldKind::Text;
    std::string text;
    int number = 0;
    bool flag = false;
    bool operator==(const FieldValue&) const = default;
};

// question is 1..10 for the per-question fields and ignored for the others.
FieldValue GetField(const ConfigRecord& r, const FieldDef& f, int question = 1);
// Texts are cut to 255 characters and numbers taken modulo 16 bits; judge
// them first.
void PutField(ConfigRecord& r, const FieldDef& f, int question, const FieldValue& v);
// The stored field itself, for the screens that edit it in place; the
// kind must match.
Str255& TextField(ConfigRecord& r, const FieldDef& f, int question = 1);
Int16LE& IntegerField(ConfigRecord& r, const FieldDef& f, int question = 1);
// Every byte the field holds, a text's unused tail too: for putting a setting
// back exactly as it was found.
std::span<const uint8_t> FieldBytes(const ConfigRecord& r, const FieldDef& f, int question = 1);
std::span<uint8_t> FieldBytes(ConfigRecord& r, const FieldDef& f, int question = 1);
FieldValue DefaultValue(const FieldDef& f, int question = 1);

// The value tidied as the screens tidy it: letter case per field, "yes"
// and "no" in any case for AllowCancel.
FieldValue TidyValue(const FieldDef& f, const FieldValue& v);
// Why the screens would not store this value (already tidied); nullopt when
// they would. Does not judge rules that tie two fields.
std::optional<std::string> RefuseValue(const FieldDef& f, const FieldValue& v);
// As RefuseValue, but letter case is not judged: what a record may hold
// for the door, whoever wrote it. An integer read from the record is
// judged by its range, a boolean byte by whether it is 0 or 1.
std::optional<std::string> RefuseStored(const FieldDef& f, const FieldValue& v);
// Every byte of a text outside the field's stored set, each as "ESC (byte
// 27) at 4 is a control character" (positions count from 1).
std::vector<std::string> RefuseBytes(const FieldDef& f, std::string_view text);
// Why a stored boolean byte is refused; nullopt for 0 and 1.
std::optional<std::string> RefuseBooleanByte(uint8_t byte);
// The values allowed, in words.
std::string AllowedText(const FieldDef& f);
// A value in words for people: texts quoted, as code page 437 bytes.
std::string ValueText(const FieldValue& v);

// The rule that ties a question's text and answer length: both fit in the
// door's 75 columns.
constexpr int QuestionLineWidth = 75;
inline int LongestAnswer(int textLength) { return QuestionLineWidth - textLength; }

// The screens' readings of typed text.
// a and b alike but for the letter case of a..z.
bool SameNoCase(std::string_view a, std::string_view b);
// A whole decimal number: an optional "-" (or, with plus, "+") and one or
// more digits, nothing else. Values beyond what an int holds count as not a
// number.
std::optional<long> WholeNumber(std::string_view text, bool plus = false);
// True when text is "yes" in any mix of capitals and small letters.
bool SpellsYes(std::string_view text);
// The stored value a screen makes of its field's final text.
int AnswerLengthFromText(std::string_view text);
bool AllowBlankFromText(std::string_view text);
std::string AllowCancelFromText(std::string_view text);
std::string SecurityLevelFromText(std::string_view text);
// NormaliseConfig's rules on any record.
void NormaliseRecord(ConfigRecord& r);
