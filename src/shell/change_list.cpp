/*
 * Lists the settings that differ between the start-up record and the file as it is now, and shows
 * them in a window. A failed read becomes a line of the list.
 */
#include "change_list.h"

#include "app.h"
#include "config/help_texts.h"
#include "config/startup_record.h"
#include "os/program.h"
#include "widgets/text_window.h"

std::vector<std::string> ChangeListLines() {
    std::vector<std::string> lines;
    // What Y keeps is the file, not the record in memory.
    ConfigRecord now{};
    // Without this flag a failed read would compare the blank record and list changes nobody made.
    bool read = false;
    try {
        now = ReadConfigRecord();
        read = true;
    } catch (const IoError& error) {
        lines.push_back(std::string(ConfigFileName) + " cannot be read: " + ErrorMessage(error.code));
    }
    if (read) {
        for (const SettingChange& c : ChangedSettings(StartupRecord(), now)) lines.push_back(ChangeLine(c));
        if (lines.empty()) lines.push_back("No changes in this run.");
    }
    if (!StartupBackupTaken())
        lines.push_back("Config.Bak could not be written at start-up: N undoes from memory only.");
    return lines;
}

void ShowChangeList() { ShowListWindow("Changes in this run", ChangeListLines()); }
