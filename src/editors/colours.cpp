// The colour editor: the door's five colours, each from a palette, and a
// sample painted in them.
#include <string>

#include "config/config.h"
#include "editor_util.h"
#include "editors.h"
#include "frame.h"
#include "help.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "widgets/pick_menu.h"
#include "widgets/prompts.h"

namespace {
void DrawPalette(int colours) {
    const bool wide = colours == 16;
    const int x1 = wide ? 10 : 14;
    const int x2 = wide ? 70 : 35;
    DrawFilledBox(x1, 16, x2, 19, 4, 15, 0);
    PaintColours(x1 - 1, 17, x1 - 1, 19, 8, 0);
    PaintColours(x1 - 1, 20, x2 - 1, 20, 8, 0);
    const int step = wide ? 3 : 2;
    const int first = wide ? 15 : 17;
    for (int i = 0; i < colours; ++i) WriteAt(first + step * i, 18, std::string(step, '\xDB'), i, 0);
    for (int i = 0; i < colours; ++i) WriteAt(first + step * i, 17, std::to_string(i), i == 0 ? 7 : i, 0);
}

void ColourStep(const FieldDef& f) {
    DrawPalette(f.max + 1);
    const std::string prompt = " " + std::string(f.label) + " : ";
    const int length = static_cast<int>(prompt.size());
    PaintColours(39, 6, 40 + length + f.width, 8, 8, 0);
    Int16LE& field = IntegerField(Config, f);
    int16_t value = field;
    const PromptHelpScope help([id = f.id] { ShowSettingHelp({id}); });
    Prompt_Integer(40, 6, f.width, prompt, 4, value, static_cast<int16_t>(f.min), static_cast<int16_t>(f.max));
    field = value;
    SaveConfig();
}

std::string FramedRow(std::string_view text) {
    std::string row = "\xB3";
    row += text;
    row += std::string(78 - text.size(), ' ');
    return row + "\xB3";
}
}  // namespace

void View_Sample() {
    const int fore = Config.ForeColour;
    const int back = Config.BackColour;
    WriteAt(1, 4, "\xDA" + std::string(78, '\xC4') + "\xBF", fore, back);
    WriteAt(1, 5, FramedRow(" This is a Sample Question  :"), fore, back);
    WriteAt(1, 6, FramedRow(" Another Sample Question :) :"), fore, back);
    WriteAt(32, 5, "This is a Sample answer", Config.AnswerColour, back);
    WriteAt(32, 6, "This is a Sample \xAB answer...", Config.HighForeColour, Config.HighBackColour);
    WriteAt(1, 7, FramedRow(" Press any key to Continue..."), fore, back);
    WriteAt(1, 8, "\xC0" + std::string(78, '\xC4') + "\xD9", fore, back);
    PaintColours(1, 9, 78, 9, 8, 0);
    // Nothing here to type into: no cursor left standing where the menu closed.
    const CursorShape shape = GetCursorShape();
    SetCursorShape(CursorShape::Hidden);
    ReadKey();
    SetCursorShape(shape);
    DrawScreenFrame();
}

void Edit_Colours() {
    for (;;) {
        NormaliseConfig();
        int16_t pick = 1;
        int16_t code = 0;
        PickMenu menu;
        Default_Menu(menu);
        DrawScreenFrame();
        menu.Heading = "Plix User v1.0; Colour Configuration";
        for (int i = 0; i < 5; ++i) menu.Items[i + 1] = " " + std::string(Field(ColourMenuFields[i]).label);
        menu.Items[6] = " View Sample" + std::string(26, ' ');
        menu.Items[7] = " Return to Main Menu" + std::string(13, ' ');
        menu.ItemCount = 7;
        menu.PrefixStyle = 1;
        SetStandardMenu(menu, 1);
        menu.HelpHook = ColourMenuHelp;
        ClearRow(24, 1, 7);
        Show_Menu(menu, true, pick, code);
        if (pick >= 1 && pick <= 5) ColourStep(Field(ColourMenuFields[pick - 1]));
        else if (pick == 6) View_Sample();
        else if (pick == 7) return;
    }
}
