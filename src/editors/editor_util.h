// Small helpers the settings screens share.
#pragma once
#include <string>
#include <string_view>

#include "config/fields.h"  // the fields' rules and the readings of typed text
#include "widgets/pick_menu.h"

// The settings every menu of the program shares: one centred column in a
// frame with a shadow, white on red bar, Esc moving to the last item.
void SetStandardMenu(PickMenu& menu, int textFore);

// text followed by blanks up to width characters.
std::string PadRight(std::string_view text, size_t width);

// Binds a form field to the record field's screen rule: its picture and help line.
void BindRecordField(int id, Str255& text, const FieldDef& f);
