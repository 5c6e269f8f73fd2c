// The main menu and its three value items, in a real terminal.
#include "app_session.h"

using namespace e2e;

// Drives plixcfg in a terminal session of its own: each test starts it in a fresh scratch folder,
// waits for the main menu, then sends keys and reads the screen back. A key is followed by a wait
// for the redraw before cells are read, since the program runs apart from the test. The tests that
// edit a value also read it from CONFIG.PX at a fixed byte offset. RowText takes the row first and
// then a column range, while PcFg and PcBg take the column first.
TEST(MainMenuE2E, CellsAndColours) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    EXPECT_EQ(t->RowText(7, 18, 18), "╒");
    EXPECT_EQ(t->RowText(7, 62, 62), "╕");
    EXPECT_EQ(t->RowText(18, 18, 18), "╘");
    EXPECT_EQ(t->RowText(18, 62, 62), "╛");
    EXPECT_EQ(t->RowText(8, 26, 54), "Plix User v1.0; Configuration");
    EXPECT_EQ(t->PcFg(26, 8), 15);
    EXPECT_EQ(t->PcBg(26, 8), 7);
    const char* items[] = {"1. Edit Questionnaire", "2. System", "3. Colours", "4. Area to Post message to new users",
                           "5. Origin Line", "6. Message Area to post Answers", "7. Exit"};
    for (int i = 0; i < 7; ++i) {
        const std::string item = items[i];
        // The column range is inclusive, so the last column is 21 plus the length: "7. Exit" has 7
        // characters and fills 22 to 28.
        EXPECT_EQ(t->RowText(10 + i, 22, 21 + static_cast<int>(item.size())), item) << i;
    }
    // The bar on item 1: white on red from column 21 to 57.
    EXPECT_EQ(t->PcBg(21, 10), 4);
    EXPECT_EQ(t->PcBg(57, 10), 4);
    EXPECT_EQ(t->PcFg(22, 10), 15);
    EXPECT_EQ(t->PcBg(58, 10), 7);
    EXPECT_EQ(t->PcFg(22, 11), 9);  // light blue on light grey
    EXPECT_EQ(t->PcBg(22, 11), 7);
    EXPECT_EQ(t->PcFg(18, 9), 1);   // the frame in blue
    // The shadow: dark grey blocks left of and below the frame.
    EXPECT_EQ(t->RowText(8, 17, 17), "█");
    EXPECT_EQ(t->PcFg(17, 8), 8);
    std::string blocks;
    for (int i = 0; i < 43; ++i) blocks += "█";
    EXPECT_EQ(t->RowText(19, 18, 60), blocks);
    // The shadow ends short of the frame's right edge at column 62, so the background pattern
    // already shows at 61.
    EXPECT_EQ(t->RowText(19, 61, 61), "▒");
    EXPECT_FALSE(t->CursorVisible());

    // The bar follows the arrows and Esc goes to Exit.
    t->Press(TermKey::Down);
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->PcBg(21, 11), 4);
    EXPECT_EQ(t->PcBg(21, 10), 7);
    t->Press(TermKey::Esc);
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->PcBg(21, 16), 4);
    // No item has these digits, so the bar has to stay on Exit and the program has to keep
    // running.
    t->Type("8");
    t->Type("9");
    t->Type("0");
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->PcBg(21, 16), 4);
    EXPECT_TRUE(t->Running());
}

TEST(MainMenuE2E, BadAreaShowsTheRangeMessage) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("4");
    ASSERT_TRUE(t->WaitForText("Area to post message : ", 12));
    EXPECT_EQ(t->RowText(25), "Area to post your message to New Users in (0 to Disable).");
    t->Type("250");
    t->Press(TermKey::Enter);
    const std::string message = "Error value must be in the range 0 to 200 - press any key to resume";
    ASSERT_TRUE(t->WaitForText(message, 13));
    EXPECT_EQ(t->RowText(13, 7, 6 + static_cast<int>(message.size())), message);
    EXPECT_EQ(t->PcFg(7, 13), 12);
    EXPECT_GE(t->Bells(), 1);
    t->Type("x");  // resumes with the refused text
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->RowText(12, 36, 38), "250");
    // The first key typed replaces the 250 still in the field: the record ends up with 12, not
    // 25012.
    t->Type("12");
    t->Press(TermKey::Enter);
    ASSERT_TRUE(AtMainMenu(*t));
    EXPECT_EQ(Int16At(Record(dir / "CONFIG.PX"), 4128), 12);
}

TEST(MainMenuE2E, OriginLineIsStored) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("5");
    ASSERT_TRUE(t->WaitForText("Origin : ", 11));
    EXPECT_EQ(t->RowText(12, 7, 41), "Plix User v1.0 · User Questionnaire");
    t->Type("The Sysop's Den, Ottawa");
    t->Press(TermKey::Enter);
    ASSERT_TRUE(AtMainMenu(*t));
    // The record already holds the new text on return to the menu, before the question about
    // saving is asked.
    EXPECT_EQ(TextAt(Record(dir / "CONFIG.PX"), 3358), "The Sysop's Den, Ottawa");
    t->Type("7");
    ASSERT_TRUE(t->WaitForText("Save changes (Y/n) ?", 12));
    t->Press(TermKey::Enter);
    EXPECT_EQ(t->WaitForExit(), 0);
    EXPECT_EQ(TextAt(Record(dir / "CONFIG.PX"), 3358), "The Sysop's Den, Ottawa");
}
