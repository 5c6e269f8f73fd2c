// The settings screens, one per main-menu item.
#pragma once
#include <cstdint>

#include "editors/help.h"
#include "pc/keys.h"

void EditQuestions();
void EditSystem();
void Edit_Colours();
void View_Sample();
// F2 in the question and colour menus: the questions as callers see them,
// over the menu, until one key event; then the menu as it was.
void ViewQuestionnaire();
int PaintQuestionnaire();  // the view's cells; returns the shadow's row
// The menus' key hook that runs it (the key then does nothing there).
void QuestionnaireOnF2(Key& key, int16_t pick, int16_t& code);
HelpEntry QuestionnaireParagraph();  // F1's word on it
void EditNewUserArea();
void EditOriginLine();
void EditAnswerArea();

// What each item of the questions' and the colours' menus edits, for F1,
// closing with a word on F2.
ItemHelp QuestionMenuItemHelp(int pick);
ItemHelp ColourMenuItemHelp(int pick);
// The setting behind colour menu items 1..5.
Setting ColourMenuSetting(int pick);
