// The index of the window's search under a Russian locale: which rows it holds, how it folds case,
// the values that change after it was made, and a search cut into slices.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Poiskparametrov.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifInt.h"
#include "model/TpifLink.h"
#include "platform/Codepage.h"

namespace {

TGruppaParametrov* Group(TGruppaParametrov* parent, const char* name, bool shown) {
    auto* group = new TGruppaParametrov(name, parent);
    group->shown = shown ? 1 : 0;
    std::int32_t index = 0;
    parent->subgroups.add(group, index);
    return group;
}

template <typename P>
P* Add(TGruppaParametrov* group, P* parameter, bool shown = true) {
    parameter->shown = shown ? 1 : 0;
    TParametrIniFayla* base = parameter;
    std::int32_t index = 0;
    group->parameters.add(base, index);
    return parameter;
}

TpifAnsiString* Text(const char* name, const char* value) {
    return new TpifAnsiString(name, value, 0, 0, kBrowseNone);
}

// root: Порты (shown: a page of the root's view) with Порт, a hidden key and a link to Секрет;
// Скрытая (hidden, no sub-groups: no view, no page) with Секрет; Уровень1 (hidden) > Уровень2
// (hidden) > Страница (shown: a page of the view Уровень2) with Ёж.
struct Tree {
    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    TParametrIniFayla* port = nullptr;
    TParametrIniFayla* secret = nullptr;
    TParametrIniFayla* hedgehog = nullptr;
    TGruppaParametrov* ports = nullptr;
    TGruppaParametrov* page = nullptr;

    Tree() {
        ports = Group(root.get(), "Порты"_cp, true);
        port = Add(ports, new TpifInt("Порт"_cp, 8080, INT64_MAX, INT64_MIN, false, false));
        port->caption = "Порт СЕРВЕРА"_cp;
        Add(ports, Text("Невидимый"_cp, "x"), false);
        TGruppaParametrov* hidden = Group(root.get(), "Скрытая"_cp, false);
        secret = Add(hidden, Text("Секрет"_cp, "тайна"_cp));
        Add(ports, new TpifLink(secret));
        TGruppaParametrov* level1 = Group(root.get(), "Уровень1"_cp, false);
        TGruppaParametrov* level2 = Group(level1, "Уровень2"_cp, false);
        page = Group(level2, "Страница"_cp, true);
        hedgehog = Add(page, Text("Ёж"_cp, "колючий"_cp));
    }
};

TAnsiString Stored(TParametrIniFayla* parameter) {
    return parameter->ToText();
}

std::vector<std::uint32_t> All(const TPoiskParametrov& index, const char* query) {
    std::vector<std::uint32_t> found;
    index.Search(index.Fold(query), 0, SIZE_MAX, index.RowCount(), found);
    return found;
}

TEST(SearchIndexRuTest, HoldsTheRowsOfEveryViewAndFindsThemWithCaseIgnored) {
    Tree tree;
    TPoiskParametrov index;
    index.Build(tree.root.get(), Stored);
    // Порт and the link on the page Порты; Ёж on the page of the view Уровень2. The hidden key and
    // the group without a view give no row.
    ASSERT_EQ(index.RowCount(), 3u);
    EXPECT_EQ(index.RowAt(0).parameter, tree.port);
    EXPECT_EQ(index.RowAt(1).parameter, tree.secret);
    EXPECT_EQ(index.RowAt(1).page, tree.ports);
    EXPECT_EQ(index.RowAt(1).position, 2u);
    EXPECT_EQ(index.RowAt(2).parameter, tree.hedgehog);
    EXPECT_EQ(index.RowAt(2).page, tree.page);

    struct Case {
        const char* query;
        std::vector<std::uint32_t> rows;
    };
    const Case cases[] = {
        {"порт сервера"_cp, {0}},           // the caption, case ignored
        {"ПОРТ"_cp, {0}},                   // the key name as well
        {"8080", {0}},                      // the value
        {"скрытая"_cp, {1}},                // the section of a link's target, not of its page
        {"уровень1.уровень2.стр"_cp, {2}},  // the section path as the file writes it
        {"ЁЖ"_cp, {2}},
        {"еж"_cp, {}},           // е and ё are different letters
        {"невидимый"_cp, {}},    // hidden
        {"сервераПорт"_cp, {}},  // no match runs from one field into the next
        {"р"_cp, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(All(index, c.query), c.rows);
    }
}

TEST(SearchIndexRuTest, ChangedValuesAreFoundAsTheSourceGivesThemAndSlicesAddUp) {
    Tree tree;
    TPoiskParametrov index;
    std::map<TParametrIniFayla*, std::string> edited;
    const auto source = [&edited](TParametrIniFayla* parameter) {
        const auto it = edited.find(parameter);
        return it != edited.end() ? TAnsiString(it->second.c_str()) : parameter->ToText();
    };
    index.Build(tree.root.get(), source);
    edited[tree.secret] = "Открыто"_cp;
    index.ValueChanged(tree.secret);
    // Until the refresh the index keeps what it had.
    EXPECT_EQ(All(index, "тайна"_cp), std::vector<std::uint32_t>{1});
    index.Refresh(source);
    EXPECT_TRUE(All(index, "тайна"_cp).empty());
    EXPECT_EQ(All(index, "ОТКРЫТО"_cp), std::vector<std::uint32_t>{1});
    // The other fields of a changed row are still found.
    EXPECT_EQ(All(index, "секрет"_cp), std::vector<std::uint32_t>{1});

    // One result, then one row, at a time: the slices add up to the whole answer, in order.
    for (const bool byResults : {true, false}) {
        SCOPED_TRACE(byResults ? "one result a slice" : "one row a slice");
        std::vector<std::uint32_t> found;
        std::uint32_t next = 0;
        int slices = 0;
        while (next < index.RowCount()) {
            next = index.Search(index.Fold("р"_cp), next, byResults ? 1 : SIZE_MAX,
                                byResults ? index.RowCount() : 1, found);
            ++slices;
        }
        EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1, 2}));
        EXPECT_GT(slices, 1);
    }
}

}  // namespace
