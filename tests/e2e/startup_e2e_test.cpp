// plixcfg on a real terminal: start-up, the exit question, the farewell and
// the fatal-error report.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "vterm_harness.h"

using namespace e2e;

namespace {

// The tests search rows for the heading and the question, but compare the farewell with the whole
// screen, so its leading blank counts and its square must stand in column 2.
const std::string kHeading = "Plix User v1.0; Configuration";
const std::string kQuestion = "Save changes (Y/n) ?";
const std::string kFarewell = " ■ Thanks for Using Plix User v1.0.";
constexpr size_t kRecordSize = 4652;

// A record of the door's layout written by other means: the program takes
// any 4652 bytes as they are.
std::string SomeRecord() {
    std::string r(kRecordSize, '\0');
    // Byte 0 is 3, byte 1 is 10, byte 36 is 255 and byte 37 wraps to 6. As 7 is odd, all 256
    // values occur before the pattern repeats, so zeros, control bytes and high bytes all pass
    // through the program.
    for (size_t i = 0; i < r.size(); ++i) r[i] = char((i * 7 + 3) & 0xFF);
    return r;
}

// Joins whole strings because a line-drawing sign takes several bytes in UTF-8, which the fill
// constructor for a single char cannot repeat. A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
}

// "Address - " and segment:offset, both decimal.
bool IsAddressLine(const std::string& line) {
    const std::string head = "Address - ";
    // compare() cuts its range to the line's length, so a line shorter than the ten characters of
    // the head just differs and nothing throws.
    if (line.compare(0, head.size(), head) != 0) return false;
    const std::string rest = line.substr(head.size());
    const size_t colon = rest.find(':');
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    // "12:345" passes. ":5" and "12:" fail because a part is empty, and "12:3:4" fails because the
    // split is at the first colon and the rest then holds another one.
    return colon != std::string::npos && digits(rest.substr(0, colon)) && digits(rest.substr(colon + 1));
}

class Plixcfg : public ::testing::Test {
protected:
    // A file that the program is to find at start-up must be written before this call, since the
    // start-up copy is made from what lies in the folder then.
    void Start() { t = std::make_unique<TermSession>(TermOptions{{PLIXCFG_PATH}, dir.path(), {}, 80, 25}); }

    // The exit question, reached through the main menu's item 7 when the menu is up.
    void ReachExitQuestion() {
        // Each pass waits until the output is quiet, then acts on the screen it finds; a screen
        // that is neither menu nor question gets up to 50 ms more. A failed ASSERT only leaves
        // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        for (int tries = 0; tries < 100; ++tries) {
            ASSERT_TRUE(t->Settle()) << t->ScreenText();
            ASSERT_TRUE(t->Running()) << t->ScreenText();
            // Looked at before the menu's heading, so that a question already up is returned as it
            // is and never gets the "7" as a key.
            if (t->RowText(12).find(kQuestion) != std::string::npos) return;
            if (t->FindRow(kHeading) > 0) {
                t->Type("7");
                ASSERT_TRUE(t->WaitForText(kQuestion, 12)) << t->ScreenText();
                return;
            }
            t->WaitForText(kQuestion, 12, 50ms);
        }
        FAIL() << "neither the main menu nor the exit question came up:\n" << t->ScreenText();
    }

    // The program's normal end: the farewell alone on the normal screen,
    // status 0, the terminal as it was given.
    void ExpectFarewell() {
        // Waiting for the end comes first: only then is the screen final and the terminal's
        // restored state worth comparing.
        ASSERT_EQ(t->WaitForExit(), 0) << t->ScreenText();
        // Equality with the whole screen, not a search, so anything left over from the menu or the
        // question fails here.
        EXPECT_EQ(t->ScreenText(), kFarewell);
        EXPECT_EQ(t->CellAt(2, 1).cp437, 0xFE);
        // The line is ended, then two empty lines: the shell prompt comes below.
        EXPECT_EQ(t->CursorRow(), 4);
        EXPECT_EQ(t->CursorCol(), 1);
        EXPECT_EQ(t->UnrestoredState(), "");
    }

    std::string Config() const { return ReadFileBytes(dir / "CONFIG.PX").value_or("<missing>"); }
    std::string Backup() const { return ReadFileBytes(dir / "Config.Bak").value_or("<missing>"); }

    // Declared before the session on purpose: members are destroyed in reverse order, so the
    // session is gone before its working folder is.
    ScratchDir dir;
    std::unique_ptr<TermSession> t;
};

TEST_F(Plixcfg, FirstStartCreatesTheDefaultsAndTheirBackupAndDrawsTheFrame) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ReachExitQuestion());

    const std::string config = Config();
    ASSERT_EQ(config.size(), kRecordSize);
    // The first byte, 31, is the length of the text after it: 1 + 31 makes the 32 bytes compared.
    EXPECT_EQ(config.substr(0, 32), "\x1f" "What is your Name             :");
    EXPECT_EQ(Backup(), config);

    for (int row = 1; row <= 2; ++row)
        for (int col = 1; col <= 80; ++col) {
            SCOPED_TRACE(testing::Message() << "title cell " << col << "," << row);
            ASSERT_EQ(t->PcFg(col, row), 0);
            ASSERT_EQ(t->PcBg(col, row), 7);
        }
    // The text starts in column 23. Its middle dot is the 16th character, so it falls in column 22
    // + 16 = 38, where the next check reads its code page 437 value.
    EXPECT_EQ(t->RowText(1), std::string(22, ' ') + "Plix User v1.0 · User Questionnaire");
    EXPECT_EQ(t->CellAt(38, 1).cp437, 0xFA);

    // The pattern shows everywhere but under the question's box; its shadow
    // keeps the pattern's characters in dark grey.
    for (int row = 3; row <= 23; ++row)
        for (int col = 1; col <= 80; ++col) {
            const bool box = col >= 12 && col <= 34 && row >= 11 && row <= 13;
            // The shadow is the box moved one column left and one row down, columns 11 to 33 and
            // rows 12 to 14, less what the box covers. So (11,12) and (33,14) are dark, while
            // (11,11) and (34,14) keep the plain pattern.
            const bool shadow = (col == 11 && row >= 12 && row <= 14) || (row == 14 && col >= 11 && col <= 33);
            if (box) continue;
            SCOPED_TRACE(testing::Message() << "cell " << col << "," << row);
            ASSERT_EQ(t->CellAt(col, row).cp437, 0xB1);
            ASSERT_EQ(t->PcFg(col, row), shadow ? 8 : 7);
            ASSERT_EQ(t->PcBg(col, row), 0);
        }
}

TEST_F(Plixcfg, ExitQuestionBoxPromptAndField) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ReachExitQuestion());

    // The box is 23 cells wide: a border in column 12, the 20 characters of the question in 13 to
    // 32, the one-character field in 33 and a border in 34. The top line therefore needs 21
    // dashes.
    EXPECT_EQ(t->RowText(11, 12, 34), "┌" + Repeat("─", 21) + "┐");
    EXPECT_EQ(t->RowText(12, 12, 34), "│" + kQuestion + "Y│");
    EXPECT_EQ(t->CellAt(12, 13).text, "└");
    EXPECT_EQ(t->CellAt(34, 13).text, "┘");
    // One cell from each part outside the field: both borders and the question's first and last
    // character. The field in column 33 has the colours the other way round and is checked below.
    for (int col : {12, 13, 32, 34}) {
        SCOPED_TRACE(col);
        EXPECT_EQ(t->PcFg(col, 12), 15);
        EXPECT_EQ(t->PcBg(col, 12), 0);
    }
    EXPECT_EQ(t->PcFg(33, 12), 0);
    EXPECT_EQ(t->PcBg(33, 12), 7);
    EXPECT_EQ(t->CursorCol(), 33);
    EXPECT_EQ(t->CursorRow(), 12);
    EXPECT_TRUE(t->CursorVisible());
    EXPECT_EQ(t->CursorShape(), 2);  // the normal underline
}

// An answer to the exit question, and whether the changes made since
// start-up stay in CONFIG.PX.
struct Answer {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*give)(TermSession&);
    bool keeps;
};

// GoogleTest finds this overload through the namespace of Answer and prints the name for a failing
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

class ExitAnswer : public Plixcfg, public testing::WithParamInterface<Answer> {};

TEST_P(ExitAnswer, KeepsOrRestoresTheFileFoundAtStartUp) {
    const std::string atStart = SomeRecord();
    WriteFileBytes(dir / "CONFIG.PX", atStart);
    Start();
    ASSERT_NO_FATAL_FAILURE(ReachExitQuestion());
    // Proves that the start-up copy is already made before CONFIG.PX is changed below. Otherwise
    // the copy could hold the change, and N would have nothing older to restore.
    ASSERT_EQ(Backup(), atStart);

    // What an editor would have written since start-up.
    std::string changed = atStart;
    // Byte 1 of the record is 10, so 'X' is a real difference.
    changed[1] = 'X';
    WriteFileBytes(dir / "CONFIG.PX", changed);

    GetParam().give(*t);
    ASSERT_NO_FATAL_FAILURE(ExpectFarewell());
    // After "Enter" the file still has the 'X'; after "n" it is again what start-up found. The
    // backup must equal the start-up bytes in both cases.
    EXPECT_EQ(Config(), GetParam().keeps ? changed : atStart);
    EXPECT_EQ(Backup(), atStart);
}

INSTANTIATE_TEST_SUITE_P(
    Plixcfg, ExitAnswer,
    testing::Values(
        Answer{"Enter", [](TermSession& t) { t.Press(TermKey::Enter); }, true},
        Answer{"y", [](TermSession& t) { t.Type("y"); }, true},
        Answer{"Y", [](TermSession& t) { t.Type("Y"); }, true},
        Answer{"n", [](TermSession& t) { t.Type("n"); }, false},
        Answer{"N", [](TermSession& t) { t.Type("N"); }, false},
        Answer{"DelEnter", [](TermSession& t) { t.Press(TermKey::Del); t.Press(TermKey::Enter); }, false},
        Answer{"LeftButton", [](TermSession& t) { t.Click(Button::Left, 33, 12); }, true},
        // Not Esc: the question ends with its answer unchanged, and the program leaves.
        Answer{"RightButton", [](TermSession& t) { t.Click(Button::Right, 33, 12); }, true}),
    [](const testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

TEST_F(Plixcfg, EscReturnsToTheMainMenuWithoutCopying) {
    WriteFileBytes(dir / "CONFIG.PX", SomeRecord());
    Start();
    ASSERT_NO_FATAL_FAILURE(ReachExitQuestion());
    std::string changed = SomeRecord();
    changed[1] = 'X';
    WriteFileBytes(dir / "CONFIG.PX", changed);

    // Several rounds in one session show that returning to the menu and asking again leaves
    // nothing behind from the round before.
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        t->Press(TermKey::Esc);
        ASSERT_TRUE(t->WaitForText(kHeading, 8)) << t->ScreenText();
        EXPECT_EQ(t->PcBg(21, 10), 4) << "the bar is back on item 1";
        // Item 7 is six rows below item 1, in row 16. The bar must not stay there although "7" is
        // the key that opens the question from the menu.
        EXPECT_EQ(t->PcBg(21, 16), 7);
        EXPECT_EQ(Config(), changed);
        ASSERT_NO_FATAL_FAILURE(ReachExitQuestion());
        // Each new question starts from the default answer, which is why the Enter after the loop
        // keeps the change.
        EXPECT_EQ(t->CellAt(33, 12).text, "Y");
    }
    t->Press(TermKey::Enter);
    ASSERT_NO_FATAL_FAILURE(ExpectFarewell());
    EXPECT_EQ(Config(), changed);
}

TEST_F(Plixcfg, KeysThatDoNotAnswerLeaveTheQuestionAsItWas) {
    WriteFileBytes(dir / "CONFIG.PX", SomeRecord());
    Start();
    ASSERT_NO_FATAL_FAILURE(ReachExitQuestion());
    std::string changed = SomeRecord();
    changed[1] = 'X';
    WriteFileBytes(dir / "CONFIG.PX", changed);

    struct Case {
        const char* name;
        void (*send)(TermSession&);
        bool beeps;
    };
    const Case cases[] = {
        {"a", [](TermSession& t) { t.Type("a"); }, true},
        {"x", [](TermSession& t) { t.Type("x"); }, true},
        {"1", [](TermSession& t) { t.Type("1"); }, true},
        {"blank", [](TermSession& t) { t.Type(" "); }, true},
        {"Tab", [](TermSession& t) { t.Press(TermKey::Tab); }, true},
        {"Up", [](TermSession& t) { t.Press(TermKey::Up); }, true},
        {"Down", [](TermSession& t) { t.Press(TermKey::Down); }, true},
        {"F2", [](TermSession& t) { t.Press(TermKey::F2); }, true},
        {"Home", [](TermSession& t) { t.Press(TermKey::Home); }, false},
        {"End", [](TermSession& t) { t.Press(TermKey::End); }, false},
        {"Left", [](TermSession& t) { t.Press(TermKey::Left); }, false},
        {"Right", [](TermSession& t) { t.Press(TermKey::Right); }, false},
        {"Ins", [](TermSession& t) { t.Press(TermKey::Ins); }, false},
        {"Backspace", [](TermSession& t) { t.Press(TermKey::Backspace); }, false},
        {"mouse moved", [](TermSession& t) { t.MouseMove(20, 5); t.MouseMove(21, 6); }, false},
    };
    // All cases run in one session, so each must leave the question as it found it or the next one
    // starts from a wrong state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bell count runs on through the whole session, so only the difference says whether
        // this key beeped.
        const int bells = t->Bells();
        c.send(*t);
        ASSERT_TRUE(t->Settle());
        ASSERT_TRUE(t->Running());
        EXPECT_EQ(t->Bells() - bells, c.beeps ? 1 : 0);
        EXPECT_EQ(t->RowText(12, 13, 33), kQuestion + "Y");
        EXPECT_EQ(t->CursorCol(), 33);
        EXPECT_EQ(t->CursorRow(), 12);
    }

    // Alt-D empties the field; the question goes on, and Enter then means No.
    t->Alt('d');
    ASSERT_TRUE(t->Settle());
    ASSERT_TRUE(t->Running());
    EXPECT_EQ(t->CellAt(33, 12).text, " ");
    EXPECT_EQ(t->PcBg(33, 12), 7);
    // Emptying the field is not yet an answer: the file is touched only when Enter ends the
    // question.
    EXPECT_EQ(Config(), changed);
    t->Press(TermKey::Enter);
    ASSERT_NO_FATAL_FAILURE(ExpectFarewell());
    EXPECT_EQ(Config(), SomeRecord());
}

TEST_F(Plixcfg, ShortConfigEndsWithTheDiskReadErrorReport) {
    // One byte short, 4651 instead of 4652: the closest a file can come to a full record and still
    // fail.
    const std::string shortRecord = SomeRecord().substr(0, kRecordSize - 1);
    WriteFileBytes(dir / "CONFIG.PX", shortRecord);
    Start();
    ASSERT_EQ(t->WaitForExit(), 100) << t->ScreenText();
    EXPECT_EQ(t->UnrestoredState(), "");

    const int r = t->FindRow("A Small error has developed.");
    ASSERT_GT(r, 0) << t->ScreenText();
    EXPECT_EQ(t->RowText(r), "─═╪═─ A Small error has developed.");
    EXPECT_EQ(t->RowText(r + 1), "Problem : Disk read error.  Please correct this error.");
    EXPECT_TRUE(IsAddressLine(t->RowText(r + 2))) << t->RowText(r + 2);
    EXPECT_EQ(t->RowText(r + 3), "             Cheers,");
    const std::string signOff = t->RowText(r + 4);
    // The text starts in column 25, has at least two characters and ends with a full stop; the
    // wording itself is left open.
    EXPECT_TRUE(signOff.size() > 25 && signOff.find_first_not_of(' ') == 24 && signOff.back() == '.') << signOff;
    // Five lines and nothing else: no contact sentence for this code.
    const std::string screen = t->ScreenText();
    EXPECT_EQ(r, 1) << screen;
    // Five lines have four line breaks between them. With the report starting in row 1, this
    // leaves no room for a line before or after it.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 4) << screen;

    // Nothing was written: the file stays as found and no backup was taken.
    EXPECT_EQ(Config(), shortRecord);
    // Asks for the file itself rather than its content, because even an empty backup would be
    // wrong here.
    EXPECT_FALSE(ReadFileBytes(dir / "Config.Bak").has_value());
}

}  // namespace
