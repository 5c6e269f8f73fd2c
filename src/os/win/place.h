// Where a name leads on Windows: the walk's result, and the name parts that
// the files share. Private to src/os/win.
#pragma once
#include "os/win/sys_calls.h"

#include <cstdint>
#include <string>

namespace win_files {

// names.cpp: "" for a bare name; dir and base joined with one separator;
// two names equal without regard to letter case.
std::string DirOf(const std::string& path);
std::string Join(const std::string& dir, const std::string& base);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);

// link_trust.cpp
// Where the walk ended: the file itself, every trusted link followed, as it was then.
struct Found {
    std::string path;
    bool known = false;  // volume and index read
    DWORD volume = 0;
    uint64_t index = 0;
};

// 0, or the errno that stops it; *refusal (where given) says what was refused.
int Walk(const std::string& name, Found& found, Refusal* refusal);

// Opens the file the walk found, never through a link or junction, and
// checks the handle: a plain file, the very one the walk found. Anything
// put in its place since is refused: 0, or the errno (ELOOP for a reparse
// point, EACCES for another file).
int OpenFound(const Found& found, DWORD access, Handle& h);

// temporaries.cpp: the name of this process's temporary beside target.
std::string TemporaryFor(const std::string& target);

}  // namespace win_files
