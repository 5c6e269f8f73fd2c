// Placeholder until the editors land.
#include "editors.h"
void EditQuestions() {}
void EditSystem() {}
void Edit_Colours() {}
void View_Sample() {}
void EditNewUserArea() {}
void EditOriginLine() {}
void EditAnswerArea() {}
