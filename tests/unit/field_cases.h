// Values of the system settings as a sysop gives them: what the screen stores
// when the value is typed into its field, and what plixconf stores (nullptr:
// refused). One table, so the screens and plixconf are held to the same rules.
#pragma once
#include "config/fields.h"

struct FieldCase {
    FieldId field;
    const char* given;
    const char* screenStores;
    const char* plixconfStores;
};

inline const FieldCase SystemFieldCases[] = {
    {FieldId::SecurityLevel, "64000", "64000", "64000"},
    {FieldId::SecurityLevel, "64001", "10", nullptr},
    {FieldId::SecurityLevel, "00007", "00007", "00007"},
    {FieldId::SecurityLevel, "0", "10", nullptr},
    {FieldId::SecurityLevel, "-5", "10", nullptr},
    {FieldId::SecurityLevel, "1.5", "10", nullptr},
    {FieldId::SecurityLevel, "", "10", nullptr},
    {FieldId::FlagSet, "a", "A", "A"},
    {FieldId::FlagSet, "D", "D", "D"},
    {FieldId::FlagSet, "E", "", nullptr},
    {FieldId::FlagNumber, "8", "8", "8"},
    {FieldId::FlagNumber, "9", "", nullptr},
    {FieldId::FlagNumber, "0", "", nullptr},
    {FieldId::FlagNumber, "-", "", nullptr},
    {FieldId::AllowCancel, "yes", "Yes", "Yes"},
    {FieldId::AllowCancel, "YES", "Yes", "Yes"},
    {FieldId::AllowCancel, "Ye", "No", nullptr},
    {FieldId::AllowCancel, "xyz", "No", nullptr},
    {FieldId::AnswerPath, "c:\\ra\\answers\\", "C:\\RA\\ANSWERS\\", "C:\\RA\\ANSWERS\\"},
    {FieldId::RAConfigPath, "c:\\twenty\\four\\letters\\x", "C:\\TWENTY\\FOUR\\LETTERS\\X",
     "C:\\TWENTY\\FOUR\\LETTERS\\X"},                                          // 24 characters
    {FieldId::RAConfigPath, "c:\\twenty\\five\\letters\\xy", "C:\\TWENTY\\FIVE\\LETTERS\\X", nullptr},  // 25
};

// Bytes at the edges of each character set and whether the set holds them:
// the last allowed, the first refused, a control byte, NUL and 255. The
// typed sets run through the screens, the stored sets through plixconf and
// check, so the table and every reader of it agree.
struct CharCase {
    CharSet set;
    unsigned char byte;
    bool in;
};

inline const CharCase CharSetCases[] = {
    {CharSet::Printable, 32, true},   {CharSet::Printable, 126, true}, {CharSet::Printable, 127, false},
    {CharSet::Printable, 31, false},  {CharSet::Printable, 9, false},  {CharSet::Printable, 0, false},
    {CharSet::Printable, 255, false}, {CharSet::Printable, 128, false},
    {CharSet::Number, '9', true},     {CharSet::Number, 'e', true},    {CharSet::Number, ':', false},
    {CharSet::Number, 27, false},     {CharSet::Number, 0, false},     {CharSet::Number, 255, false},
    {CharSet::Integer, '9', true},    {CharSet::Integer, '+', true},   {CharSet::Integer, ':', false},
    {CharSet::Integer, '.', false},   {CharSet::Integer, 1, false},    {CharSet::Integer, 0, false},
    {CharSet::Integer, 255, false},
    {CharSet::DoorText, 254, true},   {CharSet::DoorText, 128, true},  {CharSet::DoorText, 126, true},
    {CharSet::DoorText, 255, false},  {CharSet::DoorText, 127, false}, {CharSet::DoorText, 1, false},
    {CharSet::DoorText, 31, false},   {CharSet::DoorText, 0, false},
};
