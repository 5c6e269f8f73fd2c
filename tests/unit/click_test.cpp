// A left click that says where it landed acts on what it hits; the wheel
// moves a menu's bar and does nothing elsewhere.
#include <string>

#include "pc/screen.h"
#include "shell/app.h"
#include "test_support.h"
#include "widgets/form.h"
#include "widgets/prompts.h"

namespace {
std::string ScreenText() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += RowText(r) + "\n";
    return s;
}
bool Shows(const std::string& text) { return ScreenText().find(text) != std::string::npos; }
}  // namespace

class ClickTest : public EditorTest {
protected:
    void Click(int col, int row) {
        dev.Mouse(MouseAction::LeftPress, col, row);
        dev.Mouse(MouseAction::Release, col, row);  // ignored
    }
};

TEST_F(ClickTest, AClickOnEachMainMenuItemPicksIt) {
    const char* opens[] = {
        "Plix User v1.0; Question Config", " System ", "Plix User v1.0; Colour Configuration",
        "Area to post message : ", " Origin : ", "Area to Post Answers : ", "Save changes (Y/n) ?",
    };
    for (int item = 1; item <= 7; ++item) {
        SCOPED_TRACE(item);
        // Items on rows 10..16; the bar runs from column 21 to 57.
        Click(item % 2 ? 21 : 57, 9 + item);
        EXPECT_THROW(RunProgram(), ScriptExhausted);
        EXPECT_TRUE(Shows(opens[item - 1]));
    }
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(ClickTest, AClickBesideTheItemsDoesNothingAndOneWithoutAPlaceIsEnter) {
    // The frame's edge, the heading, the shadow and a cell outside the menu.
    for (auto [col, row] : {std::pair{18, 12}, {40, 8}, {20, 12}, {58, 12}, {5, 5}}) Click(col, row);
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    EXPECT_TRUE(Shows("Plix User v1.0; Configuration"));
    EXPECT_EQ(GetCell(30, 10).attr, Attr(15, 4));  // the bar still on item 1
    dev.Keys({KeyDown, KeyMouseLeftButton});   // typed ahead: no place, so Enter
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    EXPECT_TRUE(Shows(" System "));
}

TEST_F(ClickTest, TheWheelMovesTheMenuBar) {
    dev.Mouse(MouseAction::WheelDown, 40, 12);
    dev.Mouse(MouseAction::WheelDown, 40, 12);
    dev.Mouse(MouseAction::WheelUp, 40, 12);
    dev.Keys({KeyEnter});
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    EXPECT_TRUE(Shows(" System "));
    EXPECT_TRUE(dev.tones.empty());
}

class FormClickTest : public ClickTest {
protected:
    Str255 a{"Abc"}, b{"1"}, c{"Yes"};
    void SetUp() override {
        ClickTest::SetUp();
        Create_Fields(3);
        Activate_Table(1);
        Set_Colours(1, 7, 3, 0, 1, 7);
        Add_Field(1, 3, 2, 3, 2, 25, 8);
        Bind_Field(1, a, "!" + std::string(38, '*'));
        Add_Message(1, 1, 25, "Help one");
        Add_Field(2, 1, 3, 1, 3, 25, 9);
        Bind_Field(2, b, "##");
        Add_Message(2, 1, 25, "Help two");
        Add_Field(3, 2, 1, 2, 1, 25, 10);
        Bind_Field(3, c, "!**");
        Add_Message(3, 1, 25, "Help three");
    }
};

TEST_F(FormClickTest, AClickOnAFieldStoresTheOneLeftAndPutsTheCursorWhereItLanded) {
    dev.Type("Z");
    Click(26, 9);  // field 2, after its one character
    dev.Type("5");
    Click(26, 10);  // field 3, on its second character
    dev.Keys({KeyIns});
    dev.Type("o");  // overwrite: "Yos"
    Click(60, 8);   // field 1, far beyond its text: at its end
    EXPECT_THROW(Edit_Fields(1), ScriptExhausted);
    EXPECT_EQ(a.str(), "AbcZ");  // stored when left by the click
    EXPECT_EQ(b.str(), "15");
    EXPECT_EQ(c.str(), "Yos");
    EXPECT_EQ(CursorCol(), 29);
    EXPECT_EQ(CursorRow(), 8);
    EXPECT_EQ(Row(25, 1, 8), "Help one");
    EXPECT_EQ(GetCell(25, 8).attr, Attr(1, 7));   // current
    EXPECT_EQ(GetCell(25, 10).attr, Attr(3, 0));  // left
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(FormClickTest, AClickElsewhereAndTheWheelDoNothing) {
    Click(10, 8);   // the label column
    Click(64, 8);   // just past field 1's 39 positions
    Click(27, 9);   // just past field 2, which is not current: a wrong hit would move there
    Click(28, 10);  // and just past field 3
    dev.Mouse(MouseAction::WheelDown, 30, 9);
    dev.Keys({KeyMouseLeftButton});  // typed ahead: the right neighbour, as before
    EXPECT_THROW(Edit_Fields(1), ScriptExhausted);
    EXPECT_TRUE(dev.tones.empty());
    EXPECT_EQ(Row(25, 1, 8), "Help two");
    EXPECT_EQ(CursorRow(), 9);
}

TEST_F(ClickTest, AClickOnAPromptsFieldIsEnterAndElsewhereNothing) {
    int16_t value = 123;
    // Field at columns 36..38 of row 12. A click outside keeps the first-key
    // state: the digit still replaces the old value.
    Click(20, 20);
    dev.Mouse(MouseAction::WheelUp, 20, 20);
    dev.Type("7");
    Click(38, 12);
    Prompt_Integer(12, 12, 3, "Area to post message : ", 1, value, 0, 200);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(LastPromptKey, KeyMouseLeftButton);
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(ClickTest, AClickOnTheExitQuestionsAnswerIsEnter) {
    dev.Type("7");
    Click(34, 12);  // the box's edge, beside the answer: nothing
    Click(33, 12);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(dev.shutDown);
    EXPECT_TRUE(dev.tones.empty());
}
