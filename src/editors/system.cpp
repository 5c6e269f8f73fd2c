// The system settings editor: one form of seven settings.
#include <string>

#include "config/config.h"
#include "editors.h"
#include "help.h"
#include "pc/screen.h"
#include "record_form.h"
#include "widgets/form.h"

namespace {
// A reference into Config, so the form edits the record itself and no copying back is needed.
Str255& Value(const FieldDef& f) { return TextField(Config, f); }

// The label, its arrow, and a blank after the arrow on the first four rows.
std::string Label(int i) {
    // 21 columns of label and two of arrow run from column 14 to 36, so the values at 38 stand
    // clear of them.
    return PadRight(Field(SystemFormFields[i]).label, 21) + "\xCD\x10" + (i < 4 ? " " : "");
}
}  // namespace

// Draws the seven settings, lets the form edit them in place and saves once at the end.
void EditSystem() {
    DrawFilledBox(12, 5, 62, 14, 3, 11, 0);
    WriteAt(53, 5, " System ", 14, 1);
    PaintShadow(12, 5, 62, 14);
    for (int i = 0; i < 7; ++i) {
        WriteAt(14, 6 + i, Label(i), 7, 0);
        WriteAt(38, 6 + i, Value(Field(SystemFormFields[i])).str().substr(0, 80), 3, 0);
    }
    WriteAt(30, 13, "Press F10 When done", 15, 0);
    ClearRow(25, 1, 7);
    ClearRow(24, 1, 7);

    Create_Fields(7);
    Activate_Table(1);
    Set_Colours(1, 7, 3, 0, 1, 7);
    for (int id = 1; id <= 7; ++id) {
        // The fields form a ring: before field 1 comes 7, and after 7 comes 1.
        const int previous = id == 1 ? 7 : id - 1;
        const int next = id == 7 ? 1 : id + 1;
        // Field id stands on row 5 + id, the same row as entry id - 1 drawn above.
        Add_Field(id, previous, next, previous, next, 38, 5 + id);
        const FieldDef& f = Field(SystemFormFields[id - 1]);
        BindRecordField(id, Value(f), f);
        AddHelp(id, [id = f.id] { ShowSettingHelp({id}); });
    }
    Edit_Fields(1);

    // The form leaves this as typed text, so it is replaced by its reading before the save; the
    // security level gets the same below.
    Config.AllowCancel = AllowCancelFromText(Config.AllowCancel.str());
    NormaliseConfig();
    Config.SecurityLevel = SecurityLevelFromText(Config.SecurityLevel.str());
    SaveConfig();
}
