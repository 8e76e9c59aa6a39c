// The index of the window's search under a Russian locale: which rows it holds, how it folds case,
// the values that change after it was made, and a search cut into slices.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Poiskparametrov.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifFloat.h"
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
        {"ПОРТ"_cp, {0, 1}},                // the key name, and the caption of a row's page
        {"8080", {0}},                      // the value
        {"скрытая"_cp, {1}},                // the section of a link's target, not of its page
        {"уровень1.уровень2.стр"_cp, {2}},  // the section path as the file writes it
        {"ЁЖ"_cp, {2}},
        {"еж"_cp, {2}},          // е finds ё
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
    // The other fields of a changed row are still found: its key, and a caption of its own.
    EXPECT_EQ(All(index, "секрет"_cp), std::vector<std::uint32_t>{1});
    edited[tree.port] = "9090";
    index.ValueChanged(tree.port);
    index.Refresh(source);
    EXPECT_TRUE(All(index, "8080").empty());
    EXPECT_EQ(All(index, "9090"), std::vector<std::uint32_t>{0});
    EXPECT_EQ(All(index, "порт сервера"_cp), std::vector<std::uint32_t>{0});
    EXPECT_EQ(All(index, "ПОРТ"_cp), (std::vector<std::uint32_t>{0, 1}));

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

TEST(SearchIndexRuTest, RowsBetweenHiddenKeysKeepTheirPositionsAndValues) {
    // Pages whose shown keys stand one after the other, and pages with hidden keys between them.
    struct Case {
        const char* name;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {"all", {true, true, true}},
        {"gap", {true, false, true, true}},
        {"ends", {false, true, false, false, true, false}},
        {"none", {false, false}},
        {"after", {true, true}},
    };
    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    std::vector<std::pair<TGruppaParametrov*, std::uint32_t>> expected;
    std::vector<TParametrIniFayla*> parameters;
    for (const Case& c : cases) {
        TGruppaParametrov* page = Group(root.get(), c.name, true);
        for (std::uint32_t i = 0; i < c.shown.size(); ++i) {
            const std::string key = std::string(c.name) + std::to_string(i);
            TParametrIniFayla* parameter =
                Add(page, Text(key.c_str(), ("v" + key + "v").c_str()), c.shown[i]);
            if (c.shown[i]) {
                expected.emplace_back(page, i);
                parameters.push_back(parameter);
            }
        }
    }
    TPoiskParametrov index;
    index.Build(root.get(), Stored);
    ASSERT_EQ(index.RowCount(), expected.size());
    for (std::uint32_t r = 0; r < index.RowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(index.RowAt(r).page, expected[r].first);
        EXPECT_EQ(index.RowAt(r).position, expected[r].second);
        EXPECT_EQ(index.RowAt(r).parameter, parameters[r]);
    }
    // A value changed in each kind of page is read from its own parameter.
    std::map<TParametrIniFayla*, std::string> edited;
    const auto source = [&edited](TParametrIniFayla* parameter) {
        const auto it = edited.find(parameter);
        return it != edited.end() ? TAnsiString(it->second.c_str()) : parameter->ToText();
    };
    for (const std::uint32_t r : {1u, 4u, 6u}) {
        edited[parameters[r]] = "new" + std::to_string(r);
        index.ValueChanged(parameters[r]);
    }
    index.Refresh(source);
    for (const std::uint32_t r : {1u, 4u, 6u}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(All(index, ("new" + std::to_string(r)).c_str()), std::vector<std::uint32_t>{r});
        const std::string old = "v" + std::string(parameters[r]->name.Data()) + "v";
        EXPECT_TRUE(All(index, old.c_str()).empty());
    }
    EXPECT_EQ(All(index, "vgap3v"), std::vector<std::uint32_t>{5});
}

TEST(SearchIndexRuTest, EAndYoFindEachOtherInEitherCase) {
    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    TGruppaParametrov* page = Group(root.get(), "Страница"_cp, true);
    Add(page, Text("Режим"_cp, "включён"_cp));  // row 0
    Add(page, Text("Флаг"_cp, "ВКЛЮЧЕН"_cp));   // row 1
    Add(page, Text("Дерево"_cp, "Ёлка"_cp));    // row 2
    Add(page, Text("Куст"_cp, "елочка"_cp));    // row 3
    Add(page, Text("Прочее"_cp, "включи"_cp));  // row 4
    TPoiskParametrov index;
    index.Build(root.get(), Stored);
    struct Case {
        const char* query;
        std::vector<std::uint32_t> rows;
    };
    const Case cases[] = {
        {"включен"_cp, {0, 1}},  // е typed finds ё and Е
        {"включён"_cp, {0, 1}},  // ё typed finds е
        {"ВКЛЮЧЁН"_cp, {0, 1}}, {"ВКЛЮЧЕН"_cp, {0, 1}}, {"ёл"_cp, {2, 3}}, {"Ёл"_cp, {2, 3}},
        {"ел"_cp, {2, 3}},      {"ЕЛ"_cp, {2, 3}},      {"ёю"_cp, {}},  // still a search for the
                                                                        // whole text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(All(index, c.query), c.rows);
    }
}

TEST(SearchIndexRuTest, AGroupCaptionFindsEveryRowOfTheGroupsBelowIt) {
    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    TGruppaParametrov* net = Group(root.get(), "Net", true);
    net->caption = "Сетевые настройки"_cp;
    Add(net, Text("Host", "a"));  // row 0
    Add(net, Text("Port", "b"));  // row 1
    TGruppaParametrov* log = Group(root.get(), "Log", true);
    log->caption = "Журнал"_cp;
    Add(log, Text("Level", "c"));  // row 2
    // A view below Журнал: its page Файлы shows the captions of both groups.
    TGruppaParametrov* files = Group(log, "Files", true);
    files->caption = "Файлы"_cp;
    Add(files, Text("Name", "d"));  // row 3
    TPoiskParametrov index;
    index.Build(root.get(), Stored);
    ASSERT_EQ(index.RowCount(), 4u);
    struct Case {
        const char* query;
        std::vector<std::uint32_t> rows;
    };
    const Case cases[] = {
        {"сетевые"_cp, {0, 1}},                        // a caption lists the rows of its group
        {"НАСТРОЙКИ"_cp, {0, 1}},                      // case ignored
        {"журнал"_cp, {2, 3}},                         // and of the groups whose path shows it
        {"файлы"_cp, {3}},        {"net"_cp, {0, 1}},  // the section name still finds its rows
        {"log.files"_cp, {3}},                         // and the section path
        {"журналфайлы"_cp, {}},    // no match runs from one caption into the next
        {"настройкиhost"_cp, {}},  // nor from a caption into a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(All(index, c.query), c.rows);
    }
    // A group's rows come one at a time too, in order, when the search is cut into slices.
    std::vector<std::uint32_t> found;
    std::uint32_t next = 0;
    while (next < index.RowCount()) {
        next = index.Search(index.Fold("журнал"_cp), next, 1, index.RowCount(), found);
    }
    EXPECT_EQ(found, (std::vector<std::uint32_t>{2, 3}));
}

TEST(SearchIndexRuTest, TheStoredValueOfEveryKindIsItsTextAsShown) {
    std::int32_t slot = 0;
    const auto addValue = [&slot](TpifEnumValueList& list, const char* name, std::uint32_t n) {
        TpifEnumValue* value = new TpifEnumValue(name, n);
        list.add(value, slot);
    };
    TpifEnumValueList plain;
    addValue(plain, "Выкл"_cp, 0);
    addValue(plain, "Вкл"_cp, 1);
    addValue(plain, "Авто"_cp, 5);
    TpifEnumValueList bits;
    addValue(bits, "Нет"_cp, 0);
    addValue(bits, "Чтение"_cp, 1);
    addValue(bits, "Запись"_cp, 2);
    addValue(bits, "Удаление"_cp, 4);
    struct Case {
        const char* name;
        std::unique_ptr<TParametrIniFayla> parameter;
    };
    Case cases[] = {
        {"a text", std::unique_ptr<TParametrIniFayla>(Text("T", "Журнал 7"_cp))},
        {"an empty text", std::unique_ptr<TParametrIniFayla>(Text("E", ""))},
        {"an integer", std::make_unique<TpifInt>("I", -42, INT64_MAX, INT64_MIN, false, false)},
        {"a flag", std::make_unique<TpifBool>("B", 1)},
        {"a number with a fraction",
         std::make_unique<TpifFloat>("F", -12.5, 1e307, -1e307, 2, false, false)},
        {"a number beyond the quick form",
         std::make_unique<TpifFloat>("G", 1.25e20, 1e307, -1e307, 5, false, false)},
        {"a list", std::make_unique<TpifEnum>("L", 5, 0, 0, plain)},
        {"a list whose value names nothing", std::make_unique<TpifEnum>("N", 3, 0, 0, plain)},
        {"a coded list", std::make_unique<TpifEnum>("C", 1, 0, 1, plain)},
        {"a masked list of two", std::make_unique<TpifEnum>("M", 5, 1, 0, bits)},
        {"a masked list of none", std::make_unique<TpifEnum>("Z", 0, 1, 0, bits)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        TPoiskParametrov::AppendStoredValue(c.parameter.get(), text);
        const TAnsiString expected = c.parameter->ToText();
        EXPECT_EQ(text, std::string(expected.Data() != nullptr ? expected.Data() : ""));
    }
}

// Along a chain of groups every part of a section path is found, also one that runs over several
// levels, exactly where a plain scan of the whole path, the captions and the row finds it.
TEST(SearchIndexRuTest, APartOfAPathOverManyLevelsIsFoundAsInTheWholePath) {
    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    std::vector<TGruppaParametrov*> levels;
    TGruppaParametrov* parent = root.get();
    for (int d = 0; d < 14; ++d) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d", d);
        TGruppaParametrov* group = Group(parent, ("Ур"_cp + TAnsiString(name)).Data(), true);
        if (d % 3 == 0) {
            group->caption = "Глава "_cp + TAnsiString(std::to_string(d).c_str());
        }
        Add(group, Text("Key", "v"));
        levels.push_back(group);
        parent = group;
    }
    TPoiskParametrov index;
    index.Build(root.get(), Stored);
    ASSERT_EQ(index.RowCount(), levels.size());
    // What a plain scan finds: the row's own fields, the whole section path, or a caption.
    const auto scan = [&index](std::uint32_t r, const std::string& folded) {
        const TPoiskParametrov::Row row = index.RowAt(r);
        std::vector<std::string> fields = {
            index.Fold("Key"), index.Fold("v"),
            index.Fold(TPoiskParametrov::SectionPath(row.page).Data())};
        for (const TGruppaParametrov* g = row.page; g->parent != nullptr; g = g->parent) {
            fields.push_back(index.Fold(DisplayCaption(g).Data()));
        }
        for (const std::string& field : fields) {
            if (field.find(folded) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const std::string whole =
        TPoiskParametrov::SectionPath(levels.back()).Data() + std::string(".Глава 9"_cp);
    int found = 0;
    for (std::size_t start = 0; start < whole.size(); start += 2) {
        for (const std::size_t length : {1, 3, 6, 11, 17, 30}) {
            const std::string query = whole.substr(start, length);
            SCOPED_TRACE(query);
            const std::string folded = index.Fold(query);
            if (folded.empty()) {
                continue;
            }
            std::vector<std::uint32_t> expected;
            for (std::uint32_t r = 0; r < index.RowCount(); ++r) {
                if (scan(r, folded)) {
                    expected.push_back(r);
                }
            }
            EXPECT_EQ(All(index, query.c_str()), expected);
            found += expected.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(found, 100);
}

}  // namespace
