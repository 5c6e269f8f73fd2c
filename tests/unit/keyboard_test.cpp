// The key reader on the scripted device: when the screen is shown, who sees
// each key, what a paste and a fresh read do, and how beeps are shared.
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "test_support.h"

namespace {
int hookCalls = 0;
void CountHook() { ++hookCalls; }
}  // namespace

class KeyboardTest : public PxTest {
protected:
    void SetUp() override {
        PxTest::SetUp();
        hookCalls = 0;
        SetIdleHook(CountHook);
    }
};

TEST_F(KeyboardTest, ABurstIsShownOnceYetTheHookSeesEveryKey) {
    dev.Burst({KeyDown, KeyDown, KeyDown});
    dev.Keys({'x'});
    for (Key k : {KeyDown, KeyDown, KeyDown}) EXPECT_EQ(ReadKey(), k);
    EXPECT_EQ(dev.presents, 1);  // before the wait the burst ended
    EXPECT_EQ(hookCalls, 3);
    EXPECT_EQ(ReadKey(), 'x');
    EXPECT_EQ(dev.presents, 2);
}

TEST_F(KeyboardTest, PasteIsIgnoredUnlessAFieldTakesIt) {
    dev.Paste("ab");
    dev.Keys({'c'});
    EXPECT_EQ(ReadKey(), 'c');
    {
        const PasteTaken taken(true);
        dev.Paste("a\n");
        EXPECT_EQ(ReadKey(), 'a');
        EXPECT_EQ(ReadKey(), KeyNull);  // refused by whoever reads it
    }
    dev.Paste("z");
    dev.Keys({'d'});
    EXPECT_EQ(ReadKey(), 'd');
}

TEST_F(KeyboardTest, TheWheelIsAKeyOnlyWhereItIsTaken) {
    dev.Mouse(MouseAction::WheelDown, 40, 12);
    dev.Keys({'c'});
    EXPECT_EQ(ReadKey(), 'c');  // a prompt, a form, a question: the wheel does nothing
    {
        const WheelTaken taken(true);
        dev.Mouse(MouseAction::WheelUp, 40, 12);
        EXPECT_EQ(ReadKey(), KeyWheelUp);
        {
            const WheelTaken over(false);  // help over a menu
            dev.Mouse(MouseAction::WheelDown, 40, 12);
            dev.Keys({'d'});
            EXPECT_EQ(ReadKey(), 'd');
        }
        dev.Mouse(MouseAction::WheelDown, 40, 12);
        EXPECT_EQ(ReadKey(), KeyWheelDown);
    }
    EXPECT_TRUE(dev.tones.empty());
}

TEST_F(KeyboardTest, AFreshReadShowsTheScreenAndDropsWhatWasWaiting) {
    dev.Burst({'7', 'n', 'y'});
    dev.Keys({'k'});
    EXPECT_EQ(ReadKey(), '7');
    const int shown = dev.presents;
    EXPECT_EQ(ReadFreshKey(), 'k');
    EXPECT_EQ(dev.presents, shown + 1);
    // Typed ahead through WaitForKey counts as waiting too.
    dev.Keys({'a', 'b'});
    WaitForKey();
    EXPECT_EQ(ReadFreshKey(), 'b');
}

TEST_F(KeyboardTest, KeysWaitingBehindABeepShareIt) {
    dev.Burst({'a', 'b', 'c'});
    dev.Keys({'d', 'e'});
    for (int i = 0; i < 5; ++i) {
        ReadKey();
        Tone(500, 50);
    }
    // a beeps, b and c were waiting behind it; d and e were typed after.
    EXPECT_EQ(dev.tones.size(), 3u);
    // Within a paste one beep, however it is read.
    dev.tones.clear();
    const PasteTaken taken(true);
    dev.Paste("\n\n\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadKey(), KeyNull);
        Tone(500, 50);
    }
    EXPECT_EQ(dev.tones.size(), 1u);
}

// Two columns is the threshold: a move of two makes no key, a move of three
// does, and the next move is measured from where the last key was made.
TEST_F(KeyboardTest, ASidewaysMoveMustGoBeyondTheThreshold) {
    SetMouseThreshold(2);
    dev.Mouse(MouseAction::Move, 40, 12);  // where the mouse starts
    dev.Mouse(MouseAction::Move, 42, 12);
    dev.Keys({'a'});
    dev.Mouse(MouseAction::Move, 43, 12);
    dev.Keys({'b'});
    dev.Mouse(MouseAction::Move, 41, 12);
    dev.Keys({'c'});
    dev.Mouse(MouseAction::Move, 40, 12);
    dev.Keys({'d'});
    for (Key want : {Key('a'), Key(KeyMouseRight), Key('b'), Key('c'), Key(KeyMouseLeft), Key('d')})
        EXPECT_EQ(ReadKey(), want);
}
