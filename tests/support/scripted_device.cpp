#include "scripted_device.h"

#include "pc/screen.h"

void ScriptedDevice::Keys(std::initializer_list<Key> keys) {
    for (Key k : keys) queue.push_back(InputEvent::OfKey(k));
}

void ScriptedDevice::Type(const std::string& text) {
    for (unsigned char c : text) queue.push_back(InputEvent::OfKey(c));
}

void ScriptedDevice::Mouse(MouseAction action, int col, int row) {
    queue.push_back(InputEvent::OfMouse(action, col, row));
}

void ScriptedDevice::Tick() { queue.push_back(InputEvent{}); }

void ScriptedDevice::Present(const Frame& frame) {
    ++presents;
    if (keepFrames) frames.push_back(frame);
}

InputEvent ScriptedDevice::WaitInput(int) {
    if (queue.empty()) throw ScriptExhausted{};
    InputEvent e = queue.front();
    queue.pop_front();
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
