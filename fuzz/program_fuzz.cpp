// Arbitrary keys and mouse events through the whole program on the scripted
// device. Each time a save writes CONFIG.PX, the record in memory must keep
// what the editors promise; whenever CONFIG.PX is read, and at the end, the
// file must hold the last record saved (or, after No at exit, the one found
// at start-up).
//
// Input: one mode byte, then events. With bit 0 of the mode set and enough
// bytes, the last 4652 bytes are the CONFIG.PX found at start-up; otherwise
// the program starts in an empty folder and creates the default record.
// Events: 0xF8..0xFF a mouse event (the action in the low two bits, column
// and row from the next two bytes), 0xF7 a wait that times out, 0xA0..0xF6
// the named keys again (so fewer bytes are spent on codes no key has), any
// other byte the key of that code, unknown codes such as 0x9F included.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "os/files.h"
#include "pc/screen.h"
#include "shell/app.h"

namespace {

constexpr uint8_t TickEvent = 0xF7;
constexpr uint8_t FirstMouseEvent = 0xF8;

// PX_FUZZ_TRACE set: each save and the end of each run on standard error,
// to see what a seed reaches.
const bool Trace = std::getenv("PX_FUZZ_TRACE") != nullptr;

// The rules, each either kept by the record or not.
struct Promises {
    bool flagSet = false;        // empty or "A".."D"
    bool flagNumber = false;     // empty or "1".."8"
    bool allowCancel = false;    // "Yes" or "No"
    bool securityLevel = false;  // a whole number 1..64000, as the system editor leaves it
    bool answer[10] = {};        // question text plus answer length at most 75
    bool allowBlank[10] = {};    // 0 or 1
};

bool OneOf(const Str255& s, char first, char last) { return s.len == 1 && s.ch[0] >= first && s.ch[0] <= last; }

// Generous on purpose: blanks around the digits and a sign are let through,
// so that any sound reading of "a whole number" passes.
bool WholeNumberInRange(const Str255& s, long min, long max) {
    const std::string t = s.str();
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const size_t digitsFrom = i;
    long value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        if ((value = value * 10 + (t[i] - '0')) > max) return false;
    if (i == digitsFrom) return false;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i != t.size()) return false;
    if (negative) value = -value;
    return value >= min && value <= max;
}

Promises Held(const ConfigRecord& r) {
    Promises p;
    p.flagSet = r.FlagSet.empty() || OneOf(r.FlagSet, 'A', 'D');
    p.flagNumber = r.FlagNumber.empty() || OneOf(r.FlagNumber, '1', '8');
    p.allowCancel = r.AllowCancel.str() == "Yes" || r.AllowCancel.str() == "No";
    p.securityLevel = WholeNumberInRange(r.SecurityLevel, 1, 64000);
    for (int i = 0; i < 10; ++i) {
        p.answer[i] = r.QuestionText[i].len + static_cast<int16_t>(r.AnswerLength[i]) <= 75;
        p.allowBlank[i] = r.AllowBlank[i] <= 1;
    }
    return p;
}

void Join(Promises& into, const Promises& p) {
    into.flagSet |= p.flagSet;
    into.flagNumber |= p.flagNumber;
    into.allowCancel |= p.allowCancel;
    into.securityLevel |= p.securityLevel;
    for (int i = 0; i < 10; ++i) {
        into.answer[i] |= p.answer[i];
        into.allowBlank[i] |= p.allowBlank[i];
    }
}

std::string Shown(const Str255& s) {
    std::string out = "\"";
    for (unsigned char c : s.str()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c >= 32 && c < 127 && c != '"' && c != '\\' ? std::string(1, static_cast<char>(c)) : hex;
    }
    return out + "\"";
}

// The editor whose save this is, told from what it has on the screen.
enum class Saver { Other, Questions, System, Colours };
const char* const SaverName[] = {"another step", "the question editor", "the system editor", "the colour editor"};

Saver SaverOnScreen(int& question) {
    if (RowText(5, 53, 60) == " System ") return Saver::System;
    if (RowText(6, 54, 64) == " Questions " && RowText(6, 10, 19) == " Question ") {
        question = 0;
        for (int col = 20; col <= 21 && GetCell(col, 6).ch >= '0' && GetCell(col, 6).ch <= '9'; ++col)
            question = question * 10 + (GetCell(col, 6).ch - '0');
        return Saver::Questions;
    }
    // The palette box of a colour step, 8 or 16 colours wide.
    auto palette = [](int x1, int x2) { return GetCell(x1, 16).ch == 0xD5 && GetCell(x2, 16).ch == 0xB8; };
    if (palette(14, 35) || palette(10, 70)) return Saver::Colours;
    return Saver::Other;
}

// What a save by this editor promises, whatever the record held before:
// the three that normalise the record promise its rules, the system editor
// its own tidying too, the question editor a clean flag for its question.
Promises Guaranteed(Saver saver, int question) {
    Promises p;
    if (saver == Saver::Other) return p;
    p.flagSet = p.flagNumber = true;
    for (bool& a : p.answer) a = true;
    if (saver == Saver::System) p.allowCancel = p.securityLevel = true;
    if (saver == Saver::Questions && question >= 1 && question <= 10) p.allowBlank[question - 1] = true;
    return p;
}

void CheckSave(const Promises& required, const Promises& held, Saver saver) {
    const ConfigRecord& r = Config;
    const char* by = SaverName[static_cast<int>(saver)];
    if (required.flagSet && !held.flagSet) Broken("save by %s: FlagSet %s", by, Shown(r.FlagSet).c_str());
    if (required.flagNumber && !held.flagNumber)
        Broken("save by %s: FlagNumber %s", by, Shown(r.FlagNumber).c_str());
    if (required.allowCancel && !held.allowCancel)
        Broken("save by %s: AllowCancel %s", by, Shown(r.AllowCancel).c_str());
    if (required.securityLevel && !held.securityLevel)
        Broken("save by %s: SecurityLevel %s", by, Shown(r.SecurityLevel).c_str());
    for (int i = 0; i < 10; ++i) {
        if (required.answer[i] && !held.answer[i])
            Broken("save by %s: question %d of length %d with AnswerLength %d", by, i + 1, r.QuestionText[i].len,
                   static_cast<int16_t>(r.AnswerLength[i]));
        if (required.allowBlank[i] && !held.allowBlank[i])
            Broken("save by %s: AllowBlank[%d] is %d", by, i + 1, r.AllowBlank[i]);
    }
}

bool SameName(const std::string& a, const char* b) {
    std::string x = a, y = b;
    for (char& c : x) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (char& c : y) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return x == y;
}

// One run's watch over the file steps.
struct Watch {
    std::vector<uint8_t> startFile;  // CONFIG.PX as found (or created) at start-up
    std::vector<uint8_t> expected;   // what CONFIG.PX must hold now
    Promises established;            // rules a save has kept: every later save keeps them
    bool copyingBackup = false;
    bool restored = false;
    int saves = 0;

    void CheckFile(const char* when) const {
        if (FileBytes(ConfigFileName) != expected)
            Broken("%s: CONFIG.PX does not hold the last record saved (%d saves%s)", when, saves,
                   restored ? ", backup restored" : "");
    }

    int OnStep(FileStep step, const std::string& name) {
        const bool config = SameName(name, ConfigFileName);
        if (step == FileStep::Open) {
            if (SameName(name, "Config.Bak")) copyingBackup = true;
            else if (config && !expected.empty()) CheckFile("read");
        }
        if (step != FileStep::Create) return 0;
        if (config && copyingBackup) {
            // No at exit: the backup goes back over CONFIG.PX.
            expected = startFile;
            restored = true;
        } else if (config) {
            int question = 0;
            const Saver saver = SaverOnScreen(question);
            Promises required = established;
            Join(required, Guaranteed(saver, question));
            const Promises held = Held(Config);
            if (Trace) std::fprintf(stderr, "save %d by %s\n", saves + 1, SaverName[static_cast<int>(saver)]);
            CheckSave(required, held, saver);
            Join(established, held);
            expected = RecordBytes(Config);
            if (startFile.empty()) startFile = expected;  // the defaults, created at start-up
            ++saves;
        }
        copyingBackup = false;
        return 0;
    }
};

void QueueEvents(ScriptedDevice& dev, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (b >= FirstMouseEvent) {
            // On the screen's cells, as the terminal device reports them.
            const int col = 1 + (i + 1 < n ? p[i + 1] % ScreenCols : 0);
            const int row = 1 + (i + 2 < n ? p[i + 2] % ScreenRowCount : 0);
            dev.Mouse(static_cast<MouseAction>(b & 3), col, row);
            i += 2;
        } else if (b == TickEvent) {
            dev.Tick();
        } else if (b >= 0xA0) {
            dev.Keys({static_cast<Key>(KeyUp + (b - 0xA0) % (KeyMouseRightButton - KeyUp + 1))});
        } else {
            dev.Keys({b});
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const uint8_t* events = data + 1;
    size_t eventCount = size - 1;

    ScratchRun run;
    ScriptedDevice dev;
    dev.monochrome = mode & 0x02;
    dev.locks = {bool(mode & 0x04), bool(mode & 0x08), bool(mode & 0x10)};
    if (mode & 0x20) dev.freeMemory = 0xFFFFFFFFu;
    FreshPlatform(dev);

    Watch watch;
    if ((mode & 0x01) && eventCount >= ConfigRecordSize) {
        eventCount -= ConfigRecordSize;
        watch.startFile.assign(events + eventCount, events + eventCount + ConfigRecordSize);
        watch.expected = watch.startFile;
        WriteFileBytes(ConfigFileName, watch.startFile);
        watch.established = Held(RecordFrom(watch.startFile.data(), watch.startFile.size()));
    }
    QueueEvents(dev, events, eventCount);
    SetFileFaultHook([&watch](FileStep step, const std::string& name) { return watch.OnStep(step, name); });

    bool ended = false;
    try {
        const int status = RunProgram();
        if (status != 0) Broken("the run ended with status %d", status);
        if (!dev.shutDown) Broken("the run ended without shutting the screen down");
        ended = true;
    } catch (const ScriptExhausted&) {
    }
    EndPlatform();
    if (Trace)
        std::fprintf(stderr, "%s after %d saves%s\n", ended ? "ended" : "keys ran out", watch.saves,
                     watch.restored ? ", backup restored" : "");

    watch.CheckFile(ended ? "at the end" : "when the keys ran out");
    if (FileBytes("Config.Bak") != watch.startFile) Broken("Config.Bak is not the CONFIG.PX found at start-up");
    return 0;
}
