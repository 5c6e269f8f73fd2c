// The settings screens, one per main-menu item.
#pragma once

void EditQuestions();
void EditSystem();
void Edit_Colours();
void View_Sample();
void EditNewUserArea();
void EditOriginLine();
void EditAnswerArea();
