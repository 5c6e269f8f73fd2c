// Starts program in this process's console, as the sysop would from it.
#pragma once
#include <windows.h>

#include <string>

inline bool StartInThisConsole(const wchar_t* program, PROCESS_INFORMATION& pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring command = L"\"" + std::wstring(program) + L"\"";
    return CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
}
