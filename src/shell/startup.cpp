// Start-up, the screen frame, and leaving with the save decision.
#include <new>
#include <stdexcept>

#include "app.h"
#include "change_list.h"
#include "config/startup_record.h"
#include "config/config.h"
#include "editors/frame.h"
#include "pc/console.h"
#include "os/files.h"
#include "pc/keyboard.h"
#include "os/program.h"
#include "pc/screen.h"
#include "widgets/form.h"
#include "widgets/prompts.h"

namespace {
constexpr const char* BackupFileName = "Config.Bak";

// A backup that failed is never restored: it would put back an older or a
// torn file instead of the one found at start-up.
bool backupTaken = false;
}  // namespace

void Prompt_YesNo(int X, int Y, std::string_view Prompt, int Box, bool& Answer) {
    Str255 text(Answer ? "Y" : "N");
    const bool insert = PromptSettings.InsertMode;
    PromptSettings.InsertMode = false;
    Place_Prompt(X, Y, Box, Prompt, 1);
    Edit_Line(X, Y, 1, PromptSettings.FieldColours.fore, PromptSettings.FieldColours.back,
              EditFormat::FormatYesNo, text);
    PromptSettings.InsertMode = insert;
    Answer = text.str() == "Y";
}

void LeaveProgram() {
    bool save = true;
    PaintColours(11, 12, 11, 14, 8, 0);
    PaintColours(11, 14, 33, 14, 8, 0);
    {
        const PromptHelpScope help(ShowChangeList);
        Prompt_YesNo(12, 12, "Save changes (Y/n) ?", 1, save);
    }
    if (LastPromptKey == KeyEsc) return;
    if (!save && backupTaken) CopyFile(ResolveName(BackupFileName), ResolveName(ConfigFileName));
    ConsoleColours(7, 0);
    ClearScreen();
    RestoreStartupMode();
    ConsoleWriteLn(" \xFE Thanks for Using Plix User v1.0.");
    ConsoleWriteLn();
    ConsoleWriteLn();
    Halt(0);
}

int RunProgram() {
    // The platform and the widgets take their defaults.
    InitPromptSettings();
    ResetFormEngine();
    Exit() = ExitState{};
    backupTaken = false;
    ForgetStartupRecord();
    ImageBase();  // worked out now, so a crash report never has to
    InstallFatalErrorReport();
    // Ctrl-Break: the terminal device runs the tty raw, so it never interrupts.
    PromptSettings.ClearOnFirstKey = true;
    SetIdleHook(ShowStatusLine);
    ConsoleColours(7, 0);
    ClearScreen();

    try {
        // What a copy killed in an earlier run left behind (the load clears its own).
        RemoveStaleTemporaries(ResolveName(BackupFileName));
        LoadOrCreateConfig();
        // The backup serves only this run's undo, so it need not wait for the
        // disk; the restore at exit is flushed like every save.
        backupTaken = CopyFile(ResolveName(ConfigFileName), ResolveName(BackupFileName), false) == 0;
        RememberStartupRecord(Config, backupTaken);
        DrawScreenFrame();
        MainMenu();
    } catch (const ProgramHalt& halt) {
        Exit().code = halt.code;
        SetFailureLocation(0);
    } catch (const IoError& error) {
        Exit().code = error.code;
        SetFailureLocation(error.address);
    } catch (const TerminalLost& lost) {
        // Nobody is left to read a report.
        TheDevice().Shutdown({});
        return lost.status;
    } catch (const std::bad_alloc&) {
        Exit().code = 203;
        SetFailureLocation(0);
    } catch (const std::out_of_range&) {
        Exit().code = 201;
        SetFailureLocation(0);
    } catch (const std::length_error&) {
        Exit().code = 201;
        SetFailureLocation(0);
    }

    // A failed run ends with its failure's code, never with 0.
    const int status = Exit().code;
    RunExitHandler();
    std::vector<std::string> lines = ConsoleTranscript();
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the line the cursor is on
    TheDevice().Shutdown(lines);
    return status;
}
