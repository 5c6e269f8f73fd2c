/*
 * Gives each test a scratch folder, a scripted device and default settings, and puts the process
 * back afterwards. SetUp remembers the working folder and $PWD, moves into a new folder under the
 * system's temporary one and resets the program's global state; TearDown goes back to the old
 * folder before it deletes the scratch one. The byte helpers take names relative to the scratch
 * folder, and the cell helpers read the emulated screen. The settings tests add a default record,
 * put into memory and then saved.
 */
#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "config/config.h"
#include "os/files.h"
#include "pc/install.h"
#include "pc/keyboard.h"
#include "os/program.h"
#include "pc/screen.h"
#include "widgets/form.h"
#include "widgets/prompts.h"

std::vector<std::string> Listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void PxTest::SetUp() {
    oldCwd = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "pxtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in this buffer, so dir can be taken from it only
    // afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    std::filesystem::current_path(dir);
    // The files layer judges $PWD against the current folder: the shell's
    // $PWD, left naming another folder, would make each test depend on where
    // the suite was started.
#ifndef _WIN32
    if (const char* pwd = std::getenv("PWD")) oldPwd = pwd;
    // Kept apart from the value, so that TearDown can tell an empty PWD from none at all.
    hadPwd = std::getenv("PWD") != nullptr;
    setenv("PWD", dir.c_str(), 1);
#endif
    InstallDevice(&dev);
    InitPromptSettings();
    ResetFormEngine();
    Config = DefaultConfig();
    InstallExitHandler(nullptr);
    Exit() = ExitState{};
    SetFileFaultHook(nullptr);
}

void PxTest::TearDown() {
    SetFileFaultHook(nullptr);
    std::filesystem::current_path(oldCwd);
#ifndef _WIN32
    if (hadPwd) setenv("PWD", oldPwd.c_str(), 1);
    else unsetenv("PWD");
#endif
    std::error_code ec;
    // Full rights for the owner first, in case a test took them away; with ec a failure here does
    // not throw.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
    InstallDevice(nullptr);
}

std::vector<uint8_t> PxTest::FileBytes(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void PxTest::WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string PxTest::Row(int row, int from, int to) { return RowText(row, from, to); }
// The low four bits are the text colour, the bits above them the background: 0x1F gives 15 here
// and 1 in Bg.
int PxTest::Fg(int col, int row) { return GetCell(col, row).attr & 0x0F; }
int PxTest::Bg(int col, int row) { return GetCell(col, row).attr >> 4; }

void EditorTest::SetUp() {
    PxTest::SetUp();
    PromptSettings.ClearOnFirstKey = true;
    PromptSettings.FillCharacter = ' ';
    Store(DefaultConfig());
}

ConfigRecord EditorTest::OnDisk() const {
    ConfigRecord r{};
    auto bytes = FileBytes(ConfigFileName);
    EXPECT_EQ(bytes.size(), sizeof r);
    // A file of another length fails the test and leaves the record zeroed, rather than half
    // filled.
    if (bytes.size() == sizeof r) std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

void EditorTest::Store(const ConfigRecord& record) {
    Config = record;
    SaveConfig();
}
