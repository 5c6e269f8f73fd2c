// The screen frame behind every screen: the shade pattern and the title rows.
#pragma once
#include <string>
#include <string_view>

extern const std::string ProgramTitle;
extern const std::string SecondTitleLine;

void DrawTitleRows(std::string_view Title, std::string_view Line2);
void DrawScreenFrame();
