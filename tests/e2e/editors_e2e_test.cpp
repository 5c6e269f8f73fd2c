// The settings screens, in a real terminal.
#include "app_session.h"

using namespace e2e;


// Walks one session: change the length of question 3, check it, then answer N at the exit. The new
// length is found on disk while the program still runs, so F10 saves at once; at the end the file
// equals start again, so N undoes a save already made. An earlier session creates the record,
// which gives this one a known state to return to.
TEST(EditorsE2E, TypicalRunEndsWithTheStartupFile) {
    ScratchDir dir;
    const std::string start = DefaultRecordIn(dir.path());
    ASSERT_EQ(start.size(), RecordSize);
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("1");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
    t->Type("C");
    ASSERT_TRUE(t->WaitForText(" Question 3 of 10 ", 6));
    // RowText takes the row first, then the first and last column, both included; PcBg and PcFg
    // take the column, then the row.
    EXPECT_EQ(t->RowText(8, 25, 55), "What is your Bus. Phone ##    :");
    EXPECT_EQ(t->PcBg(25, 8), 7);  // the field being edited: blue on light grey
    EXPECT_EQ(t->PcFg(25, 8), 1);
    EXPECT_EQ(t->RowText(25), "Question to be Displayed to The User.");
    t->Press(TermKey::Tab);
    ASSERT_TRUE(t->WaitForText("Length allowed for the user to answer the question.", 25));
    t->Alt('d');
    t->Type("20");
    t->Press(TermKey::F10);
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config"));
    // The lengths are 16-bit values in a row from offset 2570. Question 3 has index 2, so its
    // length is at 2574.
    EXPECT_EQ(Int16At(Record(dir / "CONFIG.PX"), 2570 + 2 * 2), 20);
    t->Type("K");
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("7");
    ASSERT_TRUE(t->WaitForText("Save changes (Y/n) ?", 12));
    t->Type("N");
    EXPECT_EQ(t->WaitForExit(), 0);
    EXPECT_EQ(Record(dir / "CONFIG.PX"), start);
    EXPECT_NE(t->FindRow("Thanks for Using Plix User v1.0."), 0);
    EXPECT_EQ(t->UnrestoredState(), "");
}

TEST(EditorsE2E, SystemSettingIsStored) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("2");
    ASSERT_TRUE(t->WaitForText(" System ", 5));
    EXPECT_EQ(t->RowText(6, 14, 37), "Path to CONFIG.RA    ═► ");
    t->Press(TermKey::Up);  // the ring: from the first field to the security level
    ASSERT_TRUE(t->WaitForText("Security Level to adjust new user to.", 25));
    t->Alt('d');
    t->Type("250");
    t->Press(TermKey::F10);
    ASSERT_TRUE(AtMainMenu(*t));
    // The level is stored as text with a length byte in front, so it is compared as a string.
    EXPECT_EQ(TextAt(Record(dir / "CONFIG.PX"), 4396), "250");
}

TEST(EditorsE2E, ColourChoiceIsWrittenAndTheSampleShowsIt) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    t->Type("3");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8));
    t->Type("1");
    ASSERT_TRUE(t->WaitForText(" Background Colour : ", 6));
    t->Type("4");
    t->Press(TermKey::Enter);
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8));
    // Read while the session is still open: the choice is on disk once the menu is back.
    EXPECT_EQ(Int16At(Record(dir / "CONFIG.PX"), 4130), 4);
    t->Type("6");
    ASSERT_TRUE(t->WaitForText("Press any key to Continue...", 7));
    EXPECT_EQ(t->PcFg(3, 5), 11);  // light cyan question text on the new red background
    EXPECT_EQ(t->PcBg(3, 5), 4);
    EXPECT_EQ(t->PcFg(32, 5), 15);
    EXPECT_EQ(t->PcFg(32, 6), 0);  // highlighted: black on light grey
    EXPECT_EQ(t->PcBg(32, 6), 7);
    EXPECT_EQ(t->RowText(6, 32, 59), "This is a Sample ½ answer...");
    EXPECT_EQ(t->PcFg(40, 9), 8);
    t->Type("x");
    ASSERT_TRUE(t->WaitForText("Plix User v1.0; Colour Configuration", 8));
}

TEST(EditorsE2E, StatusRowShowsTodayAndTheTime) {
    ScratchDir dir;
    auto t = StartPlixcfg(dir.path());
    ASSERT_TRUE(AtMainMenu(*t));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64];
    std::strftime(date, sizeof date, "%A %B ", &local);
    // The day is appended as a plain number because strftime's %d would write 05 where 5 is
    // expected.
    const std::string expected = std::string(date) + std::to_string(local.tm_mday) + ", " + std::to_string(1900 + local.tm_year);
    EXPECT_EQ(t->RowText(24, 1, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(t->PcFg(1, 24), 1);
    EXPECT_EQ(t->PcBg(1, 24), 7);
    // The time at column 67, within two seconds of the clock.
    const std::string shown = t->RowText(24, 67, 79);
    int h = 0, m = 0, s = 0;
    char half[8] = {};
    ASSERT_EQ(std::sscanf(shown.c_str(), "%d:%d:%d %7s", &h, &m, &s, half), 4) << shown;
    // So 3:07:09 p.m. counts as 15:07:09, while 12 p.m. stays 12.
    if (std::string(half) == "p.m." && h != 12) h += 12;
    const int shownSeconds = h * 3600 + m * 60 + s;
    std::time_t after = std::time(nullptr);
    localtime_r(&after, &local);
    const int clockSeconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The clock is read after the screen, so the difference runs forward, and adding 86400 before
    // the remainder carries it over midnight. A shown 23:59:59 is 86399 and a clock of 0:00:01 is
    // 1, which gives 2.
    const int diff = (clockSeconds - shownSeconds + 86400) % 86400;
    EXPECT_LE(diff, 2) << shown;
}
