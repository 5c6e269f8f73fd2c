// The settings screens, one per main-menu item.
#pragma once
#include "editors/help.h"

void EditQuestions();
void EditSystem();
void Edit_Colours();
void View_Sample();
void EditNewUserArea();
void EditOriginLine();
void EditAnswerArea();

// What each item of the questions' and the colours' menus edits, for F1.
ItemHelp QuestionMenuItemHelp(int pick);
ItemHelp ColourMenuItemHelp(int pick);
// The setting behind colour menu items 1..5.
Setting ColourMenuSetting(int pick);
