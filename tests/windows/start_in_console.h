// Starts program in this process's console, as the sysop would from it;
// with output (an inheritable handle), its standard output goes there.
#pragma once
#include <windows.h>

#include <string>

inline bool StartInThisConsole(const wchar_t* program, PROCESS_INFORMATION& pi, HANDLE output = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = output;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring command = L"\"" + std::wstring(program) + L"\"";
    return CreateProcessW(program, command.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr, &si,
                          &pi);
}
