// Row 24: date, free memory, lock keys and time, while a key is awaited.
#include "app.h"
#include "pc/screen.h"

namespace {
// Indexed by the device's dayOfWeek, where 0 is Sunday; the months below are indexed by month less
// 1.
constexpr const char* DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

void WriteTime(int col, int row, int fg, int bg, const DateTime& t) {
    WriteAt(col, row, TimeText(t.hour, t.minute, t.second), fg, bg);
}
}  // namespace

// From 13 on, 12 is taken off and a single digit gets a leading blank, so 13:05:09 gives " 1:05:09
// p.m."; noon stays 12 and is p.m.
std::string TimeText(int h, int m, int s) {
    std::string hour, suffix;
    if (h > 12) {
        hour = (h - 12 < 10 ? " " : "") + std::to_string(h - 12);
        suffix = " p.m.";
    } else if (h == 12) {
        hour = "12";
        suffix = " p.m.";
    } else {
        hour = std::to_string(h);
        suffix = " a.m.";
    }
    return hour + ":" + TwoDigits(m) + ":" + TwoDigits(s) + suffix;
}

// A day or month out of range gives an empty name instead of reading outside the tables; the
// number and year are still shown.
std::string DateText(int year, int month, int day, int dayOfWeek) {
    const char* dayName = dayOfWeek >= 0 && dayOfWeek < 7 ? DayNames[dayOfWeek] : "";
    const char* monthName = month >= 1 && month <= 12 ? MonthNames[month - 1] : "";
    return std::string(dayName) + " " + monthName + " " + std::to_string(day) + ", " + std::to_string(year);
}

// 1535 bytes give [1K] and 1536 give [2K]. The sum is made in 64 bits because adding 512 to a
// count near the 32-bit limit would wrap to almost nothing.
std::string MemoryText(uint32_t freeBytes) {
    // Kilobytes rounded to the nearest whole number, a half rounding up.
    const uint64_t kb = (static_cast<uint64_t>(freeBytes) + 512) / 1024;
    return "[" + std::to_string(kb) + "K]";
}

// RunProgram installs this as the idle hook. The clock is read once, so the date and time shown
// belong to the same moment.
void ShowStatusLine() {
    Device& device = TheDevice();
    const DateTime now = device.Now();
    WriteTime(67, 24, 1, 7, now);
    WriteAt(33, 24, MemoryText(device.FreeMemory()), 1, 7);
    WriteAt(1, 24, DateText(now.year, now.month, now.day, now.dayOfWeek), 1, 7);
    const LockStates locks = device.Locks();
    // Blanks as wide as the word wipe it when the lock goes off.
    WriteAt(62, 24, locks.num ? "NUM" : "   ", 1, 7);
    WriteAt(56, 24, locks.caps ? "CAPS" : "    ", 1, 7);
    WriteAt(48, 24, locks.scroll ? "SCROLL" : "      ", 1, 7);
}
