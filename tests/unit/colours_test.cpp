/*
 * Runs Edit_Colours against a scripted device and checks what it draws and what it stores. A test
 * queues keys or mouse reports first, then calls the editor, which works through them; '7' leaves
 * the menu, so a script without it runs dry inside the editor. Tests that look at the screen set
 * keepFrames before the call and read frames[1], the picture shown once the first key has opened
 * an item. The others compare the configuration file on disk afterwards. RowText takes the row
 * before the columns, while CellAt takes the column before the row.
 */
#include "editors/editors.h"
#include "pc/screen.h"
#include "test_support.h"

using ColoursTest = EditorTest;

TEST_F(ColoursTest, EightColourPaletteAndPrompt) {
    dev.keepFrames = true;
    // '1' opens the background prompt, Esc leaves it unanswered and '7' leaves the menu, so the
    // call returns normally.
    dev.Keys({'1', KeyEsc, '7'});
    Edit_Colours();
    const Frame& f = dev.frames[1];  // the background prompt waiting
    EXPECT_EQ(RowText(f, 16, 14, 14), "\xD5");
    EXPECT_EQ(RowText(f, 16, 35, 35), "\xB8");
    EXPECT_EQ(RowText(f, 19, 14, 14), "\xD4");
    EXPECT_EQ(CellAt(f, 14, 16).attr, Attr(15, 0));
    // Each swatch is two cells wide: colour 0 fills columns 17 and 18, colour 7 columns 31 and 32.
    // Its number stands on the row above, over the left cell.
    for (int i = 0; i < 8; ++i) {
        const int col = 17 + 2 * i;
        EXPECT_EQ(RowText(f, 18, col, col + 1), "\xDB\xDB") << i;
        EXPECT_EQ(CellAt(f, col, 18).attr, Attr(i, 0)) << i;
        EXPECT_EQ(RowText(f, 17, col, col), std::to_string(i)) << i;
        // A 0 drawn in colour 0 on background 0 could not be seen, so that one label is expected
        // in colour 7.
        EXPECT_EQ(CellAt(f, col, 17).attr, Attr(i == 0 ? 7 : i, 0)) << i;
    }
    // The shadow is the box moved one column left and one row down. The box spans columns 14 to 35
    // and rows 16 to 19, so the shadow starts on row 17 at column 13 and ends on row 20 at column
    // 34.
    EXPECT_EQ(CellAt(f, 13, 17).attr, Attr(8, 0));  // palette shadow
    EXPECT_EQ(CellAt(f, 13, 16).attr, Attr(7, 0));
    EXPECT_EQ(CellAt(f, 34, 20).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 35, 20).attr, Attr(7, 0));
    // The prompt: box from (40, 5) to (63, 7), shadow right column 62 on row 8.
    EXPECT_EQ(RowText(f, 6, 41, 62), " Background Colour : 1");
    EXPECT_EQ(RowText(f, 5, 40, 40), "\xD5");
    EXPECT_EQ(RowText(f, 5, 63, 63), "\xB8");
    EXPECT_EQ(CellAt(f, 39, 6).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 62, 8).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 63, 8).attr, Attr(7, 0));
}

TEST_F(ColoursTest, SixteenColourPaletteLabels) {
    dev.keepFrames = true;
    dev.Keys({'2', KeyEsc, '7'});
    Edit_Colours();
    const Frame& f = dev.frames[1];
    EXPECT_EQ(RowText(f, 16, 10, 10), "\xD5");
    EXPECT_EQ(RowText(f, 16, 70, 70), "\xB8");
    for (int i = 0; i < 16; ++i) {
        // Here a swatch is three cells wide: colour 10 starts at 15 + 30 = 45 and colour 15 at 15
        // + 45 = 60.
        const int col = 15 + 3 * i;
        EXPECT_EQ(RowText(f, 18, col, col + 2), "\xDB\xDB\xDB") << i;
        EXPECT_EQ(CellAt(f, col, 18).attr, Attr(i, 0)) << i;
        const std::string label = std::to_string(i);
        // Labels are aligned left over their swatch, so the range to read grows with the digits:
        // one cell up to 9, two from 10 on.
        EXPECT_EQ(RowText(f, 17, col, col + static_cast<int>(label.size()) - 1), label) << i;
    }
    EXPECT_EQ(RowText(f, 17, 45, 46), "10");
    EXPECT_EQ(CellAt(f, 60, 17).attr, Attr(15, 0));
}

TEST_F(ColoursTest, PromptShadowRightColumnPerItem) {
    // The prompts differ in width, so the shadow's last column differs per item, while its left
    // column stays 39.
    const int right[5] = {62, 63, 68, 67, 65};
    for (int item = 1; item <= 5; ++item) {
        // Frames pile up over the runs; without clearing, frames[1] would still be the one from
        // item 1.
        dev.frames.clear();
        dev.keepFrames = true;
        dev.Keys({static_cast<Key>('0' + item), KeyEsc, '7'});
        Edit_Colours();
        const Frame& f = dev.frames[1];
        EXPECT_EQ(CellAt(f, right[item - 1], 8).attr, Attr(8, 0)) << item;
        EXPECT_EQ(CellAt(f, right[item - 1] + 1, 8).attr, Attr(7, 0)) << item;
        EXPECT_EQ(CellAt(f, 39, 8).attr, Attr(8, 0)) << item;
    }
}

TEST_F(ColoursTest, ChoiceIsWrittenAtOnce) {
    // No '7' follows, so the script ends in the menu and the editor is left by the exception. A
    // write put off until the menu closes would not have reached the file.
    dev.Keys({'1', '4', KeyEnter});
    EXPECT_THROW(Edit_Colours(), ScriptExhausted);  // still in the menu, file already written
    EXPECT_EQ(OnDisk().BackColour, 4);
    EXPECT_EQ(Bg(19, 10), 4);  // the menu is back with the bar on item 1
}

TEST_F(ColoursTest, OutOfRangeStoredValueBecomesZeroEvenAfterEsc) {
    ConfigRecord r = DefaultConfig();
    // Item 4 takes 0 to 7, so 12 cannot be a valid choice. Opening the prompt replaces it with 0,
    // and leaving by Esc stores that 0.
    r.HighBackColour = 12;
    Store(r);
    dev.Keys({'4', KeyEsc, '7'});
    Edit_Colours();
    EXPECT_EQ(OnDisk().HighBackColour, 0);
}

TEST_F(ColoursTest, EscOrEmptyStillRewritesTheFile) {
    for (Key k : {Key(KeyEsc), Key(KeyEnter)}) {
        // The junk has the exact size of a record, and an untouched file would read back as 0xEEEE
        // instead of 15. Finding 15 therefore proves that the whole record was written again from
        // memory.
        WriteFileBytes(ConfigFileName, std::vector<uint8_t>(4652, 0xEE));
        dev.Keys({'5', KeyAltD, k, '7'});
        Edit_Colours();
        EXPECT_EQ(OnDisk().AnswerColour, 15);
    }
}

TEST_F(ColoursTest, SampleViewInTheDefaultColours) {
    dev.keepFrames = true;
    dev.Keys({'6', 'x', '7'});
    Edit_Colours();
    const Frame& f = dev.frames[1];  // the sample waiting for its key
    EXPECT_EQ(RowText(f, 4), "\xDA" + std::string(78, '\xC4') + "\xBF");
    EXPECT_EQ(RowText(f, 5, 1, 30), "\xB3 This is a Sample Question  :");
    EXPECT_EQ(RowText(f, 5, 32, 54), "This is a Sample answer");
    EXPECT_EQ(RowText(f, 6, 32, 59), "This is a Sample \xAB answer...");
    EXPECT_EQ(RowText(f, 7, 1, 30), "\xB3 Press any key to Continue...");
    EXPECT_EQ(RowText(f, 7, 80, 80), "\xB3");
    EXPECT_EQ(RowText(f, 8), "\xC0" + std::string(78, '\xC4') + "\xD9");
    // The default colours in use: questions are 11 on 1, the answer 15 on 1, and the highlighted
    // answer 0 on 7.
    EXPECT_EQ(CellAt(f, 1, 4).attr, Attr(11, 1));
    EXPECT_EQ(CellAt(f, 10, 5).attr, Attr(11, 1));
    EXPECT_EQ(CellAt(f, 32, 5).attr, Attr(15, 1));
    EXPECT_EQ(CellAt(f, 32, 6).attr, Attr(0, 7));
    EXPECT_EQ(CellAt(f, 80, 8).attr, Attr(11, 1));
    EXPECT_EQ(CellAt(f, 1, 9).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 78, 9).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 79, 9).attr, Attr(7, 0));
    EXPECT_EQ(f.cursorShape, CursorShape::Hidden);  // nothing to type into
}

TEST_F(ColoursTest, SampleEndsOnAMouseMove) {
    dev.Keys({'6'});
    dev.Mouse(MouseAction::Move, 10, 10);  // the first report only sets where the mouse is
    dev.Mouse(MouseAction::Move, 10, 11);
    dev.Keys({'7'});
    Edit_Colours();
    // Nothing is left over, so the second move ended the sample and '7' went to the menu. Had the
    // sample taken '7' as its key, the menu would have run out of script.
    EXPECT_EQ(dev.Pending(), 0u);
}

// Each item writes its own field at its own place in the file, up to its
// own highest value and no further.
TEST_F(ColoursTest, EachItemStoresItsFieldWithinItsRange) {
    struct Item {
        Key key;
        size_t offset;
        int highest;
    } items[] = {{'1', 4130, 7}, {'2', 4132, 15}, {'3', 4394, 15}, {'4', 4136, 7}, {'5', 4134, 15}};
    // Taken before the first item runs. Store(DefaultConfig()) must bring back these same bytes,
    // so the comparisons need a fixture that starts from the defaults.
    const std::vector<uint8_t> start = FileBytes(ConfigFileName);
    // Reads two bytes, low byte first: 0x0F 0x00 gives 15.
    auto at = [](const std::vector<uint8_t>& bytes, size_t offset) {
        return static_cast<int>(bytes[offset] | bytes[offset + 1] << 8);
    };
    for (const Item& item : items) {
        SCOPED_TRACE(testing::Message() << "item " << static_cast<char>(item.key));
        Store(DefaultConfig());
        // One past the highest is refused with the range message, then Esc keeps the value.
        dev.Keys({item.key});
        dev.Type(std::to_string(item.highest + 1));
        // Enter is refused, the first Esc is spent on the message, the second on the prompt.
        dev.Keys({KeyEnter, KeyEsc, KeyEsc, '7'});
        Edit_Colours();
        EXPECT_EQ(FileBytes(ConfigFileName), start);

        dev.Keys({item.key});
        // The first digit typed replaces the old value: item 1 holds 1 by default, and typing 7
        // stores 7, not 17.
        dev.Type(std::to_string(item.highest));
        dev.Keys({KeyEnter, '7'});
        Edit_Colours();
        const std::vector<uint8_t> after = FileBytes(ConfigFileName);
        EXPECT_EQ(at(after, item.offset), item.highest);
        // Nothing else changed.
        std::vector<uint8_t> expected = start;
        expected[item.offset] = static_cast<uint8_t>(item.highest);
        // The highest value is 15, so the high byte is zero for each item.
        expected[item.offset + 1] = 0;
        EXPECT_EQ(after, expected);
    }
}
