/*
 * Checks the texts of the status line first by themselves, then as ShowStatusLine puts them on row
 * 24. The tests of the whole line set the clock, lock states and free memory of the test device
 * dev, draw once or twice, and read the cells back by column. Row and column numbers count from 1.
 */
#include "pc/screen.h"
#include "shell/app.h"
#include "test_support.h"

TEST(TimeTextTest, TwelveHourClock) {
    // Midnight is hour 0, not 12. Only the p.m. hours below ten get a leading blank: 13 gives "
    // 1", while 9 in the morning gives "9".
    struct Case { int h, m, s; const char* text; } cases[] = {
        {0, 5, 9, "0:05:09 a.m."},    {9, 30, 0, "9:30:00 a.m."},    {11, 59, 59, "11:59:59 a.m."},
        {12, 0, 0, "12:00:00 p.m."},  {13, 7, 45, " 1:07:45 p.m."},  {23, 59, 59, "11:59:59 p.m."},
        {21, 0, 5, " 9:00:05 p.m."},  {10, 10, 10, "10:10:10 a.m."},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeText(c.h, c.m, c.s), c.text) << c.h << ":" << c.m << ":" << c.s;
}

TEST(DateTextTest, NamesDayAndMonth) {
    EXPECT_EQ(DateText(1992, 12, 21, 1), "Monday December 21, 1992");
    EXPECT_EQ(DateText(2026, 12, 22, 2), "Tuesday December 22, 2026");
    EXPECT_EQ(DateText(2027, 5, 1, 6), "Saturday May 1, 2027");
    EXPECT_EQ(DateText(2026, 9, 30, 3), "Wednesday September 30, 2026");  // the longest: 28 characters
}

TEST(MemoryTextTest, RoundsHalfUp) {
    // Half a K counts up: 328192 is 320.5 K and gives 321, one byte under 319.5 K gives 319. The
    // largest value checks that adding the half does not wrap at 32 bits, which would give 0K.
    struct Case { uint32_t bytes; const char* text; } cases[] = {
        {327680, "[320K]"}, {328192, "[321K]"}, {327167, "[319K]"}, {1023, "[1K]"},
        {512, "[1K]"},      {511, "[0K]"},      {0, "[0K]"},         {4294967295u, "[4194304K]"},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryText(c.bytes), c.text) << c.bytes;
}

using StatusLineTest = PxTest;

TEST_F(StatusLineTest, RowLayoutAndColours) {
    ClearRow(24, 1, 7);
    dev.clock = DateTime{2026, 12, 22, 2, 13, 7, 45, 0};
    dev.locks = LockStates{true, false, true};  // caps, num, scroll
    dev.freeMemory = 327680;
    ShowStatusLine();
    EXPECT_EQ(Row(24, 1, 25), "Tuesday December 22, 2026");
    EXPECT_EQ(Row(24, 33, 38), "[320K]");
    EXPECT_EQ(Row(24, 48, 53), "SCROLL");
    EXPECT_EQ(Row(24, 56, 59), "CAPS");
    EXPECT_EQ(Row(24, 62, 64), "   ");
    EXPECT_EQ(Row(24, 67, 79), " 1:07:45 p.m.");
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(Fg(col, 24), 1) << col;
        EXPECT_EQ(Bg(col, 24), 7) << col;
    }
    for (int row = 1; row <= 25; ++row) {
        if (row == 24) continue;
        EXPECT_EQ(Row(row), std::string(80, ' ')) << row;  // nothing else touched
    }
}

TEST_F(StatusLineTest, ShorterTextLeavesTailUntilRowIsCleared) {
    ClearRow(24, 1, 7);
    dev.clock = DateTime{2026, 12, 31, 4, 23, 59, 59, 0};
    dev.freeMemory = 10 * 1024 * 1024;
    dev.locks = LockStates{false, true, false};
    ShowStatusLine();
    EXPECT_EQ(Row(24, 62, 64), "NUM");
    dev.clock = DateTime{2027, 1, 1, 5, 0, 0, 0, 0};
    // "[10240K]" fills columns 33 to 40; "[900K]" then covers only 33 to 38.
    dev.freeMemory = 900 * 1024;
    dev.locks = LockStates{};
    ShowStatusLine();
    EXPECT_EQ(Row(24, 67, 79), "0:00:00 a.m..");      // the full stop of the longer text stays
    EXPECT_EQ(Row(24, 33, 40), "[900K]K]");            // two digits less of memory
    EXPECT_EQ(Row(24, 1, 26), "Friday January 1, 20272026");  // tail of "Thursday December 31, 2026"
    // A lock that is off is written as blanks, so unlike the other texts it leaves nothing behind.
    EXPECT_EQ(Row(24, 62, 64), "   ");
}
