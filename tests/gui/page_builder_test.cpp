// The page builder on a page control of its own: names, Tags and places of the pages, columns and
// rows, the combo box items, the layout pass after the splitter moves, the value collector, the
// "..." button, and the long page that makes its rows as they are needed.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <string>

#include "TestSupport.h"
#include "gui/RowBinder.h"
#include "gui/Stranicy.h"
#include "session/EditingSession.h"

using namespace testing_gui;

namespace {

class PageBuilderTest : public ::testing::Test {
  protected:
    TGruppaParametrov root{"", nullptr};
    EditingSession session;
    RowBinder rows{session};
    QTabWidget pages;
    int splitterMoves = 0;

    // The size is fixed before anything is built, because the columns are split at half of the
    // page's width. The page is narrower than the control, so tests compare with page->width() and
    // not with 437.
    PageBuilderTest() { pages.resize(437, 300); }

    bool Build(TGruppaParametrov* group) {
        const bool built = ShowGroupPages(
            &pages, group, [this] { ++splitterMoves; }, rows);
        pages.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pages));
        return built;
    }

    template <typename W = QWidget>
    W* Find(const char* name) {
        return pages.findChild<W*>(QString::fromLatin1(name));
    }
    template <typename W = QWidget>
    W* Find(const std::string& name) {
        return Find<W>(name.c_str());
    }

    // A page of count entries of root: every tenth from the sixth is hidden, the rest alternate
    // between a number and a text with "...", so that entry p is the row p - (p + 4) / 10.
    TGruppaParametrov* LongPage(int count) {
        TGruppaParametrov* group = AddGroup(&root, "Long");
        for (int p = 0; p < count; ++p) {
            const std::string name = "P" + std::to_string(p);
            if (p % 10 == 5) {
                AddParameter(group, IntParameter(name.c_str(), p), false);
            } else if (p % 2 == 0) {
                AddParameter(group, IntParameter(name.c_str(), p));
            } else {
                AddParameter(group, TextParameter(name.c_str(), name.c_str(), kBrowseOpenFile));
            }
        }
        return group;
    }

    static int RowTop(int position) { return 8 + 21 * (position - (position + 4) / 10); }

    static std::string Editor(int position) {
        return "eb_" + std::to_string(position) + "_onpage_0";
    }
    static std::string Button(int position) {
        return "bn_" + std::to_string(position) + "_onpage_0";
    }

    // The editors that the page has made.
    int RowsMade() {
        int made = 0;
        for (QObject* child : Find("pnClient_0")->children()) {
            made += child->isWidgetType() && TagParameter(static_cast<QWidget*>(child)) != nullptr;
        }
        return made;
    }

    QScrollBar* ScrollBar() {
        return pages.widget(0)->findChild<QScrollArea*>()->verticalScrollBar();
    }
};

TEST_F(PageBuilderTest, EveryShownSubgroupIsAPageNamedByItsPositionAndTaggedWithIt) {
    TGruppaParametrov* first = AddGroup(&root, "First");
    AddGroup(&root, "Hidden", false);
    TGruppaParametrov* third = AddGroup(&root, "Third");
    third->caption = "Renamed";

    ASSERT_TRUE(Build(&root));

    ASSERT_EQ(pages.count(), 2);
    // Only the page on screen is filled; the other one is filled when it is first shown, and
    // then splits where the first page split, although the page control has been widened
    // meanwhile: as it would have split had it been built with the first page.
    EXPECT_TRUE(PageIsBuilt(pages.widget(0)));
    EXPECT_FALSE(PageIsBuilt(pages.widget(1)));
    EXPECT_EQ(PageColumn(pages.widget(1), "pnLeft_1"), nullptr);
    EXPECT_TRUE(pages.widget(1)->children().isEmpty());
    QTest::qWait(0);
    const QWidget* firstLeft = PageColumn(pages.widget(0), "pnLeft_0");
    ASSERT_NE(firstLeft, nullptr);
    const int firstSplit = firstLeft->width();
    EXPECT_EQ(firstSplit, pages.widget(0)->width() / 2);
    pages.resize(601, 300);
    const struct {
        int index;
        const char* name;
        const char* caption;
        TGruppaParametrov* group;
    } expected[] = {{0, "ts_0", "First", first}, {1, "ts_2", "Renamed", third}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        pages.setCurrentIndex(e.index);
        QTest::qWait(0);
        QWidget* page = pages.widget(e.index);
        EXPECT_TRUE(PageIsBuilt(page));
        EXPECT_EQ(page->objectName(), QString::fromLatin1(e.name));
        EXPECT_EQ(pages.tabText(e.index), QString::fromLatin1(e.caption));
        EXPECT_EQ(TagGroup(page), e.group);
        // An empty sub-group still gets both columns and the splitter, numbered by page index.
        const QString n = QString::number(e.index);
        auto* splitter = page->findChild<QSplitter*>("Splitter_" + n);
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(TagControl(splitter), page);
        QWidget* left = PageColumn(page, "pnLeft_" + n);
        QWidget* right = PageColumn(page, "pnClient_" + n);
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        EXPECT_TRUE(left->children().isEmpty());
        EXPECT_TRUE(right->children().isEmpty());
        EXPECT_EQ(left->width(), firstSplit);
        EXPECT_NE(left->width(), page->width() / 2);
    }
}

TEST_F(PageBuilderTest, AGroupWithoutShownSubgroupsGetsNoPagesAndTheOldPagesAreFreed) {
    TGruppaParametrov* group = AddGroup(&root, "G");
    AddParameter(group, IntParameter("Port", 80));
    ASSERT_TRUE(Build(&root));
    QPointer<QWidget> oldPage = pages.widget(0);
    QPointer<QLineEdit> oldEdit = Find<QLineEdit>("eb_0_onpage_0");
    ASSERT_FALSE(oldEdit.isNull());

    TGruppaParametrov* leaf = AddGroup(group, "Leaf", false);
    ASSERT_TRUE(ShowGroupPages(&pages, group, {}, rows));
    EXPECT_EQ(pages.count(), 0);
    EXPECT_TRUE(oldPage.isNull());
    EXPECT_TRUE(oldEdit.isNull());

    leaf->shown = 1;
    ASSERT_TRUE(ShowGroupPages(&pages, group, {}, rows));
    EXPECT_EQ(pages.count(), 1);
    ClearPages(&pages);
    EXPECT_EQ(pages.count(), 0);
}

TEST_F(PageBuilderTest, RowsFollowEachOtherFromEightPixelsWithNamesAndTagsOfTheirKind) {
    // The group of the link targets is hidden, yet the link to Target still gets a row: what
    // counts is whether the target parameter itself is shown. This group also takes position 0,
    // which makes the page of "Main" "ts_1".
    TGruppaParametrov* other = AddGroup(&root, "Other", false);
    TpifInt* target = AddParameter(other, IntParameter("Target", 42));
    target->caption = "Linked caption";
    TpifInt* hiddenTarget = AddParameter(other, IntParameter("HiddenTarget", 1), false);

    TGruppaParametrov* group = AddGroup(&root, "Main");
    TpifAnsiString* text = AddParameter(group, TextParameter("Name", "abc"));
    AddParameter(group, IntParameter("Hidden", 5), false);
    TpifFloat* number = AddParameter(group, FloatParameter("Ratio", 2.5));
    TpifBool* flag = AddParameter(group, new TpifBool("Flag", 1));
    TpifEnum* list = AddParameter(group, EnumParameter("Mode", 2, false, {{"A", 1}, {"B", 2}}));
    TpifAnsiString* folder =
        AddParameter(group, TextParameter("Folder", "/tmp/", kBrowseOpenFolder));
    AddParameter(group, new TpifLink(target));
    AddParameter(group, new TpifLink(hiddenTarget));
    TpifInt* last = AddParameter(group, IntParameter("Last", 7));

    ASSERT_TRUE(Build(&root));
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.widget(0)->objectName(), "ts_1");

    // The number in a name is the parameter's position in its group, hidden ones included, while
    // the top counts only the rows shown. "Last" is at position 8 but is the seventh row, so its
    // top is 8 + 6 * 21 = 134. The row of a link carries the target parameter and the target's
    // caption, not the link.
    const struct {
        const char* editor;
        const char* label;
        TParametrIniFayla* parameter;
        const char* caption;
        int top;
    } rows[] = {
        {"eb_0_onpage_0", "lb_0_onpage_0", text, "Name", 8},
        {"eb_2_onpage_0", "lb_2_onpage_0", number, "Ratio", 29},
        {"ck_3_onpage_0", "lb_3_onpage_0", flag, "Flag", 50},
        {"cb_4_onpage_0", "lb_4_onpage_0", list, "Mode", 71},
        {"eb_5_onpage_0", "lb_5_onpage_0", folder, "Folder", 92},
        {"eb_6_onpage_0", "lb_6_onpage_0", target, "Linked caption", 113},
        {"eb_8_onpage_0", "lb_8_onpage_0", last, "Last", 134},
    };
    QWidget* left = Find("pnLeft_0");
    QWidget* right = Find("pnClient_0");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.editor);
        // This lookup sees direct children only, so it also checks that editors sit straight in
        // the right column and labels in the left one.
        QWidget* editor = FindControlByName(right, QString::fromLatin1(row.editor));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(TagParameter(editor), row.parameter);
        EXPECT_EQ(editor->geometry().topLeft(), QPoint(8, row.top));
        EXPECT_EQ(editor->height(), 21);
        auto* label =
            qobject_cast<QLabel*>(FindControlByName(left, QString::fromLatin1(row.label)));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(row.caption));
        // A 13-pixel label is centred in its 21-pixel row.
        EXPECT_EQ(label->geometry(), QRect(8, row.top + 4, left->width() - 16, 13));
        EXPECT_FALSE(TagParameter(label));
    }
    // Hidden parameters and links to hidden parameters give no row at all.
    EXPECT_EQ(Find("eb_1_onpage_0"), nullptr);
    EXPECT_EQ(Find("lb_1_onpage_0"), nullptr);
    EXPECT_EQ(Find("eb_7_onpage_0"), nullptr);
    // Nine parameters less the two without a row. children() counts every QObject, so a layout or
    // helper object added to the column would break this too.
    EXPECT_EQ(left->children().size(), 7);

    auto* edit = Find<QLineEdit>("eb_0_onpage_0");
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(Find<QLineEdit>("eb_2_onpage_0")->text(), "2.5");
    EXPECT_EQ(Find<QLineEdit>("eb_6_onpage_0")->text(), "42");
    EXPECT_TRUE(Find<QCheckBox>("ck_3_onpage_0")->isChecked());
    // The caption stands in the label column, so the box itself must not repeat it.
    EXPECT_TRUE(Find<QCheckBox>("ck_3_onpage_0")->text().isEmpty());

    // Only the text parameter with a browse kind has a "..." button, tagged with its edit box.
    auto* button = Find<QPushButton>("bn_5_onpage_0");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "...");
    // A button's Tag is a control and not a parameter; the parameter is reached through the edit
    // box it points to.
    EXPECT_EQ(TagControl(button), Find("eb_5_onpage_0"));
    EXPECT_EQ(TagParameter(button), nullptr);
    EXPECT_EQ(Find("bn_0_onpage_0"), nullptr);
}

TEST_F(PageBuilderTest, ControlsAreAsWideAsTheirColumnLessMarginsAndFollowTheSplitter) {
    TGruppaParametrov* group = AddGroup(&root, "Main");
    AddParameter(group, IntParameter("Port", 80));
    AddParameter(group, TextParameter("File", "a.txt", kBrowseOpenFile));
    AddParameter(group, new TpifBool("Flag", 0));
    AddParameter(group, EnumParameter("Mode", 1, true, {{"A", 1}}));
    ASSERT_TRUE(Build(&root));

    QWidget* page = pages.widget(0);
    QWidget* left = Find("pnLeft_0");
    QWidget* right = Find("pnClient_0");
    auto* splitter = Find<QSplitter>("Splitter_0");
    // The left column starts at half the page's width, the right one after the splitter.
    EXPECT_EQ(left->width(), page->width() / 2);
    EXPECT_EQ(right->x(), left->width() + splitter->handleWidth());

    // Reads the column widths at each call, so the same checks serve before the drag, after it and
    // after the layout pass. The edit box of row 1 is left out of the loop because it shares its
    // row with the button.
    auto checkWidths = [&] {
        for (const char* name : {"lb_0_onpage_0", "lb_1_onpage_0", "lb_2_onpage_0"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Find(name)->width(), left->width() - 16);
        }
        for (const char* name : {"eb_0_onpage_0", "ck_2_onpage_0", "cb_3_onpage_0"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Find(name)->width(), right->width() - 16);
        }
        // In a column 200 wide the edit box runs from 8 to 171 and the button from 171 to 192,
        // which leaves the 8-pixel margin on the right. The two must touch without overlapping.
        EXPECT_EQ(Find("bn_1_onpage_0")->geometry(), QRect(right->width() - 29, 29, 21, 21));
        EXPECT_EQ(Find("eb_1_onpage_0")->geometry(), QRect(8, 29, right->width() - 37, 21));
    };
    checkWidths();

    // The user drags the splitter to the right.
    const int before = left->width();
    // QSplitter numbers a handle by the widget to its right; handle 0 is always hidden, so the one
    // between the two columns is 1.
    QWidget* handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(30, 0));
    // Positions are relative to the handle, which may itself have moved after the first step. The
    // final distance is therefore not exactly 60, and the test asks only that the column grew.
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    EXPECT_GT(left->width(), before);
    // Counts calls of the callback that Build handed to ShowGroupPages.
    EXPECT_GT(splitterMoves, 0);
    checkWidths();

    // The layout pass puts back widths that something else changed.
    Find("eb_0_onpage_0")->resize(10, 21);
    Find("lb_0_onpage_0")->resize(10, 13);
    Find("bn_1_onpage_0")->move(0, 29);
    LayoutPages(&pages);
    checkWidths();
}

TEST_F(PageBuilderTest, ComboBoxesOfferTheNamedValuesAndForMaskedListsEveryPair) {
    TGruppaParametrov* group = AddGroup(&root, "Main");
    // The nameless value 8 must appear neither as an item nor in a pair. The masked list adds the
    // OR of every two named values: 1|2 = 3, 1|4 = 5, 2|4 = 6. All three together, 7, are not
    // offered.
    const std::vector<std::pair<const char*, std::uint32_t>> values = {
        {"A", 1}, {"", 8}, {"B", 2}, {"C", 4}};
    AddParameter(group, EnumParameter("Plain", 2, false, values));
    AddParameter(group, EnumParameter("NoMatch", 7, false, values));
    AddParameter(group, EnumParameter("Masked", 5, true, values));
    ASSERT_TRUE(Build(&root));

    const struct {
        const char* name;
        bool editable;
        QStringList items;
        QList<std::uint32_t> numbers;
        int current;
        const char* text;
    } cases[] = {
        {"cb_0_onpage_0", false, {"A", "B", "C"}, {1, 2, 4}, 1, "B"},
        {"cb_1_onpage_0", false, {"A", "B", "C"}, {1, 2, 4}, -1, ""},
        {"cb_2_onpage_0",
         true,
         {"A", "B", "C", "A | B", "A | C", "B | C"},
         {1, 2, 4, 3, 5, 6},
         -1,
         "A | C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* combo = Find<QComboBox>(c.name);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->isEditable(), c.editable);
        QStringList items;
        QList<std::uint32_t> numbers;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
            numbers << combo->itemData(i).value<std::uint32_t>();
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(numbers, c.numbers);
        // Index and text are checked apart because they differ for the masked list: the stored 5
        // is displayed as "A | C", yet no item is selected, although one with that number exists.
        // In the plain list the unmatched 7 leaves both empty.
        EXPECT_EQ(combo->currentIndex(), c.current);
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.text));
    }
}

TEST_F(PageBuilderTest, CollectingStopsTakingTextsAtTheFirstRejectedValueButTakesEveryCheckBox) {
    TGruppaParametrov* first = AddGroup(&root, "First");
    TpifInt* port = AddParameter(first, IntParameter("Port", 80));
    TpifBool* flagOne = AddParameter(first, new TpifBool("One", 0));
    TpifAnsiString* name = AddParameter(first, TextParameter("Name", "old"));
    TGruppaParametrov* second = AddGroup(&root, "Second");
    TpifBool* flagTwo = AddParameter(second, new TpifBool("Two", 1));
    TpifEnum* mode = AddParameter(second, EnumParameter("Mode", 1, false, {{"A", 1}, {"B", 2}}));
    ASSERT_TRUE(Build(&root));
    pages.setCurrentIndex(1);
    pages.setCurrentIndex(0);

    ReportRecorder recorder;
    // Everything valid: every value is taken.
    Find<QLineEdit>("eb_0_onpage_0")->setText("81");
    Find<QComboBox>("cb_1_onpage_1")->setCurrentIndex(1);
    EXPECT_TRUE(rows.Collect(&root));
    EXPECT_EQ(port->value, 81);
    EXPECT_EQ(mode->value, 2u);
    EXPECT_TRUE(recorder.Reports().empty());

    // The user types into the first edit box of the first page and ticks boxes on both pages.
    QLineEdit* portEdit = Find<QLineEdit>("eb_0_onpage_0");
    portEdit->selectAll();
    QTest::keyClicks(portEdit, "abc");
    QLineEdit* nameEdit = Find<QLineEdit>("eb_2_onpage_0");
    nameEdit->selectAll();
    QTest::keyClicks(nameEdit, "new");
    Find<QComboBox>("cb_1_onpage_1")->setCurrentIndex(0);
    Find<QCheckBox>("ck_1_onpage_0")->setChecked(true);
    Find<QCheckBox>("ck_0_onpage_1")->setChecked(false);

    EXPECT_FALSE(rows.Collect(&root));
    ASSERT_FALSE(recorder.Reports().empty());
    EXPECT_EQ(recorder.Reports().back().text, "Неправильное значение 'abc'");
    EXPECT_EQ(port->value, 81);
    EXPECT_EQ(name->value, "old");
    EXPECT_EQ(mode->value, 2u);
    EXPECT_EQ(flagOne->value, 1);
    EXPECT_EQ(flagTwo->value, 0);
}

TEST_F(PageBuilderTest, APageNeverShownIsNotCollectedAndKeepsItsStoredValues) {
    TGruppaParametrov* first = AddGroup(&root, "First");
    TpifInt* port = AddParameter(first, IntParameter("Port", 80));
    TGruppaParametrov* second = AddGroup(&root, "Second");
    // A plain list whose number no item carries: a combo box without a selection, whose empty
    // text reads as 0 once the page is collected.
    TpifEnum* mode = AddParameter(second, EnumParameter("Mode", 7, false, {{"A", 1}, {"B", 2}}));
    TpifBool* flag = AddParameter(second, new TpifBool("Flag", 1));
    ASSERT_TRUE(Build(&root));
    ReportRecorder recorder;

    Find<QLineEdit>("eb_0_onpage_0")->setText("81");
    EXPECT_TRUE(rows.Collect(&root));
    EXPECT_EQ(port->value, 81);
    EXPECT_EQ(mode->value, 7u);
    EXPECT_EQ(flag->value, 1);
    EXPECT_EQ(Find("cb_0_onpage_1"), nullptr);

    pages.setCurrentIndex(1);
    ASSERT_NE(Find("cb_0_onpage_1"), nullptr);
    Find<QCheckBox>("ck_1_onpage_1")->setChecked(false);
    EXPECT_TRUE(rows.Collect(&root));
    EXPECT_EQ(mode->value, 0u);
    EXPECT_EQ(flag->value, 0);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(PageBuilderTest, EachLabelNamesItsEditor) {
    TGruppaParametrov* group = AddGroup(&root, "Main");
    AddParameter(group, TextParameter("Folder", "/", kBrowseOpenFolder));
    AddParameter(group, new TpifBool("Flag", 0));
    AddParameter(group, EnumParameter("Mode", 1, false, {{"A", 1}}));
    AddParameter(group, IntParameter("Salt & pepper", 1));
    ASSERT_TRUE(Build(&root));
    const struct {
        const char* label;
        const char* editor;
        bool buddy;
    } rows[] = {{"lb_0_onpage_0", "eb_0_onpage_0", true},
                {"lb_1_onpage_0", "ck_1_onpage_0", true},
                {"lb_2_onpage_0", "cb_2_onpage_0", true},
                // A caption with "&" is shown as it is, without a mnemonic.
                {"lb_3_onpage_0", "eb_3_onpage_0", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto* label = Find<QLabel>(row.label);
        QWidget* editor = Find(row.editor);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(label->buddy(), row.buddy ? editor : nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editor);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), label->text());
        if (row.buddy) {
            bool labelled = false;
            for (const auto& [other, relation] :
                 QAccessible::queryAccessibleInterface(label)->relations(QAccessible::Labelled)) {
                labelled = labelled || other->object() == editor;
            }
            EXPECT_TRUE(labelled);
        }
    }
}

// Turns Qt's accessibility on, as a screen reader that starts does, for the lifetime of the
// object.
struct ScreenReader {
    ScreenReader() { QAccessible::setActive(true); }
    ~ScreenReader() { QAccessible::setActive(false); }
};

// What a screen reader learns of every kind of control in a row: its role, its name (the caption,
// whatever the control shows), its value and the row's description, also when the reader starts
// after the page was built.
TEST_F(PageBuilderTest, EveryControlOfARowTellsScreenReadersWhatItIsAndWhatItAllows) {
    TGruppaParametrov* group = AddGroup(&root, "Main");
    AddParameter(group, TextParameter("Folder", "/tmp/", kBrowseSaveFolder))->caption = "Папка"_cp;
    AddParameter(group, new TpifBool("Flag", 1))->caption = "Флаг"_cp;
    AddParameter(group, EnumParameter("Mode", 2, false, {{"Быстро"_cp, 1}, {"Надёжно"_cp, 2}}))
        ->caption = "Режим"_cp;
    AddParameter(group, EnumParameter("Mask", 3, true, {{"Read", 1}, {"Write", 2}}))->caption =
        "Права"_cp;
    ASSERT_FALSE(QAccessible::isActive());
    ASSERT_TRUE(Build(&root));
    auto* mask = Find<QComboBox>("cb_3_onpage_0");
    ASSERT_NE(mask, nullptr);
    const ScreenReader reader;
    const char* folder =
        "Секция: [Main]\nКлюч: Folder\nТип: текст\nДлина: без ограничений\n"
        "Кнопка «...»: выбор папки для сохранения";
    const char* masked =
        "Секция: [Main]\nКлюч: Mask\nТип: список, с маской: значения "
        "сочетаются\nЗначения:\n    Read = 1\n    Write = 2";
    const struct {
        const char* what;
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
        const char* value;
        const char* description;
    } cases[] = {
        {"an edit box", Find("eb_0_onpage_0"), QAccessible::EditableText, "Папка", "/tmp/", folder},
        {"its \"...\" button", Find("bn_0_onpage_0"), QAccessible::Button, "Обзор: Папка", "",
         folder},
        {"a check box", Find("ck_1_onpage_0"), QAccessible::CheckBox, "Флаг", "",
         "Секция: [Main]\nКлюч: Flag\nТип: флаг (1 — включён, 0 — выключен)"},
        {"a plain list", Find("cb_2_onpage_0"), QAccessible::ComboBox, "Режим", "Надёжно",
         "Секция: [Main]\nКлюч: Mode\nТип: список\nЗначения:\n    Быстро = 1\n    Надёжно = 2"},
        {"a masked list", mask, QAccessible::ComboBox, "Права", "Read | Write", masked},
        {"a masked list's edit", mask->lineEdit(), QAccessible::EditableText, "Права",
         "Read | Write", masked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.widget, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), Q(c.name));
        EXPECT_EQ(accessible->text(QAccessible::Value), Q(c.value));
        EXPECT_EQ(accessible->text(QAccessible::Description), Q(c.description));
    }

    // A list reads as text what it shows, follows a new choice, and holds the popup list and, when
    // it is typed into, its edit.
    auto* mode = Find<QComboBox>("cb_2_onpage_0");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(mode);
    ASSERT_NE(list->textInterface(), nullptr);
    EXPECT_EQ(list->textInterface()->text(0, list->textInterface()->characterCount()),
              Q("Надёжно"));
    mode->setCurrentIndex(0);
    EXPECT_EQ(list->text(QAccessible::Value), Q("Быстро"));
    EXPECT_EQ(list->text(QAccessible::Name), Q("Режим"));
    EXPECT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->object(), static_cast<QObject*>(mode->view()));
    QAccessibleInterface* maskList = QAccessible::queryAccessibleInterface(mask);
    ASSERT_EQ(maskList->childCount(), 2);
    EXPECT_EQ(maskList->child(1)->object(), static_cast<QObject*>(mask->lineEdit()));
    EXPECT_EQ(maskList->indexOfChild(maskList->child(1)), 1);
    EXPECT_TRUE(maskList->state().editable);
    EXPECT_FALSE(list->state().editable);

    // The "..." button says what it chooses when the pointer rests on it.
    EXPECT_EQ(Find("bn_0_onpage_0")->toolTip(), Q("Выбор папки для сохранения"));
}

TEST_F(PageBuilderTest, TheBrowseButtonShowsTheStoredValueAgain) {
    TGruppaParametrov* group = AddGroup(&root, "Main");
    AddParameter(group, TextParameter("Folder", "/stored/", kBrowseOpenFolder));
    ASSERT_TRUE(Build(&root));
    auto* edit = Find<QLineEdit>("eb_0_onpage_0");
    edit->selectAll();
    QTest::keyClicks(edit, "typed");
    ASSERT_EQ(edit->text(), "typed");
    // No CollectValues call came before, so "typed" exists only in the edit box. The click fills
    // the box from the parameter again, and the typed text is lost.
    QTest::mouseClick(Find<QPushButton>("bn_0_onpage_0"), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "/stored/");
}

TEST_F(PageBuilderTest, RowsBelowThePageAreReachedByScrolling) {
    TGruppaParametrov* group = AddGroup(&root, "Main");
    // Thirty rows of 21 pixels need 630 pixels, more than the control's height of 300, so the last
    // rows start outside the visible part.
    for (int i = 0; i < 30; ++i) {
        AddParameter(group, IntParameter(("P" + std::to_string(i)).c_str(), i));
    }
    ASSERT_TRUE(Build(&root));
    auto* scroll = pages.widget(0)->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QWidget* lastRow = Find("eb_29_onpage_0");
    EXPECT_EQ(lastRow->y(), 8 + 29 * 21);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // visibleRegion leaves out what the parents clip, so it is empty for a row that is scrolled
    // out of view even though the widget is not hidden.
    EXPECT_TRUE(lastRow->visibleRegion().isEmpty());
    scroll->ensureWidgetVisible(lastRow);
    QTest::qWait(0);
    EXPECT_FALSE(lastRow->visibleRegion().isEmpty());
    // With the scroll bar the columns are narrower, and the rows follow them.
    EXPECT_EQ(lastRow->width(), Find("pnClient_0")->width() - 16);
}

TEST_F(PageBuilderTest, APageOfUpTo250RowsIsBuiltWholeAndALongerOneMakesTheRowsInView) {
    const struct {
        int rows;
        bool whole;
    } cases[] = {{250, true}, {251, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        TGruppaParametrov group("", nullptr);
        TGruppaParametrov* page = AddGroup(&group, "Page");
        for (int i = 0; i < c.rows; ++i) {
            AddParameter(page, IntParameter(("P" + std::to_string(i)).c_str(), i));
        }
        ASSERT_TRUE(Build(&group));
        const int made = RowsMade();
        EXPECT_EQ(made == c.rows, c.whole) << made;
        // What the page has not made, it makes when asked: the row then stands where it would
        // on a page built whole.
        QWidget* editor = rows.EditorAt(page, 200);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->objectName(), "eb_200_onpage_0");
        EXPECT_EQ(editor->y(), 8 + 200 * 21);
        EXPECT_EQ(Find("pnClient_0")->height(), 8 + c.rows * 21 + 8);
        ClearPages(&pages);
        rows.DropPage(page);
    }
}

TEST_F(PageBuilderTest, ALongPageMakesItsRowsAsTheyComeIntoViewWhereAWholePageHasThem) {
    TGruppaParametrov* group = LongPage(1000);
    ASSERT_TRUE(Build(&root));
    // The columns are as tall as the whole page, so the scroll bar reaches its last row.
    QWidget* right = Find("pnClient_0");
    EXPECT_EQ(right->height(), 8 + 900 * 21 + 8);
    EXPECT_EQ(Find("pnLeft_0")->height(), right->height());
    const int first = RowsMade();
    EXPECT_GT(first, 10);
    EXPECT_LT(first, 60);
    EXPECT_EQ(Find(Editor(500)), nullptr);
    EXPECT_EQ(Find("lb_500_onpage_0"), nullptr);

    ScrollBar()->setValue(RowTop(500));
    QTest::qWait(0);
    EXPECT_LT(RowsMade(), 3 * first);
    const struct {
        int position;
        bool browse;
    } expected[] = {{0, false},   {4, false},  {6, false},   {7, true},
                    {500, false}, {501, true}, {506, false}, {999, true}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.position);
        QWidget* editor = Find(Editor(e.position));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisibleTo(&pages));
        EXPECT_EQ(editor->geometry(),
                  QRect(8, RowTop(e.position), right->width() - 16 - (e.browse ? 21 : 0), 21));
        auto* label = Find<QLabel>("lb_" + std::to_string(e.position) + "_onpage_0");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->y(), RowTop(e.position) + 4);
        EXPECT_EQ(label->text(), QString::fromStdString("P" + std::to_string(e.position)));
        auto* button = Find<QPushButton>(Button(e.position));
        ASSERT_EQ(button != nullptr, e.browse);
        if (button != nullptr) {
            EXPECT_EQ(TagControl(button), editor);
            EXPECT_EQ(button->geometry(), QRect(right->width() - 29, RowTop(e.position), 21, 21));
        }
    }
    EXPECT_EQ(Find(Editor(300)), nullptr);
    // The rows made later follow the splitter as the first ones do.
    Find<QSplitter>("Splitter_0")->setSizes({150, 284});
    EXPECT_EQ(Find(Editor(500))->width(), right->width() - 16);
    EXPECT_EQ(Find("lb_500_onpage_0")->width(), Find("pnLeft_0")->width() - 16);
    EXPECT_EQ(rows.EditorAt(group, 5), nullptr);
    EXPECT_EQ(rows.EditorAt(group, 1000), nullptr);
}

TEST_F(PageBuilderTest, TabAndBacktabOnALongPageMakeTheNextRowAndKeepThePageOrder) {
    TGruppaParametrov* group = LongPage(1000);
    ASSERT_TRUE(Build(&root));
    pages.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pages));
    int gap = 0;
    while (Find(Editor(gap)) != nullptr || gap % 10 == 5) {
        ++gap;
    }
    // From the row before the first row not made, over it, and on to a row that was never in
    // view; the stops of a row are its editor and then its "..." button.
    std::vector<std::string> stops;
    for (int p = gap - 2; stops.size() < 8; ++p) {
        if (p % 10 != 5) {
            stops.push_back(Editor(p));
            if (p % 2 == 1) {
                stops.push_back(Button(p));
            }
        }
    }
    Find(stops.front())->setFocus();
    for (std::size_t i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), stops[i]);
    }
    for (std::size_t i = stops.size() - 1; i-- > 0;) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), stops[i]);
    }

    // A row asked for far down, then Backtab from it: the row above is made, its "..." button
    // taking the focus, and the page scrolls along.
    QWidget* editor = rows.EditorAt(group, 602);
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Backtab);
    QWidget* button = Find(Button(601));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_FALSE(button->visibleRegion().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Find(Editor(601)));

    // However late each row was made, the keyboard's order over the page is the page's order.
    int previousTop = -1;
    int seen = 0;
    QWidget* right = Find("pnClient_0");
    QWidget* start = Find(Editor(0));
    QWidget* w = start;
    do {
        if (w->parentWidget() == right && w->focusPolicy() != Qt::NoFocus) {
            EXPECT_GE(w->y(), previousTop) << w->objectName().toStdString();
            previousTop = w->y();
            ++seen;
        }
        w = w->nextInFocusChain();
    } while (w != start);
    EXPECT_GE(seen, RowsMade());
}

TEST_F(PageBuilderTest, ALongPageCollectsMadeRowsAndKeepsTheStoredValuesOfTheOthers) {
    TGruppaParametrov* group = LongPage(1000);
    auto* top = static_cast<TpifInt*>(group->parameters.data[0]);
    auto* far = static_cast<TpifInt*>(group->parameters.data[700]);
    ASSERT_TRUE(Build(&root));
    ReportRecorder recorder;
    ASSERT_EQ(Find(Editor(700)), nullptr);
    EXPECT_FALSE(rows.ViewChanged(&root));

    // An edit in a made row stays through scrolling and is collected.
    Find<QLineEdit>(Editor(0))->setText("81");
    ScrollBar()->setValue(ScrollBar()->maximum());
    QTest::qWait(0);
    EXPECT_TRUE(rows.ViewChanged(&root));
    EXPECT_TRUE(rows.Collect(&root));
    EXPECT_EQ(top->value, 81);
    EXPECT_EQ(far->value, 700);
    EXPECT_EQ(rows.ShownText(far), "700");
    EXPECT_EQ(rows.LiveEditor(far), nullptr);

    // A stored value changed where no row shows it counts as a change of the view, and a revert
    // puts it back as well as the made row.
    ASSERT_TRUE(session.Collect(far, "7"));
    Find<QLineEdit>(Editor(0))->setText("82");
    rows.RevertView(&root);
    EXPECT_EQ(Find<QLineEdit>(Editor(0))->text(), "0");
    EXPECT_EQ(top->value, 0);
    EXPECT_EQ(far->value, 700);
    EXPECT_FALSE(rows.ViewChanged(&root));
    ASSERT_TRUE(session.Collect(far, "7"));
    EXPECT_TRUE(rows.ViewChanged(&root));

    // A row made after its value changed shows the stored value, marked as changed.
    auto* farEdit = qobject_cast<QLineEdit*>(rows.EditorAt(group, 700));
    ASSERT_NE(farEdit, nullptr);
    EXPECT_EQ(rows.LiveEditor(far), farEdit);
    EXPECT_EQ(farEdit->text(), "7");
    EXPECT_TRUE(rows.LabelOf(farEdit)->Changed());
    // Rows are collected in page order: a row near the bottom, made before, after the one made
    // now.
    auto* nearBottom = Find<QLineEdit>(Editor(998));
    ASSERT_NE(nearBottom, nullptr);
    farEdit->setText("abc");
    nearBottom->setText("xyz");
    EXPECT_EQ(rows.ShownText(far), "abc");
    EXPECT_FALSE(rows.Collect(&root));
    ASSERT_FALSE(recorder.Reports().empty());
    EXPECT_EQ(recorder.Reports().back().text, "Неправильное значение 'abc'");
    EXPECT_EQ(far->value, 7);
    rows.ShowSaved();
    EXPECT_EQ(farEdit->text(), "700");
    EXPECT_FALSE(rows.ViewChanged(&root));
}

// Qt keeps children in the order they were added, so of two with the same name the one created
// later is found. Unlike findChild the search does not descend, which is why "nested" is missed;
// names are case-sensitive, and a null parent gives nullptr.
TEST(FindControlByName, SearchesOnlyDirectChildrenFromTheLastToTheFirst) {
    // Owns the widgets created below and deletes them when the test ends.
    QWidget parent;
    auto* first = new QWidget(&parent);
    first->setObjectName("twin");
    auto* nested = new QWidget(first);
    nested->setObjectName("nested");
    auto* second = new QWidget(&parent);
    second->setObjectName("twin");
    EXPECT_EQ(FindControlByName(&parent, "twin"), second);
    EXPECT_EQ(FindControlByName(&parent, "nested"), nullptr);
    EXPECT_EQ(FindControlByName(&parent, "Twin"), nullptr);
    EXPECT_EQ(FindControlByName(nullptr, "twin"), nullptr);
}

}  // namespace
