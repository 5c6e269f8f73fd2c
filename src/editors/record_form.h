// What the settings forms share: a label padded to its column, a form
// field bound to the record field's screen rule.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "config/fields.h"  // the fields' rules and the readings of typed text

// text followed by blanks up to width characters.
std::string PadRight(std::string_view text, size_t width);

// Binds a form field to the record field's screen rule: its picture and help line.
void BindRecordField(int id, Str255& text, const FieldDef& f);
