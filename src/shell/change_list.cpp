#include "change_list.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "app.h"
#include "config/help_texts.h"
#include "config/startup_record.h"
#include "os/program.h"
#include "widgets/text_window.h"

namespace {
constexpr int ContinuationIndent = 2;

// The list as it stands: each line with the setting it names, if any.
struct ListLine {
    std::string text;
    std::optional<SettingChange> change;
};

std::vector<ListLine> CurrentList() {
    std::vector<ListLine> list;
    // What Y keeps is the file, not the record in memory.
    ConfigRecord now{};
    bool read = false;
    try {
        now = ReadConfigRecord();
        read = true;
    } catch (const IoError& error) {
        list.push_back({std::string(ConfigFileName) + " cannot be read: " + ErrorMessage(error.code), {}});
    }
    if (read) {
        for (const SettingChange& c : ChangedSettings(StartupRecord(), now)) list.push_back({ChangeLine(c), c});
        if (list.empty()) list.push_back({"No changes in this run.", {}});
    }
    if (!StartupBackupTaken())
        list.push_back({"Config.Bak could not be written at start-up: N undoes from memory only.", {}});
    return list;
}

// A piece longer than a line, cut where no run of blanks is split: the
// blanks go whole to the next line (or stay whole on this one when the
// piece starts with them); only a run longer than a line is cut.
size_t CutAt(std::string_view piece, size_t room) {
    if (piece.size() <= room || (piece[room - 1] != ' ' && piece[room] != ' ')) return std::min(room, piece.size());
    size_t start = room;
    while (start > 0 && piece[start - 1] == ' ') --start;
    if (start > 0) return start;
    size_t end = room;
    while (end < piece.size() && piece[end] == ' ') ++end;
    return end - start <= room ? end : room;
}
}  // namespace

std::vector<std::string> ChangeLineLines(const SettingChange& c, int width, int indent) {
    // The label breaks between its words; a value is one piece, so its own
    // blanks never meet a line break.
    std::vector<std::string> pieces;
    std::string word;
    for (char ch : ChangeLabel(c.setting) + ": ") {
        if (ch != ' ') word += ch;
        else if (!word.empty()) pieces.push_back(std::exchange(word, {}));
    }
    pieces.push_back(c.before);
    pieces.push_back("->");
    pieces.push_back(c.after);

    std::vector<std::string> lines(1);
    auto room = [&] { return static_cast<size_t>(width - (lines.size() == 1 ? 0 : indent)); };
    auto newLine = [&] { lines.push_back(std::string(static_cast<size_t>(indent), ' ')); };
    auto used = [&] { return lines.back().size() - (lines.size() == 1 ? 0 : static_cast<size_t>(indent)); };
    for (std::string_view piece : pieces) {
        const bool fresh = used() == 0;
        if (!fresh && used() + 1 + piece.size() <= room()) {
            lines.back() += " ";
            lines.back() += piece;
            continue;
        }
        if (!fresh) newLine();
        while (piece.size() > room()) {
            const size_t cut = CutAt(piece, room());
            lines.back() += piece.substr(0, cut);
            piece.remove_prefix(cut);
            newLine();
        }
        lines.back() += piece;
    }
    return lines;
}

std::vector<std::string> ChangeListLines() {
    std::vector<std::string> lines;
    for (const ListLine& l : CurrentList()) lines.push_back(l.text);
    return lines;
}

void PutBackSetting(Setting s) {
    std::vector<Setting> back{s};
    // A question's text and its answer length share the door's 75 columns:
    // one goes back only with the other.
    if (s.id == FieldId::QuestionText || s.id == FieldId::AnswerLength)
        back = {{FieldId::QuestionText, s.question}, {FieldId::AnswerLength, s.question}};
    ConfigRecord now = ReadConfigRecord();
    for (Setting b : back) {
        // The field's bytes as found, those behind a text's length too, so
        // that a run whose every change is put back leaves the file as it was.
        const FieldDef& f = Field(b.id);
        const std::span<const uint8_t> found = FieldBytes(StartupRecord(), f, b.question);
        std::ranges::copy(found, FieldBytes(now, f, b.question).begin());
        std::ranges::copy(found, FieldBytes(Config, f, b.question).begin());
    }
    SaveConfigRecord(now);
}

namespace {
std::vector<ListEntry> ChangeListEntries(std::vector<std::optional<Setting>>& settings) {
    std::vector<ListEntry> entries;
    settings.clear();
    for (const ListLine& l : CurrentList()) {
        if (l.change) {
            entries.push_back({ChangeLineLines(*l.change, TextWindowWidth, ContinuationIndent), true});
            settings.push_back(l.change->setting);
        } else {
            entries.push_back({WrapText(l.text, TextWindowWidth, ContinuationIndent), false});
            settings.push_back(std::nullopt);
        }
    }
    return entries;
}
}  // namespace

void ShowChangeList() {
    std::vector<std::optional<Setting>> settings;
    std::vector<ListEntry> entries = ChangeListEntries(settings);
    ShowChoiceList("Changes in this run", std::move(entries),
                   "Del: put this one back \xFA Esc: back to the question", [&settings](size_t entry) {
                       if (entry < settings.size() && settings[entry]) PutBackSetting(*settings[entry]);
                       return ChangeListEntries(settings);
                   });
}
