// What the fuzz targets share: a scratch folder for CONFIG.PX, a fresh
// platform for each run, and a way to report a broken rule so that the
// fuzzer keeps the input.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "scripted_device.h"

// The run's files live here, not in the folder the fuzzer was started in;
// made once per process, removed at its normal end.
const std::filesystem::path& ScratchDir();

// Enters the scratch folder, emptied, for the life of the object, and goes
// back afterwards so that the fuzzer's own relative paths keep working.
class ScratchRun {
public:
    ScratchRun();
    ~ScratchRun();
    ScratchRun(const ScratchRun&) = delete;
    ScratchRun& operator=(const ScratchRun&) = delete;

private:
    std::filesystem::path back;
};

// The platform and the widgets as a new process finds them, on dev.
void FreshPlatform(ScriptedDevice& dev);
// Lets go of the device and of what the run left in the platform and the
// widgets, so that a run frees all it took and the fuzzer can tell a leak.
void EndPlatform();

std::vector<uint8_t> RecordBytes(const ConfigRecord& r);
ConfigRecord RecordFrom(const uint8_t* data, size_t size);  // padded with zeros or cut
std::vector<uint8_t> FileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes);

// Prints the broken rule and aborts, so the fuzzer saves the input.
[[noreturn]] void Broken(const char* format, ...) __attribute__((format(printf, 1, 2)));
