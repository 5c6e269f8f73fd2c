/*
 * Paints the background that the screens draw on: a shade pattern over rows 1 to 24, then two
 * title rows on top, which is why the titles come last.
 */
#include "frame.h"

#include "pc/console.h"
#include "pc/screen.h"

const std::string ProgramTitle = "Plix User v1.0 \xFA User Questionnaire";
const std::string SecondTitleLine = "Configuration of the New User Questionnaire Door";

namespace {
// Right-aligned in a field of length div 2 + 40 columns, so the text is centred on column 40.
void WriteCentred(std::string_view text) {
    // A text of 48 characters gets a width of 64 and so 16 blanks, filling columns 17 to 64.
    // Beyond 80 characters the blanks would be negative and are taken as none.
    const int width = static_cast<int>(text.size()) / 2 + 40;
    const int blanks = width - static_cast<int>(text.size());
    ConsoleWrite(std::string(blanks > 0 ? blanks : 0, ' '));
    ConsoleWrite(text);
}
}  // namespace

void DrawTitleRows(std::string_view Title, std::string_view Line2) {
    GotoXY(1, 1);
    ConsoleColours(0, 7);
    ClearToEol();
    WriteCentred(Title);
    GotoXY(1, 2);
    ClearToEol();
    WriteCentred(Line2);
}

void DrawScreenFrame() {
    PaintColours(1, 1, 80, 24, 7, 0);
    FillRect(1, 1, 80, 24, 0xB1, 7, 0);
    DrawTitleRows(ProgramTitle, SecondTitleLine);
}
