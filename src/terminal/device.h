// The device on a real terminal (ncursesw), talking to /dev/tty.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <ctime>

#include "pc/device.h"

// Opens the terminal and takes over the screen. On failure (no /dev/tty,
// unknown TERM) returns nullptr and a one-line reason in error, having
// changed nothing.
std::unique_ptr<Device> OpenTerminalDevice(std::string& error);

// The same on a terminal already open (fd, which is not taken over: the
// device works on a copy) of the given type.
std::unique_ptr<Device> OpenTerminalDeviceOn(int fd, const std::string& term, std::string& error);

// Writes the report of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) once the terminal has been restored, with async-signal-safe
// calls only. fd: where to write (standard output); faultAddress: the code
// address where the fault arose, 0 if unknown. Returns the exit status.
using CrashReportWriter = int (*)(int fd, int signal, uintptr_t faultAddress);
void SetCrashReportWriter(CrashReportWriter writer);

// The code address in the program's own code that led to pc: pc itself
// where it lies there, else the return address into the program nearest the
// top of the stack at sp (a fault inside a library). Async-signal-safe once
// a terminal has been opened.
uintptr_t ProgramCodeAddress(uintptr_t pc, uintptr_t sp);

// The signal that asked the program to end (SIGTERM, SIGHUP ...), 0 if none.
int EndingSignal();
// Once the terminal is restored: ends the process by the signal's default
// action, so that a shell sees 128 + its number and a parent how it died.
[[noreturn]] void EndBySignal(int sig);

// The wall-clock time in the local time zone, as the status line shows it.
DateTime LocalDateTime(const struct timespec& ts);
