// Main-menu items 4 to 6: the two message areas and the origin line.
#include "config/config.h"
#include "config/fields.h"
#include "editors.h"
#include "help.h"
#include "pc/screen.h"
#include "widgets/prompts.h"

namespace {
// Clears the whole row first, so nothing of a longer earlier text is left behind.
void HelpLine(const char* text) {
    ClearRow(25, 1, 7);
    WriteAt(1, 25, text, 1, 7);
}

// The prompt's box, rows 11 to 13, from the column right of the shadow's.
void Shadow(int column, int lastColumn) { PaintShadow(column + 1, 11, lastColumn + 1, 13); }

// Asks for an area number within the field's limits and saves it. The prompt works on a copy,
// which is stored in Config before SaveConfig.
void EditArea(const FieldDef& f, const char* prompt) {
    Int16LE& area = IntegerField(Config, f);
    int16_t value = area;
    // The help stays tied to F1 until this object goes at the end of the function, so it must be
    // made before the prompt runs.
    const PromptHelpScope help([id = f.id] { ShowSettingHelp({id}); });
    Prompt_Integer(12, 12, f.width, prompt, 1, value, static_cast<int16_t>(f.min), static_cast<int16_t>(f.max));
    area = value;
    SaveConfig();
}
}  // namespace

void EditNewUserArea() {
    const FieldDef& f = Field(FieldId::NewUserArea);
    HelpLine(f.help);
    // The columns are the box's own; Shadow moves them one to the right, to 12 and 39.
    Shadow(11, 38);
    EditArea(f, "Area to post message : ");
}

void EditOriginLine() {
    const FieldDef& f = Field(FieldId::OriginLine);
    Shadow(5, 66);
    HelpLine(f.help);
    const PromptHelpScope help([] { ShowSettingHelp({FieldId::OriginLine}); });
    // The text is edited in Config itself, so unlike the area numbers it needs no storing before
    // the save.
    Prompt_Text(6, 12, f.width, "^ Origin : ", 1, TextField(Config, f));
    SaveConfig();
}

void EditAnswerArea() {
    const FieldDef& f = Field(FieldId::AnswerArea);
    Shadow(11, 38);
    HelpLine(f.help);
    EditArea(f, "Area to Post Answers : ");
}
