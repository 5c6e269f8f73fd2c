// The record as text: the TOML form of every field, the keys that name
// them on the command line, and the judging of changes against the rules
// the screens apply. Pure operations on records and strings.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/fields.h"

// One value of the record: a field, and for the per-question fields which
// question (1..10).
struct FieldKey {
    const FieldDef* field = nullptr;
    int question = 0;
    bool operator==(const FieldKey&) const = default;
};

// The text's array of question tables.
inline const std::string QuestionTable = "Question";
// The words a yes-or-no is read from, in any letter case: a boolean's on
// the command line, and AllowCancel's there and in a text.
inline constexpr std::string_view YesWords[] = {"true", "yes"};
inline constexpr std::string_view NoWords[] = {"false", "no"};

// Every value of the record in the text's order.
std::vector<FieldKey> AllKeys();
// The keys as the command's help lists them, in lines of at most 79 columns.
std::string KeysHelp();
// "OriginLine", "Question.3.Text".
std::string KeyName(const FieldKey& k);
// A key as the command line gives it: letter case not significant.
std::optional<FieldKey> ParseKey(std::string_view name);
// "NAME: unknown key; did you mean KEY?" (the nearest names), or the
// pointer to the list when none is near. question: name is inside a
// [[Question]] table of the text.
std::string UnknownKey(std::string_view name, bool question = false);

// Code page 437 bytes and Unicode: 0x01..0x1F and 0x7F as the PC's glyphs,
// 0x00 as U+0000, 0xFF as U+00A0.
char32_t Cp437CodePoint(uint8_t byte);
std::string Cp437ToUtf8(std::string_view bytes);
// nullopt when the text is not UTF-8 or holds a code point outside the
// code page; *bad then says which (0 for malformed UTF-8). The C0 controls
// and DEL are taken as their bytes, for the rules to refuse by name.
std::optional<std::string> Utf8ToCp437(std::string_view utf8, char32_t* bad = nullptr);
// A TOML basic string of the text, quotes included; every byte written so
// that it reads back as itself and no control character is printed.
std::string TomlString(std::string_view bytes);
// The value for people: texts as UTF-8 without quotes (a NUL shows as the
// PC shows it, a blank), booleans true/false.
std::string PlainValue(const FieldValue& v);
// The value as it would stand in the text: texts as TOML strings.
std::string TextValue(const FieldValue& v);

// Whether bytes read as a text and not as a record: UTF-8 (a sequence cut
// off at the end aside) with no byte below 9, as long as a record or whose
// first line that is not blank is a comment, a table header or a "Key =" line.
bool LooksLikeTomlText(std::string_view bytes);

// The whole record as TOML with a comment above each key. The same record
// always gives the same text.
std::string ExportText(const ConfigRecord& r);

// A change to one value, with where it came from for the messages
// ("FILE:LINE: " or "").
struct Change {
    FieldKey key;
    FieldValue value;
    std::string where;
};

// Judges the changes against the screens' rules and, when all pass, applies
// them to r. A value equal to the current one is not judged. A question's
// text and answer length are judged together on their final values. On any
// refusal r is unchanged and the messages say why.
bool ApplyChanges(ConfigRecord& r, const std::vector<Change>& changes, std::vector<std::string>& errors);

// TOML text onto r, through ApplyChanges. source names the text in messages.
bool ImportText(ConfigRecord& r, std::string_view text, const std::string& source, std::vector<std::string>& errors);

// A set value as plain text, read by the key's type; nullopt and a message
// when it does not read as one.
std::optional<FieldValue> ParsePlainValue(const FieldKey& k, std::string_view text, std::string& error);

// Every value the door should not be given, one message each with its key:
// a byte outside the stored set, a boolean byte other than 0 or 1, a value
// out of its range or form, an answer too long beside its question. Letter
// case is not judged: set and import tidy it, and the door takes either.
std::vector<std::string> CheckRecord(const ConfigRecord& r);

// "KEY: old -> new" for every value that differs (each value cut as every
// message cuts what it quotes).
std::vector<std::string> DiffRecords(const ConfigRecord& a, const ConfigRecord& b);
