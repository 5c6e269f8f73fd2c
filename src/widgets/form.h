// The input form engine: edit fields bound to the caller's texts.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "picture.h"
#include "pc/keys.h"
#include "pc/short_string.h"

constexpr int MaxInputFields = 40;

void Create_Tables(int count);
void Create_Fields(int count);
void Activate_Table(int number);
void Set_Colours(int activeFore, int activeBack, int inactiveFore, int inactiveBack, int helpFore, int helpBack);
void Add_Field(int id, int up, int down, int left, int right, int column, int row);
void Bind_Field(int id, Str255& variable, std::string_view picture);
void Add_Message(int id, int column, int row, std::string_view text);
void Display_Fields();
void Edit_Fields(int startId);
// F1 in field id calls help (help on what the field holds) and leaves the
// field as it was; a field without one refuses F1.
void AddHelp(int id, std::function<void()> help);

// Back to the state at program start: no tables.
void ResetFormEngine();

// One field of a form.
struct FieldRecord {
    int up = 0, down = 0, left = 0, right = 0;  // 0: moving that way ends the run
    int row = 0;
    FieldText helpText;
    int helpColumn = 81;  // 0 centred, 81 no help line
    int helpRow = 0;
    PictureField edit;    // column, picture, text and cursor
    Str255* variable = nullptr;
    std::function<void()> help;  // F1
};

// One form and its settings; kept across runs.
struct FieldTable {
    std::array<std::unique_ptr<FieldRecord>, MaxInputFields + 1> fields;  // ids 1..fieldCount
    int activeFore = 15, activeBack = 1;
    int inactiveFore = 1, inactiveBack = 7;
    int helpFore = 14, helpBack = 4;
    int fieldCount = MaxInputFields;
    int currentField = 1;
    bool escAllowed = true;
    bool fieldsCreated = false;
    bool fieldsDisplayed = false;
    bool beepEnabled = true;
    char pad = 0;  // 0 shows as an empty cell
    int promptRow = 24;
    bool insertMode = true;
    Key finishKey = KeyF10;
};

// The table every operation works on, or nullptr while there is none: the
// way a caller sets a table's fields (Esc allowed, beep, prompt row ...).
FieldTable* CurrentFieldTable();
