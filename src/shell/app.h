// The application shell: start-up and exit, the main menu, the status line
// and the fatal-error report (the screen frame is editors/frame.h).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "editors/frame.h"
#include "editors/help.h"
#include "os/program.h"

void Prompt_YesNo(int X, int Y, std::string_view Prompt, int Box, bool& Answer);
void LeaveProgram();
void MainMenu();
// What each main-menu item edits, for F1.
ItemHelp MainMenuItemHelp(int pick);

// The whole run on the installed device, from start-up to the end; returns
// the process's exit status.
int RunProgram();
// The fatal-error report for a failure found before the screen is set up,
// on the normal screen; returns the exit status. at: where it arose, by
// default the call itself (taken in the caller's own code).
int ReportBeforeScreen(int code, uintptr_t at = CodeAddressHere());
// What an editor turned away by the edit lock is told.
std::string EditLockRefusal(pid_t holder);

void ShowStatusLine();
std::string TimeText(int hour, int minute, int second);
std::string DateText(int year, int month, int day, int dayOfWeek);
std::string MemoryText(uint32_t freeBytes);

void FatalErrorReport();
// Installs FatalErrorReport as the exit handler, keeping the one before it.
void InstallFatalErrorReport();
// The report from a signal handler (async-signal-safe); returns the exit status.
int WriteCrashReport(int fd, int signal, uintptr_t faultAddress);
std::string ErrorMessage(int code);
