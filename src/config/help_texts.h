// The F1 help of the screens and the list of a run's changes, made from the
// table of the record's fields. Texts are code page 437 bytes.
#pragma once
#include <string>
#include <vector>

#include "config/config.h"
#include "config/fields.h"

// One setting the screens edit: a field of the record and, for a
// question's three fields, the question's number (1..10).
struct Setting {
    FieldId id;
    int question = 0;
};

bool PerQuestion(Setting s);
// As the screens name it: the help window's title.
std::string SettingTitle(Setting s);
// As the list of changes names it ("Question 3 answer length").
std::string ChangeLabel(Setting s);
// One paragraph of a help window: a label ("Default:") and its text, or a
// text alone.
struct HelpEntry {
    std::string label, text;
};
// What the door does with it, the values allowed, the default (what a new
// CONFIG.PX gets) and the value it had when this run started.
std::vector<HelpEntry> SettingHelp(Setting s);
std::string SettingValueText(const ConfigRecord& r, Setting s);

// Every setting, in the order the main menu's screens edit them.
std::vector<Setting> SettingsInScreenOrder();

struct SettingChange {
    Setting setting;
    std::string before, after;  // as SettingValueText gives them
};
// The settings whose significant bytes differ between the two records.
std::vector<SettingChange> ChangedSettings(const ConfigRecord& before, const ConfigRecord& after);
// "Label: before -> after"
std::string ChangeLine(const SettingChange& c);
