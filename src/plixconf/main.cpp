// plixconf: the door's settings as text, for scripts, version control and
// many nodes. It reads and writes CONFIG.PX with the same rules, the same
// save and the same one-editor lock as plixcfg, and needs no terminal.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "os/files.h"
#include "os/program.h"
#include "os/safe_text.h"
#include "plixconf/store.h"
#include "plixconf/text_form.h"

namespace fs = std::filesystem;

namespace {

std::string ForMessage(const std::string& name) { return name == "-" ? "standard input" : name; }

void PrintLines(const std::vector<std::string>& lines) {
    for (const auto& l : lines) std::cout << l << '\n';
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path == "-") return path;
    std::error_code ec;
    const auto p = fs::absolute(path, ec);
    return ec ? path : p.string();
}

const char* ExitStatusHelp =
    "Exit status: 0 done; 1 check found something or diff found differences;\n"
    "2 bad usage, an unknown key or a refused value; 3 a file could not be read\n"
    "or written, is not a record, or is a link nobody trusted placed; 4 another\n"
    "editor holds CONFIG.PX.";

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The settings of the new-user questionnaire door (CONFIG.PX) as text.", "plixconf"};
    app.set_version_flag("--version", "plixconf " PX_VERSION);
    app.footer(KeysHelp() + "\n" + ExitStatusHelp);
    app.require_subcommand(1);

    std::string dir;
    app.add_option("-C", dir, "The door's folder, holding CONFIG.PX (default: the current one)")
        ->option_text("DIR");

    std::string exportFile, importText, checkFile, oldFile, newFile;
    std::vector<std::string> getKeys, setPairs;
    auto* cmdExport = app.add_subcommand("export", "Print the record as TOML on standard output");
    cmdExport->add_option("FILE", exportFile, "A record file to read in place of CONFIG.PX");
    auto* cmdImport = app.add_subcommand("import", "Store TOML from TEXT (standard input when absent or -)");
    cmdImport->add_option("TEXT", importText, "The TOML file");
    auto* cmdGet = app.add_subcommand("get", "Print the values of the keys, one a line");
    cmdGet->add_option("KEY", getKeys, "Keys")->required();
    auto* cmdSet = app.add_subcommand("set", "Store the values, all in one save or none");
    cmdSet->add_option("KEY=VALUE", setPairs, "Keys and values")->required();
    auto* cmdCheck = app.add_subcommand("check", "Report what in a record the screens would not store");
    cmdCheck->add_option("FILE", checkFile, "A record file to check in place of CONFIG.PX");
    auto* cmdDiff = app.add_subcommand("diff", "Print the keys that differ between two record files");
    cmdDiff->add_option("OLD", oldFile, "The old record file")->required();
    cmdDiff->add_option("NEW", newFile, "The new record file")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e) == 0 ? Done : Usage;  // --help, --version
        // The library's own words, in the form of every other message.
        std::cerr << "plixconf: " << e.what() << "\nplixconf: plixconf --help says how it is used\n";
        return Usage;
    }

    try {
        // The caller's names stay the caller's: made absolute before moving into DIR.
        const std::string shownExport = exportFile, shownImport = importText.empty() ? "-" : importText;
        const std::string shownCheck = checkFile, shownOld = oldFile, shownNew = newFile;
        exportFile = Absolute(exportFile);
        importText = Absolute(shownImport);
        checkFile = Absolute(checkFile);
        oldFile = Absolute(oldFile);
        newFile = Absolute(newFile);
        if (!dir.empty())
            if (const int err = EnterFolder(dir)) {
                const std::string link = UntrustedLinkMessage("plixconf");
                throw Failure{FileTrouble, "cannot enter " + SafeForMessage(dir) + ": " + (link.empty() ? std::strerror(err) : link)};
            }

        int status = Done;
        if (*cmdExport) {
            const ConfigRecord r = exportFile.empty() ? ReadConfig() : ReadRecordFile(exportFile, shownExport);
            std::cout << ExportText(r);
        } else if (*cmdImport) {
            const std::string text = ReadFileText(importText, ForMessage(shownImport));
            const std::string source = shownImport == "-" ? "(stdin)" : shownImport;
            ChangeConfig([&](ConfigRecord& r, std::vector<std::string>& errors) {
                return ImportText(r, text, source, errors);
            });
        } else if (*cmdGet) {
            std::vector<FieldKey> keys;
            for (const auto& name : getKeys) {
                const auto k = ParseKey(name);
                if (!k) throw Failure{Usage, "unknown key " + name + " (plixconf --help lists them)"};
                keys.push_back(*k);
            }
            const ConfigRecord r = ReadConfig();
            for (const auto& k : keys) std::cout << PlainValue(GetField(r, *k.field, k.question)) << '\n';
        } else if (*cmdSet) {
            std::vector<Change> changes;
            std::string errors;
            for (const auto& pair : setPairs) {
                const size_t eq = pair.find('=');
                if (eq == std::string::npos) throw Failure{Usage, "\"" + pair + "\" is not KEY=VALUE; nothing written"};
                const auto k = ParseKey(pair.substr(0, eq));
                if (!k)
                    throw Failure{Usage, "unknown key " + pair.substr(0, eq) + " (plixconf --help lists them); nothing written"};
                for (const auto& c : changes)
                    if (c.key == *k) throw Failure{Usage, KeyName(*k) + " is given twice; nothing written"};
                std::string error;
                if (const auto v = ParsePlainValue(*k, pair.substr(eq + 1), error))
                    changes.push_back({*k, *v, ""});
                else
                    errors += (errors.empty() ? "" : "\nplixconf: ") + KeyName(*k) + ": " + error;
            }
            if (!errors.empty()) throw Failure{Usage, errors + "\nplixconf: nothing written"};
            ChangeConfig([&](ConfigRecord& r, std::vector<std::string>& out) { return ApplyChanges(r, changes, out); });
        } else if (*cmdCheck) {
            const ConfigRecord r = checkFile.empty() ? ReadConfig() : ReadRecordFile(checkFile, shownCheck);
            const auto found = CheckRecord(r);
            PrintLines(found);
            if (!found.empty()) status = Found;
        } else if (*cmdDiff) {
            const auto lines = DiffRecords(ReadRecordFile(oldFile, shownOld), ReadRecordFile(newFile, shownNew));
            PrintLines(lines);
            if (!lines.empty()) status = Found;
        }
        std::cout.flush();
        if (!std::cout) throw Failure{FileTrouble, "cannot write standard output"};
        return status;
    } catch (const Failure& f) {
        std::cout.flush();
        std::cerr << "plixconf: " << f.message << '\n';
        return f.status;
    } catch (const std::exception& e) {
        std::cerr << "plixconf: " << e.what() << '\n';
        return FileTrouble;
    }
}
