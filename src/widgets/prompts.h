// Value prompts: a box, a prompt text and a one-line input field.
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/keys.h"
#include "pc/short_string.h"

enum class EditFormat : uint8_t { FormatText, FormatYesNo, FormatInteger };

struct ColourPair {
    uint8_t fore, back;
};

// Enter and the left mouse button.
std::bitset<256> DefaultEndKeys();

struct PromptSettingsRecord {
    uint8_t FillCharacter = 0xFA;
    bool EscapeAllowed = true;
    bool BeepOnError = true;
    bool InsertMode = false;
    bool EmptyKeepsValue = true;
    bool ClearOnFirstKey = false;
    bool ZeroShowsEmpty = true;
    ColourPair FieldColours{0, 7};
    ColourPair PromptColours{15, 0};
    ColourPair BoxColours{15, 0};
    ColourPair MessageColours{12, 0};
    uint8_t MessageRow = 0;
    std::bitset<256> EndKeys = DefaultEndKeys();  // keys that end an edit and take the text
};

extern PromptSettingsRecord PromptSettings;
extern Key LastPromptKey;

// F1 in an input field calls this (help on the value being edited) and
// leaves the edit exactly as it was; with none set, F1 is refused.
using PromptHelpProc = std::function<void()>;
void SetPromptHelp(PromptHelpProc help);

// Sets the F1 help for the prompts asked while it lives, and clears it after.
class PromptHelpScope {
public:
    explicit PromptHelpScope(PromptHelpProc help) { SetPromptHelp(std::move(help)); }
    ~PromptHelpScope() { SetPromptHelp(nullptr); }
    PromptHelpScope(const PromptHelpScope&) = delete;
    PromptHelpScope& operator=(const PromptHelpScope&) = delete;
};

// Defaults, with the message colours chosen by the display kind.
void InitPromptSettings();

// Draws the box and prompt; on return X, Y give the input field's position.
void Place_Prompt(int& X, int& Y, int Box, std::string_view Prompt, int L);
// Edits Text in a field of L characters; sets LastPromptKey.
void Edit_Line(int X, int Y, int L, int Foreground, int Background, EditFormat Format, Str255& Text);
void Prompt_Integer(int X, int Y, int L, std::string_view Prompt, int Box, int16_t& Value, int16_t Min,
                    int16_t Max);
void Prompt_Text(int X, int Y, int L, std::string_view Prompt, int Box, Str255& Text);
