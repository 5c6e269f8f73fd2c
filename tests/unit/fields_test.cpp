/*
 * Holds the field table and its rules to the record they describe. Values are read and written
 * through the table and compared with the record's own members, so an entry that points at the
 * wrong place shows up as another field's value. The later tests check the descriptions, the
 * screen pictures, the ranges and the readings of typed text. Nothing is shared between tests:
 * each one builds the records and values it needs.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/fields.h"
#include "widgets/picture.h"

namespace {
// Text comes back in quotes, integers and booleans bare, so "1" as text and 1 as a number cannot
// be mistaken for each other in the expected values.
std::string Shown(const FieldValue& v) { return ValueText(v); }
}  // namespace

// Each entry reaches its own field: read through the table, the default
// record gives the defaults field by field (a wrong offset, stride or kind
// lands on a neighbour's value).
TEST(FieldTable, ReadsEachFieldOfTheDefaultRecord) {
    const ConfigRecord d = DefaultConfig();
    struct Case { FieldId id; int question; const char* value; } cases[] = {
        {FieldId::NewUserScreen, 0, "\"\""},
        {FieldId::RAConfigPath, 0, "\"C:\\RA\\\""},
        {FieldId::AnswerPath, 0, "\"C:\\RA\\PLIX\\\""},
        {FieldId::OriginLine, 0, "\"Plix User v1.0 \xFA User Questionnaire\""},
        {FieldId::AnswerArea, 0, "1"},
        {FieldId::NewUserArea, 0, "1"},
        {FieldId::FlagSet, 0, "\"\""},
        {FieldId::FlagNumber, 0, "\"\""},
        {FieldId::AllowCancel, 0, "\"No\""},
        {FieldId::SecurityLevel, 0, "\"10\""},
        {FieldId::BackColour, 0, "1"},
        {FieldId::ForeColour, 0, "11"},
        {FieldId::AnswerColour, 0, "15"},
        {FieldId::HighBackColour, 0, "7"},
        {FieldId::HighForeColour, 0, "0"},
        {FieldId::QuestionText, 1, "\"What is your Name             :\""},
        {FieldId::QuestionText, 10, "\"Which Computer do you use     :\""},
        {FieldId::AnswerLength, 2, "3"},
        {FieldId::AnswerLength, 10, "15"},
        {FieldId::AllowBlank, 10, "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(GetField(d, Field(c.id), c.question)), c.value) << Field(c.id).name;

    // Distinct values in every question's slots land where the record keeps them.
    ConfigRecord r = d;
    // The ten questions are filled before the first is checked, so a stride that is too short
    // would overwrite an earlier slot and be seen. Question 4, for example, must end up at index 3
    // with -400, 1 and "xxxx".
    for (int q = 1; q <= 10; ++q) {
        PutField(r, Field(FieldId::AnswerLength), q, {FieldKind::Integer, "", -q * 100, false});
        PutField(r, Field(FieldId::AllowBlank), q, {FieldKind::Boolean, "", 0, q % 2 == 0});
        PutField(r, Field(FieldId::QuestionText), q, {FieldKind::Text, std::string(static_cast<size_t>(q), 'x'), 0, false});
    }
    for (int q = 1; q <= 10; ++q) {
        EXPECT_EQ(r.AnswerLength[q - 1], -q * 100);
        EXPECT_EQ(r.AllowBlank[q - 1], q % 2 == 0 ? 1 : 0);
        EXPECT_EQ(r.QuestionText[q - 1].str(), std::string(static_cast<size_t>(q), 'x'));
    }
    EXPECT_EQ(r.NewUserScreen.len, 0);  // nothing ran past question 10
}

// The default record holds equal values in pairs (both areas 1; flag set,
// flag number and screen empty), so a field read from its twin would pass
// above: here every field holds a value of its own, set in the record itself.
TEST(FieldTable, ReadsEachFieldOfARecordWithAValueInEveryFieldOfItsOwn) {
    // The record starts as zeros and is filled without PutField, so an offset that is wrong in the
    // same way for reading and writing cannot cancel itself out.
    ConfigRecord r{};
    r.NewUserScreen = Str255("NEWUSER");
    r.RAConfigPath = Str255("C:\\RA\\");
    r.AnswerPath = Str255("D:\\ANSWERS\\");
    r.OriginLine = Str255("Origin");
    r.AnswerArea = 3;
    r.NewUserArea = 4;
    r.FlagSet = Str255("B");
    r.FlagNumber = Str255("7");
    r.AllowCancel = Str255("Yes");
    r.SecurityLevel = Str255("2000");
    r.BackColour = 5;
    r.ForeColour = 6;
    r.AnswerColour = 9;
    // 12 and 13 are there to be distinct. 12 is above the 7 that RefuseValue accepts for this
    // field, so the test also relies on GetField reading without checking the range.
    r.HighBackColour = 12;
    r.HighForeColour = 13;
    for (int q = 1; q <= QuestionCount; ++q) {
        r.QuestionText[q - 1] = Str255(("Question " + std::to_string(q)).c_str());
        // Odd questions are true here, where the test above made the even ones true, and the
        // lengths run from 21 to 30.
        r.AllowBlank[q - 1] = q % 2;
        r.AnswerLength[q - 1] = static_cast<int16_t>(20 + q);
    }
    struct Case { FieldId id; const char* value; } cases[] = {
        {FieldId::NewUserScreen, "\"NEWUSER\""}, {FieldId::RAConfigPath, "\"C:\\RA\\\""},
        {FieldId::AnswerPath, "\"D:\\ANSWERS\\\""}, {FieldId::OriginLine, "\"Origin\""},
        {FieldId::AnswerArea, "3"},              {FieldId::NewUserArea, "4"},
        {FieldId::FlagSet, "\"B\""},             {FieldId::FlagNumber, "\"7\""},
        {FieldId::AllowCancel, "\"Yes\""},       {FieldId::SecurityLevel, "\"2000\""},
        {FieldId::BackColour, "5"},              {FieldId::ForeColour, "6"},
        {FieldId::AnswerColour, "9"},            {FieldId::HighBackColour, "12"},
        {FieldId::HighForeColour, "13"},
    };
    // The question number is left out: these fields occur once in a record.
    for (const auto& c : cases) EXPECT_EQ(Shown(GetField(r, Field(c.id))), c.value) << Field(c.id).name;
    for (int q = 1; q <= QuestionCount; ++q) {
        EXPECT_EQ(Shown(GetField(r, Field(FieldId::QuestionText), q)), "\"Question " + std::to_string(q) + "\"") << q;
        EXPECT_EQ(Shown(GetField(r, Field(FieldId::AllowBlank), q)), q % 2 ? "true" : "false") << q;
        EXPECT_EQ(Shown(GetField(r, Field(FieldId::AnswerLength), q)), std::to_string(20 + q)) << q;
    }
}

TEST(FieldTable, EveryFieldIsDescribedForTheHelpAndTheText) {
    ASSERT_EQ(RecordFields().size(), static_cast<size_t>(FieldCount));
    for (const auto& f : RecordFields()) {
        EXPECT_TRUE(f.label && *f.label) << f.name;
        EXPECT_TRUE(f.meaning && *f.meaning) << f.name;
        EXPECT_FALSE(AllowedText(f).empty()) << f.name;
        // Addresses are compared, not contents: the lookup by id and the one by name must both
        // lead to this very entry of the table. A table whose order no longer matches the ids
        // fails here.
        EXPECT_EQ(&Field(f.id), &f);
        // A per-question field is looked up by its key and the others by their name, and the
        // second argument says which of the two is meant.
        EXPECT_EQ(FindField(PerQuestion(f) ? f.key : f.name, PerQuestion(f)), &f);
        // Every default is a value the rules accept.
        for (int q = 1; q <= (PerQuestion(f) ? 10 : 1); ++q)
            EXPECT_FALSE(RefuseValue(f, DefaultValue(f, q))) << f.name << " " << q;
    }
    // Names match by exact case unless the third argument is true, so the lower-case name finds
    // nothing on the first call and OriginLine on the second.
    EXPECT_EQ(FindField("originline", false), nullptr);
    EXPECT_EQ(FindField("originline", false, true), &Field(FieldId::OriginLine));
}

// A picture has one character for each position on the screen, so its length is also the limit on
// what can be typed: "!" and 38 "*" give a question 39 characters.
TEST(FieldTable, PicturesAreTheScreens) {
    struct Case { FieldId id; std::string picture; } cases[] = {
        {FieldId::QuestionText, "!" + std::string(38, '*')}, {FieldId::AnswerLength, "##"},
        {FieldId::AllowBlank, "!**"},      {FieldId::RAConfigPath, std::string(24, '!')},
        {FieldId::NewUserScreen, std::string(24, '!')},     {FieldId::AnswerPath, std::string(24, '!')},
        {FieldId::FlagSet, "!"},           {FieldId::FlagNumber, "#"},
        {FieldId::AllowCancel, "!**"},     {FieldId::SecurityLevel, "#####"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScreenPicture(Field(c.id)), c.picture) << Field(c.id).name;
}

// The field's typed set is what its screen types: every letter of its
// picture stands for that set, and the integers go to the integer prompt.
TEST(FieldTable, TypedSetIsThePictureLettersSet) {
    for (const auto& f : RecordFields()) {
        // These fields are typed as whole numbers at a prompt of their own, so there is no picture
        // to compare and only the set and the kind are checked.
        if (TypedAtValuePrompt(f)) {
            EXPECT_EQ(f.typed, CharSet::Integer) << f.name;
            EXPECT_EQ(f.kind, FieldKind::Integer) << f.name;
            continue;
        }
        if (f.id == FieldId::OriginLine) {
            EXPECT_EQ(f.typed, CharSet::Printable);  // the text prompt's set
            continue;
        }
        const std::string picture = ScreenPicture(f);
        // A picture longer or shorter than the width would let the screen and the stored field
        // disagree on how much text fits.
        EXPECT_EQ(static_cast<int>(picture.size()), f.width) << f.name;
        for (char p : picture) EXPECT_EQ(PictureCharSet(p), f.typed) << f.name << " " << p;
    }
    EXPECT_TRUE(TypedAtValuePrompt(Field(FieldId::AnswerArea)));
    EXPECT_FALSE(TypedAtValuePrompt(Field(FieldId::AnswerLength)));
}

// TidyValue changes letter case where the field asks for it, and RefuseValue then judges the value
// as it stands. RefuseValue does no tidying, so callers have to tidy first.
TEST(FieldRules, TidyAndRefuse) {
    // The text comes from a C string and ends at its first NUL. That is why the value holding a
    // NUL byte further down is built by hand.
    auto text = [](const char* s) { return FieldValue{FieldKind::Text, s, 0, false}; };
    auto number = [](int n) { return FieldValue{FieldKind::Integer, "", n, false}; };
    EXPECT_EQ(TidyValue(Field(FieldId::QuestionText), text("what now?")).text, "What now?");
    EXPECT_EQ(TidyValue(Field(FieldId::AllowCancel), text("nO")).text, "No");
    EXPECT_EQ(TidyValue(Field(FieldId::OriginLine), text("as typed")).text, "as typed");
    // The limit from both sides: 39 characters fill the field, 40 are refused.
    EXPECT_FALSE(RefuseValue(Field(FieldId::QuestionText), text(std::string(39, 'Q').c_str())));
    EXPECT_TRUE(RefuseValue(Field(FieldId::QuestionText), text(std::string(40, 'Q').c_str())));
    EXPECT_TRUE(RefuseValue(Field(FieldId::FlagSet), text("a")));  // untidied: the screens store "A"
    EXPECT_TRUE(RefuseValue(Field(FieldId::FlagSet), text("AB")));
    EXPECT_TRUE(RefuseValue(Field(FieldId::FlagNumber), FieldValue{FieldKind::Text, std::string(1, '\0'), 0, false}));
    struct Range { FieldId id; int low, high; } ranges[] = {
        {FieldId::AnswerArea, 1, 200},    {FieldId::NewUserArea, 0, 200}, {FieldId::BackColour, 0, 7},
        {FieldId::HighBackColour, 0, 7},  {FieldId::ForeColour, 0, 15},   {FieldId::AnswerColour, 0, 15},
        {FieldId::HighForeColour, 0, 15}, {FieldId::AnswerLength, -9, 99},
    };
    // Each range is tried at both ends and one step beyond them. For AnswerLength, -9 and 99 pass
    // while -10 and 100 are refused, which is what fits in its two-character picture.
    for (const auto& r : ranges) {
        EXPECT_FALSE(RefuseValue(Field(r.id), number(r.low))) << Field(r.id).name;
        EXPECT_FALSE(RefuseValue(Field(r.id), number(r.high))) << Field(r.id).name;
        EXPECT_TRUE(RefuseValue(Field(r.id), number(r.low - 1))) << Field(r.id).name;
        EXPECT_TRUE(RefuseValue(Field(r.id), number(r.high + 1))) << Field(r.id).name;
    }
    EXPECT_TRUE(RefuseValue(Field(FieldId::AnswerArea), text("1")));  // another kind
}

// These readings have no way to refuse: text that does not fit becomes the field's fallback value,
// 0, false, "No" or "10".
TEST(FieldRules, ScreenReadingsOfTypedText) {
    EXPECT_EQ(AnswerLengthFromText("-5"), -5);
    // The number prompt's set includes "e", and "1.5" is a number too, but only whole numbers
    // count here, so each of these gives 0.
    for (const char* notNumber : {"", "-", ".", "1E", "1.5"}) EXPECT_EQ(AnswerLengthFromText(notNumber), 0) << notNumber;
    EXPECT_TRUE(AllowBlankFromText("yEs"));
    // Only the full word counts as yes, in whatever case; a beginning such as "Ye" is read as no.
    for (const char* no : {"Y", "Ye", "No", ""}) EXPECT_FALSE(AllowBlankFromText(no)) << no;
    EXPECT_EQ(AllowCancelFromText("YES"), "Yes");
    EXPECT_EQ(AllowCancelFromText("maybe"), "No");
    // The level is kept as the text typed, leading zeros included. 64001 is one above the highest
    // level, 64000, so it falls back to "10".
    EXPECT_EQ(SecurityLevelFromText("00007"), "00007");
    EXPECT_EQ(SecurityLevelFromText("64001"), "10");
}
