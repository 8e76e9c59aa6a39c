// The main form with a tree built in the test: its components, its place on the screen, the
// navigation bar, the edit guard, and what "ОК", "Принять", "Отмена" and the close box save.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gui/GroupListModel.h"
#include "gui/Tfrmmain.h"
#include "gui/WindowPlacement.h"
#include "launch/CommandLine.h"

using namespace testing_gui;

namespace {

// root: Net (Port, Host, Debug) with Net.Advanced (Timeout) with Net.Advanced.Deep (Level);
// Log (Level).
struct SampleTree {
    // Load sets these pointers. They lead into the tree under state.rootGroup, which the form's
    // state holds, so they are for use while the form that loaded the tree is alive.
    TGruppaParametrov* net = nullptr;
    TGruppaParametrov* advanced = nullptr;
    TGruppaParametrov* log = nullptr;
    TpifInt* port = nullptr;
    TpifAnsiString* host = nullptr;
    TpifBool* debug = nullptr;
    TpifInt* timeout = nullptr;

    // The order of the calls fixes the names of the controls: Net is page 0 and Port, Host and
    // Debug are its rows 0, 1 and 2, so Port's editor is eb_0_onpage_0 and Debug's check box
    // ck_2_onpage_0. Returning true tells the form that the load succeeded.
    bool Load(ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        TGruppaParametrov* root = state.rootGroup.get();
        net = AddGroup(root, "Net");
        port = AddParameter(net, IntParameter("Port", 80));
        host = AddParameter(net, TextParameter("Host", "localhost"));
        debug = AddParameter(net, new TpifBool("Debug", 0));
        advanced = AddGroup(net, "Advanced");
        timeout = AddParameter(advanced, IntParameter("Timeout", 30));
        TGruppaParametrov* deep = AddGroup(advanced, "Deep");
        AddParameter(deep, IntParameter("Level", 1));
        log = AddGroup(root, "Log");
        AddParameter(log, IntParameter("Level", 3));
        return true;
    }
};

// The file's bytes after Debug was ticked and nothing else taken. Sections carry the full dotted
// path of their group, lines end in CR LF and a blank line closes each section. The root, which
// has no parameters of its own here, gets no section.
const char* const kSavedWithDebugTicked =
    "[Net]\r\nPort=80\r\nHost=localhost\r\nDebug=1\r\n\r\n"
    "[Net.Advanced]\r\nTimeout=30\r\n\r\n"
    "[Net.Advanced.Deep]\r\nLevel=1\r\n\r\n"
    "[Log]\r\nLevel=3\r\n\r\n";

class MainFormTest : public ::testing::Test {
  protected:
    // Launch() gives access to settings shared by the whole program. The copy is taken by a member
    // initialiser, before the constructor's body changes them, and the destructor puts it back so
    // that no test inherits another's settings.
    LaunchSettings savedLaunch = Launch();
    QTemporaryDir dir;
    QString settingsPath;
    SampleTree tree;
    ReportRecorder recorder;

    MainFormTest() {
        settingsPath = dir.filePath("Parameters.ini");
        Launch().settingsFile = ToCp1251(settingsPath);
        Launch().hostWindow = 0;
        Launch().sortByNames = false;
    }
    ~MainFormTest() override { Launch() = savedLaunch; }

    // Without a loader of its own a test gets the sample tree. The loader runs while the form is
    // constructed and Launch() is handed over there too, so a test that needs other settings
    // changes them before it calls Open.
    std::unique_ptr<TfrmMain> Open(TfrmMain::Loader load = {}) {
        if (!load) {
            load = [this](ReadingState& state) { return tree.Load(state); };
        }
        auto form = std::make_unique<TfrmMain>(Launch(), load);
        form->show();
        // Mouse clicks and visibility checks need a window that is really on the screen, hence the
        // wait.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    template <typename W = QWidget>
    static W* Find(TfrmMain& form, const char* name) {
        // A function that returns a value cannot use the ASSERT macros, so a missing component is
        // reported with its name and null is returned.
        W* widget = form.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void TypeInto(TfrmMain& form, const char* editName, const char* text) {
        auto* edit = Find<QLineEdit>(form, editName);
        // The click moves the focus as a user would, and the selection makes the typed text
        // replace the old one. Key events are used rather than setText, because QLineEdit emits
        // textEdited just for changes made by the user.
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    static QStringList Entries(TfrmMain& form) {
        auto* list = Find<QComboBox>(form, "cbGruppa");
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) {
            entries << list->itemText(i);
        }
        return entries;
    }

    static QStringList Tabs(TfrmMain& form) {
        auto* pages = Find<QTabWidget>(form, "pcOsnovnaya");
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i) {
            // Joins the page's object name and its caption, as in "ts_0:Net", so that one
            // comparison checks the order, names and captions of the tabs together.
            tabs << pages->widget(i)->objectName() + ":" + pages->tabText(i);
        }
        return tabs;
    }

    bool SettingsFileExists() const { return QFile::exists(settingsPath); }

    std::string SettingsBytes() const {
        QFile file(settingsPath);
        // Opened without QIODevice::Text, so the CR LF line ends reach the comparison as they are
        // on the disk.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
};

TEST_F(MainFormTest, EveryComponentIsFoundByNameWithItsCaptionAndPlace) {
    auto form = Open();
    EXPECT_EQ(form->objectName(), "frmMain");
    EXPECT_EQ(form->windowTitle(), Q("Параметры"));
    // Screen readers meet the application's window, named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), Q("Параметры"));
    // The designed size is the outer one; Qt's offscreen platform gives windows a frame too.
    EXPECT_EQ(form->frameGeometry().size(), QSize(453, 393));

    // The results are dropped on purpose: Find itself fails the test, with the name, when a
    // component is missing.
    Find<QWidget>(*form, "pnMenu");
    Find<QToolBar>(*form, "tbMenu");
    Find<QToolButton>(*form, "bnVverh");
    Find<QWidget>(*form, "pnGruppa");
    Find<QComboBox>(*form, "cbGruppa");
    Find<QToolBar>(*form, "tbMenu2");
    Find<QToolButton>(*form, "bnVpered");
    Find<QTabWidget>(*form, "pcOsnovnaya");
    Find<QWidget>(*form, "pnKnopki");
    Find<QWidget>(*form, "pnSprava");

    // The buttons are 80 wide with 8 between them, which gives the left edges 0, 88 and 176.
    const struct {
        const char* name;
        const char* caption;
        int left;
    } buttons[] = {{"bnOK", "ОК", 0}, {"bnPrinyat", "Принять", 88}, {"bnOtmena", "Отмена", 176}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = Find<QPushButton>(*form, b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), Q(b.caption));
        EXPECT_EQ(button->geometry(), QRect(b.left, 8, 80, 25));
        EXPECT_EQ(button->parentWidget()->objectName(), "pnSprava");
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    // The focus chain is checked link by link, so a control slipped in between two of the buttons
    // would fail here, though the order of the three were still right.
    EXPECT_EQ(Find<QWidget>(*form, "bnOK")->nextInFocusChain(), Find<QWidget>(*form, "bnPrinyat"));
    EXPECT_EQ(Find<QWidget>(*form, "bnPrinyat")->nextInFocusChain(),
              Find<QWidget>(*form, "bnOtmena"));

    // Both navigation buttons are on screen, each with a picture for both of its states.
    for (const char* name : {"bnVverh", "bnVpered"}) {
        SCOPED_TRACE(name);
        auto* button = Find<QToolButton>(*form, name);
        EXPECT_TRUE(button->isVisible());
        const QIcon icon = button->icon();
        const QImage normal = icon.pixmap(16, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(16, QIcon::Disabled).toImage();
        EXPECT_FALSE(normal.isNull());
        // The pictures are compared as images, pixel by pixel. Equal ones would mean that a user
        // cannot see whether the button works.
        EXPECT_NE(normal, disabled);
    }
    EXPECT_NE(Find<QToolButton>(*form, "bnVverh")->icon().pixmap(16).toImage(),
              Find<QToolButton>(*form, "bnVpered")->icon().pixmap(16).toImage());

    // The group list starts at the left of its panel and leaves the panel's Tag free on the right.
    QWidget* panel = Find<QWidget>(*form, "pnGruppa");
    auto* list = Find<QComboBox>(*form, "cbGruppa");
    EXPECT_EQ(list->pos(), QPoint(0, 0));
    // The 8 pixels on the right stay free at this width, and the check below, after the window
    // grows by 100, shows that the list takes up all the growth.
    EXPECT_EQ(list->width(), panel->width() - 8);
    const int widthBefore = list->width();
    form->resize(form->width() + 100, form->height());
    // Lets pending events run, so that a layout put off by the resize is done before the width is
    // read.
    QTest::qWait(0);
    EXPECT_EQ(list->width(), widthBefore + 100);

    // The designed sample pages are gone; the root's sub-groups are the pages.
    EXPECT_EQ(form->findChild<QWidget*>("TabSheet1"), nullptr);
    EXPECT_EQ(Tabs(*form), QStringList({"ts_0:Net", "ts_1:Log"}));
}

// Half the difference is taken first and the frame's corner added after. In the first case 1280 -
// 453 = 827 gives 413. In the third, 300 - 453 = -153 gives -76 and so 200 - 76 = 124; rounding
// down would give 123, and so would halving the sum of corner and difference in one go.
TEST(CentredPosition, HalvesAreTruncatedTowardZero) {
    const struct {
        QRect frame;
        QSize size;
        QPoint expected;
    } cases[] = {
        {QRect(0, 0, 1280, 1024), QSize(453, 393), QPoint(413, 315)},
        {QRect(100, 50, 800, 600), QSize(453, 393), QPoint(273, 153)},
        // A frame smaller than the window: the window overhangs it equally on both sides.
        {QRect(200, 200, 300, 100), QSize(453, 393), QPoint(124, 54)},
        {QRect(-500, -20, 40, 30), QSize(453, 393), QPoint(-706, -201)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CentredPosition(c.frame, c.size), c.expected);
    }
}

TEST(KeptInside, ARectangleOffTheBoundsMovesTheLeastWayIn) {
    // The bounds run from 0 to 1280 across and from 24 to 1024 down. A window of 453 x 393
    // therefore fits up to the corner 1280 - 453 = 827, 1024 - 393 = 631, which is where the cases
    // at the bottom right end up. A window that cannot fit keeps its left and top edges inside
    // rather than the others.
    const QRect bounds(0, 24, 1280, 1000);
    const struct {
        const char* name;
        QPoint corner;
        QSize size;
        QPoint expected;
    } cases[] = {
        {"inside stays", QPoint(100, 100), QSize(453, 393), QPoint(100, 100)},
        {"touching the edges stays", QPoint(827, 631), QSize(453, 393), QPoint(827, 631)},
        {"over the top left corner", QPoint(-176, -150), QSize(453, 393), QPoint(0, 24)},
        {"over the bottom right corner", QPoint(1100, 900), QSize(453, 393), QPoint(827, 631)},
        {"over the left edge only", QPoint(-1, 500), QSize(453, 393), QPoint(0, 500)},
        {"larger than the bounds: left and top on theirs", QPoint(-50, -60), QSize(1400, 1100),
         QPoint(0, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeptInside(bounds, c.corner, c.size), c.expected);
    }
}

// The outer rectangle is the drawn frame's: a shadow that the window manager counts to the frame
// neither shrinks the window nor moves its centre.
TEST(PlaceByOuterRect, TheDrawnFrameIsCentredAndTheShadowLiesAroundIt) {
    // With plain borders the inside is 453 - 4 - 6 = 443 by 393 - 25 - 5 = 363. With the shadow,
    // 38 comes off each side and a title bar of 21 is left, so the inside is 453 by 393 - 21 =
    // 372. The drawn frame still belongs at 413, 315, hence the reported frame starts 38 further
    // out, at 375, 277.
    const QRect area(0, 0, 1280, 1024);
    const struct {
        const char* name;
        QMargins reported;  // left, top, right, bottom
        QSize outer;
        QRect bounds;
        QSize inside;
        QPoint framePosition;
    } cases[] = {
        {"no frame", QMargins(), QSize(453, 393), QRect(), QSize(453, 393), QPoint(413, 315)},
        {"a frame of borders and a title bar", QMargins(4, 25, 6, 5), QSize(453, 393), QRect(),
         QSize(443, 363), QPoint(413, 315)},
        {"a frame in a shadow 38 pixels wide", QMargins(38, 59, 38, 38), QSize(453, 393), QRect(),
         QSize(453, 372), QPoint(375, 277)},
        {"no outer size: the window keeps its inside", QMargins(4, 25, 6, 5), QSize(), QRect(),
         QSize(300, 200), QPoint(485, 397)},
        {"a frame in a shadow moved into the bounds", QMargins(38, 59, 38, 38), QSize(453, 393),
         QRect(500, 400, 200, 100), QSize(453, 372), QPoint(462, 362)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty bounds rectangle sets no limit. Without an outer size the inside of 300 x 200
        // is kept and its frame of 310 x 230 is centred: (1280 - 310) / 2 = 485 and (1024 - 230) /
        // 2 = 397. In the last case the drawn frame is larger than the bounds, so it goes to their
        // corner 500, 400, and the shadow puts the reported frame at 462, 362.
        const OuterPlacement placement =
            PlaceByOuterRect(area, c.reported, QSize(300, 200), c.outer, c.bounds);
        EXPECT_EQ(placement.inside, c.inside);
        EXPECT_EQ(placement.framePosition, c.framePosition);
    }
}

TEST_F(MainFormTest, WithoutAHostWindowTheFormIsCentredOnTheWorkArea) {
    // No host window, and an id with no window behind it, have to end in the same place: a host
    // that cannot be measured counts as none.
    for (std::uint32_t host : {0u, 0x7ffffff0u}) {
        SCOPED_TRACE(host);
        Launch().hostWindow = host;
        SampleTree sample;
        TfrmMain form(Launch(), [&](ReadingState& state) { return sample.Load(state); });
        const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
        // The form is not shown, so the position is the one its constructor chose. The size used
        // is the designed outer one, 453 x 393.
        EXPECT_EQ(form.pos(), CentredPosition(workArea, QSize(453, 393)));
    }
}

TEST_F(MainFormTest, AFailedLoadLeavesTheFormOffTheScreenAndClosesItWhenShown) {
    // The log is opened first because the form decides what becomes of it: a failed load leaves it
    // open, a successful one closes it, as the next test shows.
    ASSERT_TRUE(OpenErrorLog(ToCp1251(dir.filePath("errors.log")).Data()));
    // The loader leaves a root group behind and still reports failure. The form goes by the result
    // and not by the root, so no group becomes current.
    TfrmMain form(Launch(), [](ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        return false;
    });
    EXPECT_TRUE(form.CloseOnShow());
    EXPECT_EQ(form.State().currentGroup, nullptr);
    // The window's height and 8 more pixels above the screen's top edge, so that the brief time
    // between showing and closing puts nothing in the user's sight.
    EXPECT_EQ(form.y(), -393 - 8);
    // The log stays open for the rest of the run's reports.
    EXPECT_TRUE(ErrorLogIsOpen());
    // The form has left the log open, so the test closes it itself before its folder is removed.
    CloseErrorLog();

    form.show();
    // The window need not be gone when show() returns, so the check runs the event loop until it
    // is hidden or five seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
}

TEST_F(MainFormTest, ASuccessfulLoadClosesTheErrorLog) {
    ASSERT_TRUE(OpenErrorLog(ToCp1251(dir.filePath("errors.log")).Data()));
    TfrmMain form(Launch(), [this](ReadingState& state) { return tree.Load(state); });
    EXPECT_FALSE(form.CloseOnShow());
    EXPECT_EQ(form.State().currentGroup, form.State().rootGroup.get());
    EXPECT_FALSE(ErrorLogIsOpen());
}

TEST_F(MainFormTest, TheSortSwitchOrdersThePagesByName) {
    // Set before Open, because the form takes the settings when it is constructed.
    Launch().sortByNames = true;
    auto form = Open([](ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        AddGroup(state.rootGroup.get(), "b");
        AddGroup(state.rootGroup.get(), "A");
        return true;
    });
    // The groups were added as b, A. The number in a page's object name is the position after
    // sorting, so A is ts_0.
    EXPECT_EQ(Tabs(*form), QStringList({"ts_0:A", "ts_1:b"}));
    // A root list of one entry hides the navigation bar.
    EXPECT_EQ(Entries(*form), QStringList({Q("[Корневая группа параметров]")}));
    EXPECT_TRUE(Find<QWidget>(*form, "pnMenu")->isHidden());
}

TEST_F(MainFormTest, UpAndForwardMoveBetweenGroupsAndAreEnabledByTheList) {
    auto form = Open();
    auto* list = Find<QComboBox>(*form, "cbGruppa");
    auto* up = Find<QToolButton>(*form, "bnVverh");
    auto* forward = Find<QToolButton>(*form, "bnVpered");
    EXPECT_TRUE(Find<QWidget>(*form, "pnMenu")->isVisible());

    // Log has a page but no entry here: a group without sub-groups has no view to go to. The
    // square brackets mark the group whose view is shown.
    EXPECT_EQ(Entries(*form), QStringList({Q("[Корневая группа параметров]"), "Net"}));
    EXPECT_EQ(list->currentIndex(), 0);
    // At the root there is no parent to go up to, and the list stands on the view already shown,
    // so there is nothing to go forward to either.
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    // Picking an entry only enables forward; the view stays.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), "Net");
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_EQ(Tabs(*form), QStringList({"ts_0:Net", "ts_1:Log"}));

    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(form->State().currentGroup, tree.net);
    // In a group's own view the first entry, marked with an arrow, leads to the parent, the second
    // is the group itself and its sub-groups follow. The list therefore starts on index 1, not 0.
    EXPECT_EQ(Entries(*form),
              QStringList({Q("<- Корневая группа параметров"), "[Net]", "Advanced"}));
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_EQ(Tabs(*form), QStringList({"ts_0:Advanced"}));
    // Each entry carries the group that it leads to and its text without a mark; the list's
    // popup shows every entry.
    const TGruppaParametrov* const ledTo[] = {form->State().rootGroup.get(), tree.net,
                                              tree.advanced};
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < list->count(); ++i) {
        // The item's data under the default user role is the group as an untyped pointer. The role
        // after it holds the text without a change mark, which equals the shown text here because
        // nothing was edited.
        EXPECT_EQ(list->itemData(i).value<void*>(), ledTo[i]) << i;
        EXPECT_EQ(list->itemData(i, Qt::UserRole + 1).toString(), list->itemText(i)) << i;
    }
    EXPECT_EQ(list->view()->model()->rowCount(), 3);

    // Picking the parent's entry and going forward also goes up.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());

    QTest::keyClick(list, Qt::Key_Down);
    QTest::mouseClick(forward, Qt::LeftButton);
    ASSERT_EQ(form->State().currentGroup, tree.net);
    QTest::mouseClick(up, Qt::LeftButton);
    // The up button reaches the root without a pick in the list, unlike the way back just above.
    EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());
    EXPECT_EQ(Tabs(*form), QStringList({"ts_0:Net", "ts_1:Log"}));
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(recorder.Reports().empty());
}

// The edit guard of up, forward and "ОК": a rejected value is reported by its parameter, then the
// form asks; No keeps everything as it is, Yes goes on with the values taken so far.
TEST_F(MainFormTest, TheEditGuardAsksBeforeUpForwardAndOk) {
    struct Case {
        const char* action;
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {{"up", QMessageBox::No},      {"up", QMessageBox::Yes},
                          {"forward", QMessageBox::No}, {"forward", QMessageBox::Yes},
                          {"ok", QMessageBox::No},      {"ok", QMessageBox::Yes}};
    for (const Case& c : cases) {
        const std::string action = c.action;
        SCOPED_TRACE(action + (c.answer == QMessageBox::Yes ? " yes" : " no"));
        QFile::remove(settingsPath);
        recorder.Clear();
        // The tree is made anew, so that values taken in the case before do not carry over; Open
        // then fills it again.
        tree = SampleTree();
        auto form = Open();
        const char* button = "bnOK";
        // The same name stands for another parameter in the "up" case. Net's view has the single
        // page Advanced, so row 0 of page 0 is Timeout there.
        const char* badEdit = "eb_0_onpage_0";  // Net's Port on the root's view
        if (action == "up") {
            QTest::keyClick(Find<QComboBox>(*form, "cbGruppa"), Qt::Key_Down);
            QTest::mouseClick(Find<QToolButton>(*form, "bnVpered"), Qt::LeftButton);
            ASSERT_EQ(form->State().currentGroup, tree.net);
            button = "bnVverh";
        } else if (action == "forward") {
            // The forward button is disabled until an entry other than the current one is picked.
            QTest::keyClick(Find<QComboBox>(*form, "cbGruppa"), Qt::Key_Down);
            button = "bnVpered";
        }
        TGruppaParametrov* before = form->State().currentGroup;
        TypeInto(*form, badEdit, "x");
        if (action == "ok") {
            // This row comes after the rejected one. It shows that reading the rows does not stop
            // at the first bad value, which the Yes case then checks in the saved file.
            QTest::mouseClick(Find<QCheckBox>(*form, "ck_2_onpage_0"), Qt::LeftButton);
        }

        SeenBox box;
        // Prepared before the click: the checks straight after the click already read the answered
        // box, so there is no later moment at which the answer could be given.
        AnswerNextBox(c.answer, &box);
        QTest::mouseClick(Find<QWidget>(*form, button), Qt::LeftButton);

        ASSERT_FALSE(recorder.Reports().empty());
        // The last report is the one looked at, because the number reader's own message comes
        // before the parameter's.
        EXPECT_EQ(recorder.Reports().back().text, "Неправильное значение 'x'");
        EXPECT_EQ(recorder.Reports().back().caption, "Ошибка");
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.text, Q("Отменить текущие изменения?"));
        EXPECT_EQ(box.title, Q("Вопрос"));
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
        // The program's own texts: the test runs without Qt's translations.
        EXPECT_EQ(box.yesText, Q("Да"));
        EXPECT_EQ(box.noText, Q("Нет"));
        EXPECT_EQ(box.owner, form.get());

        // After No the rejected text is still in the editor, so the user can correct it; the view
        // has not changed and no file was written.
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(form->State().currentGroup, before);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(Find<QLineEdit>(*form, badEdit)->text(), "x");
            EXPECT_FALSE(SettingsFileExists());
        } else if (action == "up") {
            EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());
        } else if (action == "forward") {
            EXPECT_EQ(form->State().currentGroup, tree.net);
        } else {
            // Yes saves what was taken: the check box after the rejected value too.
            EXPECT_EQ(SettingsBytes(), kSavedWithDebugTicked);
            EXPECT_FALSE(QFile::exists(settingsPath + ".bak"));
            EXPECT_FALSE(form->isVisible());
        }
    }
}

TEST_F(MainFormTest, ApplySavesOnlyWhenEveryValueWasTakenAndKeepsTheView) {
    auto form = Open();
    // A QPointer turns null when its object is deleted, so the check at the end can tell a page
    // that stayed from one that was built again.
    QPointer<QWidget> page = Find<QTabWidget>(*form, "pcOsnovnaya")->widget(0);
    TypeInto(*form, "eb_0_onpage_0", "x");
    SeenBox box;
    // Waits for a question that must not come: unlike ОК, Принять reports a bad value and stops
    // there. The flag is checked at the end, after both clicks.
    AnswerNextBox(QMessageBox::Yes, &box, 20);
    QTest::mouseClick(Find<QPushButton>(*form, "bnPrinyat"), Qt::LeftButton);
    ASSERT_EQ(recorder.Reports().size(), 2u);  // the number reader's message, then the parameter's
    EXPECT_EQ(recorder.Reports().back().text, "Неправильное значение 'x'");
    EXPECT_FALSE(SettingsFileExists());

    TypeInto(*form, "eb_0_onpage_0", "8080");
    TypeInto(*form, "eb_1_onpage_0", "example.org");
    QTest::mouseClick(Find<QPushButton>(*form, "bnPrinyat"), Qt::LeftButton);
    EXPECT_EQ(SettingsBytes(),
              "[Net]\r\nPort=8080\r\nHost=example.org\r\nDebug=0\r\n\r\n"
              "[Net.Advanced]\r\nTimeout=30\r\n\r\n"
              "[Net.Advanced.Deep]\r\nLevel=1\r\n\r\n"
              "[Log]\r\nLevel=3\r\n\r\n");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(page.isNull());
    EXPECT_FALSE(box.seen);
    // The count is still that of the first, rejected attempt, so the successful one reported
    // nothing.
    EXPECT_EQ(recorder.Reports().size(), 2u);
}

// After Принять each row shows what the file now holds: a number typed in another spelling shows
// as written, and no row is marked, also where the typed text differed from the written one.
TEST_F(MainFormTest, AfterApplyEveryRowShowsItsValueAsSaved) {
    auto form = Open();
    // Spelled differently, but a valid number: 0081 is read as 81. The row counts as changed at
    // first, and after saving the editor's text is replaced by the value's own spelling.
    TypeInto(*form, "eb_0_onpage_0", "0081");
    auto* label = Find<RowLabel>(*form, "lb_0_onpage_0");
    EXPECT_TRUE(label->Changed());
    QTest::mouseClick(Find<QPushButton>(*form, "bnPrinyat"), Qt::LeftButton);
    EXPECT_EQ(tree.port->value, 81);
    EXPECT_EQ(Find<QLineEdit>(*form, "eb_0_onpage_0")->text(), "81");
    EXPECT_FALSE(label->Changed());
    EXPECT_TRUE(recorder.Reports().empty());
}

// A page of 600 rows, which makes its rows as they are needed: the keyboard, the search and
// Принять reach every row of it as they reach the rows of a page built whole.
TEST_F(MainFormTest, ALongPageIsReachedByKeyboardAndSearchAndSavesAnEditScrolledAway) {
    // Filled in by the loader below, since the group does not exist before the form is
    // constructed. The lambda captures it by reference for that reason.
    TGruppaParametrov* page = nullptr;
    auto form = Open([&page](ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        page = AddGroup(state.rootGroup.get(), "Long");
        for (int i = 0; i < 600; ++i) {
            AddParameter(page, IntParameter(("K" + std::to_string(i)).c_str(), i));
        }
        return true;
    });
    // QApplication::focusWidget() gives null while no window of the program is active, so the
    // focus checks below need an active window first.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName().toStdString() : std::string();
    };

    // Backtab from ОК goes to the page's last row, and Tab from there back to ОК.
    Find<QPushButton>(*form, "bnOK")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // The last of 600 rows is number 599. Row 400 is still not made after this, as the null check
    // below shows, so the jump to the end did not build the rows between.
    EXPECT_EQ(focusName(), "eb_599_onpage_0");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), "bnOK");

    // The search goes to a row that was never made: it is made, scrolled to and focused, and
    // Tab goes on to the row below it.
    ASSERT_EQ(form->findChild<QWidget*>("eb_400_onpage_0"), nullptr);
    // A row is addressed by its group, its position in the group and its parameter; here position
    // and parameter belong together.
    ASSERT_TRUE(form->GoToRow({page, 400, page->parameters.data[400]}));
    auto* edit = form->findChild<QLineEdit*>("eb_400_onpage_0");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // A widget scrolled out of its area still counts as visible in Qt. Its visible region is empty
    // then, so that is what tells whether the row can be seen.
    EXPECT_FALSE(edit->visibleRegion().isEmpty());
    edit->selectAll();
    QTest::keyClicks(edit, "4242");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(focusName(), "eb_401_onpage_0");

    auto* scroll = Find<QTabWidget>(*form, "pcOsnovnaya")->widget(0)->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Back to the top, which takes the edited row 400 out of sight. The edit must survive that and
    // be saved without the row being shown again.
    scroll->verticalScrollBar()->setValue(0);
    QTest::qWait(0);
    EXPECT_TRUE(edit->visibleRegion().isEmpty());
    QTest::mouseClick(Find<QPushButton>(*form, "bnPrinyat"), Qt::LeftButton);
    const std::string saved = SettingsBytes();
    // The neighbour K401 is checked in the same string: it had the focus after Tab but was not
    // edited, so it keeps its own number.
    EXPECT_NE(saved.find("\r\nK400=4242\r\nK401=401\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nK599=599\r\n"), std::string::npos);
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(MainFormTest, CancelAndTheCloseBoxCloseWithoutSavingOrAsking) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Отмена");
        tree = SampleTree();
        auto form = Open();
        // Two kinds of edit, so that a form which still read its rows on closing would give itself
        // away: the bad number by a report or a question, the tick by a changed value in the tree.
        TypeInto(*form, "eb_0_onpage_0", "x");
        QTest::mouseClick(Find<QCheckBox>(*form, "ck_2_onpage_0"), Qt::LeftButton);
        SeenBox box;
        AnswerNextBox(QMessageBox::Yes, &box, 20);
        if (closeBox) {
            form->close();
        } else {
            QTest::mouseClick(Find<QPushButton>(*form, "bnOtmena"), Qt::LeftButton);
        }
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(SettingsFileExists());
        EXPECT_EQ(tree.port->value, 80);
        EXPECT_EQ(tree.debug->value, 0);
        EXPECT_TRUE(recorder.Reports().empty());
        // Gives a question that comes late, after the window has gone, the time to appear before
        // the flag is read.
        QTest::qWait(300);
        EXPECT_FALSE(box.seen);
    }
}

TEST_F(MainFormTest, OkKeepsTheWindowAndTheEditsWhenTheSaveFails) {
    // The folder does not exist, so the settings file cannot be created in it. The path is changed
    // before Open, as the form is given the settings there.
    Launch().settingsFile = ToCp1251(dir.filePath("missing/Parameters.ini"));
    auto form = Open();
    TypeInto(*form, "eb_0_onpage_0", "8080");
    QTest::mouseClick(Find<QPushButton>(*form, "bnOK"), Qt::LeftButton);
    ASSERT_EQ(recorder.Reports().size(), 1u);
    EXPECT_EQ(recorder.Reports()[0].text, "Не удаётся созранить параметры в файл '" +
                                              dir.filePath("missing/Parameters.ini").toStdString() +
                                              "'");
    // The edit was valid and the failure came from the disk, so the window stays and the typed
    // text with it. The second click below relies on that: it saves without anything being typed
    // again.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Find<QLineEdit>(*form, "eb_0_onpage_0")->text(), "8080");

    // Once the folder exists, "ОК" saves and closes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("missing"));
    QTest::mouseClick(Find<QPushButton>(*form, "bnOK"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFile::exists(dir.filePath("missing/Parameters.ini")));
}

}  // namespace

namespace {

// How far a colour stands out from another, by their lightness.
int Contrast(const QColor& a, const QColor& b) {
    // The absolute difference, from 0 to 255, serves light arrows on a dark button as well as dark
    // ones on a light button.
    return std::abs(a.lightness() - b.lightness());
}

TEST_F(MainFormTest, TheArrowsFollowThePaletteWorkingOnesStandOutMost) {
    // The palette belongs to the whole application and not to this form, so it is kept here and
    // set back at the end for the tests that follow.
    const QPalette saved = QApplication::palette();
    auto form = Open();
    const struct {
        const char* name;
        QColor button;
        QColor text;
    } palettes[] = {
        {"a light palette", QColor(0xef, 0xef, 0xef), QColor(0x10, 0x10, 0x10)},
        {"a dark palette", QColor(0x35, 0x35, 0x35), QColor(0xf0, 0xf0, 0xf0)},
    };
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        // The desktop's colour scheme reaches the program as the application's palette, also
        // when it changes while the window is open.
        QPalette palette = saved;
        palette.setColor(QPalette::Button, p.button);
        palette.setColor(QPalette::Window, p.button);
        palette.setColor(QPalette::ButtonText, p.text);
        palette.setColor(QPalette::WindowText, p.text);
        QApplication::setPalette(palette);
        // Runs the event loop once, so that the form can react to the palette change before its
        // icons are read.
        QTest::qWait(0);
        for (const char* name : {"bnVverh", "bnVpered"}) {
            SCOPED_TRACE(name);
            // The icon is asked for anew in each round; a copy taken before the loop could still
            // hold the pictures of the former palette.
            const QIcon icon = Find<QToolButton>(*form, name)->icon();
            // The middle of either arrow is filled.
            const QColor working =
                icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().pixelColor(8, 8);
            const QColor disabled =
                icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8);
            // The button and text colours themselves are 239 - 16 = 223 apart in the light palette
            // and 240 - 53 = 187 in the dark one, so 150 asks for an arrow drawn nearly in the
            // text's colour.
            EXPECT_GE(Contrast(working, p.button), 150);
            EXPECT_GT(Contrast(disabled, p.button), 30);
            // A disabled arrow has to stay recognisable and yet be clearly weaker. With a working
            // contrast of 187 it must lie above 30 and below 157.
            EXPECT_LT(Contrast(disabled, p.button), Contrast(working, p.button) - 30);
        }
    }
    QApplication::setPalette(saved);
}

// Ctrl+Tab and Ctrl+Shift+Tab change the page also from the group list, where the focus starts,
// and the focus stays there.
TEST_F(MainFormTest, CtrlTabChangesThePageFromTheGroupList) {
    auto form = Open();
    auto* list = Find<QComboBox>(*form, "cbGruppa");
    auto* pages = Find<QTabWidget>(*form, "pcOsnovnaya");
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    ASSERT_EQ(pages->currentIndex(), 0);
    // The root's view has two pages, so the second step wraps from the last to the first and the
    // third wraps the other way. Qt delivers Shift+Tab as the key Backtab.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
    };
    for (const auto& step : steps) {
        // The key goes to the list and not to the tab widget, as it would for a user whose focus
        // is in the list. The list must neither lose the focus nor treat the key as its own.
        QTest::keyClick(list, step.key, step.modifiers);
        EXPECT_EQ(pages->currentIndex(), step.page);
        EXPECT_TRUE(list->hasFocus());
    }
    // The group list keeps its entry.
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());
}

// A row of more tabs than fit scrolls with its arrows, which Tab passes by.
TEST_F(MainFormTest, TheTabRowsScrollArrowsAreNoTabStops) {
    // Thirty long captions are far wider than the window, so the tab row has to offer its scroll
    // arrows.
    auto form = Open([](ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        for (int i = 0; i < 30; ++i) {
            TGruppaParametrov* group = AddGroup(state.rootGroup.get(), "A long page caption");
            AddParameter(group, IntParameter("Value", i));
        }
        return true;
    });
    auto* bar = Find<QTabWidget>(*form, "pcOsnovnaya")->tabBar();
    // QTabBar makes its scroll arrows as QToolButton children and merely hides them when the tabs
    // fit. Finding them is thus not enough, and the test also makes sure that one is shown;
    // otherwise the checks below would prove nothing.
    const QList<QToolButton*> arrows = bar->findChildren<QToolButton*>();
    ASSERT_FALSE(arrows.isEmpty());
    bool shown = false;
    for (const QToolButton* arrow : arrows) {
        shown = shown || arrow->isVisible();
    }
    ASSERT_TRUE(shown);
    for (int i = 0; i < 12; ++i) {
        // Tab goes to whichever control has the focus at that step. If none has it, the form
        // itself gets the key and the walk can still begin.
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                               : static_cast<QWidget*>(form.get()),
                        Qt::Key_Tab);
        EXPECT_FALSE(arrows.contains(qobject_cast<QToolButton*>(QApplication::focusWidget())))
            << "Tab " << i + 1;
    }
}

// The entries that TfrmMain::AddGroupItem adds are those that the view lists: the same texts,
// groups and plain texts; a change marks both alike, and taking it back unmarks both.
TEST_F(MainFormTest, EntriesAddedOneByOneAreAsTheListedOnesAndMarkedAlike) {
    auto form = Open();
    auto* list = Find<QComboBox>(*form, "cbGruppa");
    std::vector<QString> converted;
    // Lists the current view a second time and appends each entry through AddGroupItem. The list
    // then holds the form's own entries at 0 and 1 and the added ones at 2 and 3, so entry i is
    // compared with entry i + listed.
    ListNavigationEntries(form->State().currentGroup,
                          [&converted, &form](const TAnsiString& text, TGruppaParametrov* group) {
                              converted.push_back(FromCp1251(text));
                              return TfrmMain::AddGroupItem(text, group, form.get());
                          });
    const int listed = static_cast<int>(converted.size());
    ASSERT_EQ(listed, 2);
    ASSERT_EQ(list->count(), 2 * listed);
    for (int i = 0; i < listed; ++i) {
        EXPECT_EQ(list->itemText(i), converted[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(list->itemData(i, Qt::UserRole + 1).toString(), list->itemText(i)) << i;
    }
    const auto expectAlike = [list, listed](const char* when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < listed; ++i) {
            // In this order: the text shown, the group led to, the text without a mark, and the
            // font, which turns bold for a change.
            for (const int role :
                 {int{Qt::DisplayRole}, int{Qt::UserRole}, Qt::UserRole + 1, int{Qt::FontRole}}) {
                EXPECT_EQ(list->itemData(i + listed, role), list->itemData(i, role))
                    << i << " role " << role;
            }
        }
    };
    expectAlike("as listed");

    TypeInto(*form, "eb_0_onpage_0", "8080");
    // The marks are looked at after pending events have run, as they need not be up to date the
    // moment the text is typed.
    QApplication::processEvents();
    EXPECT_EQ(list->itemText(listed), QStringLiteral("\u2022 ") + converted[0]);
    EXPECT_TRUE(list->itemData(listed, Qt::FontRole).value<QFont>().bold());
    expectAlike("marked");
    // 80 is the value that the row started with, so typing it again takes the change back, and
    // with it the dot and the bold font.
    TypeInto(*form, "eb_0_onpage_0", "80");
    QApplication::processEvents();
    EXPECT_EQ(list->itemText(listed), converted[0]);
    // An unmarked entry gives no font at all instead of a plain one, so the list's own font
    // applies.
    EXPECT_FALSE(list->itemData(listed, Qt::FontRole).isValid());
    expectAlike("unmarked");
}

// A view of thousands of sub-groups: showing it, selecting an entry far down and opening the
// list convert the texts of the few entries shown; searching by typing converts those it
// passes; each text is converted once.
TEST_F(MainFormTest, TheGroupListConvertsOnlyTheTextsItShows) {
    constexpr int kGroups = 3000;
    constexpr int kFound = 2345;
    auto form = Open([](ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        for (int i = 0; i < kGroups; ++i) {
            // Names are held in CP1251, so the Cyrillic one is converted from the source's UTF-8.
            // The other names start with "Group", so a search for Я has a single entry to find.
            const std::string name =
                i == kFound ? platform::Utf8ToCp1251("Яблоко") : "Group " + std::to_string(i);
            TGruppaParametrov* group = AddGroup(state.rootGroup.get(), name.c_str());
            // The sub-group is needed for the test: a group without one would get a page but no
            // entry in the list.
            AddParameter(AddGroup(group, "Sub"), IntParameter("Key", i));
        }
        return true;
    });
    auto* list = Find<QComboBox>(*form, "cbGruppa");
    const auto* model = qobject_cast<const GroupListModel*>(list->model());
    ASSERT_NE(model, nullptr);
    // The root's own entry comes first.
    ASSERT_EQ(list->count(), kGroups + 1);
    constexpr int kStart = 2000;
    list->setCurrentIndex(kStart);
    list->showPopup();
    QApplication::processEvents();
    list->hidePopup();
    QApplication::processEvents();
    // The count so far serves as the base for what follows. The bound of 100 out of 3001 entries
    // leaves room for lists of different heights, while converting the whole list would exceed it
    // by far.
    const std::size_t shown = model->Conversions();
    EXPECT_LE(shown, 100u);

    // The root's entry shifts the rest by one, so entry 17 is group 16. This text was not on the
    // screen before, which costs one conversion; the plain text asked for next comes from the same
    // conversion.
    EXPECT_EQ(list->itemText(17), "Group 16");
    EXPECT_EQ(list->itemData(17, Qt::UserRole + 1).toString(), "Group 16");
    EXPECT_EQ(model->Conversions(), shown + 1);
    // The group an entry leads to needs no text.
    EXPECT_EQ(list->itemData(18).value<void*>(), form->State().rootGroup->subgroups.data[17]);
    EXPECT_EQ(model->Conversions(), shown + 1);

    list->setFocus();
    // The key event is built by hand, because the letter has no Qt::Key code of its own; the list
    // searches by the text that the event carries.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Q("Я"));
    QApplication::sendEvent(list, &press);
    // Group 2345 is entry 2346, again because the root's entry comes first.
    EXPECT_EQ(list->currentIndex(), kFound + 1);
    EXPECT_EQ(list->currentText(), Q("Яблоко"));
    // The search goes on from the current entry 2000 and may convert each text up to entry 2346,
    // which is at most 2346 - 2000 + 1 = 347 more. Starting from the top of the list, or
    // converting texts twice, would go over that.
    EXPECT_LE(model->Conversions(), shown + 1 + std::size_t{kFound + 1 - kStart + 1});
}

}  // namespace
