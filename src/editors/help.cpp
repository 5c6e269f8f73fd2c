/*
 * Turns help entries into window lines and shows them under a title, either for a setting directly
 * or for a menu item whose help was put together beforehand.
 */
#include "help.h"

#include "widgets/text_window.h"

namespace {
constexpr int LabelWidth = 14;
}  // namespace

std::vector<std::string> HelpWindowLines(const std::vector<HelpEntry>& entries) {
    std::vector<std::string> lines;
    bool lastPlain = false;
    for (const HelpEntry& e : entries) {
        const bool plain = e.label.empty();
        // A blank line goes wherever a paragraph meets a neighbour; labelled entries in a row stay
        // together as one table.
        if (!lines.empty() && (plain || lastPlain)) lines.emplace_back();
        if (plain) {
            for (std::string& line : WrapText(e.text, TextWindowWidth)) lines.push_back(std::move(line));
        } else {
            AddLabelled(lines, e.label, e.text, LabelWidth);
        }
        lastPlain = plain;
    }
    return lines;
}

void ShowSettingHelp(Setting s) { ShowHelpWindow(SettingTitle(s), HelpWindowLines(SettingHelp(s))); }

ItemHelp SettingItemHelp(Setting s) { return {SettingTitle(s), SettingHelp(s)}; }

void ShowItemHelp(const ItemHelp& help) { ShowHelpWindow(help.title, HelpWindowLines(help.entries)); }
