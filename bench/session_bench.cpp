// CPU time per key of a whole run on the scripted device: start-up, every
// screen the program has, and the exit question, as one scripted session.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scripted_device.h"
#include "pc/install.h"
#include "pc/screen.h"
#include "shell/app.h"

namespace {

// Keys of one session, as a sysop would press them.
std::vector<Key> SessionKeys() {
    std::vector<Key> k;
    auto keys = [&](std::initializer_list<Key> more) { k.insert(k.end(), more); };
    auto type = [&](const std::string& text) { k.insert(k.end(), text.begin(), text.end()); };

    // The main menu's bar down and back.
    for (int i = 0; i < 6; ++i) keys({KeyDown});
    for (int i = 0; i < 6; ++i) keys({KeyUp});
    // Questions: the menu, one question edited through all three fields, one left with Esc.
    keys({'1', KeyDown, KeyDown, KeyUp, KeyUp, 'A', KeyAltD});
    type("What is your Home Phone ##    :");
    keys({KeyTab, KeyAltD});
    type("14");
    keys({KeyTab, KeyAltD});
    type("Yes");
    keys({KeyF10, 'B', KeyEnd, KeyLeft, KeyLeft, KeyEsc, 'K'});
    // System settings: down through every field, one changed.
    keys({'2'});
    for (int i = 0; i < 6; ++i) keys({KeyDown});
    keys({KeyAltD});
    type("20");
    keys({KeyF10});
    // Colours: each of the five prompts, then the sample view.
    keys({'3', '1', '4', KeyEnter, '2', '1', '4', KeyEnter, '3', KeyEsc, '4', KeyEsc, '5', '9', '9', KeyEnter, KeyEsc,
          KeyEsc, '6', 'x', '7'});
    // The two message areas and the origin line, one refused number among them.
    keys({'4'});
    type("250");
    keys({KeyEnter, 'x'});
    type("12");
    keys({KeyEnter, '5'});
    type("The Plix Board");
    keys({KeyEnter, '6', '5', KeyEnter});
    // Exit, keeping the changes.
    keys({'7', 'Y'});
    return k;
}

// The headings each screen shows, so a script that drifted is caught.
const char* const kScreens[] = {
    "Plix User v1.0; Configuration", "Plix User v1.0; Question Config", " Question 1 of 10 ", " Question 2 of 10 ",
    " System ", "Plix User v1.0; Colour Configuration", "Press any key to Continue...",
    "Error value must be in the range", "Origin", "Save changes (Y/n) ?",
};

struct Scratch {
    std::filesystem::path dir, old;
    Scratch() {
        old = std::filesystem::current_path();
        std::string templ = (std::filesystem::temp_directory_path() / "plixcfg-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
        dir = templ;
        std::filesystem::current_path(dir);
    }
    ~Scratch() {
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// One run; empty when it ended as the script meant, else what went wrong.
std::string RunSession(ScriptedDevice& dev, const std::vector<Key>& keys) {
    InstallDevice(&dev);
    for (Key key : keys) dev.Keys({key});
    int status = -1;
    try {
        status = RunProgram();
    } catch (const ScriptExhausted&) {
        return "the script ran out before the program ended";
    }
    if (status != 0) return "the program ended with status " + std::to_string(status);
    if (dev.Pending() != 0) return "the program ended with " + std::to_string(dev.Pending()) + " keys unread";
    return {};
}

std::string MissingScreen(const ScriptedDevice& dev) {
    for (const char* screen : kScreens) {
        bool seen = false;
        for (const Frame& f : dev.frames)
            for (int row = 1; row <= ScreenRowCount && !seen; ++row)
                seen = RowText(f, row).find(screen) != std::string::npos;
        if (!seen) return std::string("the session never showed \"") + screen + "\"";
    }
    return {};
}

void BM_ScriptedSession(benchmark::State& state) {
    Scratch scratch;
    const std::vector<Key> keys = SessionKeys();
    {
        ScriptedDevice check;
        check.keepFrames = true;
        std::string problem = RunSession(check, keys);
        if (problem.empty()) problem = MissingScreen(check);
        InstallDevice(nullptr);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    for (auto _ : state) {
        ScriptedDevice dev;
        const std::string problem = RunSession(dev, keys);
        InstallDevice(nullptr);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        benchmark::DoNotOptimize(dev.presents);
    }
    const double perRun = double(keys.size());
    state.counters["keys"] = benchmark::Counter(perRun);
    // Seconds of CPU per key: a rate over CPU time, inverted.
    state.counters["cpu_per_key"] =
        benchmark::Counter(perRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptedSession)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
