// The screen as the terminal shows it, whatever way the bytes took: the
// line-drawing set, repeated runs, or plain UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_session.h"

using namespace e2e;

namespace {

struct Shown {
    std::vector<Cell> cells;
    std::string text;
};

Shown Capture(const TermSession& t) {
    Shown s;
    for (int row = 1; row <= t.rows(); ++row)
        for (int col = 1; col <= t.cols(); ++col) s.cells.push_back(t.CellAt(col, row));
    s.text = t.ScreenText();
    return s;
}

// The first cell where two screens differ, or "".
std::string Difference(const Shown& a, const Shown& b, int cols) {
    for (size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i) {
        const Cell& x = a.cells[i];
        const Cell& y = b.cells[i];
        if (x.text != y.text || x.fg != y.fg || x.bg != y.bg || x.bold != y.bold || x.reverse != y.reverse)
            return "col " + std::to_string(i % size_t(cols) + 1) + " row " + std::to_string(i / size_t(cols) + 1) +
                   ": '" + x.text + "' against '" + y.text + "'";
    }
    return a.cells.size() == b.cells.size() ? "" : "sizes differ";
}

// The main menu and then the question form, under terminals that take
// different ways: the same cells on each, the pattern and the frame whole.
TEST(Output, EveryWayShowsTheSameCells) {
    struct Way {
        const char* what;
        std::map<std::string, std::optional<std::string>> env;
    } ways[] = {
        {"xterm-256color: the line-drawing set", {{"TERM", "xterm-256color"}}},
        {"xterm-256color told not to use it", {{"TERM", "xterm-256color"}, {"NCURSES_NO_UTF8_ACS", "1"}}},
        {"tmux-256color: UTF-8 only (U8#1)", {{"TERM", "tmux-256color"}}},
    };
    std::vector<Shown> menus, forms;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        ScratchDir dir;
        auto t = StartPlixcfg(dir.path(), w.env);
        ASSERT_TRUE(AtMainMenu(*t)) << t->ScreenText();
        Shown menu = Capture(*t);
        EXPECT_EQ(t->RowText(1), std::string(22, ' ') + "Plix User v1.0 · User Questionnaire");
        for (int row = 3; row <= 23; ++row)
            for (int col : {1, 2, 16, 63, 79, 80}) {
                ASSERT_EQ(t->CellAt(col, row).cp437, 0xB1) << col << "," << row;
                ASSERT_EQ(t->PcFg(col, row), 7) << col << "," << row;
            }
        t->Type("1");
        ASSERT_TRUE(t->WaitForText("Plix User v1.0; Question Config")) << t->ScreenText();
        t->Type("A");
        ASSERT_TRUE(t->WaitForText(" Question 1 of 10 ")) << t->ScreenText();
        forms.push_back(Capture(*t));
        // The status line's clock may differ between runs: row 24 aside.
        for (Shown* s : {&menu, &forms.back()})
            for (int col = 0; col < 80; ++col) s->cells[size_t(23 * 80 + col)] = Cell{};
        menus.push_back(menu);
        t->Press(TermKey::Esc);
        t->WaitForText("Plix User v1.0; Question Config");
        t->Type("K");
        EXPECT_EQ(LeaveKeeping(*t), 0) << t->ScreenText();
    }
    for (size_t i = 1; i < menus.size(); ++i) {
        EXPECT_EQ(Difference(menus[0], menus[i], 80), "") << ways[i].what << "\n" << menus[i].text;
        EXPECT_EQ(Difference(forms[0], forms[i], 80), "") << ways[i].what << "\n" << forms[i].text;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// Under "linux" curses loads the console mouse server's library and unloads
// it again, leaving an allocation the leak checker can no longer name.
const std::optional<std::string> GpmTerms = "";
#else
const std::optional<std::string> GpmTerms = std::nullopt;
#endif

// Without an alternate screen to leave, ours is cleared and the farewell
// starts at the top left, the two empty lines below it.
TEST(Output, FarewellAtTheTopLeftWithoutAnAlternateScreen) {
    for (const char* term : {"linux", "vt100"}) {
        SCOPED_TRACE(term);
        ScratchDir dir;
        auto t = StartPlixcfg(dir.path(), {{"TERM", std::string(term)}, {"NCURSES_GPM_TERMS", GpmTerms}});
        ASSERT_EQ(LeaveKeeping(*t), 0) << t->ScreenText();
        EXPECT_EQ(t->ScreenText(), " \u25A0 Thanks for Using Plix User v1.0.");
        EXPECT_EQ(t->CursorRow(), 4);
        EXPECT_EQ(t->CursorCol(), 1);
    }
}

}  // namespace
