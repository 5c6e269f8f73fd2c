/*
 * These tests drive pop-up pick menus through a scripted device: keys and mouse moves are queued
 * first, then the menu runs until a key ends it or the queue runs dry. Builder functions make menu
 * records, and the tests check them at three levels: the geometry and text LayOutMenu works out,
 * the step NextPick gives for one key, and what Show_Menu draws and returns. Because a menu in a
 * window is gone once it returns, a key hook copies the screen into a shared list while the menu
 * is still up. That list has to be emptied between showings, and keys have to be queued before the
 * menu starts.
 */
#include "widgets/pick_menu.h"

#include <string>
#include <vector>

#include "pc/install.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "test_support.h"

namespace {

// What a KeyHook saw while the menu was up: the screen, the cursor, the
// key reader and the key with the pick it was handed.
struct HookView {
    Frame frame;
    CursorShape shape;
    int windows;
    // The key as it was read, before the menu acts on it, so the frame beside it shows the bar
    // where it stood until then.
    Key key;
    int16_t pick;
};
// The hook has no parameter for a test's own data, so its records collect here. SetUp empties the
// list, and loops that count records per case empty it again themselves.
std::vector<HookView> seen;

// Leaves the key and the code as they came, so the menu goes on as if no hook were set. It runs
// once per key, the last one included: Down then Enter gives two records.
void Snapshot(Key& key, int16_t pick, int16_t&) {
    seen.push_back({ScreenFrame(), GetCursorShape(), OpenWindowCount(), key, pick});
}

// Columns and rows count from 1 as on the screen, while the array counts from 0: column 16, row 7
// is cells[6][15]. Nothing checks the range, so callers stay within 1..80 and 1..25.
Cell At(const Frame& f, int col, int row) { return f.cells[row - 1][col - 1]; }
// The attribute byte holds the foreground in its low four bits and the background above them: 0x47
// is foreground 7 on background 4.
int FgOf(const Frame& f, int col, int row) { return At(f, col, row).attr & 0x0F; }
int BgOf(const Frame& f, int col, int row) { return At(f, col, row).attr >> 4; }
// Both ends are included, so a text of n characters starting at column c runs to c + n - 1.
std::string TextOf(const Frame& f, int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(At(f, c, row).ch));
    return s;
}

// A menu with the default settings apart from its heading, items and prefix style.
PickMenu Menu(const std::string& heading, const std::vector<std::string>& items, uint8_t prefix) {
    PickMenu m;
    // Has to come first: it empties the heading and item 1 and sets the item count to 0, so it
    // would undo the lines below.
    Default_Menu(m);
    m.Heading = heading;
    // Items count from 1 in the record and from 0 in the vector. The loop has no limit of its own,
    // so a list may hold at most the 30 items the record has room for.
    for (size_t i = 0; i < items.size(); ++i) m.Items[i + 1] = items[i];
    m.ItemCount = static_cast<int16_t>(items.size());
    m.PrefixStyle = prefix;
    return m;
}

// The settings all of the program's menus share.
PickMenu ProgramMenu(const std::string& heading, const std::vector<std::string>& items, uint8_t prefix,
                     uint8_t textFore) {
    PickMenu m = Menu(heading, items, prefix);
    m.Columns = 1;
    // A Left or Top of 0 asks for a centred menu rather than a place: the main menu, 45 columns
    // wide, lands on columns 18 to 62.
    m.Left = 0;
    m.Top = 0;
    m.BoxStyle = 9;
    m.Margin = 2;
    m.HotFore = 15;
    m.BarBack = 4;
    m.TextFore = textFore;
    m.TextBack = 7;
    m.BorderFore = 1;
    // Esc then moves the bar to the last item instead of ending the menu, which is why the way out
    // stands last in the three menus below.
    m.AllowEsc = false;
    return m;
}

// The blank at the start of an item separates it from its prefix, giving "1. Edit Questionnaire".
// The longest item has 34 characters, and 2 more for the prefix make cells of 36.
PickMenu MainMenu() {
    return ProgramMenu("Plix User v1.0; Configuration",
                       {" Edit Questionnaire", " System", " Colours", " Area to Post message to new users",
                        " Origin Line", " Message Area to post Answers", " Exit"},
                       1, 9);
}

// Eleven items are too many for digits or function keys, so they get letters, A to K. The blanks
// after the last item set the cell width: 31 characters and the prefix make 33.
PickMenu QuestionMenu() {
    std::vector<std::string> items;
    for (int n = 1; n <= 10; ++n) items.push_back(" Question " + std::to_string(n));
    items.push_back(" Return to Main Menu           ");
    return ProgramMenu("Plix User v1.0; Question Config", items, 2, 1);
}

// The padded sample item is the widest at 12 + 26 = 38 characters, 40 with its prefix. That is
// also the length at which item text is cut.
PickMenu ColourMenu() {
    return ProgramMenu("Plix User v1.0; Colour Configuration",
                       {" Background Colour", " Foreground Colour", " Highlighted Foreground",
                        " Highlighted Background", " Answer's Foreground", " View Sample" + std::string(26, ' '),
                        " Return to Main Menu" + std::string(13, ' ')},
                       1, 1);
}

std::vector<std::string> Numbered(const std::string& stem, int count) {
    std::vector<std::string> items;
    for (int n = 1; n <= count; ++n) items.push_back(stem + std::to_string(n));
    return items;
}

// Items run along the rows: 1 2 3, then 4 5 6, then 7 alone. Box style 2 has a frame but no
// shadow, unlike the style 9 of the program's menus.
PickMenu ThreeColumns() {
    PickMenu m = Menu("Colours", {"Red", "Green", "Blue", "Cyan", "Magenta", "Brown", "Grey"}, 1);
    m.Columns = 3;
    m.BoxStyle = 2;
    m.Margin = 1;
    return m;
}

class PickMenuTest : public PxTest {
protected:
    // The base class sets up first. The list outlives a single test, so records left by an earlier
    // one would upset the counts.
    void SetUp() override {
        PxTest::SetUp();
        seen.clear();
    }

    // Shows the menu on the queued keys; fails if they run out before it ends.
    void Run(PickMenu m, bool inWindow, int16_t& pick, int16_t& code) {
        // Running out of keys throws out of the menu. Catching it here turns a menu that should
        // have ended into a recorded failure, and the cases after it still run.
        try {
            Show_Menu(m, inWindow, pick, code);
        } catch (const ScriptExhausted&) {
            ADD_FAILURE() << "the menu was still open when the keys ran out";
        }
    }
};

TEST_F(PickMenuTest, DefaultMenuFollowsTheDisplayAndLeavesLaterItems) {
    // The expected colours for each kind of display: highlighted text, bar, normal text,
    // background and border.
    struct Case { bool mono; int hot, bar, fore, back, border; } cases[] = {
        {false, 15, 4, 7, 1, 12},
        {true, 15, 0, 7, 0, 15},
    };
    for (const auto& c : cases) {
        // The default colours depend on the display, so the device is switched and installed
        // before Default_Menu runs.
        dev.monochrome = c.mono;
        InstallDevice(&dev);
        PickMenu m;
        // Each setting starts with a value that differs from its default, so a setting that
        // Default_Menu skips shows up below.
        m.Heading = "old";
        m.SubHeading = "old";
        m.Items[1] = "first";
        m.Items[2] = "second";
        m.Items[30] = "last";
        m.ItemCount = 9;
        m.Columns = 3;
        m.PrefixStyle = 4;
        m.Left = m.Top = 7;
        m.BoxStyle = 2;
        m.HotFore = m.BarBack = m.TextFore = m.TextBack = m.BorderFore = 3;
        m.Margin = 1;
        m.AllowEsc = false;
        m.KeyHook = Snapshot;
        Default_Menu(m);
        SCOPED_TRACE(c.mono ? "monochrome" : "colour");
        EXPECT_TRUE(m.Heading.empty());
        EXPECT_TRUE(m.SubHeading.empty());
        // Only the first item is emptied. Items 2 and 30 keep their text, and it is the count of 0
        // that takes them out of the menu.
        EXPECT_TRUE(m.Items[1].empty());
        EXPECT_EQ(m.Items[2].str(), "second");
        EXPECT_EQ(m.Items[30].str(), "last");
        EXPECT_EQ(m.ItemCount, 0);
        EXPECT_EQ(m.Columns, 1);
        EXPECT_EQ(m.PrefixStyle, 1);
        EXPECT_EQ(m.Left, 0);
        EXPECT_EQ(m.Top, 0);
        EXPECT_EQ(m.BoxStyle, 5);
        EXPECT_EQ(m.Margin, 5);
        EXPECT_TRUE(m.AllowEsc);
        EXPECT_EQ(m.KeyHook, nullptr);
        EXPECT_EQ(m.HotFore, c.hot);
        EXPECT_EQ(m.BarBack, c.bar);
        EXPECT_EQ(m.TextFore, c.fore);
        EXPECT_EQ(m.TextBack, c.back);
        EXPECT_EQ(m.BorderFore, c.border);
    }
}

TEST_F(PickMenuTest, Layout) {
    // Each cell needs one more column than its text, for the bar's left end. At 13 characters the
    // frame is 5 x 14 = 70 columns plus 8 for margins, sides and blanks, 78 in all; at 14 it would
    // be 83.
    auto wide = [] {  // ten 15-character cells in five columns: narrowed to fit
        std::vector<std::string> items;
        for (int n = 0; n < 10; ++n) items.push_back(std::string(15, static_cast<char>('a' + n)));
        PickMenu m = ProgramMenu("", items, 0, 1);
        m.Columns = 5;
        return m;
    };
    // The usable 70 columns are the screen's 80 less two margins of 3 and 4 for the box. Three
    // cells of 21 take 63, so the text keeps its full 20 characters.
    auto fewerColumns = [&] {  // 4 x 21 does not fit in 70 and 4 x 18 neither: three columns
        PickMenu m = ProgramMenu("", std::vector<std::string>(8, std::string(20, 'x')), 0, 1);
        m.Columns = 4;
        m.Margin = 3;
        return m;
    };
    // Two margins of 20 and 4 for the box leave 36 columns: one for the bar's left end and 35 for
    // text. The frame is then too wide to start at column 5 and is moved left to column 2.
    auto oneTooWide = [] {  // one 40-character cell in 36 columns, placed at column 5
        PickMenu m = ProgramMenu("", {std::string(40, 'x')}, 0, 1);
        m.Margin = 20;
        m.Left = 5;
        return m;
    };
    // Two frame rows and 22 items fill rows 1 to 24, so five items are dropped. The prefix follows
    // the count before that cut: 22 items could have letters, but 27 get none.
    auto tall = [] { return ProgramMenu("", Numbered("Item ", 27), 1, 1); };
    // Two headings and the blank row under them leave room for 18 items: 2 frame rows, 3 heading
    // rows, 18 items and a blank row below make 24.
    auto tallWithHeading = [] {
        PickMenu m = ProgramMenu("Head", Numbered("Item ", 30), 1, 1);
        m.SubHeading = "Sub";
        return m;
    };
    auto tens = [] { return Menu("Tens", Numbered(" Item ", 10), 1); };
    // Settings out of range are corrected rather than refused: 0 columns become 1, and the unknown
    // prefix and box styles both become 0.
    auto corrected = [] {
        PickMenu m = Menu("", {"One", "Two"}, 7);
        m.Columns = 0;
        m.BoxStyle = 12;
        m.Margin = 1;
        return m;
    };
    // From column 50 and row 20 the menu would run off the screen. It is moved back until its
    // right edge is at column 80 and its bottom at row 24, which leaves row 25 for the shadow.
    auto pushed = [] {
        PickMenu m = MainMenu();
        m.Left = 50;
        m.Top = 20;
        return m;
    };
    auto overfull = [] {  // a count beyond the 30 the record holds
        PickMenu m = ProgramMenu("", Numbered("Item ", 30), 1, 1);
        m.ItemCount = 40;
        m.Columns = 2;
        return m;
    };
    // Box style 5 keeps one blank row under its top line even without a heading, hence headRows 1
    // for this case.
    auto barLines = [] {
        PickMenu m = Menu("", {"Ab", "Cd"}, 0);
        m.Margin = 1;
        return m;
    };

    // Edges are screen positions, both ends included. For the main menu, cells of 36 with the
    // bar's extra column, a blank, two margins of 2, two sides and the extra column of style 9
    // make 36 + 1 + 1 + 4 + 2 + 1 = 45, columns 18 to 62. headRows counts the rows between the
    // frame's top and the first item, so that item is on row 7 + 1 + 2 = 10.
    struct Case {
        const char* name;
        PickMenu menu;
        int cellWidth, left, right, top, bottom, headRows, columns, items, prefix, box;
    } cases[] = {
        {"main menu", MainMenu(), 36, 18, 62, 7, 18, 2, 1, 7, 1, 9},
        {"question menu", QuestionMenu(), 33, 19, 60, 5, 20, 2, 1, 11, 2, 9},
        {"colour menu", ColourMenu(), 40, 16, 64, 7, 18, 2, 1, 7, 1, 9},
        {"ten items, bar lines", tens(), 12, 28, 52, 5, 19, 3, 1, 10, 3, 5},
        {"bar lines without heading", barLines(), 2, 37, 43, 10, 14, 1, 1, 2, 0, 5},
        {"27 items, too tall", tall(), 7, 32, 47, 1, 24, 0, 1, 22, 0, 9},
        {"30 items and two headings, too tall", tallWithHeading(), 7, 32, 47, 1, 24, 3, 1, 18, 0, 9},
        {"three columns", ThreeColumns(), 9, 23, 57, 9, 16, 2, 3, 7, 1, 2},
        {"five columns narrowed", wide(), 13, 1, 78, 11, 14, 0, 5, 10, 0, 9},
        {"four columns become three", fewerColumns(), 20, 4, 76, 10, 14, 0, 3, 8, 0, 9},
        {"one cell wider than the screen", oneTooWide(), 35, 2, 80, 11, 13, 0, 1, 1, 0, 9},
        {"columns 0, prefix 7, box 12", corrected(), 3, 37, 43, 12, 13, 0, 1, 2, 0, 0},
        {"placed too far right and down", pushed(), 36, 37, 80, 12, 24, 2, 1, 7, 1, 9},
        {"more than 30 items", overfull(), 7, 28, 51, 4, 20, 0, 2, 30, 0, 9},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // LayOutMenu writes its corrections, prefixes and padding into the record it is given, so
        // it works on a copy. Laying out the same record twice would start from text that already
        // has prefixes.
        PickMenu copy = c.menu;
        const MenuLayout lay = LayOutMenu(copy);
        EXPECT_EQ(lay.CellWidth, c.cellWidth);
        EXPECT_EQ(lay.Left, c.left);
        EXPECT_EQ(lay.Right, c.right);
        EXPECT_EQ(lay.Top, c.top);
        EXPECT_EQ(lay.Bottom, c.bottom);
        EXPECT_EQ(lay.HeadRows, c.headRows);
        EXPECT_EQ(lay.Columns, c.columns);
        EXPECT_EQ(lay.ItemCount, c.items);
        // The record has to agree with the returned layout, since the corrected place, columns and
        // count are given in both.
        EXPECT_EQ(copy.Left, c.left);
        EXPECT_EQ(copy.Top, c.top);
        EXPECT_EQ(copy.Columns, c.columns);
        EXPECT_EQ(copy.ItemCount, c.items);
        EXPECT_EQ(copy.PrefixStyle, c.prefix);
        EXPECT_EQ(copy.BoxStyle, c.box);
        // After the layout the kept items are all exactly one cell long, short ones padded and
        // long ones cut, so a bar drawn over the text has the same length on each row.
        for (int n = 1; n <= copy.ItemCount; ++n) EXPECT_EQ(copy.Items[n].size(), c.cellWidth) << "item " << n;
    }
}

TEST_F(PickMenuTest, PrefixesCutsAndPadding) {
    std::string forty(40, 'q');
    // Digits serve up to nine items, because 0 picks nothing. With ten, the prefixes become F1 to
    // F10 in four columns, "F9  " beside "F10 ", so the texts line up. Above ten come letters, and
    // above 26 no prefix at all. The cut to 40 counts the prefix: "1." leaves 38 characters of the
    // item.
    struct Case {
        const char* name;
        PickMenu menu;
        int item;
        std::string text;
    } cases[] = {
        {"numbers", MainMenu(), 4, "4. Area to Post message to new users"},
        {"numbers, padded", MainMenu(), 7, "7. Exit" + std::string(29, ' ')},
        {"ten numbers become F-keys", Menu("", Numbered("It", 10), 1), 9, "F9  It9 "},
        {"ten numbers become F-keys", Menu("", Numbered("It", 10), 1), 10, "F10 It10"},
        {"F-keys below ten", Menu("", Numbered("It", 4), 3), 2, "F2.It2"},
        {"eleven numbers become letters", QuestionMenu(), 11, "K. Return to Main Menu           "},
        {"F-keys past ten become letters", Menu("", Numbered("It", 12), 3), 12, "L.It12"},
        {"letters up to 26", Menu("", Numbered("It", 26), 2), 26, "Z.It26"},
        {"no prefix past 26", Menu("", Numbered("It", 27), 1), 3, "It3 "},
        {"hot letters have no prefix", Menu("", {"eXit", "Go"}, 4), 2, "Go  "},
        {"cut to 40 after prefixing", Menu("", {forty, "b"}, 1), 1, "1." + forty.substr(0, 38)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickMenu copy = c.menu;
        LayOutMenu(copy);
        EXPECT_EQ(copy.Items[c.item].str(), c.text);
    }
}

TEST_F(PickMenuTest, ProgramMenusOnScreen) {
    struct Case {
        const char* name;
        PickMenu menu;
        int left, top, right, bottom;
        uint8_t corner;  // top-left
        // Positions follow from the frame. In the main menu the text starts at 18 + 1 side + 2
        // margin + 1 bar column = 22, and the bar covers 21 to 57, one column and then the 36 of
        // the cell. The 29-character heading starts at 18 + (45 - 29) / 2 = 26.
        int headRow, headCol, textCol, firstRow, lastRow, barFrom, barTo;
        bool shadow;
    } cases[] = {
        {"main menu", MainMenu(), 18, 7, 62, 18, 0xD5, 8, 26, 22, 10, 16, 21, 57, true},
        {"question menu", QuestionMenu(), 19, 5, 60, 20, 0xD5, 6, 24, 23, 8, 18, 22, 55, true},
        {"colour menu", ColourMenu(), 16, 7, 64, 18, 0xD5, 8, 22, 20, 10, 16, 19, 59, true},
        {"three columns", ThreeColumns(), 23, 9, 57, 16, 0xC9, 10, 37, 26, 12, 14, 25, 34, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // A pattern the menu does not draw itself, so a cell that still holds 0xB1 was left alone.
        FillRect(1, 1, 80, 25, 0xB1, 7, 0);
        PickMenu m = c.menu;
        m.KeyHook = Snapshot;
        int16_t pick = 1, code = -1;
        dev.Keys({KeyEnter});
        Run(m, true, pick, code);
        ASSERT_EQ(seen.size(), 1u);
        const Frame& f = seen[0].frame;
        // Show_Menu leaves the caller's record as it was, so the prefixed and padded text to
        // compare with comes from laying out a second copy.
        PickMenu laid = c.menu;
        LayOutMenu(laid);

        EXPECT_EQ(At(f, c.left, c.top).ch, c.corner);
        // The cell beside the top corner stays as it was even with a shadow, because the shadow
        // starts one row lower.
        EXPECT_EQ(At(f, c.left - 1, c.top).ch, 0xB1);
        EXPECT_EQ(At(f, c.right + 1, c.bottom).ch, 0xB1);
        EXPECT_NE(At(f, c.right, c.bottom).ch, 0xB1);
        EXPECT_EQ(At(f, c.left, c.top - 1).ch, 0xB1);
        EXPECT_EQ(TextOf(f, c.headRow, c.headCol, c.headCol + c.menu.Heading.size() - 1), c.menu.Heading.str());
        EXPECT_EQ(At(f, c.headCol - 1, c.headRow).ch, ' ');
        const std::string first = laid.Items[1].str();
        EXPECT_EQ(TextOf(f, c.firstRow, c.textCol, c.textCol + first.size() - 1), first);
        // Items are placed along the rows, so the one under item 1 is item Columns + 1: item 4
        // with three columns. The blank before it is the column the bar would cover.
        EXPECT_EQ(TextOf(f, c.firstRow + 1, c.textCol - 1, c.textCol + 1), " " + laid.Items[laid.Columns + 1].str().substr(0, 2));
        // Finds the first item of the last row. With 7 items in 3 columns it is 7 - 6 % 3 = 7;
        // with 8 it would be 8 - 7 % 3 = 7 as well.
        EXPECT_EQ(At(f, c.textCol, c.lastRow).ch, laid.Items[laid.ItemCount - (laid.ItemCount - 1) % laid.Columns].ch[0]);
        EXPECT_EQ(At(f, c.textCol, c.lastRow + 1).ch, ' ');
        // The bar: one cell left of the text to the end of the cell.
        EXPECT_EQ(BgOf(f, c.barFrom - 1, c.firstRow), m.TextBack);
        for (int col = c.barFrom; col <= c.barTo; ++col)
            EXPECT_EQ(BgOf(f, col, c.firstRow), m.BarBack) << "column " << col;
        EXPECT_EQ(BgOf(f, c.barTo + 1, c.firstRow), m.TextBack);

        const int belowRow = c.bottom + 1;
        if (c.shadow) {
            // The shadow falls to the left and below: one column beside the frame from its second
            // row down, and one row under it.
            for (int row = c.top + 1; row <= belowRow; ++row) {
                EXPECT_EQ(At(f, c.left - 1, row).ch, 0xDB) << "row " << row;
                EXPECT_EQ(At(f, c.left - 1, row).attr, Attr(8, 0)) << "row " << row;
            }
            // The row below stops two columns short of the right edge, as a shadow shifted left
            // would: for the main menu it ends at column 60 and column 61 keeps the pattern.
            for (int col = c.left; col <= c.right - 2; ++col) EXPECT_EQ(At(f, col, belowRow).ch, 0xDB) << "col " << col;
            EXPECT_EQ(At(f, c.right - 1, belowRow).ch, 0xB1);
        } else {
            EXPECT_EQ(At(f, c.left - 1, c.top + 1).ch, 0xB1);
            EXPECT_EQ(At(f, c.left + 1, belowRow).ch, 0xB1);
        }
        EXPECT_EQ(pick, 1);
        EXPECT_EQ(code, 0);
    }
}

TEST_F(PickMenuTest, BoxStyles) {
    // Two items "Ab", "Cd", heading "Hi", margin 1, frame at column 10, row 5.
    struct Case {
        int style, right, bottom;
        std::string top, side, last;  // top row corners and line, left side, bottom row
        int textCol, firstRow;
        bool shadow;
    } cases[] = {
        {0, 15, 9, "      ", " ", "      ", 12, 7, false},
        {1, 17, 11, "\xDA\xC4\xBF", "\xB3", "\xC0\xC4\xD9", 13, 8, false},
        {2, 17, 11, "\xC9\xCD\xBB", "\xBA", "\xC8\xCD\xBC", 13, 8, false},
        {3, 17, 11, "\xD6\xC4\xB7", "\xBA", "\xD3\xC4\xBD", 13, 8, false},
        {4, 17, 11, "\xD5\xCD\xB8", "\xB3", "\xD4\xCD\xBE", 13, 8, false},
        {5, 16, 11, "\xDF\xDF\xDF", " ", "   ", 13, 9, true},
        {6, 18, 11, "\xDA\xC4\xBF", "\xB3", "\xC0\xC4\xD9", 13, 8, true},
        {7, 18, 11, "\xC9\xCD\xBB", "\xBA", "\xC8\xCD\xBC", 13, 8, true},
        {8, 18, 11, "\xD6\xC4\xB7", "\xBA", "\xD3\xC4\xBD", 13, 8, true},
        {9, 18, 11, "\xD5\xCD\xB8", "\xB3", "\xD4\xCD\xBE", 13, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("box style " + std::to_string(c.style));
        seen.clear();
        FillRect(1, 1, 80, 25, 0xB1, 7, 0);
        PickMenu m = Menu("Hi", {"Ab", "Cd"}, 0);
        m.Margin = 1;
        m.Left = 10;
        m.Top = 5;
        m.BoxStyle = static_cast<uint8_t>(c.style);
        m.KeyHook = Snapshot;
        // Starts on the second item, so the bar is looked for on the row of "Cd".
        int16_t pick = 2, code = -1;
        dev.Keys({KeyEnter});
        Run(m, true, pick, code);
        ASSERT_EQ(seen.size(), 1u);
        const Frame& f = seen[0].frame;
        const std::string top = TextOf(f, 5, 10, c.right);
        EXPECT_EQ(top.substr(0, 2), c.top.substr(0, 2));
        EXPECT_EQ(top.back(), c.top[2]);
        EXPECT_EQ(TextOf(f, 6, 10, 10), c.side);
        EXPECT_EQ(TextOf(f, 6, c.right, c.right), c.side);
        const std::string last = TextOf(f, c.bottom, 10, c.right);
        EXPECT_EQ(last.substr(0, 2), c.last.substr(0, 2));
        EXPECT_EQ(last.back(), c.last[2]);
        EXPECT_EQ(At(f, c.right + 1, 6).ch, 0xB1);
        EXPECT_EQ(At(f, 10, c.bottom + 1).ch, c.shadow ? 0xDB : 0xB1);
        EXPECT_EQ(At(f, 9, 6).ch, c.shadow ? 0xDB : 0xB1);
        // Style 0 has no frame, so its corner cell is plain fill in the text colour.
        EXPECT_EQ(FgOf(f, 10, 5), c.style == 0 ? m.TextFore : m.BorderFore);
        EXPECT_EQ(BgOf(f, 10, 5), m.TextBack);
        // Heading centred; items below it.
        const int headRow = c.style == 0 ? 5 : 6;
        const int width = c.right - 10 + 1;
        // Odd remainders round down, to the left: in style 9 the width is 9 and (9 - 2) / 2 = 3,
        // so "Hi" is at columns 13 and 14, the same as in the 8 columns of style 1.
        EXPECT_EQ(TextOf(f, headRow, 10 + (width - 2) / 2, 11 + (width - 2) / 2), "Hi");
        EXPECT_EQ(TextOf(f, c.firstRow, c.textCol, c.textCol + 1), "Ab");
        EXPECT_EQ(TextOf(f, c.firstRow + 1, c.textCol, c.textCol + 1), "Cd");
        EXPECT_EQ(BgOf(f, c.textCol - 1, c.firstRow + 1), m.BarBack);
        // The line runs the full width, columns 10 to 16. With a blank row under it, the items
        // start on row 9 instead of row 8.
        if (c.style == 5) {  // the line under the headings
            EXPECT_EQ(TextOf(f, 7, 10, 16), std::string(7, '\xC4'));
        }
    }
}

TEST_F(PickMenuTest, BarAndItemColours) {
    PickMenu m = ColourMenu();
    m.KeyHook = Snapshot;
    int16_t pick = 1, code = -1;
    dev.Keys({KeyDown, KeyEnter});
    Run(m, true, pick, code);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(pick, 2);
    for (int i = 0; i < 2; ++i) {
        const Frame& f = seen[i].frame;
        // The first record has the bar on row 10 and item 2 on row 11; after Down the two change
        // places. Looking at both rows each time also shows that the old row gets its normal
        // colours back.
        const int barRow = 10 + i, normalRow = 11 - i;
        SCOPED_TRACE("bar on row " + std::to_string(barRow));
        EXPECT_EQ(FgOf(f, 19, barRow), 1);  // BorderFore on BarBack
        EXPECT_EQ(BgOf(f, 19, barRow), 4);
        for (int col : {20, 40, 59}) {
            EXPECT_EQ(FgOf(f, col, barRow), 15);
            EXPECT_EQ(BgOf(f, col, barRow), 4);
            EXPECT_EQ(FgOf(f, col, normalRow), 1);
            EXPECT_EQ(BgOf(f, col, normalRow), 7);
        }
        EXPECT_EQ(At(f, 19, normalRow).attr, Attr(1, 7));
    }
    const Frame& f = seen[0].frame;
    EXPECT_EQ(At(f, 16, 7).attr, Attr(1, 7));   // frame
    EXPECT_EQ(At(f, 22, 8).attr, Attr(15, 7));  // heading
    EXPECT_EQ(At(f, 18, 12).attr, Attr(1, 7));  // fill
}

TEST_F(PickMenuTest, HotLettersDrawnAndPicked) {
    // The hot letter is the first capital, so these answer to A, B, A and X. The last has no
    // capital and can only be reached by moving the bar.
    const std::vector<std::string> items = {"Apple", "Banana", "Avocado", "eXit", "cherry"};
    struct Case { int16_t start; std::vector<Key> keys; int16_t pick; } cases[] = {
        {1, {'a'}, 1},              // the item under the bar itself
        {2, {'a'}, 3},              // onwards from the bar
        {4, {'A'}, 1},              // past the last item, round to the first
        {1, {'x'}, 4},              // the first capital is the hot letter
        {2, {'e', 'c', KeyEnter}, 2},  // neither "eXit" nor "cherry" answers these
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start) + " key " + std::to_string(c.keys[0]));
        PickMenu m = Menu("", items, 4);
        int16_t pick = c.start, code = -1;
        for (Key k : c.keys) dev.Keys({k});
        Run(m, true, pick, code);
        EXPECT_EQ(pick, c.pick);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(dev.Pending(), 0u);
    }

    PickMenu m = Menu("", items, 4);
    m.KeyHook = Snapshot;
    int16_t pick = 1, code = -1;
    dev.Keys({KeyEnter});
    Run(m, true, pick, code);
    ASSERT_EQ(seen.size(), 1u);
    PickMenu laid = m;
    const MenuLayout lay = LayOutMenu(laid);
    const Frame& f = seen[0].frame;
    // The text starts after the side, the margin and the bar's left column, hence Left + Margin +
    // 2. Item 1 is on Top + 2, below the top line and a blank row, so item 4 is on Top + 5.
    const int x = laid.Left + laid.Margin + 2, row4 = laid.Top + 5;
    ASSERT_EQ(TextOf(f, row4, x, x + 3), "eXit");
    EXPECT_EQ(FgOf(f, x, row4), m.TextFore);
    EXPECT_EQ(FgOf(f, x + 1, row4), m.HotFore);
    EXPECT_EQ(BgOf(f, x + 1, row4), m.TextBack);
    EXPECT_EQ(FgOf(f, x + 1, laid.Top + 6), m.TextFore);  // "cherry" has no hot letter
    EXPECT_EQ(FgOf(f, x, laid.Top + 2), m.HotFore);       // the bar: all in HotFore
    EXPECT_EQ(lay.HeadRows, 1);
}

TEST_F(PickMenuTest, Keys) {
    auto one = [](int count, uint8_t prefix) { return ProgramMenu("Keys", Numbered(" Item ", count), prefix, 1); };
    // The rows are 1 2 3, 4 5 6 and 7. Down from 5 finds nothing under it and goes to the top of
    // the next column, item 3. Up from 3 goes to the bottom of the column before, item 5.
    auto three = [] {
        PickMenu m = ProgramMenu("Keys", Numbered("I", 7), 0, 1);
        m.Columns = 3;
        return m;
    };
    auto escaping = [] {
        PickMenu m = ProgramMenu("Keys", Numbered(" Item ", 7), 1, 1);
        m.AllowEsc = true;
        return m;
    };
    // start is the item the bar begins on, pick the one the menu returns. The code is 0 for a pick
    // and 1 for leaving with Esc or the right button.
    struct Case {
        const char* name;
        PickMenu menu;
        int16_t start;
        std::vector<Key> keys;
        int16_t pick, code;
    } cases[] = {
        {"down from the last", one(7, 0), 7, {KeyDown, KeyEnter}, 1, 0},
        {"down onto the last", one(7, 0), 6, {KeyDown, KeyEnter}, 7, 0},
        {"up from the first", one(7, 0), 1, {KeyUp, KeyEnter}, 7, 0},
        {"right from the last", one(7, 0), 7, {KeyRight, KeyEnter}, 1, 0},
        {"left from the first", one(7, 0), 1, {KeyLeft, KeyEnter}, 7, 0},
        {"space", one(7, 0), 6, {' ', ' ', KeyEnter}, 1, 0},
        {"home", one(7, 0), 4, {KeyHome, KeyEnter}, 1, 0},
        {"end", one(7, 0), 4, {KeyEnd, KeyEnter}, 7, 0},
        {"down, up", one(7, 0), 3, {KeyDown, KeyDown, KeyUp, KeyEnter}, 4, 0},
        {"PgUp, PgDn, Tab do nothing", one(7, 0), 3, {KeyPgUp, KeyPgDn, KeyTab, KeyEnter}, 3, 0},
        {"mouse up at the top", one(7, 0), 1, {KeyMouseUp, KeyEnter}, 1, 0},
        {"mouse down at the bottom", one(7, 0), 7, {KeyMouseDown, KeyEnter}, 7, 0},
        {"mouse down", one(7, 0), 3, {KeyMouseDown, KeyEnter}, 4, 0},
        {"mouse left moves up", one(7, 0), 3, {KeyMouseLeft, KeyEnter}, 2, 0},
        {"mouse left stops at 1", one(7, 0), 1, {KeyMouseLeft, KeyEnter}, 1, 0},
        {"mouse right never", one(7, 0), 3, {KeyMouseRight, KeyEnter}, 3, 0},

        {"3 cols: down to the next column", three(), 5, {KeyDown, KeyEnter}, 3, 0},
        {"3 cols: down from the last column", three(), 6, {KeyDown, KeyEnter}, 1, 0},
        {"3 cols: down from a short column", three(), 7, {KeyDown, KeyEnter}, 2, 0},
        {"3 cols: down a row", three(), 1, {KeyDown, KeyEnter}, 4, 0},
        {"3 cols: down a row onto the last", three(), 4, {KeyDown, KeyEnter}, 7, 0},
        {"3 cols: up from the first column", three(), 1, {KeyUp, KeyEnter}, 6, 0},
        {"3 cols: up to a long column", three(), 2, {KeyUp, KeyEnter}, 7, 0},
        {"3 cols: up to a short column", three(), 3, {KeyUp, KeyEnter}, 5, 0},
        {"3 cols: up a row", three(), 4, {KeyUp, KeyEnter}, 1, 0},
        {"3 cols: right to the next row", three(), 3, {KeyRight, KeyEnter}, 4, 0},
        {"3 cols: left from the first", three(), 1, {KeyLeft, KeyEnter}, 7, 0},
        {"3 cols: mouse right", three(), 1, {KeyMouseRight, KeyEnter}, 2, 0},
        {"3 cols: mouse right at row end", three(), 3, {KeyMouseRight, KeyEnter}, 3, 0},
        {"3 cols: mouse right past the last", three(), 7, {KeyMouseRight, KeyEnter}, 7, 0},
        {"3 cols: mouse left at row start", three(), 4, {KeyMouseLeft, KeyEnter}, 4, 0},
        {"3 cols: mouse left", three(), 5, {KeyMouseLeft, KeyEnter}, 4, 0},
        {"3 cols: mouse down", three(), 4, {KeyMouseDown, KeyEnter}, 7, 0},
        {"3 cols: mouse down past the last", three(), 5, {KeyMouseDown, KeyEnter}, 5, 0},
        {"3 cols: mouse up", three(), 5, {KeyMouseUp, KeyEnter}, 2, 0},

        {"digit picks at once", one(7, 1), 1, {'7'}, 7, 0},
        {"8, 9, 0 do nothing", one(7, 1), 1, {'8', '9', '0', KeyEnter}, 1, 0},
        {"letters and F-keys do nothing with numbers", one(7, 1), 2, {'a', KeyF1, KeyEnter}, 2, 0},
        {"no digits without numbers", one(7, 0), 2, {'3', KeyEnter}, 2, 0},
        {"ten items: F10", one(10, 1), 1, {KeyF10}, 10, 0},
        {"ten items: digit 1", one(10, 1), 5, {'1'}, 1, 0},
        {"ten items: 0 never picks", one(10, 1), 5, {'0', KeyEnter}, 5, 0},
        {"F-keys: F5", one(5, 3), 1, {KeyF5}, 5, 0},
        {"F-keys: digit", one(5, 3), 1, {'4'}, 4, 0},
        {"F-keys: F6 past the last", one(5, 3), 2, {KeyF6, KeyEnter}, 2, 0},
        {"letters: lower case", one(11, 1), 1, {'c'}, 3, 0},
        {"letters: the last", one(11, 1), 1, {'K'}, 11, 0},
        {"letters: past the last, digits, F-keys", one(11, 1), 2, {'L', '1', KeyF1, KeyEnter}, 2, 0},
        {"27 items: no letter or digit picks", one(27, 1), 2, {'A', 'b', '1', KeyF1, KeyEnter}, 2, 0},

        {"Esc without AllowEsc goes to the last", one(7, 1), 2, {KeyEsc, KeyEnter}, 7, 0},
        {"right button without AllowEsc", one(7, 1), 2, {KeyMouseRightButton, KeyEnter}, 7, 0},
        {"Esc with AllowEsc", escaping(), 3, {KeyEsc}, 3, 1},
        {"right button with AllowEsc", escaping(), 3, {KeyMouseRightButton}, 3, 1},
        {"left button", escaping(), 3, {KeyDown, KeyMouseLeftButton}, 4, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The code starts at -1, a value no case expects, so a menu that does not set it fails.
        int16_t pick = c.start, code = -1;
        for (Key k : c.keys) dev.Keys({k});
        Run(c.menu, true, pick, code);
        EXPECT_EQ(pick, c.pick);
        EXPECT_EQ(code, c.code);
        // Keys that pick at once stand last without an Enter. A menu that ends too early leaves
        // keys behind and fails here; one that fails to end runs out of keys and fails in Run.
        EXPECT_EQ(dev.Pending(), 0u) << "the menu ended before its last key";
        EXPECT_EQ(OpenWindowCount(), 0);
    }
}

// The bar's moves, key by key, from the table the menu acts by. Three columns
// of 8 items: 1 2 3 / 4 5 6 / 7 8.
TEST(NextPick, EachKeyMovesTheBarOrEndsTheMenu) {
    using K = MenuStep::Kind;
    // style is the prefix style and hot has one letter for each item in order, so in "SCEHSX"
    // items 1 and 5 share S. From item 3, S finds 5 first. want is the item in the returned step,
    // which for Esc is the last one: a menu that forbids Esc moves the bar there, and one that
    // allows it returns the current item instead.
    struct Case { const char* what; Key key; int pick, cols, count, style; const char* hot; K kind; int want; } cases[] = {
        {"down", KeyDown, 5, 3, 8, 1, "", K::Move, 8},
        {"down past the end: top of the next column", KeyDown, 6, 3, 8, 1, "", K::Move, 1},
        {"down from the short last row", KeyDown, 7, 3, 8, 1, "", K::Move, 2},
        {"down from the last column", KeyDown, 8, 3, 8, 1, "", K::Move, 3},
        {"down in one column, round", KeyDown, 7, 1, 7, 1, "", K::Move, 1},
        {"the wheel is down", KeyWheelDown, 1, 1, 7, 1, "", K::Move, 2},
        {"up", KeyUp, 5, 3, 8, 1, "", K::Move, 2},
        {"up from the first column: bottom of the last", KeyUp, 1, 3, 8, 1, "", K::Move, 6},
        {"up from the top row: bottom of the previous column", KeyUp, 2, 3, 8, 1, "", K::Move, 7},
        {"up where the column is short", KeyUp, 3, 3, 8, 1, "", K::Move, 8},
        {"up in one column, round", KeyUp, 1, 1, 7, 1, "", K::Move, 7},
        {"the wheel is up", KeyWheelUp, 1, 1, 7, 1, "", K::Move, 7},
        {"right, round", KeyRight, 8, 3, 8, 1, "", K::Move, 1},
        {"space is right", ' ', 3, 3, 8, 1, "", K::Move, 4},
        {"left, round", KeyLeft, 1, 3, 8, 1, "", K::Move, 8},
        {"home", KeyHome, 5, 3, 8, 1, "", K::Move, 1},
        {"end", KeyEnd, 2, 3, 8, 1, "", K::Move, 8},
        {"mouse down", KeyMouseDown, 5, 3, 8, 1, "", K::Move, 8},
        {"mouse down at the bottom", KeyMouseDown, 6, 3, 8, 1, "", K::Stay, 6},
        {"mouse up", KeyMouseUp, 5, 3, 8, 1, "", K::Move, 2},
        {"mouse up at the top", KeyMouseUp, 2, 3, 8, 1, "", K::Stay, 2},
        {"mouse right", KeyMouseRight, 7, 3, 8, 1, "", K::Move, 8},
        {"mouse right at a row's end", KeyMouseRight, 3, 3, 8, 1, "", K::Stay, 3},
        {"mouse right past the last item", KeyMouseRight, 8, 3, 8, 1, "", K::Stay, 8},
        {"mouse right in one column", KeyMouseRight, 3, 1, 7, 1, "", K::Stay, 3},
        {"mouse left", KeyMouseLeft, 5, 3, 8, 1, "", K::Move, 4},
        {"mouse left at a row's start", KeyMouseLeft, 4, 3, 8, 1, "", K::Stay, 4},
        {"mouse left in one column goes up", KeyMouseLeft, 3, 1, 7, 1, "", K::Move, 2},
        {"mouse left on item 1", KeyMouseLeft, 1, 1, 7, 1, "", K::Stay, 1},
        {"enter", KeyEnter, 4, 3, 8, 1, "", K::Accept, 4},
        {"a click without a place", KeyMouseLeftButton, 4, 3, 8, 1, "", K::Accept, 4},
        {"esc", KeyEsc, 4, 3, 8, 1, "", K::Escape, 8},
        {"right button", KeyMouseRightButton, 2, 1, 7, 1, "", K::Escape, 7},
        {"the hook's null key", KeyNull, 4, 3, 8, 1, "", K::HookEnd, 4},
        {"F3 with function-key prefixes", KeyF3, 1, 3, 8, 3, "", K::Choose, 3},
        {"F9 beyond the items", KeyF9, 1, 3, 8, 3, "", K::Stay, 1},
        {"F3 with digit prefixes", KeyF3, 1, 3, 8, 1, "", K::Stay, 1},
        {"a digit", '5', 1, 3, 8, 1, "", K::Choose, 5},
        {"a digit with function-key prefixes", '5', 1, 3, 8, 3, "", K::Choose, 5},
        {"0 never picks", '0', 1, 3, 8, 1, "", K::Stay, 1},
        {"a digit beyond the items", '9', 1, 3, 8, 1, "", K::Stay, 1},
        {"a digit with letter prefixes", '5', 1, 3, 8, 2, "", K::Stay, 1},
        {"a small letter", 'c', 1, 3, 8, 2, "", K::Choose, 3},
        {"a capital", 'C', 1, 3, 8, 2, "", K::Choose, 3},
        {"a letter beyond the items", 'I', 1, 3, 8, 2, "", K::Stay, 1},
        {"a letter with digit prefixes", 'c', 1, 3, 8, 1, "", K::Stay, 1},
        {"a hot letter from the bar onwards", 'S', 3, 1, 6, 4, "SCEHSX", K::Choose, 5},
        {"a hot letter on the bar", 'S', 1, 1, 6, 4, "SCEHSX", K::Choose, 1},
        {"a hot letter round from item 1", 's', 6, 1, 6, 4, "SCEHSX", K::Choose, 1},
        {"no item has the letter", 'Z', 3, 1, 6, 4, "SCEHSX", K::Stay, 3},
        {"page up", KeyPgUp, 4, 3, 8, 1, "", K::Stay, 4},
        {"a letter without prefixes", 'x', 4, 3, 8, 0, "", K::Stay, 4},
    };
    // Kind and item are compared together, because the item alone cannot tell a bar that stays on
    // 4 from an Enter on 4.
    for (const auto& c : cases)
        EXPECT_EQ(NextPick(c.key, c.pick, c.cols, c.count, c.style, c.hot), (MenuStep{c.kind, c.want})) << c.what;
}

TEST_F(PickMenuTest, SidewaysMouseNeedsMoreThanTwoColumns) {
    int16_t pick = 1, code = -1;
    dev.Mouse(MouseAction::Move, 40, 12);  // where the mouse starts
    dev.Mouse(MouseAction::Move, 42, 12);  // two columns: not yet
    dev.Keys({KeyEnter});
    Run(ThreeColumns(), true, pick, code);
    EXPECT_EQ(pick, 1);
    // The start at column 40 carries over from the first showing. Measured from 42 this would be
    // one column and no move; from 40 it is three, which moves the bar once to the right.
    dev.Mouse(MouseAction::Move, 43, 12);  // three from the start: one move right
    dev.Keys({KeyEnter});
    Run(ThreeColumns(), true, pick, code);
    EXPECT_EQ(pick, 2);
}

namespace hook {
std::vector<std::pair<Key, int16_t>> calls;
// Notes the key before changing it, so the list holds what was read and not what the menu acted
// on.
void Steer(Key& key, int16_t pick, int16_t& code) {
    calls.push_back({key, pick});
    if (key == 'x') key = KeyDown;
    if (key == 'y') code = 7;  // a code alone does not end the menu
    if (key == KeyF2) {
        // The null key is what ends the menu, and the code set beside it is then returned to the
        // caller with the item under the bar.
        key = KeyNull;
        code = 42;
    }
}
}  // namespace hook

TEST_F(PickMenuTest, KeyHookReplacesKeysAndEndsTheMenu) {
    PickMenu m = MainMenu();
    m.KeyHook = hook::Steer;
    // In the first case two x keys act as Down, taking the bar from 1 to 3, and F2 ends the menu
    // there with code 42. In the second, y sets code 7 but the menu goes on, x moves to item 2,
    // and the digit picks 5 and returns code 0.
    struct Case { std::vector<Key> keys; int16_t pick, code; } cases[] = {
        {{'x', 'x', KeyF2}, 3, 42},
        {{'y', 'x', '5'}, 5, 0},
    };
    for (const auto& c : cases) {
        hook::calls.clear();
        int16_t pick = 1, code = -1;
        for (Key k : c.keys) dev.Keys({k});
        Run(m, true, pick, code);
        EXPECT_EQ(pick, c.pick);
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(hook::calls.size(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(hook::calls[i].first, c.keys[i]);  // as read
    }
    // The list still holds the second case: x came while the bar was on 1, and 5 while it was on
    // 2.
    EXPECT_EQ(hook::calls[1].second, 1);  // the pick under the bar when the key came
    EXPECT_EQ(hook::calls[2].second, 2);
}

TEST_F(PickMenuTest, WindowRestoresScreenAndCursor) {
    // Characters and colours change from cell to cell, so a cell that is not put back, or is put
    // back in the wrong place, differs from the copy.
    for (int r = 1; r <= 25; ++r)
        for (int col = 1; col <= 80; ++col)
            FillRect(col, r, col, r, static_cast<uint8_t>('a' + (r + col) % 26), (r + col) % 16, r % 8);
    SetCursorPos(5, 6);
    SetCursorShape(CursorShape::HalfBlock);
    // A copy of its own, since the menu draws over the screen before the two are compared.
    const Frame before = ScreenFrame();
    PickMenu m = MainMenu();
    m.KeyHook = Snapshot;
    int16_t pick = 1, code = -1;
    dev.Keys({KeyDown, KeyEnter});
    Run(m, true, pick, code);
    ASSERT_EQ(seen.size(), 2u);
    // Seen from inside the menu: the cursor is hidden and one window is open. Both have to be
    // undone by the time it returns.
    EXPECT_EQ(seen[0].shape, CursorShape::Hidden);
    EXPECT_EQ(seen[0].windows, 1);
    const Frame& after = ScreenFrame();
    for (int r = 1; r <= 25; ++r)
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(after.cells[r - 1][col - 1], before.cells[r - 1][col - 1]) << col << "," << r;
    EXPECT_EQ(CursorCol(), 5);
    EXPECT_EQ(CursorRow(), 6);
    EXPECT_EQ(GetCursorShape(), CursorShape::HalfBlock);
    EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(PickMenuTest, WithoutWindowTheMenuStaysAndShadowIsBlank) {
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    SetCursorShape(CursorShape::FullBlock);
    PickMenu m = ColourMenu();
    m.KeyHook = Snapshot;
    int16_t pick = 1, code = -1;
    dev.Keys({KeyDown, KeyEnter});
    // Without a window nothing is put back, so the checks below can read the screen itself after
    // the menu has ended. The cursor shape is still restored.
    Run(m, false, pick, code);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].shape, CursorShape::Hidden);
    EXPECT_EQ(seen[0].windows, 0);
    EXPECT_EQ(GetCursorShape(), CursorShape::FullBlock);
    EXPECT_EQ(Row(8, 22, 57), "Plix User v1.0; Colour Configuration");
    EXPECT_EQ(Row(11, 20, 39), "2. Foreground Colour");
    EXPECT_EQ(Bg(20, 11), 4);  // the bar where it was left
    EXPECT_EQ(Bg(20, 10), 7);
    EXPECT_EQ(GetCell(16, 7).ch, 0xD5);
    EXPECT_EQ(GetCell(17, 12).ch, ' ');
    // Here the shadow is blanks on black instead of the solid block used in a window, but it
    // covers the same cells: column 15 from row 8, and row 19 up to column 62, two short of the
    // right edge.
    for (int r = 8; r <= 19; ++r) EXPECT_EQ(GetCell(15, r), (Cell{' ', Attr(1, 0)})) << "row " << r;
    for (int col = 16; col <= 62; ++col) EXPECT_EQ(GetCell(col, 19), (Cell{' ', Attr(1, 0)})) << "col " << col;
    EXPECT_EQ(GetCell(15, 7).ch, 0xB1);
    EXPECT_EQ(GetCell(63, 19).ch, 0xB1);
}

TEST_F(PickMenuTest, HeadingsLongerThanTheFrameStartAtItsLeftEdge) {
    PickMenu m = Menu("Long heading", {"A", "B"}, 0);
    m.SubHeading = "Sub";
    m.Margin = 0;
    // With no margin the width is 1 character, the bar's column, a blank and two sides. The
    // 12-character heading runs over both sides and on to column 49.
    m.BoxStyle = 1;  // frame 38..42, five columns wide
    int16_t pick = 1, code = -1;
    dev.Keys({KeyEnter});
    Run(m, false, pick, code);
    EXPECT_EQ(Row(10, 38, 49), "Long heading");  // not cut
    EXPECT_EQ(Row(11, 38, 42), "\xB3Sub\xB3");   // centred in the five
    EXPECT_EQ(Row(13, 39, 41), " A ");
    EXPECT_EQ(Row(14, 39, 41), " B ");

    // A sub-heading alone takes the heading's row.
    m.Heading = "";
    // The first showing had no window and is still on the screen, so it is cleared before the
    // second.
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    dev.Keys({KeyEnter});
    // With one heading row fewer the frame is one row shorter, but the items stay on rows 13 and
    // 14.
    Run(m, false, pick, code);  // frame 38..42, rows 10..16
    EXPECT_EQ(Row(11, 38, 42), "\xB3Sub\xB3");
    EXPECT_EQ(Row(13, 38, 42), "\xB3 A \xB3");
}

TEST_F(PickMenuTest, CallersRecordIsUnchanged) {
    // Ten items, no columns and an unknown box style all make the layout correct something, so
    // there is plenty that could leak back into this record.
    PickMenu m = Menu("Head", Numbered("It", 10), 1);
    m.Columns = 0;
    m.BoxStyle = 12;
    m.KeyHook = Snapshot;
    const PickMenu original = m;
    for (int pass = 0; pass < 2; ++pass) {
        int16_t pick = 1, code = -1;
        // F3 picks item 3 only because ten items change the prefixes from digits to function keys.
        // The record still has to say 1 afterwards.
        dev.Keys({KeyDown, KeyF3});
        Run(m, true, pick, code);
        EXPECT_EQ(pick, 3);
    }
    EXPECT_EQ(m.Heading.str(), original.Heading.str());
    // Goes through all the places in the record, unused ones too. Prefixes kept from the first
    // showing would be added again in the second.
    for (int n = 1; n <= MaxMenuItems; ++n) EXPECT_EQ(m.Items[n].str(), original.Items[n].str()) << n;
    EXPECT_EQ(m.ItemCount, 10);
    EXPECT_EQ(m.Columns, 0);
    EXPECT_EQ(m.PrefixStyle, 1);
    EXPECT_EQ(m.BoxStyle, 12);
    EXPECT_EQ(m.Left, 0);
    EXPECT_EQ(m.Top, 0);
    // The second showing looks like the first.
    ASSERT_EQ(seen.size(), 4u);
    // Two keys in each showing make four records, so 0 and 2 are the first views of the two menus,
    // with the bar on item 1 in both.
    EXPECT_EQ(TextOf(seen[0].frame, 8, 1, 80), TextOf(seen[2].frame, 8, 1, 80));
}

}  // namespace
