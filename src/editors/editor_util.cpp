/*
 * Holds the common look of a pick menu, with only the text colour left to the caller, and small
 * helpers for labels and form fields.
 */
#include "editor_util.h"

#include "widgets/form.h"

void SetStandardMenu(PickMenu& menu, int textFore) {
    menu.Columns = 1;
    menu.Left = 0;
    menu.Top = 0;
    menu.BoxStyle = 9;
    menu.Margin = 2;
    menu.HotFore = 15;
    menu.BarBack = 4;
    menu.TextFore = static_cast<uint8_t>(textFore);
    menu.TextBack = 7;
    menu.BorderFore = 1;
    menu.AllowEsc = false;
}

// Text already at or over the width comes back whole, never cut.
std::string PadRight(std::string_view text, size_t width) {
    std::string s(text);
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

void BindRecordField(int id, Str255& text, const FieldDef& f) {
    Bind_Field(id, text, ScreenPicture(f));
    Add_Message(id, 1, 25, f.help);
}
