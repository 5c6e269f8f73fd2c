/*
 * Plants an exit state, runs the exit handler by hand and reads the report back from the console
 * transcript and the screen rows. ReportFor does this for the fixture's tests, which differ in the
 * code and address they plant. The exit state is shared with the program, so it can be looked at
 * again once the handler has run. The message table is tested directly, without the fixture.
 */
#include "pc/console.h"
#include "os/program.h"
#include "pc/screen.h"
#include "shell/app.h"
#include "test_support.h"

namespace {
std::vector<std::string> ReportFor(int code, uint16_t seg = 0, uint16_t ofs = 0) {
    InstallFatalErrorReport();
    Exit() = ExitState{code, seg, ofs};
    RunExitHandler();
    std::vector<std::string> lines = ConsoleTranscript();
    // One empty last line is dropped, so the expected counts of 5 and 8 do not depend on a closing
    // line break.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

const std::string Heading = "\xC4\xCD\xD8\xCD\xC4 A Small error has developed.  ";
const std::string Cheers = "             Cheers,    ";
}  // namespace

using FatalReportTest = PxTest;

TEST_F(FatalReportTest, ShortReportWithoutContactForFileCodes) {
    struct Case { int code; const char* problem; } cases[] = {
        {2, "Problem : File not found.  Please correct this error."},
        {5, "Problem : File not found.  Please correct this error."},
        {100, "Problem : Disk read error.  Please correct this error."},
    };
    for (const auto& c : cases) {
        auto lines = ReportFor(c.code, 1, 2345);
        ASSERT_EQ(lines.size(), 5u) << c.code;
        EXPECT_EQ(lines[0], Heading);
        EXPECT_EQ(lines[0].size(), 36u);
        EXPECT_EQ(lines[1], c.problem);
        EXPECT_EQ(lines[2], "Address - 1:2345");
        EXPECT_EQ(lines[3], Cheers);
        // Character 24 is compared with itself: this checks the 24-space indent and leaves the
        // text after it open.
        EXPECT_EQ(lines[4].substr(0, 25), std::string(24, ' ') + lines[4][24]);
        EXPECT_EQ(lines[4].back(), '.');
        // The report is on the screen too, from the top-left corner.
        EXPECT_EQ(Row(1, 1, 36), Heading);
        EXPECT_EQ(Row(2, 1, static_cast<int>(lines[1].size())), lines[1]);
    }
}

TEST_F(FatalReportTest, ContactSentenceForOtherCodes) {
    auto lines = ReportFor(6, 0, 77);
    // The contact sentence adds three lines after the problem, so the address moves from index 2
    // to 5.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Problem : Invalid file handle.  Please correct this error.");
    EXPECT_EQ(lines[2], "If the problem is out of your hands, please let me");
    EXPECT_EQ(lines[5], "Address - 0:77");
    EXPECT_EQ(lines[6], Cheers);

    lines = ReportFor(10);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "Address - 0:0");

    lines = ReportFor(101, 65535, 65535);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Problem : Disk write error.  Please correct this error.");
    EXPECT_EQ(lines[5], "Address - 65535:65535");
}

TEST_F(FatalReportTest, NormalEndShowsNothingAndReportResetsTheExitState) {
    WriteAt(1, 1, "menu", 7, 0);
    // A report has at least 5 lines, so at most one line means none was written.
    EXPECT_TRUE(ReportFor(0).size() <= 1);
    EXPECT_EQ(Row(1, 1, 4), "menu");
    EXPECT_TRUE(ReportFor(1).size() <= 1);

    ReportFor(150, 3, 4);
    EXPECT_EQ(Exit().code, 0);
    EXPECT_EQ(Exit().segment, 0);
    EXPECT_EQ(Exit().offset, 0);
}

TEST(ErrorMessageTest, TableTexts) {
    EXPECT_EQ(ErrorMessage(150), "Disk is write-protected.");
    EXPECT_EQ(ErrorMessage(204), "Invalid pointer operation.");
    EXPECT_EQ(ErrorMessage(214), "Collection overflow error.");
    EXPECT_EQ(ErrorMessage(99), "Unknown error 99.");
}
