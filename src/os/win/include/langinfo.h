// The locale's character set on Windows: the programs write UTF-8 to the
// console (program.cpp sets its code page for the run) and to files and pipes.
#pragma once
#define CODESET 14
inline const char* nl_langinfo(int) { return "UTF-8"; }
