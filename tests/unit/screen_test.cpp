/*
 * Checks the screen layer by drawing into the 80 by 25 grid of cells and reading characters,
 * colours and cursor back. Columns and rows count from 1. Row takes the row first and then the
 * columns, whereas Fg, Bg and GetCell take the column first.
 */
#include "pc/console.h"
#include "pc/screen.h"
#include "test_support.h"

using ScreenTest = PxTest;

TEST_F(ScreenTest, WriteRunsOnIntoNextRowAndStopsAtLastCell) {
    WriteAt(79, 1, "abcd", 14, 1);
    EXPECT_EQ(Row(1, 79, 80), "ab");
    EXPECT_EQ(Row(2, 1, 2), "cd");
    EXPECT_EQ(Fg(1, 2), 14);
    EXPECT_EQ(Bg(1, 2), 1);
    WriteAt(80, 25, "xyz", 7, 0);  // nothing beyond the 2000 cells
    EXPECT_EQ(Row(25, 80, 80), "x");
}

TEST_F(ScreenTest, PaintColoursKeepsCharacters) {
    WriteAt(1, 3, "hello", 7, 0);
    // The corners are inclusive: columns 2 and 3 of row 3 change, column 4 does not.
    PaintColours(2, 3, 3, 3, 8, 0);
    EXPECT_EQ(Row(3, 1, 5), "hello");
    EXPECT_EQ(Fg(1, 3), 7);
    EXPECT_EQ(Fg(2, 3), 8);
    EXPECT_EQ(Fg(4, 3), 7);
}

TEST_F(ScreenTest, BoxLooks) {
    struct Case { int look; std::string top, side; } cases[] = {
        {0, "   ", " "},
        {1, "\xDA\xC4\xBF", "\xB3"},
        {2, "\xC9\xCD\xBB", "\xBA"},
        {3, "\xD6\xC4\xB7", "\xBA"},
        {4, "\xD5\xCD\xB8", "\xB3"},
    };
    for (const auto& c : cases) {
        // The x filling proves that the box blanks its inside and leaves row 4 alone, and it wipes
        // the box of the round before.
        FillRect(1, 1, 80, 25, 'x', 7, 0);
        DrawFilledBox(10, 5, 12, 7, c.look, 15, 0);
        EXPECT_EQ(Row(5, 10, 12), c.top) << "look " << c.look;
        EXPECT_EQ(Row(6, 10, 10), c.side) << "look " << c.look;
        EXPECT_EQ(Row(6, 11, 11), " ") << "look " << c.look;
        EXPECT_EQ(Row(4, 10, 12), "xxx");
    }
}

TEST_F(ScreenTest, WindowRestoresScreenCursorAndShadow) {
    FillRect(1, 1, 80, 25, 0xB1, 7, 0);
    SetCursorPos(5, 6);
    SetCursorShape(CursorShape::HalfBlock);
    ASSERT_TRUE(OpenWindow(10, 5, 20, 9, 1, 1, 7, true));
    EXPECT_EQ(GetCell(9, 6).ch, 0xDB);   // shadow column, from the row below the top
    EXPECT_EQ(GetCell(9, 5).ch, 0xB1);
    EXPECT_EQ(GetCell(9, 10).ch, 0xDB);
    EXPECT_EQ(GetCell(18, 10).ch, 0xDB);  // bottom shadow: Right - Left - 1 cells from Left
    EXPECT_EQ(GetCell(19, 10).ch, 0xB1);
    EXPECT_EQ(Fg(9, 6), 8);
    // The shape is changed while the window is open, so finding HalfBlock afterwards shows that
    // CloseWindow put it back.
    SetCursorShape(CursorShape::Hidden);
    CloseWindow();
    EXPECT_EQ(GetCell(9, 6).ch, 0xB1);
    EXPECT_EQ(GetCell(10, 5).ch, 0xB1);
    EXPECT_EQ(CursorCol(), 5);
    EXPECT_EQ(GetCursorShape(), CursorShape::HalfBlock);
}

TEST_F(ScreenTest, ConsoleKeepsLinesAfterLastClear) {
    ConsoleWriteLn("old");
    ClearScreen();
    ConsoleWriteLn("one");
    // An unfinished line stays open, so "tw" and "o" make one entry.
    ConsoleWrite("tw");
    ConsoleWriteLn("o");
    const auto& t = ConsoleTranscript();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0], "one");
    EXPECT_EQ(t[1], "two");
    EXPECT_EQ(Row(2, 1, 3), "two");
}
