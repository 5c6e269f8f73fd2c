/*
 * Keeps fuzz runs apart by giving them an emptied working folder and a reset platform. The
 * start-up hook pins the crash-file location before a run changes the current folder. ScratchRun
 * then moves into the folder that ScratchDir creates on first use, and its destructor moves back.
 * Setup failures end in Broken, which aborts.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "os/files.h"
#include "pc/install.h"
#include "pc/keyboard.h"
#include "os/program.h"
#include "pc/screen.h"
#include "widgets/form.h"
#include "widgets/prompts.h"

namespace fs = std::filesystem;

namespace {
fs::path scratch;

void RemoveScratch() {
    // The error_code overload keeps a failed removal from throwing while the process exits.
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
}

// Without a prefix of its own the fuzzer writes a crash file into the
// current folder, which is the scratch folder while a run is under way.
std::string startDir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startDir = fs::current_path().string();
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) return 0;
    // Static, because the caller goes on using the argument array and the prefix text after this
    // function returns.
    static std::vector<char*> args;
    static std::string prefix = "-artifact_prefix=" + startDir + "/";
    args.assign(*argv, *argv + *argc);
    args.push_back(prefix.data());
    // Keeps argv[argc] null: with argc 3, args holds five entries and argc becomes 4.
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

const fs::path& ScratchDir() {
    if (scratch.empty()) {
        const char* base = std::getenv("PX_FUZZ_SCRATCH");
        fs::path dir = base && *base ? fs::path(base) : fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string templ = (dir / "pxfuzz-XXXXXX").string();
        // mkdtemp replaces the X's inside templ itself, so afterwards templ holds the real folder
        // name.
        if (!mkdtemp(templ.data())) Broken("cannot make a scratch folder under %s", dir.c_str());
        scratch = templ;
        std::atexit(RemoveScratch);
    }
    return scratch;
}

// The old folder is saved in the initializer, before the body changes it.
ScratchRun::ScratchRun() : back(fs::current_path()) {
    const fs::path& dir = ScratchDir();
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    fs::current_path(dir);
}

ScratchRun::~ScratchRun() {
    std::error_code ec;
    // Destructors are noexcept by default, so a throwing call here could end the process.
    fs::current_path(back, ec);
}

void FreshPlatform(ScriptedDevice& dev) {
    InstallDevice(&dev);
    InitPromptSettings();
    ResetFormEngine();
    InstallExitHandler(nullptr);
    Exit() = ExitState{};
    SetFileFaultHook(nullptr);
}

void EndPlatform() {
    SetFileFaultHook(nullptr);
    InstallDevice(nullptr);
    ResetFormEngine();
    InitPromptSettings();
}

std::vector<uint8_t> RecordBytes(const ConfigRecord& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

ConfigRecord RecordFrom(const uint8_t* data, size_t size) {
    ConfigRecord r{};  // every byte zero
    // Copying the smaller size avoids reading past data or writing past r.
    std::memcpy(&r, data, size < sizeof r ? size : sizeof r);
    return r;
}

// A file that can't be opened yields an empty vector, the same as an empty file.
std::vector<uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) Broken("cannot write %s in the scratch folder", name.c_str());
}

void Broken(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("\n*** ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
    va_end(args);
    std::abort();
}
