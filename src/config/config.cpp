#include "config.h"

#include <cstring>
#include <type_traits>

#include "os/files.h"

// The record is read and written as its own bytes.
static_assert(std::is_trivially_copyable_v<ConfigRecord>);

ConfigRecord Config;

ConfigRecord DefaultConfig() {
    static const char* const questions[10] = {
        "What is your Name             :", "What is your Age              :",
        "What is your Bus. Phone ##    :", "What is your Home Phone ##    :",
        "What are your Interests       :", "How did you find this Bbs     :",
        "What is your Postal Address   :", "Are you employed or a Student :",
        "What do you like about bbs's  :", "Which Computer do you use     :",
    };
    static const int16_t answerLengths[10] = {44, 3, 14, 14, 44, 44, 44, 8, 44, 15};

    ConfigRecord r{};  // every byte zero, the bytes behind the texts included
    for (int i = 0; i < 10; ++i) {
        r.QuestionText[i] = questions[i];
        r.AllowBlank[i] = 0;
        r.AnswerLength[i] = answerLengths[i];
    }
    r.RAConfigPath = "C:\\RA\\";
    r.AnswerPath = "C:\\RA\\PLIX\\";
    r.OriginLine = "Plix User v1.0 \xFA User Questionnaire";
    r.AnswerArea = 1;
    r.NewUserArea = 1;
    r.BackColour = 1;
    r.ForeColour = 11;
    r.AnswerColour = 15;
    r.HighBackColour = 7;
    r.AllowCancel = "No";
    r.HighForeColour = 0;
    r.SecurityLevel = "10";
    return r;
}

namespace {

void ReadConfigFile() {
    const auto bytes = ReadBlock(ConfigFileName, ConfigRecordSize);
    std::memcpy(&Config, bytes.data(), ConfigRecordSize);
}

void WriteConfigFile() {
    ReplaceFile(ConfigFileName, reinterpret_cast<const uint8_t*>(&Config), ConfigRecordSize);
}

}  // namespace

void LoadOrCreateConfig() {
    RemoveStaleTemporaries(ConfigFileName);
    if (FileExists(ConfigFileName)) {
        ReadConfigFile();
    } else {
        Config = DefaultConfig();  // stored as it is, not normalised
        WriteConfigFile();
    }
}

void SaveConfig() { WriteConfigFile(); }

void ReloadConfig() { ReadConfigFile(); }

void NormaliseConfig() {
    auto isOneOf = [](const Str255& s, char first, char last) {
        return s.len == 1 && s.ch[0] >= first && s.ch[0] <= last;
    };
    // Only the length byte goes; the characters behind it are not significant.
    if (!Config.FlagSet.empty() && !isOneOf(Config.FlagSet, 'A', 'D')) Config.FlagSet.len = 0;
    if (!Config.FlagNumber.empty() && !isOneOf(Config.FlagNumber, '1', '8')) Config.FlagNumber.len = 0;

    for (int i = 0; i < 10; ++i) {
        const int length = Config.QuestionText[i].len;
        const int answer = Config.AnswerLength[i];
        if (length + answer > 75) Config.AnswerLength[i] = static_cast<int16_t>(75 - length);
    }
}
