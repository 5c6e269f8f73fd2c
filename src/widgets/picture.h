// Field pictures: which characters each position of a form field accepts,
// how the field's text shows through its picture, and how the editing keys
// move the cursor and change the text. Pure operations on one field.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "pc/char_set.h"
#include "pc/short_string.h"

// The engine's own texts hold at most 80 characters.
using FieldText = ShortString<80>;

// The part of a field these operations work on.
struct PictureField {
    int column = 0;          // screen column of the picture's first character
    FieldText picture;
    int inputPositions = 0;  // picture characters in the picture
    FieldText text;          // the characters entered, without literals
    int cursorPos = 1;       // 1-based index in the text where the next character goes
    int cursorCol = 0;       // screen column the cursor is shown at
};

// "!", "*", "#" and "@" are input positions; anything else is a literal.
bool IsPictureChar(char c);
// The set picture character pic types: "!" and "*" the printable set, "#"
// the number set; nullopt for "@" (letters and a little punctuation) and
// literals.
std::optional<CharSet> PictureCharSet(char pic);
// Whether picture character pic takes c (already capitalised for "!").
bool PictureAccepts(char pic, char c);
int CountInputPositions(std::string_view picture);

// Stores the picture (first 80 characters) and counts its input positions.
void SetPicture(PictureField& f, std::string_view picture);
// The picture with the text in its input positions and pad beyond the end
// of the text; exactly as long as the picture.
std::string DisplayText(const PictureField& f, char pad);

void CursorToEnd(PictureField& f);
void CursorRight(PictureField& f);
void CursorLeft(PictureField& f);
void CursorHome(PictureField& f);
void DeleteLeft(PictureField& f);
void DeleteHere(PictureField& f);
// Returns false when the character is refused and nothing changed (the
// caller beeps).
bool TypeChar(PictureField& f, char c, bool insertMode);
