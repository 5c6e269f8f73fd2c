// The colour editor: the door's five colours, each from a palette, and a
// sample painted in them.
#include <algorithm>
#include <string>

#include "config/config.h"
#include "editors.h"
#include "frame.h"
#include "help.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "standard_menu.h"
#include "widgets/prompts.h"

namespace {
// The count is 8 or 16. Sixteen cells of three columns start at 15 and end at 62, inside the box's
// 10 to 70; eight cells of two columns run from 17 to 32, inside 14 to 35. The wider step also
// leaves a blank after two-digit numbers.
void DrawPalette(int colours) {
    const bool wide = colours == 16;
    const int x1 = wide ? 10 : 14;
    const int x2 = wide ? 70 : 35;
    DrawFilledBox(x1, 16, x2, 19, 4, 15, 0);
    PaintShadow(x1, 16, x2, 19);
    const int step = wide ? 3 : 2;
    const int first = wide ? 15 : 17;
    for (int i = 0; i < colours; ++i) WriteAt(first + step * i, 18, std::string(step, '\xDB'), i, 0);
    // Number 0 is written in colour 7, since colour 0 on the black background could not be seen.
    for (int i = 0; i < colours; ++i) WriteAt(first + step * i, 17, std::to_string(i), i == 0 ? 7 : i, 0);
}

// Edits one colour and saves it at once. The field's own maximum picks the palette, so a limit of
// 7 shows 8 colours and 15 shows 16.
void ColourStep(const FieldDef& f) {
    DrawPalette(f.max + 1);
    const std::string prompt = " " + std::string(f.label) + " : ";
    const int length = static_cast<int>(prompt.size());
    PaintColours(39, 6, 40 + length + f.width, 8, 8, 0);
    Int16LE& field = IntegerField(Config, f);
    // The prompt works on a plain int16_t copy; the record changes only when the copy is stored
    // back after the prompt returns.
    int16_t value = field;
    const PromptHelpScope help([id = f.id] { ShowSettingHelp({id}); });
    Prompt_Integer(40, 6, f.width, prompt, 4, value, static_cast<int16_t>(f.min), static_cast<int16_t>(f.max));
    field = value;
    SaveConfig();
}

// Makes a row of exactly 80 columns: a border, 78 inside, a border. The text must not exceed 78
// characters, because the unsigned subtraction would wrap to a huge blank count.
std::string FramedRow(std::string_view text) {
    std::string row = "\xB3";
    row += text;
    row += std::string(78 - text.size(), ' ');
    return row + "\xB3";
}
}  // namespace

// The door's question screen with this record's questions, rows 4 on; the
// row of the shadow under it.
int PaintQuestionnaire() {
    const int fore = Config.ForeColour;
    const int back = Config.BackColour;
    int row = 4;
    WriteAt(1, row++, "\xDA" + std::string(78, '\xC4') + "\xBF", fore, back);
    for (int q = 0; q < QuestionCount; ++q) {
        const std::string text = Config.QuestionText[q].str();
        if (text.empty()) continue;
        WriteAt(1, row, FramedRow(""), fore, back);
        // What another program stored may be longer: cut at the frame.
        constexpr int LastInside = 79;
        WriteAt(3, row, text.substr(0, LastInside - 2), fore, back);
        // One blank separates question and answer: a 20-character text fills columns 3 to 22 and
        // its answer starts at 24, with at most 56 cells up to column 79. From 76 characters on no
        // cell is left, and the test below keeps a negative count out of the cast.
        const int first = 3 + static_cast<int>(text.size()) + 1;
        const int cells = std::min<int>(Config.AnswerLength[q], LastInside - first + 1);
        if (cells > 0) WriteAt(first, row, std::string(static_cast<size_t>(cells), '\xFA'), Config.AnswerColour, back);
        ++row;
    }
    WriteAt(1, row++, FramedRow(" Press any key to Continue..."), fore, back);
    WriteAt(1, row++, "\xC0" + std::string(78, '\xC4') + "\xD9", fore, back);
    PaintColours(1, row, 78, row, 8, 0);
    return row;
}

void ViewQuestionnaire() {
    // Over the menu, which comes back as it was.
    const SavedRect under = SaveRect(1, 4, ScreenCols, 4 + QuestionCount + 3);
    PaintQuestionnaire();
    // One key event ends it, as the sample view: not the wheel, which a menu takes.
    const WheelTaken noWheel(false);
    ReadKey();
    RestoreRect(under);
}

HelpEntry QuestionnaireParagraph() {
    return Paragraph("F2 shows the questions as callers see them, in these colours, with their answer fields.");
}

void QuestionnaireOnF2(Key& key, int16_t, int16_t&) {
    if (key == KeyF2) ViewQuestionnaire();
}

void View_Sample() {
    const int fore = Config.ForeColour;
    const int back = Config.BackColour;
    WriteAt(1, 4, "\xDA" + std::string(78, '\xC4') + "\xBF", fore, back);
    WriteAt(1, 5, FramedRow(" This is a Sample Question  :"), fore, back);
    WriteAt(1, 6, FramedRow(" Another Sample Question :) :"), fore, back);
    // The sample questions end at column 30, so both answers start at 32. The second one uses the
    // highlight pair, which brings all five colours into view.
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

// Any pick outside 1 to 5 falls back to the first colour, so the array index stays in range.
Setting ColourMenuSetting(int pick) { return {ColourMenuFields[(pick >= 1 && pick <= 5 ? pick : 1) - 1], 0}; }

ItemHelp ColourMenuItemHelp(int pick) {
    ItemHelp help;
    if (pick >= 1 && pick <= 5) help = SettingItemHelp(ColourMenuSetting(pick));
    else if (pick == 6)
        help = {"View Sample",
                {Paragraph("Shows two sample question rows in the colours set now, as the door paints them. Any "
                           "key ends the sample.")}};
    else help = {"Return to Main Menu", {Paragraph("Back to the main menu. Every colour entered is already saved.")}};
    help.entries.push_back(QuestionnaireParagraph());
    return help;
}

void Edit_Colours() {
    NormaliseConfig();
    StandardMenu menu{"Plix User v1.0; Colour Configuration", {}, 1, 1,
                      [](int16_t pick) { ShowItemHelp(ColourMenuItemHelp(pick)); }, QuestionnaireOnF2};
    // The order fixes the pick numbers that the handler below and ColourMenuItemHelp test for:
    // five colours, then 6 for the sample and 7 to leave.
    for (FieldId id : ColourMenuFields) menu.items.push_back(" " + std::string(Field(id).label));
    menu.items.push_back(" View Sample" + std::string(26, ' '));
    menu.items.push_back(" Return to Main Menu" + std::string(13, ' '));
    RunStandardMenu(menu, [](int16_t pick) {
        if (pick >= 1 && pick <= 5) ColourStep(Field(ColourMenuFields[pick - 1]));
        else if (pick == 6) View_Sample();
        else if (pick == 7) return false;
        NormaliseConfig();
        return true;
    });
}
