// The model of the group list, driven through a QComboBox as the window drives it: entries filled
// in at once behave as the items that QComboBox makes for itself.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFont>
#include <QStandardItemModel>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gui/GroupListModel.h"
#include "gui/Kodirovka.h"
#include "model/TGruppaParametrov.h"
#include "platform/Codepage.h"

namespace {

using testing_gui::AddGroup;

constexpr int kPlain = GroupListModel::kPlainTextRole;

TAnsiString Cp(const char* utf8) {
    return TAnsiString(platform::Utf8ToCp1251(utf8).c_str());
}

QVariant Led(TGruppaParametrov* group) {
    return QVariant::fromValue(static_cast<void*>(group));
}

class GroupListModelTest : public ::testing::Test {
  protected:
    std::unique_ptr<TGruppaParametrov> root = std::make_unique<TGruppaParametrov>("", nullptr);
    QComboBox list;
    GroupListModel* model = new GroupListModel(&list);

    GroupListModelTest() { list.setModel(model); }

    // Entries of the given texts, each leading to a sub-group of its own.
    std::vector<GroupListModel::Entry> Listed(const std::vector<std::string>& names) {
        std::vector<GroupListModel::Entry> entries;
        for (const std::string& name : names) {
            entries.emplace_back(Cp(name.c_str()), AddGroup(root.get(), "g"));
        }
        return entries;
    }
};

// The same entries and the same edits on the list, once in the model that QComboBox makes
// itself (the entries added one by one, as TfrmMain::AddGroupItem adds them) and once in ours
// (filled in at once): after each edit both lists hold the same texts, groups, plain texts,
// fonts and further roles, and select the same entry.
TEST_F(GroupListModelTest, EditsOnFilledEntriesGiveWhatStandardItemsGive) {
    const std::vector<std::string> names = {"<- Корень «1251»", "[Сеть]", "Ёжик", "Log"};
    std::vector<GroupListModel::Entry> entries = Listed(names);
    QComboBox standard;
    ASSERT_NE(qobject_cast<QStandardItemModel*>(standard.model()), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString text = FromCp1251(Cp(names[i].c_str()));
        standard.addItem(text, Led(root->subgroups.data[i]));
        standard.setItemData(static_cast<int>(i), text, kPlain);
    }
    model->Fill(std::move(entries));
    QFont bold = list.font();
    bold.setBold(true);

    struct Edit {
        const char* what;
        std::function<void(QComboBox&)> apply;
    };
    const Edit edits[] = {
        {"nothing yet", [](QComboBox&) {}},
        {"an entry inserted between listed ones",
         [this](QComboBox& c) { c.insertItem(1, "inserted", Led(root.get())); }},
        {"an entry added without data", [](QComboBox& c) { c.addItem("bare"); }},
        {"a mark set on a listed entry",
         [&bold](QComboBox& c) {
             c.setItemText(2, QStringLiteral("\u2022 ") + c.itemData(2, kPlain).toString());
             c.setItemData(2, bold, Qt::FontRole);
         }},
        {"the plain text given to an entry without one",
         [](QComboBox& c) { c.setItemData(5, c.itemText(5), kPlain); }},
        {"the mark taken away again",
         [](QComboBox& c) {
             c.setItemText(2, c.itemData(2, kPlain).toString());
             c.setItemData(2, QVariant(), Qt::FontRole);
         }},
        {"a further role set", [](QComboBox& c) { c.setItemData(3, "tip", Qt::ToolTipRole); }},
        {"a further role taken away",
         [](QComboBox& c) { c.setItemData(3, QVariant(), Qt::ToolTipRole); }},
        {"the group of an entry replaced", [](QComboBox& c) { c.setItemData(4, Led(nullptr)); }},
        {"the edit text set", [](QComboBox& c) { c.setItemData(0, "edited", Qt::EditRole); }},
        {"an entry selected", [](QComboBox& c) { c.setCurrentIndex(3); }},
        {"an entry removed", [](QComboBox& c) { c.removeItem(1); }},
        {"every entry removed", [](QComboBox& c) { c.clear(); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.apply(standard);
        edit.apply(list);
        ASSERT_EQ(list.count(), standard.count());
        EXPECT_EQ(list.currentIndex(), standard.currentIndex());
        for (int i = 0; i < list.count(); ++i) {
            SCOPED_TRACE(i);
            for (const int role : {int{Qt::DisplayRole}, int{Qt::EditRole}, int{Qt::UserRole},
                                   kPlain, int{Qt::FontRole}, int{Qt::ToolTipRole}}) {
                EXPECT_EQ(list.itemData(i, role), standard.itemData(i, role)) << "role " << role;
            }
            EXPECT_EQ(model->itemData(model->index(i)),
                      standard.model()->itemData(standard.model()->index(i, 0)));
        }
    }
}

}  // namespace
