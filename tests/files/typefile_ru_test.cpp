// The type description reader under a Russian locale, where "," is the decimal separator: limits
// accept both separators, while list values are read as written.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/Fayltipov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "platform/Codepage.h"
#include "shared/ReportRecorder.h"

namespace {

using testing_shared::Message;

class TypeFileRuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        limitChecks = false;  // as while the loading step reads the file
    }
    void TearDown() override { limitChecks = true; }

    // Declares «x» anew in a fresh group from the part after "x = ".
    template <typename T>
    T* Declared(const std::string& declaration) {
        group = std::make_unique<TGruppaParametrov>("S", nullptr);
        EXPECT_TRUE(ReadTypeDeclaration(group.get(), ("x = " + declaration).c_str(), 3));
        return static_cast<T*>(FindParameter(group.get(), "x"));
    }

    std::unique_ptr<TGruppaParametrov> group;
    testing_shared::ReportRecorder recorder;
};

TEST_F(TypeFileRuTest, LimitsAcceptBothSeparators) {
    for (const char* declaration : {"float; 0,5 < value <= 1.5", "float; 0.5 < value <= 1,5"}) {
        SCOPED_TRACE(declaration);
        const TpifFloat* x = Declared<TpifFloat>(declaration);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->lower, 0.5);
        EXPECT_EQ(x->upper, 1.5);
    }
    EXPECT_EQ(Declared<TpifInt>("int; 0 <= value < 10.9")->upper, 10);
    EXPECT_EQ(Declared<TpifInt>("int; 0 <= value < 10,9")->upper, 10);
    EXPECT_EQ(Declared<TpifFloat>("float; fractionalpartlength <= 2.5")->fractionDigits, 2);
    EXPECT_EQ(Declared<TpifAnsiString>("ansistring; length <= 3,5")->maxLength, 4u);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(TypeFileRuTest, ListNumbersAreReadAsWritten) {
    // Only "," separates a fraction here; a "." makes the number unreadable, so the value takes
    // the next number after the reader's message.
    const TpifEnum* x = Declared<TpifEnum>("enum; A = 2,7; B = 1.5");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->values.count, 2u);
    EXPECT_EQ(x->values.data[0]->number, 2u);
    EXPECT_EQ(x->values.data[1]->number, 3u);
    EXPECT_EQ(
        recorder.Reports(),
        (std::vector<Message>{{"Строка не содержит цифр между разделителями."_cp, "Ошибка"_cp}}));
}

}  // namespace
