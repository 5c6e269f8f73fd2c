#include "widgets/picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int Column = 10;

// A field as Bind_Field leaves it: the cursor at the end of its text.
PictureField Bound(const std::string& picture, const std::string& text) {
    PictureField f;
    f.column = Column;
    SetPicture(f, picture);
    f.text = text;
    CursorToEnd(f);
    return f;
}

// Plays steps on the field: "~L" Left, "~R" Right, "~H" Home, "~E" End,
// "~B" Backspace, "~D" Del; any other character is typed. Returns how many
// typed characters were refused.
int Play(PictureField& f, const std::string& steps, bool insert) {
    int refused = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] != '~') {
            if (!TypeChar(f, steps[i], insert)) ++refused;
            continue;
        }
        switch (steps[++i]) {
        case 'L': CursorLeft(f); break;
        case 'R': CursorRight(f); break;
        case 'H': CursorHome(f); break;
        case 'E': CursorToEnd(f); break;
        case 'B': DeleteLeft(f); break;
        case 'D': DeleteHere(f); break;
        default: ADD_FAILURE() << "bad step " << steps[i];
        }
    }
    return refused;
}
}  // namespace

TEST(Picture, EditingTable) {
    const bool Ins = true, Ovr = false;
    struct Case {
        const char* picture;
        const char* text;
        bool insert;
        const char* steps;
        const char* wantText;
        int wantPos;
        int wantRefused;
        int wantCol = 0;  // 0: the picture has no literals, column follows the position
    } cases[] = {
        // Capital first letter; a full field refuses in insert mode, replaces the last in overwrite.
        {"!**", "", Ins, "yes", "Yes", 3, 0},
        {"!**", "", Ins, "yesx", "Yes", 3, 1},
        {"!**", "", Ovr, "yesx", "Yex", 3, 0},
        {"!!!", "", Ins, "a1z", "A1Z", 3, 0},
        {"***", "", Ins, "a1z", "a1z", 3, 0},
        // One position: a typed character replaces the whole text in either mode.
        {"#", "3", Ins, "5", "5", 1, 0},
        {"#", "3", Ovr, "5", "5", 1, 0},
        {"!", "ABC", Ins, "d", "D", 1, 0},
        // Number class.
        {"##", "", Ins, "aZ-.", "-.", 2, 2},
        {"##", "", Ins, "Ee", "Ee", 2, 0},
        {"#####", "", Ins, "x+9 0", "90", 3, 3},
        // Letter class.
        {"@", "", Ins, "1", "", 1, 1},
        {"@", "", Ins, " ", " ", 1, 0},
        {"@@@@@@", "", Ins, "a1,.:;Z", "a,.:;Z", 6, 1},
        // A text longer than the picture: the cursor sits on the last position and
        // insert-mode typing is refused until the text is shorter than the picture.
        {"##", "12345", Ins, "", "12345", 2, 0},
        {"##", "12345", Ins, "9~D~D~D9~D9", "19", 2, 2},
        {"##", "12345", Ovr, "9", "19345", 2, 0},
        // Backspace at the first position and Del after the end change nothing.
        {"***", "ab", Ins, "~H~B", "ab", 1, 0},
        {"***", "ab", Ins, "~D", "ab", 3, 0},
        {"*****", "abcd", Ins, "~L~L~B", "acd", 2, 0},
        {"*****", "abcd", Ins, "~H~D", "bcd", 1, 0},
        // Right stops just after the end of the text, and on the last position of a full field.
        {"***", "ab", Ins, "~R", "ab", 3, 0},
        {"***", "", Ins, "~R", "", 1, 0},
        {"***", "abc", Ins, "~R", "abc", 3, 0},
        {"*****", "ab", Ins, "~H~R~R~R~R", "ab", 3, 0},
        // Home then End returns to the end.
        {"*****", "abc", Ins, "~Hx~E", "xabc", 5, 0},
        // Typing in the middle inserts or overwrites.
        {"*****", "abc", Ins, "~H~Rx", "axbc", 3, 0},
        {"*****", "abc", Ovr, "~H~Rx", "axc", 3, 0},
        {"*****", "ab", Ovr, "x", "abx", 4, 0},
        // Literals are shown, never typed over, and skipped by the cursor.
        {"##/##", "", Ins, "1234", "1234", 4, 0, Column + 4},
        {"##/##", "12", Ins, "", "12", 3, 0, Column + 3},
        {"##/##", "12", Ins, "~L", "12", 2, 0, Column + 1},
        {"(#)-@", "", Ins, "7", "7", 2, 0, Column + 4},
        {"(#)-@", "", Ins, "7z~H", "7z", 1, 0, Column + 1},
        // In a full field the cursor stands on the last character, so Backspace takes the one before.
        {"(#)-@", "7z", Ins, "~B", "z", 1, 0, Column + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " \"" + c.text + "\" " + (c.insert ? "ins " : "ovr ") + c.steps);
        PictureField f = Bound(c.picture, c.text);
        EXPECT_EQ(Play(f, c.steps, c.insert), c.wantRefused);
        EXPECT_EQ(f.text.str(), c.wantText);
        EXPECT_EQ(f.cursorPos, c.wantPos);
        EXPECT_EQ(f.cursorCol, c.wantCol ? c.wantCol : Column + c.wantPos - 1);
    }
}

TEST(Picture, DisplayText) {
    struct Case { const char* picture; const char* text; const char* shown; } cases[] = {
        {"!**", "Ye", "Ye_"},
        {"!**", "", "___"},
        {"##", "12345", "12"},
        {"(##)-@", "1", "(1_)-_"},
        {"(##)-@", "12x", "(12)-x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        PictureField f = Bound(c.picture, c.text);
        EXPECT_EQ(DisplayText(f, '_'), c.shown) << c.picture << " \"" << c.text << '"';
    }
    EXPECT_EQ(CountInputPositions("(##)-@!*"), 5);
    EXPECT_EQ(CountInputPositions("abc"), 0);
}

TEST(Picture, CursorToEndStaysWithinThePicture) {
    struct Case { const char* picture; const char* text; int pos; } cases[] = {
        {"*****", "", 1}, {"*****", "ab", 3}, {"*****", "abcde", 5}, {"**", "abcdefgh", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Bound(c.picture, c.text).cursorPos, c.pos) << c.picture << ' ' << c.text;
}

TEST(Picture, PictureWithoutInputPositionsRefusesTypingSafely) {
    PictureField f = Bound("--", "");
    EXPECT_EQ(f.cursorPos, 1);
    EXPECT_EQ(Play(f, "a~R~L~H~E~B~D", true), 1);
    EXPECT_EQ(f.text.str(), "");
    EXPECT_EQ(f.cursorCol, Column);
}
