// The main menu: the program's one main loop.
#include "app.h"
#include "editors/editors.h"
#include "editors/help.h"
#include "editors/standard_menu.h"
#include "widgets/prompts.h"

// Gives the F1 text for the item at one place in MainMenu's list, counted from 1. The case numbers
// follow the order of the labels there: a label moved or added without its case would show another
// item's help.
ItemHelp MainMenuItemHelp(int pick) {
    switch (pick) {
    case 1:
        return {"Edit Questionnaire",
                {Paragraph("The ten questions the door asks each new caller: for each one its text, the length "
                           "allowed for the answer, and whether it may be skipped. Pick a question from the list "
                           "and press F10 when done; F1 in a field tells more."),
                 Paragraph("Each question is saved to CONFIG.PX as soon as its form is left.")}};
    case 2:
        return {"System",
                {Paragraph("The settings that tie the door to the board: the path to the Remote Access "
                           "configuration files, the screen shown to new users, the path for the answer files, "
                           "the flag turned off for new users, whether the questionnaire may be skipped, and the "
                           "security level new users get."),
                 Paragraph("The form is saved to CONFIG.PX when it is left.")}};
    case 3:
        return {"Colours",
                {Paragraph("The five colours the door paints its questions and answers in: background, "
                           "foreground, highlighted foreground and background, and the answers' foreground. "
                           "Each is picked from a palette; View Sample shows them together."),
                 Paragraph("Each colour is saved to CONFIG.PX as soon as it is entered.")}};
    case 4:
    case 5:
    // These three borrow the settings' own help: picks 4, 5 and 6 read entries 0, 1 and 2 of
    // MessageItemFields, so that table has to keep the order of the menu's labels.
    case 6: return SettingItemHelp({MessageItemFields[pick - 4], 0});
    case 7:
        return {"Exit",
                {Paragraph("Leaves the program. It asks \"Save changes (Y/n) ?\": Y keeps every change of this run "
                           "in CONFIG.PX, N puts back the file as it was at start-up (from Config.Bak), and Esc "
                           "comes back to this menu."),
                 Paragraph("F1 at that question lists what this run changed.")}};
    // A pick outside 1 to 7 gets an empty title and no paragraphs.
    default: return {"", {}};
    }
}

// A pick is a label's place in the list, so the labels, MainMenuItemHelp and the switch below have
// to be renumbered together.
void MainMenu() {
    const StandardMenu menu{"Plix User v1.0; Configuration",
                            {" Edit Questionnaire", " System", " Colours", " Area to Post message to new users",
                             " Origin Line", " Message Area to post Answers", " Exit"},
                            1, 9, [](int16_t pick) { ShowItemHelp(MainMenuItemHelp(pick)); }};
    RunStandardMenu(menu, [](int16_t pick) {
        // PromptSettings is shared, so the fill is set again before each editor instead of being
        // left as the last one had it.
        PromptSettings.FillCharacter = ' ';
        switch (pick) {
        case 1: EditQuestions(); break;
        case 2: EditSystem(); break;
        case 3: Edit_Colours(); break;
        case 4: EditNewUserArea(); break;
        case 5: EditOriginLine(); break;
        case 6: EditAnswerArea(); break;
        // Comes back only when Esc was pressed at the save question; after Y or N it ends in Halt,
        // and the return below is not reached.
        case 7: LeaveProgram(); break;
        default: break;
        }
        return true;
    });
}
