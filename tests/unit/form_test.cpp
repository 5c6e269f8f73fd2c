/*
 * Drives the form engine through scripted key input and checks the bound variables, the screen
 * cells, the cursor and the tones that result. A typical test lays out fields with Ring, queues
 * keys on dev, calls Edit_Fields, which works through the script until a key ends the run, and
 * then inspects the outcome. Table contents, colours and insert mode outlive a single run, so
 * several tests open a form twice on purpose, while others call ResetFormEngine to start clean.
 * The replaced global allocation functions support the memory tests, and FormErrorTest covers
 * calls that stop the program.
 */
#include "widgets/form.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "pc/keyboard.h"
#include "os/program.h"
#include "pc/screen.h"
#include "test_support.h"

// This executable counts live allocations and can make the next one fail,
// as a full heap would.
namespace {
// Counts blocks, not bytes: up one for each successful new, down one for each non-null delete. A
// steady value between two points therefore means that everything allocated in between was
// released or replaced one for one.
long liveAllocations = 0;
bool failNextAllocation = false;
}  // namespace

// Replaces the global operator for the whole executable, so allocations by the standard library
// and the test framework pass through here too.
void* operator new(std::size_t size) {
    if (failNextAllocation) {
        // Cleared before the throw so that exactly one allocation fails. The code that handles the
        // failure can then allocate again, for example to build its message.
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which the next line would take for a full heap, so an empty
    // request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++liveAllocations;
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    --liveAllocations;
    std::free(p);
}
// The compiler may call this sized form instead of the plain one. Forwarding keeps the count and
// the free in one place, so a block is counted down once whichever form is used.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {
constexpr ToneRecord BeepTone{750, 150};

class FormTest : public PxTest {
protected:
    // Six elements let a field ID index the array directly; element 0 is not bound to a field. The
    // engine stores into these strings when a field is left, so a test that loops must set them
    // again before each round.
    Str255 v[6];  // bound variables of fields 1..5

    // Fields 1..n at column 20, rows 10.., linked in a ring: up and left to
    // the previous field, down and right to the next. Help "Help <id>" at 1, 25.
    void Ring(int n, const std::string& picture = "*****", bool colours = true) {
        // Creating the fields again is how a test reopens a form. It replaces the fields but keeps
        // the table's colours, which is why the colour step below can be left out on a later
        // opening.
        Create_Fields(n);
        Activate_Table(1);
        if (colours) Set_Colours(1, 7, 3, 0, 1, 7);
        for (int id = 1; id <= n; ++id) {
            // The ends wrap: with n = 3, field 1 has prev 3 and next 2, and field 3 has prev 2 and
            // next 1. With n = 1 both are 1, so the field is its own neighbour and movement does
            // not end the run.
            const int prev = id == 1 ? n : id - 1, next = id == n ? 1 : id + 1;
            // The four links are in the order up, down, left, right. A zero link would end the run
            // when followed, so the ring has none.
            Add_Field(id, prev, next, prev, next, 20, 9 + id);
            Bind_Field(id, v[id], picture);
            Add_Message(id, 1, 25, "Help " + std::to_string(id));
        }
    }

    // RowText takes inclusive columns, hence 19 + width: the default width 5 reads columns 20 to
    // 24, matching the five-place picture that Ring uses by default. The row, 9 + id, must agree
    // with the placement in Ring.
    static std::string FieldText(const Frame& f, int id, int width = 5) { return RowText(f, 9 + id, 20, 19 + width); }
    static uint8_t FieldAttr(const Frame& f, int id) { return CellAt(f, 20, 9 + id).attr; }
};

// These repeat the colour pairs that Ring passes to Set_Colours and must change together with
// them.
const uint8_t Active = Attr(1, 7), Inactive = Attr(3, 0), HelpColours = Attr(1, 7);
}  // namespace

TEST_F(FormTest, MovementKeysReachTheirNeighbour) {
    struct Case { Key key; int target; } cases[] = {
        {KeyEnter, 5},    {KeyTab, 5},     {KeyCtrlRight, 5}, {KeyMouseRight, 5}, {KeyMouseLeftButton, 5},
        {KeyShiftTab, 4}, {KeyCtrlLeft, 4}, {KeyMouseLeft, 4}, {KeyUp, 2},         {KeyMouseUp, 2},
        {KeyDown, 3},     {KeyMouseDown, 3},
    };
    // Field 1 has a different neighbour in each direction, so the field that receives the 'x'
    // shows which link the key followed. F10 then stores that field and ends the run.
    for (const Case& c : cases) {
        for (auto& s : v) s = "";
        Create_Fields(5);
        Add_Field(1, 2, 3, 4, 5, 20, 10);
        // The targets get no links of their own: if a key moved twice, the second step would end
        // the run and the 'x' would not be stored.
        for (int id = 2; id <= 5; ++id) Add_Field(id, 0, 0, 0, 0, 20, 9 + id);
        for (int id = 1; id <= 5; ++id) Bind_Field(id, v[id], "*****");
        dev.Keys({c.key, 'x', KeyF10});
        Edit_Fields(1);
        for (int id = 1; id <= 5; ++id) EXPECT_EQ(v[id].str(), id == c.target ? "x" : "") << int(c.key) << " id " << id;
    }
}

TEST_F(FormTest, RingNeverEndsByMovement) {
    Ring(3);
    // From field 1 the seven Tabs visit 2, 3, 1, 2, 3, 1, 2; the two Ups then go to 1 and 3, where
    // the 'z' lands.
    dev.Keys({KeyTab, KeyTab, KeyTab, KeyTab, KeyTab, KeyTab, KeyTab, KeyUp, KeyUp, 'z', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(v[3].str(), "z");  // seven steps right, two up
    EXPECT_EQ(dev.Pending(), 0u);
}

TEST_F(FormTest, ZeroNeighbourEndsTheRunAndStoresTheField) {
    // A row full of dots makes it visible whether the help line was taken away again and the
    // earlier contents put back.
    WriteAt(1, 25, std::string(80, '.'), 7, 0);
    Create_Fields(2);
    Set_Colours(1, 7, 3, 0, 1, 7);
    Add_Field(1, 0, 2, 2, 0, 20, 10);  // nothing to the right
    Add_Field(2, 1, 1, 1, 1, 20, 11);
    Bind_Field(1, v[1], "*****");
    Bind_Field(2, v[2], "*****");
    Add_Message(1, 1, 25, "Help 1");
    // Tab follows the zero right link and ends the run, so the 'q' is not read. That accounts for
    // the one key still pending below.
    dev.Keys({'a', 'b', KeyTab, 'q'});
    Edit_Fields(1);
    EXPECT_EQ(v[1].str(), "ab");
    EXPECT_EQ(dev.Pending(), 1u);
    EXPECT_EQ(GetCell(20, 10).attr, Active);  // the last field stays drawn as current
    EXPECT_EQ(Row(25), std::string(80, '.'));
}

TEST_F(FormTest, EscEndsTheRunDroppingOnlyTheCurrentFieldsEdits) {
    for (Key end : {Key(KeyEsc), Key(KeyMouseRightButton)}) {
        v[1] = "old1";
        v[2] = "old2";
        v[3] = "old3";
        Ring(3);
        // The cursor starts behind the existing text, so 'X' is appended. Tab stores field 1 as
        // "old1X" before moving; the 'Y' exists only in the edit of field 2 when the run ends and
        // is lost.
        dev.Keys({'X', KeyTab, 'Y', end});
        Edit_Fields(1);
        EXPECT_EQ(v[1].str(), "old1X") << int(end);
        EXPECT_EQ(v[2].str(), "old2") << int(end);
        EXPECT_EQ(v[3].str(), "old3") << int(end);
        EXPECT_EQ(dev.Pending(), 0u);
    }
}

TEST_F(FormTest, EditingKeysAndTheCursor) {
    v[1] = "abc";
    Ring(2);
    // Step by step from "abc": Home and Del give "bc", End and Backspace give "b", Left and 'x'
    // give "xb", Right and 'y' give "xby". The cursor is then three places past column 20.
    dev.Keys({KeyHome, KeyDel, KeyEnd, KeyBackspace, KeyLeft, 'x', KeyRight, 'y', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(v[1].str(), "xby");
    EXPECT_EQ(CursorCol(), 23);  // after the end of the text; the cursor keeps its place
    EXPECT_EQ(CursorRow(), 10);
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(FormTest, CursorStaysWhereTheFieldWasLeft) {
    v[1] = "abc";
    Ring(2);
    // Two Tabs in a ring of two come back to field 1. Had the field been loaded afresh, the cursor
    // would stand at the end and the result would be "abcZ".
    dev.Keys({KeyHome, KeyTab, KeyTab, 'Z', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(v[1].str(), "Zabc");  // not reloaded, cursor still at home
}

TEST_F(FormTest, InsTogglesModeAndCursorShapeWhichLastIntoTheNextRun) {
    v[1] = "abc";
    Ring(2);
    dev.keepFrames = true;
    dev.Keys({KeyHome, KeyIns, 'Q', KeyF10});
    Edit_Fields(1);
    // Frame 0 is the screen before the first key, and each key read adds one, so frame 2 is the
    // first to show the effect of Ins.
    EXPECT_EQ(dev.frames[0].cursorShape, CursorShape::Underline);
    EXPECT_EQ(dev.frames[2].cursorShape, CursorShape::FullBlock);
    EXPECT_EQ(v[1].str(), "Qbc");
    EXPECT_EQ(GetCursorShape(), CursorShape::FullBlock);

    dev.frames.clear();
    Ring(2);
    dev.Keys({KeyIns, KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(dev.frames[0].cursorShape, CursorShape::FullBlock);
    EXPECT_EQ(dev.frames[1].cursorShape, CursorShape::Underline);
}

TEST_F(FormTest, KeysThatDoNotFitBeepUnlessBeepIsOff) {
    Ring(2, "##");
    CurrentFieldTable()->escAllowed = false;
    // Six of these are refused: F1, PgUp, PgDn, the letter in a digit field, Esc while it is not
    // allowed, and the '3' that finds both places full.
    dev.Keys({KeyF1, KeyPgUp, KeyPgDn, 'a', KeyEsc, '1', '2', '3', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(dev.tones, std::vector<ToneRecord>(6, BeepTone));
    EXPECT_EQ(v[1].str(), "12");

    dev.tones.clear();
    // Set before Ring creates the fields again, so this also checks that the switch survives a
    // reopening.
    CurrentFieldTable()->beepEnabled = false;
    Ring(2, "##");
    dev.Keys({KeyF1, 'a', KeyEsc, KeyF10});
    Edit_Fields(1);
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(FormTest, AltDEmptiesTheVariableAtOnce) {
    v[1] = "abc";
    Ring(2);
    dev.Keys({KeyAltD, 'n', 'e', 'w', KeyEsc});
    Edit_Fields(1);
    EXPECT_EQ(v[1].str(), "");  // the typing after it is dropped by Esc, the clearing is not
}

TEST_F(FormTest, AltEAnsweredYesEmptiesEveryVariableEvenAfterEsc) {
    for (Key yes : {Key('y'), Key('Y')}) {
        v[1] = "one";
        v[2] = "two";
        v[3] = "three";
        ClearRow(24, 0, 7);
        WriteAt(1, 24, "STATUS", 0, 7);
        Ring(3);
        dev.keepFrames = true;
        // Frames and tones of the previous round are dropped so that the indices below count from
        // this run: 0 before Alt-E, 1 with the question, 2 after the answer, 3 after the 'q'.
        dev.frames.clear();
        dev.tones.clear();
        dev.Keys({KeyAltE, yes, 'q', KeyEsc});
        Edit_Fields(2);
        for (int id = 1; id <= 3; ++id) EXPECT_EQ(v[id].str(), "") << yes << id;
        EXPECT_EQ(dev.tones, std::vector<ToneRecord>{BeepTone});

        const Frame& asking = dev.frames[1];
        // The question has 39 characters and is centred: (80 - 39) div 2 = 20 blanks before it and
        // 21 after, so it covers the whole row.
        EXPECT_EQ(RowText(asking, 24), std::string(20, ' ') + "Erase all entries!  Are you sure? (Y/N)" + std::string(21, ' '));
        EXPECT_EQ(CellAt(asking, 1, 24).attr, HelpColours);
        EXPECT_EQ(CellAt(asking, 80, 24).attr, HelpColours);

        const Frame& after = dev.frames[2];
        EXPECT_EQ(RowText(after, 24, 1, 6), "STATUS");
        EXPECT_EQ(FieldText(after, 1), "     ");
        EXPECT_EQ(FieldAttr(after, 1), Active);  // field 1 is current now
        EXPECT_EQ(FieldText(after, 2), "     ");
        EXPECT_EQ(FieldAttr(after, 2), Inactive);
        EXPECT_EQ(RowText(after, 25, 1, 6), "Help 2");  // field 1 was not entered in the usual way
        EXPECT_EQ(RowText(dev.frames[3], 9 + 1, 20, 20), "q");
    }
}

TEST_F(FormTest, AltEAnsweredOtherwiseChangesNothing) {
    // Esc, Enter and F10 would normally act on the form. Here the question consumes them, and the
    // run goes on in field 2, where 'k' is appended and the second F10 stores "twok".
    for (Key answer : {Key('n'), Key(KeyEsc), Key('x'), Key(KeyEnter), Key(KeyF10)}) {
        v[1] = "one";
        v[2] = "two";
        Ring(2);
        dev.Keys({KeyAltE, answer, 'k', KeyF10});
        Edit_Fields(2);
        EXPECT_EQ(v[1].str(), "one") << int(answer);
        EXPECT_EQ(v[2].str(), "twok") << int(answer);
        EXPECT_EQ(dev.Pending(), 0u);
    }
}

TEST_F(FormTest, OnlyTheFirstRunDrawsEveryFieldAndColoursAreKept) {
    v[1] = "one";
    v[2] = "two";
    Ring(2);
    dev.Keys({KeyEsc});
    Edit_Fields(1);
    EXPECT_EQ(Row(11, 20, 24), "two  ");
    EXPECT_EQ(GetCell(20, 11).attr, Inactive);

    // Overwrites field 2 on the screen, not its variable. The text surviving the second run proves
    // that only the current field was drawn this time.
    WriteAt(20, 11, "CALLR", 7, 0);
    // Colours are not set again, so the Active attribute checked at the end can only come from the
    // first opening.
    Ring(2, "*****", false);
    dev.Keys({KeyEsc});
    Edit_Fields(1);
    EXPECT_EQ(Row(11, 20, 24), "CALLR");
    EXPECT_EQ(GetCell(20, 11).attr, Attr(7, 0));
    EXPECT_EQ(GetCell(20, 10).attr, Active);
}

TEST_F(FormTest, DrawingFieldsAndHelpLines) {
    WriteAt(1, 25, std::string(80, '.'), 7, 0);
    v[1] = "ab";
    v[2] = "cd";
    Create_Fields(2);
    Set_Colours(1, 7, 3, 0, 1, 7);
    Add_Field(1, 0, 0, 2, 2, 20, 10);
    Add_Field(2, 0, 0, 1, 1, 20, 11);
    // The picture is seven places wide, columns 20 to 26. The brackets are literals: "ab" goes to
    // columns 21 and 22, ")" stands in 23, and the cursor waits in 24, the next place that takes
    // input.
    Bind_Field(1, v[1], "(**)***");
    Bind_Field(2, v[2], "*****");
    Add_Message(1, 0, 25, "Centred help");  // (80 - 12) div 2 = 34
    dev.keepFrames = true;
    dev.Keys({KeyTab, KeyTab, KeyEsc});
    Edit_Fields(1);

    const Frame& first = dev.frames[0];
    EXPECT_EQ(RowText(first, 10, 20, 26), "(ab)   ");  // pad character 0 shows blank
    EXPECT_EQ(CellAt(first, 26, 10).attr, Active);
    EXPECT_EQ(RowText(first, 11, 20, 24), "cd   ");
    EXPECT_EQ(CellAt(first, 24, 11).attr, Inactive);
    EXPECT_EQ(RowText(first, 25, 34, 45), "Centred help");
    EXPECT_EQ(CellAt(first, 34, 25).attr, HelpColours);
    EXPECT_EQ(RowText(first, 25, 1, 33), std::string(33, '.'));
    EXPECT_EQ(first.cursorCol, 24);  // skips the literal ")"
    EXPECT_EQ(first.cursorRow, 10);

    const Frame& second = dev.frames[1];  // field 2 has no help line
    EXPECT_EQ(RowText(second, 25), std::string(80, '.'));
    EXPECT_EQ(CellAt(second, 20, 10).attr, Inactive);
    EXPECT_EQ(CellAt(second, 20, 11).attr, Active);
    EXPECT_EQ(RowText(dev.frames[2], 25, 34, 45), "Centred help");
    EXPECT_EQ(Row(25), std::string(80, '.'));
}

TEST_F(FormTest, LongHelpLineRunsOnAndIsPutBack) {
    WriteAt(1, 24, std::string(80, '-'), 7, 0);
    WriteAt(1, 25, std::string(80, '.'), 7, 0);
    Create_Fields(1);
    Add_Field(1, 0, 0, 0, 0, 20, 10);
    Bind_Field(1, v[1], "*");
    // Columns 71 to 80 hold ten of the fifteen characters; the other five continue at the start of
    // row 25. Both rows must therefore be saved and restored.
    Add_Message(1, 71, 24, "0123456789ABCDE");
    dev.keepFrames = true;
    dev.Keys({KeyEsc});
    Edit_Fields(1);
    EXPECT_EQ(RowText(dev.frames[0], 24, 71, 80), "0123456789");
    EXPECT_EQ(RowText(dev.frames[0], 25, 1, 6), "ABCDE.");
    EXPECT_EQ(Row(24), std::string(80, '-'));
    EXPECT_EQ(Row(25), std::string(80, '.'));
}

TEST_F(FormTest, VariableLongerThanEightyIsCutAndStoredBack) {
    for (Key leave : {Key(KeyTab), Key(KeyF10)}) {
        // The text is not edited at all. Leaving the field still stores it, so the cut to 80
        // reaches the variable, whether the field is left by moving on or by ending the run.
        v[1] = std::string(100, 'N');
        Ring(2, std::string(24, '!'));
        dev.Keys({leave});
        // Tab only moves to field 2, so another key is needed to end the run. Field 1 has been
        // stored by then, and Esc does not undo that.
        if (leave == KeyTab) dev.Keys({KeyEsc});
        Edit_Fields(1);
        EXPECT_EQ(Row(10, 20, 43), std::string(24, 'N'));
        EXPECT_EQ(v[1].str(), std::string(80, 'N')) << int(leave);
    }
}

TEST_F(FormTest, StartIdOutsideTheFieldsStartsAtFieldOne) {
    // With three fields, 4 is the first ID past the end, and 3 is the valid case that shows the
    // start ID is honoured at all.
    struct Case { int start, field; } cases[] = {{0, 1}, {4, 1}, {255, 1}, {-1, 1}, {3, 3}};
    for (const Case& c : cases) {
        for (auto& s : v) s = "";
        Ring(3);
        dev.Keys({'z', KeyF10});
        Edit_Fields(c.start);
        EXPECT_EQ(v[c.field].str(), "z") << c.start;
    }
}

TEST_F(FormTest, NeighbourBeyondTheCountIsIgnored) {
    Create_Fields(3);
    Add_Field(1, 0, 0, 0, 2, 20, 10);
    Add_Field(1, 0, 0, 0, 4, 20, 10);  // 4 > 3: the right link stays 2
    Add_Field(2, 0, 0, 0, 0, 20, 11);
    Add_Field(3, 0, 0, 0, 0, 20, 12);
    for (int id = 1; id <= 3; ++id) Bind_Field(id, v[id], "*");
    // If the second Add_Field had cleared the right link instead of leaving it, Tab would end the
    // run and 'x' would not reach field 2.
    dev.Keys({KeyTab, 'x', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(v[2].str(), "x");
}

TEST_F(FormTest, FieldPlacedAfterBindingShowsItsCursorInside) {
    v[1] = "ab";
    Create_Fields(1);
    Bind_Field(1, v[1], "*****");
    // The position arrives after the text is bound, so the cursor has to follow it: column 30 plus
    // two characters gives 32.
    Add_Field(1, 0, 0, 0, 0, 30, 5);
    dev.Keys({KeyEsc});
    Edit_Fields(1);
    EXPECT_EQ(CursorCol(), 32);
    EXPECT_EQ(CursorRow(), 5);
}

TEST_F(FormTest, OpeningAFormAThousandTimesUsesNoMoreMemory) {
    long afterTen = 0;
    for (int i = 1; i <= 1000; ++i) {
        Ring(3, "*****", i == 1);
        dev.Keys({KeyTab, KeyEsc});
        Edit_Fields(1);
        // The baseline is taken after ten rounds, not before the loop, so that storage set up by
        // the first openings and then kept does not count as growth.
        if (i == 10) afterTen = liveAllocations;
    }
    EXPECT_EQ(liveAllocations, afterTen);
    EXPECT_EQ(GetCell(20, 11).attr, Active);  // colours from the first opening
}

// Adds the check for calls that end in a program stop. The stop arrives as a ProgramHalt
// exception, so one test can go through many of them.
class FormErrorTest : public FormTest {
protected:
    // call must write message on row 12, wait for a key it leaves unread,
    // then stop the program with exit code 10.
    void ExpectStop(const std::function<void()>& call, const std::string& message) {
        // Each call has to bring its own set-up: several errors occur only when no table exists,
        // and a table left by the previous case would hide them.
        ResetFormEngine();
        // Clears the previous message, so a case that writes nothing, or something shorter, cannot
        // pass on old text.
        ClearRow(12, 7, 0);
        dev.Keys({'k'});
        try {
            call();
            ADD_FAILURE() << "no stop for: " << message;
        } catch (const ProgramHalt& h) {
            EXPECT_EQ(h.code, 10) << message;
        }
        // A row holds 80 characters, so only that much of a longer message can be compared.
        const std::string shown = message.substr(0, 80);
        EXPECT_EQ(Row(12, 1, static_cast<int>(shown.size())), shown);
        EXPECT_EQ(GetCell(1, 12).attr, Attr(0, 7)) << message;
        // The key has left the device queue, yet ReadKey below still returns it: the wait saw the
        // key without consuming it for the program.
        EXPECT_EQ(dev.Pending(), 0u) << message;
        EXPECT_EQ(ReadKey(), 'k') << message;
    }
};

TEST_F(FormErrorTest, EveryErrorShowsItsMessageAndStops) {
    Str255& var = v[1];
    const std::string e1 = "Error 1: Invalid value of ", e1end = " in Create_Fields with a MaxInputFields of 40";
    const std::string e3 = "Error 3 : Field operation not allowed before before Create_Fields";
    const std::string e6 = "Error 6 : Invalid X or Y value defined in Add_Field ID: 2";
    const std::string e9 = "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: 2";
    const std::string e13 = "Error 13 : Cannot Activate_Table - Table outside range";
    const std::string e14 = "Error 14 : call Create_Tables or Create_Fields first";
    // Some cases fix the order of checks: with one field, ID 2 at position 0, 0 reports the ID and
    // not the position. Create_Tables(1) gives a table without fields, hence error 3, whereas
    // Create_Tables(0) leaves no table to work on, hence error 14.
    struct Case { std::function<void()> call; std::string message; } cases[] = {
        {[] { Create_Fields(0); }, e1 + "0" + e1end},
        {[] { Create_Fields(41); }, e1 + "41" + e1end},
        {[] { Create_Fields(INT_MIN); }, e1 + "-2147483648" + e1end},  // 82 characters, cut to 80
        {[] { Create_Tables(1); Add_Field(1, 0, 0, 0, 0, 1, 1); }, e3},
        {[&] { Create_Tables(1); Bind_Field(1, var, "*"); }, e3},
        {[] { Create_Tables(1); Add_Message(1, 1, 1, "x"); }, e3},
        {[] { Create_Tables(1); Edit_Fields(1); }, e3},
        {[] { Create_Fields(3); Add_Field(4, 0, 0, 0, 0, 1, 1); }, "Error 4 : Field ID: 4 out of range"},
        {[&] { Create_Fields(3); Bind_Field(0, var, "*"); }, "Error 4 : Field ID: 0 out of range"},
        {[] { Create_Fields(3); Add_Message(-1, 1, 1, "x"); }, "Error 4 : Field ID: -1 out of range"},
        {[] { Create_Fields(1); Add_Field(2, 0, 0, 0, 0, 0, 0); }, "Error 4 : Field ID: 2 out of range"},
        {[] { Create_Fields(2); Add_Field(2, 0, 0, 0, 0, 0, 1); }, e6},
        {[] { Create_Fields(2); Add_Field(2, 0, 0, 0, 0, 81, 1); }, e6},
        {[] { Create_Fields(2); Add_Field(2, 0, 0, 0, 0, 1, 0); }, e6},
        {[] { Create_Fields(2); Add_Field(2, 0, 0, 0, 0, 1, 26); }, e6},
        {[] { Create_Fields(2); Add_Message(2, 81, 1, "x"); }, e9},
        {[] { Create_Fields(2); Add_Message(2, 1, 0, "x"); }, e9},
        {[] { Create_Fields(2); Add_Message(2, 1, 26, "x"); }, e9},
        {[] { Activate_Table(1); }, "Error 12 : Use Create_Tables before Activate_Table"},
        {[] { Create_Fields(1); Activate_Table(0); }, e13},
        {[] { Create_Fields(1); Activate_Table(2); }, e13},
        {[] { Create_Tables(0); Activate_Table(1); }, e13},
        {[] { Set_Colours(1, 2, 3, 4, 5, 6); }, e14},
        {[] { Add_Field(1, 0, 0, 0, 0, 1, 1); }, e14},
        {[&] { Bind_Field(1, var, "*"); }, e14},
        {[] { Add_Message(1, 1, 1, "x"); }, e14},
        {[] { Display_Fields(); }, e14},
        {[] { Edit_Fields(1); }, e14},
        {[] { Create_Tables(0); Set_Colours(1, 2, 3, 4, 5, 6); }, e14},  // "created" but none made
    };
    for (const Case& c : cases) ExpectStop(c.call, c.message);
    EXPECT_EQ(Row(13), std::string(80, ' '));  // the long message did not run on
}

TEST_F(FormErrorTest, OutOfMemoryForATableOrAFieldRecord) {
    const std::string e2 = "Error 2 : Insufficient Memory on Heap. Available 4096. Required ";
    dev.freeMemory = 4096;
    // The flag is set inside the call because building the message, resetting the engine and
    // queuing the key may allocate too and would use up the failure. The first allocation of a
    // fresh Create_Fields is the table.
    ExpectStop([] { failNextAllocation = true; Create_Fields(3); }, e2 + std::to_string(sizeof(FieldTable)));
    // The first Create_Fields has already made the table, and the second keeps it, so the failing
    // allocation is now a field record.
    ExpectStop([] { Create_Fields(3); failNextAllocation = true; Create_Fields(3); },
               e2 + std::to_string(sizeof(FieldRecord)));
}

TEST_F(FormErrorTest, WaitsForAKeyBeforeStopping) {
    // With no key queued, the wait runs out of script and throws before the stop is reached. The
    // message must already be on the screen by then.
    EXPECT_THROW(Activate_Table(1), ScriptExhausted);
    EXPECT_EQ(Row(12, 1, 50), "Error 12 : Use Create_Tables before Activate_Table");
}

TEST_F(FormErrorTest, ValidEdgeValuesAreAccepted) {
    // Uses the upper limits: 40 fields, ID 40 as a link, column 80 and row 25. Column 0 is valid
    // for a message, where it means centred, but not for a field.
    Create_Fields(40);
    Add_Field(40, 40, 0, 0, 0, 80, 25);
    Add_Message(40, 0, 25, "x");
    Add_Message(40, 80, 1, "x");
    Bind_Field(40, v[1], "*");
    // Creating one field after forty replaces the set, so the count checked below is 1.
    Create_Fields(1);
    Activate_Table(1);
    EXPECT_EQ(CurrentFieldTable()->fieldCount, 1);
}

TEST_F(FormTest, AltEQuestionIsSeenBeforeItIsAnsweredAndKeepsItsRow) {
    static int hookCalls = 0;
    hookCalls = 0;
    SetIdleHook([] {
        ++hookCalls;
        WriteAt(1, 24, "TICK", 0, 7);
    });
    v[1] = "one";
    v[2] = "two";
    Ring(2);
    dev.keepFrames = true;
    // Alt-E and y together: the y was typed before the question showed.
    dev.Burst({KeyAltE, 'y'});
    // Lets time pass while the question is open, the moment at which the hook would write "TICK"
    // over row 24 if it were still active.
    dev.Tick();
    dev.Keys({'n', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(v[1].str(), "one");
    EXPECT_EQ(v[2].str(), "two");
    // While it waited the status line left its row alone: every frame
    // that shows the question shows all of it.
    int asking = 0;
    for (const Frame& f : dev.frames) {
        // Columns 21 to 59 are the 39 places of the centred question; frames without it are
        // skipped. The blank columns 1 to 4 then show that the hook did not write there.
        if (RowText(f, 24, 21, 59) != "Erase all entries!  Are you sure? (Y/N)") continue;
        ++asking;
        EXPECT_EQ(RowText(f, 24, 1, 4), "    ");
    }
    EXPECT_GE(asking, 2);  // on the screen before its key, and after the tick
    EXPECT_EQ(RowText(dev.frames.back(), 24, 1, 4), "TICK");  // the hook is back
    // Removes the hook so that it does not go on writing to row 24 after this test.
    SetIdleHook(nullptr);
}

TEST_F(FormTest, APasteIsTypedIntoTheFieldWithOneBeepForWhatItRefuses) {
    Ring(2, "#####");
    // The digits fit the picture; the letter, the Tab and the newline are refused. Pasted control
    // characters count as text here, not as keys that move or end.
    dev.Paste("1a2\t3\n4");
    dev.Keys({KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(v[1].str(), "1234");  // the Tab did not move, the newline did not end
    EXPECT_EQ(v[2].str(), "");
    EXPECT_EQ(dev.tones.size(), 1u);
}

TEST_F(FormTest, KeysWaitingBehindARefusedKeyShareItsBeep) {
    Ring(1, "#####");
    // The three letters arrive together and share one beep, while 'x' and 'y' come separately and
    // get one each, which makes three.
    dev.Burst("abc");
    dev.Keys({'x', 'y', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(dev.tones.size(), 3u);  // one for the burst, one for each key typed after it
}

TEST_F(FormTest, APasteLongerThanTheFieldFillsItToItsEndInEitherMode) {
    struct Case {
        bool overwrite, pasted;
        const char* result;
    } cases[] = {
        {false, true, "12345"},
        {true, true, "12345"},
        {true, false, "12347"},  // typed, the last place is typed over, as ever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.overwrite ? "overwrite, " : "insert, ") + (c.pasted ? "pasted" : "typed"));
        // Insert mode lasts from run to run and Ins only toggles it. Without the reset, the third
        // case would switch the overwrite mode of the second case off again.
        ResetFormEngine();
        v[1] = "";
        v[2] = "";
        Ring(2, "#####");
        dev.tones.clear();
        if (c.overwrite) dev.Keys({KeyIns});
        // Five digits fill the field. A paste stops there, but typed in overwrite mode the 6 and
        // then the 7 replace the last place, giving "12347".
        if (c.pasted) dev.Paste("1234567");
        else dev.Type("1234567");
        dev.Keys({KeyF10});
        Edit_Fields(1);
        EXPECT_EQ(v[1].str(), c.result);
        EXPECT_EQ(v[2].str(), "");
        if (c.pasted) {
            EXPECT_LE(dev.tones.size(), 1u);  // the paste's rest beeps once at most
        }
    }
}
