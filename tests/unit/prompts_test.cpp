/*
 * Runs the prompt widgets against a scripted device: keys are queued first, the widget call then
 * consumes them, and the test compares the text or number, the screen cells, the cursor, the tones
 * and the last key with what is expected. An idle hook records part of the screen at each wait for
 * a key, so states that are gone when the call returns can still be checked. The snapshots and the
 * watched stretch are file-level variables, because the hook takes no arguments. Tests therefore
 * queue keys and choose the stretch before they call a prompt. Groups of similar cases are tables
 * run in a loop, with a label on most checks to tell which row failed.
 */
#include "widgets/prompts.h"

#include <string>
#include <vector>

#include "pc/install.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "config/fields.h"
#include "config/startup_record.h"
#include "editors/help.h"
#include "test_support.h"

namespace {

// The tone expected both for a refused key and for an error message, so counting tones counts
// refusals and messages together.
const ToneRecord Beep{500, 50};

// What the screen showed each time the key reader waited: a stretch of one
// row, and the cursor.
struct Snap {
    std::string text;
    int col, row;
    CursorShape shape;
};
// One entry is added per wait, before the key is delivered: snaps[i] shows the screen as it was
// before key i took effect. Several prompts run in one test keep appending, so a test either
// clears the list, counts on, or looks at back().
std::vector<Snap> snaps;
// SetUp clears snaps but does not reset these three, so a test that compares snapshot text has to
// call Watch first.
int snapRow = 1, snapFrom = 1, snapTo = 80;
void Capture() { snaps.push_back({RowText(snapRow, snapFrom, snapTo), CursorCol(), CursorRow(), GetCursorShape()}); }

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

class PromptsTest : public PxTest {
protected:
    void SetUp() override {
        PxTest::SetUp();
        snaps.clear();
        // Stays in force for the whole test unless the body installs another hook after this, as
        // the message colour test does.
        SetIdleHook(Capture);
    }
    // Has to run before the prompt does: the text is read from the screen during the wait, and
    // later changes here do not alter entries already taken.
    void Watch(int row, int from, int to) {
        snapRow = row;
        snapFrom = from;
        snapTo = to;
    }
};

TEST_F(PromptsTest, DefaultsFollowDisplayKind) {
    EXPECT_EQ(PromptSettings.FillCharacter, 0xFA);
    EXPECT_TRUE(PromptSettings.EscapeAllowed);
    EXPECT_TRUE(PromptSettings.BeepOnError);
    EXPECT_FALSE(PromptSettings.InsertMode);
    EXPECT_TRUE(PromptSettings.EmptyKeepsValue);
    EXPECT_FALSE(PromptSettings.ClearOnFirstKey);
    EXPECT_TRUE(PromptSettings.ZeroShowsEmpty);
    EXPECT_EQ(PromptSettings.MessageColours.fore, 12);
    EXPECT_EQ(PromptSettings.MessageRow, 0);
    // Just two keys take the text by default. Esc is not among them, since it is handled
    // separately as a cancel.
    EXPECT_EQ(PromptSettings.EndKeys.count(), 2u);
    EXPECT_TRUE(PromptSettings.EndKeys.test(KeyEnter));
    EXPECT_TRUE(PromptSettings.EndKeys.test(KeyMouseLeftButton));

    // Changed first so that finding 0xFA again below proves InitPromptSettings wrote the default
    // back. The initialisation comes after the monochrome device is installed, and the message
    // foreground then goes from 12 to 15.
    PromptSettings.FillCharacter = ' ';
    dev.monochrome = true;
    InstallDevice(&dev);
    InitPromptSettings();
    EXPECT_EQ(PromptSettings.FillCharacter, 0xFA);
    EXPECT_EQ(PromptSettings.MessageColours.fore, 15);
    EXPECT_EQ(PromptSettings.MessageColours.back, 0);
}

// ---- Place_Prompt ----

TEST_F(PromptsTest, PlacePromptPositions) {
    // x and y go in as the position of the whole prompt and come back as the first cell of the
    // field. In the first row the left border is column 12, the 23 prompt characters fill 13 to
    // 35, so the field starts at 36. For "_Bottom" the inside is as wide as the longer of prompt
    // and field: with length 10 the box is 6 to 17 and the six letters end against the corner, at
    // 11 to 16.
    struct Case {
        int x, y, box;
        std::string prompt;
        int l;
        int fieldX, fieldY;
        int promptCol, promptRow;  // where the shown prompt text begins
        std::string shown;
    } cases[] = {
        // Inline in a box: the inside holds the prompt, then the field.
        {12, 12, 1, "Area to post message : ", 3, 36, 12, 13, 12, "Area to post message : "},
        // No box: shifted left so the field ends in column 79.
        {60, 5, 0, "0123456789", 30, 50, 5, 40, 5, "0123456789"},
        // On the top border, on the bottom border.
        {6, 12, 1, "^ Origin : ", 60, 7, 12, 7, 11, " Origin : "},
        {6, 12, 1, "_Bottom", 3, 7, 12, 7, 13, "Bottom"},
        {6, 12, 1, "_Bottom", 10, 7, 12, 11, 13, "Bottom"},
        // Without a box the marks are plain text; a lone mark stays inline.
        {10, 5, 0, "^Top", 3, 14, 5, 10, 5, "^Top"},
        {10, 5, 1, "^", 3, 12, 5, 11, 5, "^"},
        // Rows off the screen, column 0.
        {0, 1, 1, "A", 2, 4, 2, 3, 2, "A"},
        {5, 26, 0, "A", 2, 6, 2, 5, 2, "A"},
        {5, 1, 0, "A", 2, 6, 1, 5, 1, "A"},
        {5, 27, 1, "A", 2, 7, 2, 6, 2, "A"},
    };
    for (const auto& c : cases) {
        // Repainted for each case so that text left by the previous case cannot satisfy the
        // checks. The 0xB1 pattern also makes untouched cells recognisable.
        FillRect(1, 1, 80, 25, 0xB1, 7, 0);
        // Place_Prompt changes its position arguments, so it gets copies and the const table row
        // stays as it is.
        int x = c.x, y = c.y;
        Place_Prompt(x, y, c.box, c.prompt, c.l);
        EXPECT_EQ(x, c.fieldX) << c.prompt << " L " << c.l;
        EXPECT_EQ(y, c.fieldY) << c.prompt << " L " << c.l;
        // The column range is inclusive, hence the minus one.
        const int end = c.promptCol + static_cast<int>(c.shown.size()) - 1;
        EXPECT_EQ(Row(c.promptRow, c.promptCol, end), c.shown) << c.prompt;
        EXPECT_EQ(Fg(c.promptCol, c.promptRow), 15) << c.prompt;
        EXPECT_EQ(Bg(c.promptCol, c.promptRow), 0) << c.prompt;
    }
}

TEST_F(PromptsTest, PlacePromptDrawsFilledBoxInBoxColours) {
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    // Two different colour pairs, so the checks below can tell border and field cells, which take
    // the box colours, from prompt cells, which take the prompt colours.
    PromptSettings.BoxColours = {14, 1};
    PromptSettings.PromptColours = {10, 2};
    int x = 12, y = 12;
    Place_Prompt(x, y, 1, "Area to post message : ", 3);
    // The inside is 23 prompt characters plus 3 field cells, which gives 26 line characters
    // between the corners at 12 and 39. Columns 11 and 40 are included to show that nothing is
    // drawn beside the box.
    EXPECT_EQ(Row(11, 11, 40), "\xB1\xDA" + Repeat('\xC4', 26) + "\xBF\xB1");
    EXPECT_EQ(Row(12, 12, 12), "\xB3");
    EXPECT_EQ(Row(12, 36, 40), "   \xB3\xB1");  // the field's cells are blank inside until the edit draws them
    EXPECT_EQ(Row(13, 11, 40), "\xB1\xC0" + Repeat('\xC4', 26) + "\xD9\xB1");
    // The row under the box keeps the background pattern, so the box has no shadow there.
    EXPECT_EQ(Row(14, 12, 39), Repeat('\xB1', 28));
    EXPECT_EQ(Fg(12, 11), 14);
    EXPECT_EQ(Bg(38, 12), 1);
    EXPECT_EQ(Fg(13, 12), 10);
    // Column 35 is the space that ends the prompt; it carries the prompt's background although it
    // looks blank.
    EXPECT_EQ(Bg(35, 12), 2);

    // The "^" prompt sits right after the top-left corner; the span is the
    // field when the prompt is shorter.
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    x = 20, y = 5;
    // Box value 2 draws double lines. The inside is 6 wide because the field is longer than "Hi",
    // so the box covers 20 to 27 and the field begins directly after the left border, at 21.
    Place_Prompt(x, y, 2, "^Hi", 6);
    EXPECT_EQ(Row(4, 20, 27), "\xC9Hi\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(Row(5, 20, 27), "\xBA      \xBA");
    EXPECT_EQ(x, 21);
}

TEST_F(PromptsTest, ShiftedBoxIsClippedAtTheScreenEdges) {
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    // Span 10 from column 75: shifted to 71, right border would be column 81.
    int x = 75, y = 25;
    Place_Prompt(x, y, 1, "Prompt", 3);
    // With the left border at 71, the prompt takes 72 to 77 and the field 78 to 80. The right
    // border at column 81 and the bottom border at row 26 have no cells and are left out; the
    // field itself still fits.
    EXPECT_EQ(x, 78);
    EXPECT_EQ(y, 25);
    EXPECT_EQ(Row(24, 70, 80), "\xB1\xDA" + Repeat('\xC4', 9));
    EXPECT_EQ(Row(25, 70, 80), "\xB1\xB3Prompt   ");
    EXPECT_EQ(Row(1), Repeat('\xB1', 80));  // nothing wrapped round

    // Wider than the screen: the left edge stays in column 1 and the prompt
    // is not carried into the rows above or below.
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    x = 10, y = 10;
    // The border takes column 1, which leaves 79 cells for 80 letters: the last letter and the
    // whole field fall off the right edge. Rows 8 and 12 are checked because an overlong row could
    // otherwise spill into its neighbours.
    Place_Prompt(x, y, 1, Repeat('p', 80), 20);
    EXPECT_EQ(Row(9), "\xDA" + Repeat('\xC4', 79));
    EXPECT_EQ(Row(10), "\xB3" + Repeat('p', 79));
    EXPECT_EQ(Row(11), "\xC0" + Repeat('\xC4', 79));
    EXPECT_EQ(Row(8), Repeat('\xB1', 80));
    EXPECT_EQ(Row(12), Repeat('\xB1', 80));
}

// ---- Edit_Line ----

struct EditCase {
    const char* name;
    // The text may be longer than l; the edit then works on the first l characters.
    std::string text;
    int l;
    EditFormat format;
    bool insert, clearFirst, escapeAllowed;
    std::vector<Key> keys;
    std::string result;
    // The key left in LastPromptKey. For a yes/no field it is the upper-cased letter, so typing
    // 'n' gives 'N' here.
    Key last;
    size_t beeps;
};

void RunEditCases(ScriptedDevice& dev, const std::vector<EditCase>& cases) {
    for (const auto& c : cases) {
        // All three settings are written for each case, so no row depends on what an earlier one
        // chose.
        PromptSettings.InsertMode = c.insert;
        PromptSettings.ClearOnFirstKey = c.clearFirst;
        PromptSettings.EscapeAllowed = c.escapeAllowed;
        // Cleared per case because beeps counts only the tones of that one edit.
        dev.tones.clear();
        for (Key k : c.keys) dev.Keys({k});
        Str255 text(c.text);
        Edit_Line(10, 5, c.l, 0, 7, c.format, text);
        EXPECT_EQ(text.str(), c.result) << c.name;
        EXPECT_EQ(LastPromptKey, c.last) << c.name;
        EXPECT_EQ(dev.tones.size(), c.beeps) << c.name;
        for (const auto& tone : dev.tones) EXPECT_EQ(tone, Beep) << c.name;
        // Keys left over mean the edit ended too early, and they would also be read by the next
        // case and make it fail misleadingly.
        EXPECT_EQ(dev.Pending(), 0u) << c.name;
    }
}

// The cursor starts just after the text, or on the last character when the field is full, and this
// decides several results. With "abc" in a field of 5, Backspace removes 'c'; in a field of 3 the
// cursor is on 'c', so Backspace removes 'b' and leaves "ac". In the same full field 'X' replaces
// 'c', the cursor stays, and 'Y' replaces 'X', giving "abY".
TEST_F(PromptsTest, EditLineKeys) {
    using F = EditFormat;
    const F T = F::FormatText, I = F::FormatInteger;
    // Ignored and refused keys differ: moves at the ends, Backspace at position 1 and inserting
    // into a full field do nothing silently, while keys without a meaning in the field beep. With
    // first-key clearing on, a leading Left uses up the first key: from "abc" the cursor goes onto
    // 'c' and 'Y' replaces just that, giving "abY". A refused Tab uses it up as well, so 'Y' is
    // appended. In an integer field a sign is judged by cursor position, so after Home '+'
    // overtypes the 1 of "12" and gives "+2".
    RunEditCases(dev, {
        {"typing appends", "", 5, T, false, false, true, {'a', 'b', KeyEnter}, "ab", KeyEnter, 0},
        {"left button ends", "ab", 5, T, false, false, true, {'c', KeyMouseLeftButton}, "abc", KeyMouseLeftButton, 0},
        {"esc keeps", "ab", 5, T, false, false, true, {'c', KeyEsc}, "ab", KeyEsc, 0},
        {"right button keeps", "ab", 5, T, false, false, true, {'c', KeyMouseRightButton}, "ab",
         KeyMouseRightButton, 0},
        {"esc refused", "ab", 5, T, false, false, false, {KeyEsc, KeyMouseRightButton, 'c', KeyEnter}, "abc",
         KeyEnter, 2},
        {"overtype after left", "abc", 5, T, false, false, true, {KeyLeft, KeyLeft, 'X', KeyEnter}, "aXc", KeyEnter, 0},
        {"mouse left and right move", "abc", 5, T, false, false, true,
         {KeyMouseLeft, KeyMouseLeft, KeyMouseRight, 'X', KeyEnter}, "abX", KeyEnter, 0},
        {"left stops at 1", "abc", 5, T, false, false, true, {KeyLeft, KeyLeft, KeyLeft, KeyLeft, 'X', KeyEnter},
         "Xbc", KeyEnter, 0},
        {"right stops after text", "ab", 5, T, false, false, true, {KeyHome, KeyRight, KeyRight, KeyRight, KeyLeft, 'X', KeyEnter},
         "aX", KeyEnter, 0},
        {"right stops at L", "abc", 3, T, false, false, true,
         {KeyHome, KeyRight, KeyRight, KeyRight, KeyRight, 'X', KeyEnter}, "abX", KeyEnter, 0},
        {"home, end", "abc", 5, T, false, false, true, {KeyHome, 'X', KeyEnd, 'Y', KeyEnter}, "XbcY", KeyEnter, 0},
        {"end in full field is L", "abc", 3, T, false, false, true, {KeyHome, KeyEnd, 'X', KeyEnter}, "abX",
         KeyEnter, 0},
        {"overtype at last position", "abc", 3, T, false, false, true, {'X', 'Y', KeyEnter}, "abY", KeyEnter, 0},
        {"insert", "abc", 5, T, true, false, true, {KeyHome, 'X', KeyEnter}, "Xabc", KeyEnter, 0},
        {"insert into full field ignored", "abc", 3, T, true, false, true, {KeyHome, 'X', KeyIns, 'Y', KeyEnter},
         "Ybc", KeyEnter, 0},
        {"ins flips", "abc", 5, T, false, false, true, {KeyHome, KeyIns, 'X', KeyIns, 'Y', KeyEnter}, "XYbc",
         KeyEnter, 0},
        {"del at cursor", "abc", 5, T, false, false, true, {KeyHome, KeyDel, KeyEnter}, "bc", KeyEnter, 0},
        {"del past text", "abc", 5, T, false, false, true, {KeyDel, KeyEnter}, "abc", KeyEnter, 0},
        {"backspace", "abc", 5, T, false, false, true, {KeyBackspace, KeyEnter}, "ab", KeyEnter, 0},
        {"backspace in full field", "abc", 3, T, false, false, true, {KeyBackspace, KeyEnter}, "ac", KeyEnter, 0},
        {"backspace at 1", "abc", 5, T, false, false, true, {KeyHome, KeyBackspace, KeyEnter}, "abc", KeyEnter, 0},
        {"alt-d erases", "abc", 5, T, false, false, true, {KeyAltD, 'Z', KeyEnter}, "Z", KeyEnter, 0},
        {"rejected keys", "abc", 5, T, false, false, true,
         {KeyTab, KeyF1, KeyUp, KeyDown, KeyPgUp, KeyPgDn, KeyShiftTab, KeyCtrlLeft, KeyAltE, 200, 7, KeyEnter},
         "abc", KeyEnter, 11},
        {"mouse up and down do nothing", "abc", 5, T, false, false, true, {KeyMouseUp, KeyMouseDown, KeyEnter}, "abc",
         KeyEnter, 0},
        {"text cut to L", "abcdef", 3, T, false, false, true, {KeyEnter}, "abc", KeyEnter, 0},
        // First key clears only when it is a character that is entered.
        {"first char replaces", "abc", 5, T, false, true, true, {'Y', KeyEnter}, "Y", KeyEnter, 0},
        {"left first keeps text", "abc", 5, T, false, true, true, {KeyLeft, 'Y', KeyEnter}, "abY", KeyEnter, 0},
        {"rejected first key keeps text", "abc", 5, T, false, true, true, {KeyTab, 'Y', KeyEnter}, "abcY", KeyEnter,
         1},
        {"only the first key clears", "abc", 5, T, false, true, true, {'x', 'y', KeyEnter}, "xy", KeyEnter, 0},
        // Integers: digits anywhere, a sign only at position 1.
        {"digits", "", 5, I, false, false, true, {'1', '2', KeyEnter}, "12", KeyEnter, 0},
        {"sign at 1", "", 5, I, false, false, true, {'-', '5', KeyEnter}, "-5", KeyEnter, 0},
        {"sign at 2 refused", "1", 5, I, false, false, true, {'+', '-', KeyEnter}, "1", KeyEnter, 2},
        {"sign after home", "12", 5, I, false, false, true, {KeyHome, '+', KeyEnter}, "+2", KeyEnter, 0},
        {"point and letters refused", "1", 5, I, false, false, true, {'.', 'a', ' ', KeyEnter}, "1", KeyEnter, 3},
    });
}

TEST_F(PromptsTest, YesNoKeys) {
    // A y or n ends the edit without Enter, and the moves that work in text fields are swallowed
    // here without a beep. Del or Alt-D followed by Enter hands back an empty string, so a caller
    // has to expect three results: "Y", "N" and "". Esc after Del still brings the old letter
    // back.
    const EditFormat Y = EditFormat::FormatYesNo;
    RunEditCases(dev, {
        {"n ends at once", "Y", 1, Y, false, false, true, {'n'}, "N", 'N', 0},
        {"N ends at once", "Y", 1, Y, false, false, true, {'N'}, "N", 'N', 0},
        {"y ends at once", "N", 1, Y, false, false, true, {'y'}, "Y", 'Y', 0},
        {"first key clears, still one letter", "Y", 1, Y, false, true, true, {'n'}, "N", 'N', 0},
        {"enter takes", "N", 1, Y, false, false, true, {KeyEnter}, "N", KeyEnter, 0},
        {"left button takes", "Y", 1, Y, false, false, true, {KeyMouseLeftButton}, "Y", KeyMouseLeftButton, 0},
        {"esc keeps", "Y", 1, Y, false, false, true, {KeyDel, KeyEsc}, "Y", KeyEsc, 0},
        {"right button keeps", "Y", 1, Y, false, false, true, {KeyDel, KeyMouseRightButton}, "Y", KeyMouseRightButton,
         0},
        {"del empties", "Y", 1, Y, false, false, true, {KeyDel, KeyEnter}, "", KeyEnter, 0},
        {"alt-d empties", "N", 1, Y, false, false, true, {KeyAltD, KeyEnter}, "", KeyEnter, 0},
        {"ins does nothing", "Y", 1, Y, false, false, true, {KeyIns, 'N'}, "N", 'N', 0},
        {"moves do nothing", "Y", 1, Y, false, false, true,
         {KeyBackspace, KeyLeft, KeyRight, KeyHome, KeyEnd, KeyIns, KeyMouseUp, KeyMouseDown, KeyMouseLeft,
          KeyMouseRight, KeyEnter},
         "Y", KeyEnter, 0},
        {"others beep", "Y", 1, Y, false, false, true, {KeyUp, KeyDown, KeyTab, '1', 'x', ' ', KeyF10, KeyEnter}, "Y",
         KeyEnter, 7},
    });
}

TEST_F(PromptsTest, EndKeysTakeTheTextBeforeAnythingElse) {
    PromptSettings.EndKeys.set(KeyTab);
    // Esc would normally cancel and restore the text. As an end key it has to accept instead,
    // because the end keys are looked up before the cancel keys.
    PromptSettings.EndKeys.set(KeyEsc);
    PromptSettings.EndKeys.set('Y');
    struct Case { EditFormat format; Key end; } cases[] = {
        {EditFormat::FormatText, KeyTab},
        {EditFormat::FormatText, KeyEsc},
        {EditFormat::FormatYesNo, 'Y'},  // upper-cased first
    };
    for (const auto& c : cases) {
        // Alt-D empties the text first, which makes the two outcomes distinct: "" means the
        // emptied text was taken, "ab" would mean a cancel. For the yes/no case a lower-case 'y'
        // is queued to show that it is upper-cased before the end keys are searched.
        dev.Keys({KeyAltD, c.end == 'Y' ? Key('y') : c.end});
        Str255 text("ab");
        Edit_Line(10, 5, 3, 0, 7, c.format, text);
        EXPECT_EQ(text.str(), "") << int(c.end);
        EXPECT_EQ(LastPromptKey, c.end);
    }
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(PromptsTest, EditLineDrawsFieldAndCursor) {
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    // The field covers columns 10 to 14; column 15 is watched too, so a cell drawn beyond the
    // field would show.
    Watch(5, 10, 15);
    // A position and a shape that the edit does not use itself, so the last three checks prove
    // that both are put back on return.
    SetCursorPos(3, 20);
    SetCursorShape(CursorShape::FullBlock);
    dev.Keys({KeyHome, KeyIns, 'X', KeyBackspace, KeyIns, KeyEsc});
    Str255 text("abc");
    Edit_Line(10, 5, 5, 1, 3, EditFormat::FormatText, text);

    const std::string fill = "\xFA\xFA";
    // Six keys make six waits. This must stop the test on a mismatch, since the loop below indexes
    // want by the number of snapshots.
    ASSERT_EQ(snaps.size(), 6u);
    struct Want { std::string text; int col; CursorShape shape; } want[] = {
        {"abc" + fill + "\xB1", 13, CursorShape::Underline},  // just after the text, overtype
        {"abc" + fill + "\xB1", 10, CursorShape::Underline},
        {"abc" + fill + "\xB1", 10, CursorShape::HalfBlock},
        {"Xabc\xFA\xB1", 11, CursorShape::HalfBlock},
        {"abc" + fill + "\xB1", 10, CursorShape::HalfBlock},
        {"abc" + fill + "\xB1", 10, CursorShape::Underline},
    };
    for (size_t i = 0; i < snaps.size(); ++i) {
        EXPECT_EQ(snaps[i].text, want[i].text) << "wait " << i;
        EXPECT_EQ(snaps[i].col, want[i].col) << "wait " << i;
        EXPECT_EQ(snaps[i].row, 5) << "wait " << i;
        EXPECT_EQ(snaps[i].shape, want[i].shape) << "wait " << i;
    }
    EXPECT_EQ(Fg(10, 5), 1);
    EXPECT_EQ(Bg(14, 5), 3);
    EXPECT_EQ(CursorCol(), 3);
    EXPECT_EQ(CursorRow(), 20);
    EXPECT_EQ(GetCursorShape(), CursorShape::FullBlock);
}

TEST_F(PromptsTest, EditLineRedrawsFromTextAtTheEnd) {
    PromptSettings.FillCharacter = ' ';
    Watch(5, 10, 14);
    dev.Keys({KeyAltD, 'Z', KeyEsc});
    Str255 text("abc");
    Edit_Line(10, 5, 5, 0, 7, EditFormat::FormatText, text);
    // The last wait shows the edited "Z"; after Esc the field is drawn again from the caller's
    // text. Without that redraw the screen would show a value that was never taken.
    EXPECT_EQ(snaps.back().text, "Z    ");
    EXPECT_EQ(Row(5, 10, 14), "abc  ");

    // A full field keeps the cursor on its last character.
    dev.Keys({KeyEnter});
    text = "abcde";
    Edit_Line(10, 5, 5, 0, 7, EditFormat::FormatText, text);
    // The five characters fill 10 to 14, and the cursor sits on 14 instead of moving to 15,
    // outside the field.
    EXPECT_EQ(snaps.back().col, 14);
}

TEST_F(PromptsTest, EditLineKeepsFieldOnScreen) {
    // A field that starts on the screen but is too long is moved left: 5 cells from 78 would end
    // at 82, so it starts at 76. A start column or row that is itself off the screen becomes 1.
    struct Case { int x, y, l, col, row; } cases[] = {
        {78, 5, 5, 76, 5},  // would run past column 80
        {0, 5, 3, 1, 5},
        {81, 5, 3, 1, 5},
        {10, 0, 3, 10, 1},
        {10, 26, 3, 10, 1},
    };
    for (const auto& c : cases) {
        FillRect(1, 1, 80, 25, 0xB1, 7, 0);
        dev.Keys({KeyEnter});
        Str255 text("ab");
        Edit_Line(c.x, c.y, c.l, 0, 7, EditFormat::FormatText, text);
        EXPECT_EQ(Row(c.row, c.col, c.col + c.l - 1), "ab" + Repeat('\xFA', c.l - 2)) << c.x << "," << c.y;
        // The text is "ab", so the cursor waits two cells after the corrected start.
        EXPECT_EQ(snaps.back().col, c.col + 2) << c.x << "," << c.y;
        EXPECT_EQ(snaps.back().row, c.row) << c.x << "," << c.y;
    }
}

TEST_F(PromptsTest, EditLineFieldIsOneRowAtMost) {
    // Wider than the screen: 80 cells from column 1, nothing in the rows around.
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    dev.Keys({KeyEnd, 'c', KeyEnter});
    Str255 text("ab");
    Edit_Line(10, 5, 100, 0, 7, EditFormat::FormatText, text);
    EXPECT_EQ(text.str(), "abc");
    EXPECT_EQ(Row(5), "abc" + Repeat('\xFA', 77));
    EXPECT_EQ(Row(4), Repeat('\xB1', 80));
    EXPECT_EQ(Row(6), Repeat('\xB1', 80));

    // No width at all: one cell, and editing keys stay inside the text.
    dev.Keys({KeyHome, KeyDel, KeyBackspace, 'z', KeyEnter});
    text = "ab";
    Edit_Line(10, 5, 0, 0, 7, EditFormat::FormatText, text);
    EXPECT_EQ(text.str(), "z");
}

// ---- Prompt_Text ----

TEST_F(PromptsTest, PromptTextCutsLongTextOnlyWhenTaken) {
    // 80 characters for a field of 60, so cutting is visible, and two different letters show which
    // end was cut.
    const std::string old = Repeat('a', 40) + Repeat('b', 40);
    // Field cells 7 to 66 plus the right border at 67.
    Watch(12, 7, 67);
    PromptSettings.FillCharacter = ' ';

    Str255 text(old);
    dev.Keys({KeyEsc});
    Prompt_Text(6, 12, 60, "^ Origin : ", 1, text);
    // The edit shows and works on 60 characters, but a cancel must leave the caller's string at
    // its full 80.
    EXPECT_EQ(text.str(), old);
    EXPECT_EQ(snaps[0].text, old.substr(0, 60) + "\xB3");
    EXPECT_EQ(Row(11, 6, 17), "\xDA Origin : \xC4");
    EXPECT_EQ(Row(11, 67, 67), "\xBF");

    dev.Keys({'Z', KeyEnter});
    Prompt_Text(6, 12, 60, "^ Origin : ", 1, text);
    // The shortened text is full, so 'Z' overtypes character 60; taking it stores 59 old
    // characters and the 'Z', and the 20 hidden ones are dropped.
    EXPECT_EQ(text.str(), old.substr(0, 59) + "Z");
}

// ---- Prompt_Integer ----

// The item-4 layout: box 12..39 x 11..13, field 36..38 on row 12.
void AreaPrompt(int16_t& value, int16_t min, int16_t max) {
    Prompt_Integer(12, 12, 3, "Area to post message : ", 1, value, min, max);
}

// The 26 line characters are the 23 of the prompt plus the 3 of the field.
const std::string BottomBorder = "\xC0" + std::string(26, '\xC4') + "\xD9";

// The expected message row: padded to 80 cells, with the odd blank on the right. The range message
// for 1 to 200 has 67 characters, so 6 blanks go before it and 7 after. The text must not exceed
// 80 characters, because the subtraction is unsigned.
std::string Centred(const std::string& text) {
    const size_t left = (80 - text.size()) / 2;
    std::string line(left, ' ');
    line += text;
    line.resize(80, ' ');
    return line;
}

// Takes the limits in force, which can differ from those passed to the prompt: a maximum of 0 is
// reported as 32767.
std::string RangeMessage(int min, int max) {
    return "Error value must be in the range " + std::to_string(min) + " to " + std::to_string(max) +
           " - press any key to resume";
}

TEST_F(PromptsTest, IntegerZeroShowsEmptyAndEnterKeepsIt) {
    Watch(12, 36, 38);
    int16_t value = 0;
    dev.Keys({KeyEnter});
    AreaPrompt(value, 0, 200);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(snaps[0].text, "\xFA\xFA\xFA");

    value = 42;
    // A typed 0 is a number and is stored, unlike an empty field, which would have kept the 42.
    dev.Keys({KeyAltD, '0', KeyEnter});
    AreaPrompt(value, 0, 200);
    EXPECT_EQ(value, 0);
    // The first prompt made one wait, so index 1 is the first wait of this second prompt.
    EXPECT_EQ(snaps[1].text, "42\xFA");
    EXPECT_TRUE(dev.tones.empty());

    PromptSettings.ZeroShowsEmpty = false;
    dev.Keys({KeyEnter});
    AreaPrompt(value, 0, 200);
    EXPECT_EQ(snaps.back().text, "0\xFA\xFA");
}

TEST_F(PromptsTest, IntegerOutOfRangeValueBecomesMinBeforeShown) {
    Watch(12, 36, 38);
    int16_t value = 0;
    dev.Keys({'5', KeyEsc});
    AreaPrompt(value, 1, 200);
    // The correction to the minimum is written to the caller's variable before editing, so it
    // remains even though Esc cancels the edit. The typed 5 made "15" on the screen, and Esc
    // redraws "1".
    EXPECT_EQ(value, 1);
    EXPECT_EQ(snaps[0].text, "1\xFA\xFA");
    EXPECT_EQ(Row(12, 36, 38), "1\xFA\xFA");

    value = 201;
    dev.Keys({KeyEsc});
    AreaPrompt(value, 1, 200);
    EXPECT_EQ(value, 1);
}

TEST_F(PromptsTest, IntegerRangeMessage) {
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    int16_t value = 7;
    dev.Keys({KeyAltD});
    dev.Type("250");
    // The 'x' only dismisses the message and is not typed into the field; Esc then leaves the edit
    // that follows.
    dev.Keys({KeyEnter, 'x', KeyEsc});
    Watch(13, 1, 80);
    AreaPrompt(value, 1, 200);
    EXPECT_EQ(value, 7);
    // Waits: 5 keys in the edit, the message, then the new edit.
    ASSERT_EQ(snaps.size(), 7u);
    EXPECT_EQ(snaps[5].text, Centred(RangeMessage(1, 200)));
    // The message covered the bottom border on row 13. Once it is dismissed the border and the
    // pattern on both sides are back: 11 cells, 28 of border and 41 more.
    EXPECT_EQ(snaps[6].text, "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1" + BottomBorder + Repeat('\xB1', 41));
    // Esc in the edit leaves the refused text shown; the value is kept.
    EXPECT_EQ(Row(12, 36, 38), "250");
    EXPECT_EQ(dev.tones, std::vector<ToneRecord>{Beep});
}

// After a refused number the next edit starts either with the refused text or, when Esc dismissed
// the message, with the stored value.
TEST_F(PromptsTest, IntegerMessageKeyDecidesNextText) {
    struct Case {
        std::vector<Key> messageKeys;
        std::string nextField;
        size_t messages;
    } cases[] = {
        {{'x'}, "250", 2},
        {{KeyMouseLeftButton}, "250", 2},
        {{KeyMouseDown, KeyMouseLeft, 'x'}, "250", 2},  // moving the mouse does not dismiss it
        {{KeyEsc}, "7\xFA\xFA", 1},
    };
    for (const auto& c : cases) {
        snaps.clear();
        dev.tones.clear();
        int16_t value = 7;
        dev.Keys({KeyAltD});
        dev.Type("250");
        dev.Keys({KeyEnter});
        for (Key k : c.messageKeys) dev.Keys({k});
        // Enter again: on the refused text the message comes back, and Esc
        // there brings the old value, which Enter then takes.
        dev.Keys({KeyEnter});
        // On the refused text the Enter above raises a second message. Esc there restores "7" and
        // the last Enter takes it. When Esc already dismissed the first message, that Enter took
        // "7" itself.
        if (c.messages == 2) dev.Keys({KeyEsc, KeyEnter});
        Watch(12, 36, 38);
        AreaPrompt(value, 1, 200);
        // Five waits for Alt-D, the three digits and Enter, then one for each message key,
        // including mouse moves that do not dismiss it. The entry after those is the first look at
        // the new edit.
        const size_t next = 5 + c.messageKeys.size();
        ASSERT_GT(snaps.size(), next);
        EXPECT_EQ(snaps[next].text, c.nextField) << int(c.messageKeys[0]);
        EXPECT_EQ(dev.tones.size(), c.messages) << int(c.messageKeys[0]);
        EXPECT_EQ(value, 7);
        EXPECT_EQ(dev.Pending(), 0u);
    }
}

TEST_F(PromptsTest, IntegerInvalidMessageAndSigns) {
    // Limits are settled before the value is checked, the maximum first: 10 and 0 become 10 and
    // 32767, so the minimum is still below it and stays. The starting 7 is then below 10 and
    // becomes 10, which is why that row ends with 10 and not 7. For 300 and 200 the minimum
    // becomes -32768, and with 200 and 200 even -999 is accepted. A text such as 32768 gets the
    // invalid-number message, not the range one, even where the maximum is 32767.
    struct Case {
        std::string typed;
        int l;
        int16_t min, max;
        std::string message;  // empty: accepted
        int16_t result;
    } cases[] = {
        {"-", 3, 0, 200, "Invalid number - press any key to resume", 7},
        {"+", 3, 0, 200, "Invalid number - press any key to resume", 7},
        {"+5", 3, 0, 200, "", 5},
        {"-5", 3, -10, 10, "", -5},
        {"-5", 3, 0, 200, RangeMessage(0, 200), 7},
        {"201", 3, 0, 200, RangeMessage(0, 200), 7},
        {"200", 3, 0, 200, "", 200},
        {"007", 3, 0, 200, "", 7},
        // Max 0 means 32767; a Min not below Max means -32768.
        {"5", 3, 10, 0, RangeMessage(10, 32767), 10},
        {"201", 3, 300, 200, RangeMessage(-32768, 200), 7},
        {"-999", 4, 200, 200, "", -999},
        // Texts beyond 16 bits are not numbers.
        {"32767", 5, 0, 0, "", 32767},
        {"32768", 5, 0, 0, "Invalid number - press any key to resume", 7},
        {"99999", 5, 0, 0, "Invalid number - press any key to resume", 7},
        {"-32768", 6, -32768, 0, "", -32768},
        {"-32769", 6, -32768, 0, "Invalid number - press any key to resume", 7},
    };
    for (const auto& c : cases) {
        snaps.clear();
        dev.tones.clear();
        Watch(6, 1, 80);
        int16_t value = 7;
        dev.Keys({KeyAltD});
        dev.Type(c.typed);
        dev.Keys({KeyEnter});
        // A refused text needs two more keys: the first Esc dismisses the message and brings the
        // stored value back, the second ends the edit. An accepted one has already ended at Enter.
        if (!c.message.empty()) dev.Keys({KeyEsc, KeyEsc});
        Prompt_Integer(10, 5, c.l, "N: ", 0, value, c.min, c.max);
        EXPECT_EQ(value, c.result) << c.typed;
        EXPECT_EQ(dev.Pending(), 0u) << c.typed;
        if (c.message.empty()) {
            EXPECT_TRUE(dev.tones.empty()) << c.typed;
            continue;
        }
        // For "-" the edit waits at indexes 0, 1 and 2, so the message is at 3.
        const size_t msg = c.typed.size() + 2;  // the wait after Alt-D, the text, Enter
        ASSERT_GT(snaps.size(), msg) << c.typed;
        EXPECT_EQ(snaps[msg].text, Centred(c.message)) << c.typed;
        EXPECT_EQ(dev.tones, std::vector<ToneRecord>{Beep}) << c.typed;
    }
    // The invalid-number line starts at column 21.
    snaps.clear();
    int16_t value = 7;
    dev.Keys({KeyAltD, '-', KeyEnter, KeyEsc, KeyEsc});
    // One cell more on each side than the 40 characters of the message, to pin its start and end.
    Watch(6, 20, 61);
    Prompt_Integer(10, 5, 3, "N: ", 0, value, 0, 200);
    EXPECT_EQ(snaps[3].text, " Invalid number - press any key to resume ");
}

TEST_F(PromptsTest, IntegerMessageRowIsSavedAndRestored) {
    struct Case {
        int y, box, messageRow;
        int row;
    } cases[] = {
        {12, 1, 0, 13},   // over the bottom border of a boxed prompt
        {25, 0, 0, 24},   // last row: the row above
        {12, 1, 30, 13},  // beyond the screen: automatic
        {12, 1, 3, 3},
    };
    for (const auto& c : cases) {
        snaps.clear();
        FillRect(1, 1, 80, 25, 0xB1, 7, 0);
        // 0 asks for automatic placement: the row below the field, or the one above when the field
        // is on row 25. A row beyond the screen is treated the same way, and a valid one is used
        // as given.
        PromptSettings.MessageRow = static_cast<uint8_t>(c.messageRow);
        Watch(c.row, 1, 80);
        int16_t value = 3;
        dev.Keys({KeyAltD, '-', KeyEnter, KeyEsc, KeyEsc});
        Prompt_Integer(12, c.y, 3, "N: ", c.box, value, 0, 200);
        ASSERT_EQ(snaps.size(), 5u);
        EXPECT_EQ(snaps[3].text, Centred("Invalid number - press any key to resume")) << c.row;
        // snaps[2] was taken just before Enter raised the message, so the row must look the same
        // again. The next check covers the colours, which the text comparison cannot see; column 1
        // lies outside the prompt, so it still has the background's.
        EXPECT_EQ(RowText(c.row), snaps[2].text) << c.row;
        EXPECT_EQ(GetCell(1, c.row).attr, Attr(7, 0)) << c.row;
    }
}

TEST_F(PromptsTest, IntegerMessageUsesMessageColours) {
    PromptSettings.MessageColours = {14, 4};
    int16_t value = 3;
    struct Probe {
        // Reuses Capture but replaces the text with the attributes of two cells on the message
        // row. Column 1 is padding and column 40 is inside the message, so equal values show that
        // the blanks are coloured too.
        static void Hook() {
            Capture();
            snaps.back().text = std::to_string(GetCell(1, 6).attr) + "/" + std::to_string(GetCell(40, 6).attr);
        }
    };
    SetIdleHook(Probe::Hook);
    dev.Keys({KeyAltD, '-', KeyEnter, KeyEsc, KeyEsc});
    Prompt_Integer(10, 5, 3, "N: ", 0, value, 0, 200);
    ASSERT_EQ(snaps.size(), 5u);
    const std::string attr = std::to_string(Attr(14, 4));
    EXPECT_EQ(snaps[3].text, attr + "/" + attr);
}

TEST_F(PromptsTest, IntegerEmptyFieldAndEscape) {
    // Without EmptyKeepsValue an empty field is not a number.
    PromptSettings.EmptyKeepsValue = false;
    int16_t value = 9;
    dev.Keys({KeyAltD, KeyEnter, 'x', KeyEsc});
    Watch(6, 21, 60);
    // Empty text counts as invalid here: waits 0 and 1 belong to Alt-D and Enter, wait 2 is the
    // message, 'x' dismisses it and Esc leaves with 9 unchanged.
    Prompt_Integer(10, 5, 3, "N: ", 0, value, 0, 200);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(snaps[2].text, "Invalid number - press any key to resume");

    // Esc refused: it beeps and the edit goes on.
    PromptSettings.EmptyKeepsValue = true;
    PromptSettings.EscapeAllowed = false;
    dev.tones.clear();
    dev.Keys({KeyEsc, KeyMouseRightButton, KeyAltD, '8', KeyEnter});
    Prompt_Integer(10, 5, 3, "N: ", 0, value, 0, 200);
    EXPECT_EQ(value, 8);
    // Esc and the right button beep once each and do not end the edit, so the 8 typed afterwards
    // is what Enter stores.
    EXPECT_EQ(dev.tones.size(), 2u);
}

TEST_F(PromptsTest, IntegerRightButtonChecksTheTextTheEditBeganWith) {
    // With the stored value in the field: ends, value unchanged.
    int16_t value = 7;
    // The right button restores the text the edit began with and then lets it be checked as if
    // entered. Here "79" goes back to "7", which is in range, so the prompt ends silently.
    dev.Keys({'9', KeyMouseRightButton});
    AreaPrompt(value, 1, 200);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(dev.tones.empty());
    EXPECT_EQ(LastPromptKey, KeyMouseRightButton);

    // After a refused text the message comes again, until Esc.
    dev.Keys({KeyAltD});
    dev.Type("250");
    // The edit after a message begins with "250", so the button restores that and it is refused
    // again. Enter and the two button presses make three messages, hence three tones; Esc at the
    // third brings back 7, and the last Esc ends the edit.
    dev.Keys({KeyEnter, 'x', KeyMouseRightButton, 'x', KeyMouseRightButton, KeyEsc, KeyEsc});
    AreaPrompt(value, 1, 200);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(dev.tones.size(), 3u);
    EXPECT_EQ(dev.Pending(), 0u);

    // An emptied field that the button keeps empty ends with the value unchanged.
    value = 0;
    // A value of 0 is shown as an empty field. The button discards the 5, and the empty text keeps
    // the value instead of raising a message.
    dev.Keys({'5', KeyMouseRightButton});
    AreaPrompt(value, 0, 200);
    EXPECT_EQ(value, 0);
}

TEST_F(PromptsTest, IntegerClearOnFirstKeyReplacesValue) {
    PromptSettings.ClearOnFirstKey = true;
    PromptSettings.FillCharacter = ' ';
    int16_t value = 150;
    dev.Keys({'9', KeyEnter});
    AreaPrompt(value, 0, 200);
    EXPECT_EQ(value, 9);

    // After a message the refused text is there, and typing replaces it.
    dev.Type("250");
    // The edit after the message is a new one with its own first key, so '3' replaces "250"
    // instead of being added to it.
    dev.Keys({KeyEnter, 'x', '3', KeyEnter});
    AreaPrompt(value, 0, 200);
    EXPECT_EQ(value, 3);
}

}  // namespace

TEST_F(PromptsTest, APasteIsTypedIntoAFieldAndIgnoredAtAQuestion) {
    PromptSettings.ClearOnFirstKey = true;
    Str255 text("old");
    // The first pasted character clears "old" just as a typed one would. The newline is a refused
    // character in the middle, so the rest of the paste still arrives.
    dev.Paste("new\nline");
    dev.Keys({KeyEnter});
    Prompt_Text(5, 5, 20, "Text : ", 1, text);
    EXPECT_EQ(text.str(), "newline");  // the newline refused, not taken as Enter
    EXPECT_EQ(dev.tones, std::vector<ToneRecord>{Beep});

    // The yes/no field is a question: a paste answers nothing.
    dev.tones.clear();
    Str255 answer("Y");
    // Typed, this 'n' would answer N and end the edit at once. Pasted, it is dropped without a
    // beep and Enter takes the unchanged "Y".
    dev.Paste("n");
    dev.Keys({KeyEnter});
    Edit_Line(5, 5, 1, 0, 7, EditFormat::FormatYesNo, answer);
    EXPECT_EQ(answer.str(), "Y");
    EXPECT_EQ(LastPromptKey, KeyEnter);
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(PromptsTest, APasteLongerThanTheFieldFillsItAndLeavesTheRestOut) {
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "overtype");
        PromptSettings.InsertMode = insert;
        PromptSettings.ClearOnFirstKey = true;
        dev.tones.clear();
        Str255 text("old");
        dev.Paste("abcdefghijklmnopqrstuvwxyz0123");
        dev.Keys({KeyEnter});
        Prompt_Text(5, 5, 20, "Text : ", 1, text);
        // The field holds 20 characters, a to t. In overtype mode too, pasted characters stop at
        // the last place instead of replacing one another there, which would leave the final '3'
        // in it.
        EXPECT_EQ(text.str(), "abcdefghijklmnopqrst");
        // Ten characters do not fit; they may cause one beep at most, not one each.
        EXPECT_LE(dev.tones.size(), 1u);
        // Typed at the last place, a key types over it (overtype) as ever.
        dev.Paste("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        dev.Keys({'!', KeyEnter});
        Prompt_Text(5, 5, 20, "Text : ", 1, text);
        // The second paste also fills the field, up to T. A typed '!' is then ignored when
        // inserting, because the field is full, but replaces the T when overtyping.
        EXPECT_EQ(text.str(), insert ? "ABCDEFGHIJKLMNOPQRST" : "ABCDEFGHIJKLMNOPQRS!");
    }
}

class PromptHelpPasteTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Set up after the base fixture and forgotten before the base is torn down, so the record
        // exists only while the base fixture is in place.
        RememberStartupRecord(DefaultConfig(), true);
    }
    void TearDown() override {
        ForgetStartupRecord();
        EditorTest::TearDown();
    }
};

TEST_F(PromptHelpPasteTest, APasteWhileTheHelpWindowIsUpIsNoKey) {
    dev.Keys({KeyF1});
    dev.Paste("99");
    dev.Keys({KeyEsc});  // closes the window
    dev.Type("7");
    dev.Keys({KeyEnter});
    int16_t value = 123;
    // The scope object is named so that it lives until the end of the test; a temporary would be
    // destroyed before the prompt ran and F1 would not open this help.
    const PromptHelpScope help([] { ShowSettingHelp({FieldId::NewUserArea}); });
    Prompt_Integer(12, 12, 3, "Area to post message : ", 1, value, 0, 200);
    // The pasted 99 reaches neither the help window nor the field behind it. The result is 7 and
    // not 127, so the typed digit still replaced the whole old text after the help window had
    // closed.
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(dev.tones.empty());
}
