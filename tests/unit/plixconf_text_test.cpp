#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <iostream>
#include <vector>

#include "field_cases.h"
#include "plixconf/pre_parse.h"
#include "plixconf/text_form.h"

namespace {

std::string Bytes(const ConfigRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// The significant bytes differ nowhere: every value reads the same.
void ExpectSameValues(const ConfigRecord& a, const ConfigRecord& b) {
    const auto diff = DiffRecords(a, b);
    EXPECT_TRUE(diff.empty()) << diff.front();
}

// Imports text onto r; the messages joined, empty when it was taken.
std::string Import(ConfigRecord& r, const std::string& text) {
    std::vector<std::string> errors;
    const bool ok = ImportText(r, text, "t.toml", errors);
    std::string joined;
    for (const auto& e : errors) joined += e + "\n";
    EXPECT_EQ(ok, errors.empty());
    return joined;
}

// What `set KEY=VALUE` does to r: the messages, empty when taken.
std::string Set(ConfigRecord& r, const std::string& key, const std::string& value) {
    const auto k = ParseKey(key);
    if (!k) return "unknown key";
    std::string error;
    const auto v = ParsePlainValue(*k, value, error);
    if (!v) return error;
    std::vector<std::string> errors;
    ApplyChanges(r, {{*k, *v, ""}}, errors);
    return errors.empty() ? "" : errors.front();
}

// A record as nobody's screens would write it: garbage behind every text,
// odd values, a boolean byte of 2.
ConfigRecord Odd() {
    ConfigRecord r = DefaultConfig();
    auto* p = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
    for (const auto& k : AllKeys()) PutField(r, *k.field, k.question, DefaultValue(*k.field, k.question));
    r.AllowBlank[3] = 2;
    r.SecurityLevel = "99999";
    r.FlagSet = "z";
    r.HighBackColour = 12;
    r.AnswerLength[0] = 300;
    r.QuestionText[4] = std::string(80, 'q');
    return r;
}

}  // namespace

TEST(Cp437Text, EveryByteRoundTripsAndTheNamedOnesAreTheirGlyphs) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << b;
    }
    EXPECT_EQ(Cp437CodePoint(0x00), U'\0');
    EXPECT_EQ(Cp437CodePoint(0x01), U'\u263A');
    EXPECT_EQ(Cp437CodePoint(0x7F), U'\u2302');
    EXPECT_EQ(Cp437CodePoint(0xFA), U'\u00B7');
    EXPECT_EQ(Cp437CodePoint(0xFF), U'\u00A0');
    char32_t bad = 0;
    EXPECT_FALSE(Utf8ToCp437("\u20AC", &bad));  // the euro sign is not in the code page
    EXPECT_EQ(bad, U'\u20AC');
    for (const char* broken : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xFF"}) EXPECT_FALSE(Utf8ToCp437(broken)) << broken;
}

TEST(Cp437Text, PrintedValuesHoldNoControlCharacter) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (const std::string& out : {TomlString(all), PlainValue({FieldKind::Text, all, 0, false})})
        for (unsigned char c : out) EXPECT_FALSE(c < 0x20 || c == 0x7F) << static_cast<int>(c);
    EXPECT_EQ(TomlString(std::string("a\"\\\0", 4)), "\"a\\\"\\\\\\u0000\"");
}

TEST(Keys, CommandLineNamesInAnyCase) {
    EXPECT_EQ(KeyName(*ParseKey("originline")), "OriginLine");
    EXPECT_EQ(KeyName(*ParseKey("QUESTION.10.answerlength")), "Question.10.AnswerLength");
    for (const char* bad : {"Question.0.Text", "Question.01.Text", "Question.+1.Text", "Question.11.Text",
                            "Question.-1.Text", "Question.1", "Question.1.Txt", "QuestionText", "Origin", ""})
        EXPECT_FALSE(ParseKey(bad)) << bad;
    EXPECT_EQ(AllKeys().size(), 15u + 30u);
}

TEST(Export, KeysInOrderWithCommentsAndTheSameTextEachTime) {
    const std::string text = ExportText(DefaultConfig());
    EXPECT_EQ(text, ExportText(DefaultConfig()));
    size_t at = 0;
    for (const char* key : {"NewUserScreen", "RAConfigPath", "AnswerPath", "OriginLine", "AnswerArea", "NewUserArea",
                            "FlagSet", "FlagNumber", "AllowCancel", "SecurityLevel", "BackColour", "ForeColour",
                            "AnswerColour", "HighBackColour", "HighForeColour", "[[Question]]", "Text", "AllowBlank",
                            "AnswerLength"}) {
        const size_t found = text.find("\n" + std::string(key) + " ", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found + 1;
    }
    EXPECT_NE(text.find("OriginLine = \"Plix User v1.0 \u00B7 User Questionnaire\"\n"), std::string::npos);
    EXPECT_NE(text.find("SecurityLevel = \"10\"\n"), std::string::npos);
    EXPECT_NE(text.find("Allowed: a whole number from 1 to 200. Default: 1."), std::string::npos);
    // Comments fit a terminal.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.starts_with("#")) {
            EXPECT_LE(Utf8ToCp437(line).value_or(line).size(), 78u) << line;
        }
    }
}

// Every byte the texts may hold and junk in the bytes behind them: the text
// brings each value back, onto a record that held other values.
TEST(RoundTrip, EveryAllowedByteComesBackOntoTheDefaults) {
    ConfigRecord r = Odd();
    for (const auto& k : AllKeys()) PutField(r, *k.field, k.question, DefaultValue(*k.field, k.question));
    std::string allowed;
    for (int b = 0; b < 256; ++b)
        if (InCharSet(CharSet::DoorText, static_cast<uint8_t>(b))) allowed.push_back(static_cast<char>(b));
    for (int q = 0; q < 10; ++q) {
        std::string t = "Q" + allowed.substr(static_cast<size_t>(q) * 23, 23);  // a capital first: the screens' rule
        r.QuestionText[q] = t;
        r.AnswerLength[q] = static_cast<int16_t>(LongestAnswer(r.QuestionText[q].len) - q);
        r.AllowBlank[q] = q % 2;
    }
    // A quote before a character beyond ASCII: its escape is one byte, the character two.
    r.OriginLine = std::string("\x20\x7E\"\x80\xFA\xFE\\ end");
    r.NewUserArea = 0;
    r.FlagSet = "C";
    r.FlagNumber = "8";
    r.AllowCancel = "Yes";
    ASSERT_TRUE(CheckRecord(r).empty()) << CheckRecord(r).front();

    ConfigRecord target = DefaultConfig();
    EXPECT_EQ(Import(target, ExportText(r)), "");
    ExpectSameValues(target, r);
    std::string seen;
    for (const auto& k : AllKeys())
        if (k.field->kind == FieldKind::Text) seen += GetField(target, *k.field, k.question).text;
    for (char b : allowed) EXPECT_NE(seen.find(b), std::string::npos) << int(static_cast<uint8_t>(b));
}

// A record outside the rules exports and imports back onto itself byte for
// byte: values already there are not judged.
TEST(RoundTrip, AnOddRecordImportsOntoItselfUnchanged) {
    ConfigRecord r = Odd();
    // Every byte value, those no screen or plixconf stores included.
    for (int q = 0; q < 10; ++q) {
        std::string t;
        for (int i = 0; i < 26; ++i) t.push_back(static_cast<char>(q * 26 + i));
        r.QuestionText[q] = t;
    }
    r.OriginLine = std::string("\0\x01\x7F\xFA\xFF\"\\ end", 11);
    const std::string before = Bytes(r);
    EXPECT_EQ(Import(r, ExportText(r)), "");
    EXPECT_EQ(Bytes(r), before);
    // ... and one key can be edited in the text and taken back.
    std::string text = ExportText(r);
    const std::string from = "AnswerArea = 1\n";
    text.replace(text.find(from), from.size(), "AnswerArea = 77\n");
    EXPECT_EQ(Import(r, text), "");
    EXPECT_EQ(r.AnswerArea, 77);
    EXPECT_EQ(r.SecurityLevel.str(), "99999");
}

TEST(Import, RefusalsNameFileLineKeyGivenAndAllowed) {
    struct Case { const char* text; const char* expected; } cases[] = {
        {"AnswerArea = 1\nOriginLine = \"open\n", "t.toml:2:"},
        {"\n\nColour = 3\n", "t.toml:3: Colour: unknown key (plixconf --help lists them)"},
        {"originline = \"x\"\n", "originline: unknown key; did you mean OriginLine?"},
        {"AnwserArea = 3\n", "t.toml:1: AnwserArea: unknown key; did you mean AnswerArea?"},
        {"SecurityLevel = 1.5\n", "t.toml:1: SecurityLevel: a float given; allowed: an integer or a string"},
        {"SecurityLevel = 64001\n", "SecurityLevel: \"64001\" is refused (out of range)"},
        {"AllowCancel = 1\n", "AllowCancel: an integer given; allowed: a boolean or a string"},
        {"AllowCancel = \"yes please\"\n", "AllowCancel: \"yes please\" is refused"},
        {"AnswerArea = 201\n", "t.toml:1: AnswerArea: 201 is refused (out of range); allowed: a whole number from 1 to 200"},
        {"FlagSet = \"E\"\n", "FlagSet: \"E\" is refused"},
        {"RAConfigPath = \"C:\\\\TWENTY\\\\FIVE\\\\LETTERS\\\\XY\"\n", "25 characters"},
        {"OriginLine = \"5 \u20AC\"\n", "U+20AC is not in code page 437"},
        {"[[Question]]\nText = \"Forty characters long, forty characters!\"\n", "Question.1.Text:"},
        {"[[Question]]\nAnswerLength = 45\n", "t.toml:2: Question.1: a 31-character text leaves room for an answer of 44, not 45"},
        {"[[Question]]\nColour = 1\n", "t.toml:2: Question.1.Colour: unknown key"},
        {"[[Question]]\n[[Question]]\nTxet = \"A\"\n", "t.toml:3: Question.2.Txet: unknown key; did you mean Text?"},
        // Bytes the door must not be given, named with their byte; never "not in code page 437".
        {"[[Question]]\nText = \"Age \\u001b[5m:\"\n", "(ESC (byte 27) is a control character)"},
        {"[[Question]]\nText = \"Age \u2190[5m:\"\n", "(ESC (byte 27) is a control character)"},  // its glyph
        // The value quoted shows the control byte as an escape, never as the byte or its glyph.
        {"[[Question]]\nText = \"Age \\u001b[5m\\t:\"\n", "Question.1.Text: \"Age \\x1b[5m\\t:\" is refused"},
        {"OriginLine = \"\u263A\"\n", "(SOH (byte 1) is a control character)"},
        {"AnswerPath = \"\\u0000\"\n", "(NUL (byte 0) is a control character)"},
        {"OriginLine = \"\\u007F\"\n", "(DEL (byte 127) is a control character)"},
        {"OriginLine = \"\\u00A0\"\n", "(the no-break blank (byte 255) is not allowed)"},
        {"AnswerPath = \"\u00C9\"\n", "(\"\u00C9\" (byte 144) is beyond ASCII); allowed: at most 24 characters, bytes 32..126"},
        // What the library would recurse or trip on never reaches it.
        {"a.b.c.d = 1\n", "t.toml:1:6: a key of more than 3 parts"},
        {"[a . b . \"c\" . d]\n", "t.toml:1:14: a key of more than 3 parts"},
        {"x = {a.b = 1, c.d.e.f = 2}\n", "t.toml:1:20: a key of more than 3 parts"},
        // Texts that break a check inside the library: refused, never an abort or an assumption.
        {"[\n", "t.toml: not TOML that can be read (the TOML library's check"},
        {"[.]\n", "t.toml: not TOML that can be read"},
        {"[!]\n", "t.toml: not TOML that can be read"},
        {"Question = 3\n", "Question: an integer given"},
        // Characters the TOML library mishandles are refused before it sees them.
        {"\"\u00E9\" = 1\n", "t.toml:1:2: a character beyond ASCII in a key"},
        {"AnswerArea = 1\u00B7\n", "t.toml:1:15: a character beyond ASCII outside a string value"},
        {"OriginLine = \"\"\"\\\n  \u00B7\"\"\"\n", "t.toml:2:3: a character beyond ASCII after a backslash"},
        // A quote inside a bare value starts no string: the library scans on through it.
        {"AnswerArea = 1\"\u00B7\"\n", "t.toml:1:16: a character beyond ASCII outside a string value"},
        {"OriginLine = 7w=\"\u00B7\"\n", "t.toml:1:18: a character beyond ASCII outside a string value"},
        {"OriginLine = 7w{B=\"\u00B7\"}\n", "t.toml:1:20: a character beyond ASCII outside a string value"},
    };
    for (const auto& c : cases) {
        ConfigRecord r = DefaultConfig();
        const std::string errors = Import(r, c.text);
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.text << "\n" << errors;
        EXPECT_EQ(Bytes(r), Bytes(DefaultConfig())) << c.text;  // nothing taken
    }
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += "[[Question]]\n";
    ConfigRecord r = DefaultConfig();
    EXPECT_NE(Import(r, eleven).find("11 tables given; allowed: at most 10"), std::string::npos);
}

// The check before the library on its own: where a line, a string, a key
// or a nesting ends, as the library sees it. "" for a text it lets through.
TEST(CheckBeforeTheLibrary, FollowsLinesStringsKeysAndNesting) {
    struct Case { const char* text; const char* refusal; } cases[] = {
        // A line ends the key and the value before it, unless an array goes on.
        {"a = 1\nb.c.d.e = 1\n", "t.toml:2:6: a key of more than 3 parts"},
        {"a = 1\n\"\u00E9\" = 2\n", "t.toml:2:2: a character beyond ASCII in a key"},
        {"x = [\n  1.5, 2.5,\n  3.5, 4.5 ]\n", ""},
        // An inline table closes; in one, a ',' starts a key; columns count characters.
        {"x = {a = 1}\nb.c.d.e = 1\n", "t.toml:2:6: a key of more than 3 parts"},
        {"x = {a = \"\u00E9\", b.c.d.e = 1}\n", "t.toml:1:20: a key of more than 3 parts"},
        // A multi-line string goes on over its lines, and ends with up to five quotes.
        {"OriginLine = \"\"\"\nS\u00E9\n\"\"\"\nAnswerArea = 1\n", ""},
        {"OriginLine = '''\nS\u00E9\n'''\n", ""},
        {"OriginLine = \"\"\"a\"\"\"\"\u00E9\"\n", "t.toml:1:22: a character beyond ASCII outside a string value"},
        // A blank ends a bare value: the library scans no further.
        {"OriginLine = 7w =\"\u00E9\"\n", ""},
        // A byte order mark, an escaped quote and comments.
        {"\xEF\xBB\xBF" "AnswerArea = 1\n", ""},
        {"OriginLine = \"Say \\\"Ol\u00E9\\\"\"\n", ""},
        {"# \u00E9\nOriginLine = '\u00E9' # \u00E9\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefuseBeforeParsing(c.text, "t.toml").value_or(""), c.refusal) << c.text;
}

TEST(Import, MissingKeysKeepTheirValuesAndTablesArePositional) {
    ConfigRecord r = DefaultConfig();
    EXPECT_EQ(Import(r, "AnswerArea = 9\n[[Question]]\n[[Question]]\n[[Question]]\nText = \"who?\"\n"
                        "AllowBlank = true\n"),
              "");
    ConfigRecord expected = DefaultConfig();
    expected.AnswerArea = 9;
    expected.QuestionText[2] = "Who?";  // tidied as the screen does
    expected.AllowBlank[2] = 1;
    EXPECT_EQ(Bytes(r), Bytes(expected));
}

// The 75-column rule is judged on the values after the whole change.
TEST(Import, TextAndLengthChangedTogetherAreJudgedAsOne) {
    ConfigRecord r = DefaultConfig();
    // The refusal names the line of the length, or of the text when only it changed.
    EXPECT_EQ(Import(r, "[[Question]]\nAnswerLength = 60\n").rfind("t.toml:2: Question.1: a 31-character text", 0), 0u);
    EXPECT_EQ(Import(r, "[[Question]]\nText = \"Name:\"\nAnswerLength = 60\n"), "");
    EXPECT_EQ(r.AnswerLength[0], 60);
    // A longer text alone would now cut the length: refused.
    EXPECT_EQ(Import(r, "[[Question]]\n\nText = \"What is your Name             :\"\n").rfind("t.toml:3: ", 0), 0u);
    EXPECT_EQ(r.QuestionText[0].str(), "Name:");
}

TEST(Set, SharedCasesStoreWhatTheScreenTableSays) {
    for (const auto& c : SystemFieldCases) {
        ConfigRecord r = DefaultConfig();
        const std::string errors = Set(r, Field(c.field).name, c.given);
        if (c.plixconfStores) {
            EXPECT_EQ(errors, "") << c.given;
            EXPECT_EQ(TextField(r, Field(c.field)).str(), c.plixconfStores) << c.given;
        } else {
            EXPECT_NE(errors, "") << Field(c.field).name << " " << c.given;
            EXPECT_EQ(Bytes(r), Bytes(DefaultConfig())) << c.given;
        }
    }
}

TEST(Set, PlainValuesReadByTheKeysType) {
    ConfigRecord r = DefaultConfig();
    EXPECT_EQ(Set(r, "question.2.allowblank", "Yes"), "");
    EXPECT_EQ(r.AllowBlank[1], 1);
    EXPECT_EQ(Set(r, "Question.2.AllowBlank", "false"), "");
    EXPECT_EQ(r.AllowBlank[1], 0);
    EXPECT_NE(Set(r, "Question.2.AllowBlank", "maybe"), "");
    EXPECT_EQ(Set(r, "AnswerArea", "twelve"), "\"twelve\" is not a whole number; allowed 1..200");
    // A leading "+" where the screen's value prompt takes one, not where a picture is typed.
    EXPECT_EQ(Set(r, "AnswerArea", "+12"), "");
    EXPECT_EQ(r.AnswerArea, 12);
    EXPECT_EQ(Set(r, "HighForeColour", "+3"), "");
    EXPECT_EQ(r.HighForeColour, 3);
    EXPECT_EQ(Set(r, "Question.1.AnswerLength", "+3"), "\"+3\" is not a whole number; allowed -9..99");
    EXPECT_NE(Set(r, "SecurityLevel", "+30"), "");
    EXPECT_EQ(Set(r, "AnswerArea", "\x1b]0;x\x07"), "\"\\x1b]0;x\\x07\" is not a whole number; allowed 1..200");
    EXPECT_NE(Set(r, "NewUserArea", "1.5"), "");
    EXPECT_EQ(Set(r, "NewUserArea", "0"), "");
    EXPECT_EQ(r.NewUserArea, 0);
    EXPECT_EQ(Set(r, "OriginLine", "Caf\u00E9 \u00B7 BBS"), "");
    EXPECT_EQ(r.OriginLine.str(), "Caf\x82 \xFA BBS");
    EXPECT_NE(Set(r, "OriginLine", std::string(61, 'o')), "");
    EXPECT_NE(Set(r, "Question.1.AnswerLength", "45"), "");  // 31 + 45 > 75
    EXPECT_EQ(Set(r, "Question.1.AnswerLength", "-9"), "");
}

TEST(Check, ReportsEveryValueOutsideTheRules) {
    EXPECT_TRUE(CheckRecord(DefaultConfig()).empty());
    const auto found = CheckRecord(Odd());
    std::string all;
    for (const auto& f : found) all += f + "\n";
    for (const char* key : {"SecurityLevel: \"99999\"", "FlagSet: \"z\" (not one of them)",
                            "HighBackColour: 12", "Question.1.AnswerLength: 300", "Question.5.Text:",
                            "Question.5.AnswerLength: 44 with a question of 80 characters",
                            "Question.4.AllowBlank: byte 2; the door and the screens write 0 or 1"})
        EXPECT_NE(all.find(key), std::string::npos) << key << "\n" << all;
    EXPECT_EQ(found.size(), 8u) << all;  // and Question.1.AnswerLength's range
    // Letter case is set's and import's tidying: a record may hold either.
    ConfigRecord lower = DefaultConfig();
    lower.RAConfigPath = "c:\\ra\\";
    lower.QuestionText[0] = "what is your name?";
    EXPECT_TRUE(CheckRecord(lower).empty()) << CheckRecord(lower).front();
}

// Each stored set through set, import and check: a text holding the byte is
// stored, or refused naming the byte, and check reports it in a record.
TEST(CharSets, StoredSetsAreWhatSetImportAndCheckAllow) {
    int tried = 0;
    for (const auto& f : RecordFields()) {
        if (f.kind != FieldKind::Text || f.form != TextForm::Free) continue;
        for (const auto& c : CharSetCases) {
            if (c.set != f.stored) continue;
            ++tried;
            const FieldKey k{&f, PerQuestion(f) ? 3 : 0};
            const std::string text = std::string("X") + static_cast<char>(c.byte);
            const std::string name = ByteName(c.byte);
            ConfigRecord r = DefaultConfig();
            std::vector<std::string> errors;
            ApplyChanges(r, {{k, {FieldKind::Text, text, 0, false}, ""}}, errors);
            EXPECT_EQ(errors.empty(), c.in) << KeyName(k) << " " << name;
            EXPECT_EQ(GetField(r, f, k.question).text == text, c.in) << KeyName(k) << " " << name;
            if (!c.in && !errors.empty()) {
                EXPECT_NE(errors.front().find("(" + name), std::string::npos) << errors.front();
            }

            ConfigRecord held = DefaultConfig();
            PutField(held, f, k.question, {FieldKind::Text, text, 0, false});
            const auto found = CheckRecord(held);
            EXPECT_EQ(found.empty(), c.in) << KeyName(k) << " " << name;
            if (!c.in && !found.empty()) {
                EXPECT_EQ(found.front().rfind(KeyName(k) + ": ", 0), 0u) << found.front();
                EXPECT_NE(found.front().find("(" + name), std::string::npos) << found.front();
            }
            EXPECT_EQ(c.in, InCharSet(f.stored, c.byte)) << int(c.byte);
        }
    }
    EXPECT_EQ(tried, 3 * 8 + 2 * 8);  // three paths, the origin line and a question's text
}

TEST(Diff, OneLinePerValueThatDiffers) {
    ConfigRecord a = DefaultConfig(), b = DefaultConfig();
    EXPECT_TRUE(DiffRecords(a, b).empty());
    std::memset(&b.OriginLine.ch[40], 'x', 10);  // behind the text: not significant
    b.AnswerArea = 77;
    b.QuestionText[2] = "Phone:";
    b.AllowBlank[9] = 2;
    EXPECT_EQ(DiffRecords(a, b), (std::vector<std::string>{"AnswerArea: 1 -> 77",
                                                            "Question.3.Text: \"What is your Bus. Phone ##    :\" -> \"Phone:\"",
                                                            "Question.10.AllowBlank: false -> true"}));
    // A value cut for the message keeps its closing quote.
    ConfigRecord c = DefaultConfig();
    c.QuestionText[0] = std::string(30, '\x01');
    const std::vector<std::string> cut = DiffRecords(a, c);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0].ends_with("\\x01\\x01...\"")) << cut[0];
}

// The TOML project's conformance files imported onto a record: each is
// refused, or, for a valid text that holds no key, taken with the record
// unchanged. None may crash, abort or reach undefined behaviour (the
// sanitizer build runs this too).
TEST(Conformance, EveryTomlTestFileIsRefusedOrChangesNothing) {
    const std::filesystem::path root = PX_TOML_TEST_DIR "/tests";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no conformance files at " << root << ": skipped";
    std::map<std::string, int> counts;  // "invalid refused", "valid taken" ...
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".toml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const bool invalid = entry.path().generic_string().find("/invalid/") != std::string::npos;
        ConfigRecord r = Odd();
        const std::string before = Bytes(r);
        std::vector<std::string> errors;
        const bool taken = ImportText(r, text.str(), "t.toml", errors);
        EXPECT_EQ(Bytes(r), before) << entry.path();
        EXPECT_EQ(taken, errors.empty()) << entry.path();
        if (invalid) {
            EXPECT_FALSE(taken) << entry.path();
        }
        // Who refused it: the check before the library, the library, or the record's rules.
        std::string by = taken ? "taken" : "refused by the record's rules";
        if (!taken && (errors.front().find(" beyond ASCII") != std::string::npos ||
                       errors.front().find(" parts") != std::string::npos))
            by = "refused before the library";
        else if (!taken && errors.front().find("the TOML library's check") != std::string::npos)
            by = "refused at a check inside the library";
        else if (!taken && std::regex_search(errors.front(), std::regex("^t\\.toml:[0-9]+:[0-9]+: ")))
            by = "refused by the library";
        ++counts[std::string(invalid ? "invalid, " : "valid, ") + by];
    }
    for (const auto& [what, n] : counts) std::cout << "[ figures  ] " << what << ": " << n << "\n";
    EXPECT_EQ(counts["invalid, taken"], 0);
    EXPECT_GT(counts["valid, refused by the record's rules"], 200);
}

// check names every byte outside the set, with its place, each shown as an
// escape: byte 255's glyph is a blank, which would hide it.
TEST(Check, EveryBadByteOfAFieldIsNamedWithItsPlace) {
    ConfigRecord r = DefaultConfig();
    r.OriginLine = std::string("A\x1b" "B\xff" "C\x7f", 6);
    const auto found = CheckRecord(r);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0],
              "OriginLine: \"A\\x1bB\\xffC\\x7f\" (ESC (byte 27) at 2 is a control character; the no-break blank "
              "(byte 255) at 4 is not allowed; DEL (byte 127) at 6 is a control character); allowed: at most 60 "
              "characters, bytes 32..126 and 128..254");
    // diff shows such bytes the same way.
    EXPECT_EQ(DiffRecords(DefaultConfig(), r).front().rfind("OriginLine: \"Plix User v1.0 \u00B7 User Questionnaire\" -> "
                                                            "\"A\\x1bB\\xffC\\x7f\"", 0),
              0u);
}

// AllowCancel and SecurityLevel take the forms a sysop writes for their
// neighbours; what is stored is what the screens store.
TEST(TextForms, AllowCancelAndSecurityLevelTakeTheFormsOfTheirNeighbours) {
    struct Case { const char* text; const char* allowCancel; const char* securityLevel; } imports[] = {
        {"AllowCancel = true\n", "Yes", "10"},
        {"AllowCancel = false\n", "No", "10"},
        {"AllowCancel = \"TRUE\"\n", "Yes", "10"},
        {"AllowCancel = \"no\"\n", "No", "10"},
        {"SecurityLevel = 20\n", "No", "20"},
        {"SecurityLevel = 64000\n", "No", "64000"},
        {"SecurityLevel = \"0020\"\n", "No", "0020"},  // a string keeps its text as given
    };
    for (const auto& c : imports) {
        ConfigRecord r = DefaultConfig();
        EXPECT_EQ(Import(r, c.text), "") << c.text;
        EXPECT_EQ(r.AllowCancel.str(), c.allowCancel) << c.text;
        EXPECT_EQ(r.SecurityLevel.str(), c.securityLevel) << c.text;
    }
    for (const auto& [given, stored] : {std::pair{"true", "Yes"}, {"False", "No"}, {"YES", "Yes"}, {"no", "No"}}) {
        ConfigRecord r = DefaultConfig();
        EXPECT_EQ(Set(r, "AllowCancel", given), "") << given;
        EXPECT_EQ(r.AllowCancel.str(), stored) << given;
    }
    ConfigRecord r = DefaultConfig();
    EXPECT_NE(Set(r, "AllowCancel", "maybe"), "");
    EXPECT_NE(Import(r, "SecurityLevel = 0\n"), "");
    // Export writes the forms it always wrote.
    Import(r, "AllowCancel = true\nSecurityLevel = 20\n");
    EXPECT_NE(ExportText(r).find("\nAllowCancel = \"Yes\"\n"), std::string::npos);
    EXPECT_NE(ExportText(r).find("\nSecurityLevel = \"20\"\n"), std::string::npos);
}

// The 75-column rule joins two keys: its refusal names both, whichever was given.
TEST(Set, TheJoinedLineRuleNamesBothKeys) {
    ConfigRecord r = DefaultConfig();
    EXPECT_EQ(Set(r, "Question.1.Text", "Tell me your full name, your handle :"),
              "Question.1: a 37-character text leaves room for an answer of 38, not 44: shorten the text or set "
              "Question.1.AnswerLength=38");
    EXPECT_EQ(Set(r, "Question.2.AnswerLength", "50"),
              "Question.2: a " + std::to_string(r.QuestionText[1].len) + "-character text leaves room for an answer of " +
                  std::to_string(75 - r.QuestionText[1].len) + ", not 50: shorten the text or set Question.2.AnswerLength=" +
                  std::to_string(75 - r.QuestionText[1].len));
    // The value it offers is taken.
    EXPECT_EQ(Set(r, "Question.2.AnswerLength", std::to_string(75 - r.QuestionText[1].len)), "");
}
