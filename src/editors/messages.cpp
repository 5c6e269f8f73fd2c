// Main-menu items 4 to 6: the two message areas and the origin line.
#include "config/config.h"
#include "editors.h"
#include "pc/screen.h"
#include "widgets/prompts.h"

namespace {
void HelpLine(const char* text) {
    ClearRow(25, 1, 7);
    WriteAt(1, 25, text, 1, 7);
}

// Darkens the cells left of and below the prompt's box.
void Shadow(int column, int lastColumn) {
    PaintColours(column, 12, column, 14, 8, 0);
    PaintColours(column, 14, lastColumn, 14, 8, 0);
}

void EditArea(Int16LE& area, const char* prompt, int16_t min) {
    int16_t value = area;
    Prompt_Integer(12, 12, 3, prompt, 1, value, min, 200);
    area = value;
    SaveConfig();
}
}  // namespace

void EditNewUserArea() {
    HelpLine("Area to post your message to New Users in (0 to Disable).");
    Shadow(11, 38);
    EditArea(Config.NewUserArea, "Area to post message : ", 0);
}

void EditOriginLine() {
    Shadow(5, 66);
    HelpLine("Origin to be inserted into Any Messages");
    Prompt_Text(6, 12, 60, "^ Origin : ", 1, Config.OriginLine);
    SaveConfig();
}

void EditAnswerArea() {
    Shadow(11, 38);
    HelpLine("Message Area to post the New Users' Answers in (1 to 200).");
    EditArea(Config.AnswerArea, "Area to Post Answers : ", 1);
}
