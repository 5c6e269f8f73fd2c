#include "help_texts.h"

#include "config/startup_record.h"

namespace {
const char* QuestionPart(FieldId id) {
    switch (id) {
    case FieldId::QuestionText: return "text";
    case FieldId::AnswerLength: return "answer length";
    case FieldId::AllowBlank: return "may be skipped";
    default: return "";
    }
}

// Top-level settings carry question 0; anything below 1 is read as question 1, which GetField
// ignores for those fields.
FieldValue ValueOf(const ConfigRecord& r, Setting s) {
    return GetField(r, Field(s.id), s.question < 1 ? 1 : s.question);
}

// The bytes of stored that typed lacks, in words ("bytes 128..254").
std::string BytesOnlyStored(CharSet typed, CharSet stored) {
    std::string ranges;
    for (int b = 0; b < 256;) {
        if (!InCharSet(stored, static_cast<uint8_t>(b)) || InCharSet(typed, static_cast<uint8_t>(b))) {
            ++b;
            continue;
        }
        int e = b;
        while (e + 1 < 256 && InCharSet(stored, static_cast<uint8_t>(e + 1)) && !InCharSet(typed, static_cast<uint8_t>(e + 1)))
            ++e;
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(b) + (e > b ? ".." + std::to_string(e) : "");
        b = e + 1;
    }
    return ranges.empty() ? "" : "bytes " + ranges;
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The text form's key for the setting ("Question.3.Text").
std::string TextFormKey(Setting s) {
    const FieldDef& f = Field(s.id);
    if (!PerQuestion(f)) return f.name;
    return "Question." + std::to_string(s.question < 1 ? 1 : s.question) + "." + f.key;
}

// A value as the screens show it: a flag as Yes or No.
std::string ScreenValueText(const FieldValue& v) {
    if (v.kind == FieldKind::Boolean) return v.flag ? "Yes" : "No";
    return ValueText(v);
}
}  // namespace

bool PerQuestion(Setting s) { return PerQuestion(Field(s.id)); }

std::string SettingTitle(Setting s) {
    const FieldDef& f = Field(s.id);
    if (!PerQuestion(f)) return f.label;
    return "Question " + std::to_string(s.question) + ": " + f.label;
}

std::string ChangeLabel(Setting s) {
    if (!PerQuestion(s)) return Field(s.id).label;
    return "Question " + std::to_string(s.question) + " " + QuestionPart(s.id);
}

std::string SettingValueText(const ConfigRecord& r, Setting s) { return ScreenValueText(ValueOf(r, s)); }

std::vector<HelpEntry> SettingHelp(Setting s) {
    const FieldDef& f = Field(s.id);
    const int q = s.question < 1 ? 1 : s.question;
    // The screens take a flag, and Allow cancelling, as the text Yes or No.
    const bool yesNo = f.kind == FieldKind::Boolean || f.form == TextForm::YesNo;
    // What the screen lets you type, which for a free text can be less than
    // a record may hold: the rest is said apart, with the way to store it.
    FieldDef typed = f;
    if (f.kind == FieldKind::Text && f.form == TextForm::Free) typed.stored = f.typed;
    const std::string allowed =
        yesNo ? "\"Yes\" or \"No\" in any letter case; any other text is No" : AllowedText(typed);
    std::vector<HelpEntry> help{{"The door:", f.meaning}, {"Allowed:", allowed}};
    if (const std::string more = BytesOnlyStored(typed.stored, f.stored); !more.empty())
        help.push_back({"", Capitalised(more) + " (\"\x82\", \"\xFA\"): only with plixconf set " + TextFormKey(s) + "=..."});
    help.push_back({"Default:", ScreenValueText(DefaultValue(f, q))});
    help.push_back({"At start-up:", SettingValueText(StartupRecord(), s)});
    return help;
}

std::vector<Setting> SettingsInScreenOrder() {
    std::vector<Setting> all;
    for (int q = 1; q <= QuestionCount; ++q)
        for (FieldId id : {FieldId::QuestionText, FieldId::AnswerLength, FieldId::AllowBlank}) all.push_back({id, q});
    // Spans give the three arrays, whose lengths differ, one type, so a single loop can take them.
    // The 30 question settings are followed by 7, 5 and 3, making 45.
    for (const auto& part : {std::span<const FieldId>(SystemFormFields), std::span<const FieldId>(ColourMenuFields),
                             std::span<const FieldId>(MessageItemFields)})
        for (FieldId id : part) all.push_back({id, 0});
    return all;
}

// Compares the values themselves and words only those that differ; the result follows screen
// order, and is empty when no setting changed.
std::vector<SettingChange> ChangedSettings(const ConfigRecord& before, const ConfigRecord& after) {
    std::vector<SettingChange> changes;
    for (Setting s : SettingsInScreenOrder())
        if (!(ValueOf(before, s) == ValueOf(after, s)))
            changes.push_back({s, SettingValueText(before, s), SettingValueText(after, s)});
    return changes;
}

std::string ChangeLine(const SettingChange& c) { return ChangeLabel(c.setting) + ": " + c.before + " -> " + c.after; }
