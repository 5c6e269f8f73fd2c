// Every settings screen drawn over an arbitrary record: the input is the
// 4652-byte CONFIG.PX (cut, or padded with zeros), loaded into memory and
// onto disk afresh before each screen, which is then opened and left with
// the keys a sysop would use. Texts of 255 characters, flags of 2..255 and
// integers at both ends of their range must neither crash nor misbehave.
#include "editors/editors.h"
#include "editors/frame.h"
#include "fuzz_support.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "shell/app.h"
#include "widgets/prompts.h"

namespace {

struct Scene {
    void (*open)();
    std::vector<Key> keys;
};

std::vector<Scene> Scenes() {
    std::vector<Scene> scenes;
    // Each of the ten questions, every field entered; F10 and Esc in turn.
    std::vector<Key> questions;
    for (int i = 0; i < 10; ++i) {
        questions.push_back(static_cast<Key>('A' + i));
        questions.insert(questions.end(), {KeyDown, KeyDown, KeyEnd, i % 2 ? KeyEsc : KeyF10});
    }
    questions.push_back('K');
    scenes.push_back({EditQuestions, questions});
    // The system form through all seven fields, and once more left at once.
    std::vector<Key> system(7, KeyDown);
    system.insert(system.end(), {KeyEnd, KeyF10});
    scenes.push_back({EditSystem, system});
    scenes.push_back({EditSystem, {KeyEsc}});
    // The sample first, while the colours are as stored, then every colour prompt.
    scenes.push_back({Edit_Colours, {'6', 'x', '1', KeyEsc, '2', KeyEnter, '3', KeyEsc, '4', KeyEnter, '5',
                                     KeyEsc, '7'}});
    scenes.push_back({EditNewUserArea, {KeyEnter}});
    scenes.push_back({EditOriginLine, {KeyEnd, KeyEnter}});
    scenes.push_back({EditOriginLine, {KeyEsc}});
    scenes.push_back({EditAnswerArea, {KeyEsc}});
    return scenes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<Scene> scenes = Scenes();
    const ConfigRecord record = RecordFrom(data, size);
    const std::vector<uint8_t> bytes = RecordBytes(record);

    ScratchRun run;
    for (const Scene& scene : scenes) {
        ScriptedDevice dev;
        FreshPlatform(dev);
        WriteFileBytes(ConfigFileName, bytes);
        Config = record;
        // As the main menu leaves things for its items.
        PromptSettings.ClearOnFirstKey = true;
        PromptSettings.FillCharacter = ' ';
        SetIdleHook(ShowStatusLine);
        DrawScreenFrame();
        for (Key k : scene.keys) dev.Keys({k});
        try {
            scene.open();
        } catch (const ScriptExhausted&) {
        }
        EndPlatform();
    }
    return 0;
}
