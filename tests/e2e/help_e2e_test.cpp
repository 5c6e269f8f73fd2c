// F1's help, the list of changes and a click, in a real terminal.
#include "app_session.h"

using namespace e2e;

namespace {
// Byte position in CONFIG.PX of the 16-bit number the prompt edits; these tests start from its
// default, 1.
constexpr size_t NewUserAreaOffset = 4128;
}  // namespace

TEST(HelpE2E, F1InAPromptThenEscThenEnterStoresTheTypedValue) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("4");
    ASSERT_TRUE(t->WaitForText("Area to post message : ", 12));
    t->Type("5");
    ASSERT_TRUE(t->Settle());
    // 24 entries so that screen rows 1 to 23 can be used directly as indexes; entry 0 stays
    // unused.
    std::vector<std::string> before(24);
    for (int r = 1; r <= 23; ++r) before[r] = t->RowText(r);
    // Taken together with the bell count before F1, to show that the help puts the cursor back and
    // makes no sound.
    const int col = t->CursorCol(), row = t->CursorRow();
    const int bells = t->Bells();
    t->Press(TermKey::F1);
    ASSERT_TRUE(t->WaitForText("At start-up:  1"));
    EXPECT_NE(t->FindRow("Area to Post message to new users"), 0);
    EXPECT_NE(t->FindRow("a whole number from 0 to 200"), 0);
    t->Press(TermKey::Esc);
    ASSERT_TRUE(t->Settle(std::chrono::milliseconds(2000)));
    EXPECT_EQ(t->FindRow("At start-up:"), 0);
    // Rows 1 to 23 as before F1; the status line's clock on row 24 runs on.
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(t->RowText(r), before[r]) << r;
    EXPECT_EQ(t->CursorCol(), col);
    EXPECT_EQ(t->CursorRow(), row);
    EXPECT_EQ(t->Bells(), bells);
    t->Press(TermKey::Enter);
    ASSERT_TRUE(AtMainMenu(*t));
    // The help neither closed the prompt nor lost the digit: Enter stores the 5 typed before F1.
    EXPECT_EQ(Int16At(Record(dir.path() / "CONFIG.PX"), NewUserAreaOffset), 5);
    EXPECT_EQ(LeaveKeeping(*t), 0);
}

TEST(HelpE2E, F1AtTheExitQuestionListsTheChangeWithBothValues) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("4");
    ASSERT_TRUE(t->WaitForText("Area to post message : ", 12));
    t->Type("77");
    t->Press(TermKey::Enter);
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("7");
    ASSERT_TRUE(t->WaitForText("Save changes (Y/n) ?", 12));
    t->Press(TermKey::F1);
    ASSERT_TRUE(t->WaitForText("Area to Post message to new users: 1 -> 77"));
    EXPECT_NE(t->FindRow("Changes in this run"), 0);
    // x is no answer to the question, and the list consumes it.
    t->Type("x");  // closes the list; the question is as before
    ASSERT_TRUE(t->Settle());
    EXPECT_EQ(t->FindRow("Changes in this run"), 0);
    // Columns 13 to 33 are 21 cells: the 20 of the question and its preset answer Y.
    EXPECT_EQ(t->RowText(12, 13, 33), "Save changes (Y/n) ?Y");
    t->Type("N");
    EXPECT_EQ(t->WaitForExit(), 0);
    // The 77 was already saved when the prompt closed, so N has to write the old value back.
    EXPECT_EQ(Int16At(Record(dir.path() / "CONFIG.PX"), NewUserAreaOffset), 1);  // undone
    EXPECT_EQ(t->UnrestoredState(), "");
}

TEST(HelpE2E, AClickOnColoursOpensTheColourEditor) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    const int row = t->FindRow("3. Colours");
    // Menu item n stands on row 9 + n, so the third is on row 12. The click uses this row, so a
    // moved menu fails here with a clear number.
    ASSERT_EQ(row, 12);
    t->Click(Button::Left, 30, row);
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8));
    t->Type("7");
    EXPECT_EQ(LeaveKeeping(*t), 0);
}

TEST(HelpE2E, ClicksAreReportedInTheSgrForm) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    // 1003 asks for all pointer motion, and 1006 for reports as decimal text, which can express
    // columns beyond the reach of the one-byte form.
    EXPECT_EQ(t->DecMode(1003), std::optional<bool>(true));
    EXPECT_EQ(t->DecMode(1006), std::optional<bool>(true));
    EXPECT_EQ(LeaveKeeping(*t), 0);
}
