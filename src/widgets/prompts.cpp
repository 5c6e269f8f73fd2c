// Placeholder.
#include "prompts.h"
PromptSettingsRecord PromptSettings;
Key LastPromptKey = 0;
void InitPromptSettings() { PromptSettings = {}; }
void Place_Prompt(int&, int&, int, std::string_view, int) {}
void Edit_Line(int, int, int, int, int, EditFormat, Str255&) {}
void Prompt_Integer(int, int, int, std::string_view, int, int16_t&, int16_t, int16_t) {}
void Prompt_Text(int, int, int, std::string_view, int, Str255&) {}
