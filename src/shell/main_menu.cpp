// The main menu: the program's one main loop.
#include "app.h"
#include "editors/editor_util.h"
#include "editors/editors.h"
#include "editors/help.h"
#include "pc/console.h"
#include "pc/screen.h"
#include "widgets/pick_menu.h"
#include "widgets/prompts.h"

void MainMenu() {
    ConsoleBack(0);
    for (;;) {
        int16_t pick = 1;
        int16_t code = 0;
        PickMenu menu;
        Default_Menu(menu);
        DrawScreenFrame();
        ConsoleBack(0);
        menu.Heading = "Plix User v1.0; Configuration";
        menu.Items[1] = " Edit Questionnaire";
        menu.Items[2] = " System";
        menu.Items[3] = " Colours";
        menu.Items[4] = " Area to Post message to new users";
        menu.Items[5] = " Origin Line";
        menu.Items[6] = " Message Area to post Answers";
        menu.Items[7] = " Exit";
        menu.ItemCount = 7;
        menu.PrefixStyle = 1;
        SetStandardMenu(menu, 9);
        menu.HelpHook = MainMenuHelp;
        ClearRow(24, 1, 7);
        Show_Menu(menu, true, pick, code);
        PromptSettings.FillCharacter = ' ';
        switch (pick) {
        case 1: EditQuestions(); break;
        case 2: EditSystem(); break;
        case 3: Edit_Colours(); break;
        case 4: EditNewUserArea(); break;
        case 5: EditOriginLine(); break;
        case 6: EditAnswerArea(); break;
        case 7: LeaveProgram(); break;
        default: break;
        }
    }
}
