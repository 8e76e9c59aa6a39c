// The sort of sub-groups by name under a Russian locale: Cyrillic names in alphabet order with
// case ignored, not in the order of their Windows-1251 bytes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/TGruppaParametrov.h"
#include "platform/Codepage.h"

namespace {

std::vector<std::string> SubgroupNames(const TGruppaParametrov* group) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < group->subgroups.count; ++i) {
        names.push_back(group->subgroups.data[i]->name.Data());
    }
    return names;
}

TEST(GroupsRuTest, CyrillicNamesSortInAlphabetOrderIgnoringCase) {
    auto root = std::make_unique<TGruppaParametrov>("", nullptr);
    // By bytes «ё» (0xB8) would come first and the capitals before every small letter.
    const char* const names[] = {"жук"_cp, "Банан"_cp, "ёж"_cp, "арбуз"_cp, "Вишня"_cp};
    for (const char* name : names) {
        ASSERT_NE(FindOrCreateGroup(root.get(), name, 1, 0), nullptr);
    }
    TGruppaParametrov* nested = root->subgroups.data[0];
    ASSERT_NE(FindOrCreateGroup(nested, "Яма"_cp, 1, 0), nullptr);
    ASSERT_NE(FindOrCreateGroup(nested, "дом"_cp, 1, 0), nullptr);

    SortSubgroupsByName(root.get());
    EXPECT_EQ(SubgroupNames(root.get()),
              (std::vector<std::string>{"арбуз"_cp, "Банан"_cp, "Вишня"_cp, "ёж"_cp, "жук"_cp}));
    EXPECT_EQ(SubgroupNames(nested), (std::vector<std::string>{"дом"_cp, "Яма"_cp}));
}

}  // namespace
