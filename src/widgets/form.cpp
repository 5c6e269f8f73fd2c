#include "form.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "os/program.h"
#include "pc/screen.h"

namespace {
constexpr int MaxTables = 10;

struct Engine {
    std::array<std::unique_ptr<FieldTable>, MaxTables + 1> tables;  // 1..tableCount
    int tableCount = 0;
    bool tablesCreated = false;
    int currentTable = 1;
};
Engine engine;

// The one help line on screen and the cells it covers.
struct HelpLine {
    bool shown = false;
    std::vector<SavedRect> under;
};
HelpLine help;

// A programming error of the caller: say so, wait for a key, stop.
[[noreturn]] void Fail(const std::string& message) {
    WriteAt(1, 12, std::string_view(message).substr(0, 80), 0, 7);
    WaitForKey();
    Halt(10);
}

[[noreturn]] void OutOfMemory(size_t recordSize) {
    Fail("Error 2 : Insufficient Memory on Heap. Available " + std::to_string(TheDevice().FreeMemory()) +
         ". Required " + std::to_string(recordSize));
}

bool TableExists() {
    return engine.tablesCreated && engine.currentTable >= 1 && engine.currentTable <= engine.tableCount &&
           engine.tables[engine.currentTable];
}

FieldTable& Table() {
    if (!TableExists()) Fail("Error 14 : call Create_Tables or Create_Fields first");
    return *engine.tables[engine.currentTable];
}

FieldTable& TableWithFields() {
    FieldTable& t = Table();
    if (!t.fieldsCreated) Fail("Error 3 : Field operation not allowed before before Create_Fields");
    return t;
}

FieldRecord& Field(int id) {
    FieldTable& t = TableWithFields();
    if (id < 1 || id > t.fieldCount) Fail("Error 4 : Field ID: " + std::to_string(id) + " out of range");
    return *t.fields[id];
}

void Beep(const FieldTable& t) {
    if (t.beepEnabled) Tone(750, 150);
}

void Draw(const FieldTable& t, const FieldRecord& f, bool active) {
    std::string shown = DisplayText(f.edit, t.pad);
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    WriteAt(f.edit.column, f.row, shown, active ? t.activeFore : t.inactiveFore,
            active ? t.activeBack : t.inactiveBack);
}

void PlaceCursor(const FieldRecord& f) { SetCursorPos(f.edit.cursorCol, f.row); }

void ShowInsertMode(bool insert) { SetCursorShape(insert ? CursorShape::Underline : CursorShape::FullBlock); }

void Store(FieldRecord& f) {
    if (f.variable) *f.variable = f.edit.text.str();
}

void Load(FieldRecord& f) {
    if (f.variable) f.edit.text = f.variable->str();
    CursorToEnd(f.edit);
}

void RemoveHelp() {
    if (!help.shown) return;
    for (const SavedRect& r : help.under) RestoreRect(r);
    help = HelpLine{};
}

void ShowHelp(const FieldTable& t, FieldRecord& f) {
    if (f.helpColumn > 80) return;
    RemoveHelp();
    const int len = f.helpText.size();
    if (f.helpColumn == 0) f.helpColumn = std::max(1, (80 - len) / 2);
    // A text that runs past column 80 continues on the next row.
    const int last = f.helpColumn + len - 1;
    help.under.push_back(SaveRect(f.helpColumn, f.helpRow, std::min(last, 80), f.helpRow));
    if (last > 80 && f.helpRow < ScreenRows()) help.under.push_back(SaveRect(1, f.helpRow + 1, last - 80, f.helpRow + 1));
    help.shown = true;
    WriteAt(f.helpColumn, f.helpRow, f.helpText.str(), t.helpFore, t.helpBack);
}

void Enter(const FieldTable& t, FieldRecord& f) {
    Draw(t, f, true);
    ShowHelp(t, f);
    PlaceCursor(f);
}

// Leaves the current field towards neighbour id target; true when that ends the run.
bool MoveTo(FieldTable& t, int target) {
    FieldRecord& from = *t.fields[t.currentField];
    Store(from);
    Draw(t, from, false);
    RemoveHelp();
    if (target == 0) return true;
    t.currentField = target;
    Enter(t, *t.fields[target]);
    return false;
}

void ClearField(FieldRecord& f) {
    f.edit.text = "";
    Store(f);
    CursorToEnd(f.edit);
}

void EraseAll(FieldTable& t) {
    Beep(t);
    static const std::string question = "Erase all entries!  Are you sure? (Y/N)";
    const std::string line = std::string(20, ' ') + question + std::string(21, ' ');
    const SavedRect under = SaveRect(1, t.promptRow, 80, t.promptRow);
    WriteAt(1, t.promptRow, line, t.helpFore, t.helpBack);
    // The question shares its row with the status line: that waits until
    // the answer, so the question stays readable. And it can erase all, so
    // nothing typed before it was seen answers it.
    Key answer;
    {
        const IdleHookPaused paused;
        answer = ReadFreshKey();
    }
    RestoreRect(under);
    if (answer != 'Y' && answer != 'y') return;
    for (int id = 1; id <= t.fieldCount; ++id) ClearField(*t.fields[id]);
    Display_Fields();
    // Field 1 becomes current without being entered: the old help line stays.
    t.currentField = 1;
}

// The field whose picture covers the cell, or 0.
int FieldAt(const FieldTable& t, int col, int row) {
    for (int id = 1; id <= t.fieldCount; ++id) {
        const FieldRecord* f = t.fields[id].get();
        if (f && f->row == row && col >= f->edit.column && col < f->edit.column + f->edit.picture.size()) return id;
    }
    return 0;
}

// The cursor on the clicked column, or as near it as the text allows.
void CursorToColumn(PictureField& f, int col) {
    CursorHome(f);
    for (int before = -1; f.cursorCol < col && f.cursorCol != before;) {
        before = f.cursorCol;
        CursorRight(f);
    }
}

// F1 and a click that says where it landed; true when the key
// was one of them. A click on a field moves there as a move does.
bool ExtraKey(FieldTable& t, Key key) {
    FieldRecord& f = *t.fields[t.currentField];
    if (key == KeyF1 && f.help) {
        const std::function<void()> help = f.help;
        help();
        return true;
    }
    int col, row;
    if (key != KeyMouseLeftButton || !LastClickCell(col, row)) return false;
    const int id = FieldAt(t, col, row);
    if (id == 0) return true;
    if (id != t.currentField) {
        Store(f);
        Draw(t, f, false);
        RemoveHelp();
        t.currentField = id;
    }
    FieldRecord& target = *t.fields[id];
    CursorToColumn(target.edit, col);
    Enter(t, target);
    return true;
}

// The field a paste has filled to its end.
struct {
    const FieldTable* table = nullptr;
    int field = 0;
    int paste = 0;
} filledBy;

// Handles one key of a run; true when the run is finished.
bool HandleKey(FieldTable& t, Key key) {
    FieldRecord& f = *t.fields[t.currentField];
    if (key != t.finishKey && ExtraKey(t, key)) return false;
    if (key == t.finishKey) {
        Store(f);
        return true;
    }
    switch (key) {
    case KeyEsc:
    case KeyMouseRightButton:
        if (t.escAllowed) return true;
        Beep(t);
        return false;
    case KeyEnter:
    case KeyTab:
    case KeyCtrlRight:
    case KeyMouseRight:
    case KeyMouseLeftButton: return MoveTo(t, f.right);
    case KeyShiftTab:
    case KeyCtrlLeft:
    case KeyMouseLeft: return MoveTo(t, f.left);
    case KeyUp:
    case KeyMouseUp: return MoveTo(t, f.up);
    case KeyDown:
    case KeyMouseDown: return MoveTo(t, f.down);
    case KeyLeft: CursorLeft(f.edit); return false;
    case KeyRight: CursorRight(f.edit); return false;
    case KeyHome: CursorHome(f.edit); return false;
    case KeyEnd: CursorToEnd(f.edit); return false;
    case KeyBackspace: DeleteLeft(f.edit); return false;
    case KeyDel: DeleteHere(f.edit); return false;
    case KeyIns:
        t.insertMode = !t.insertMode;
        ShowInsertMode(t.insertMode);
        return false;
    case KeyAltD: ClearField(f); return false;
    case KeyAltE: EraseAll(t); return false;
    default: break;
    }
    if (IsPrintable(key)) {
        // A paste fills the field to its end; the rest of it is left out,
        // not typed over the last position.
        const int paste = LastKeyPaste();
        if (paste != 0 && filledBy.paste == paste && filledBy.table == &t && filledBy.field == t.currentField) {
            Beep(t);
            return false;
        }
        const int before = f.edit.cursorPos;
        if (!TypeChar(f.edit, static_cast<char>(key), t.insertMode)) Beep(t);
        else if (paste != 0 && !t.insertMode && f.edit.cursorPos == before) filledBy = {&t, t.currentField, paste};
    } else {
        Beep(t);
    }
    return false;
}
}  // namespace

void Create_Tables(int count) {
    if (count >= 1 && count <= MaxTables) {
        for (auto& table : engine.tables) table.reset();
        engine.tableCount = count;
        try {
            for (int i = 1; i <= count; ++i) engine.tables[i] = std::make_unique<FieldTable>();
        } catch (const std::bad_alloc&) {
            OutOfMemory(sizeof(FieldTable));
        }
    }
    engine.tablesCreated = true;
}

void Create_Fields(int count) {
    if (engine.tableCount == 0) Create_Tables(1);
    FieldTable& t = Table();
    if (count < 1 || count > MaxInputFields)
        Fail("Error 1: Invalid value of " + std::to_string(count) + " in Create_Fields with a MaxInputFields of " +
             std::to_string(MaxInputFields));
    for (auto& record : t.fields) record.reset();
    try {
        for (int id = 1; id <= count; ++id) t.fields[id] = std::make_unique<FieldRecord>();
    } catch (const std::bad_alloc&) {
        for (auto& record : t.fields) record.reset();
        t.fieldsCreated = false;
        OutOfMemory(sizeof(FieldRecord));
    }
    t.fieldCount = count;
    t.fieldsCreated = true;
}

void Activate_Table(int number) {
    if (!engine.tablesCreated) Fail("Error 12 : Use Create_Tables before Activate_Table");
    if (number < 1 || number > engine.tableCount) Fail("Error 13 : Cannot Activate_Table - Table outside range");
    engine.currentTable = number;
}

void Set_Colours(int activeFore, int activeBack, int inactiveFore, int inactiveBack, int helpFore, int helpBack) {
    FieldTable& t = Table();
    t.activeFore = activeFore;
    t.activeBack = activeBack;
    t.inactiveFore = inactiveFore;
    t.inactiveBack = inactiveBack;
    t.helpFore = helpFore;
    t.helpBack = helpBack;
}

void Add_Field(int id, int up, int down, int left, int right, int column, int row) {
    FieldRecord& f = Field(id);
    if (column < 1 || column > 80 || row < 1 || row > ScreenRows())
        Fail("Error 6 : Invalid X or Y value defined in Add_Field ID: " + std::to_string(id));
    const int count = Table().fieldCount;
    // A neighbour beyond the field count is ignored; the old link stays.
    for (auto [slot, value] : {std::pair{&f.up, up}, {&f.down, down}, {&f.left, left}, {&f.right, right}})
        if (value >= 0 && value <= count) *slot = value;
    // Keeps the cursor on its input position if the field was bound first.
    f.edit.cursorCol += column - f.edit.column;
    f.edit.column = column;
    f.row = row;
}

void Bind_Field(int id, Str255& variable, std::string_view picture) {
    FieldRecord& f = Field(id);
    f.variable = &variable;
    f.edit.text = variable.str();
    SetPicture(f.edit, picture);
    CursorToEnd(f.edit);
}

void Add_Message(int id, int column, int row, std::string_view text) {
    FieldRecord& f = Field(id);
    if (column < 0 || column > 80 || row < 1 || row > 25)
        Fail("Error 9 : Invalid X or Y coordinate defined in Add_Message ID: " + std::to_string(id));
    f.helpColumn = column;
    f.helpRow = row;
    f.helpText = text;
}

void Display_Fields() {
    FieldTable& t = TableWithFields();
    for (int id = 1; id <= t.fieldCount; ++id) {
        FieldRecord& f = *t.fields[id];
        Load(f);
        Draw(t, f, false);
    }
    t.fieldsDisplayed = true;
}

void Edit_Fields(int startId) {
    FieldTable& t = TableWithFields();
    if (!t.fieldsDisplayed) Display_Fields();
    t.currentField = startId >= 1 && startId <= t.fieldCount ? startId : 1;
    Enter(t, *t.fields[t.currentField]);
    ShowInsertMode(t.insertMode);
    // A paste goes into the fields as typed characters.
    const PasteTaken paste(true);
    for (bool finished = false; !finished;) {
        finished = HandleKey(t, ReadKey());
        const FieldRecord& f = *t.fields[t.currentField];
        Draw(t, f, true);
        PlaceCursor(f);
    }
    RemoveHelp();
}

void AddHelp(int id, std::function<void()> help) { Field(id).help = std::move(help); }

void ResetFormEngine() {
    engine = Engine{};
    help = HelpLine{};
}

FieldTable* CurrentFieldTable() { return TableExists() ? engine.tables[engine.currentTable].get() : nullptr; }
