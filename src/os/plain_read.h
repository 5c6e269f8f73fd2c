// Reading what a command-line tool is given: a plain file by name, or its
// standard input, and keeping a save from being cut short by Ctrl-C.
#pragma once
#include <cstddef>
#include <string>

// The bytes of path, at most limit when it is not 0, or false with why set
// ("it is a folder", "not a plain file", the system's words). A FIFO or a
// device is refused, never waited on; noFollow: path names no link itself.
bool ReadPlainFile(const std::string& path, size_t limit, bool noFollow, std::string& text, std::string& why);

// All of standard input, at most limit when it is not 0; false on a read error.
bool ReadStandardInput(size_t limit, std::string& text);

// While one exists, the requests to end the program (Ctrl-C, a hang-up ...)
// wait, so a save in progress is never cut short with its temporary left.
class EndRequestsHeld {
public:
    EndRequestsHeld();
    ~EndRequestsHeld();
    EndRequestsHeld(const EndRequestsHeld&) = delete;
    EndRequestsHeld& operator=(const EndRequestsHeld&) = delete;

private:
    alignas(8) unsigned char saved_[128];
};
