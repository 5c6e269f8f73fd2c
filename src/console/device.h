// The device on the Windows console: a screen buffer of its own, drawn with
// WriteConsoleOutputW, keys and mouse from ReadConsoleInputW. The same calls
// as the terminal device's, so the program's start is the same on both.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/device.h"

// Takes over the console. On failure (no console) returns nullptr and a
// one-line reason in error, having changed nothing.
std::unique_ptr<Device> OpenTerminalDevice(std::string& error);

// Writes the report of a crash once the console has been restored. fd: 1;
// signal: SIGFPE for a division fault, SIGSEGV for any other. Returns the
// exit status.
using CrashReportWriter = int (*)(int fd, int signal, uintptr_t faultAddress);
void SetCrashReportWriter(CrashReportWriter writer);

// Windows has no signals to end a program by: always 0.
int EndingSignal();
[[noreturn]] void EndBySignal(int sig);
