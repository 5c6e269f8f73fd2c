#include "text_window.h"

#include <algorithm>
#include <cstdlib>

#include "pc/keyboard.h"
#include "pc/screen.h"

namespace {
constexpr int FirstRow = 3, LastRow = 23;  // the window and its shadow stay here
constexpr int FrameFore = 11, FrameBack = 0;
constexpr int TitleFore = 14, TitleBack = 1;
constexpr int TextFore = 7, TextBack = 0;
constexpr int HintFore = 15, HintBack = 0;
constexpr int BarFore = 15, BarBack = 4;  // as the menus' bar
constexpr uint8_t ArrowUp = 0x18, ArrowDown = 0x19;

bool IsPointerMotion(Key k) {
    return k == KeyMouseUp || k == KeyMouseDown || k == KeyMouseLeft || k == KeyMouseRight;
}

class TextWindow {
public:
    // A list without a bar: each source line an entry, wrapped to the window.
    TextWindow(std::string_view title, const std::vector<std::string>& source, bool scrolls)
        : title_(title.substr(0, TextWindowWidth - 2)), scrolls_(scrolls) {
        std::vector<ListEntry> entries;
        for (const std::string& line : source) {
            ListEntry e;
            if (static_cast<int>(line.size()) <= TextWindowWidth) e.lines.push_back(line);
            else e.lines = WrapText(line, TextWindowWidth, 2);
            entries.push_back(std::move(e));
        }
        SetEntries(std::move(entries));
    }
    // A list whose choosable entries take a bar.
    TextWindow(std::string_view title, std::vector<ListEntry> entries, std::string_view barHint)
        : title_(title.substr(0, TextWindowWidth - 2)), barHint_(barHint), scrolls_(true) {
        SetEntries(std::move(entries));
    }

    // Runs until a key closes the window; del, where given, is called with
    // the bar's entry on Del and returns the entries to show from then on.
    void Run(const std::function<std::vector<ListEntry>(size_t)>& del = nullptr) {
        const int col = CursorCol(), row = CursorRow();
        const CursorShape shape = GetCursorShape();
        SetCursorShape(CursorShape::Hidden);
        Open();
        // Over a field a paste is no key: it neither closes the window nor is typed.
        const PasteTaken noPaste(false);
        // The wheel scrolls a list; over help it does nothing, even inside a menu.
        const WheelTaken wheel(scrolls_);
        for (;;) {
            const Key k = ReadKey();
            if (IsPointerMotion(k)) continue;
            if (!scrolls_) break;
            if (HasBar() ? !BarKey(k, del) : !ScrollKey(k)) break;
        }
        RestoreRect(under_);
        SetCursorPos(col, row);
        SetCursorShape(shape);
    }

private:
    void SetEntries(std::vector<ListEntry> entries) {
        entries_ = std::move(entries);
        lines_.clear();
        entryOf_.clear();
        first_.clear();
        for (size_t e = 0; e < entries_.size(); ++e) {
            first_.push_back(static_cast<int>(lines_.size()));
            for (const std::string& line : entries_[e].lines) {
                lines_.push_back(line.substr(0, TextWindowWidth));
                entryOf_.push_back(e);
            }
        }
        first_.push_back(static_cast<int>(lines_.size()));
        bar_ = -1;
        for (size_t e = 0; e < entries_.size(); ++e)
            if (entries_[e].choosable) {
                bar_ = static_cast<int>(e);
                break;
            }
        if (HasBar()) hint_ = " " + barHint_ + " ";
        else if (scrolls_ && static_cast<int>(lines_.size()) > TextWindowRows)
            hint_ = " Up/Down/PgUp/PgDn scroll, any other key closes ";
        else hint_ = " Any key closes ";
        int width = static_cast<int>(title_.size()) + 4;
        width = std::max(width, static_cast<int>(hint_.size()) + 2);
        for (const std::string& line : lines_) width = std::max(width, static_cast<int>(line.size()));
        width = std::min(width, TextWindowWidth);
        visible_ = std::clamp(static_cast<int>(lines_.size()), 1, TextWindowRows);
        top_ = 0;
        // One blank column either side of the text, inside the frame.
        x1_ = (ScreenCols - (width + 4)) / 2 + 1;
        x2_ = x1_ + width + 3;
        const int height = visible_ + 2;
        y1_ = FirstRow + (LastRow - FirstRow + 1 - (height + 1)) / 2;
        y2_ = y1_ + height - 1;
    }

    bool HasBar() const { return bar_ >= 0; }
    int LastTop() const { return std::max(0, static_cast<int>(lines_.size()) - visible_); }

    void Open() {
        // The frame, its painted shadow to the left and below, all kept.
        under_ = SaveRect(x1_ - 1, y1_, x2_, y2_ + 1);
        DrawFilledBox(x1_, y1_, x2_, y2_, 3, FrameFore, FrameBack);
        PaintShadow(x1_, y1_, x2_, y2_);
        if (!title_.empty()) WriteAt(x1_ + 2, y1_, " " + title_ + " ", TitleFore, TitleBack);
        if (static_cast<int>(hint_.size()) <= x2_ - x1_ - 3)
            WriteAt(x2_ - 1 - static_cast<int>(hint_.size()), y2_, hint_, HintFore, HintBack);
        Draw();
    }

    bool ScrollKey(Key k) {
        int top = top_;
        if (k == KeyUp || k == KeyWheelUp) top = top_ - 1;
        else if (k == KeyDown || k == KeyWheelDown) top = top_ + 1;
        else if (k == KeyPgUp) top = top_ - visible_;
        else if (k == KeyPgDn) top = top_ + visible_;
        else return false;
        top = std::clamp(top, 0, LastTop());
        if (top != top_) {
            top_ = top;
            Draw();
        }
        return true;
    }

    // The next choosable entry from from in direction (+1 or -1); from itself at the end.
    int Next(int from, int direction) const {
        for (int e = from + direction; e >= 0 && e < static_cast<int>(entries_.size()); e += direction)
            if (entries_[static_cast<size_t>(e)].choosable) return e;
        return from;
    }
    // A page on: the farthest choosable entry that starts less than a page
    // from the bar, and at least the next one.
    int Page(int direction) const {
        int at = Next(bar_, direction);
        for (;;) {
            const int next = Next(at, direction);
            if (next == at || std::abs(first_[static_cast<size_t>(next)] - first_[static_cast<size_t>(bar_)]) >= visible_)
                return at;
            at = next;
        }
    }
    int Edge(bool last) const {
        int at = bar_;
        for (size_t e = 0; e < entries_.size(); ++e)
            if (entries_[e].choosable) {
                at = static_cast<int>(e);
                if (!last) break;
            }
        return at;
    }

    bool BarKey(Key k, const std::function<std::vector<ListEntry>(size_t)>& del) {
        int bar = bar_;
        if (k == KeyUp || k == KeyWheelUp) bar = Next(bar_, -1);
        else if (k == KeyDown || k == KeyWheelDown) bar = Next(bar_, 1);
        else if (k == KeyPgUp) bar = Page(-1);
        else if (k == KeyPgDn) bar = Page(1);
        else if (k == KeyHome) bar = Edge(false);
        else if (k == KeyEnd) bar = Edge(true);
        else if (int col, row; k == KeyMouseLeftButton && LastClickCell(col, row)) {
            const int line = top_ + row - (y1_ + 1);
            if (col <= x1_ || col >= x2_ || row <= y1_ || row >= y2_ || line < 0 ||
                line >= static_cast<int>(lines_.size()) || !entries_[entryOf_[static_cast<size_t>(line)]].choosable)
                return false;
            bar = static_cast<int>(entryOf_[static_cast<size_t>(line)]);
        } else if (k == KeyDel && del) {
            // The list as it stands after that one; the bar stays in its place.
            int ordinal = 0;
            for (int e = 0; e < bar_; ++e) ordinal += entries_[static_cast<size_t>(e)].choosable ? 1 : 0;
            std::vector<ListEntry> now = del(static_cast<size_t>(bar_));
            RestoreRect(under_);
            SetEntries(std::move(now));
            for (int n = 0; n < ordinal && Next(bar_, 1) != bar_; ++n) bar_ = Next(bar_, 1);
            ShowBar();
            Open();
            return true;
        } else {
            return false;
        }
        if (bar != bar_) {
            bar_ = bar;
            ShowBar();
            Draw();
        }
        return true;
    }

    // Scrolled so that the bar's lines show; at the first and the last entry
    // whatever stands before or after them shows too.
    void ShowBar() {
        if (!HasBar()) return;
        const int from = first_[static_cast<size_t>(bar_)], to = first_[static_cast<size_t>(bar_) + 1] - 1;
        if (bar_ == Edge(false)) top_ = 0;
        if (bar_ == Edge(true)) top_ = LastTop();
        if (from < top_) top_ = from;
        if (to >= top_ + visible_) top_ = to - visible_ + 1;
        top_ = std::clamp(top_, 0, LastTop());
    }

    void Draw() {
        const int width = x2_ - x1_ - 3;
        for (int i = 0; i < visible_; ++i) {
            const size_t n = static_cast<size_t>(top_ + i);
            std::string text = n < lines_.size() ? lines_[n] : std::string();
            text.resize(static_cast<size_t>(width), ' ');
            const bool barred = HasBar() && n < lines_.size() && static_cast<int>(entryOf_[n]) == bar_;
            // The bar takes the blank columns either side of the text too.
            WriteAt(x1_ + 1, y1_ + 1 + i, " " + text + " ", barred ? BarFore : TextFore, barred ? BarBack : TextBack);
        }
        const bool above = top_ > 0;
        const bool below = top_ + visible_ < static_cast<int>(lines_.size());
        FillRect(x2_, y1_ + 1, x2_, y1_ + 1, above ? ArrowUp : 0xBA, above ? HintFore : FrameFore, FrameBack);
        FillRect(x2_, y2_ - 1, x2_, y2_ - 1, below ? ArrowDown : 0xBA, below ? HintFore : FrameFore, FrameBack);
    }

    std::string title_, barHint_, hint_;
    bool scrolls_;
    std::vector<ListEntry> entries_;
    std::vector<std::string> lines_;
    std::vector<size_t> entryOf_;  // the entry each line belongs to
    std::vector<int> first_;       // each entry's first line, and one past the last
    int bar_ = -1;                 // the entry under the bar; -1 for none
    int visible_ = 1, top_ = 0;
    int x1_ = 1, x2_ = 1, y1_ = 1, y2_ = 1;
    SavedRect under_;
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

void ShowChoiceList(std::string_view title, std::vector<ListEntry> entries, std::string_view barHint,
                    const std::function<std::vector<ListEntry>(size_t)>& del) {
    TextWindow(title, std::move(entries), barHint).Run(del);
}
