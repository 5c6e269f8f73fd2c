// The motions filled in without the terminal library's interpreter must
// come out as the library makes them, on the descriptions that are here.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/caps.h"

// Last: the terminfo header names every capability as a macro.
#include <curses.h>
#include <term.h>

namespace {

TEST(PlainNumbers, OnlyThePlainFormsAreTaken) {
    struct Row {
        const char* cap;
        bool taken;
        int count;
    } rows[] = {
        {"\033[%p1%dX", true, 1},
        {"\033[%i%p1%dG", true, 1},
        {"\033[%i%p1%d;%p2%dH", true, 2},
        {"\033[%p1%d;%p2%dH", true, 2},
        {"\033[%i%p1%d;%p2%dH$<5>", false, 0},  // padding
        {"$<2>\033[%p1%dX", false, 0},
        {"\033[%p1%2dX", false, 0},                  // a width
        {"%p1%c\033[%p2%{1}%-%db", false, 0},        // a character and arithmetic
        {"\033[%p1%dX%p1%d", false, 0},              // the number twice
        {"\033[%p2%d;%p1%dH", false, 0},             // the other way round
        {"\033[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m", false, 0},
        {"\033[H", false, 0},                        // no number at all
        {"\033[%%%p1%dX", false, 0},
    };
    for (const Row& r : rows) {
        const auto form = PlainNumberForm(r.cap);
        EXPECT_EQ(form.has_value(), r.taken) << r.cap;
        if (form && r.taken) {
            EXPECT_EQ(form->count, r.count) << r.cap;
        }
    }
}

TEST(PlainNumbers, FilledInAsTheTerminalLibraryFillsThem) {
    const int null = open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    const std::vector<int> numbers = {0, 1, 7, 9, 10, 79, 99, 100, 127, 199, 1000};
    int compared = 0;
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100", "vt220", "ansi", "rxvt"}) {
        int err = 0;
        if (setupterm(term, null, &err) != OK) continue;  // not installed here
        for (const char* name : {"cup", "hpa", "vpa", "cuf", "cub", "cud", "cuu", "ech", "setaf", "setab", "rep"}) {
            char* cap = tigetstr(name);
            if (!cap || cap == reinterpret_cast<char*>(-1)) continue;
            const auto form = PlainNumberForm(cap);
            if (!form) continue;
            for (int a : numbers)
                for (int b : form->count == 2 ? numbers : std::vector<int>{0}) {
                    const char* library = form->count == 2 ? tiparm(cap, a, b) : tiparm(cap, a);
                    ASSERT_NE(library, nullptr) << term << " " << name;
                    EXPECT_EQ(Fill(*form, a, b), library) << term << " " << name << " " << a << " " << b;
                    ++compared;
                }
        }
        del_curterm(cur_term);
    }
    close(null);
    // xterm's motions are all of the plain form: the comparison ran.
    EXPECT_GT(compared, 200);
}

TEST(PlainNumbers, TheCommonMotionsTakeThePlainForm) {
    const int null = open("/dev/null", O_RDWR);
    int err = 0;
    ASSERT_EQ(setupterm("xterm-256color", null, &err), OK);
    for (const char* name : {"cup", "hpa", "vpa", "cuf", "ech"}) EXPECT_TRUE(PlainNumberForm(tigetstr(name))) << name;
    del_curterm(cur_term);
    close(null);
}

}  // namespace
