// Views of more pages than the tab row holds: every page is reached in order, far pages are gone
// to, edited, saved and reverted, and views within the limit keep a tab for each page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowFixture.h"
#include "gui/RowBinder.h"
#include "gui/Stranicy.h"
#include "gui/Tfrmmain.h"
#include "launch/CommandLine.h"

using namespace testing_gui;

namespace {

// root: the groups G000, G001, ... of which every tenth is hidden when told so; each holds a
// hidden parameter Skip and K = 10 x its number, so that K's editor is "eb_1_onpage_" + the
// page's position in the view and the page is "ts_" + the group's position in the root.
struct PagesTree {
    int groups = 0;
    bool hideSome = false;
    std::vector<TGruppaParametrov*> shown;  // in view order
    std::vector<int> listPositions;         // of each shown group
    std::vector<TpifInt*> keys;             // K of each shown group

    bool Load(ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        for (int i = 0; i < groups; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "G%03d", i);
            const bool visible = !hideSome || i % 10 != 9;
            TGruppaParametrov* group = AddGroup(state.rootGroup.get(), name, visible);
            AddParameter(group, IntParameter("Skip", 0), false);
            TpifInt* key = AddParameter(group, IntParameter("K", 10 * i));
            if (visible) {
                shown.push_back(group);
                listPositions.push_back(i);
                keys.push_back(key);
            }
        }
        return true;
    }
};

class LargeViewTest : public WindowFixture<PagesTree> {
  protected:
    void Open(int groups, bool hideSome) {
        tree.groups = groups;
        tree.hideSome = hideSome;
        ShowForm();
    }

    QTabWidget* Pages() const {
        return form->findChild<QTabWidget*>(QStringLiteral("pcOsnovnaya"));
    }

    // The editor of K on the page at that view position, wherever the page is, or null.
    QLineEdit* KeyEditor(int position) const {
        return form->findChild<QLineEdit*>(QStringLiteral("eb_1_onpage_") +
                                           QString::number(position));
    }

    // The page that holds a control.
    static QWidget* PageOf(QWidget* control) {
        QWidget* w = control;
        while (w != nullptr && !w->objectName().startsWith(QLatin1String("ts_"))) {
            w = w->parentWidget();
        }
        return w;
    }

    int MadePages() const {
        int made = 0;
        for (const QWidget* widget : form->findChildren<QWidget*>()) {
            made += widget->objectName().startsWith(QLatin1String("ts_")) ? 1 : 0;
        }
        return made;
    }

    // Ctrl+Tab, or Ctrl+Shift+Tab, where the keyboard's focus is.
    void CtrlTab(bool back = false) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Pages();
        QTest::keyClick(target, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        QApplication::processEvents();
    }

    // The current page is the one at position in the view, with its name, caption and rows.
    void ExpectCurrent(int position) {
        SCOPED_TRACE(position);
        QTabWidget* pages = Pages();
        const auto at = static_cast<std::size_t>(position);
        ASSERT_EQ(CurrentViewPage(pages), position);
        QWidget* page = pages->currentWidget();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(TagGroup(page), tree.shown[at]);
        EXPECT_EQ(page->objectName(), "ts_" + QString::number(tree.listPositions[at]));
        EXPECT_EQ(pages->tabText(pages->currentIndex()),
                  QString::fromLatin1(tree.shown[at]->name.Data()));
        EXPECT_EQ(PageIndex(page), position);
        QLineEdit* editor = KeyEditor(position);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(page->isAncestorOf(editor));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), QString::number(tree.keys[at]->value));
        if (ViewPageCount(pages) > kTabRowLimit) {
            EXPECT_LE(pages->count(), kTabWindow);
        }
    }

    bool GoTo(int position) {
        const auto at = static_cast<std::size_t>(position);
        return form->GoToRow({tree.shown[at], 1, tree.keys[at]});
    }

    // Opens the context menu of widget and picks the entry named name.
    static void PickFromMenu(QWidget* widget, const char* name) {
        bool picked = false;
        QTimer::singleShot(0, widget, [&picked, name] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (QAction* action : menu->actions()) {
                if (action->objectName() == QLatin1String(name) && action->isEnabled()) {
                    picked = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                    return;
                }
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                widget->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(widget, &event);
        EXPECT_TRUE(picked) << name;
    }
};

// Up to the limit every page has its tab; above it the tab row holds a window of pages from the
// first one, and page widgets are made for those tabs only.
TEST_F(LargeViewTest, AViewHasATabForEachPageUpToTheLimitAndAWindowOfTabsAbove) {
    struct Case {
        int groups;
        bool hideSome;
        int pages;
        int tabs;
    };
    const Case cases[] = {
        {3, false, 3, 3},
        {kTabRowLimit, false, kTabRowLimit, kTabRowLimit},
        // Hidden groups have no page: 140 groups leave 126 pages, within the limit.
        {140, true, 126, 126},
        {kTabRowLimit + 1, false, kTabRowLimit + 1, kTabWindow},
        {2000, true, 1800, kTabWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        tree = PagesTree{};
        Open(c.groups, c.hideSome);
        QTabWidget* pages = Pages();
        EXPECT_EQ(ViewPageCount(pages), c.pages);
        ASSERT_EQ(pages->count(), c.tabs);
        EXPECT_EQ(MadePages(), c.tabs);
        for (int i = 0; i < c.tabs; ++i) {
            EXPECT_EQ(PageIndex(pages->widget(i)), i);
            EXPECT_EQ(TagGroup(pages->widget(i)), tree.shown[static_cast<std::size_t>(i)]);
        }
        ExpectCurrent(0);
        form.reset();
    }
}

// Ctrl+Tab goes through every page of a large view in order and from the last to the first;
// Ctrl+Shift+Tab back. The tab row moves along and keeps only the pages built.
TEST_F(LargeViewTest, CtrlTabReachesEveryPageInOrderAndWrapsAround) {
    Open(300, true);
    const int count = static_cast<int>(tree.shown.size());
    ASSERT_EQ(ViewPageCount(Pages()), count);
    KeyEditor(0)->setFocus();
    for (int position = 1; position < count; ++position) {
        CtrlTab();
        ExpectCurrent(position);
        ASSERT_FALSE(testing::Test::HasFailure());
        EXPECT_EQ(QApplication::focusWidget(), KeyEditor(position));
    }
    CtrlTab();
    ExpectCurrent(0);
    CtrlTab(true);
    ExpectCurrent(count - 1);
    CtrlTab(true);
    ExpectCurrent(count - 2);
    // Every page was built, and each keeps its rows; no page is made twice.
    EXPECT_EQ(MadePages(), count);

    // A tab near the end of the row chosen by hand moves the row after that choice.
    QTabWidget* pages = Pages();
    GoTo(100);
    const int chosen = CurrentViewPage(pages) - pages->currentIndex() + pages->count() - 1;
    pages->setCurrentIndex(pages->count() - 1);
    QApplication::processEvents();
    ExpectCurrent(chosen);
    EXPECT_LT(pages->currentIndex(), pages->count() - 8);
}

// The search's way to a row reaches a page far from the tab row; its edit is kept while the
// page has no tab, taken by Принять and saved.
TEST_F(LargeViewTest, AnEditOnAFarPageIsKeptAndSaved) {
    Open(1000, true);
    const int far = static_cast<int>(tree.shown.size()) - 5;
    ASSERT_TRUE(GoTo(far));
    ExpectCurrent(far);
    QLineEdit* editor = KeyEditor(far);
    ASSERT_EQ(QApplication::focusWidget(), editor);
    editor->setText(QStringLiteral("4242"));

    ASSERT_TRUE(GoTo(3));
    ExpectCurrent(3);
    ASSERT_EQ(KeyEditor(far), editor);
    ASSERT_NE(PageOf(editor), nullptr);
    EXPECT_EQ(Pages()->indexOf(PageOf(editor)), -1);
    EXPECT_EQ(editor->text(), "4242");

    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("bnPrinyat")), Qt::LeftButton);
    const auto at = static_cast<std::size_t>(far);
    EXPECT_EQ(tree.keys[at]->value, 4242);
    const std::string section =
        "[" + std::string(tree.shown[at]->name.Data()) + "]\r\nSkip=0\r\nK=4242\r\n";
    EXPECT_TRUE(SavedBytes().contains(section.c_str())) << section;
    EXPECT_TRUE(recorder.Reports().empty());
}

// Reverting the view from a near page puts back an edit on a far page that has no tab.
TEST_F(LargeViewTest, RevertingTheViewRevertsAFarPage) {
    Open(1000, false);
    const int far = 700;
    ASSERT_TRUE(GoTo(far));
    KeyEditor(far)->setText(QStringLiteral("1"));
    ASSERT_TRUE(form->Rows().LabelOf(KeyEditor(far))->Changed());
    ASSERT_TRUE(GoTo(0));
    ASSERT_NE(PageOf(KeyEditor(far)), nullptr);
    ASSERT_EQ(Pages()->indexOf(PageOf(KeyEditor(far))), -1);
    PickFromMenu(form->Rows().LabelOf(KeyEditor(0)), "miVernutVse");
    EXPECT_EQ(KeyEditor(far)->text(), "7000");
    EXPECT_FALSE(form->Rows().LabelOf(KeyEditor(far))->Changed());
    EXPECT_EQ(tree.keys[static_cast<std::size_t>(far)]->value, 7000);
}

}  // namespace
