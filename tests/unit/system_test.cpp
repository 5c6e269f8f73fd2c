/*
 * Drives the system settings editor by keys and checks what it leaves in the configuration record
 * on disk. A test queues all its keys on dev first, then EditSystem runs until F10 or Esc ends it,
 * and OnDisk reads the record back. Two tests take their cases from shared tables and find the
 * field's place on the screen from a list in screen order. The last ones look at the first frame
 * drawn, for layout and for values longer than their field.
 */
#include <algorithm>

#include "editors/editors.h"
#include "field_cases.h"
#include "pc/screen.h"
#include "test_support.h"

class SystemTest : public EditorTest {
protected:
    // Moves down to field id, empties it, types text and finishes with F10.
    ConfigRecord Enter(int id, const std::string& text) {
        // Fields count from 1 and the editor starts on the first, so field 4 takes three Downs.
        for (int i = 1; i < id; ++i) dev.Keys({KeyDown});
        // Needed when Enter is called in a loop: the field may still hold what the previous case
        // stored.
        dev.Keys({KeyAltD});
        dev.Type(text);
        dev.Keys({KeyF10});
        EditSystem();
        return OnDisk();
    }
};

// The table plixconf's tests also judge: what typing each value stores.
TEST_F(SystemTest, SharedCasesStoreWhatTheTableSays) {
    // In the order of the screen, since the position in this list decides how often Down is
    // pressed.
    const FieldId rows[7] = {FieldId::RAConfigPath, FieldId::NewUserScreen, FieldId::AnswerPath, FieldId::FlagSet,
                             FieldId::FlagNumber,   FieldId::AllowCancel,   FieldId::SecurityLevel};
    for (const auto& c : SystemFieldCases) {
        // A field that is not in rows would give 8, one past the last field.
        const int id = static_cast<int>(std::find(rows, rows + 7, c.field) - rows) + 1;
        ConfigRecord d = Enter(id, c.given);
        EXPECT_EQ(TextField(d, Field(c.field)).str(), c.screenStores) << Field(c.field).name << " " << c.given;
    }
}

// Each typed set through a field that reads it: a path (printable) and the
// security level (a number). A refused byte leaves the field empty.
TEST_F(SystemTest, TypedSetsAreWhatTheFieldsTake) {
    const FieldId rows[7] = {FieldId::RAConfigPath, FieldId::NewUserScreen, FieldId::AnswerPath, FieldId::FlagSet,
                             FieldId::FlagNumber,   FieldId::AllowCancel,   FieldId::SecurityLevel};
    // Counts the cases that pass the filter below, so that a changed table or field cannot make
    // the test pass by trying nothing.
    int tried = 0;
    for (const auto& c : CharSetCases) {
        for (int id = 1; id <= 7; ++id) {
            const FieldDef& f = Field(rows[id - 1]);
            if (f.typed != c.set || (f.id != FieldId::RAConfigPath && f.id != FieldId::SecurityLevel)) continue;
            ++tried;
            for (int i = 1; i < id; ++i) dev.Keys({KeyDown});
            // The byte goes in as a key of its own, so that values outside ASCII are tried too.
            dev.Keys({KeyAltD, static_cast<Key>(c.byte), KeyF10});
            EditSystem();
            ConfigRecord disk = OnDisk();
            const std::string stored = TextField(disk, f).str();
            // The level's field as the screen was left: a refused byte was never in it.
            std::string shown;
            for (int row = 1; row <= 25; ++row)
                if (const std::string r = Row(row); r.find(f.label) != r.npos) shown = r.substr(r.find(f.label));
            // The stored level cannot tell: an empty or unfit one becomes "10", which holds a '1'
            // and a '0' nobody typed. For the path the stored text is enough.
            const bool took = f.id == FieldId::SecurityLevel ? shown.find(char(c.byte)) != shown.npos
                                                             : stored.find(char(c.byte)) != stored.npos;
            EXPECT_EQ(took, c.in) << f.name << " byte " << int(c.byte) << " stored \"" << stored << "\" shown \"" << shown << "\"";
            // The table and the function the program uses must agree as well, not just the table
            // and the screen.
            EXPECT_EQ(c.in, InCharSet(f.typed, c.byte)) << int(c.byte);
        }
    }
    EXPECT_EQ(tried, 14);
}

TEST_F(SystemTest, AllowCancellingBecomesYesOrNo) {
    // Only the whole word counts, in either case of letters; "y" and "ye" are a No like an empty
    // field.
    struct Case { const char* typed; const char* stored; } cases[] = {
        {"yes", "Yes"}, {"YES", "Yes"}, {"y", "No"}, {"ye", "No"}, {"", "No"}, {"xyz", "No"},
    };
    for (const auto& c : cases) EXPECT_EQ(Enter(6, c.typed).AllowCancel.str(), c.stored) << c.typed;
}

TEST_F(SystemTest, SecurityLevelTidying) {
    // Whole numbers from 1 to 64000 stay exactly as typed, leading zeros included. Anything else
    // becomes "10" as a whole: "-5" is not read as 5, nor "1E3" as 1000.
    struct Case { const char* typed; const char* stored; } cases[] = {
        {"64000", "64000"}, {"64001", "10"}, {"0", "10"}, {"", "10"}, {"-5", "10"},
        {"1.5", "10"},      {"00007", "00007"}, {"1", "1"}, {"99999", "10"}, {"1E3", "10"},
    };
    for (const auto& c : cases) EXPECT_EQ(Enter(7, c.typed).SecurityLevel.str(), c.stored) << c.typed;
}

TEST_F(SystemTest, FlagsAreCapitalisedAndNormalised) {
    EXPECT_EQ(Enter(4, "a").FlagSet.str(), "A");
    // Comes after a stored "A", so the empty result shows that an unfit letter clears the flag and
    // does not bring the old one back.
    EXPECT_EQ(Enter(4, "E").FlagSet.str(), "");
    EXPECT_EQ(Enter(4, "D").FlagSet.str(), "D");
    EXPECT_EQ(Enter(5, "8").FlagNumber.str(), "8");
    for (const char* bad : {"9", "0", "-"}) EXPECT_EQ(Enter(5, bad).FlagNumber.str(), "") << bad;
}

TEST_F(SystemTest, PathsAreCapitalisedAsTyped) {
    EXPECT_EQ(Enter(3, "c:\\ra\\answers\\").AnswerPath.str(), "C:\\RA\\ANSWERS\\");
}

TEST_F(SystemTest, EscStillTidiesAndSaves) {
    ConfigRecord r = DefaultConfig();
    r.SecurityLevel = "0";
    r.AllowCancel = "yes";
    Store(r);
    WriteFileBytes(ConfigFileName, std::vector<uint8_t>(4652, 0));
    dev.Keys({KeyDown, 'z', KeyEsc});  // typed into the new-user screen, then dropped
    EditSystem();
    const ConfigRecord d = OnDisk();
    // The keys never reached these two fields, so the tidying covers the whole record and not only
    // what was visited.
    EXPECT_EQ(d.SecurityLevel.str(), "10");
    EXPECT_EQ(d.AllowCancel.str(), "Yes");
    EXPECT_EQ(d.NewUserScreen.str(), "");
    EXPECT_EQ(d.RAConfigPath.str(), "C:\\RA\\");  // left by Down: stored back unchanged
}

TEST_F(SystemTest, LongPathIsShownWholeAndStoredBackUpToEighty) {
    ConfigRecord r = DefaultConfig();
    const std::string longPath = "C:\\A\\VERY\\LONG\\PATH\\TO\\THE\\REMOTE\\ACCESS\\FILES\\";  // 44
    r.RAConfigPath = longPath;
    r.NewUserScreen = std::string(100, 'N');
    Store(r);
    dev.keepFrames = true;
    // Two Downs leave both path fields, and leaving a field stores it back. That is where a path
    // could be cut to the 24 characters shown.
    dev.Keys({KeyDown, KeyDown, KeyF10});
    EditSystem();
    // The first frame, before any key has had an effect: the first field is open and cut to its
    // width, the second is still plain text.
    const Frame& f = dev.frames.front();
    EXPECT_EQ(RowText(f, 6, 38, 61), longPath.substr(0, 24));  // the field shows 24
    EXPECT_EQ(RowText(f, 7, 38, 80), std::string(43, 'N'));     // a value runs on past the box
    const ConfigRecord d = OnDisk();
    EXPECT_EQ(d.RAConfigPath.str(), longPath);
    // 100 characters went in; 80 is where a value is cut.
    EXPECT_EQ(d.NewUserScreen.str(), std::string(80, 'N'));
}

TEST_F(SystemTest, Layout) {
    dev.keepFrames = true;
    dev.Keys({KeyEsc});
    EditSystem();
    const Frame& f = dev.frames.front();
    EXPECT_EQ(RowText(f, 5, 53, 60), " System ");
    // CellAt takes the column first and then the row, while RowText takes the row first.
    EXPECT_EQ(CellAt(f, 53, 5).attr, Attr(14, 1));
    // The two bytes at the end are code page 437 glyphs, a double line and an arrow head. The text
    // ends in column 37, right before the field.
    EXPECT_EQ(RowText(f, 6, 14, 37), "Path to CONFIG.RA    \xCD\x10 ");
    EXPECT_EQ(RowText(f, 12, 14, 36), "Security Level       \xCD\x10");
    EXPECT_EQ(RowText(f, 13, 30, 48), "Press F10 When done");
    EXPECT_EQ(CellAt(f, 30, 13).attr, Attr(15, 0));
    EXPECT_EQ(CellAt(f, 38, 6).attr, Attr(1, 7));
    EXPECT_EQ(RowText(f, 25, 1, 52), "Path to your Remote Access <tm> Configuration Files.");
    EXPECT_EQ(CellAt(f, 11, 15).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 61, 15).attr, Attr(8, 0));
}
