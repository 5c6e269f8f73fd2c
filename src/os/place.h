// Where a name leads, found by walking it one component at a time from an
// open folder, so that nothing swapped in on the way can redirect what is
// read or written afterwards. Private to the files layer.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "os/files.h"

struct Place {
    int folder = -1;        // the folder that holds the entry
    bool readable = false;  // folder is open for reading (else only for lookups)
    std::string base;       // the entry's name in that folder
    std::string shown;      // the path as walked, for messages
    bool exists = false;
    struct stat found {};   // the entry itself (never followed) when the walk ended
    int fileLock = -1;      // the edit lock's descriptor of the file, when this place is held
    Refusal refusal;        // what stopped the walk, when it was refused

    Place() = default;
    Place(Place&& other) noexcept { *this = std::move(other); }
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();
};

// Walks name from the current folder (from "/" when it is absolute). Every
// symbolic link met, in the folder's path or as the entry itself, is followed
// only when root or the user running the program owns it; LastLink::NotFollowed
// leaves the entry itself unfollowed. The entry's name, as given, is matched
// without regard to case. 0, or the errno that stops it; a link of anyone
// else's gives EACCES, place.refusal saying which.
enum class LastLink { Followed, NotFollowed };
int FindPlace(const std::string& name, Place& place, LastLink last = LastLink::Followed);

// The place the edit lock holds for name, found once at start-up, through
// which every later read and save of name goes; nullptr when there is none.
Place* HeldPlace(const std::string& name);
void HoldPlace(const std::string& name, Place&& place);
void DropHeldPlace();

// The place of name: the held one, or one walked now into fresh.
// 0 or the walk's errno.
int PlaceOf(const std::string& name, Place& fresh, Place*& place);

// What is at place is not a plain file (mode): said so in *refusal (where
// given) for NotAFileMessage; EISDIR for a folder, else EACCES.
int NotAFile(const Place& place, mode_t mode, Refusal* refusal);

// Opens the entry at place with flags (O_NOFOLLOW, O_NONBLOCK and O_NOCTTY
// added) and checks the descriptor: a plain file, the one the entry held a
// moment before. 0 with fd and st set, or an errno (EACCES: something else;
// *refusal, where given, says what stands in a file's place).
int OpenEntry(FileStep step, const std::string& name, const Place& place, int flags, int& fd, struct stat& st,
              Refusal* refusal = nullptr);

// The entry's name in folder dir matched without regard to case (itself
// when it exists or nothing matches).
std::string MatchCaseIn(int dir, const std::string& base);

bool SameFile(const struct stat& a, const struct stat& b);
