/*
 * Pads labels with blanks without cutting longer ones, and gives form fields their picture and
 * help line.
 */
#include "record_form.h"

#include "widgets/form.h"

std::string PadRight(std::string_view text, size_t width) {
    std::string s(text);
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

void BindRecordField(int id, Str255& text, const FieldDef& f) {
    Bind_Field(id, text, ScreenPicture(f));
    Add_Message(id, 1, 25, f.help);
}
