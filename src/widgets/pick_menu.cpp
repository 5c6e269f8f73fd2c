// Placeholder.
#include "pick_menu.h"
void Default_Menu(PickMenu& m) { m = PickMenu{}; }
void Show_Menu(PickMenu, bool, int16_t&, int16_t& Code) { Code = 0; }
