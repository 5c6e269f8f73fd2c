/*
 * Input methods turn keys, text and mouse actions into events that Push appends to two parallel
 * deques, and WaitInput later removes one entry from the front of both. The second deque tells
 * InputWaiting whether the next event counts as already there. Output calls just record what they
 * were given.
 */
#include "scripted_device.h"

#include "pc/screen.h"

// Both deques must grow and shrink together, or the flags would describe the wrong events.
void ScriptedDevice::Push(const InputEvent& e, bool withPrevious) {
    queue.push_back(e);
    joined.push_back(withPrevious);
}

void ScriptedDevice::Keys(std::initializer_list<Key> keys) {
    for (Key k : keys) Push(InputEvent::OfKey(k));
}

void ScriptedDevice::Type(const std::string& text) {
    for (unsigned char c : text) Push(InputEvent::OfKey(c));
}

void ScriptedDevice::Mouse(MouseAction action, int col, int row) { Push(InputEvent::OfMouse(action, col, row)); }

void ScriptedDevice::Tick() { Push(InputEvent{}); }

void ScriptedDevice::Burst(const std::string& keys) {
    bool first = true;
    for (unsigned char c : keys) {
        // For "abc" the flags are false, true, true: InputWaiting turns true once 'a' is taken and
        // stays so until 'c' is.
        Push(InputEvent::OfKey(c), !first);
        first = false;
    }
}

void ScriptedDevice::Burst(std::initializer_list<Key> keys) { Burst(std::string(keys.begin(), keys.end())); }

void ScriptedDevice::TypedAhead(const std::string& keys) {
    // Unlike Burst, the first key is flagged too.
    for (unsigned char c : keys) Push(InputEvent::OfKey(c), true);
}

void ScriptedDevice::Paste(const std::string& text) {
    bool first = true;
    for (unsigned char c : text) {
        // Bytes outside 32..126 become KeyNull but still count as pasted.
        InputEvent e = InputEvent::OfKey(c >= 32 && c <= 126 ? static_cast<Key>(c) : Key{KeyNull});
        e.pasted = true;
        Push(e, !first);
        first = false;
    }
    InputEvent end;
    end.kind = InputEvent::Kind::PasteEnd;
    // An empty paste queues this end event alone, unjoined.
    Push(end, !first);
}

void ScriptedDevice::Present(const Frame& frame) {
    ++presents;
    if (keepFrames) frames.push_back(frame);
}

// The timeout is ignored, so no call sleeps.
InputEvent ScriptedDevice::WaitInput(int) {
    if (queue.empty()) throw ScriptExhausted{};
    InputEvent e = queue.front();
    queue.pop_front();
    joined.pop_front();
    return e;
}

void ScriptedDevice::Shutdown(const std::vector<std::string>& lines) {
    shutDown = true;
    farewell = lines;
}

std::string RowText(int row, int fromCol, int toCol) {
    std::string s;
    for (int c = fromCol; c <= toCol; ++c) s.push_back(static_cast<char>(GetCell(c, row).ch));
    return s;
}

std::string RowText(const Frame& frame, int row, int fromCol, int toCol) {
    std::string s;
    for (int c = fromCol; c <= toCol; ++c) s.push_back(static_cast<char>(CellAt(frame, c, row).ch));
    return s;
}
