/*
 * Plays scripted keys into the questions editor and checks what reaches the configuration file and
 * how the form looks. A test queues its keys first and then calls EditQuestions, which uses them
 * up until K leaves the menu; OnDisk then gives the saved record. Question n of the menu is index
 * n - 1 in the record's arrays. The loops edit the same file again and again, so each round
 * empties its field before typing.
 */
#include "editors/editors.h"
#include "pc/screen.h"
#include "test_support.h"

class QuestionsTest : public EditorTest {
protected:
    // Opens question n from the menu, runs keys in its form, F10, back to the main menu.
    void EditQuestion(int n, std::initializer_list<Key> keys, const std::string& typed = "") {
        // Menu letters run from A: n = 1 sends A and n = 10 sends J. K, the next letter, leaves
        // the menu, so n must stay within 1 to 10.
        dev.Keys({static_cast<Key>('A' + n - 1)});
        dev.Keys(keys);
        dev.Type(typed);
        dev.Keys({KeyF10, 'K'});
        EditQuestions();
    }
};

// Text that is not a whole number is stored as 0, so 1E gives 0 and not 1, while a negative number
// is kept. 50 comes back as 44 because question and answer share 75 columns: 75 - 31 = 44.
TEST_F(QuestionsTest, LengthTextConversions) {
    struct Case { const char* typed; int16_t length; } cases[] = {
        {"", 0}, {"-", 0}, {".", 0}, {"1E", 0}, {"-5", -5}, {"7", 7}, {"50", 44},
    };
    for (const auto& c : cases) {
        // Tab to the length field, empty it, type.
        EditQuestion(3, {KeyTab, KeyAltD}, c.typed);
        EXPECT_EQ(OnDisk().AnswerLength[2], c.length) << '"' << c.typed << '"';
    }
}

TEST_F(QuestionsTest, SkipTextSetsAllowBlankOnlyForYes) {
    struct Case { const char* typed; uint8_t allow; } cases[] = {
        {"yes", 1}, {"YeS", 1}, {"y", 0}, {"ye", 0}, {"no", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        // Shift-Tab from the question field wraps back to the skip text, which counts as yes only
        // when the whole word is there, in either case.
        EditQuestion(1, {KeyShiftTab, KeyAltD}, c.typed);
        EXPECT_EQ(OnDisk().AllowBlank[0], c.allow) << c.typed;
    }
}

TEST_F(QuestionsTest, FormLayoutAndColours) {
    dev.keepFrames = true;
    EditQuestion(10, {});
    // Frame 0 is the menu waiting for its letter. RowText takes the row and then the columns,
    // CellAt the column and then the row.
    const Frame& f = dev.frames[1];  // the form, waiting for its first key
    EXPECT_EQ(RowText(f, 6, 10, 28), " Question 10 of 10 ");
    EXPECT_EQ(CellAt(f, 10, 6).attr, Attr(14, 1));
    EXPECT_EQ(RowText(f, 6, 54, 64), " Questions ");
    EXPECT_EQ(RowText(f, 8, 10, 24), "Question     \xCD\x10");
    EXPECT_EQ(RowText(f, 10, 10, 24), "Allow Blanks \xCD\x10");
    EXPECT_EQ(RowText(f, 10, 25, 36), "No  (Yes/No)");  // the skip text written over the label's blanks
    EXPECT_EQ(RowText(f, 8, 25, 55), "Which Computer do you use     :");
    EXPECT_EQ(CellAt(f, 25, 8).attr, Attr(1, 7));  // the field being edited
    EXPECT_EQ(RowText(f, 9, 25, 26), "15");
    EXPECT_EQ(CellAt(f, 25, 9).attr, Attr(3, 0));
    EXPECT_EQ(RowText(f, 11, 15, 46), "            Press F10 When Done.");
    EXPECT_EQ(RowText(f, 25, 1, 37), "Question to be Displayed to The User.");
    EXPECT_EQ(CellAt(f, 1, 25).attr, Attr(1, 7));
    EXPECT_EQ(RowText(f, 6, 8, 8), "\xD6");
    EXPECT_EQ(CellAt(f, 8, 6).attr, Attr(11, 0));
    EXPECT_EQ(CellAt(f, 7, 13).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 64, 13).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 65, 13).attr, Attr(7, 0));
}

TEST_F(QuestionsTest, AltEThenYesSavesTheQuestionEmptyEvenAfterEsc) {
    // Esc, not F10, closes the form here, so the empty question must have been saved by the
    // confirmed Alt-E.
    dev.Keys({'B', KeyAltE, 'y', KeyEsc, 'K'});
    EditQuestions();
    const ConfigRecord r = OnDisk();
    EXPECT_EQ(r.QuestionText[1].len, 0);
    EXPECT_EQ(r.AnswerLength[1], 0);
    EXPECT_EQ(r.AllowBlank[1], 0);
    EXPECT_EQ(r.QuestionText[0].str(), "What is your Name             :");
}

TEST_F(QuestionsTest, TypedQuestionIsCapitalisedAndEscKeepsTheOldText) {
    EditQuestion(4, {KeyAltD}, "where do you live?");
    EXPECT_EQ(OnDisk().QuestionText[3].str(), "Where do you live?");
    dev.Keys({'D', 'z', KeyEsc, 'K'});
    EditQuestions();
    EXPECT_EQ(OnDisk().QuestionText[3].str(), "Where do you live?");
}

TEST_F(QuestionsTest, ReloadsTheFileBeforeEachQuestionAndNormalisesOnSave) {
    ConfigRecord other = DefaultConfig();
    other.QuestionText[4] = "Changed on disk";
    other.AnswerLength[6] = 70;  // 31 + 70 > 75: cut when saved
    WriteFileBytes(ConfigFileName, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&other),
                                                         reinterpret_cast<uint8_t*>(&other) + sizeof other));
    // Nothing is typed, so the text found afterwards must have been read from the file when the
    // form opened. Question 7 is not opened, yet its length is cut too.
    EditQuestion(5, {});
    const ConfigRecord r = OnDisk();
    EXPECT_EQ(r.QuestionText[4].str(), "Changed on disk");
    EXPECT_EQ(r.AnswerLength[6], 44);
}
