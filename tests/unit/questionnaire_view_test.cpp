// F2 in the question and colour menus: the record's questions painted as
// the door paints them for its callers, then the menu as it was.
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "pc/screen.h"
#include "test_support.h"

namespace {
const std::string Top = "\xDA" + std::string(78, '\xC4') + "\xBF";
const std::string Bottom = "\xC0" + std::string(78, '\xC4') + "\xD9";
const std::string Continue = "\xB3 Press any key to Continue..." + std::string(49, ' ') + "\xB3";

bool SameCells(const Frame& a, const Frame& b) { return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0; }

// A question's row as callers see it: frame, text, one blank, the answer's
// cells, blanks, frame; the answer's cells in their own colour.
void ExpectQuestionRow(const Frame& f, int row, const std::string& text, int cells, int fore, int back,
                       int answer) {
    SCOPED_TRACE("row " + std::to_string(row) + ": " + text);
    std::string expected = "\xB3 " + text + " " + std::string(static_cast<size_t>(cells), '\xFA');
    expected.resize(79, ' ');
    EXPECT_EQ(RowText(f, row), expected + "\xB3");
    const int first = 3 + static_cast<int>(text.size()) + 1;
    for (int col = 1; col <= 80; ++col) {
        const bool inAnswer = col >= first && col < first + cells;
        EXPECT_EQ(CellAt(f, col, row).attr, inAnswer ? Attr(answer, back) : Attr(fore, back)) << "column " << col;
    }
}

// The frame rows and the shadow, over before (the screen under the view).
void ExpectFrameRows(const Frame& f, const Frame& before, int questions, int fore, int back) {
    EXPECT_EQ(RowText(f, 4), Top);
    EXPECT_EQ(RowText(f, 5 + questions), Continue);
    EXPECT_EQ(RowText(f, 6 + questions), Bottom);
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(CellAt(f, col, 4).attr, Attr(fore, back));
        EXPECT_EQ(CellAt(f, col, 5 + questions).attr, Attr(fore, back));
        EXPECT_EQ(CellAt(f, col, 6 + questions).attr, Attr(fore, back));
        // The shadow: colours only, the characters under it stay.
        const int shadow = 7 + questions;
        const Cell under = CellAt(before, col, shadow);
        EXPECT_EQ(CellAt(f, col, shadow).attr, col <= 78 ? Attr(8, 0) : under.attr) << "shadow column " << col;
        EXPECT_EQ(CellAt(f, col, shadow).ch, under.ch) << "shadow column " << col;
        EXPECT_TRUE(CellAt(f, col, shadow + 1) == CellAt(before, col, shadow + 1)) << "below, column " << col;
    }
}
}  // namespace

class QuestionnaireViewTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        dev.keepFrames = true;
    }
    // The question menu's frame before F2, the view, and the frame after it.
    void RunInQuestionMenu(std::initializer_list<Key> endKeys = {'x'}) {
        dev.Keys({KeyF2});
        dev.Keys(endKeys);
        dev.Keys({'K'});
        EditQuestions();
    }
};

TEST_F(QuestionnaireViewTest, TenDefaultQuestionsCellForCellAndTheMenuAfter) {
    RunInQuestionMenu();
    ASSERT_GE(dev.frames.size(), 3u);
    const Frame& view = dev.frames[1];
    const ConfigRecord d = DefaultConfig();
    for (int q = 0; q < 10; ++q)
        ExpectQuestionRow(view, 5 + q, d.QuestionText[q].str(), d.AnswerLength[q], 11, 1, 15);
    ExpectFrameRows(view, dev.frames[0], 10, 11, 1);  // rows 4 to 16, the shadow on 17
    EXPECT_EQ(view.cursorShape, CursorShape::Hidden);
    // The menu comes back as it was, bar and all.
    EXPECT_TRUE(SameCells(dev.frames[0], dev.frames[2]));
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(QuestionnaireViewTest, OnlyQuestionsWithATextShowInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> texts;  // question (1..10), text; the others empty
        std::vector<int> lengths;                        // of the questions given, in order
    } cases[] = {
        {"three", {{2, "Age :"}, {5, "Where do you live :"}, {9, "Phone"}}, {3, 20, 0}},
        {"none", {}, {}},
        {"39 beside 36", {{1, "A question of exactly thirty-nine chars"}}, {36}},
        {"27 beside 48", {{10, "Twenty-seven characters lo:"}}, {48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigRecord r = DefaultConfig();
        for (int q = 0; q < 10; ++q) r.QuestionText[q] = "";
        for (size_t i = 0; i < c.texts.size(); ++i) {
            r.QuestionText[c.texts[i].first - 1] = c.texts[i].second;
            r.AnswerLength[c.texts[i].first - 1] = static_cast<int16_t>(c.lengths[i]);
        }
        Store(r);
        dev.frames.clear();
        RunInQuestionMenu();
        ASSERT_GE(dev.frames.size(), 3u);
        const Frame& view = dev.frames[1];
        for (size_t i = 0; i < c.texts.size(); ++i)
            ExpectQuestionRow(view, 5 + static_cast<int>(i), c.texts[i].second, c.lengths[i], 11, 1, 15);
        ExpectFrameRows(view, dev.frames[0], static_cast<int>(c.texts.size()), 11, 1);
        EXPECT_TRUE(SameCells(dev.frames[0], dev.frames[2]));
    }
}

TEST_F(QuestionnaireViewTest, TheLongestAnswersEndInColumn78) {
    ConfigRecord r = DefaultConfig();
    r.QuestionText[0] = "A question of exactly thirty-nine chars";
    r.AnswerLength[0] = 36;
    r.QuestionText[1] = "Twenty-seven characters lo:";
    r.AnswerLength[1] = 48;
    Store(r);
    RunInQuestionMenu();
    const Frame& view = dev.frames[1];
    for (int row : {5, 6}) {
        EXPECT_EQ(CellAt(view, 78, row).ch, 0xFA) << row;
        EXPECT_EQ(CellAt(view, 78, row).attr, Attr(15, 1)) << row;
        EXPECT_EQ(CellAt(view, 79, row).ch, ' ') << row;
        EXPECT_EQ(CellAt(view, 79, row).attr, Attr(11, 1)) << row;
    }
    EXPECT_EQ(CellAt(view, 42, 5).ch, ' ');  // the blank after the 39 characters
    EXPECT_EQ(CellAt(view, 43, 5).ch, 0xFA);
    EXPECT_EQ(CellAt(view, 30, 6).ch, ' ');
    EXPECT_EQ(CellAt(view, 31, 6).ch, 0xFA);
}

TEST_F(QuestionnaireViewTest, AChangedPaletteInTheColourMenu) {
    ConfigRecord r = DefaultConfig();
    r.BackColour = 4;
    r.ForeColour = 14;
    r.AnswerColour = 0;
    r.HighBackColour = 2;  // the highlight plays no part here
    r.HighForeColour = 9;
    for (int q = 3; q < 10; ++q) r.QuestionText[q] = "";
    Store(r);
    dev.Keys({KeyDown, KeyDown, KeyF2, KeyEnter, '7'});  // the bar on item 3
    Edit_Colours();
    ASSERT_GE(dev.frames.size(), 5u);
    const Frame& view = dev.frames[3];
    for (int q = 0; q < 3; ++q) ExpectQuestionRow(view, 5 + q, r.QuestionText[q].str(), r.AnswerLength[q], 14, 4, 0);
    ExpectFrameRows(view, dev.frames[2], 3, 14, 4);
    // Enter ended the view only: the menu is back with its bar on item 3.
    EXPECT_TRUE(SameCells(dev.frames[2], dev.frames[4]));
    EXPECT_EQ(CellAt(dev.frames[4], 30, 12).attr, Attr(15, 4));
    EXPECT_EQ(OnDisk().BackColour, 4);  // nothing picked, nothing changed
}

TEST_F(QuestionnaireViewTest, ARecordWrittenByOtherMeansIsCutAtColumn79) {
    ConfigRecord r = DefaultConfig();
    for (int q = 0; q < 10; ++q) r.QuestionText[q] = "";
    r.QuestionText[0] = std::string(100, 'L');  // longer than the screen
    r.QuestionText[1] = std::string(70, 'M');
    r.AnswerLength[1] = 30;  // past the frame
    r.QuestionText[2] = "Negative";
    r.AnswerLength[2] = -5;
    Config = r;  // as the menus' 75-column rule would not leave it
    EXPECT_EQ(PaintQuestionnaire(), 4 + 3 + 3);
    EXPECT_EQ(Row(5), "\xB3 " + std::string(77, 'L') + "\xB3");
    EXPECT_EQ(Row(6), "\xB3 " + std::string(70, 'M') + " " + std::string(6, '\xFA') + "\xB3");
    EXPECT_EQ(Row(7), "\xB3 Negative" + std::string(69, ' ') + "\xB3");
    EXPECT_EQ(Fg(80, 6), 11);
}

TEST_F(QuestionnaireViewTest, OneKeyEventEndsItButNotTheWheel) {
    // The wheel does nothing; a mouse movement ends it, as the sample view.
    dev.Keys({KeyF2});
    dev.Mouse(MouseAction::WheelDown, 10, 10);
    dev.Mouse(MouseAction::Move, 10, 10);  // the first report only sets where the mouse is
    dev.Mouse(MouseAction::Move, 10, 11);
    dev.Keys({'K'});
    EditQuestions();
    EXPECT_EQ(dev.Pending(), 0u);
    ASSERT_GE(dev.frames.size(), 4u);
    EXPECT_EQ(RowText(dev.frames[2], 4), Top);  // still the view after the wheel
    EXPECT_TRUE(SameCells(dev.frames[0], dev.frames.back()));
}
