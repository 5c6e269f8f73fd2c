// Every #include "…" in src/ points down: doc/layers.md lists which folder may
// include which, and a header of a folder above cannot creep in unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "folder: below below", or "folder/file: more", one a line.
using Rules = std::map<std::string, std::vector<std::string>>;

// The lines of the fenced block marked "layers"; errors name what is wrong.
Rules ParseRules(const std::string& markdown, std::vector<std::string>& errors) {
    Rules rules;
    std::istringstream in(markdown);
    std::string line;
    // Text before the opening fence is skipped, so the document can explain the rules in prose
    // around the block.
    bool inBlock = false, found = false;
    while (std::getline(in, line)) {
        if (!inBlock) {
            if (line == "```layers") inBlock = found = true;
            continue;
        }
        // The first closing fence ends the reading; whatever follows, even another block, is not
        // looked at.
        if (line.rfind("```", 0) == 0) break;
        if (line.empty() || line[0] == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            errors.push_back("no colon in the rule \"" + line + "\"");
            continue;
        }
        const std::string name = line.substr(0, colon);
        // A second listing is an error, but its folders are still added to the first one's, and
        // parsing goes on so that one run reports all the mistakes.
        if (rules.count(name)) errors.push_back(name + " is listed twice");
        std::istringstream below(line.substr(colon + 1));
        // Indexing creates the entry even if nothing follows the colon. A lowest folder such as
        // "pc:" needs this, since a folder missing from the map counts as having no rule.
        std::vector<std::string>& list = rules[name];
        for (std::string folder; below >> folder;) list.push_back(folder);
    }
    if (!found) errors.push_back("no ```layers block");
    return rules;
}

// The folders a folder may include: its own, those listed, and theirs in turn.
// A folder that reaches itself is a cycle, and so an error.
std::set<std::string> Reach(const Rules& rules, const std::string& start, std::vector<std::string>& errors) {
    // Walks the rules with a stack of folders still to visit. The start itself is not in the
    // result; Violations adds it.
    std::set<std::string> seen;
    std::vector<std::string> todo;
    if (const auto it = rules.find(start); it != rules.end()) todo = it->second;
    while (!todo.empty()) {
        const std::string folder = todo.back();
        todo.pop_back();
        // Only a cycle through the start is reported here. One further down is reported when a
        // folder inside it is the start. A start with a slash is a single file, which no folder
        // leads back to.
        if (folder == start && start.find('/') == std::string::npos) {
            errors.push_back(start + " reaches itself: the layers have a cycle");
            continue;
        }
        // A folder reached by two ways is expanded once, which also ends the walk when there is a
        // cycle below the start.
        if (!seen.insert(folder).second) continue;
        const auto it = rules.find(folder);
        // The folder stays in the set, so the fault is reported as a missing rule and not again as
        // a forbidden include.
        if (it == rules.end()) {
            errors.push_back(start + " lists " + folder + ", which has no rule of its own");
            continue;
        }
        todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    return seen;
}

// The path is written with forward slashes, because it is split at them and also looked up whole
// among the rules.
struct SourceFile {
    std::string path;  // below src/: "pc/screen.cpp"
    std::string text;
};

// Every include the rules do not allow, and every folder they do not name.
std::vector<std::string> Violations(const Rules& rules, const std::vector<SourceFile>& files) {
    std::vector<std::string> out;
    for (const SourceFile& f : files) {
        // Only the first part of the path counts as the folder, so files in deeper folders follow
        // the rule of the top one.
        const auto slash = f.path.find('/');
        if (slash == std::string::npos) {
            out.push_back(f.path + " lies outside every folder");
            continue;
        }
        const std::string folder = f.path.substr(0, slash);
        if (!rules.count(folder)) {
            out.push_back(f.path + ": the folder " + folder + " has no rule in doc/layers.md");
            continue;
        }
        // Reach writes its errors into the same list, so a cycle or an unnamed folder makes the
        // result non-empty even for a file without any includes.
        std::set<std::string> allowed = Reach(rules, folder, out);
        allowed.insert(folder);
        // A rule named after the file itself adds to its folder's rights, and brings along all
        // that the added folders may reach. Other files of the folder gain nothing from it.
        if (rules.count(f.path))
            for (const std::string& more : rules.at(f.path)) {
                allowed.insert(more);
                const std::set<std::string> below = Reach(rules, more, out);
                allowed.insert(below.begin(), below.end());
            }
        std::istringstream in(f.text);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            // The preprocessor accepts blanks before and after the hash, so both are skipped: "  #
            // include" is checked like any other.
            const auto hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line[hash] != '#') continue;
            std::istringstream directive(line.substr(hash + 1));
            std::string word, target;
            if (!(directive >> word) || word != "include") continue;
            std::getline(directive >> std::ws, target);
            if (target.empty() || target[0] != '"') continue;  // <…>: the system's and the libraries' own
            const auto close = target.find('"', 1);
            // Cuts the name out from between the quotes. For "pc/screen.h" the closing quote is at
            // 12, so 11 characters are taken from position 1, and a comment behind it is left out.
            const std::string name = target.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            const std::string where = f.path + ":" + std::to_string(number) + ": \"" + name + "\"";
            // The first part of such a name is no folder of the rules, so the include is refused
            // whatever it leads to.
            if (name.find("..") != std::string::npos) {
                out.push_back(where + " climbs out of its folder");
                continue;
            }
            const auto cut = name.find('/');
            // A name without a slash means a header of the file's own folder, which is allowed.
            const std::string to = cut == std::string::npos ? folder : name.substr(0, cut);
            if (!allowed.count(to)) out.push_back(where + ": " + folder + " may not include " + to);
        }
    }
    return out;
}

// A file that cannot be opened gives an empty string. For doc/layers.md this still fails the test,
// since ParseRules then finds no block.
std::string ReadWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST(Layers, EveryIncludeOfTheSourcesIsAllowed) {
    const fs::path root = PX_SOURCE_DIR;
    std::vector<std::string> errors;
    const Rules rules = ParseRules(ReadWhole(root / "doc" / "layers.md"), errors);
    EXPECT_TRUE(errors.empty()) << Joined(errors);
    std::vector<SourceFile> files;
    for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        // generic_string gives forward slashes on every platform, as the rules and the split in
        // Violations need.
        files.push_back({fs::relative(e.path(), root / "src").generic_string(), ReadWhole(e.path())});
    }
    // Without sources there would be no violations either, and the test would pass having checked
    // nothing.
    ASSERT_GT(files.size(), 50u) << "the sources were not found under " << root;
    const std::vector<std::string> bad = Violations(rules, files);
    EXPECT_TRUE(bad.empty()) << Joined(bad);
}

// The checker itself on a small tree, so that it is seen to refuse.
TEST(Layers, TheCheckRefusesWhatTheListDoesNotAllow) {
    std::vector<std::string> errors;
    // A small set of rules with a comment, folders that include nothing, a right for a single
    // file, and lines outside the fences that must be ignored.
    const Rules rules = ParseRules("text\n```layers\n# a comment\npc:\nos:\nconfig: pc os\nshell: config\n"
                                   "shell/main.cpp: term\nterm: pc\n```\nafter: ignored\n",
                                   errors);
    ASSERT_TRUE(errors.empty()) << Joined(errors);
    EXPECT_FALSE(rules.count("after"));
    // Each case gives one file and the number of complaints expected. shell/app.cpp may include os
    // because shell lists config and config lists os; term is open to shell/main.cpp alone.
    struct Case { SourceFile file; size_t violations; } cases[] = {
        {{"config/config.cpp", "#include \"config.h\"\n#include \"pc/screen.h\"\n#include <cstdio>\n"}, 0},
        {{"shell/app.cpp", "#include \"os/files.h\"\n"}, 0},                  // two layers down
        {{"shell/main.cpp", "#include \"term/device.h\"\n"}, 0},              // the file's own right
        {{"shell/app.cpp", "#include \"term/device.h\"\n"}, 1},               // not the folder's
        {{"pc/screen.cpp", "#include \"config/config.h\"\n"}, 1},             // upwards
        {{"os/files.cpp", "  #  include \"pc/screen.h\"  // spaced\n"}, 1},  // sideways
        {{"pc/screen.cpp", "#include \"../config/config.h\"\n"}, 1},
        {{"widgets/menu.cpp", "#include \"pc/screen.h\"\n"}, 1},              // a folder without a rule
        {{"loose.cpp", ""}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Violations(rules, {c.file}).size(), c.violations) << c.file.path << "\n" << c.file.text;

    const Rules cycle = ParseRules("```layers\npc: os\nos: pc\n```\n", errors);
    // The parser accepts this block; the cycle shows only when Reach goes from pc to os and back
    // to pc. The file is empty, so the complaint can come from the rules alone.
    EXPECT_FALSE(Violations(cycle, {{"pc/a.cpp", ""}}).empty());
    EXPECT_FALSE(Violations(ParseRules("```layers\npc: nowhere\n```\n", errors), {{"pc/a.cpp", ""}}).empty());
    ParseRules("no block here\n", errors);
    // The list was empty after the first rules, and the two faulty sets since then parse without
    // error, so what it holds now comes from the text without a block.
    EXPECT_FALSE(errors.empty());
}

}  // namespace
