// Tests of the type description reader: a whole file read through the text file reader into a
// tree, the messages of bad lines with their line numbers, the limits of every kind, list values,
// and declarations repeated with the same or another kind.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/Fayltipov.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "foundation/Ttekstoviyfayl.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"
#include "shared/ScratchFolder.h"

namespace {

using testing_shared::Message;
using Values = std::vector<std::pair<std::string, std::uint32_t>>;

// The length is passed explicitly, so a zero byte inside the text does not cut it short, and a
// null Data() becomes "", which lets an unset value compare equal to an empty one.
std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// Flattens a list into name and number pairs in list order, so that a single EXPECT_EQ covers the
// count, the order, the names and the numbers.
Values ValuesOf(const TpifEnum* list) {
    Values values;
    for (std::uint32_t i = 0; i < list->values.count; ++i) {
        values.emplace_back(Bytes(list->values.data[i]->name), list->values.data[i]->number);
    }
    return values;
}

// Pairs a message text with the error title in the form the recorder reports. The text is taken as
// it is, so a caller with Cyrillic text must already have passed it through _cp.
Message Error(const std::string& text) {
    return {text, "Ошибка"_cp};
}

// Reads type description files as the loading step does: a fresh root, the reading state as the
// context of the text file reader, and the limit checks off while the file is read.
class TypeFileTest : public ::testing::Test {
  protected:
    // Without a scratch folder Read has nowhere to write, so the assertion ends the test before
    // its body starts.
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        Reset();
    }
    // limitChecks is a global that outlives the fixture. Read restores it itself, but a test may
    // also switch it off by hand, and the next test must not inherit that.
    void TearDown() override { limitChecks = true; }

    // Gives the next reading a clean start. Assigning the new root destroys the old tree, so every
    // group or parameter pointer taken from it before is dangling afterwards, unless the test has
    // moved the root out first.
    void Reset() {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        // The old current group belonged to the tree just destroyed. Null also means that no
        // section is open yet, the state in which declaration lines are passed over.
        state.currentGroup = nullptr;
        state.lineCounter = 0;
        recorder.Clear();
    }

    // Writes the contents to a scratch file and reads it back line by line through OnTypesLine,
    // with the state as context. The result is false when the handler stopped the reading. The
    // state is not reset here, so the line counter goes on from the previous reading unless Reset
    // is called in between.
    bool Read(const std::string& contents) {
        const std::string path = folder / "Values.ini";
        // Binary mode matters: the tests choose their own line ends and a byte order mark, and
        // text mode on Windows would turn each "\n" into "\r\n".
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        std::fwrite(contents.data(), 1, contents.size(), file);
        // Closing flushes the buffered bytes; the reader opens the same path next and must find
        // the whole text.
        std::fclose(file);
        TTekstoviyFayl reader(path.c_str());
        reader.SetLineHandler(OnTypesLine, &state);
        // A new parameter may lie outside its own limits, as Port does in the example below with
        // the value 0 and the bounds 1 to 65535. The checks are therefore off exactly as long as
        // the reading lasts.
        limitChecks = false;
        const bool read = reader.Read();
        limitChecks = true;
        return read;
    }

    // Looks a group up by its dotted path, such as "T.U". The local path is examined after the
    // call: if something is left in it, only a part of the path was found, and the result is null
    // instead of a parent group.
    TGruppaParametrov* Section(const char* name = "S") {
        TAnsiString path = name;
        TGruppaParametrov* group = FindGroupByPath(state.rootGroup.get(), path);
        return path.IsEmpty() ? group : nullptr;
    }

    // Reads one declaration in a section «S» and returns the parameter «x» that it made.
    template <typename T>
    T* Declared(const std::string& declaration) {
        // Frees the tree of the previous call, so a pointer returned by an earlier Declared must
        // not be used any more.
        Reset();
        EXPECT_TRUE(Read("[S]\nx = " + declaration + "\n"));
        EXPECT_TRUE(recorder.Reports().empty());
        // A missing section gives null, which the callers catch with ASSERT_NE before they touch a
        // field.
        TParametrIniFayla* parameter = Section() ? FindParameter(Section(), "x") : nullptr;
        // The cast is unchecked. A caller has to name the type that the declaration makes, and the
        // table tests compare the kind before they read fields of the derived type.
        return static_cast<T*>(parameter);
    }

    // Holds the file that Read writes anew on each call.
    testing_shared::ScratchFolder folder{"orvanta_types_"};
    ReadingState state;
    testing_shared::ReportRecorder recorder;
};

// Nine lines make one section and seven parameters: the first line is the header, and the last one
// declares Port a second time as another kind, which is dropped without a message and without
// stopping the reading.
TEST_F(TypeFileTest, TheNineLineExampleGivesItsTree) {
    ASSERT_TRUE(
        Read("[Network]\n"
             "Address = ansistring; length <= 15\n"
             "Port = int; 1 <= value <= 65535\n"
             "Timeout = float; fractionalpartlength <= 1; 0 < value <= 60\n"
             "Verbose = bool\n"
             "Mode = enum; Off; On; Auto = 5\n"
             "Rights = enum masked coded; Read = 1; Write = 2; Delete = 4\n"
             "Folder = ansistring openfolderdialog\n"
             "Port = float\n"));
    EXPECT_TRUE(recorder.Reports().empty());
    // The header and the dropped last line count as well, since messages have to give positions in
    // the file.
    EXPECT_EQ(state.lineCounter, 9);
    ASSERT_EQ(state.rootGroup->subgroups.count, 1u);
    TGruppaParametrov* network = state.rootGroup->subgroups.data[0];
    EXPECT_EQ(Bytes(network->name), "Network");
    // The end of the file does not close the section; the last one opened stays current.
    EXPECT_EQ(state.currentGroup, network);
    // A group holds a line number only while a declaration is being read into it. Success puts it
    // back to 0, while a failure leaves the number of the bad line, as the next test shows.
    EXPECT_EQ(network->lineNumber, 0);
    EXPECT_EQ(state.rootGroup->parameters.count, 0u);

    // Collected by index, because the parameters must keep the order of their declarations.
    std::vector<std::string> names;
    std::vector<int> kinds;
    for (std::uint32_t i = 0; i < network->parameters.count; ++i) {
        names.push_back(Bytes(network->parameters.data[i]->name));
        kinds.push_back(network->parameters.data[i]->kind);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Address", "Port", "Timeout", "Verbose", "Mode",
                                               "Rights", "Folder"}));
    // Raw numbers rather than the named constants pin the values themselves. Port keeps 3, the
    // integer kind, although its last declaration says float. This has to be an ASSERT: the casts
    // below are only valid if the kinds are right.
    ASSERT_EQ(kinds, (std::vector<int>{1, 3, 2, 4, 5, 5, 1}));
    TParametrIniFayla* const* p = network->parameters.data;

    const auto* address = static_cast<TpifAnsiString*>(p[0]);
    EXPECT_EQ(address->maxLength, 15u);
    // Only a maximum was given; an absent minimum reads as 0.
    EXPECT_EQ(address->minLength, 0u);
    EXPECT_EQ(address->browseKind, kBrowseNone);
    EXPECT_EQ(Bytes(address->value), "");

    const auto* port = static_cast<TpifInt*>(p[1]);
    EXPECT_EQ(port->lower, 1);
    EXPECT_EQ(port->upper, 65535);
    EXPECT_FALSE(port->lowerExclusive);
    EXPECT_FALSE(port->upperExclusive);
    // The starting value is 0 even though the lower bound is 1, so reading does not move a value
    // into its limits.
    EXPECT_EQ(port->value, 0);

    const auto* timeout = static_cast<TpifFloat*>(p[2]);
    EXPECT_EQ(timeout->fractionDigits, 1);
    // For "0 < value" the bound stays 0 and the flag carries the strictness. Text lengths have no
    // such flag, so their strict bounds are moved by one instead.
    EXPECT_EQ(timeout->lower, 0.0);
    EXPECT_TRUE(timeout->lowerExclusive);
    EXPECT_EQ(timeout->upper, 60.0);
    EXPECT_FALSE(timeout->upperExclusive);
    EXPECT_EQ(timeout->value, 0.0);

    EXPECT_EQ(static_cast<TpifBool*>(p[3])->value, 0);

    const auto* mode = static_cast<TpifEnum*>(p[4]);
    // Off and On have no number of their own and count up from 0; Auto takes the 5 that is
    // written.
    EXPECT_EQ(ValuesOf(mode), (Values{{"Off", 0}, {"On", 1}, {"Auto", 5}}));
    EXPECT_EQ(mode->combinations, 0);
    EXPECT_EQ(mode->coded, 0);
    EXPECT_EQ(mode->value, 0u);

    const auto* rights = static_cast<TpifEnum*>(p[5]);
    EXPECT_EQ(ValuesOf(rights), (Values{{"Read", 1}, {"Write", 2}, {"Delete", 4}}));
    EXPECT_EQ(rights->combinations, 1);
    EXPECT_EQ(rights->coded, 1);
    EXPECT_EQ(rights->value, 0u);

    const auto* folderParameter = static_cast<TpifAnsiString*>(p[6]);
    EXPECT_EQ(folderParameter->browseKind, kBrowseOpenFolder);
    // No length constraint was given, and 0 in the maximum stands for no limit.
    EXPECT_EQ(folderParameter->maxLength, 0u);
    EXPECT_EQ(folderParameter->minLength, 0u);
}

TEST_F(TypeFileTest, BadLinesStopTheReadingWithTheirMessagesInOrder) {
    struct Row {
        const char* sentence;
        const char* line;
        std::vector<std::string> messages;
    };
    const std::string noValue = "Не найдено значение параметра в строке 2"_cp;
    const std::string extra = "Лишний параметр в строке 2"_cp;
    // An opening only: a row adds the quoted constraint, the closing quote and at2.
    const std::string notRecognised = "Не удаётся распознать неравенство '"_cp;
    // This message has no line number, so a failing bound is followed by further messages that do
    // name the line.
    const std::string notANumber = "Строка не содержит цифр между разделителями."_cp;
    const std::string at2 = " в строке 2"_cp;
    // Where several messages are expected, the narrow cause comes first and the whole constraint
    // after it: "Length >= 5" gives the operator '>=' and then 'length >= 5'. Note the pair "x ="
    // and "x = ": with nothing after the equals sign there is no value, while a single blank after
    // it counts as a value and leads to an unknown empty type.
    const Row rows[] = {
        {"a line without an equals sign", "x int", {noValue}},
        {"an equals sign first", "= int", {noValue}},
        {"an equals sign last", "x =", {noValue}},
        {"a line of blanks", "   ", {noValue}},
        {"a comment is read as a declaration", "; note", {noValue}},
        {"two constraints on a text", "x = ansistring; length <= 5; length <= 6", {extra}},
        {"two constraints on an integer", "x = int; value <= 1; value <= 2", {extra}},
        {"three constraints on a float", "x = float; value <= 1; value <= 2; value <= 3", {extra}},
        {"any remainder on a flag", "x = bool; value <= 1", {extra}},
        {"a text constraint on another name",
         "x = ansistring; size <= 5",
         {notRecognised + "size <= 5'" + at2}},
        {"the constraint is quoted in lower case",
         "x = AnsiString; Length >= 5",
         {"Неправильный оператор '>=' в строке 2"_cp, notRecognised + "length >= 5'" + at2}},
        {"an integer bound that is not a number",
         "x = int; abc <= value <= 5",
         {notANumber, "Неправильное число 'abc' в строке 2"_cp,
          notRecognised + "abc <= value <= 5'" + at2}},
        {"a float failing in its second item quotes that item",
         "x = float; fractionalpartlength <= 2; 1 = value <= 2",
         {"Неправильный оператор '=' в строке 2"_cp, notRecognised + "1 = value <= 2'" + at2}},
        {"a float failing in its first item",
         "x = float; value >= 1",
         {"Неправильный оператор '>=' в строке 2"_cp, notRecognised + "value >= 1'" + at2}},
        {"a list without values", "x = enum", {"Недостаточно значений в строке 2"_cp}},
        {"a list with only a separator after its type",
         "x = enum;",
         {"Недостаточно значений в строке 2"_cp}},
        {"an unknown type", "x = integer", {"Неизвестный тип параметра 'integer' в строке 2"_cp}},
        {"an unknown type is quoted in lower case",
         "x = Floats",
         {"Неизвестный тип параметра 'floats' в строке 2"_cp}},
        {"an empty type", "x = ", {"Неизвестный тип параметра '' в строке 2"_cp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // All rows share one fixture, so the tree, the line counter and the recorded messages of
        // the previous row have to go first.
        Reset();
        EXPECT_FALSE(Read(std::string("[S]\n") + row.line + "\ny = int\n"));
        std::vector<Message> expected;
        for (const std::string& text : row.messages) {
            expected.push_back(Error(text));
        }
        EXPECT_EQ(recorder.Reports(), expected);
        EXPECT_EQ(state.lineCounter, 2);  // nothing after the bad line was read
        ASSERT_NE(Section(), nullptr);
        // Neither the failed x nor the y after it is there: a bad line leaves no half-made
        // parameter behind.
        EXPECT_EQ(Section()->parameters.count, 0u);
        // Unlike after a success, the number of the failing line stays in the group.
        EXPECT_EQ(Section()->lineNumber, 2);
    }
}

TEST_F(TypeFileTest, LineNumbersCountEveryLineOfTheFile) {
    EXPECT_FALSE(Read("x int before any section\n\n[S]\n\nok = int\nx = integer\n"));
    EXPECT_EQ(recorder.Reports(),
              (std::vector<Message>{Error("Неизвестный тип параметра 'integer' в строке 6"_cp)}));
    EXPECT_NE(FindParameter(Section(), "ok"), nullptr);
}

TEST_F(TypeFileTest, AByteOrderMarkBeforeTheFirstSectionIsSkipped) {
    EXPECT_FALSE(Read("\xEF\xBB\xBF[S]\r\nok = int; 1 <= value <= 9\r\nx = integer\r\n"));
    EXPECT_EQ(recorder.Reports(),
              (std::vector<Message>{Error("Неизвестный тип параметра 'integer' в строке 3"_cp)}));
    ASSERT_NE(Section("S"), nullptr);
    ASSERT_NE(FindParameter(Section("S"), "ok"), nullptr);
    EXPECT_EQ(FindParameter(Section("S"), "ok")->kind, kKindInt);
    EXPECT_EQ(state.rootGroup->subgroups.count, 1u);
}

// The first two lines would be errors inside a section. The second "[S]" opens the existing group
// again, so y joins x there and the count is 2. The blank before the first x is not part of its
// name.
TEST_F(TypeFileTest, LinesThatAreIgnoredOrAccepted) {
    EXPECT_TRUE(
        Read("; anything at all before the first section\n"
             "= bool; value >= 1\n"
             "[S]\n"
             " x = int\n"
             "x = bool\n"  // another kind: dropped without a message
             "[T.U]\n"
             "x = bool\n"
             "[S]\n"
             "y = ANSISTRING\n"));
    EXPECT_TRUE(recorder.Reports().empty());
    ASSERT_NE(Section("S"), nullptr);
    ASSERT_EQ(Section("S")->parameters.count, 2u);
    EXPECT_EQ(FindParameter(Section("S"), "x")->kind, kKindInt);
    EXPECT_EQ(FindParameter(Section("S"), "y")->kind, kKindText);
    EXPECT_EQ(FindParameter(Section("T.U"), "x")->kind, kKindBool);
    // Lines before the first header are dropped, not collected in the root.
    EXPECT_EQ(state.rootGroup->parameters.count, 0u);
}

TEST_F(TypeFileTest, ASectionHeaderWithoutANameStopsTheReadingSilently) {
    EXPECT_FALSE(Read("[S]\n[ ]\nx = int\n"));
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_EQ(state.lineCounter, 2);
    // The bad header has already closed the section before it, so no later line could land in "S".
    EXPECT_EQ(state.currentGroup, nullptr);
}

// The last argument is the reading state. Without it even a good header is refused; with it an
// empty line is accepted and still moves the counter.
TEST_F(TypeFileTest, TheHandlerNeedsItsContext) {
    EXPECT_FALSE(OnTypesLine("[S]", nullptr, nullptr));
    EXPECT_TRUE(OnTypesLine("", nullptr, &state));
    EXPECT_EQ(state.lineCounter, 1);
}

TEST_F(TypeFileTest, IntegerBoundsAreTruncatedAndSaturate) {
    struct Row {
        const char* sentence;
        const char* declaration;
        std::int64_t lower;
        std::int64_t upper;
        bool lowerExclusive;
        bool upperExclusive;
    };
    const Row rows[] = {
        {"no constraint gives the whole 64-bit range", "int", INT64_MIN, INT64_MAX, false, false},
        {"an absent lower bound is the lowest integer", "int; value <= 10", INT64_MIN, 10, false,
         false},
        {"only a constraint on value counts", "int; length <= 10", INT64_MIN, INT64_MAX, false,
         false},
        {"an upper bound is truncated toward zero", "int; 0 <= value < 10.9", 0, 10, false, true},
        {"a negative bound is truncated toward zero too", "int; -10.9 < value <= -5.5", -10, -5,
         true, false},
        {"bounds beyond the range saturate", "int; -1e30 <= value <= 1e30", INT64_MIN, INT64_MAX,
         false, false},
        {"2^63 itself is beyond the range", "int; 0 <= value <= 9223372036854775807", 0, INT64_MAX,
         false, false},
        {"an equality is an inclusive upper bound", "int; value = 3", INT64_MIN, 3, false, false},
        {"keywords ignore case", "INT; 1 < VALUE <= 2", 1, 2, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        const TpifInt* x = Declared<TpifInt>(row.declaration);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->kind, kKindInt);
        EXPECT_EQ(x->lower, row.lower);
        EXPECT_EQ(x->upper, row.upper);
        EXPECT_EQ(x->lowerExclusive, row.lowerExclusive);
        EXPECT_EQ(x->upperExclusive, row.upperExclusive);
        // The value does not depend on the bounds; it is 0 even for "1 < VALUE <= 2".
        EXPECT_EQ(x->value, 0);
    }
}

// Lengths are rounded, not truncated as integer bounds are: 2.5 gives 2 and 3.5 gives 4. Strict
// bounds then move by one, so "2 < length < 10" is stored as 3 to 9.
TEST_F(TypeFileTest, TextLengthsAndBrowseKinds) {
    struct Row {
        const char* sentence;
        const char* declaration;
        std::uint32_t minimum;
        std::uint32_t maximum;
        std::uint8_t browseKind;
    };
    // The 32 bits are signed: 3e9 would fit an unsigned number but still falls back to 0. That 0
    // must not be moved by the strict operator, or the maximum for 1e20 would wrap to 4294967295.
    // Browse keywords are found anywhere after "ansistring", which is why brackets, a missing
    // blank or other text such as "X" are accepted.
    const Row rows[] = {
        {"exclusive bounds move inward by one", "ansistring; 2 < length < 10", 3, 9, kBrowseNone},
        {"an equality is the maximum only", "ansistring; length = 5", 0, 5, kBrowseNone},
        {"an absent bound gives no limit", "ansistring; length <= 15", 0, 15, kBrowseNone},
        {"a bound beyond 32 bits gives no limit, not one less", "ansistring; 3e9 < length < 1e20",
         0, 0, kBrowseNone},
        {"lengths round half to even", "ansistring; 2.5 <= length <= 3.5", 2, 4, kBrowseNone},
        {"a negative length becomes 0", "ansistring; -5 <= length < 0.4", 0, 0, kBrowseNone},
        {"the constraint ignores case", "ansistring; LENGTH <= 7", 0, 7, kBrowseNone},
        {"a browse keyword after a blank", "ansistring openfiledialog", 0, 0, kBrowseOpenFile},
        {"a browse keyword in brackets, any case", "AnsiString(SaveFileDialog)", 0, 0,
         kBrowseSaveFile},
        {"a browse keyword without a blank", "ansistringsavefolderdialog", 0, 0, kBrowseSaveFolder},
        {"the folder chooser wins over a later keyword",
         "ansistring savefolderdialog openfolderdialog", 0, 0, kBrowseOpenFolder},
        {"any text after the keyword is still a text", "ansistringX", 0, 0, kBrowseNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        const TpifAnsiString* x = Declared<TpifAnsiString>(row.declaration);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->kind, kKindText);
        EXPECT_EQ(x->minLength, row.minimum);
        EXPECT_EQ(x->maxLength, row.maximum);
        EXPECT_EQ(x->browseKind, row.browseKind);
        EXPECT_EQ(Bytes(x->value), "");
    }
}

// Without constraints a float has 5 digits and the bounds -1e307 and 1e307, which stand for no
// bound. The digit count uses only the upper side of its constraint, so "< 3" gives 2.
TEST_F(TypeFileTest, FloatDigitsAndBounds) {
    struct Row {
        const char* sentence;
        const char* declaration;
        int digits;
        double lower;
        double upper;
        bool lowerExclusive;
        bool upperExclusive;
    };
    // The stored count is one byte wide: 300 is 256 + 44, so 44 remains. A bound of 1e20 does not
    // fit 32 bits and gives 0, and "< 0" would be -1 and is raised to 0.
    const Row rows[] = {
        {"no constraint: 5 digits and no bounds", "float", 5, -1e307, 1e307, false, false},
        {"an equality gives the digits", "float; fractionalpartlength = 2", 2, -1e307, 1e307, false,
         false},
        {"the constraints come in either order", "float; 0 <= value <= 1; fractionalpartlength < 3",
         2, 0, 1, false, false},
        {"digits round half to even", "float; fractionalpartlength <= 2.5", 2, -1e307, 1e307, false,
         false},
        {"digits round half to even upward", "float; fractionalpartlength <= 3.5", 4, -1e307, 1e307,
         false, false},
        {"a digit bound beyond 32 bits gives 0", "float; 0 <= fractionalpartlength <= 1e20", 0,
         -1e307, 1e307, false, false},
        {"negative digits become 0", "float; fractionalpartlength < 0", 0, -1e307, 1e307, false,
         false},
        {"the digits keep their low 8 bits", "float; fractionalpartlength <= 300", 44, -1e307,
         1e307, false, false},
        {"a value bound alone", "float; value < 1.5", 5, -1e307, 1.5, false, true},
        {"the other separator is accepted", "float; -0,5 < value <= 1,5", 5, -0.5, 1.5, true,
         false},
        {"of two value constraints the second counts", "float; value <= 1; value <= 2", 5, -1e307,
         2, false, false},
        {"keywords ignore case", "Float; FractionalPartLength <= 1; 0 < Value <= 60", 1, 0, 60,
         true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        const TpifFloat* x = Declared<TpifFloat>(row.declaration);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->kind, kKindFloat);
        EXPECT_EQ(x->fractionDigits, row.digits);
        // Exact comparison is fine here: 0.5, 1.5 and the whole numbers have exact binary forms,
        // and 1e307 is the same literal on both sides.
        EXPECT_EQ(x->lower, row.lower);
        EXPECT_EQ(x->upper, row.upper);
        EXPECT_EQ(x->lowerExclusive, row.lowerExclusive);
        EXPECT_EQ(x->upperExclusive, row.upperExclusive);
    }
}

// An entry without a number takes the previous number plus one, starting from 0, so "A = 3; B; C =
// 1; D" gives 3, 4, 1, 2. Numbers may go down again, and nothing sorts the entries.
TEST_F(TypeFileTest, ListValuesAndTheirNumbers) {
    struct Row {
        const char* sentence;
        const char* declaration;
        Values values;
        int combinations;
        int coded;
    };
    // A doubled ";" or "=" stands for the character itself, while "; ;" with a blank between is an
    // empty entry. An equals sign without a number means 0, not the next number. Numbers are kept
    // in 32 unsigned bits: -2.9 is cut to -2 and stored as 0xFFFFFFFE, and after -1, stored as
    // 0xFFFFFFFF, the next number wraps to 0.
    const Row rows[] = {
        {"one value numbered 0", "enum; A", {{"A", 0}}, 0, 0},
        {"numbers go on from the previous one",
         "enum; A = 3; B; C = 1; D",
         {{"A", 3}, {"B", 4}, {"C", 1}, {"D", 2}},
         0,
         0},
        {"a doubled separator is part of a name", "enum; A;;B = 7", {{"A;B", 7}}, 0, 0},
        {"a doubled equals sign is part of a name",
         "enum; X==Y = 4; Z",
         {{"X=Y", 4}, {"Z", 5}},
         0,
         0},
        {"a trailing separator declares nothing", "enum; A; B;", {{"A", 0}, {"B", 1}}, 0, 0},
        {"an empty item inside is a value", "enum; A; ; B", {{"A", 0}, {"", 1}, {"B", 2}}, 0, 0},
        {"a lone separator gives one empty value", "enum; ;", {{"", 0}}, 0, 0},
        {"an empty number reads as 0", "enum; A = 4; B =", {{"A", 4}, {"B", 0}}, 0, 0},
        {"numbers are truncated toward zero",
         "enum; A = 2.9; B = -2.9",
         {{"A", 2}, {"B", 0xFFFFFFFEu}},
         0,
         0},
        {"a negative number keeps its low 32 bits",
         "enum; A = -1; B",
         {{"A", 0xFFFFFFFFu}, {"B", 0}},
         0,
         0},
        {"switches in any case, names keep theirs",
         "Enum Masked; aB = 1; Cd = 2",
         {{"aB", 1}, {"Cd", 2}},
         1,
         0},
        {"both switches", "enum coded masked; A", {{"A", 0}}, 1, 1},
        {"the list keeps its separators", "enum; A,1 = 1", {{"A,1", 1}}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        const TpifEnum* x = Declared<TpifEnum>(row.declaration);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->kind, kKindEnum);
        EXPECT_EQ(ValuesOf(x), row.values);
        EXPECT_EQ(x->combinations, row.combinations);
        EXPECT_EQ(x->coded, row.coded);
        // The value starts at 0 even when no entry has that number, as with "aB = 1; Cd = 2".
        EXPECT_EQ(x->value, 0u);
    }
}

// Here a bad number is not fatal, in contrast to a bad bound. The entry takes the number it would
// have had without one: A gets 0, B 1, C its own 5 and D 6. Both bad entries are reported, yet
// Read returns true and y is still declared.
TEST_F(TypeFileTest, ABadListNumberIsReportedAndTheLineGoesOn) {
    EXPECT_TRUE(Read("[S]\nx = enum; A = x1; B; C = 5; D = zz\ny = bool\n"));
    EXPECT_EQ(recorder.Reports(),
              (std::vector<Message>{Error("Строка не содержит цифр между разделителями."_cp),
                                    Error("Строка не содержит цифр между разделителями."_cp)}));
    const auto* x = static_cast<TpifEnum*>(FindParameter(Section(), "x"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(ValuesOf(x), (Values{{"A", 0}, {"B", 1}, {"C", 5}, {"D", 6}}));
    EXPECT_NE(FindParameter(Section(), "y"), nullptr);
}

// Repeating a declaration with the same kind replaces the limits, the switches and the list and
// sets the value back to its default, but keeps the object, so pointers held elsewhere stay valid.
TEST_F(TypeFileTest, ARepeatedDeclarationUpdatesTheParameterInPlace) {
    ASSERT_TRUE(
        Read("[S]\n"
             "t = ansistring; length <= 5\n"
             "f = float; 1 <= value <= 2\n"
             "i = int; value <= 3\n"
             "b = bool\n"
             "e = enum; A; B\n"));
    TGruppaParametrov* s = Section();
    auto* t = static_cast<TpifAnsiString*>(FindParameter(s, "t"));
    auto* f = static_cast<TpifFloat*>(FindParameter(s, "f"));
    auto* i = static_cast<TpifInt*>(FindParameter(s, "i"));
    auto* b = static_cast<TpifBool*>(FindParameter(s, "b"));
    auto* e = static_cast<TpifEnum*>(FindParameter(s, "e"));
    ASSERT_TRUE(t && f && i && b && e);
    // Values other than the defaults, so that the checks below can tell a reset from a value that
    // was never touched.
    t->value = "abc";
    f->value = 1.5;
    i->value = 2;
    b->value = 1;
    e->value = 1;

    // These declarations bypass Read, so the test has to switch the checks off itself.
    limitChecks = false;
    const char* const again[] = {
        "t = ansistring savefiledialog; 1 < length < 9",
        "f = float; fractionalpartlength <= 2; -1 < value < 1",
        "i = int; length <= 3",  // only a constraint on value counts: the full range
        "b = bool",
        "e = enum masked coded; X = 4",
    };
    std::int32_t line = 10;
    for (const char* declaration : again) {
        SCOPED_TRACE(declaration);
        EXPECT_TRUE(ReadTypeDeclaration(s, declaration, line++));
        // The line number passed in must not remain in the group after a successful declaration.
        EXPECT_EQ(s->lineNumber, 0);
    }
    limitChecks = true;
    EXPECT_TRUE(recorder.Reports().empty());
    ASSERT_EQ(s->parameters.count, 5u);
    // Equal addresses show that the parameter was updated and not replaced by a new one of the
    // same name.
    ASSERT_EQ(FindParameter(s, "t"), t);
    ASSERT_EQ(FindParameter(s, "f"), f);
    ASSERT_EQ(FindParameter(s, "i"), i);
    ASSERT_EQ(FindParameter(s, "b"), b);
    ASSERT_EQ(FindParameter(s, "e"), e);

    EXPECT_EQ(Bytes(t->value), "");
    // From "1 < length < 9": both strict bounds move inward, to 2 and 8.
    EXPECT_EQ(t->minLength, 2u);
    EXPECT_EQ(t->maxLength, 8u);
    EXPECT_EQ(t->browseKind, kBrowseSaveFile);

    EXPECT_EQ(f->value, 0.0);
    EXPECT_EQ(f->fractionDigits, 2);
    EXPECT_EQ(f->lower, -1.0);
    EXPECT_EQ(f->upper, 1.0);
    EXPECT_TRUE(f->lowerExclusive);
    EXPECT_TRUE(f->upperExclusive);

    EXPECT_EQ(i->value, 0);
    // The earlier "value <= 3" is gone: limits from a former declaration are not kept when the new
    // one gives none.
    EXPECT_EQ(i->lower, INT64_MIN);
    EXPECT_EQ(i->upper, INT64_MAX);

    EXPECT_EQ(b->value, 0);

    EXPECT_EQ(e->value, 0u);
    EXPECT_EQ(e->combinations, 1);
    EXPECT_EQ(e->coded, 1);
    // The new entries replace A and B; they are not added to them.
    EXPECT_EQ(ValuesOf(e), (Values{{"X", 4}}));
}

// Parameters whose lists have the same entries use one common list. What counts is the result of
// reading, that is names with their case, numbers and order, so "No" and "No = 0" agree at the
// front of a list. The switches belong to the parameter and do not prevent sharing.
TEST_F(TypeFileTest, ListsOfTheSameEntriesAreSharedAndNoOthers) {
    struct Row {
        const char* sentence;
        std::string first;
        std::string second;
        bool shared;
        Values firstValues;
        Values secondValues;
    };
    const Values noYes = {{"No", 0}, {"Yes", 1}};
    // The row cut elsewhere guards the comparison itself: "AB", "C" and "A", "BC" have the same
    // bytes when joined and the same numbers 0 and 1, so the ends of the names must be compared
    // too.
    const Row rows[] = {
        {"the same text", "enum; No; Yes", "enum; No; Yes", true, noYes, noYes},
        {"other switches", "enum; No; Yes", "enum masked coded; No; Yes", true, noYes, noYes},
        {"numbers written or implied", "enum; No; Yes", "enum; No = 0; Yes = 1", true, noYes,
         noYes},
        {"another order",
         "enum; No = 0; Yes = 1",
         "enum; Yes = 1; No = 0",
         false,
         noYes,
         {{"Yes", 1}, {"No", 0}}},
        {"another number",
         "enum; No; Yes",
         "enum; No; Yes = 2",
         false,
         noYes,
         {{"No", 0}, {"Yes", 2}}},
        {"another name", "enum; No; Yes", "enum; No; yes", false, noYes, {{"No", 0}, {"yes", 1}}},
        {"one entry more",
         "enum; No; Yes",
         "enum; No; Yes; Auto",
         false,
         noYes,
         {{"No", 0}, {"Yes", 1}, {"Auto", 2}}},
        {"the same bytes cut elsewhere",
         "enum; AB; C",
         "enum; A; BC",
         false,
         {{"AB", 0}, {"C", 1}},
         {{"A", 0}, {"BC", 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        Reset();
        // In one group and across groups, and in the reverse order.
        ASSERT_TRUE(Read("[S]\na = " + row.first + "\nb = " + row.second +
                         "\n[T]\nc = " + row.second + "\nd = " + row.first + "\n"));
        EXPECT_TRUE(recorder.Reports().empty());
        const auto* a = static_cast<TpifEnum*>(FindParameter(Section("S"), "a"));
        const auto* b = static_cast<TpifEnum*>(FindParameter(Section("S"), "b"));
        const auto* c = static_cast<TpifEnum*>(FindParameter(Section("T"), "c"));
        const auto* d = static_cast<TpifEnum*>(FindParameter(Section("T"), "d"));
        ASSERT_TRUE(a && b && c && d);
        EXPECT_EQ(ValuesOf(a), row.firstValues);
        EXPECT_EQ(ValuesOf(b), row.secondValues);
        EXPECT_EQ(ValuesOf(c), row.secondValues);
        EXPECT_EQ(ValuesOf(d), row.firstValues);
        // In S the first list is read before the second, in T after it; the outcome must be the
        // same both ways.
        EXPECT_EQ(a->values.SharesWith(b->values), row.shared);
        EXPECT_EQ(d->values.SharesWith(c->values), row.shared);
        // a and d have the same text but stand in different groups with the other list read in
        // between, so sharing has to reach further than the previous declaration.
        EXPECT_TRUE(a->values.SharesWith(d->values));
        EXPECT_TRUE(b->values.SharesWith(c->values));
    }
}

// Sharing must stay invisible: whatever is done to one parameter's list, by a new declaration or
// through Edit, the others go on showing their own entries.
TEST_F(TypeFileTest, AChangedListLeavesTheParametersThatSharedIt) {
    ASSERT_TRUE(
        Read("[S]\n"
             "a = enum; Off; On; Auto = 5\n"
             "b = enum masked; Off; On; Auto = 5\n"
             "c = enum; Off = 0; On; Auto = 5\n"
             "a = enum; Low; High\n"));
    TGruppaParametrov* s = Section();
    auto* a = static_cast<TpifEnum*>(FindParameter(s, "a"));
    auto* b = static_cast<TpifEnum*>(FindParameter(s, "b"));
    auto* c = static_cast<TpifEnum*>(FindParameter(s, "c"));
    ASSERT_TRUE(a && b && c);
    const Values modes = {{"Off", 0}, {"On", 1}, {"Auto", 5}};
    // A declaration again gives the parameter another list; the others keep the one they had.
    EXPECT_EQ(ValuesOf(a), (Values{{"Low", 0}, {"High", 1}}));
    EXPECT_EQ(ValuesOf(b), modes);
    EXPECT_TRUE(b->values.SharesWith(c->values));

    // A change of an entry is the changed parameter's alone.
    b->values.Edit(2)->name = "Always";
    // The list was already separated by the edit above, so this one changes the same private copy,
    // and both changes show up together.
    b->values.Edit(0)->number = 4;
    EXPECT_EQ(ValuesOf(b), (Values{{"Off", 4}, {"On", 1}, {"Always", 5}}));
    EXPECT_EQ(ValuesOf(c), modes);
    EXPECT_FALSE(b->values.SharesWith(c->values));
    b->value = 5;
    c->value = 5;
    // b is masked, so each entry whose bits are all in the value is named: 5 contains 4, 1 and 5,
    // which gives all three in list order. c is not masked and names just the entry equal to 5.
    EXPECT_EQ(Bytes(b->ToText()), "Off | On | Always");
    EXPECT_EQ(Bytes(c->ToText()), "Auto");

    // A declaration back to the same entries shares them again.
    ASSERT_TRUE(ReadTypeDeclaration(s, "a = enum; Off; On; Auto = 5", 20));
    EXPECT_EQ(ValuesOf(a), modes);
    EXPECT_TRUE(a->values.SharesWith(c->values));

    // A list outlives the reading of the next file and goes with the last parameter that saw it.
    std::unique_ptr<TGruppaParametrov> first = std::move(state.rootGroup);
    // The root was moved out, so this builds a new tree without destroying the old one; s, a, b
    // and c stay valid until first is reset.
    Reset();
    ASSERT_TRUE(Read("[S]\nx = enum; Off; On; Auto = 5\n"));
    const auto* x = static_cast<TpifEnum*>(FindParameter(Section(), "x"));
    ASSERT_NE(x, nullptr);
    // Checked before the reset below, since c is destroyed together with the old tree.
    EXPECT_EQ(ValuesOf(c), modes);
    first.reset();
    // The entries of x must survive the end of the tree that held equal ones before it.
    EXPECT_EQ(ValuesOf(x), modes);
}

// A name is bound to the kind of its first declaration. The other operations return false and
// change nothing, neither the value 7 nor the number of parameters.
TEST_F(TypeFileTest, DeclareOperationsRefuseAnotherKindAndLeaveTheParameter) {
    TGruppaParametrov group("S", nullptr);
    TpifEnumValueList list;
    ASSERT_TRUE(DeclareInt(&group, "n", 7, 10, 0, false, false));
    EXPECT_FALSE(DeclareText(&group, "n", "", 0, 0, kBrowseNone));
    EXPECT_FALSE(DeclareFloat(&group, "n", 0, 1, 0, 5, false, false));
    EXPECT_FALSE(DeclareFlag(&group, "n", 1));
    EXPECT_FALSE(DeclareList(&group, "n", 0, 0, 0, list));
    ASSERT_EQ(group.parameters.count, 1u);
    const auto* n = static_cast<TpifInt*>(group.parameters.data[0]);
    EXPECT_EQ(n->kind, kKindInt);
    EXPECT_EQ(n->value, 7);
    EXPECT_TRUE(DeclareInt(&group, "N", 1, 10, 0, false, false));  // names keep their case
    // "n" and "N" are two different parameters, although type names and keywords ignore case.
    EXPECT_EQ(group.parameters.count, 2u);
}

}  // namespace
