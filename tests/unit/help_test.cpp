// F1: the help window on a setting or a menu item, and the list of a run's
// changes at the exit question.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/fields.h"
#include "config/help_texts.h"
#include "config/startup_record.h"
#include "editors/editors.h"
#include "editors/help.h"
#include "plixconf/text_form.h"
#include "pc/screen.h"
#include "shell/app.h"
#include "shell/change_list.h"
#include "test_support.h"
#include "widgets/form.h"
#include "widgets/prompts.h"
#include "widgets/text_window.h"

namespace {
// A copy of the record's raw memory, sizeof r bytes long, so that it can be compared byte for byte
// with what a file holds.
std::vector<uint8_t> Bytes(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

// Cells are compared as raw memory, so a changed colour counts as much as a changed character. The
// cursor counts too: a window that restored the text but left the cursor elsewhere, or in another
// shape, would make this false.
bool SameScreen(const Frame& a, const Frame& b) {
    return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursorCol == b.cursorCol &&
           a.cursorRow == b.cursorRow && a.cursorShape == b.cursorShape;
}

// Rows where the two frames differ.
std::set<int> ChangedRows(const Frame& a, const Frame& b) {
    std::set<int> rows;
    // Rows and columns count from 1. The sorted set names a row once, however many of its cells
    // differ.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            if (!(CellAt(a, c, r) == CellAt(b, c, r))) rows.insert(r);
    return rows;
}

// The whole screen as text, rows joined by newlines.
std::string ScreenText(const Frame& f) {
    std::string s;
    // The newline after each row keeps Shows from matching text that runs on from one row into the
    // next, so a phrase wrapped over two rows is not found.
    for (int r = 1; r <= 25; ++r) s += RowText(f, r) + "\n";
    return s;
}

bool Shows(const Frame& f, const std::string& text) { return ScreenText(f).find(text) != std::string::npos; }
}  // namespace

// Fixture for tests that read dev.frames, the kept screens. With one frame for each scripted key,
// frame i is the screen as it stood while key i was awaited, that is, before that key had any
// effect.
class HelpTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        dev.keepFrames = true;
        // The run starts from the defaults and its backup counts as written (true). A test that
        // needs other start-up values calls this again, and the later record replaces this one.
        RememberStartupRecord(DefaultConfig(), true);
    }
    void TearDown() override {
        // The prompt help and the start-up record are state outside the fixture and would carry
        // over into the next test. Some tests call SetPromptHelp without a scope, so the help has
        // to be cleared here.
        SetPromptHelp(nullptr);
        ForgetStartupRecord();
        EditorTest::TearDown();
    }
};

// F1 in the middle of typing must be invisible to the prompt: the digits, cursor, insert mode and
// screen come back, and the key that closes the help goes no further.
TEST_F(HelpTest, F1InAPromptLeavesCellsTextCursorAndInsertModeAsTheyWere) {
    // Ins (half-block cursor), two digits typed, F1, any key to close, Enter.
    dev.Keys({KeyIns});
    dev.Type("45");
    dev.Keys({KeyF1, 'q', KeyEnter});
    int16_t value = 0;  // an empty field
    {
        const PromptHelpScope help([] { ShowSettingHelp({FieldId::NewUserArea}); });
        Prompt_Integer(12, 12, 3, "Area to post message : ", 1, value, 0, 200);
    }
    EXPECT_EQ(value, 45);  // the typed text, not the help's closing key
    EXPECT_TRUE(dev.tones.empty());
    ASSERT_EQ(dev.frames.size(), 6u);  // one a key: Ins 4 5 F1 q Enter
    // Frame 3 was shown while F1 was awaited, with 45 already typed. Frame 4 is the help waiting
    // for q, and frame 5 is the prompt again, waiting for Enter.
    const Frame& before = dev.frames[3];
    const Frame& shown = dev.frames[4];
    const Frame& after = dev.frames[5];
    EXPECT_EQ(before.cursorShape, CursorShape::HalfBlock);
    EXPECT_TRUE(SameScreen(before, after));
    EXPECT_TRUE(Shows(shown, "Area to Post message to new users"));
    EXPECT_FALSE(Shows(before, "At start-up:"));
    // The window has rows 3 to 23 to itself; the two rows above and the two below must stay as the
    // prompt left them.
    for (int row : ChangedRows(before, shown)) EXPECT_TRUE(row >= 3 && row <= 23) << row;
}

TEST_F(HelpTest, F1KeepsThePromptsFirstKeyState) {
    // F1 as the first key: the next character still replaces the old value.
    dev.Keys({KeyF1, KeyEsc});
    dev.Type("7");
    dev.Keys({KeyEnter});
    // The old value shows which state the prompt is in. If F1 counted as the first key, the 7
    // would be added to 123 instead of replacing it, and the result could not be 7. Esc here
    // closes the help, not the prompt.
    int16_t value = 123;
    SetPromptHelp([] { ShowSettingHelp({FieldId::NewUserArea}); });
    Prompt_Integer(12, 12, 3, "Area to post message : ", 1, value, 0, 200);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(dev.tones.empty());
}

// SetUp sets no prompt help, so F1 is refused with the prompt's own beep, and Enter then keeps the
// old 9.
TEST_F(HelpTest, F1WithoutHelpStillBeepsAsBefore) {
    dev.Keys({KeyF1, KeyEnter});
    int16_t value = 9;
    Prompt_Integer(12, 12, 3, "Area : ", 1, value, 0, 200);
    EXPECT_EQ(value, 9);
    ASSERT_EQ(dev.tones.size(), 1u);
    EXPECT_EQ(dev.tones[0], (ToneRecord{500, 50}));
}

TEST_F(HelpTest, PointerMotionDoesNotCloseTheWindowAButtonDoesAndIsSpent) {
    // The script ends with the button. If the prompt took the button as an answer it would return;
    // since it asks for one more key, the device throws ScriptExhausted, and that exception is the
    // proof that it still waits.
    dev.Keys({KeyF1});
    dev.Mouse(MouseAction::Move, 30, 5);
    dev.Mouse(MouseAction::Move, 30, 8);  // moved down
    dev.Mouse(MouseAction::Move, 20, 8);  // moved left
    dev.Mouse(MouseAction::WheelDown, 20, 8);
    dev.Keys({KeyMouseLeftButton});  // closes the window and does nothing else
    Str255 text("Old");
    SetPromptHelp([] { ShowSettingHelp({FieldId::OriginLine}); });
    EXPECT_THROW(Prompt_Text(6, 12, 60, "^ Origin : ", 1, text), ScriptExhausted);
    EXPECT_EQ(text.str(), "Old");  // the button closed the help; the prompt still waits
    EXPECT_FALSE(Shows(dev.frames.back(), "At start-up:"));
    // While only the pointer moved, the window stayed.
    ASSERT_GE(dev.frames.size(), 3u);
    // The last frame is the prompt waiting in vain, so the one before it is the help just before
    // the button came, after all the moves and the wheel.
    EXPECT_TRUE(Shows(dev.frames[dev.frames.size() - 2], "At start-up:"));
    EXPECT_TRUE(dev.tones.empty());
}

// The same promise as for a prompt, now for a form field: text, cursor, overwrite mode and the
// message in row 25 survive the help.
TEST_F(HelpTest, F1InAFormFieldLeavesTheFieldAsItWas) {
    Str255 a("Abc"), b("12");
    Create_Fields(2);
    Activate_Table(1);
    Set_Colours(1, 7, 3, 0, 1, 7);
    Add_Field(1, 2, 2, 2, 2, 25, 8);
    Bind_Field(1, a, "!" + std::string(38, '*'));
    Add_Message(1, 1, 25, "Question to be Displayed to The User.");
    AddHelp(1, [] { ShowSettingHelp({FieldId::QuestionText, 3}); });
    Add_Field(2, 1, 1, 1, 1, 25, 9);
    Bind_Field(2, b, "##");
    // Left puts the cursor on the c of Abc, Ins turns overwriting on and x makes Abx. F1 opens the
    // help, F5 closes it and does nothing in the form, y is added behind x, and F10 ends the
    // editing.
    dev.Keys({KeyLeft, KeyIns, 'x', KeyF1, KeyF5, 'y', KeyF10});
    Edit_Fields(1);
    EXPECT_EQ(a.str(), "Abxy");  // overwrite mode held across F1: x replaced c, y went after it
    EXPECT_TRUE(dev.tones.empty());
    ASSERT_EQ(dev.frames.size(), 7u);
    EXPECT_EQ(dev.frames[3].cursorShape, CursorShape::FullBlock);
    // Frame 3 waits for F1, frame 4 is the help and frame 5 waits for y, so equal frames 3 and 5
    // mean the form was put back in full.
    EXPECT_TRUE(SameScreen(dev.frames[3], dev.frames[5]));
    EXPECT_TRUE(Shows(dev.frames[4], "Question 3: Question"));
    EXPECT_EQ(RowText(dev.frames[5], 25, 1, 37), "Question to be Displayed to The User.");
}

// No AddHelp for this field. A form refuses the key with a tone of its own, 750 and 150, where a
// prompt gives 500 and 50.
TEST_F(HelpTest, F1InAFieldWithoutHelpBeeps) {
    Str255 a("x");
    Create_Fields(1);
    Activate_Table(1);
    Add_Field(1, 0, 0, 0, 0, 10, 10);
    Bind_Field(1, a, "***");
    dev.Keys({KeyF1, KeyF10});
    Edit_Fields(1);
    ASSERT_EQ(dev.tones.size(), 1u);
    EXPECT_EQ(dev.tones[0], (ToneRecord{750, 150}));
}

TEST_F(HelpTest, EveryFieldOfTheRecordHasItsHelpFromTheTable) {
    // The screens' order holds each setting once: 15 of the record, 3 for each question.
    const std::vector<Setting> all = SettingsInScreenOrder();
    std::set<std::pair<int, int>> seen;
    for (Setting s : all) EXPECT_TRUE(seen.insert({static_cast<int>(s.id), s.question}).second);
    std::set<int> ids;
    for (Setting s : all) ids.insert(static_cast<int>(s.id));
    EXPECT_EQ(ids.size(), RecordFields().size());
    EXPECT_EQ(all.size(), 15u + 3u * QuestionCount);

    ConfigRecord start = DefaultConfig();
    start.NewUserArea = 33;
    start.QuestionText[2] = "Where do you live :";
    RememberStartupRecord(start, true);
    for (Setting s : all) {
        const FieldDef& f = Field(s.id);
        SCOPED_TRACE(f.name);
        ASSERT_NE(f.meaning, nullptr);
        std::vector<HelpEntry> help = SettingHelp(s);
        // A text whose screen types less than a record holds says so in a line of its own.
        const bool typesLess = f.kind == FieldKind::Text && f.form == TextForm::Free && f.typed != f.stored;
        ASSERT_EQ(help.size(), typesLess ? 5u : 4u);
        if (typesLess) help.erase(help.begin() + 2);
        EXPECT_EQ(help[0].text, f.meaning);
        if (f.kind == FieldKind::Boolean || f.form == TextForm::YesNo) {  // as the screen reads the text
            EXPECT_EQ(help[1].text, "\"Yes\" or \"No\" in any letter case; any other text is No");
        } else if (!typesLess) {
            EXPECT_EQ(help[1].text, AllowedText(f));
        }
        ConfigRecord defaults{};
        PutField(defaults, f, s.question < 1 ? 1 : s.question, DefaultValue(f, s.question < 1 ? 1 : s.question));
        EXPECT_EQ(help[2].text, SettingValueText(defaults, s));
        EXPECT_EQ(help[3].text, SettingValueText(start, s));
        EXPECT_NE(SettingTitle(s).find(f.label), std::string::npos);
    }
    EXPECT_EQ(SettingHelp({FieldId::NewUserArea}).back().text, "33");
    EXPECT_EQ(SettingHelp({FieldId::QuestionText, 3}).back().text, "\"Where do you live :\"");
    EXPECT_EQ(SettingHelp({FieldId::QuestionText, 3})[3].text, "\"What is your Bus. Phone ##    :\"");
    EXPECT_EQ(SettingHelp({FieldId::AllowBlank, 1})[2].text, "No");
}

TEST_F(HelpTest, TheWindowShowsTheTablesTextsOnTheScreen) {
    // The closing key is queued first because ShowSettingHelp returns only after a key; the last
    // frame is then the window as it waited for it.
    dev.Keys({'q'});
    ShowSettingHelp({FieldId::AnswerArea});
    const Frame& f = dev.frames.back();
    const FieldDef& def = Field(FieldId::AnswerArea);
    EXPECT_TRUE(Shows(f, std::string(" ") + def.label + " "));
    EXPECT_TRUE(Shows(f, AllowedText(def)));
    // Both values begin in the same column: the labels are filled up with blanks to 14 characters.
    EXPECT_TRUE(Shows(f, "Default:      1"));
    EXPECT_TRUE(Shows(f, "At start-up:  1"));
    EXPECT_EQ(GetCursorShape(), CursorShape::Underline);  // put back after the window
}

TEST_F(HelpTest, MainMenuF1ShowsTheItemUnderTheBarAndPicksNothing) {
    struct Case { int downs; const char* title; } cases[] = {
        {0, "Edit Questionnaire"}, {1, "System"}, {2, "Colours"},
        {3, Field(FieldId::NewUserArea).label}, {4, "Origin Line"},
        {5, Field(FieldId::AnswerArea).label}, {6, "Exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The frames of the previous item must go, or the size check below could be met by old
        // ones.
        dev.frames.clear();
        for (int i = 0; i < c.downs; ++i) dev.Keys({KeyDown});
        dev.Keys({KeyF1, KeyEnter});  // Enter closes the help and is spent
        // An Enter that reached the menu would pick the item under the bar. Instead the menu asks
        // for another key, finds the script empty and throws, with the help in the last frame but
        // one and the menu in the last.
        EXPECT_THROW(MainMenu(), ScriptExhausted);
        ASSERT_GE(dev.frames.size(), 2u);
        const Frame& help = dev.frames[dev.frames.size() - 2];
        // The line characters tie the title to the window's frame; a bare title such as Exit could
        // also be found in the menu itself.
        EXPECT_TRUE(Shows(help, std::string("\xC4 ") + c.title + " \xC4"));
        const Frame& after = dev.frames.back();
        EXPECT_TRUE(Shows(after, "Plix User v1.0; Configuration"));  // still the menu
        // The bar starts in row 10 and goes down one row for each KeyDown, so Exit, six down, is
        // in row 16.
        EXPECT_EQ(CellAt(after, 30, 10 + c.downs).attr, Attr(15, 4));   // bar where it was
    }
}

TEST_F(HelpTest, QuestionAndColourMenusHaveItemHelp) {
    EXPECT_EQ(QuestionMenuItemHelp(4).title, "Question 4");
    const auto q4 = QuestionMenuItemHelp(4).entries;
    ASSERT_EQ(q4.size(), 5u);
    EXPECT_EQ(q4[1].text, "\"What is your Home Phone ##    :\"");
    EXPECT_EQ(q4[2].text, "14");
    EXPECT_EQ(q4[3].text, "No");
    EXPECT_EQ(QuestionMenuItemHelp(11).title, "Return to Main Menu");
    for (int pick = 1; pick <= 5; ++pick)
        EXPECT_EQ(ColourMenuItemHelp(pick).title, Field(ColourMenuSetting(pick).id).label);
    EXPECT_EQ(ColourMenuItemHelp(6).title, "View Sample");
    // Every item of both menus names F2.
    for (int pick = 1; pick <= 11; ++pick)
        EXPECT_EQ(QuestionMenuItemHelp(pick).entries.back().text.rfind("F2 shows the questions as callers see them", 0), 0u);
    for (int pick = 1; pick <= 7; ++pick)
        EXPECT_EQ(ColourMenuItemHelp(pick).entries.back().text.rfind("F2 shows the questions as callers see them", 0), 0u);
}

// F1 on a field says what the screen lets you type; the bytes only the text
// form stores are named apart, with plixconf set. The stored set's words,
// which plixconf's comments and messages use, stay as they were.
TEST_F(HelpTest, FieldHelpSaysWhatTheScreenTypes) {
    struct Case {
        Setting setting;
        const char* allowed;
        const char* textForm;
    } cases[] = {
        {{FieldId::QuestionText, 3}, "at most 39 characters, bytes 32..126, the first one a capital",
         "Bytes 128..254 (\"\x82\", \"\xFA\"): only with plixconf set Question.3.Text=..."},
        {{FieldId::OriginLine, 0}, "at most 60 characters, bytes 32..126",
         "Bytes 128..254 (\"\x82\", \"\xFA\"): only with plixconf set OriginLine=..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowed);
        const std::vector<HelpEntry> help = SettingHelp(c.setting);
        ASSERT_EQ(help.size(), 5u);
        EXPECT_EQ(help[1].label, "Allowed:");
        EXPECT_EQ(help[1].text, c.allowed);
        EXPECT_EQ(help[2].label, "");
        EXPECT_EQ(help[2].text, c.textForm);
        // One line in the window.
        EXPECT_LE(std::string(c.textForm).size(), static_cast<size_t>(TextWindowWidth));
        // On the screen, in the question's form and at the origin prompt.
        dev.frames.clear();
        dev.Keys({'q'});
        ShowSettingHelp(c.setting);
        EXPECT_TRUE(Shows(dev.frames.back(), "Allowed:      " + std::string(c.allowed).substr(0, 36)));
        EXPECT_TRUE(Shows(dev.frames.back(), c.textForm));
        EXPECT_FALSE(Shows(dev.frames.back(), "32..126 and 128..254"));
    }
    // The paths type what they store: no such line.
    EXPECT_EQ(SettingHelp({FieldId::AnswerPath}).size(), 4u);
    // The text form keeps the stored set's words, byte for byte.
    EXPECT_EQ(AllowedText(Field(FieldId::OriginLine)), "at most 60 characters, bytes 32..126 and 128..254");
    EXPECT_EQ(AllowedText(Field(FieldId::QuestionText)),
              "at most 39 characters, bytes 32..126 and 128..254, the first one a capital");
    const std::string text = ExportText(DefaultConfig());
    EXPECT_NE(text.find("# Allowed: at most 60 characters, bytes 32..126 and 128..254. Default: \"Plix\n"
                        "# User v1.0 \xC2\xB7 User Questionnaire\".\nOriginLine = "),
              std::string::npos);
    EXPECT_NE(text.find("128..254, the first one a capital. Default: \"What is your Name\n"), std::string::npos);
}

// The list of changes: start-up record in memory against CONFIG.PX on disk.
TEST_F(HelpTest, ChangeListNamesEachChangeWithBothValues) {
    // The area is changed first yet listed last: the lines follow the order of the screens, not of
    // the assignments. The area's 33 is no default, so the left-hand value must come from the
    // start-up record. Array index 2 appears as question 3.
    ConfigRecord now = DefaultConfig();
    now.NewUserArea = 77;
    now.QuestionText[2] = "Your phone :";
    now.AnswerLength[2] = 20;
    now.AllowBlank[2] = 1;
    ConfigRecord start = DefaultConfig();
    start.NewUserArea = 33;
    RememberStartupRecord(start, true);
    Store(now);
    EXPECT_EQ(ChangeListLines(), (std::vector<std::string>{
                                     "Question 3 text: \"What is your Bus. Phone ##    :\" -> \"Your phone :\"",
                                     "Question 3 answer length: 14 -> 20",
                                     "Question 3 may be skipped: No -> Yes",
                                     "Area to Post message to new users: 33 -> 77",
                                 }));
}

TEST_F(HelpTest, ChangeListWithNoChangesAndWithoutABackup) {
    Store(DefaultConfig());
    EXPECT_EQ(ChangeListLines(), std::vector<std::string>{"No changes in this run."});
    // With false the run has no backup, and the list says so in a line after the usual ones, even
    // when nothing changed.
    RememberStartupRecord(DefaultConfig(), false);
    const auto lines = ChangeListLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "No changes in this run.");
    EXPECT_NE(lines[1].find("Config.Bak could not be written"), std::string::npos);
}

// The two records differ in raw bytes, so comparing memory would report changes. The comparison
// must go by meaning: text up to its length, and any nonzero flag as true.
TEST_F(HelpTest, OnlySignificantBytesCount) {
    ConfigRecord now = DefaultConfig();
    now.OriginLine.ch[200] = 'Z';  // behind the text's length
    now.AllowBlank[0] = 0;
    ConfigRecord start = DefaultConfig();
    start.AllowBlank[0] = 0;
    now.AllowBlank[1] = 2;  // true, as 1 is
    start.AllowBlank[1] = 1;
    RememberStartupRecord(start, true);
    Store(now);
    EXPECT_EQ(ChangeListLines(), std::vector<std::string>{"No changes in this run."});
}

TEST_F(HelpTest, ChangeListSaysWhenConfigCannotBeRead) {
    // Without the file there is nothing to compare, so the one line gives the error, 2 for a file
    // not found, and does not claim that nothing changed.
    std::filesystem::remove(dir / "CONFIG.PX");
    const auto lines = ChangeListLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "CONFIG.PX cannot be read: " + ErrorMessage(2));
}

TEST_F(HelpTest, ALongChangeListScrollsWithItsBarWithinItsRows) {
    ConfigRecord now = DefaultConfig();
    for (int i = 0; i < 10; ++i) {
        now.QuestionText[i] = "Question number " + std::to_string(i + 1);
        now.AnswerLength[i] = 30;
    }
    Store(now);
    const auto lines = ChangeListLines();
    ASSERT_EQ(lines.size(), 20u);
    ASSERT_GT(static_cast<int>(lines.size()), TextWindowRows);
    dev.Keys({KeyPgDn, KeyPgDn, KeyHome, KeyEnd, KeyUp, KeyWheelDown, 'q'});
    ShowChangeList();
    ASSERT_EQ(dev.frames.size(), 7u);
    // Found by the line's first characters: a question's text takes two lines.
    auto barOn = [](const Frame& f, const std::string& line) {
        const std::string text = line.substr(0, 20);
        for (int r = 1; r <= 25; ++r)
            if (const size_t at = RowText(f, r).find(text); at != std::string::npos)
                return CellAt(f, static_cast<int>(at) + 1, r).attr == Attr(15, 4);
        return false;
    };
    const Frame& first = dev.frames[0];
    EXPECT_TRUE(barOn(first, lines.front()));
    EXPECT_FALSE(Shows(first, lines.back().substr(0, 20)));
    EXPECT_TRUE(Shows(first, "Del: put this one back"));
    // A page on: the last change that starts within the 17 rows after the
    // bar's (questions 1 to 5 take three rows each, text and length).
    EXPECT_TRUE(barOn(dev.frames[1], lines[10]));
    EXPECT_TRUE(barOn(dev.frames[2], lines.back()));  // and on to the end, scrolled
    EXPECT_FALSE(Shows(dev.frames[2], lines.front().substr(0, 20)));
    EXPECT_TRUE(barOn(dev.frames[3], lines.front()));  // Home
    EXPECT_TRUE(barOn(dev.frames[4], lines.back()));   // End
    EXPECT_TRUE(barOn(dev.frames[5], lines[18]));      // Up
    EXPECT_TRUE(barOn(dev.frames[6], lines.back()));   // the wheel moves it too
    for (const Frame& f : dev.frames)
        for (int row : ChangedRows(first, f)) EXPECT_TRUE(row >= 3 && row <= 23);
    EXPECT_FALSE(Shows(ScreenFrame(), "Question 1 text:"));  // closed, the screen put back
}

TEST_F(HelpTest, F1AtTheExitQuestionShowsTheChangesAndTheQuestionStaysAsItWas) {
    ConfigRecord start = DefaultConfig();
    // RunProgram has to take its start-up record from the disk: the 33 on the left of the listed
    // change is in this file, not in the defaults remembered by SetUp.
    start.NewUserArea = 33;
    Store(start);
    // Item 4: 77, then Exit, F1, a key to close, Enter keeps.
    dev.Type("4");
    dev.Type("77");
    dev.Keys({KeyEnter});
    dev.Type("7");
    dev.Keys({KeyF1, 'x', KeyEnter});
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_GE(dev.frames.size(), 3u);
    const size_t n = dev.frames.size();
    // The last three frames are the question waiting for F1, the list waiting for x, and the
    // question again, waiting for Enter.
    const Frame& question = dev.frames[n - 3];
    const Frame& list = dev.frames[n - 2];
    EXPECT_TRUE(Shows(question, "Save changes (Y/n) ?Y"));
    EXPECT_TRUE(Shows(list, "Area to Post message to new users: 33 -> 77"));
    EXPECT_TRUE(SameScreen(question, dev.frames[n - 1]));
    EXPECT_EQ(OnDisk().NewUserArea, 77);
    EXPECT_TRUE(dev.tones.empty());
    // The backup is the record from before the run, 33 included, although CONFIG.PX now holds 77.
    EXPECT_EQ(FileBytes("Config.Bak"), Bytes(start));
}

// Help texts quote stored values: their own runs of blanks must survive the
// wrapping; lines break at blanks and a word wider than a line is cut.
TEST(WrapTextTest, KeepsAValuesBlanksAndBreaksOnlyAtBlanks) {
    // The width includes the indent, which applies from the second line on. Ten a's at width 4 and
    // indent 1 give 4, then 3 and 3 behind a blank, and b no longer fits. Blanks at a break are
    // dropped, all four of them in the fourth case, as are those at either end. Empty text still
    // gives one empty line.
    struct Case {
        const char* text;
        int width, indent;
        std::vector<std::string> lines;
    } cases[] = {
        {"Default: \"Phone ##    :\"", 40, 0, {"Default: \"Phone ##    :\""}},
        {"  leading and trailing  ", 40, 0, {"leading and trailing"}},
        {"one two three", 7, 0, {"one two", "three"}},
        {"one    two", 5, 0, {"one", "two"}},
        {"aaaaaaaaaa b", 4, 1, {"aaaa", " aaa", " aaa", " b"}},
        {"", 10, 0, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width, c.indent), c.lines) << c.text;
}
