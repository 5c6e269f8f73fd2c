// The making of a temporary and its putting in place, shared by the saves
// and the copies. Private to src/os/win.
#pragma once
#include <string>
#include <vector>

#include "os/win/place.h"

namespace win_files {

// What a new file takes from the one it replaces: its access list (and its
// owner, where the system lets us give it), and for a save its attributes
// and creation time.
struct Likeness {
    bool known = false;          // there is a file to be like
    std::vector<BYTE> security;  // its owner and access list, self-relative
    bool basic = false;          // times holds its attributes and creation time
    FILE_BASIC_INFO times{};
};

// The likeness of the open file h: its owner and access list, and with
// LikenessParts::AccessAndTimes its attributes and times too.
// 0, or the errno of the read that failed.
enum class LikenessParts { Access, AccessAndTimes };
int LikenessOf(HANDLE h, LikenessParts parts, Likeness& like);

// Creates temp (a step Create of name), open for us alone: no other handle
// may rename or remove it while it is, and its access list lets in only the
// account running us, until GiveLikeness gives it the old file's.
int CreateTemporary(const std::string& temp, const std::string& name, DWORD flags, Handle& out);

// Gives the open temporary h the likeness of the file it replaces (a step
// Chmod, then SetAttribute); with none, the access list a new file in
// folder gets from it, as if made there with no list of its own.
int GiveLikeness(HANDLE h, const std::string& folder, const Likeness& like, const std::string& name);

// How a temporary takes its name where the target is held open by another
// program: replacing it (the old file's list merged in), or moved over it.
enum class ByName { Replace, Move };

// Puts the open temporary h (made: which file it is) at target, renamed
// through the handle; where another program holds target open, closes it
// and goes by name, then checks that the name holds our file (EACCES if
// not). h is closed either way.
int PutInPlace(Handle& h, const std::string& temp, const std::string& target, const std::string& name,
               const Info& made, ByName byName);

// Removes the temporary: through h while it is open, else by its name.
void DiscardTemporary(Handle& h, const std::string& temp);

}  // namespace win_files
