// The list of a run's changes at the exit question: a bar on the changes,
// Del putting one back, and every blank of a value kept in sight.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/help_texts.h"
#include "config/startup_record.h"
#include "pc/screen.h"
#include "shell/app.h"
#include "shell/change_list.h"
#include "test_support.h"
#include "widgets/prompts.h"
#include "widgets/text_window.h"

namespace {
std::vector<uint8_t> Bytes(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

// The row of the frame that shows text, 0 for none.
int RowShowing(const Frame& f, const std::string& text) {
    for (int r = 1; r <= 25; ++r)
        if (RowText(f, r).find(text) != std::string::npos) return r;
    return 0;
}

// Whether the line showing text stands under the bar (white on red, as the menus' bar).
bool Barred(const Frame& f, const std::string& text) {
    const int row = RowShowing(f, text);
    if (row == 0) return false;
    const int col = static_cast<int>(RowText(f, row).find(text)) + 1;
    return CellAt(f, col, row).attr == Attr(15, 4) && CellAt(f, col - 1, row).attr == Attr(15, 4);
}

const char* const Q3Text = "Question 3 text:";
const char* const Q3Length = "Question 3 answer length: 14 -> 20";
const char* const Q5Length = "Question 5 answer length: 44 -> 30";
const char* const Q7Skip = "Question 7 may be skipped: No -> Yes";
const char* const Level = "Security Level: \"10\" -> \"99\"";
const char* const Back = "Background Colour: 1 -> 4";
const char* const Area = "Area to Post message to new users: 1 -> 77";
}  // namespace

class ChangeListTest : public EditorTest {
protected:
    ConfigRecord start = DefaultConfig();
    ConfigRecord now = DefaultConfig();

    void SetUp() override {
        EditorTest::SetUp();
        dev.keepFrames = true;
        now.QuestionText[2] = "Your phone number, with the area code :";
        now.AnswerLength[2] = 20;
        now.AnswerLength[4] = 30;
        now.AllowBlank[6] = 1;
        now.SecurityLevel = "99";
        now.BackColour = 4;
        now.NewUserArea = 77;
        RememberStartupRecord(start, true);
        Store(now);
    }
    void TearDown() override {
        ForgetStartupRecord();
        EditorTest::TearDown();
    }
};

TEST_F(ChangeListTest, TheBarStartsOnTheFirstChangeAndTheFrameSaysWhatDelDoes) {
    dev.Keys({KeyEsc});
    ShowChangeList();
    const Frame& f = dev.frames.back();
    EXPECT_TRUE(Barred(f, Q3Text));
    // A change that wraps is one row: both of its lines under the bar.
    const int row = RowShowing(f, Q3Text);
    EXPECT_EQ(CellAt(f, 20, row + 1).attr, Attr(15, 4));
    EXPECT_FALSE(Barred(f, Q3Length));
    EXPECT_NE(RowShowing(f, " Del: put this one back \xFA Esc: back to the question "), 0);
    EXPECT_EQ(FileBytes(ConfigFileName), Bytes(now));  // Esc puts nothing back
}

// Del on each kind of row: only that setting, or that question's text and
// answer length together, goes back, in the file and in memory.
TEST_F(ChangeListTest, DelPutsBackOnlyTheSettingUnderTheBar) {
    struct Case {
        const char* name;
        std::vector<Key> moves;  // the wheel given as KeyWheelUp and KeyWheelDown
        std::vector<const char*> gone;  // rows no longer listed, the first one under the bar
        void (*back)(ConfigRecord& r, const ConfigRecord& start);
    } cases[] = {
        {"question text", {}, {Q3Text, Q3Length},
         [](ConfigRecord& r, const ConfigRecord& s) { r.QuestionText[2] = s.QuestionText[2], r.AnswerLength[2] = s.AnswerLength[2]; }},
        {"its answer length", {KeyDown}, {Q3Length, Q3Text},
         [](ConfigRecord& r, const ConfigRecord& s) { r.QuestionText[2] = s.QuestionText[2], r.AnswerLength[2] = s.AnswerLength[2]; }},
        {"a length alone", {KeyDown, KeyWheelDown}, {Q5Length},
         [](ConfigRecord& r, const ConfigRecord& s) { r.AnswerLength[4] = s.AnswerLength[4]; }},
        {"may be skipped", {KeyHome, KeyDown, KeyDown, KeyDown}, {Q7Skip},
         [](ConfigRecord& r, const ConfigRecord& s) { r.AllowBlank[6] = s.AllowBlank[6]; }},
        {"a number", {KeyEnd, KeyUp, KeyUp}, {Level},
         [](ConfigRecord& r, const ConfigRecord& s) { r.SecurityLevel = s.SecurityLevel; }},
        {"a colour", {KeyEnd, KeyWheelUp}, {Back},
         [](ConfigRecord& r, const ConfigRecord& s) { r.BackColour = s.BackColour; }},
        {"an area", {KeyPgDn}, {Area},
         [](ConfigRecord& r, const ConfigRecord& s) { r.NewUserArea = s.NewUserArea; }},
    };
    const std::vector<const char*> all = {Q3Text, Q3Length, Q5Length, Q7Skip, Level, Back, Area};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(now);
        dev.frames.clear();
        for (Key k : c.moves) {
            if (k == KeyWheelUp || k == KeyWheelDown)
                dev.Mouse(k == KeyWheelUp ? MouseAction::WheelUp : MouseAction::WheelDown, 40, 12);
            else
                dev.Keys({k});
        }
        dev.Keys({KeyDel, KeyEsc});
        ShowChangeList();
        ConfigRecord expected = now;
        c.back(expected, start);
        EXPECT_EQ(FileBytes(ConfigFileName), Bytes(expected));
        EXPECT_EQ(Bytes(Config), Bytes(expected));
        ASSERT_GE(dev.frames.size(), 2u);
        const Frame& before = dev.frames[dev.frames.size() - 2];
        const Frame& after = dev.frames.back();
        EXPECT_TRUE(Barred(before, c.gone.front()));
        for (const char* row : all) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), row) != c.gone.end();
            EXPECT_EQ(RowShowing(after, row) == 0, gone) << row;
        }
    }
}

TEST_F(ChangeListTest, AClickMovesTheBarToTheChangeClicked) {
    dev.Keys({KeyEsc});
    ShowChangeList();
    const int row = RowShowing(dev.frames.back(), Back);
    ASSERT_NE(row, 0);
    dev.frames.clear();
    Store(now);
    dev.Mouse(MouseAction::LeftPress, 40, row);
    dev.Keys({KeyDel, KeyEsc});
    ShowChangeList();
    ConfigRecord expected = now;
    expected.BackColour = start.BackColour;
    EXPECT_EQ(FileBytes(ConfigFileName), Bytes(expected));
}

TEST_F(ChangeListTest, NoticesTakeNoBar) {
    RememberStartupRecord(start, false);  // adds the Config.Bak notice after the changes
    dev.Keys({KeyEnd, KeyDown, KeyEsc});
    ShowChangeList();
    const Frame& f = dev.frames.back();
    EXPECT_TRUE(Barred(f, Area));  // Down from the last change stays on it
    const int notice = RowShowing(f, "Config.Bak could not be written");
    ASSERT_NE(notice, 0);
    EXPECT_EQ(CellAt(f, 12, notice).attr, Attr(7, 0));

    // With nothing to put back there is no bar, and Del closes the list as any key.
    Store(start);
    dev.frames.clear();
    dev.Keys({KeyDel});
    ShowChangeList();
    EXPECT_EQ(dev.Pending(), 0u);
    const Frame& none = dev.frames.back();
    const int row = RowShowing(none, "No changes in this run.");
    ASSERT_NE(row, 0);
    EXPECT_EQ(CellAt(none, 12, row).attr, Attr(7, 0));
    EXPECT_EQ(RowShowing(none, "Del: put this one back"), 0);
    EXPECT_EQ(FileBytes(ConfigFileName), Bytes(start));
}

TEST_F(ChangeListTest, TheLastChangePutBackLeavesNoChanges) {
    Store(start);
    ConfigRecord one = start;
    one.ForeColour = 2;
    Store(one);
    dev.Keys({KeyDel, KeyEsc});
    ShowChangeList();
    EXPECT_EQ(FileBytes(ConfigFileName), Bytes(start));
    EXPECT_NE(RowShowing(dev.frames.back(), "No changes in this run."), 0);
}

// The whole run: Del in the list, then the question as before.
TEST_F(ChangeListTest, AtTheExitQuestionAfterADel) {
    struct Case {
        const char* name;
        std::vector<Key> afterList;
        bool keepsChanges;  // else the start-up file is back
    } cases[] = {
        {"Enter keeps the rest", {KeyEnter}, true},
        {"N puts back the whole start-up file", {'N'}, false},
        {"Del then empties the answer, so Enter is No", {KeyDel, KeyEnter}, false},
        {"Esc goes back to the main menu", {KeyEsc, '7', KeyEnter}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(start);
        ForgetStartupRecord();
        dev.frames.clear();
        // Item 4: 77; item 6: 9; then Exit, F1, Del on the first change (the area), Esc.
        dev.Type("4");
        dev.Type("77");
        dev.Keys({KeyEnter});
        dev.Type("6");
        dev.Type("9");
        dev.Keys({KeyEnter});
        dev.Type("7");
        dev.Keys({KeyF1, KeyDel, KeyEsc});
        for (Key k : c.afterList) dev.Keys({k});
        EXPECT_EQ(RunProgram(), 0);
        ConfigRecord kept = start;
        kept.AnswerArea = 9;
        EXPECT_EQ(FileBytes(ConfigFileName), Bytes(c.keepsChanges ? kept : start));
        EXPECT_EQ(FileBytes("Config.Bak"), Bytes(start));
        EXPECT_TRUE(dev.tones.empty());
    }
}

// A value's own blanks never meet a line break: the question was
// shown as "How old are you" and "  :" when the break fell in its blanks.
TEST(ChangeLineLinesTest, ABreakNeverFallsInsideAValuesBlanks) {
    const SettingChange aligned{{FieldId::QuestionText, 1},
                                "\"What is your Age              :\"",
                                "\"How old are you              :\""};
    const std::string line = ChangeLine(aligned);
    ASSERT_EQ(WrapText(line, TextWindowWidth, 2).back(), "  :\"");  // the fault, had the window wrapped it
    EXPECT_EQ(ChangeLineLines(aligned, TextWindowWidth, 2),
              (std::vector<std::string>{"Question 1 text: \"What is your Age              :\" ->",
                                        "  \"How old are you              :\""}));

    // A value longer than a line (written by other means) is cut, but
    // before its run of blanks, which goes whole to the next line.
    const std::string longText = "\"" + std::string(60, 'A') + std::string(12, ' ') + std::string(26, 'B') + "\"";
    const SettingChange longOne{{FieldId::OriginLine, 0}, longText, "\"short\""};
    const std::vector<std::string> lines = ChangeLineLines(longOne, TextWindowWidth, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"Origin Line:", "  \"" + std::string(60, 'A'),
                                               "  " + std::string(12, ' ') + std::string(26, 'B') + "\" -> \"short\""}));
    for (const std::string& l : lines) EXPECT_LE(static_cast<int>(l.size()), TextWindowWidth) << l;

    // Short changes stay on one line, as before.
    const SettingChange colour{{FieldId::BackColour, 0}, "1", "4"};
    EXPECT_EQ(ChangeLineLines(colour, TextWindowWidth, 2), std::vector<std::string>{"Background Colour: 1 -> 4"});
}

TEST_F(ChangeListTest, TheWindowShowsAValuesBlanksAcrossTheBreak) {
    ConfigRecord aligned = start;
    aligned.QuestionText[1] = "How old are you              :";
    Store(aligned);
    dev.Keys({KeyEsc});
    ShowChangeList();
    const Frame& f = dev.frames.back();
    const int row = RowShowing(f, "Question 2 text: \"What is your Age              :\" ->");
    ASSERT_NE(row, 0);
    EXPECT_NE(RowText(f, row + 1).find("  \"How old are you              :\""), std::string::npos);
}
