// A fixture for tests on the scripted device: a fresh platform, widgets and
// record, in a scratch directory of its own.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scripted_device.h"

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder);

class PxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Bytes of a file in the scratch directory (empty when missing).
    std::vector<uint8_t> FileBytes(const std::string& name) const;
    void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // Text of a row, columns from..to.
    static std::string Row(int row, int from = 1, int to = 80);
    static int Fg(int col, int row);
    static int Bg(int col, int row);

    ScriptedDevice dev;
    std::filesystem::path dir;

private:
    std::filesystem::path oldCwd;
    std::string oldPwd;
    bool hadPwd = false;
};

#include "config/config.h"

// The settings screens as the program runs them: prompts clear on the first
// key and pad with blanks, and CONFIG.PX holds the record in memory.
class EditorTest : public PxTest {
protected:
    void SetUp() override;
    ConfigRecord OnDisk() const;
    void Store(const ConfigRecord& record);  // into memory and CONFIG.PX
};
