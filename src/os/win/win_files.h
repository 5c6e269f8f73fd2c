// What the Windows files layer and its edit lock share. Private to src/os/win.
#pragma once
#include <windows.h>
// The system's own CopyFile and ReplaceFile macros would rename ours.
#undef CopyFile
#undef ReplaceFile

#include <string>

#include "os/files.h"

namespace win_files {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
// The errno that fits a system error code, so the fatal-error table applies.
int ErrnoOf(DWORD error);

// The one-editor lock: an exclusive byte range far past any end of file, so
// that readers and writers of the file itself are never blocked by it; a
// step Lock of name. 0, EWOULDBLOCK where another holds it, or the errno.
int LockRange(HANDLE file, const std::string& name);

// Walks name as FollowTrustedLinks does (walked: its result), then opens the
// file the walk found, never through a link, checked to be that very file.
// 0 with h open, or the errno that stopped the walk or the open; *refusal
// (where given) says what the walk refused.
int OpenFollowed(const std::string& name, DWORD access, HANDLE& h, int& walked, Refusal* refusal);

}  // namespace win_files
