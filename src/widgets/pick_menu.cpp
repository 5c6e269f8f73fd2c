#include "pick_menu.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pc/keyboard.h"
#include "pc/screen.h"

namespace {

constexpr uint8_t UpperHalfBlock = 0xDF;
constexpr uint8_t HorizontalLine = 0xC4;

// Styles 1 to 4 need two border columns, style 5 has just a shadow column, and styles 6 to 9 need
// both borders and the shadow.
int FrameColsOf(int style) {
    if (style == 0) return 0;
    if (style <= 4) return 2;
    if (style == 5) return 1;
    return 3;
}

// For style 5 the two rows are the top bar and the shadow; the line under its headings is counted
// in HeadRows by LayOutMenu instead.
int FrameRowsOf(int style) {
    if (style == 0) return 0;
    if (style <= 5) return 2;
    return 3;
}

// The text put in front of item n.
std::string Prefix(int style, int n, int count) {
    switch (style) {
    case 1: return std::to_string(n) + ".";
    case 2: return std::string(1, static_cast<char>('A' + n - 1)) + ".";
    case 3:
        // With exactly ten items the prefixes are padded to four characters, "F1  " beside "F10 ",
        // so that the item texts line up.
        if (count != 10) return "F" + std::to_string(n) + ".";
        return n < 10 ? "F" + std::to_string(n) + "  " : "F10 ";
    default: return {};
    }
}

// Index of the item's hot letter (its first character in A..Z), or -1.
int HotLetterAt(const MenuText& item) {
    for (int i = 0; i < item.size(); ++i)
        if (item.ch[i] >= 'A' && item.ch[i] <= 'Z') return i;
    return -1;
}

// Where item n's text starts.
void ItemPlace(const PickMenu& m, const MenuLayout& lay, int n, int& x, int& y) {
    // Items run row by row, so a multiple of the column count belongs to the last column: with 3
    // columns, item 5 is column 2 of row 2 and item 6 is column 3 of row 2. LayOutMenu must have
    // raised Columns to at least 1, or this divides by zero.
    const int cols = m.Columns;
    const int c = n % cols == 0 ? cols : n % cols;
    const int r = n / cols + (n % cols != 0 ? 1 : 0);
    // Each cell is one lead blank plus CellWidth characters, and x is the first character after
    // the blank. With Left 10, Margin 5, a frame and CellWidth 8, the columns start at 17 and 26.
    x = m.Left + m.Margin + (lay.CellWidth + 1) * (c - 1) + 1 + (m.BoxStyle != 0 ? 1 : 0);
    y = m.Top + r + lay.HeadRows - (m.BoxStyle == 0 ? 1 : 0);
}

// The item whose bar covers the cell, or 0.
int ItemAt(const PickMenu& m, const MenuLayout& lay, int col, int row) {
    for (int n = 1; n <= m.ItemCount && n <= MaxMenuItems; ++n) {
        int x, y;
        ItemPlace(m, lay, n, x, y);
        // The bar includes the lead blank at x - 1, so neighbouring cells meet without gap or
        // overlap and a click on the blank counts for the item to its right.
        if (row == y && col >= x - 1 && col <= x + lay.CellWidth - 1) return n;
    }
    return 0;
}

void DrawItem(const PickMenu& m, const MenuLayout& lay, int n, bool highlighted) {
    if (n < 1 || n > MaxMenuItems) return;  // never read past the item array
    int x, y;
    ItemPlace(m, lay, n, x, y);
    const MenuText& item = m.Items[n];
    // The lead blank is filled rather than written so that a menu pushed to
    // column 0 cannot spill onto the previous row outside its window.
    if (highlighted) {
        // LayOutMenu has padded the text to CellWidth, so this one write colours the whole bar and
        // the plain write below wipes it again.
        WriteAt(x, y, item.str(), m.HotFore, m.BarBack);
        FillRect(x - 1, y, x - 1, y, ' ', m.BorderFore, m.BarBack);
        return;
    }
    WriteAt(x, y, item.str(), m.TextFore, m.TextBack);
    FillRect(x - 1, y, x - 1, y, ' ', m.TextFore, m.TextBack);
    // The hot letter is written over the plain text, so it must come second; the highlighted item
    // needs no such pass because its whole text is already in HotFore.
    if (m.PrefixStyle == 4) {
        if (int i = HotLetterAt(item); i >= 0)
            WriteAt(x + i, y, std::string(1, static_cast<char>(item.ch[i])), m.HotFore, m.TextBack);
    }
}

void DrawHeading(const PickMenu& m, const MenuLayout& lay, const MenuText& text, int row) {
    // A text narrower than the box is centred: Left 10 and Right 39 give width 30, so 10
    // characters start at column 20. A longer one starts at Left and is not shortened here.
    const int width = lay.Right - m.Left + 1;
    const int x = text.size() < width ? m.Left + (width - text.size()) / 2 : m.Left;
    WriteAt(x, row, text.str(), m.HotFore, m.TextBack);
}

// Opens the window (or paints the rectangle directly) and draws frame,
// headings and items. Returns whether a window was opened.
bool DrawMenu(const PickMenu& m, const MenuLayout& lay, bool inWindow, int pick) {
    const int style = m.BoxStyle;
    const int left = m.Left, top = m.Top, right = lay.Right, bottom = lay.Bottom;
    bool opened = false;
    if (inWindow) {
        // Styles 6 to 9 are looks 1 to 4 with a shadow and style 5 draws its own lines, so the
        // window gets look 0 for it; the shadow is asked for separately.
        const int look = style >= 6 ? style - 5 : (style == 5 ? 0 : style);
        opened = OpenWindow(left, top, right, bottom, look, m.TextFore, m.TextBack, style >= 5);
    }
    if (!opened) {
        FillRect(left, top, right, bottom, ' ', m.TextFore, m.TextBack);
        // Without a window the shadow is painted by hand, down the left side and along the bottom,
        // each shifted by one cell. At Left 1 there is no column for it, so it is left out.
        if (style >= 5 && left > 1) {
            FillRect(left - 1, top + 1, left - 1, bottom + 1, ' ', m.TextFore, 0);
            FillRect(left, bottom + 1, right - 2, bottom + 1, ' ', m.TextFore, 0);
        }
    }

    if (style >= 1 && style <= 4) {
        DrawBorder(left, top, right, bottom, style, m.BorderFore, m.TextBack);
    } else if (style >= 6) {
        DrawBorder(left, top, right, bottom, style - 5, m.BorderFore, m.TextBack);
    } else if (style == 5) {
        FillRect(left, top, right, top, UpperHalfBlock, m.BorderFore, m.TextBack);
        const int line = top + lay.HeadRows - 1;
        FillRect(left, line, right, line, HorizontalLine, m.BorderFore, m.TextBack);
    }

    const int headRow = style == 0 ? top : top + 1;
    if (!m.Heading.empty()) DrawHeading(m, lay, m.Heading, headRow);
    // Outside style 5, HeadRows 2 means one heading and a blank row, so a lone subheading takes
    // the heading's row; with both present HeadRows is 3 and it goes one row lower.
    if (!m.SubHeading.empty()) DrawHeading(m, lay, m.SubHeading, headRow + (lay.HeadRows != 2 ? 1 : 0));

    // The bar is painted last, over the plain item. A pick outside 1 to MaxMenuItems is ignored by
    // DrawItem, which leaves the menu without a bar.
    for (int n = 1; n <= m.ItemCount; ++n) DrawItem(m, lay, n, false);
    DrawItem(m, lay, pick, true);
    return opened;
}

}  // namespace

// Call this before filling in a menu, since it overwrites headings, colours and hooks. Of the
// items just the first is cleared; the others keep their text, hidden by ItemCount 0.
void Default_Menu(PickMenu& menu) {
    const bool mono = IsMonochrome();
    menu.Heading = "";
    menu.SubHeading = "";
    menu.Items[1] = "";
    menu.ItemCount = 0;
    menu.Columns = 1;
    menu.PrefixStyle = 1;
    menu.Left = 0;
    menu.Top = 0;
    menu.BoxStyle = 5;
    menu.HotFore = 15;
    menu.BarBack = mono ? 0 : 4;
    menu.TextFore = 7;
    menu.TextBack = mono ? 0 : 1;
    menu.BorderFore = mono ? 15 : 12;
    menu.Margin = 5;
    menu.AllowEsc = true;
    menu.KeyHook = nullptr;
    menu.HelpHook = nullptr;
}

namespace {

// Settings out of range made sound: a count the record holds, a column,
// a prefix style the count allows, a known box style.
void CorrectSettings(PickMenu& m) {
    // More items than the record holds would read past it.
    m.ItemCount = std::min<int16_t>(m.ItemCount, MaxMenuItems);
    const int count = m.ItemCount;
    if (m.Columns == 0) m.Columns = 1;
    if (count == 10 && m.PrefixStyle == 1) m.PrefixStyle = 3;
    if (count > 10 && (m.PrefixStyle == 1 || m.PrefixStyle == 3)) m.PrefixStyle = 2;
    if (m.PrefixStyle > 4 || count > 26) m.PrefixStyle = 0;
    if (m.BoxStyle > 9) m.BoxStyle = 0;
}

// Puts each item's prefix in front of it; the text type keeps the first 40
// characters. Returns the widest item's width.
uint8_t PrefixItems(PickMenu& m) {
    const int count = m.ItemCount;
    for (int n = 1; n <= count; ++n) m.Items[n] = Prefix(m.PrefixStyle, n, count) + m.Items[n].str();
    uint8_t cellWidth = 0;
    for (int n = 1; n <= count; ++n) cellWidth = std::max<uint8_t>(cellWidth, static_cast<uint8_t>(m.Items[n].size()));
    return cellWidth;
}

// The width of a cell once the columns fit in avail: the cells narrowed a
// little, else columns dropped.
uint8_t FitColumns(PickMenu& m, uint8_t cellWidth, int avail) {
    if (m.Columns * (cellWidth + 1) > avail) {
        if (m.Columns * (cellWidth - 2) <= avail) {
            cellWidth = static_cast<uint8_t>(avail / m.Columns - 1);
        } else {
            while (m.Columns > 0 && m.Columns * (cellWidth + 1) > avail) --m.Columns;
            if (m.Columns == 0) {
                m.Columns = 1;
                cellWidth = static_cast<uint8_t>(avail - 1);
            }
        }
    }
    return cellWidth;
}

// Every item cut or padded with blanks to the cell's width.
void PadItems(PickMenu& m, uint8_t cellWidth) {
    for (int n = 1; n <= m.ItemCount; ++n) {
        std::string s = m.Items[n].str();
        s.resize(cellWidth, ' ');
        m.Items[n] = s;
    }
}

// Across: the width, and the left and right edges, pulled back onto the screen.
void PlaceAcross(PickMenu& m, MenuLayout& lay) {
    const int width = 2 * m.Margin + m.Columns * (lay.CellWidth + 1) + lay.FrameCols;
    if (m.Left == 0) m.Left = static_cast<uint8_t>((80 - width) / 2);
    int right;
    if (m.Left + width < 80) {
        right = m.Left + width;
    } else {
        right = 80;
        m.Left = static_cast<uint8_t>(81 - width);
    }
    lay.Width = static_cast<int16_t>(width);
    lay.Right = static_cast<int16_t>(right);
}

// The rows above the items: the headings, a blank row under them, and the
// bar line of style 5.
int HeadRowsOf(const PickMenu& m) {
    int headRows = (m.Heading.empty() ? 0 : 1) + (m.SubHeading.empty() ? 0 : 1);
    if (headRows > 0) ++headRows;
    if (m.BoxStyle == 5) ++headRows;
    return headRows;
}

// Down: the height, cut to the screen with the items that no longer fit,
// and the top and bottom edges, pulled back onto the screen.
void PlaceDown(PickMenu& m, MenuLayout& lay) {
    const int count = m.ItemCount;
    const int style = m.BoxStyle;
    const int rows = count / m.Columns + (count % m.Columns != 0 ? 1 : 0);
    const int frameRows = lay.FrameRows;
    const int headRows = HeadRowsOf(m);
    int height = frameRows + rows + headRows + (headRows > 0 ? 1 : 0);

    const int screenRows = ScreenRows();
    if (height > screenRows) {
        m.ItemCount = static_cast<int16_t>(m.Columns * (screenRows - frameRows - headRows) -
                                           (headRows > 0 ? m.Columns : 0));
        height = screenRows;
    }

    if (m.Top == 0) m.Top = static_cast<uint8_t>((screenRows - height) / 2 + 1);
    int bottom;
    if (m.Top + height - 1 <= screenRows) {
        bottom = style >= 5 ? m.Top + height - 2 : m.Top + height - 1;
    } else {
        bottom = style >= 5 ? screenRows - 1 : screenRows;
        m.Top = static_cast<uint8_t>(screenRows - height);
    }
    lay.HeadRows = static_cast<int16_t>(headRows);
    lay.Height = static_cast<int16_t>(height);
    lay.Bottom = static_cast<int16_t>(bottom);
}

}  // namespace

MenuLayout LayOutMenu(PickMenu& m) {
    CorrectSettings(m);
    const uint8_t widest = PrefixItems(m);
    MenuLayout lay;
    lay.FrameCols = static_cast<int16_t>(FrameColsOf(m.BoxStyle));
    lay.FrameRows = static_cast<int16_t>(FrameRowsOf(m.BoxStyle));
    lay.CellWidth = FitColumns(m, widest, 79 - 2 * m.Margin - lay.FrameCols);
    PadItems(m, lay.CellWidth);
    PlaceAcross(m, lay);
    PlaceDown(m, lay);
    lay.Left = m.Left;
    lay.Top = m.Top;
    lay.Columns = m.Columns;
    lay.ItemCount = m.ItemCount;
    return lay;
}

// Expects pick within 1 to count and at least one column. Letters and wheel keys are folded first
// so that the cases below see a single form of each.
MenuStep NextPick(Key key, int pick, int columns, int count, int style, std::string_view hotLetters) {
    using K = MenuStep::Kind;
    const int cols = columns;
    if (key >= 'a' && key <= 'z') key = static_cast<Key>(key - 'a' + 'A');
    if (key == KeyWheelUp) key = KeyUp;
    if (key == KeyWheelDown) key = KeyDown;
    switch (key) {
    case KeyNull: return {K::HookEnd, pick};
    // Down from the last item of a column goes to the top of the next one: with 3 columns and 7
    // items, 5 goes to 5 % 3 + 1 = 3, and 6 goes to 1. In a single column this is the first item.
    case KeyDown: return {K::Move, pick + cols > count ? pick % cols + 1 : pick + cols};
    case KeyUp: {
        if (pick - cols >= 1) return {K::Move, pick - cols};
        // Round to the same column's last item.
        const int p = cols * (count / cols) - cols + pick - 1;
        // With 3 columns and 7 items, Up from 2 gives p = 4 and lands on 7, while Up from 1 gives
        // p = 3 and lands on 6. Down takes both back to where they came from.
        return {K::Move, p + cols <= count ? p + cols : p};
    }
    case KeyRight:
    case ' ': return {K::Move, pick + 1 > count ? 1 : pick + 1};
    case KeyLeft: return {K::Move, pick - 1 == 0 ? count : pick - 1};
    case KeyHome: return {K::Move, 1};
    case KeyEnd: return {K::Move, count};
    // The mouse stops at the edges.
    case KeyMouseDown: return pick + cols <= count ? MenuStep{K::Move, pick + cols} : MenuStep{K::Stay, pick};
    case KeyMouseUp: return pick - cols >= 1 ? MenuStep{K::Move, pick - cols} : MenuStep{K::Stay, pick};
    case KeyMouseRight:
        // An item whose number divides by the column count ends its row, so the mouse does not
        // carry the bar on into the next row.
        return pick + 1 <= count && pick % cols != 0 ? MenuStep{K::Move, pick + 1} : MenuStep{K::Stay, pick};
    case KeyMouseLeft:
        return pick - 1 >= 1 && pick % cols != 1 ? MenuStep{K::Move, pick - 1} : MenuStep{K::Stay, pick};
    case KeyEnter:
    case KeyMouseLeftButton: return {K::Accept, pick};
    case KeyEsc:
    case KeyMouseRightButton: return {K::Escape, count};
    default: break;
    }
    if (key >= KeyF1 && key <= KeyF10) {
        const int n = key - KeyF1 + 1;
        if (style == 3 && n <= count) return {K::Choose, n};
    } else if (key >= '0' && key <= '9') {
        const int d = key - '0';
        // Digits also work beside F-key prefixes. Zero is refused, so the tenth item of such a
        // menu needs F10 or the bar.
        if ((style == 1 || style == 3) && d >= 1 && d <= count) return {K::Choose, d};
    } else if (key >= 'A' && key <= 'Z') {
        if (style == 2 && key - 'A' + 1 <= count) return {K::Choose, key - 'A' + 1};
        if (style == 4) {
            // From the bar onwards, then round from the first item.
            for (int i = 0; i < count; ++i) {
                // The search includes the bar's own item: on item 4 of 5 the order is 4, 5, 1, 2,
                // 3, and the first match ends the menu.
                const int n = (pick - 1 + i) % count + 1;
                if (static_cast<size_t>(n - 1) < hotLetters.size() && hotLetters[n - 1] == key) return {K::Choose, n};
            }
        }
    }
    return {K::Stay, pick};
}

namespace {

// Item n's hot letter at [n - 1]; 0 where an item has none.
std::string HotLettersOf(const PickMenu& m) {
    const int count = m.ItemCount;
    std::string hot(static_cast<size_t>(count), '\0');
    for (int n = 1; n <= count && n <= MaxMenuItems; ++n)
        if (const int at = HotLetterAt(m.Items[n]); at >= 0) hot[n - 1] = static_cast<char>(m.Items[n].ch[at]);
    return hot;
}

// A menu on the screen, taking keys until one ends it.
class OpenMenu {
public:
    OpenMenu(const PickMenu& m, const MenuLayout& lay, int16_t& pick)
        : m_(m), lay_(lay), pick_(pick), hot_(HotLettersOf(m)) {}

    // Reads keys until the menu ends; returns its code.
    int16_t Run() {
        for (;;) {
            Key key = ReadKey();
            if (m_.KeyHook) m_.KeyHook(key, pick_, hookCode_);
            if (const std::optional<int16_t> code = Take(key)) return *code;
        }
    }

private:
    // What the key does; the menu's code where it ends the menu.
    std::optional<int16_t> Take(Key key) {
        // F1's help and a click that says where it landed.
        if (key == KeyF1 && m_.PrefixStyle != 3 && m_.HelpHook) {
            m_.HelpHook(pick_);
            return std::nullopt;
        }
        if (int col, row; key == KeyMouseLeftButton && LastClickCell(col, row)) return Click(col, row);
        return Step(NextPick(key, pick_, m_.Columns, m_.ItemCount, m_.PrefixStyle, hot_));
    }

    // A click on an item picks it; one elsewhere does nothing.
    std::optional<int16_t> Click(int col, int row) {
        const int n = ItemAt(m_, lay_, col, row);
        if (n == 0) return std::nullopt;
        MoveTo(n);
        return 0;
    }

    std::optional<int16_t> Step(const MenuStep& step) {
        switch (step.kind) {
        case MenuStep::Kind::Stay: break;
        case MenuStep::Kind::Move: MoveTo(step.pick); break;
        case MenuStep::Kind::Choose: MoveTo(step.pick); return 0;
        case MenuStep::Kind::Accept: return 0;
        case MenuStep::Kind::Escape:
            if (m_.AllowEsc) return 1;
            MoveTo(step.pick);
            break;
        case MenuStep::Kind::HookEnd: return hookCode_;
        }
        return std::nullopt;
    }

    // Every bar move redraws the old item first, even when it stays put.
    void MoveTo(int n) {
        DrawItem(m_, lay_, pick_, false);
        pick_ = static_cast<int16_t>(n);
        DrawItem(m_, lay_, pick_, true);
    }

    const PickMenu& m_;
    const MenuLayout& lay_;
    int16_t& pick_;
    const std::string hot_;
    int16_t hookCode_ = 0;  // what the KeyHook leaves when it ends the menu
};

}  // namespace

void Show_Menu(PickMenu menu, bool InWindow, int16_t& Pick, int16_t& Code) {
    const MenuLayout lay = LayOutMenu(menu);
    const bool opened = DrawMenu(menu, lay, InWindow, Pick);

    SetMouseThreshold(2);
    const CursorShape shape = GetCursorShape();
    SetCursorShape(CursorShape::Hidden);

    OpenMenu shown(menu, lay, Pick);
    const WheelTaken wheel(true);  // Up and Down here
    const int16_t result = shown.Run();

    SetCursorShape(shape);
    if (opened) CloseWindow();
    Code = result;
}
