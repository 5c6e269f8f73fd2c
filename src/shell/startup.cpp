// Start-up and leaving with the save decision (the screen frame is editors/frame.cpp).

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "app.h"
#include "change_list.h"
#include "config/startup_record.h"
#include "config/config.h"
#include "editors/frame.h"
#include "pc/console.h"
#include "pc/cp437.h"
#include "pc/install.h"
#include "os/edit_lock.h"
#include "os/files.h"
#include "pc/keyboard.h"
#include "os/program.h"
#include "pc/screen.h"
#include "widgets/form.h"
#include "widgets/prompts.h"

namespace {
constexpr const char* BackupFileName = "Config.Bak";

// The Config.Bak written at start-up; a copy that failed is never restored:
// it would put back an older or a torn file.
FileIdentity startCopy;
std::vector<std::string> refusal;  // why the run was turned away, for the normal screen

// Told before the first change can be made: this run's undo lives only in memory.
void ShowNoCopyNotice() {
    constexpr int X1 = 10, Y1 = 8, X2 = 71, Y2 = 16;
    static const char* const Lines[] = {
        "Config.Bak could not be written: there is no copy of",
        "CONFIG.PX on disk for this run.",
        "",
        "Leaving with N still undoes this run's changes, but after",
        "a crash or a power cut they stay in CONFIG.PX.",
        "",
        "Press any key to Continue...",
    };
    ClearRow(24, 1, 7);  // the status line's own row, as under every menu
    DrawFilledBox(X1, Y1, X2, Y2, 1, 15, 0);
    PaintShadow(X1, Y1, X2, Y2);
    int row = Y1 + 1;
    for (const char* line : Lines) {
        const int length = static_cast<int>(std::strlen(line));
        WriteAt(X1 + (X2 - X1 + 1 - length) / 2, row++, line, 15, 0);
    }
    SetCursorShape(CursorShape::Hidden);
    ReadFreshKey();  // keys typed before it was shown are not answers to it
}

bool createConfig = false;  // CONFIG.PX was missing: made once the first frame is out

// The start-up's writes, each flushed to disk: after the first frame, so
// that it never waits on the disk, and before the first key is acted on.
void FinishStartUp() {
    if (createConfig) {
        createConfig = false;
        SaveConfig();
        // A file created just now could not be locked before it existed.
        if (EditLockPending())
            if (const EditLockResult lock = TakeEditLock(ConfigFileName); !lock.taken) {
                refusal.push_back(EditLockRefusal(lock.holder));
                Halt(1);
            }
    }
    // Flushed before the first save can change CONFIG.PX, so that a crash
    // or a power cut leaves the start-up file on disk.
    RememberStartupRecord(Config, CopyFile(ConfigFileName, BackupFileName, &startCopy) == 0);
    if (StartupBackupTaken()) return;
    // Over the main menu, which comes back as it was.
    const int oldCol = CursorCol(), oldRow = CursorRow();
    const CursorShape oldShape = GetCursorShape();
    const SavedRect under = SaveRect(1, 1, ScreenCols, ScreenRows());
    ShowNoCopyNotice();
    RestoreRect(under);
    SetCursorPos(oldCol, oldRow);
    SetCursorShape(oldShape);
}
}  // namespace

std::string EditLockRefusal(pid_t holder) { return "CONFIG.PX is being edited by " + LockHolderText(holder); }

int ReportBeforeScreen(int code, uintptr_t at) {
    InstallDevice(nullptr);
    Exit() = ExitState{};
    InstallFatalErrorReport();
    Exit().code = code;
    SetFailureLocation(at);
    RunExitHandler();
    const bool utf8 = TextOutputIsUtf8();
    std::vector<std::string> lines = ConsoleTranscript();
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::string& line : lines) std::printf("%s\n", Cp437ToText(line, utf8).c_str());
    std::fflush(stdout);
    return code;
}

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
    PaintShadow(12, 11, 34, 13);  // the question's box
    {
        const PromptHelpScope help(ShowChangeList);
        Prompt_YesNo(12, 12, "Save changes (Y/n) ?", 1, save);
    }
    if (LastPromptKey == KeyEsc) return;
    // The copy on disk while it is still the one written at start-up; else
    // the record held in memory since. Either way the file is as it was found.
    if (!save && (!StartupBackupTaken() || !RestoreCopy(startCopy, ConfigFileName))) SaveConfigRecord(StartupRecord());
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
    startCopy = FileIdentity{};
    ForgetStartupRecord();
    ImageBase();  // worked out now, so a crash report never has to
    InstallFatalErrorReport();
    // Ctrl-Break: the terminal device runs the tty raw, so it never interrupts.
    PromptSettings.ClearOnFirstKey = true;
    SetIdleHook(ShowStatusLine);
    ConsoleColours(7, 0);
    ClearScreen();

    refusal.clear();
    createConfig = false;
    try {
        // What a copy killed in an earlier run left behind (the load clears its own).
        RemoveStaleTemporaries(BackupFileName, StaleTemporariesNow(), TemporariesBeside::Name);
        if (EditLockHeld()) RemoveOldLockFile();
        // An existing file is read now (a failure ends the run before the
        // frame); a missing one is created with the copy, after the frame.
        if (FileExists(ConfigFileName)) {
            LoadOrCreateConfig();
        } else {
            RemoveStaleTemporaries(ConfigFileName, StaleTemporariesNow());
            Config = DefaultConfig();  // stored as it is, not normalised
            createConfig = true;
        }
        DrawScreenFrame();
        AfterNextFrame(FinishStartUp);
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

    if (!refusal.empty()) {
        TheDevice().Shutdown(refusal);
        return 1;
    }
    // A failed run ends with its failure's code, never with 0.
    const int status = Exit().code;
    RunExitHandler();
    std::vector<std::string> lines = ConsoleTranscript();
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the line the cursor is on
    TheDevice().Shutdown(lines);
    return status;
}
