#include "help_texts.h"

#include "config/startup_record.h"

namespace {
// Main-menu items 4 to 6, after the questions, the system form and the colours.
constexpr FieldId MessageItems[] = {FieldId::NewUserArea, FieldId::OriginLine, FieldId::AnswerArea};

const char* QuestionPart(FieldId id) {
    switch (id) {
    case FieldId::QuestionText: return "text";
    case FieldId::AnswerLength: return "answer length";
    case FieldId::AllowBlank: return "may be skipped";
    default: return "";
    }
}

FieldValue ValueOf(const ConfigRecord& r, Setting s) {
    return GetField(r, Field(s.id), s.question < 1 ? 1 : s.question);
}

HelpEntry Plain(std::string text) { return {"", std::move(text)}; }

// A value as the screens show it: a flag as Yes or No.
std::string ScreenValueText(const FieldValue& v) {
    if (v.kind == FieldKind::Boolean) return v.flag ? "Yes" : "No";
    return ValueText(v);
}

ItemHelp HelpOfSetting(Setting s) { return {SettingTitle(s), SettingHelp(s)}; }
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
    const std::string allowed = yesNo ? "\"Yes\" or \"No\" in any letter case; any other text is No" : AllowedText(f);
    return {
        {"The door:", f.meaning},
        {"Allowed:", allowed},
        {"Default:", ScreenValueText(DefaultValue(f, q))},
        {"At start-up:", SettingValueText(StartupRecord(), s)},
    };
}

std::vector<Setting> SettingsInScreenOrder() {
    std::vector<Setting> all;
    for (int q = 1; q <= QuestionCount; ++q)
        for (FieldId id : {FieldId::QuestionText, FieldId::AnswerLength, FieldId::AllowBlank}) all.push_back({id, q});
    for (const auto& part : {std::span<const FieldId>(SystemFormFields), std::span<const FieldId>(ColourMenuFields),
                             std::span<const FieldId>(MessageItems)})
        for (FieldId id : part) all.push_back({id, 0});
    return all;
}

std::vector<SettingChange> ChangedSettings(const ConfigRecord& before, const ConfigRecord& after) {
    std::vector<SettingChange> changes;
    for (Setting s : SettingsInScreenOrder())
        if (!(ValueOf(before, s) == ValueOf(after, s)))
            changes.push_back({s, SettingValueText(before, s), SettingValueText(after, s)});
    return changes;
}

std::string ChangeLine(const SettingChange& c) { return ChangeLabel(c.setting) + ": " + c.before + " -> " + c.after; }

ItemHelp MainMenuItemHelp(int pick) {
    switch (pick) {
    case 1:
        return {"Edit Questionnaire",
                {Plain("The ten questions the door asks each new caller: for each one its text, the length "
                       "allowed for the answer, and whether it may be skipped. Pick a question from the list "
                       "and press F10 when done; F1 in a field tells more."),
                 Plain("Each question is saved to CONFIG.PX as soon as its form is left.")}};
    case 2:
        return {"System",
                {Plain("The settings that tie the door to the board: the path to the Remote Access "
                       "configuration files, the screen shown to new users, the path for the answer files, "
                       "the flag turned off for new users, whether the questionnaire may be skipped, and the "
                       "security level new users get."),
                 Plain("The form is saved to CONFIG.PX when it is left.")}};
    case 3:
        return {"Colours",
                {Plain("The five colours the door paints its questions and answers in: background, "
                       "foreground, highlighted foreground and background, and the answers' foreground. "
                       "Each is picked from a palette; View Sample shows them together."),
                 Plain("Each colour is saved to CONFIG.PX as soon as it is entered.")}};
    case 4:
    case 5:
    case 6: return HelpOfSetting({MessageItems[pick - 4], 0});
    case 7:
        return {"Exit",
                {Plain("Leaves the program. It asks \"Save changes (Y/n) ?\": Y keeps every change of this run "
                       "in CONFIG.PX, N puts back the file as it was at start-up (from Config.Bak), and Esc "
                       "comes back to this menu."),
                 Plain("F1 at that question lists what this run changed.")}};
    default: return {"", {}};
    }
}

ItemHelp QuestionMenuItemHelp(int pick) {
    if (pick < 1 || pick > QuestionCount)
        return {"Return to Main Menu", {Plain("Back to the main menu. Every question edited is already saved.")}};
    const Setting text{FieldId::QuestionText, pick}, length{FieldId::AnswerLength, pick},
        skip{FieldId::AllowBlank, pick};
    return {"Question " + std::to_string(pick),
            {Plain("Edits question " + std::to_string(pick) +
                   ": the text the door asks, the length allowed for the answer, and whether it may be "
                   "skipped."),
             {Field(text.id).label + std::string(":"), SettingValueText(Config, text)},
             {Field(length.id).label + std::string(":"), SettingValueText(Config, length)},
             {Field(skip.id).label + std::string(":"), SettingValueText(Config, skip)}}};
}

Setting ColourMenuSetting(int pick) { return {ColourMenuFields[(pick >= 1 && pick <= 5 ? pick : 1) - 1], 0}; }

ItemHelp ColourMenuItemHelp(int pick) {
    if (pick >= 1 && pick <= 5) return HelpOfSetting(ColourMenuSetting(pick));
    if (pick == 6)
        return {"View Sample",
                {Plain("Shows two sample question rows in the colours set now, as the door paints them. Any "
                       "key ends the sample.")}};
    return {"Return to Main Menu", {Plain("Back to the main menu. Every colour entered is already saved.")}};
}
