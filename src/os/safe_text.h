// Text from outside (a key or value as typed, a file name, a process name
// its owner set) made safe to quote in a message: control characters would
// reach the sysop's terminal as commands, and a huge value would flood it.
#pragma once
#include <string>
#include <string_view>

// C0 controls, DEL and C1 controls as escapes ("\t", "\x1b", "\u009b"; a
// byte that is no part of valid UTF-8 as "\xNN"), everything else as given;
// cut, after escaping, to maxChars characters followed by "...".
std::string SafeForMessage(std::string_view text, size_t maxChars = 80);
