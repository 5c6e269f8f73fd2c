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

// The include target of a line, or "" for none or one of <…>.
std::string IncludeTarget(const std::string& line) {
    const auto hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#') return {};
    std::istringstream directive(line.substr(hash + 1));
    std::string word, target;
    if (!(directive >> word) || word != "include") return {};
    std::getline(directive >> std::ws, target);
    if (target.empty() || target[0] != '"') return {};
    const auto close = target.find('"', 1);
    return target.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// Every include the rules do not allow, and every folder they do not name.
std::vector<std::string> Violations(const Rules& rules, const std::vector<SourceFile>& files) {
    std::vector<std::string> out;
    for (const SourceFile& f : files) {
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
        std::set<std::string> allowed = Reach(rules, folder, out);
        allowed.insert(folder);
        if (rules.count(f.path))
            for (const std::string& more : rules.at(f.path)) {
                allowed.insert(more);
                const std::set<std::string> below = Reach(rules, more, out);
                allowed.insert(below.begin(), below.end());
            }
        std::istringstream in(f.text);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string name = IncludeTarget(line);
            if (name.empty()) continue;  // <…>: the system's and the libraries' own
            const std::string where = f.path + ":" + std::to_string(number) + ": \"" + name + "\"";
            if (name.find("..") != std::string::npos) {
                out.push_back(where + " climbs out of its folder");
                continue;
            }
            const auto cut = name.find('/');
            const std::string to = cut == std::string::npos ? folder : name.substr(0, cut);
            if (!allowed.count(to)) out.push_back(where + ": " + folder + " may not include " + to);
        }
    }
    return out;
}

// Within one folder, a file and its header are one part ("pc/screen"); the
// parts that reach each other through their includes, each circle as
// "a b c" (sorted). A part that includes one of another folder is no edge.
std::set<std::string> Circles(const std::vector<SourceFile>& files) {
    const auto partOf = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
    const auto folderOf = [](const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    std::map<std::string, std::set<std::string>> uses;
    for (const SourceFile& f : files) {
        const std::string part = partOf(f.path), folder = folderOf(f.path);
        std::istringstream in(f.text);
        for (std::string line; std::getline(in, line);) {
            std::string name = IncludeTarget(line);
            if (name.empty()) continue;
            if (name.find('/') == std::string::npos) name = folder + "/" + name;
            const std::string to = partOf(name);
            if (to != part && folderOf(name) == folder) uses[part].insert(to);
        }
    }
    const auto reach = [&](const std::string& from) {
        std::set<std::string> seen;
        std::vector<std::string> todo{from};
        while (!todo.empty()) {
            const std::string at = todo.back();
            todo.pop_back();
            for (const std::string& next : uses[at])
                if (seen.insert(next).second) todo.push_back(next);
        }
        return seen;
    };
    std::map<std::string, std::set<std::string>> reached;
    for (const auto& [part, _] : uses) reached[part] = reach(part);
    std::set<std::string> out;
    for (const auto& [part, seen] : reached) {
        if (!seen.count(part)) continue;
        std::string circle;
        for (const std::string& other : seen)
            if (reached[other].count(part)) circle += (circle.empty() ? "" : " ") + other;
        out.insert(circle);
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

std::vector<SourceFile> Sources(const fs::path& root) {
    std::vector<SourceFile> files;
    for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        files.push_back({fs::relative(e.path(), root / "src").generic_string(), ReadWhole(e.path())});
    }
    return files;
}

TEST(Layers, EveryIncludeOfTheSourcesIsAllowed) {
    const fs::path root = PX_SOURCE_DIR;
    std::vector<std::string> errors;
    const Rules rules = ParseRules(ReadWhole(root / "doc" / "layers.md"), errors);
    EXPECT_TRUE(errors.empty()) << Joined(errors);
    const std::vector<SourceFile> files = Sources(root);
    ASSERT_GT(files.size(), 50u) << "the sources were not found under " << root;
    const std::vector<std::string> bad = Violations(rules, files);
    EXPECT_TRUE(bad.empty()) << Joined(bad);
}

// Inside a folder the files stand in order as well: one that includes
// another's header is above it, and nothing below calls back up.
TEST(Layers, NoFilesOfAFolderIncludeEachOtherInACircle) {
    const std::set<std::string> known = {
        // One class: its private header declares the members and includes
        // the public one, which the class implements.
        "terminal/device terminal/device_parts",
    };
    const std::vector<SourceFile> files = Sources(PX_SOURCE_DIR);
    ASSERT_GT(files.size(), 50u);
    std::string unknown;
    for (const std::string& circle : Circles(files))
        if (!known.count(circle)) unknown += circle + "\n";
    EXPECT_TRUE(unknown.empty()) << "files that include each other in a circle:\n" << unknown;
}

// The terminal back ends may use the OS services (the ending signals, the
// program's code and the locale's character set, the escaping of outside
// text), and nothing above them.
TEST(Layers, TheTerminalBackEndsReachTheOsServicesOnly) {
    std::vector<std::string> errors;
    const Rules rules = ParseRules(ReadWhole(fs::path(PX_SOURCE_DIR) / "doc" / "layers.md"), errors);
    ASSERT_TRUE(errors.empty()) << Joined(errors);
    for (const char* folder : {"terminal", "console"}) {
        const std::string file = std::string(folder) + "/device.cpp";
        EXPECT_TRUE(Violations(rules, {{file, "#include \"os/end_signals.h\"\n#include \"os/program.h\"\n#include \"os/safe_text.h\"\n"}}).empty())
            << folder;
        EXPECT_EQ(Violations(rules, {{file, "#include \"config/config.h\"\n"}}).size(), 1u) << folder;
    }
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

TEST(Layers, TheCircleCheckFindsEveryCircleAndNoOther) {
    const auto file = [](std::string path, std::string text) { return SourceFile{std::move(path), std::move(text)}; };
    struct Case { std::vector<SourceFile> files; std::set<std::string> circles; } cases[] = {
        // A file and its own header are one part; down is no circle.
        {{file("pc/a.cpp", "#include \"pc/a.h\"\n#include \"b.h\"\n"), file("pc/a.h", "#include \"pc/b.h\"\n"),
          file("pc/b.cpp", "#include \"pc/b.h\"\n")},
         {}},
        // The header of the part below names the one above.
        {{file("pc/a.cpp", "#include \"pc/b.h\"\n"), file("pc/b.h", "#include \"a.h\"\n")}, {"pc/a pc/b"}},
        // Three round, one part beside it.
        {{file("pc/a.cpp", "#include \"pc/b.h\"\n#include \"pc/d.h\"\n"), file("pc/b.cpp", "#include \"pc/c.h\"\n"),
          file("pc/c.cpp", "#  include \"pc/a.h\"  // spaced\n"), file("pc/d.cpp", "")},
         {"pc/a pc/b pc/c"}},
        // Across folders the layers decide, and src/os/win is a folder of its own here.
        {{file("os/a.cpp", "#include \"pc/a.h\"\n"), file("pc/a.cpp", "#include \"os/a.h\"\n"),
          file("os/win/b.cpp", "#include \"os/b.h\"\n"), file("os/b.cpp", "#include \"os/win/b.h\"\n")},
         {}},
        {{file("pc/a.cpp", "#include <b.h>\n// #include \"pc/b.h\"\n"), file("pc/b.cpp", "#include \"pc/a.h\"\n")}, {}},
    };
    for (const auto& c : cases) {
        std::string names;
        for (const SourceFile& f : c.files) names += f.path + " ";
        EXPECT_EQ(Circles(c.files), c.circles) << names;
    }
}

}  // namespace
