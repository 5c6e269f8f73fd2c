/*
 * Runs the new-user area, origin line and answer area editors against a scripted device and checks
 * what they draw, store and sound. A test queues its keys first, because the editor call reads
 * them until its prompt ends. Screen checks use the recorded frames, so keepFrames must be set
 * before the call. Stored values are read back through OnDisk, and later steps in a test start
 * from what earlier ones saved.
 */
#include "editors/editors.h"
#include "config/fields.h"
#include "field_cases.h"
#include "pc/screen.h"
#include "test_support.h"

using MessagesTest = EditorTest;

TEST_F(MessagesTest, NewUserAreaLayoutAndEmptyFieldForZero) {
    Config.NewUserArea = 0;
    FillRect(1, 1, 80, 24, 0xB1, 7, 0);
    dev.keepFrames = true;
    dev.Keys({KeyEnter});
    EditNewUserArea();
    const Frame& f = dev.frames.front();
    // The literal is split after \xB3 because a hex escape would take the A of Area as another
    // digit. A border, 22 characters of label, four blanks and a border fill columns 12 to 39,
    // which shows a stored 0 as an empty field at 36 to 38.
    EXPECT_EQ(RowText(f, 12, 12, 39), "\xB3" "Area to post message :    \xB3");
    EXPECT_EQ(CellAt(f, 36, 12).attr, Attr(0, 7));
    EXPECT_EQ(CellAt(f, 38, 12).attr, Attr(0, 7));
    EXPECT_EQ(CellAt(f, 35, 12).attr, Attr(15, 0));
    EXPECT_EQ(CellAt(f, 11, 12).attr, Attr(8, 0));  // shadow over the pattern
    EXPECT_EQ(CellAt(f, 11, 12).ch, 0xB1);
    EXPECT_EQ(CellAt(f, 38, 14).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 39, 14).attr, Attr(7, 0));
    EXPECT_EQ(RowText(f, 25, 1, 58), "Area to post your message to New Users in (0 to Disable). ");
    EXPECT_EQ(CellAt(f, 80, 25).attr, Attr(1, 7));
    EXPECT_EQ(OnDisk().NewUserArea, 0);
}

TEST_F(MessagesTest, OutOfRangeAreaShowsTheRangeMessageOnRow13) {
    dev.keepFrames = true;
    dev.Type("250");
    dev.Keys({KeyEnter, 'x', KeyEsc});  // a key resumes; Esc then leaves
    EditNewUserArea();
    bool shown = false;
    const std::string message = "Error value must be in the range 0 to 200 - press any key to resume";
    // The 67-character message is centred: (80 - 67) / 2 is 6, so it runs from column 7 to 73.
    const int col = (80 - static_cast<int>(message.size())) / 2 + 1;
    for (const Frame& f : dev.frames)
        if (RowText(f, 13, col, col + static_cast<int>(message.size()) - 1) == message) {
            shown = true;
            EXPECT_EQ(CellAt(f, col, 13).attr, Attr(12, 0));
        }
    EXPECT_TRUE(shown);
    EXPECT_EQ(OnDisk().NewUserArea, 1);  // unchanged default
    ASSERT_FALSE(dev.tones.empty());
    EXPECT_EQ(dev.tones[0], (ToneRecord{500, 50}));
}

TEST_F(MessagesTest, ValidAreasAreStored) {
    dev.Type("0");
    dev.Keys({KeyEnter});
    EditNewUserArea();
    EXPECT_EQ(OnDisk().NewUserArea, 0);
    dev.Type("200");
    dev.Keys({KeyEnter});
    EditAnswerArea();
    EXPECT_EQ(OnDisk().AnswerArea, 200);
}

TEST_F(MessagesTest, StoredAnswerAreaOfZeroBecomesOneEvenAfterEsc) {
    ConfigRecord r = DefaultConfig();
    r.AnswerArea = 0;
    Store(r);
    dev.keepFrames = true;
    dev.Keys({KeyEsc});
    EditAnswerArea();
    // The first recorded frame already shows 1, so the zero is replaced before the prompt is
    // drawn, not by a key.
    EXPECT_EQ(RowText(dev.frames.front(), 12, 36, 38), "1  ");
    EXPECT_EQ(OnDisk().AnswerArea, 1);
}

TEST_F(MessagesTest, OriginLineFirstKeyReplacesAndHomeEditsInPlace) {
    const std::string origin = Config.OriginLine.str();
    dev.keepFrames = true;
    dev.Keys({KeyEsc});
    EditOriginLine();
    const Frame& f = dev.frames.front();
    EXPECT_EQ(RowText(f, 11, 7, 16), " Origin : ");
    EXPECT_EQ(RowText(f, 12, 7, 66), origin + std::string(60 - origin.size(), ' '));
    EXPECT_EQ(CellAt(f, 5, 13).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 66, 14).attr, Attr(8, 0));

    dev.Type("New origin");
    dev.Keys({KeyEnter});
    EditOriginLine();
    EXPECT_EQ(OnDisk().OriginLine.str(), "New origin");

    // Home as the first key keeps the old text, and K then overtypes the N instead of pushing it
    // right.
    dev.Keys({KeyHome});
    dev.Type("K");
    dev.Keys({KeyEnter});
    EditOriginLine();
    EXPECT_EQ(OnDisk().OriginLine.str(), "Kew origin");
}

// The origin line's prompt types the origin's typed set; its stored set
// is wider, but nothing beyond the typed one comes from a key.
TEST_F(MessagesTest, OriginLineTypesItsTypedSet) {
    const FieldDef& f = Field(FieldId::OriginLine);
    int tried = 0;
    for (const auto& c : CharSetCases) {
        if (c.set != f.typed) continue;
        ++tried;
        // The x tells the outcomes apart: an accepted byte gives two characters beginning with it,
        // a refused one leaves x alone.
        dev.Keys({static_cast<Key>(c.byte), 'x', KeyEnter});
        EditOriginLine();
        const std::string stored = OnDisk().OriginLine.str();
        EXPECT_EQ(stored.size() == 2 && stored[0] == char(c.byte), c.in) << int(c.byte) << " \"" << stored << "\"";
    }
    EXPECT_GT(tried, 4);
}

// The areas' prompt types the integer set: a byte it takes is stored with
// the "7" typed after it; a refused one beeps and leaves only the "7".
TEST_F(MessagesTest, AreasTypeTheIntegerSet) {
    const FieldDef& f = Field(FieldId::AnswerArea);
    int tried = 0;
    for (const auto& c : CharSetCases) {
        if (c.set != f.typed) continue;
        ++tried;
        dev.tones.clear();
        dev.Keys({KeyAltD, static_cast<Key>(c.byte), '7', KeyEnter});
        EditAnswerArea();
        const int want = c.in ? std::stoi(std::string(1, char(c.byte)) + "7") : 7;
        EXPECT_EQ(OnDisk().AnswerArea, want) << int(c.byte);
        if (c.byte != KeyNull) {  // NUL reads as no key at all
            EXPECT_EQ(dev.tones.empty(), c.in) << int(c.byte);
        }
    }
    // An exact count: a new case for the integer set has to raise it.
    EXPECT_EQ(tried, 7);
}

TEST_F(MessagesTest, EveryItemRewritesTheFileEvenWhenNothingChanged) {
    for (void (*item)() : {EditNewUserArea, EditOriginLine, EditAnswerArea}) {
        // The 0xEE bytes would survive an item that returned from Esc without saving, and the
        // comparison with Config would fail.
        WriteFileBytes(ConfigFileName, std::vector<uint8_t>(4652, 0xEE));
        dev.Keys({KeyEsc});
        item();
        auto bytes = FileBytes(ConfigFileName);
        ASSERT_EQ(bytes.size(), 4652u);
        EXPECT_EQ(0, std::memcmp(bytes.data(), &Config, 4652));
    }
}
