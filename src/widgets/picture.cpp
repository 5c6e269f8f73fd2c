/*
 * Maps between a field's text, which holds just the entered characters, and its picture, where
 * literals sit between the input positions. PictureIndexOf finds the picture place of an input
 * position, and both the shown cursor column and the check of a typed character rest on it. The
 * editing functions change the text and cursor of the PictureField they are given, and the picture
 * must have been stored with SetPicture first so that the count of positions agrees with it.
 */
#include "picture.h"

#include <algorithm>

namespace {
// 1-based index in the picture of input position k; 0 when there is none.
int PictureIndexOf(const PictureField& f, int k) {
    int seen = 0;
    // In the picture "(##) #" input position 3 is found at index 6, as the brackets and the blank
    // are passed over.
    for (int i = 0; i < f.picture.size(); ++i)
        if (IsPictureChar(static_cast<char>(f.picture.ch[i])) && ++seen == k) return i + 1;
    return 0;
}

int ColumnOf(const PictureField& f, int k) {
    const int index = PictureIndexOf(f, k);
    // Without such a position the cursor is shown at the field's first column.
    return index == 0 ? f.column : f.column + index - 1;
}

// Position and column have to change together, so cursor moves go through here.
void SetCursor(PictureField& f, int pos) {
    f.cursorPos = pos;
    f.cursorCol = ColumnOf(f, pos);
}
}  // namespace

bool IsPictureChar(char c) { return c == '!' || c == '*' || c == '#' || c == '@'; }

std::optional<CharSet> PictureCharSet(char pic) {
    switch (pic) {
    case '!':
    case '*': return CharSet::Printable;
    case '#': return CharSet::Number;
    default: return std::nullopt;
    }
}

bool PictureAccepts(char pic, char c) {
    // This picture character has no CharSet, so it is settled before the lookup; a literal gets
    // nullopt below and accepts nothing.
    if (pic == '@')
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == ',' || c == '.' || c == ':' ||
               c == ';';
    const auto set = PictureCharSet(pic);
    return set && InCharSet(*set, static_cast<uint8_t>(c));
}

int CountInputPositions(std::string_view picture) {
    return static_cast<int>(std::count_if(picture.begin(), picture.end(), IsPictureChar));
}

void SetPicture(PictureField& f, std::string_view picture) {
    f.picture = picture;
    // Counts in the stored picture rather than the argument, so positions cut off by its length
    // limit do not count.
    f.inputPositions = CountInputPositions(f.picture.str());
}

std::string DisplayText(const PictureField& f, char pad) {
    std::string out;
    int k = 0;
    for (int i = 0; i < f.picture.size(); ++i) {
        const char p = static_cast<char>(f.picture.ch[i]);
        if (!IsPictureChar(p)) {
            out.push_back(p);
        } else {
            ++k;
            // Literals use up no text: "##/##" with text "12" and pad "_" shows as "12/__".
            out.push_back(k <= f.text.size() ? static_cast<char>(f.text.ch[k - 1]) : pad);
        }
    }
    return out;
}

void CursorToEnd(PictureField& f) {
    // The cursor goes just past the text, or onto the last position when the field is full: of 4
    // positions, 2 characters give 3 and 4 give 4.
    const int pos = f.text.empty() ? 1 : f.text.size() + 1;
    // A picture without input positions keeps the cursor on position 1.
    SetCursor(f, std::max(1, std::min(pos, f.inputPositions)));
}

void CursorRight(PictureField& f) {
    // The cursor may stand one past the text but no further, which keeps InsertAt within the
    // string.
    if (f.cursorPos <= f.text.size() && f.cursorPos < f.inputPositions) SetCursor(f, f.cursorPos + 1);
}

void CursorLeft(PictureField& f) {
    if (f.cursorPos > 1) SetCursor(f, f.cursorPos - 1);
}

void CursorHome(PictureField& f) {
    // Steps left until the column no longer changes, which happens at position 1.
    for (int before = -1; f.cursorCol != before;) {
        before = f.cursorCol;
        CursorLeft(f);
    }
}

namespace {
void EraseAt(PictureField& f, int pos) {
    std::string s = f.text.str();
    // A position past the text erases nothing, so Delete at the end of the text has no effect.
    if (pos >= 1 && pos <= static_cast<int>(s.size())) s.erase(static_cast<size_t>(pos - 1), 1);
    f.text = s;
}

void InsertAt(PictureField& f, int pos, char c) {
    std::string s = f.text.str();
    // Needs pos from 1 to the length plus 1; std::string::insert throws beyond that.
    s.insert(static_cast<size_t>(pos - 1), 1, c);
    f.text = s;
}
}  // namespace

void DeleteLeft(PictureField& f) {
    if (f.cursorPos <= 1) return;
    // The cursor moves first, so the character it lands on is the one erased: "ABC" with the
    // cursor on 3 becomes "AC" with the cursor on 2.
    CursorLeft(f);
    EraseAt(f, f.cursorPos);
}

void DeleteHere(PictureField& f) { EraseAt(f, f.cursorPos); }

bool TypeChar(PictureField& f, char c, bool insertMode) {
    const int index = PictureIndexOf(f, f.cursorPos);
    if (index == 0) return false;
    const char pic = static_cast<char>(f.picture.ch[index - 1]);
    // Capitals are made before the check and the insertion, so the text stores the capital.
    if (pic == '!' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!PictureAccepts(pic, c)) return false;
    if (insertMode) {
        if (f.text.size() < f.inputPositions) {
            InsertAt(f, f.cursorPos, c);
            // The move has to follow the insertion, because CursorRight goes by the new text
            // length.
            CursorRight(f);
        } else if (f.inputPositions == 1) {
            // A full field of one position is replaced instead of refused, so a new key can change
            // it without deleting first.
            f.text = std::string_view(&c, 1);
        } else {
            return false;
        }
    } else {
        // At the end of the text nothing is erased and the character is appended. On the last
        // position the cursor stays, so the next key replaces the same character.
        EraseAt(f, f.cursorPos);
        InsertAt(f, f.cursorPos, c);
        CursorRight(f);
    }
    return true;
}
