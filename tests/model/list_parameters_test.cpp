// Tests of the flag, list and link parameters under the C locale: reading flags from numbers,
// lists from numbers and names (plain, masked, coded), the file and editor forms of a list, and
// links that forward to their target.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

// The number reader shows this text before the flag's own refusal, so the expected messages list
// it first. List parameters read such a text as names instead and show the refusal alone.
const char* const kNotANumber = "Строка не содержит цифр между разделителями."_cp;

// A null Data() becomes an empty string, so a text without a buffer compares equal to "". Passing
// the length keeps the comparison independent of a terminating zero.
std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

using Elements = std::vector<std::pair<const char*, std::uint32_t>>;

// SetCount comes first because the loop writes through data[i], which needs an existing entry for
// each index below Count().
void Fill(TpifEnumValueList& list, const Elements& elements) {
    list.SetCount(static_cast<std::uint32_t>(elements.size()));
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        list.data[i]->name = elements[i].first;
        list.data[i]->number = elements[i].second;
    }
}

// Auto (5) already contains the bit of On (1), so combining the two gives 1 | 5 = 5 and not a new
// number.
const Elements kModes = {{"Off", 0}, {"On", 1}, {"Auto", 5}};
// The nonzero numbers are separate bits, so a sum such as 5 stands for one set of names, Read and
// Delete. The zero element needs no bits and therefore matches every value of a masked list.
const Elements kRights = {{"None", 0}, {"Read", 1}, {"Write", 2}, {"Delete", 4}};

// Records every message, restores the previous presenter and both process-wide switches.
class ListParameterTest : public ::testing::Test {
  protected:
    // Both switches outlive a test. A test may end with savingFlag still on, as the link test
    // does, and the coded lists of later tests would then be written as numbers.
    void TearDown() override {
        limitChecks = true;
        savingFlag = false;
    }

    // A list parameter over the given elements; the caller's copy of them dies here.
    static TpifEnum MakeList(const Elements& elements, bool masked, bool coded,
                             std::uint32_t initial = 0) {
        TpifEnumValueList list;
        Fill(list, elements);
        // The initial value is stored without looking it up, which lets the tests start from 99
        // although no element carries it. The switch for combining names comes before the one for
        // coded saving.
        return TpifEnum("Mode", initial, masked ? 1 : 0, coded ? 1 : 0, list);
    }

    // The messages shown since the last call, byte for byte and in order, each under "Ошибка".
    void ExpectShown(const std::vector<const char*>& expected) {
        recorder.ExpectTexts(expected, "Ошибка"_cp);
    }

    testing_shared::ReportRecorder recorder;
};

TEST_F(ListParameterTest, FlagsAreNumbersCutToTheirLowByte) {
    struct Row {
        const char* sentence;
        const char* text;
        std::int32_t line;
        bool taken;
        std::uint8_t value;  // afterwards; 9 when refused
        const char* shows;
        std::vector<const char*> messages;
    };
    // The number is rounded first and cut afterwards: 256 is 0x100, whose low byte is 0, and -1
    // ends in 0xFF, which is 255. Values other than 0 and 1 are kept and shown as they are.
    const std::vector<Row> rows = {
        {"one is on", "1", 5, true, 1, "1", {}},
        {"zero is off", "0", 5, true, 0, "0", {}},
        {"two is stored as it is", "2", 5, true, 2, "2", {}},
        {"256 keeps its low byte and is off", "256", 5, true, 0, "0", {}},
        {"minus one keeps its low byte", "-1", 5, true, 255, "255", {}},
        {"a half rounds to the even neighbour", "0.5", 5, true, 0, "0", {}},
        {"more than a half rounds up", "0.6", 5, true, 1, "1", {}},
        {"a number beyond 32 bits gives off", "1e10", 5, true, 0, "0", {}},
        {"a word is not a flag",
         "true",
         0,
         false,
         9,
         "9",
         {kNotANumber, "Неправильное значение 'true'"_cp}},
        {"a settings line names its number",
         "abc",
         17,
         false,
         9,
         "9",
         {kNotANumber, "Неправильное значение 'abc' в строке 17"_cp}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        // No accepted row ends with 9, so finding 9 afterwards proves that a refused text left the
        // value alone.
        TpifBool p("Verbose", 9);
        EXPECT_EQ(p.FromText(row.text, row.line), row.taken);
        EXPECT_EQ(p.value, row.value);
        EXPECT_EQ(Bytes(p.ToText()), row.shows);
        ExpectShown(row.messages);
    }
}

struct ListRow {
    const char* sentence;
    const char* text;
    bool taken;
    std::uint32_t value;  // afterwards; 99 when refused
    const char* shows;
};

// A text that reads as a number is taken as one, otherwise it is looked up as names. Unlike flags,
// lists truncate: 4.9 gives 4. Large numbers lose their high bits: 4294967301 is 2^32 + 5, so 5
// remains and shows Auto.
TEST_F(ListParameterTest, PlainListsTakeNumbersAndExactNames) {
    const ListRow rows[] = {
        {"a name gives its number", "On", true, 1, "On"},
        {"a number gives the element that carries it", "5", true, 5, "Auto"},
        {"a number that no element carries is kept and shows nothing", "7", true, 7, ""},
        {"an empty text is the number 0", "", true, 0, "Off"},
        {"names are combined by their bits even in a plain list", "On|Auto", true, 5, "Auto"},
        {"a name in the wrong case is refused", "on", false, 99, ""},
        {"a name with blanks around it alone is not trimmed", " On", false, 99, ""},
        {"a number is truncated toward zero", "4.9", true, 4, ""},
        {"a negative number keeps its low 32 bits", "-1", true, 4294967295, ""},
        {"a number beyond 32 bits keeps its low 32 bits", "4294967301", true, 5, "Auto"},
        {"a number beyond 64 bits gives 0", "1e30", true, 0, "Off"},
    };
    for (const ListRow& row : rows) {
        SCOPED_TRACE(row.sentence);
        // 99 is carried by no element and is the result of no accepted row, so it marks a value
        // that was not written.
        TpifEnum p = MakeList(kModes, false, false, 99);
        EXPECT_EQ(p.FromText(row.text, 0), row.taken);
        EXPECT_EQ(p.value, row.value);
        if (row.taken) {
            EXPECT_EQ(Bytes(p.ToText()), row.shows);
            ExpectShown({});
        } else {
            // Not a number: read as names, without the number reader's message.
            ASSERT_EQ(recorder.Reports().size(), 1u);
            // The text is quoted with its blanks, so the row " On" expects them inside the quotes.
            // The size check above must stop the test first, since indexing an empty record would
            // be invalid.
            EXPECT_EQ(recorder.Texts()[0],
                      "Неправильное значение '"_cp + std::string(row.text) + "'");
            // This branch reads the recorder directly, so it has to empty it itself. Otherwise the
            // message for "on" would still be there when " On" expects exactly one.
            recorder.Clear();
        }
    }
}

// An element is shown when the value holds all its bits. For 5, Read (1) and Delete (4) fit, Write
// (2) does not, and None (0) fits trivially.
TEST_F(ListParameterTest, MaskedListsCombineNamesAsBits) {
    const ListRow rows[] = {
        {"two names give their bits, and the zero element is always shown", "Read | Delete", true,
         5, "None | Read | Delete"},
        {"names may come in any order and without blanks", "Write|Read", true, 3,
         "None | Read | Write"},
        {"an empty text gives 0", "", true, 0, "None"},
        {"an empty item between bars is skipped", "Read | | Write", true, 3, "None | Read | Write"},
        {"a trailing bar adds nothing", "Delete |", true, 4, "None | Delete"},
        {"a number shows every element whose bits it holds", "7", true, 7,
         "None | Read | Write | Delete"},
        {"a doubled bar is a bar inside one name", "Read || Write", false, 99, ""},
    };
    for (const ListRow& row : rows) {
        SCOPED_TRACE(row.sentence);
        TpifEnum p = MakeList(kRights, true, false, 99);
        EXPECT_EQ(p.FromText(row.text, 0), row.taken);
        EXPECT_EQ(p.value, row.value);
        if (row.taken) {
            EXPECT_EQ(Bytes(p.ToText()), row.shows);
        }
    }
    // One check serves the whole table: it also proves that the accepted rows were silent. The
    // doubled bar is already reduced to one in the quoted name, because the text was looked up as
    // the single name "Read | Write".
    ExpectShown({"Неправильное значение 'Read | Write'"_cp});
}

TEST_F(ListParameterTest, AnUnknownNameKeepsTheValueAndNamesTheLine) {
    // The start value 2 differs from what a partial result would leave: 1 for Read alone, or 5 for
    // Read and Delete with the unknown name skipped.
    TpifEnum p = MakeList(kRights, true, false, 2);
    EXPECT_FALSE(p.FromText("Read | Execute | Delete", 8));
    EXPECT_EQ(p.value, 2u);
    EXPECT_FALSE(p.FromText("Read | Execute", 0));
    ExpectShown(
        {"Неправильное значение 'Execute' в строке 8"_cp, "Неправильное значение 'Execute'"_cp});
}

// The numeric form needs both the coded list and the saving switch; with either missing, names are
// written. Masking plays no part in that choice. The stored 4294967295 has all 32 bits set and is
// written as -1.
TEST_F(ListParameterTest, CodedListsAreSavedAsSignedNumbers) {
    struct Row {
        const char* sentence;
        bool masked;
        bool coded;
        bool saving;
        std::uint32_t value;
        const char* text;
    };
    const Row rows[] = {
        {"a coded list is saved as its number", true, true, true, 5, "5"},
        {"a coded list shows names in the editor", true, true, false, 5, "None | Read | Delete"},
        {"the number is saved as a signed 32-bit integer", true, true, true, 4294967295, "-1"},
        {"a list that is not coded is saved with its names", true, false, true, 5,
         "None | Read | Delete"},
        {"a plain coded list is saved as its number too", false, true, true, 2, "2"},
        {"a plain list shows the one equal element", false, true, false, 2, "Write"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        TpifEnum p = MakeList(kRights, row.masked, row.coded, row.value);
        savingFlag = row.saving;
        EXPECT_EQ(Bytes(p.ToText()), row.text);
        // TearDown runs after the whole table, not after each row, so the switch is turned off
        // here before the next parameter is built.
        savingFlag = false;
    }
}

TEST_F(ListParameterTest, NamesAreJoinedInListOrder) {
    struct Row {
        const char* sentence;
        Elements elements;
        bool masked;
        std::uint32_t value;
        const char* text;
    };
    // Plain lists take the elements equal to the value, masked ones those whose bits it holds. In
    // the third row the nameless zero element is taken first, yet "A" gets no leading separator.
    const std::vector<Row> rows = {
        {"a plain list whose value matches two elements shows both",
         {{"A", 3}, {"B", 1}, {"C", 3}},
         false,
         3,
         "A | C"},
        {"a masked list keeps the declared order, not the numeric one",
         {{"High", 4}, {"Low", 1}},
         true,
         5,
         "High | Low"},
        {"no separator follows an empty result", {{"", 0}, {"A", 1}}, true, 1, "A"},
        {"no element taken gives the empty text", {{"A", 1}}, false, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        EXPECT_EQ(Bytes(MakeList(row.elements, row.masked, false, row.value).ToText()), row.text);
    }
}

// "A||B" means the element "A|B" with number 2. Were the bars separators, A and B would give 1 | 4
// = 5. In the second text a single bar does separate, so the result is 2 | 1 = 3.
TEST_F(ListParameterTest, ANameWithABarIsReachedThroughADoubledBar) {
    TpifEnum p = MakeList({{"A", 1}, {"A|B", 2}, {"B", 4}}, true, false);
    EXPECT_TRUE(p.FromText("A||B", 0));
    EXPECT_EQ(p.value, 2u);
    EXPECT_TRUE(p.FromText("A||B | A", 0));
    EXPECT_EQ(p.value, 3u);
    ExpectShown({});
}

TEST_F(ListParameterTest, TheListIsCopiedAndOwned) {
    TpifEnumValueList list;
    Fill(list, kModes);
    TpifEnum p("Mode", 1, 0, 1, list);
    EXPECT_EQ(p.kind, kKindEnum);
    EXPECT_EQ(p.value, 1u);
    EXPECT_EQ(p.combinations, 0);
    EXPECT_EQ(p.coded, 1);
    // The loop indexes both lists with one counter, so a differing count must end the test here.
    ASSERT_EQ(p.values.Count(), list.Count());
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        EXPECT_NE(p.values.data[i], list.data[i]);
        EXPECT_EQ(p.values.data[i]->name, list.data[i]->name);
        EXPECT_EQ(p.values.data[i]->number, list.data[i]->number);
    }
    // Renaming and then emptying the source would show through if the parameter still pointed at
    // its entries.
    list.data[1]->name = "Changed";
    list.SetCount(0);
    EXPECT_EQ(Bytes(p.ToText()), "On");
}

TEST_F(ListParameterTest, ASharedListIsChangedForTheChangingParameterAlone) {
    TpifEnumValueList list;
    Fill(list, kModes);
    const TpifEnumValues shared(list);
    TpifEnum a("A", 5, 0, 0, shared);
    TpifEnum b("B", 5, 0, 0, shared);
    TpifEnum c("C", 5, 0, 0, shared);
    ASSERT_TRUE(a.values.SharesWith(b.values));
    // The handle named shared counts as a user too, next to those of a, b and c.
    EXPECT_EQ(shared.Users(), 4u);

    // Edit gives a handle its own copy before a shared list is changed. So a leaves the common
    // list, whose users drop from four to three, and b still shows the old name.
    a.values.Edit(2)->name = "Always";
    EXPECT_EQ(Bytes(a.ToText()), "Always");
    EXPECT_EQ(Bytes(b.ToText()), "Auto");
    EXPECT_FALSE(a.values.SharesWith(b.values));
    EXPECT_EQ(a.values.Users(), 1u);
    EXPECT_EQ(shared.Users(), 3u);
    // A list that no other handle sees is changed where it is.
    const TpifEnumValue* entry = a.values.data[0];
    // With the number of Off changed from 0 to 5, two elements equal the value 5, and the plain
    // list shows both.
    a.values.Edit(0)->number = 5;
    EXPECT_EQ(a.values.data[0], entry);
    EXPECT_EQ(Bytes(a.ToText()), "Off | Always");

    // Handles given other lists, or themselves, leave the others' lists whole.
    const TpifEnumValues& same = b.values;
    // The reference makes source and destination the same handle; the assignment must not change
    // the list or its number of users.
    b.values = same;
    c.values = a.values;
    EXPECT_EQ(shared.Users(), 2u);
    EXPECT_EQ(Bytes(b.ToText()), "Auto");
    EXPECT_EQ(Bytes(c.ToText()), "Off | Always");
    // The move hands over b's place in the list, so the count stays at two, now held by shared and
    // moved, and b is left with an empty list.
    TpifEnumValues moved = std::move(b.values);
    EXPECT_EQ(b.values.Count(), 0u);
    EXPECT_EQ(Bytes(b.ToText()), "");
    EXPECT_TRUE(moved.SharesWith(shared));
    EXPECT_EQ(shared.Users(), 2u);
}

TEST_F(ListParameterTest, LinksForwardToTheirTargetAtEveryCall) {
    TpifInt target("Port", 42, INT64_MAX, INT64_MIN, false, false);
    // The link reads the target through a pointer, so the target must outlive it; declaring it
    // first ensures that here.
    TpifLink link(&target);
    EXPECT_EQ(link.kind, kKindLink);
    EXPECT_EQ(Bytes(link.name), "Port");
    EXPECT_EQ(Bytes(link.ToText()), "42");
    target.value = 43;
    EXPECT_EQ(Bytes(link.ToText()), "43");

    // A value given to the link is taken nowhere.
    EXPECT_TRUE(link.FromText("7", 4));
    // Even a text that is no number returns true and shows nothing, so the target's own reader is
    // not consulted.
    EXPECT_TRUE(link.FromText("abc", 0));
    EXPECT_EQ(target.value, 43);
    ExpectShown({});

    // A link shows the target's form of the moment, the saving form included.
    TpifEnum coded = MakeList(kRights, true, true, 5);
    TpifLink toList(&coded);
    EXPECT_EQ(Bytes(toList.ToText()), "None | Read | Delete");
    savingFlag = true;
    EXPECT_EQ(Bytes(toList.ToText()), "5");
}

// Without a target the link must not follow its pointer: name and text are empty, and reading a
// text still reports success.
TEST_F(ListParameterTest, ALinkWithoutTargetIsEmpty) {
    TpifLink link(nullptr);
    EXPECT_EQ(link.target, nullptr);
    EXPECT_TRUE(link.name.IsEmpty());
    EXPECT_TRUE(link.ToText().IsEmpty());
    EXPECT_TRUE(link.FromText("1", 1));
}

}  // namespace
