// The device for tests: keys and mouse events from a queue, a settable
// clock, memory figure and lock states, tones recorded. When the queue runs
// dry it throws ScriptExhausted, so a test can never hang.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "pc/device.h"

struct ScriptExhausted {};

struct ToneRecord {
    int hz, ms;
    bool operator==(const ToneRecord&) const = default;
};

class ScriptedDevice : public Device {
public:
    // Queue input.
    void Keys(std::initializer_list<Key> keys);
    void Type(const std::string& text);  // each byte a key
    void Mouse(MouseAction action, int col, int row);
    // One wait that times out with no input (lets the idle hook run once more).
    void Tick();
    // Keys that arrive together, in one read: while one of them is handled
    // the rest are already waiting.
    void Burst(const std::string& keys);
    void Burst(std::initializer_list<Key> keys);
    // Keys already waiting before the program first looks (typed while it
    // started).
    void TypedAhead(const std::string& keys);
    // A paste of text (each byte a character), arriving in one read.
    void Paste(const std::string& text);

    void Present(const Frame& frame) override;
    InputEvent WaitInput(int timeoutMs) override;
    bool InputWaiting() override { return !queue.empty() && !joined.empty() && joined.front(); }
    void Tone(int hz, int ms) override { tones.push_back({hz, ms}); }
    LockStates Locks() override { return locks; }
    DateTime Now() override { return clock; }
    uint32_t FreeMemory() override { return freeMemory; }
    bool Monochrome() override { return monochrome; }
    void Shutdown(const std::vector<std::string>& lines) override;

    size_t Pending() const { return queue.size(); }

    DateTime clock{2026, 12, 22, 2, 13, 7, 45, 0};
    LockStates locks;
    uint32_t freeMemory = 327680;
    bool monochrome = false;
    std::vector<ToneRecord> tones;
    int presents = 0;
    // With keepFrames set, every presented frame is kept: what the screen
    // showed each time the program waited for a key.
    bool keepFrames = false;
    std::vector<Frame> frames;
    bool shutDown = false;
    std::vector<std::string> farewell;  // the lines Shutdown printed

private:
    std::deque<InputEvent> queue;
    std::deque<bool> joined;  // per queued event: it arrives with the one before
    void Push(const InputEvent& e, bool withPrevious = false);
};

// Test helpers reading the screen, or a kept frame.
std::string RowText(int row, int fromCol = 1, int toCol = 80);
std::string RowText(const Frame& frame, int row, int fromCol = 1, int toCol = 80);
inline Cell CellAt(const Frame& frame, int col, int row) { return frame.cells[row - 1][col - 1]; }
