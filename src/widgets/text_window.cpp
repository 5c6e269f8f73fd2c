/*
 * Draws a framed text window over the current screen, waits for keys, then puts the screen and
 * cursor back. Both Show functions build a temporary TextWindow, whose constructor wraps the lines
 * and fixes size and position, then call Run, which blocks until a closing key. They differ in the
 * scrolls flag, which affects the hint, the wheel and whether arrow and page keys move the list.
 * Scrolling changes top_ alone, and Draw repaints the rows from it.
 */
#include "text_window.h"

#include <algorithm>

#include "pc/keyboard.h"
#include "pc/screen.h"

namespace {
constexpr int FirstRow = 3, LastRow = 23;  // the window and its shadow stay here
constexpr int FrameFore = 11, FrameBack = 0;
constexpr int TitleFore = 14, TitleBack = 1;
constexpr int TextFore = 7, TextBack = 0;
constexpr int HintFore = 15, HintBack = 0;
constexpr uint8_t ArrowUp = 0x18, ArrowDown = 0x19;

bool IsPointerMotion(Key k) {
    return k == KeyMouseUp || k == KeyMouseDown || k == KeyMouseLeft || k == KeyMouseRight;
}

class TextWindow {
public:
    TextWindow(std::string_view title, const std::vector<std::string>& source, bool scrolls)
        : scrolls_(scrolls) {
        for (const std::string& line : source) {
            if (static_cast<int>(line.size()) <= TextWindowWidth) {
                lines_.push_back(line);
                continue;
            }
            for (std::string& part : WrapText(line, TextWindowWidth, 2)) lines_.push_back(std::move(part));
        }
        title_ = std::string(title.substr(0, TextWindowWidth - 2));
        hint_ = scrolls && static_cast<int>(lines_.size()) > TextWindowRows
                    ? " Up/Down/PgUp/PgDn scroll, any other key closes "
                    : " Any key closes ";
        int width = static_cast<int>(title_.size()) + 4;
        width = std::max(width, static_cast<int>(hint_.size()) + 2);
        for (const std::string& line : lines_) width = std::max(width, static_cast<int>(line.size()));
        width = std::min(width, TextWindowWidth);
        visible_ = std::clamp(static_cast<int>(lines_.size()), 1, TextWindowRows);
        // One blank column either side of the text, inside the frame.
        x1_ = (ScreenCols - (width + 4)) / 2 + 1;
        x2_ = x1_ + width + 3;
        const int height = visible_ + 2;
        // Centres the box and its one shadow row in the 21 rows from 3 to 23. With 17 text rows
        // that is 20 in all, so y1_ is 3, y2_ is 21 and the shadow falls on row 22.
        y1_ = FirstRow + (LastRow - FirstRow + 1 - (height + 1)) / 2;
        y2_ = y1_ + height - 1;
    }

    void Run() {
        const int col = CursorCol(), row = CursorRow();
        const CursorShape shape = GetCursorShape();
        // The frame, its painted shadow to the left and below, all kept.
        const SavedRect under = SaveRect(x1_ - 1, y1_, x2_, y2_ + 1);
        SetCursorShape(CursorShape::Hidden);
        DrawFilledBox(x1_, y1_, x2_, y2_, 3, FrameFore, FrameBack);
        PaintShadow(x1_, y1_, x2_, y2_);
        if (!title_.empty()) WriteAt(x1_ + 2, y1_, " " + title_ + " ", TitleFore, TitleBack);
        if (static_cast<int>(hint_.size()) <= x2_ - x1_ - 3)
            WriteAt(x2_ - 1 - static_cast<int>(hint_.size()), y2_, hint_, HintFore, HintBack);
        Draw();
        // Over a field a paste is no key: it neither closes the window nor is typed.
        const PasteTaken noPaste(false);
        // The wheel scrolls a list; over help it does nothing, even inside a menu.
        const WheelTaken wheel(scrolls_);
        for (;;) {
            const Key k = ReadKey();
            // Skipped ahead of the scrolls_ test, so moving the mouse closes neither kind of
            // window.
            if (IsPointerMotion(k)) continue;
            if (!scrolls_) break;
            // Keeps the last page full. With 20 lines and 17 visible, last is 3, and PgDn from 0
            // asks for 17 but gets 3. For a list that fits, last is 0: the scroll keys change
            // nothing, yet still do not close it.
            const int last = std::max(0, static_cast<int>(lines_.size()) - visible_);
            int top = top_;
            if (k == KeyUp || k == KeyWheelUp) top = top_ - 1;
            else if (k == KeyDown || k == KeyWheelDown) top = top_ + 1;
            else if (k == KeyPgUp) top = top_ - visible_;
            else if (k == KeyPgDn) top = top_ + visible_;
            else break;
            top = std::clamp(top, 0, last);
            if (top != top_) {
                top_ = top;
                Draw();
            }
        }
        RestoreRect(under);
        SetCursorPos(col, row);
        SetCursorShape(shape);
    }

private:
    void Draw() {
        const int width = x2_ - x1_ - 3;
        for (int i = 0; i < visible_; ++i) {
            const size_t n = static_cast<size_t>(top_ + i);
            std::string text = n < lines_.size() ? lines_[n] : std::string();
            // Padding to the full inner width wipes what a longer line left there before the
            // scroll.
            text.resize(static_cast<size_t>(width), ' ');
            WriteAt(x1_ + 2, y1_ + 1 + i, text, TextFore, TextBack);
        }
        const bool above = top_ > 0;
        const bool below = top_ + visible_ < static_cast<int>(lines_.size());
        // The arrows replace a cell of the right border. In a one-row window both calls hit the
        // same cell, but it holds at most one line, so neither arrow is due.
        FillRect(x2_, y1_ + 1, x2_, y1_ + 1, above ? ArrowUp : 0xBA, above ? HintFore : FrameFore, FrameBack);
        FillRect(x2_, y2_ - 1, x2_, y2_ - 1, below ? ArrowDown : 0xBA, below ? HintFore : FrameFore, FrameBack);
    }

    bool scrolls_;
    std::vector<std::string> lines_;
    std::string title_, hint_;
    int visible_ = 1, top_ = 0;
    int x1_ = 1, x2_ = 1, y1_ = 1, y2_ = 1;
};
}  // namespace

// Wraps text to the columns labelWidth leaves, 58 of 70 for a width of 12, so the joined lines fit
// the window as they are. The label is padded or cut to labelWidth, which must be below 70. If
// WrapText returns no pieces, not even the label is added.
void AddLabelled(std::vector<std::string>& lines, std::string_view label, std::string_view text, int labelWidth) {
    std::string head(label);
    head.resize(static_cast<size_t>(labelWidth), ' ');
    std::vector<std::string> body = WrapText(text, TextWindowWidth - labelWidth);
    for (size_t i = 0; i < body.size(); ++i)
        lines.push_back((i == 0 ? head : std::string(static_cast<size_t>(labelWidth), ' ')) + body[i]);
}

void ShowHelpWindow(std::string_view title, const std::vector<std::string>& lines) {
    TextWindow(title, lines, false).Run();
}

void ShowListWindow(std::string_view title, const std::vector<std::string>& lines) {
    TextWindow(title, lines, true).Run();
}
