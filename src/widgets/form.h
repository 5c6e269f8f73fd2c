// The input form engine: edit fields bound to the caller's texts.
#pragma once
#include <string_view>

#include "platform/short_string.h"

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

// Back to the state at program start: no tables.
void ResetFormEngine();
