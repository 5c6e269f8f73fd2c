// The question editor: a menu of the ten questions, a form for each.
#include <string>

#include "config/config.h"
#include "editors.h"
#include "help.h"
#include "pc/console.h"
#include "pc/screen.h"
#include "record_form.h"
#include "standard_menu.h"
#include "widgets/form.h"

namespace {
// Paints the box and the current length and skip values as plain text, at the places where
// EditQuestion then puts its form fields.
void DrawQuestionBox(int n, const Str255& lengthText, const Str255& skipText) {
    DrawFilledBox(8, 6, 65, 12, 3, 11, 0);
    PaintShadow(8, 6, 65, 12);
    WriteAt(54, 6, " Questions ", 14, 1);
    ConsoleColours(14, 1);
    GotoXY(10, 6);
    ConsoleWrite(" Question " + std::to_string(n) + " of 10 ");
    // Thirteen columns of label and two of arrow, starting at column 10, end at 24, so the values
    // begin at 25.
    auto label = [](FieldId id) { return PadRight(Field(id).label, 13) + "\xCD\x10"; };
    WriteAt(10, 8, label(FieldId::QuestionText), 7, 0);
    WriteAt(10, 9, label(FieldId::AnswerLength), 7, 0);
    WriteAt(10, 10, label(FieldId::AllowBlank) + "    (Yes/No)", 7, 0);
    WriteAt(25, 9, lengthText.str(), 3, 0);
    // Must follow the label row above, whose four blanks cover columns 25 to 28 and would wipe out
    // the value.
    WriteAt(25, 10, skipText.str(), 3, 0);
    WriteAt(15, 11, "            Press F10 When Done.", 7, 0);
    ClearRow(24, 1, 7);
    ClearRow(25, 1, 7);
}

// Takes n from 1, while the record's arrays count from 0. The question text is edited directly in
// Config; length and skip go through local texts, which must live until the form ends and are
// converted back afterwards.
void EditQuestion(int n) {
    ReloadConfig();
    Str255 lengthText(std::to_string(static_cast<int16_t>(Config.AnswerLength[n - 1])));
    Str255 skipText(Config.AllowBlank[n - 1] ? "Yes" : "No");
    DrawQuestionBox(n, lengthText, skipText);

    Create_Fields(3);
    Activate_Table(1);
    Set_Colours(1, 7, 3, 0, 1, 7);
    // The numbers after the id name the neighbouring fields in a ring: field 1 has 3 before it and
    // 2 after, field 3 has 2 before and 1 after. A new field has to be linked in on both sides.
    Add_Field(1, 3, 2, 3, 2, 25, 8);
    BindRecordField(1, Config.QuestionText[n - 1], Field(FieldId::QuestionText));
    Add_Field(2, 1, 3, 1, 3, 25, 9);
    BindRecordField(2, lengthText, Field(FieldId::AnswerLength));
    Add_Field(3, 2, 1, 2, 1, 25, 10);
    BindRecordField(3, skipText, Field(FieldId::AllowBlank));
    AddHelp(1, [n] { ShowSettingHelp({FieldId::QuestionText, n}); });
    AddHelp(2, [n] { ShowSettingHelp({FieldId::AnswerLength, n}); });
    AddHelp(3, [n] { ShowSettingHelp({FieldId::AllowBlank, n}); });
    Edit_Fields(1);

    Config.AllowBlank[n - 1] = AllowBlankFromText(skipText.str()) ? 1 : 0;
    Config.AnswerLength[n - 1] = static_cast<int16_t>(AnswerLengthFromText(lengthText.str()));
    // Runs before the save, so that what is stored has been through the same rules as what stays
    // in memory.
    NormaliseConfig();
    SaveConfig();
}
}  // namespace

// Builds the entries from Config on each call, so the values shown include edits made since the
// menu opened. Any pick that is not a question gets the text of the return item.
ItemHelp QuestionMenuItemHelp(int pick) {
    if (pick < 1 || pick > QuestionCount)
        return {"Return to Main Menu",
                {Paragraph("Back to the main menu. Every question edited is already saved."), QuestionnaireParagraph()}};
    const Setting text{FieldId::QuestionText, pick}, length{FieldId::AnswerLength, pick},
        skip{FieldId::AllowBlank, pick};
    return {"Question " + std::to_string(pick),
            {Paragraph("Edits question " + std::to_string(pick) +
                       ": the text the door asks, the length allowed for the answer, and whether it may be "
                       "skipped."),
             {Field(text.id).label + std::string(":"), SettingValueText(Config, text)},
             {Field(length.id).label + std::string(":"), SettingValueText(Config, length)},
             {Field(skip.id).label + std::string(":"), SettingValueText(Config, skip)},
             QuestionnaireParagraph()}};
}

void EditQuestions() {
    NormaliseConfig();
    StandardMenu menu{"Plix User v1.0; Question Config", {}, 2, 1,
                      [](int16_t pick) { ShowItemHelp(QuestionMenuItemHelp(pick)); }, QuestionnaireOnF2};
    for (int i = 1; i <= QuestionCount; ++i) menu.items.push_back(" Question " + std::to_string(i));
    menu.items.push_back(" Return to Main Menu           ");
    // The return item is number QuestionCount + 1, so it falls outside the range and ends the menu
    // loop.
    RunStandardMenu(menu, [](int16_t pick) {
        if (pick < 1 || pick > QuestionCount) return false;
        EditQuestion(pick);
        return true;
    });
}
