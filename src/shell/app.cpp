// Placeholder.
#include "app.h"
// \xFA is the middle dot of code page 437. The blank after it also ends the escape, which would
// otherwise take in a hex digit that followed.
const std::string ProgramTitle = "Plix User v1.0 \xFA User Questionnaire";
const std::string SecondTitleLine = "";
void DrawTitleRows(std::string_view, std::string_view) {}
void DrawScreenFrame() {}
void Prompt_YesNo(int, int, std::string_view, int, bool&) {}
void LeaveProgram() {}
void MainMenu() {}
int RunProgram() { return 0; }
void ShowStatusLine() {}
std::string TimeText(int, int, int) { return {}; }
std::string DateText(int, int, int, int) { return {}; }
std::string MemoryText(uint32_t) { return {}; }
void FatalErrorReport() {}
std::string ErrorMessage(int) { return {}; }
