// The codes of the fatal-error table and their words, one table for both
// programs: the full-screen editor's report says them its own way, the
// command-line tool in plainer words.
#pragma once
#include <string>

// The report's text for code ("Disk read error."); nullptr when it has none.
// Safe to call from a signal handler.
const char* ReportWords(int code);

// A person's words for code ("read error"); "error N" when there are none.
std::string PlainWords(int code);
// The same, said more closely where the errno behind code tells more than
// code does: a write stopped by the file size limit is no full disk.
std::string PlainWords(int code, int err);

// What a failed operation was doing: reading (an unknown errno is 100,
// "Disk read error.") or writing (101).
enum class FileUse { Reading, Writing };
// Maps an errno of a failed operation to the table's code.
int CodeForErrno(int err, FileUse use);

// What stopped a change of folder (EnterFolder), in the programs' words:
// "no such folder", "not a folder", "access denied". A refused link says
// more (UntrustedLinkMessage).
std::string EnterFolderWords(int err);
