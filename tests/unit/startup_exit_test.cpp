#include <sys/stat.h>

#include "config/config.h"
#include "pc/screen.h"
#include "shell/app.h"
#include "test_support.h"

namespace {
std::vector<uint8_t> Bytes(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

const std::string Farewell = " \xFE Thanks for Using Plix User v1.0.";
}  // namespace

class StartupExitTest : public PxTest {
protected:
    // A CONFIG.PX that differs from the defaults, as found at start-up.
    std::vector<uint8_t> PlantConfig() {
        ConfigRecord r = DefaultConfig();
        r.OriginLine = "Found at start-up";
        r.NewUserArea = 9;
        auto bytes = Bytes(r);
        WriteFileBytes("CONFIG.PX", bytes);
        return bytes;
    }
    // Main-menu item 4: the new-user area set to 77.
    void ChangeArea() {
        dev.Type("4");
        dev.Type("77");
        dev.Keys({KeyEnter});
    }
};

TEST_F(StartupExitTest, FirstStartCreatesDefaultsAndBackupThenEnterKeeps) {
    dev.Type("7");
    dev.Keys({KeyEnter});
    EXPECT_EQ(RunProgram(), 0);
    const auto defaults = Bytes(DefaultConfig());
    EXPECT_EQ(FileBytes("CONFIG.PX"), defaults);
    EXPECT_EQ(FileBytes("Config.Bak"), defaults);
    EXPECT_TRUE(dev.shutDown);
    ASSERT_EQ(dev.farewell.size(), 3u);
    EXPECT_EQ(dev.farewell[0], Farewell);
    EXPECT_EQ(dev.farewell[1], "");
    EXPECT_EQ(dev.farewell[2], "");
}

TEST_F(StartupExitTest, ExitQuestionLayout) {
    dev.keepFrames = true;
    dev.Type("7");
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    const Frame& f = dev.frames.back();
    EXPECT_EQ(RowText(f, 11, 12, 34), "\xDA" + std::string(21, '\xC4') + "\xBF");
    EXPECT_EQ(RowText(f, 12, 12, 34), "\xB3Save changes (Y/n) ?Y\xB3");
    EXPECT_EQ(RowText(f, 13, 12, 34), "\xC0" + std::string(21, '\xC4') + "\xD9");
    EXPECT_EQ(CellAt(f, 13, 12).attr, Attr(15, 0));
    EXPECT_EQ(CellAt(f, 33, 12).attr, Attr(0, 7));
    EXPECT_EQ(CellAt(f, 11, 12).attr, Attr(8, 0));  // shadow, characters kept
    EXPECT_EQ(CellAt(f, 11, 14).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 33, 14).attr, Attr(8, 0));
    EXPECT_EQ(CellAt(f, 34, 14).ch, 0xB1);
    EXPECT_EQ(CellAt(f, 34, 14).attr, Attr(7, 0));
    EXPECT_EQ(f.cursorCol, 33);
    EXPECT_EQ(f.cursorRow, 12);
    EXPECT_EQ(f.cursorShape, CursorShape::Underline);
}

TEST_F(StartupExitTest, NoAndDeleteThenEnterRestoreTheStartupFile) {
    struct Case { const char* name; std::vector<Key> answer; } cases[] = {
        {"N", {'N'}}, {"n", {'n'}}, {"Del Enter", {KeyDel, KeyEnter}}, {"Alt-D Enter", {KeyAltD, KeyEnter}},
    };
    for (const auto& c : cases) {
        const auto start = PlantConfig();
        dev.tones.clear();
        ChangeArea();
        dev.Type("7");
        for (Key k : c.answer) dev.Keys({k});
        EXPECT_EQ(RunProgram(), 0) << c.name;
        EXPECT_EQ(FileBytes("CONFIG.PX"), start) << c.name;
        ASSERT_EQ(dev.farewell.size(), 3u) << c.name;
        EXPECT_EQ(dev.farewell[0], Farewell);
    }
}

TEST_F(StartupExitTest, EnterAndRightButtonKeepTheChanges) {
    for (Key answer : {Key(KeyEnter), Key(KeyMouseRightButton), Key('y')}) {
        PlantConfig();
        ChangeArea();
        dev.Type("7");
        dev.Keys({answer});
        EXPECT_EQ(RunProgram(), 0);
        ConfigRecord onDisk;
        auto bytes = FileBytes("CONFIG.PX");
        ASSERT_EQ(bytes.size(), sizeof onDisk);
        std::memcpy(&onDisk, bytes.data(), sizeof onDisk);
        EXPECT_EQ(onDisk.NewUserArea, 77) << int(answer);
    }
}

TEST_F(StartupExitTest, EscReturnsToTheMenuAndChangesNothing) {
    const auto start = PlantConfig();
    for (int i = 0; i < 50; ++i) {
        dev.Type("7");
        dev.Keys({KeyEsc});
    }
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    EXPECT_EQ(FileBytes("CONFIG.PX"), start);
    EXPECT_EQ(Bg(21, 10), 4);  // the bar back on item 1
    EXPECT_EQ(Row(10, 22, 42), "1. Edit Questionnaire");
    EXPECT_EQ(OpenWindowCount(), 1);  // only the menu's own window: nothing piles up
}

TEST_F(StartupExitTest, KeysThatDoNothingAndKeysThatBeep) {
    PlantConfig();
    dev.Type("7");
    dev.Keys({KeyBackspace, KeyLeft, KeyRight, KeyHome, KeyEnd, KeyIns, KeyMouseUp, KeyMouseLeft});
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    EXPECT_TRUE(dev.tones.empty());
    EXPECT_EQ(Row(12, 33, 33), "Y");
    dev.tones.clear();
    // The program ended with the script; run it again from the top.
    dev.Type("7");
    dev.Keys({'x', KeyUp, KeyDown, KeyTab, KeyF2});
    EXPECT_THROW(RunProgram(), ScriptExhausted);
    ASSERT_EQ(dev.tones.size(), 5u);
    EXPECT_EQ(dev.tones[0], (ToneRecord{500, 50}));
    EXPECT_EQ(Row(12, 33, 33), "Y");
}

TEST_F(StartupExitTest, ReadOnlyBackupIsNotRestored) {
    const auto start = PlantConfig();
    ConfigRecord stale = DefaultConfig();
    stale.OriginLine = "stale backup";
    WriteFileBytes("Config.Bak", Bytes(stale));
    ASSERT_EQ(chmod((dir / "Config.Bak").c_str(), 0444), 0);
    ChangeArea();
    dev.Type("7");
    dev.Keys({'N'});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(FileBytes("Config.Bak"), Bytes(stale));
    auto now = FileBytes("CONFIG.PX");
    ASSERT_EQ(now.size(), 4652u);
    EXPECT_NE(now, Bytes(stale));
    EXPECT_NE(now, start);  // the change stays: there is no backup of this start to go back to
}

TEST_F(StartupExitTest, ShortFileEndsWithDiskReadErrorReport) {
    WriteFileBytes("CONFIG.PX", std::vector<uint8_t>(4651, 0));
    EXPECT_EQ(RunProgram(), 100);
    ASSERT_EQ(dev.farewell.size(), 5u);
    EXPECT_EQ(dev.farewell[1], "Problem : Disk read error.  Please correct this error.");
    EXPECT_EQ(dev.farewell[2].rfind("Address - ", 0), 0u);
    EXPECT_EQ(FileBytes("CONFIG.PX").size(), 4651u);
    EXPECT_FALSE(std::filesystem::exists(dir / "Config.Bak"));
}

TEST_F(StartupExitTest, LowerCaseFileIsTheConfiguration) {
    ConfigRecord r = DefaultConfig();
    r.NewUserArea = 42;
    WriteFileBytes("config.px", Bytes(r));
    ChangeArea();
    dev.Type("7");
    dev.Keys({'N'});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "CONFIG.PX"));
    EXPECT_EQ(FileBytes("config.px"), Bytes(r));
}
