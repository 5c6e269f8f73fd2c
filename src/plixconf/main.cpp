// plixconf: the door's settings as text, for scripts, version control and
// many nodes. It reads and writes CONFIG.PX with the same rules, the same
// save and the same one-editor lock as plixcfg, and needs no terminal.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "os/files.h"
#include "os/program.h"
#include "os/safe_text.h"
#include "plixconf/pre_parse.h"
#include "plixconf/schema.h"
#include "plixconf/store.h"
#include "plixconf/text_form.h"

namespace fs = std::filesystem;

namespace {

const char* ExitStatusHelp =
    "Exit status: 0 done; 1 check found something, diff found differences or\n"
    "import --dry-run found changes; 2 bad usage, an unknown key or a refused\n"
    "value; 3 a file could not be read or written, is not a record, or is a link\n"
    "nobody trusted placed; 4 another editor holds CONFIG.PX.";

const char* Commands[] = {"export", "import", "get", "set", "check", "diff", "schema"};

// A file the caller named: kept as given for messages, made absolute before
// moving into DIR.
struct Operand {
    std::string shown, path;
};

Operand OperandOf(const std::string& name) {
    Operand o{name, name};
    if (name.empty() || name == "-") return o;
    std::error_code ec;
    const auto p = fs::absolute(name, ec);
    if (!ec) o.path = p.string();
    return o;
}

std::string Shown(const Operand& o) { return o.shown == "-" ? "standard input" : o.shown; }

// Standard input can be read once.
void AtMostOneDash(const std::vector<const Operand*>& operands) {
    int dashes = 0;
    for (const auto* o : operands) dashes += o->shown == "-";
    if (dashes > 1) throw Failure{Usage, "standard input (-) can be given once"};
}

// The record of the operand, or of the folder's CONFIG.PX without one.
ConfigRecord RecordOf(const Operand& o) { return o.shown.empty() ? ReadConfig() : ReadRecordFile(o.path, Shown(o), o.shown); }

void PrintLines(const std::vector<std::string>& lines) {
    for (const auto& l : lines) std::cout << l << '\n';
}

int Export(const Operand& file) {
    std::cout << ExportText(RecordOf(file));
    return Done;
}

// A text as the messages about it name it.
std::string SourceName(const Operand& o) { return o.shown == "-" ? "(stdin)" : o.shown; }

// A text read onto a record as import reads it onto CONFIG.PX.
ConfigRecord TextOnto(ConfigRecord r, const std::string& content, const Operand& o) {
    std::vector<std::string> errors;
    if (!ImportText(r, content, SourceName(o), errors)) throw Failure{Usage, RefusalLines(errors)};
    return r;
}

// The dry run: the keys import would change, judged as import judges them, without the lock.
int Import(const Operand& text, bool dryRun) {
    // One byte past the limit tells the pre-parse check the text is too long.
    const std::string content = ReadFileText(text.path, Shown(text), LongestText + 1);
    const std::string source = SourceName(text);
    // The other slip, import FILE for export FILE: a record holds bytes 0 or 1, which no text does.
    if (content.size() >= ConfigRecordSize && content.find_first_of(std::string("\0\1", 2)) != std::string::npos &&
        !LooksLikeTomlText(content))
        throw Failure{Usage, SafeForMessage(Shown(text)) + " looks like a record, not TOML text: `plixconf export " +
                                 SafeForMessage(text.shown) + "` shows it as text; nothing written"};
    const auto change = [&](ConfigRecord& r, std::vector<std::string>& errors) {
        return ImportText(r, content, source, errors);
    };
    if (!dryRun) {
        ChangeConfig(change);
        return Done;
    }
    const ConfigPlan plan = PlanChange(change);
    const auto lines = DiffRecords(plan.before, plan.after);
    PrintLines(lines);
    // A missing file is a change even when the text holds only defaults.
    if (!plan.exists) std::cerr << "plixconf: " << ConfigFileName << " does not exist: import would create it\n";
    return lines.empty() && plan.exists ? Done : Found;
}

int Get(const std::vector<std::string>& names) {
    std::vector<FieldKey> keys;
    std::vector<std::string> unknown;  // every one, so that one run puts them all right
    for (const auto& name : names) {
        if (const auto k = ParseKey(name)) keys.push_back(*k);
        else unknown.push_back(UnknownKey(name));
    }
    if (!unknown.empty()) throw Failure{Usage, RefusalLines(unknown)};
    const ConfigRecord r = ReadConfig();
    for (const auto& k : keys) std::cout << PlainValue(GetField(r, *k.field, k.question)) << '\n';
    return Done;
}

int Set(const std::vector<std::string>& pairs) {
    std::vector<Change> changes;
    std::string errors;
    for (const auto& pair : pairs) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos)
            throw Failure{Usage, "\"" + SafeForMessage(pair) + "\" is not KEY=VALUE\nplixconf: nothing written"};
        const auto k = ParseKey(pair.substr(0, eq));
        if (!k) throw Failure{Usage, UnknownKey(pair.substr(0, eq)) + "\nplixconf: nothing written"};
        for (const auto& c : changes)
            if (c.key == *k) throw Failure{Usage, KeyName(*k) + " is given twice\nplixconf: nothing written"};
        std::string error;
        if (const auto v = ParsePlainValue(*k, pair.substr(eq + 1), error))
            changes.push_back({*k, *v, ""});
        else
            errors += (errors.empty() ? "" : "\nplixconf: ") + KeyName(*k) + ": " + error;
    }
    if (!errors.empty()) throw Failure{Usage, errors + "\nplixconf: nothing written"};
    ChangeConfig([&](ConfigRecord& r, std::vector<std::string>& out) { return ApplyChanges(r, changes, out); });
    return Done;
}

int Check(const Operand& file) {
    const auto found =
        CheckRecord(file.shown.empty() ? ReadConfig() : ReadRecordFile(file.path, Shown(file), file.shown, true));
    PrintLines(found);
    return found.empty() ? Done : Found;
}

int Diff(const Operand& older, const Operand& newer) {
    AtMostOneDash({&older, &newer});
    // Both read before either is judged, so that every file in trouble is named.
    std::optional<RecordOrText> a, b;
    std::string troubles;
    int status = Done;
    for (auto [o, r] : {std::pair{&older, &a}, std::pair{&newer, &b}}) {
        try {
            *r = ReadRecordOrText(o->path, Shown(*o));
        } catch (const Failure& f) {
            troubles += (troubles.empty() ? "" : "\nplixconf: ") + f.message;
            status = f.status;
        }
    }
    if (!troubles.empty()) throw Failure{status, troubles};
    // A text on the old side is read onto the defaults, on the new side onto the old record.
    const ConfigRecord old = a->text ? TextOnto(DefaultConfig(), *a->text, older) : a->record;
    const ConfigRecord now = b->text ? TextOnto(old, *b->text, newer) : b->record;
    const auto lines = DiffRecords(old, now);
    PrintLines(lines);
    return lines.empty() ? Done : Found;
}

// -C DIR; a refusal there leaves everything as it was.
// -C: the folder's links are followed as CONFIG.PX's are.
// Only a command that writes says so: to one that reads it would mean nothing.
void MoveInto(const std::string& dir, bool writes) {
    if (dir.empty()) return;
    if (const WalkResult entered = EnterFolder(dir); entered.err) {
        const std::string link = UntrustedLinkMessage(entered.refusal, "plixconf", DashCWayOut);
        throw Failure{FileTrouble, "cannot enter " + SafeForMessage(dir) + ": " +
                                       (link.empty() ? EnterFolderWords(entered.err) : link) +
                                       (writes ? "; nothing written" : "")};
    }
}

// The first word that is neither an option nor its value, when it names no
// command: said as such, not as a missing command.
std::optional<std::string> UnknownCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-C") {
            ++i;
            continue;
        }
        if (a.starts_with("-")) continue;
        for (const char* c : Commands)
            if (a == c) return std::nullopt;
        return a;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The settings of the new-user questionnaire door (CONFIG.PX) as text.", "plixconf"};
    app.set_version_flag("--version", "plixconf " PX_VERSION);
    app.footer(KeysHelp() + "\n" + ExitStatusHelp);
    app.require_subcommand(1);

    std::string dir;
    app.add_option("-C", dir, "The door's folder, holding CONFIG.PX (default: the current one)")
        ->option_text("DIR");

    std::string exportFile, importText = "-", checkFile, oldFile, newFile;
    std::vector<std::string> getKeys, setPairs;
    auto* cmdExport = app.add_subcommand("export", "Print the record as TOML on standard output");
    cmdExport->add_option("FILE", exportFile, "A record file (- for standard input) to read in place of CONFIG.PX");
    bool dryRun = false;
    auto* cmdImport = app.add_subcommand("import", "Store TOML from TEXT (standard input when absent or -)");
    cmdImport->add_option("TEXT", importText, "The TOML file");
    cmdImport->add_flag("-n,--dry-run", dryRun,
                        "Print the keys that would change (KEY: OLD -> NEW), taking no lock and writing nothing");
    auto* cmdGet = app.add_subcommand("get", "Print the values of the keys, one a line");
    cmdGet->add_option("KEY", getKeys, "Keys")->required();
    auto* cmdSet = app.add_subcommand("set", "Store the values, all in one save or none");
    cmdSet->add_option("KEY=VALUE", setPairs, "Keys and values")->required();
    auto* cmdCheck = app.add_subcommand("check", "Report what in a record the door should not be given");
    cmdCheck->add_option("FILE", checkFile, "A record file (- for standard input) to check in place of CONFIG.PX");
    auto* cmdDiff = app.add_subcommand("diff", "Print the keys that differ between two records or texts");
    cmdDiff->add_option("OLD", oldFile, "The old record file or text (- for standard input); a text is read onto the defaults")
        ->required();
    cmdDiff->add_option("NEW", newFile, "The new record file or text (- for standard input); a text is read onto OLD")
        ->required();
    auto* cmdSchema = app.add_subcommand("schema", "Print the JSON Schema of the text, for editors");

    if (const auto word = UnknownCommand(argc, argv)) {
        std::cerr << "plixconf: " << SafeForMessage(*word)
                  << ": unknown command; the commands are export, import, get, set, check, diff and schema\n"
                     "plixconf: plixconf --help says how it is used\n";
        return Usage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e) == 0 ? Done : Usage;  // --help, --version
        // The library's own words, in the form of every other message.
        std::cerr << "plixconf: " << SafeForMessage(e.what(), 240) << "\nplixconf: plixconf --help says how it is used\n";
        return Usage;
    }

    try {
        const Operand exported = OperandOf(exportFile), imported = OperandOf(importText), checked = OperandOf(checkFile);
        const Operand older = OperandOf(oldFile), newer = OperandOf(newFile);
        MoveInto(dir, (*cmdImport && !dryRun) || *cmdSet);
        int status = Done;
        if (*cmdExport) status = Export(exported);
        else if (*cmdImport) status = Import(imported, dryRun);
        else if (*cmdGet) status = Get(getKeys);
        else if (*cmdSet) status = Set(setPairs);
        else if (*cmdCheck) status = Check(checked);
        else if (*cmdDiff) status = Diff(older, newer);
        else if (*cmdSchema) std::cout << SchemaText();
        std::cout.flush();
        if (!std::cout) throw Failure{FileTrouble, "cannot write standard output"};
        return status;
    } catch (const Failure& f) {
        std::cout.flush();
        std::cerr << "plixconf: " << f.message << '\n';
        return f.status;
    } catch (const std::exception& e) {
        std::cerr << "plixconf: " << SafeForMessage(e.what(), 240) << '\n';
        return FileTrouble;
    }
}
