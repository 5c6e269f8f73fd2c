// The system settings editor: one form of seven settings.
#include <string>

#include "config/config.h"
#include "editor_util.h"
#include "editors.h"
#include "pc/screen.h"
#include "widgets/form.h"

namespace {
struct SystemField {
    Str255 ConfigRecord::*value;
    const char* label;
    const char* picture;
    const char* help;
};

const std::string PathPicture(24, '!');

const SystemField Fields[7] = {
    {&ConfigRecord::RAConfigPath, "Path to CONFIG.RA    \xCD\x10 ", PathPicture.c_str(),
     "Path to your Remote Access <tm> Configuration Files."},
    {&ConfigRecord::NewUserScreen, "New User Screen      \xCD\x10 ", PathPicture.c_str(),
     "Path to the Ansi/Ascii Screen to Show New Users once Questions are answered."},
    {&ConfigRecord::AnswerPath, "Path to write Answers\xCD\x10 ", PathPicture.c_str(),
     "Path to write *.LOG Answers to (when specified)."},
    {&ConfigRecord::FlagSet, "Flag Set for New User\xCD\x10 ", "!",
     "Flag Set to be Used (A..D) and turned off for New Users. (Blank for None)"},
    {&ConfigRecord::FlagNumber, "Flag ## For New User \xCD\x10", "#",
     "Flag ## to be Used (1..8) and turned off for New Users. (Blank for None)"},
    {&ConfigRecord::AllowCancel, "Allow cancelling     \xCD\x10", "!**",
     "Whether or not the user can skip the questionnaire totally."},
    {&ConfigRecord::SecurityLevel, "Security Level       \xCD\x10", "#####", "Security Level to adjust new user to."},
};
}  // namespace

void EditSystem() {
    DrawFilledBox(12, 5, 62, 14, 3, 11, 0);
    WriteAt(53, 5, " System ", 14, 1);
    PaintColours(11, 6, 11, 15, 8, 0);
    PaintColours(11, 15, 61, 15, 8, 0);
    for (int i = 0; i < 7; ++i) {
        WriteAt(14, 6 + i, Fields[i].label, 7, 0);
        WriteAt(38, 6 + i, (Config.*Fields[i].value).str().substr(0, 80), 3, 0);
    }
    WriteAt(30, 13, "Press F10 When done", 15, 0);
    ClearRow(25, 1, 7);
    ClearRow(24, 1, 7);

    Create_Fields(7);
    Activate_Table(1);
    Set_Colours(1, 7, 3, 0, 1, 7);
    for (int id = 1; id <= 7; ++id) {
        const int previous = id == 1 ? 7 : id - 1;
        const int next = id == 7 ? 1 : id + 1;
        Add_Field(id, previous, next, previous, next, 38, 5 + id);
        Bind_Field(id, Config.*Fields[id - 1].value, Fields[id - 1].picture);
        Add_Message(id, 1, 25, Fields[id - 1].help);
    }
    Edit_Fields(1);

    Config.AllowCancel = SpellsYes(Config.AllowCancel.str()) ? "Yes" : "No";
    NormaliseConfig();
    const auto level = WholeNumber(Config.SecurityLevel.str());
    if (!level || *level < 1 || *level > 64000) Config.SecurityLevel = "10";
    SaveConfig();
}
