// Placeholder.
#include "form.h"
void Create_Tables(int) {}
void Create_Fields(int) {}
void Activate_Table(int) {}
void Set_Colours(int, int, int, int, int, int) {}
void Add_Field(int, int, int, int, int, int, int) {}
void Bind_Field(int, Str255&, std::string_view) {}
void Add_Message(int, int, int, std::string_view) {}
void Display_Fields() {}
void Edit_Fields(int) {}
void ResetFormEngine() {}
