// The main form in a user's hands, on a real X server (the test runs under xvfb-run): the wheel
// and the keys come from the server through xdotool, as a mouse and a keyboard send them, so Qt
// routes them exactly as it routes a user's (focus on wheel, propagation, shortcuts, Tab).

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "WindowFixture.h"
#include "XdoInput.h"
#include "gui/Prilozhenie.h"
#include "gui/Tfrmmain.h"
#include "launch/CommandLine.h"

using namespace testing_gui;

namespace {

// root: Net with the pages Rows (a list Mode, Port, a flag Debug, a folder with "...", then
// enough numbers for the page to scroll, and the sub-group Deep) and More; Log.
struct HandsTree {
    TGruppaParametrov* net = nullptr;
    TGruppaParametrov* rows = nullptr;
    TpifEnum* mode = nullptr;

    bool Load(ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        TGruppaParametrov* root = state.rootGroup.get();
        net = AddGroup(root, "Net");
        rows = AddGroup(net, "Rows");
        mode = AddParameter(rows, EnumParameter("Mode", 2, false, {{"A", 1}, {"B", 2}, {"C", 3}}));
        AddParameter(rows, IntParameter("Port", 80));
        AddParameter(rows, new TpifBool("Debug", 0));
        AddParameter(rows, TextParameter("Folder", "/tmp/", kBrowseOpenFolder));
        for (int i = 0; i < 40; ++i) {
            const std::string name = "Key" + std::to_string(i);
            AddParameter(rows, IntParameter(name.c_str(), i));
        }
        AddParameter(AddGroup(rows, "Deep"), IntParameter("Level", 1));
        AddParameter(AddGroup(net, "More"), IntParameter("Retries", 5));
        AddParameter(AddGroup(root, "Log"), IntParameter("Level", 3));
        return true;
    }
};

class HandsTest : public WindowFixture<HandsTree> {
  protected:
    InputCounter input;

    // Shows the form, active, with the keyboard focus in it; goes forward to Net when asked.
    void Open(bool atNet) {
        ShowForm();
        if (atNet) {
            auto* list = Find<QComboBox>("cbGruppa");
            list->setFocus();
            Keys("Down");
            Keys("alt+Right");
            ASSERT_EQ(form->State().currentGroup, tree.net);
        }
    }

    void Keys(const char* keys) { SendKeys(input, keys); }

    // Turns the wheel down by clicks notches with the pointer over the middle of the widget.
    void WheelDownOver(QWidget* widget, int clicks) {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        const int expected = input.wheels + clicks;
        Xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
             QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("5")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return input.wheels >= expected; }, 5000))
            << "the wheel did not reach the window";
        QTest::qWait(30);
    }

    // The vertical scroll bar of the page in view.
    QScrollBar* PageScrollBar() {
        auto* pages = Find<QTabWidget>("pcOsnovnaya");
        QWidget* page = pages ? pages->currentWidget() : nullptr;
        auto* area = page ? page->findChild<QAbstractScrollArea*>() : nullptr;
        return area ? area->verticalScrollBar() : nullptr;
    }
};

TEST_F(HandsTest, TheWheelOverAnUnfocusedControlScrollsThePageAndEditsNothing) {
    const char* controls[] = {"cb_0_onpage_0", "eb_1_onpage_0", "ck_2_onpage_0"};
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        Open(true);
        auto* mode = Find<QComboBox>("cb_0_onpage_0");
        auto* debug = Find<QCheckBox>("ck_2_onpage_0");
        auto* focused = Find<QLineEdit>("eb_4_onpage_0");  // Key0
        focused->setFocus();
        QScrollBar* bar = PageScrollBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->maximum(), 0) << "the page must scroll for this test";
        ASSERT_EQ(bar->value(), 0);

        WheelDownOver(Find(name), 2);
        EXPECT_GT(bar->value(), 0) << "the page did not scroll";
        EXPECT_EQ(mode->currentText(), "B");
        EXPECT_FALSE(debug->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), focused) << "the wheel moved the focus";
        form.reset();
    }
}

TEST_F(HandsTest, TheWheelOverTheFocusedListChangesItAndThePageStays) {
    Open(true);
    auto* mode = Find<QComboBox>("cb_0_onpage_0");
    mode->setFocus();
    WheelDownOver(mode, 1);
    EXPECT_EQ(mode->currentText(), "C");
    EXPECT_EQ(PageScrollBar()->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), mode);

    // The group list without the focus is not changed by the wheel either.
    auto* list = Find<QComboBox>("cbGruppa");
    const int entry = list->currentIndex();
    WheelDownOver(list, 1);
    EXPECT_EQ(list->currentIndex(), entry);
    EXPECT_EQ(QApplication::focusWidget(), mode);
}

TEST_F(HandsTest, AltUpAndAltRightPressUpAndForwardWhereverTheFocusIs) {
    Open(false);
    auto* list = Find<QComboBox>("cbGruppa");
    auto* up = Find<QToolButton>("bnVverh");
    auto* forward = Find<QToolButton>("bnVpered");
    EXPECT_EQ(up->toolTip(), Q("Вверх (Alt+Up)"));
    EXPECT_EQ(forward->toolTip(), Q("Вперёд (Alt+Right)"));
    EXPECT_EQ(up->accessibleName(), Q("Вверх"));
    EXPECT_EQ(forward->accessibleName(), Q("Вперёд"));

    // Disabled, forward does nothing.
    list->setFocus();
    Keys("alt+Right");
    EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());
    Keys("Down");
    Keys("alt+Right");
    ASSERT_EQ(form->State().currentGroup, tree.net);

    // From an edit box and from a list box of the page: the shortcut, not the editor, takes it.
    for (const char* name : {"eb_1_onpage_0", "cb_0_onpage_0"}) {
        SCOPED_TRACE(name);
        if (form->State().currentGroup != tree.net) {
            list->setFocus();
            Keys("Down");
            Keys("alt+Right");
            ASSERT_EQ(form->State().currentGroup, tree.net);
        }
        Find(name)->setFocus();
        Keys("alt+Up");
        EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());
        EXPECT_EQ(tree.mode->value, 2u);
    }
    // At the root up is disabled; Alt+Up changes nothing.
    Find("bnOK")->setFocus();
    Keys("alt+Up");
    EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());
    EXPECT_TRUE(recorder.Reports().empty());
}

// One round of Tab from the group list: over forward and the tabs to the rows of the page in view,
// then ОК, Принять, Отмена and back to the top; every stop is a control that draws its focus.
TEST_F(HandsTest, TabGoesFromTheGroupListToTheRowsThenTheButtonsAndEveryStopShowsIt) {
    Open(true);
    auto* list = Find<QComboBox>("cbGruppa");
    list->setFocus();
    Keys("Up");  // the parent's entry, so that forward is enabled
    ASSERT_TRUE(Find("bnVpered")->isEnabled());

    QStringList stops;
    for (int i = 0; i < 80; ++i) {
        Keys("Tab");
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (focus == list) {
            break;
        }
        const bool showsFocus =
            qobject_cast<QLineEdit*>(focus) || qobject_cast<QComboBox*>(focus) ||
            qobject_cast<QAbstractButton*>(focus) || qobject_cast<QTabBar*>(focus);
        EXPECT_TRUE(showsFocus) << "a stop without visible focus: "
                                << focus->metaObject()->className() << " "
                                << focus->objectName().toStdString();
        stops << (qobject_cast<QTabBar*>(focus) ? QStringLiteral("tabs") : focus->objectName());
    }
    QStringList expected = {"bnVpered",      "tabs",          "cb_0_onpage_0", "eb_1_onpage_0",
                            "ck_2_onpage_0", "eb_3_onpage_0", "bn_3_onpage_0"};
    for (int i = 0; i < 40; ++i) {
        expected << QStringLiteral("eb_%1_onpage_0").arg(i + 4);
    }
    expected << "bnOK"
             << "bnPrinyat"
             << "bnOtmena"
             << "bnVverh";
    EXPECT_EQ(stops, expected);

    // Backtab goes the same way back: from the list over up to Отмена.
    Keys("shift+Tab");
    EXPECT_EQ(QApplication::focusWidget(), Find("bnVverh"));
    Keys("shift+Tab");
    EXPECT_EQ(QApplication::focusWidget(), Find("bnOtmena"));
}

// Ctrl+Tab to a page that was never shown builds it and takes the focus to its first row.
TEST_F(HandsTest, CtrlTabTakesTheFocusToTheFirstRowOfTheNextPage) {
    Open(true);
    auto* pages = Find<QTabWidget>("pcOsnovnaya");
    ASSERT_EQ(pages->count(), 2);
    Find("eb_1_onpage_0")->setFocus();
    Keys("ctrl+Tab");
    ASSERT_EQ(pages->currentIndex(), 1);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), QStringLiteral("eb_0_onpage_1"))
        << focus->metaObject()->className();
}

// Enter presses the focused push or tool button and nothing else.
TEST_F(HandsTest, EnterPressesTheFocusedButtonAndOtherwiseDoesNothing) {
    int browsed = 0;
    const BrowseHandler previous = SetBrowseHandler([&browsed](std::uint8_t, TAnsiString& name) {
        ++browsed;
        name = "/chosen/";
    });

    Open(true);
    // On a row: the "..." button opens its dialog.
    Find("bn_3_onpage_0")->setFocus();
    Keys("Return");
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(Find<QLineEdit>("eb_3_onpage_0")->text(), "/chosen/");

    // Enter and Escape on an edit box, a check box and a list box change nothing.
    for (const char* name : {"eb_1_onpage_0", "ck_2_onpage_0", "cb_0_onpage_0"}) {
        SCOPED_TRACE(name);
        Find(name)->setFocus();
        Keys("Return");
        Keys("KP_Enter");
        Keys("Escape");
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(Find<QCheckBox>("ck_2_onpage_0")->isChecked());
        EXPECT_EQ(Find<QComboBox>("cb_0_onpage_0")->currentText(), "B");
        EXPECT_FALSE(QFile::exists(settingsPath));
    }

    // Up, then forward again, from the keyboard on the focused buttons.
    Find("bnVverh")->setFocus();
    Keys("Return");
    ASSERT_EQ(form->State().currentGroup, form->State().rootGroup.get());
    Find("cbGruppa")->setFocus();
    Keys("Down");
    Find("bnVpered")->setFocus();
    Keys("KP_Enter");
    ASSERT_EQ(form->State().currentGroup, tree.net);
    Find("bnVverh")->setFocus();
    Keys("space");
    ASSERT_EQ(form->State().currentGroup, form->State().rootGroup.get());

    // Принять saves and keeps the window; ОК saves and closes it.
    Find("bnPrinyat")->setFocus();
    Keys("Return");
    EXPECT_TRUE(QFile::exists(settingsPath));
    EXPECT_TRUE(form->isVisible());
    QFile::remove(settingsPath);
    Find("bnOK")->setFocus();
    Keys("Return");
    EXPECT_TRUE(QFile::exists(settingsPath));
    EXPECT_FALSE(form->isVisible());

    // Отмена closes without saving.
    QFile::remove(settingsPath);
    form.reset();
    Open(false);
    Find("bnOtmena")->setFocus();
    Keys("Return");
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFile::exists(settingsPath));
    EXPECT_TRUE(recorder.Reports().empty());
    SetBrowseHandler(previous);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
