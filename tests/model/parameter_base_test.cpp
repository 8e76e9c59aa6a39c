// Tests of what every parameter shares: the caption shown for it, the kind codes of the six
// classes, and the base operations that a kind inherits.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/TParametrIniFayla.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"

namespace {

std::string Bytes(const TAnsiString& text) {
    return text.Data() ? std::string(text.Data(), text.Length()) : std::string();
}

// The base class is abstract in use; this kind adds nothing, so it shows the base operations.
class PlainParameter : public TParametrIniFayla {
  public:
    explicit PlainParameter(TAnsiString parameterName)
        : TParametrIniFayla(std::move(parameterName), 0) {}
};

TEST(ParameterBase, CaptionFallsBackToTheName) {
    PlainParameter p("Timeout");
    EXPECT_TRUE(p.caption.IsEmpty());
    EXPECT_EQ(p.shown, 0);
    EXPECT_EQ(Bytes(p.DisplayCaption()), "Timeout");
    p.caption = "Wait";
    EXPECT_EQ(Bytes(p.DisplayCaption()), "Wait");
    p.caption = "";
    EXPECT_EQ(Bytes(p.DisplayCaption()), "Timeout");
}

TEST(ParameterBase, BaseOperationsAcceptEverythingAndShowNothing) {
    PlainParameter p("Key");
    for (const char* text : {"", "abc", "1,5"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(p.FromText(text, 3));
        EXPECT_TRUE(p.ToText().IsEmpty());
    }
    PlainParameter unnamed("");
    EXPECT_TRUE(unnamed.DisplayCaption().IsEmpty());
}

TEST(ParameterBase, NamesKeepTheirCase) {
    const PlainParameter upper("Port");
    const PlainParameter lower("port");
    EXPECT_NE(upper.name, lower.name);
    EXPECT_EQ(Bytes(lower.DisplayCaption()), "port");
}

TEST(ParameterBase, EveryKindCarriesItsCodeAndDiesThroughTheBase) {
    TpifEnumValueList list;
    list.SetCount(2);
    list.data[0]->name = "A";
    std::unique_ptr<TParametrIniFayla> text(new TpifAnsiString("t", "", 0, 0, kBrowseNone));
    std::unique_ptr<TParametrIniFayla> real(new TpifFloat("f", 0, 1e307, -1e307, 5, false, false));
    std::unique_ptr<TParametrIniFayla> integer(new TpifInt("i", 0, 1, -1, false, false));
    std::unique_ptr<TParametrIniFayla> flag(new TpifBool("b", 0));
    std::unique_ptr<TParametrIniFayla> choice(new TpifEnum("e", 0, 0, 0, list));
    std::unique_ptr<TParametrIniFayla> link(new TpifLink(integer.get()));
    const struct {
        const TParametrIniFayla* parameter;
        std::uint8_t kind;
        const char* name;
    } rows[] = {
        {text.get(), kKindText, "t"},   {real.get(), kKindFloat, "f"},
        {integer.get(), kKindInt, "i"}, {flag.get(), kKindBool, "b"},
        {choice.get(), kKindEnum, "e"}, {link.get(), kKindLink, "i"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.parameter->kind, row.kind);
        EXPECT_EQ(Bytes(row.parameter->name), row.name);
        EXPECT_EQ(row.parameter->shown, 0);
    }
    // The sanitizer build sees a leak when a destructor is not reached through the base.
    link.reset();
    choice.reset();
    EXPECT_EQ(integer->kind, kKindInt);
}

}  // namespace
