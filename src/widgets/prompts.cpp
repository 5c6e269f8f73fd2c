#include "prompts.h"

#include <algorithm>
#include <string>

#include "pc/char_set.h"
#include "pc/keyboard.h"
#include "pc/screen.h"

PromptSettingsRecord PromptSettings;
Key LastPromptKey = 0;

std::bitset<256> DefaultEndKeys() {
    std::bitset<256> keys;
    keys.set(KeyEnter);
    keys.set(KeyMouseLeftButton);
    return keys;
}

void InitPromptSettings() {
    PromptSettings = PromptSettingsRecord{};
    PromptSettings.MessageColours = IsMonochrome() ? ColourPair{15, 0} : ColourPair{12, 0};
}

namespace {

constexpr int MaxPromptLength = 80;

void Beep() {
    if (PromptSettings.BeepOnError) Tone(500, 50);
}

// Positioned writes run on into the next row like video memory; a prompt
// belongs to its own row, so whatever does not fit is dropped.
void WriteInRow(int col, int row, std::string_view text, ColourPair colours) {
    if (col < 1) col = 1;
    const int room = ScreenCols - col + 1;
    if (room <= 0) return;
    WriteAt(col, row, text.substr(0, static_cast<size_t>(room)), colours.fore, colours.back);
}

bool Accepts(EditFormat format, Key k, int cur) {
    switch (format) {
    case EditFormat::FormatText: return InCharSet(CharSet::Printable, k);
    case EditFormat::FormatYesNo: return k == 'Y' || k == 'N';
    case EditFormat::FormatInteger: return InCharSet(CharSet::Integer, k) && (cur == 1 || (k != '+' && k != '-'));
    }
    return false;
}

void DrawField(int x, int y, int l, const std::string& text, int fg, int bg) {
    std::string shown = text.substr(0, static_cast<size_t>(l));
    shown.resize(static_cast<size_t>(l), static_cast<char>(PromptSettings.FillCharacter));
    WriteAt(x, y, shown, fg, bg);
}

// An optional sign and one or more digits, within 16 bits.
bool ParseInteger(const std::string& t, int16_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        if (v > 32768) return false;
    }
    if (negative) v = -v;
    if (v > 32767) return false;
    out = static_cast<int16_t>(v);
    return true;
}

// Shows the message on row M over whatever is there, waits for a key and
// puts the row back. Returns the key.
Key ShowMessage(int row, std::string text) {
    Beep();
    if (text.size() > 80) text.resize(80);
    const size_t left = (80 - text.size()) / 2;
    std::string line(left, ' ');
    line += text;
    line.resize(80, ' ');
    const SavedRect saved = SaveRect(1, row, ScreenCols, row);
    WriteAt(1, row, line, PromptSettings.MessageColours.fore, PromptSettings.MessageColours.back);
    Key k;
    // Only a key or a button dismisses it, not a twitch of the mouse.
    do k = ReadKey();
    while (k == KeyMouseUp || k == KeyMouseDown || k == KeyMouseLeft || k == KeyMouseRight);
    RestoreRect(saved);
    return k;
}

PromptHelpProc promptHelp;

// What F1 and a click that says where it landed do in a field of
// L characters at X, Y. Keys left to the edit's own table are Other.
enum class FieldExtra { Other, Nothing, Take };
FieldExtra ExtraKey(Key key, int X, int Y, int L) {
    if (key == KeyF1 && promptHelp) {
        const PromptHelpProc help = promptHelp;  // the help may set another while it runs
        help();
        return FieldExtra::Nothing;
    }
    if (int col, row; key == KeyMouseLeftButton && LastClickCell(col, row))
        return row == Y && col >= X && col < X + L ? FieldExtra::Take : FieldExtra::Nothing;
    return FieldExtra::Other;
}

}  // namespace

void SetPromptHelp(PromptHelpProc help) { promptHelp = std::move(help); }

void Place_Prompt(int& X, int& Y, int Box, std::string_view Prompt, int L) {
    const int rows = ScreenRows();
    if (Box > 0 ? (Y - 1 < 1 || Y - 1 > rows) : (Y < 1 || Y > rows)) Y = 2;
    if (X <= 0) X = 2;

    std::string_view text = Prompt.substr(0, std::min<size_t>(Prompt.size(), MaxPromptLength));
    enum { Inline, Top, Bottom } mode = Inline;
    if (Box > 0 && text.size() > 1 && (text[0] == '^' || text[0] == '_')) {
        mode = text[0] == '^' ? Top : Bottom;
        text.remove_prefix(1);
    }
    const int n = static_cast<int>(text.size());
    const int span = mode == Inline ? L + n + 1 : (n > L ? n + 1 : L + 1);
    if (X + span - 1 > ScreenCols) X = ScreenCols + 1 - span;
    // Wider than the screen: keep the left edge on it rather than run into
    // the row above.
    if (X < 1) X = 1;

    // A border that would fall in column 81 or row 26 is clipped.
    if (Box > 0)
        DrawFilledBox(X, Y - 1, X + span, Y + 1, Box, PromptSettings.BoxColours.fore,
                      PromptSettings.BoxColours.back);
    if (n > 0) {
        switch (mode) {
        case Inline: WriteInRow(Box > 0 ? X + 1 : X, Y, text, PromptSettings.PromptColours); break;
        case Top: WriteInRow(X + 1, Y - 1, text, PromptSettings.PromptColours); break;
        case Bottom: WriteInRow(X + span - n, Y + 1, text, PromptSettings.PromptColours); break;
        }
    }
    if (mode == Inline) X = Box > 0 ? X + 1 + n : X + n;
    else X = X + 1;
}

void Edit_Line(int X, int Y, int L, int Foreground, int Background, EditFormat Format, Str255& Text) {
    // A field is one row of the screen at most.
    L = std::clamp(L, 1, ScreenCols);
    std::string work = Text.str().substr(0, static_cast<size_t>(std::min<int>(Text.size(), L)));
    if (X < 1 || X > ScreenCols) X = 1;
    if (X + L - 1 > ScreenCols) X = ScreenCols + 1 - L;
    if (Y < 1 || Y > ScreenRows()) Y = 1;

    auto len = [&] { return static_cast<int>(work.size()); };
    int cur = len() < L ? len() + 1 : L;
    bool insert = PromptSettings.InsertMode;
    bool firstKey = true;
    int filledBy = 0;  // the paste that reached the field's end

    const int oldCol = CursorCol(), oldRow = CursorRow();
    const CursorShape oldShape = GetCursorShape();
    auto setShape = [&] { SetCursorShape(insert ? CursorShape::HalfBlock : CursorShape::Underline); };
    auto draw = [&] {
        DrawField(X, Y, L, work, Foreground, Background);
        SetCursorPos(X + cur - 1, Y);
    };
    setShape();
    draw();

    Key key;
    bool take = false;
    // A paste is typed into a field; a yes/no question ignores it, and it
    // can undo the run, so nothing typed before it was seen answers it.
    const bool question = Format == EditFormat::FormatYesNo;
    const PasteTaken paste(!question);
    for (;;) {
        key = question && firstKey ? ReadFreshKey() : ReadKey();
        if (Format == EditFormat::FormatYesNo && key >= 'a' && key <= 'z') key = static_cast<Key>(key - 'a' + 'A');
        // These leave the first-key state as it was.
        if (const FieldExtra extra = ExtraKey(key, X, Y, L); extra == FieldExtra::Nothing) {
            continue;
        } else if (extra == FieldExtra::Take) {
            take = true;
            break;
        }
        if (PromptSettings.EndKeys.test(key)) {
            take = true;
            break;
        }
        bool done = false;
        switch (key) {
        case KeyEnter:
        case KeyMouseLeftButton:
            take = done = true;
            break;
        case KeyEsc:
        case KeyMouseRightButton:
            if (PromptSettings.EscapeAllowed) done = true;
            else Beep();
            break;
        case KeyLeft:
        case KeyMouseLeft:
            if (cur > 1) --cur;
            break;
        case KeyRight:
        case KeyMouseRight:
            if (cur < L && cur <= len()) ++cur;
            break;
        case KeyHome: cur = 1; break;
        case KeyEnd: cur = len() < L ? len() + 1 : L; break;
        case KeyIns:
            if (Format != EditFormat::FormatYesNo) {
                insert = !insert;
                setShape();
            }
            break;
        case KeyDel:
            if (cur <= len()) work.erase(static_cast<size_t>(cur - 1), 1);
            break;
        case KeyBackspace:
            if (cur > 1) {
                --cur;
                work.erase(static_cast<size_t>(cur - 1), 1);
            }
            break;
        case KeyAltD:
            work.clear();
            cur = 1;
            break;
        case KeyMouseUp:
        case KeyMouseDown: break;
        default:
            if (!Accepts(Format, key, cur)) {
                Beep();
                break;
            }
            if (PromptSettings.ClearOnFirstKey && firstKey) {
                work.clear();
                cur = 1;
            }
            bool entered = false;
            // A paste fills the field to its end; the rest of it is left out,
            // not typed over the last position.
            if (const int paste = LastKeyPaste(); paste != 0 && paste == filledBy) {
                Beep();
                break;
            }
            if (!insert && cur == L && LastKeyPaste() != 0) filledBy = LastKeyPaste();
            if (!insert) {
                if (cur <= len()) work[static_cast<size_t>(cur - 1)] = static_cast<char>(key);
                else work.push_back(static_cast<char>(key));
                entered = true;
            } else if (len() < L) {
                work.insert(static_cast<size_t>(cur - 1), 1, static_cast<char>(key));
                entered = true;
            }
            if (entered && cur < L) ++cur;
            if (Format == EditFormat::FormatYesNo) take = done = true;
            break;
        }
        firstKey = false;
        if (done) break;
        draw();
    }

    LastPromptKey = key;
    if (take) Text = work;
    DrawField(X, Y, L, Text.str(), Foreground, Background);
    SetCursorPos(oldCol, oldRow);
    SetCursorShape(oldShape);
}

void Prompt_Text(int X, int Y, int L, std::string_view Prompt, int Box, Str255& Text) {
    Place_Prompt(X, Y, Box, Prompt, L);
    Edit_Line(X, Y, L, PromptSettings.FieldColours.fore, PromptSettings.FieldColours.back, EditFormat::FormatText,
              Text);
}

void Prompt_Integer(int X, int Y, int L, std::string_view Prompt, int Box, int16_t& Value, int16_t Min,
                    int16_t Max) {
    if (Max == 0) Max = 32767;
    if (Min >= Max) Min = -32768;
    if (Value < Min || Value > Max) Value = Min;

    Str255 t;
    if (!(Value == 0 && PromptSettings.ZeroShowsEmpty)) t = std::to_string(Value);

    Place_Prompt(X, Y, Box, Prompt, L);
    const int rows = ScreenRows();
    int m = PromptSettings.MessageRow;
    if (m == 0 || m > rows) m = Y == rows ? Y - 1 : Y + 1;

    for (;;) {
        Edit_Line(X, Y, L, PromptSettings.FieldColours.fore, PromptSettings.FieldColours.back,
                  EditFormat::FormatInteger, t);
        if (LastPromptKey == KeyEsc && PromptSettings.EscapeAllowed) return;
        if (t.empty() && PromptSettings.EmptyKeepsValue) return;
        int16_t number = 0;
        std::string message;
        if (!ParseInteger(t.str(), number))
            message = "Invalid number - press any key to resume";
        else if (number < Min || number > Max)
            message = "Error value must be in the range " + std::to_string(Min) + " to " + std::to_string(Max) +
                      " - press any key to resume";
        else {
            Value = number;
            return;
        }
        if (ShowMessage(m, message) == KeyEsc) t = std::to_string(Value);
    }
}
