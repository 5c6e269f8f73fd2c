// The console device against the console API itself, in a real (Wine)
// console: run by the end-to-end driver inside tmux, since ctest gives a
// program no console. Records are put in the input with WriteConsoleInputW,
// cells read back with ReadConsoleOutputW.
#include <windows.h>

#include <gtest/gtest.h>

#include "console/device.h"
#include "pc/cp437.h"

namespace {

// CONOUT$ names the buffer that is active at the moment of the call, so the callers open it after
// the device exists instead of keeping one handle.
HANDLE Open(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

INPUT_RECORD KeyRecord(WORD vk, wchar_t ch, bool down, DWORD controls = 0) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    r.Event.KeyEvent.dwControlKeyState = controls;
    return r;
}

// Console positions count from 0 while the device's events count from 1: (20, 7) here is expected
// back as column 21, row 8.
INPUT_RECORD MouseRecord(SHORT x, SHORT y, DWORD buttons, DWORD flags) {
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwMousePosition = {x, y};
    r.Event.MouseEvent.dwButtonState = buttons;
    r.Event.MouseEvent.dwEventFlags = flags;
    return r;
}

class ConsoleDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        in = Open(L"CONIN$");
        // Input left over from an earlier test would otherwise be read as this test's own.
        FlushConsoleInputBuffer(in);
        std::string error;
        device = OpenTerminalDevice(error);
        ASSERT_TRUE(device) << error;
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, so device can be null here.
        if (device) device->Shutdown({});
        CloseHandle(in);
    }
    // The records go in with one call and are read back in the order given.
    void Put(std::initializer_list<INPUT_RECORD> records) {
        DWORD n = 0;
        ASSERT_TRUE(WriteConsoleInputW(in, records.begin(), static_cast<DWORD>(records.size()), &n));
    }
    // The cells of the active buffer (the device's own while it is open),
    // a row at a time: Wine reads no whole rectangle back.
    std::vector<CHAR_INFO> Cells() {
        HANDLE out = Open(L"CONOUT$");
        // Row by row, both counted from 0: column 40 of row 12 is at 12 * ScreenCols + 40.
        std::vector<CHAR_INFO> cells(ScreenCols * ScreenRowCount);
        for (SHORT row = 0; row < ScreenRowCount; ++row) {
            wchar_t chars[ScreenCols];
            WORD attrs[ScreenCols];
            DWORD n = 0;
            EXPECT_TRUE(ReadConsoleOutputCharacterW(out, chars, ScreenCols, COORD{0, row}, &n));
            EXPECT_TRUE(ReadConsoleOutputAttribute(out, attrs, ScreenCols, COORD{0, row}, &n));
            for (int c = 0; c < ScreenCols; ++c) {
                cells[row * ScreenCols + c].Char.UnicodeChar = chars[c];
                cells[row * ScreenCols + c].Attributes = attrs[c];
            }
        }
        CloseHandle(out);
        return cells;
    }
    HANDLE in = INVALID_HANDLE_VALUE;
    std::unique_ptr<Device> device;
};

TEST_F(ConsoleDeviceTest, EveryByteAndColourIsTheCellTheConsoleHolds) {
    Frame f;
    for (int i = 0; i < 256; ++i) {
        // Every byte once, each with a colour of its own (blink aside).
        f.cells[i / ScreenCols][i % ScreenCols] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>((i * 37) & 0x7F)};
    }
    f.cells[5][0] = Cell{'B', 0x9E};  // blinking yellow on blue: steady
    device->Present(f);
    const auto cells = Cells();
    for (int i = 0; i < 256; ++i) {
        const CHAR_INFO& c = cells[i];
        EXPECT_EQ(static_cast<char32_t>(c.Char.UnicodeChar), Cp437ToUnicode(static_cast<uint8_t>(i))) << i;
        EXPECT_EQ(c.Attributes & 0xFF, (i * 37) & 0x7F) << i;
    }
    // 0x9E without its top bit is 0x1E. The Windows console has no blink there: it would show that
    // bit as a bright background.
    EXPECT_EQ(cells[5 * ScreenCols].Attributes & 0xFF, 0x1E);
}

TEST_F(ConsoleDeviceTest, OnlyChangedCellsAreWritten) {
    Frame f;
    device->Present(f);
    // A cell the next frame does not change, altered behind the device's back.
    HANDLE out = Open(L"CONOUT$");
    DWORD done = 0;
    // The mark goes straight to the console, so the device still believes the cell holds what it
    // last presented.
    WriteConsoleOutputCharacterW(out, L"#", 1, COORD{40, 12}, &done);
    f.cells[3][3] = Cell{'X', 0x4F};
    device->Present(f);
    const auto cells = Cells();
    // The mark survives only if the second Present skipped this cell; a full repaint would have
    // overwritten it.
    EXPECT_EQ(cells[12 * ScreenCols + 40].Char.UnicodeChar, L'#');
    EXPECT_EQ(cells[3 * ScreenCols + 3].Char.UnicodeChar, L'X');
    EXPECT_EQ(cells[3 * ScreenCols + 3].Attributes & 0xFF, 0x4F);
    CloseHandle(out);
}

TEST_F(ConsoleDeviceTest, TheCursorHasTheFramesShapeAndPlace) {
    struct Case {
        CursorShape shape;
        bool visible;
        // The console gives the cursor's size as the percentage of the cell it fills, from 1 to
        // 100. The 0 for Hidden is not compared.
        DWORD size;
    } cases[] = {{CursorShape::Underline, true, 12}, {CursorShape::HalfBlock, true, 50},
                 {CursorShape::FullBlock, true, 100}, {CursorShape::Hidden, false, 0}};
    for (const auto& c : cases) {
        Frame f;
        f.cursorCol = 10;
        f.cursorRow = 5;
        f.cursorShape = c.shape;
        device->Present(f);
        HANDLE out = Open(L"CONOUT$");
        CONSOLE_CURSOR_INFO ci{};
        CONSOLE_SCREEN_BUFFER_INFO bi{};
        GetConsoleCursorInfo(out, &ci);
        GetConsoleScreenBufferInfo(out, &bi);
        CloseHandle(out);
        EXPECT_EQ(static_cast<bool>(ci.bVisible), c.visible) << static_cast<int>(c.shape);
        if (!c.visible) continue;
        EXPECT_EQ(ci.dwSize, c.size);
        // The frame's cursor counts from 1 and the console's from 0, so column 10, row 5 becomes X
        // 9, Y 4.
        EXPECT_EQ(bi.dwCursorPosition.X, 9);
        EXPECT_EQ(bi.dwCursorPosition.Y, 4);
    }
}

TEST_F(ConsoleDeviceTest, KeysClicksAndReleasesFromTheInput) {
    Put({KeyRecord('A', L'a', false)});
    EXPECT_FALSE(device->InputWaiting());  // a release makes no key
    // The letter is told by its character, which is why 'a' is expected and not the virtual key
    // 'A'. F1 carries no character and can be told only by its virtual key.
    Put({KeyRecord('A', L'a', true), KeyRecord(VK_F1, 0, true)});
    EXPECT_TRUE(device->InputWaiting());
    InputEvent e = device->WaitInput(1000);
    EXPECT_EQ(e.kind, InputEvent::Kind::Key);
    EXPECT_EQ(e.key, 'a');
    EXPECT_EQ(device->WaitInput(1000).key, KeyF1);

    // A record with no button down after a press stands for the release. For the wheel, the high
    // word of the button state is a signed distance: 0xFF88 is -120, one notch towards the user.
    Put({MouseRecord(20, 7, FROM_LEFT_1ST_BUTTON_PRESSED, 0), MouseRecord(20, 7, 0, 0),
         MouseRecord(3, 2, 0xFF880000u, MOUSE_WHEELED)});
    e = device->WaitInput(1000);
    EXPECT_EQ(e.kind, InputEvent::Kind::Mouse);
    EXPECT_EQ(e.mouse, MouseAction::LeftPress);
    EXPECT_EQ(e.mouseCol, 21);
    EXPECT_EQ(e.mouseRow, 8);
    EXPECT_EQ(device->WaitInput(1000).mouse, MouseAction::Release);
    EXPECT_EQ(device->WaitInput(1000).mouse, MouseAction::WheelDown);

    // Ctrl-C is a key like any other: no interruption, no key of the PC.
    Put({KeyRecord('C', 3, true, LEFT_CTRL_PRESSED)});
    e = device->WaitInput(1000);
    EXPECT_EQ(e.kind, InputEvent::Kind::Key);
    EXPECT_EQ(e.key, KeyNull);
}

TEST_F(ConsoleDeviceTest, TheWaitEndsOnItsTimeWithNothingThere) {
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(device->WaitInput(300).kind, InputEvent::Kind::None);
    const ULONGLONG spent = GetTickCount64() - start;
    // The lower bound is 50 ms under the 300 asked for because the tick count moves in steps of
    // several milliseconds; the upper one leaves room for a slow machine.
    EXPECT_GE(spent, 250u);
    EXPECT_LT(spent, 2000u);
}

}  // namespace
