// What the main form marks: rows whose text their parameter would refuse (as typed, and as
// loaded), where the focus goes after the guard, the two ways back from a row's menu, the marks
// of tabs and group list entries that hold changed rows, and the rows after Принять. Runs under
// the Russian locale, whose decimal symbol is ",".

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "WindowFixture.h"
#include "files/Faylnastroek.h"
#include "foundation/ScopedValue.h"
#include "gui/RowBinder.h"
#include "gui/Stranicy.h"
#include "gui/Tfrmmain.h"
#include "launch/CommandLine.h"

using namespace testing_gui;

namespace {

// root: Net (Port 1..65535, Count 1.. as a key missing from the file: 0) with Net.Advanced
// (Timeout, Limit 1.. missing as well); Log (Level, Ratio). Without the missing keys, Count and
// Limit hold values that their limits take.
struct MarksTree {
    bool missingKeys = false;
    TGruppaParametrov* net = nullptr;
    TGruppaParametrov* advanced = nullptr;
    TpifInt* port = nullptr;
    TpifInt* count = nullptr;
    TpifInt* timeout = nullptr;
    TpifInt* limit = nullptr;
    TpifInt* level = nullptr;

    bool Load(ReadingState& state) {
        // The type description's initial values are stored without a check.
        const ScopedValue<bool> unchecked(limitChecks, false);
        const std::int64_t initial = missingKeys ? 0 : 2;
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        TGruppaParametrov* root = state.rootGroup.get();
        net = AddGroup(root, "Net");
        port = AddParameter(net, new TpifInt("Port", 80, 65535, 1, false, false));
        count = AddParameter(net, new TpifInt("Count", initial, INT64_MAX, 1, false, false));
        advanced = AddGroup(net, "Advanced");
        timeout = AddParameter(advanced, IntParameter("Timeout", 30));
        limit = AddParameter(advanced, new TpifInt("Limit", initial, INT64_MAX, 1, false, false));
        TGruppaParametrov* log = AddGroup(root, "Log");
        level = AddParameter(log, IntParameter("Level", 3));
        AddParameter(log, FloatParameter("Ratio", 0.5));
        return true;
    }
};

class MarksTest : public WindowFixture<MarksTree> {
  protected:
    void Open() {
        ShowForm();
        QApplication::processEvents();
    }

    // Makes the window the active one again, as a window manager does after a modal box.
    void Activate() {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TypeInto(const char* editName, const QString& text) {
        auto* edit = Find<QLineEdit>(editName);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // The marks of tabs and entries follow once the events in hand are handled.
        QApplication::processEvents();
    }

    const RowBinder::Row& RowOf(const char* editorName) {
        const RowBinder::Row* row = form->Rows().RowOfEditor(Find(editorName));
        EXPECT_NE(row, nullptr) << editorName;
        static const RowBinder::Row none;
        return row != nullptr ? *row : none;
    }

    // The tooltip that the row's editor gives when it is asked for one.
    QString ToolTipOf(const char* editorName) {
        QWidget* editor = Find(editorName);
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), editor->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(editor, &event);
        return editor->toolTip();
    }

    // Picks the entry named name from the context menu of the widget, or only looks at it.
    void PickFromMenu(QWidget* widget, const char* name, bool* enabled, bool pick = true) {
        *enabled = false;
        bool seen = false;
        QTimer::singleShot(0, qApp, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            seen = true;
            QAction* action = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->objectName() == QLatin1String(name)) {
                    action = a;
                }
            }
            *enabled = action != nullptr && action->isEnabled();
            if (*enabled && pick) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            } else {
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                                widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &event);
        EXPECT_TRUE(seen) << "no context menu";
        QApplication::processEvents();
    }

    QString Focused() const {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    QTabWidget* Pages() { return Find<QTabWidget>("pcOsnovnaya"); }

    // The texts of the group list's entries and of the tabs as a screen reader hears them, and
    // which tabs have an icon.
    QStringList Entries() {
        auto* list = Find<QComboBox>("cbGruppa");
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) {
            const bool bold = list->itemData(i, Qt::FontRole).value<QFont>().bold();
            entries << (bold ? "<b>" : "") + list->itemText(i);
        }
        return entries;
    }
    QStringList Tabs() {
        QStringList tabs;
        for (int i = 0; i < Pages()->count(); ++i) {
            const QString heard = Pages()->tabBar()->accessibleTabName(i);
            tabs << (Pages()->tabIcon(i).isNull() ? "" : "(icon) ") +
                        (heard.isEmpty() ? Pages()->tabText(i) : heard);
        }
        return tabs;
    }
};

// The messages, one a line, that the guard reports for text in Port.
QString GuardMessages(const std::vector<ReportRecorder::Report>& reports) {
    QStringList lines;
    for (const ReportRecorder::Report& report : reports) {
        lines << QString::fromStdString(report.text);
    }
    return lines.join(QLatin1Char('\n'));
}

// As typed: a refused text marks the row with a frame, its tooltip and its accessible
// description lead with what the guard then reports, nothing is reported meanwhile and the
// stored value stays; a text that is taken clears all of it.
TEST_F(MarksTest, ARowIsMarkedWhileItsTextIsRefusedAndTheGuardSaysTheSame) {
    Open();
    const struct {
        const char* name;
        const char* text;
        const char* message;  // null: taken
    } cases[] = {
        {"a word", "x", "Неправильное значение 'x'"},
        {"beyond the upper bound", "70000",
         "Значение параметра 'Port' должно быть меньше или равно 65535"},
        {"below the lower bound", "0", "Значение параметра 'Port' должно быть больше или равно 1"},
        {"in range", "8080", nullptr},
        {"a fraction rounded into range", "3,5", nullptr},
    };
    const QString plainTip = ToolTipOf("eb_0_onpage_0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypeInto("eb_0_onpage_0", Q(c.text));
        const RowBinder::Row& row = RowOf("eb_0_onpage_0");
        QWidget* editor = Find("eb_0_onpage_0");
        EXPECT_TRUE(recorder.Reports().empty());
        EXPECT_EQ(tree.port->value, 80);
        if (c.message == nullptr) {
            EXPECT_FALSE(row.refused);
            EXPECT_TRUE(row.refusal.isEmpty());
            EXPECT_EQ(editor->graphicsEffect(), nullptr);
            EXPECT_EQ(editor->accessibleDescription(), QString());
            EXPECT_EQ(ToolTipOf("eb_0_onpage_0"), plainTip);
            continue;
        }
        ASSERT_TRUE(row.refused);
        EXPECT_TRUE(row.refusal.endsWith(Q(c.message))) << row.refusal.toStdString();
        EXPECT_NE(editor->graphicsEffect(), nullptr);
        EXPECT_EQ(editor->accessibleDescription(), row.refusal);
        EXPECT_EQ(ToolTipOf("eb_0_onpage_0"), row.refusal + "\n\n" + plainTip);

        // Принять reports the very messages of the mark, in their order.
        const QString marked = row.refusal;
        QTest::mouseClick(Find<QPushButton>("bnPrinyat"), Qt::LeftButton);
        EXPECT_EQ(GuardMessages(recorder.Reports()), marked);
        EXPECT_EQ(recorder.Reports().back().caption, "Ошибка");
        recorder.Clear();
        EXPECT_FALSE(QFile::exists(settingsPath));
    }
}

// A value as loaded that its own limits refuse (a key missing from the file) is marked as soon as
// its row is made, also while the error log is open, without a line in the log; a valid text
// clears the mark and the description that the editor had comes back.
TEST_F(MarksTest, ARowRefusedAsLoadedIsMarkedFromTheStart) {
    tree.missingKeys = true;
    const QString log = dir.filePath("errors.log");
    ASSERT_TRUE(OpenErrorLog(ToCp1251(log).Data()));
    Open();
    EXPECT_FALSE(ErrorLogIsOpen());
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(logFile.readAll(), QByteArray());
    EXPECT_TRUE(recorder.Reports().empty());

    EXPECT_FALSE(RowOf("eb_0_onpage_0").refused);
    const RowBinder::Row& count = RowOf("eb_1_onpage_0");
    EXPECT_EQ(Find<QLineEdit>("eb_1_onpage_0")->text(), "0");
    ASSERT_TRUE(count.refused);
    EXPECT_EQ(count.refusal, Q("Значение параметра 'Count' должно быть больше или равно 1"));
    EXPECT_EQ(Find("eb_1_onpage_0")->accessibleDescription(), count.refusal);

    TypeInto("eb_1_onpage_0", "3");
    EXPECT_FALSE(count.refused);
    EXPECT_EQ(Find("eb_1_onpage_0")->graphicsEffect(), nullptr);
    EXPECT_EQ(Find("eb_1_onpage_0")->accessibleDescription(), QString());
    EXPECT_TRUE(recorder.Reports().empty());
}

// While a screen reader listens every row carries its whole description; the message of a refused
// text leads it and goes again with the mark.
TEST_F(MarksTest, WithAScreenReaderTheRefusalLeadsTheWholeDescription) {
    tree.missingKeys = true;
    Open();
    // Qt tells the binder that a reader started; the rows made before hear of it then.
    struct Reader {
        Reader() { QAccessible::setActive(true); }
        ~Reader() { QAccessible::setActive(false); }
    } reader;
    const RowBinder::Row& count = RowOf("eb_1_onpage_0");
    ASSERT_TRUE(count.refused);
    const QString refusal = count.refusal;
    QWidget* editor = Find("eb_1_onpage_0");
    const QString marked = editor->accessibleDescription();

    TypeInto("eb_1_onpage_0", "3");
    ASSERT_FALSE(count.refused);
    const QString plain = editor->accessibleDescription();
    EXPECT_TRUE(plain.contains(QLatin1String("Count"))) << plain.toStdString();
    EXPECT_EQ(marked, refusal + "\n\n" + plain);
    EXPECT_EQ(ToolTipOf("eb_1_onpage_0"), plain);

    TypeInto("eb_1_onpage_0", "0");
    EXPECT_EQ(editor->accessibleDescription(), marked);
}

// The frame is drawn over the editor's edge in a red that stands out from the editor's base, on
// a light palette and on a dark one.
TEST_F(MarksTest, TheFrameOfARefusedRowFollowsThePalette) {
    tree.missingKeys = true;
    Open();
    QWidget* editor = Find("eb_1_onpage_0");
    ASSERT_TRUE(RowOf("eb_1_onpage_0").refused);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
        palette.setColor(QPalette::Text, dark ? QColor(Qt::white) : QColor(Qt::black));
        editor->setPalette(palette);
        const QImage image = editor->grab().toImage();
        const QColor edge = image.pixelColor(0, image.height() / 2);
        EXPECT_GT(edge.red(), edge.green() + 80) << edge.name().toStdString();
        // Light against a dark base, dark against a light one.
        EXPECT_EQ(edge.lightness() > 128, dark) << edge.name().toStdString();
    }
}

// After the guard's messages the focus is on the first refused row and its tab is shown: the
// typed text that ОК (kept) or Принять refused, and a stored value that the save's limits refused
// in a view not in sight.
TEST_F(MarksTest, AfterTheGuardTheFocusIsOnTheFirstRefusedRowOnItsTab) {
    const char* const actions[] = {"ok", "apply"};
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        form.reset();
        recorder.Clear();
        tree = MarksTree();
        Open();
        TypeInto("eb_0_onpage_0", "x");
        Pages()->setCurrentIndex(1);
        Find("eb_0_onpage_1")->setFocus();
        ASSERT_EQ(Focused(), "eb_0_onpage_1");
        SeenBox box;
        if (std::string(action) == "ok") {
            AnswerNextBox(QMessageBox::No, &box);
            QTest::mouseClick(Find<QPushButton>("bnOK"), Qt::LeftButton);
            EXPECT_TRUE(box.seen);
        } else {
            QTest::mouseClick(Find<QPushButton>("bnPrinyat"), Qt::LeftButton);
        }
        EXPECT_FALSE(recorder.Reports().empty());
        Activate();
        EXPECT_EQ(Pages()->currentIndex(), 0);
        EXPECT_EQ(Focused(), "eb_0_onpage_0");
        EXPECT_TRUE(form->isVisible());
    }

    // Count is fixed on the page in view; Limit, in the view of Net, is refused by the save,
    // also after ОК went on past a refused text (Yes), which is not asked about again.
    for (const char* action : actions) {
        SCOPED_TRACE(std::string(action) + ", refused by the save");
        form.reset();
        recorder.Clear();
        tree = MarksTree();
        tree.missingKeys = true;
        Open();
        TypeInto("eb_1_onpage_0", "3");
        const bool ok = std::string(action) == "ok";
        if (ok) {
            Pages()->setCurrentIndex(1);
            TypeInto("eb_0_onpage_1", "x");
        }
        // Every question is answered Yes, and counted.
        int questions = 0;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&questions] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++questions;
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            }
        });
        answerer.start(20);
        QTest::mouseClick(Find<QPushButton>(ok ? "bnOK" : "bnPrinyat"), Qt::LeftButton);
        answerer.stop();
        EXPECT_EQ(questions, ok ? 1 : 0);
        ASSERT_EQ(recorder.Reports().size(), ok ? 3u : 1u);
        EXPECT_EQ(recorder.Reports().back().text,
                  "Значение параметра 'Limit' должно быть больше или равно 1");
        EXPECT_FALSE(QFile::exists(settingsPath));
        EXPECT_TRUE(form->isVisible());
        Activate();
        EXPECT_EQ(form->State().currentGroup, tree.net);
        EXPECT_EQ(Focused(), "eb_1_onpage_0");
        EXPECT_EQ(TagGroup(Pages()->currentWidget()), tree.advanced);
        EXPECT_TRUE(RowOf("eb_1_onpage_0").refused);
        // The edit made in the view before stays.
        EXPECT_EQ(tree.count->value, 3);
    }
}

// «Вернуть изменения группы» puts back the view in sight; «Вернуть все изменения» every group,
// also a view not in sight and a page never built; then Принять writes the bytes as loaded.
TEST_F(MarksTest, RevertOfTheGroupOrOfTheWholeTreeThenApply) {
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole tree" : "group");
        form.reset();
        QFile::remove(settingsPath);
        tree = MarksTree();
        const QByteArray reference = ReferenceBytes();
        ASSERT_FALSE(reference.isEmpty());
        Open();
        // Timeout in the view of Net, taken into the tree when going up, whose pages then go;
        // Port typed on a page of the root's view.
        QTest::keyClick(Find<QComboBox>("cbGruppa"), Qt::Key_Down);
        QTest::mouseClick(Find<QToolButton>("bnVpered"), Qt::LeftButton);
        ASSERT_EQ(form->State().currentGroup, tree.net);
        TypeInto("eb_0_onpage_0", "45");
        QTest::mouseClick(Find<QToolButton>("bnVverh"), Qt::LeftButton);
        ASSERT_EQ(form->State().currentGroup, form->State().rootGroup.get());
        ASSERT_EQ(tree.timeout->value, 45);
        TypeInto("eb_0_onpage_0", "8080");

        bool enabled = false;
        PickFromMenu(Find("eb_0_onpage_0"), whole ? "miVernutVse" : "miVernutGruppu", &enabled);
        ASSERT_TRUE(enabled);
        EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), "80");
        EXPECT_EQ(tree.port->value, 80);
        EXPECT_EQ(tree.timeout->value, whole ? 30 : 45);
        PickFromMenu(Find("eb_0_onpage_0"), "miVernutGruppu", &enabled);
        EXPECT_FALSE(enabled);
        PickFromMenu(Find("eb_0_onpage_0"), "miVernutVse", &enabled, false);
        EXPECT_EQ(enabled, !whole);

        QTest::mouseClick(Find<QPushButton>("bnPrinyat"), Qt::LeftButton);
        if (whole) {
            EXPECT_EQ(SavedBytes(), reference);
        } else {
            EXPECT_NE(SavedBytes(), reference);
            EXPECT_TRUE(SavedBytes().contains("Timeout=45\r\n"));
        }
        EXPECT_TRUE(recorder.Reports().empty());
    }
}

// A tab that holds a changed row has an icon and is heard as changed; a group list entry that
// leads to a changed row, on its pages or below, is bold and led by "•". Both go when the change
// does, and after Принять.
TEST_F(MarksTest, TabsAndGroupListEntriesThatHoldChangesAreMarked) {
    Open();
    const QStringList plainTabs = {"Net", "Log"};
    const QStringList plainEntries = {Q("[Корневая группа параметров]"), "Net"};
    ASSERT_EQ(Tabs(), plainTabs);
    ASSERT_EQ(Entries(), plainEntries);

    TypeInto("eb_0_onpage_0", "8080");
    EXPECT_EQ(Tabs(), QStringList({Q("(icon) Net (есть изменения)"), "Log"}));
    EXPECT_EQ(Entries(), QStringList({Q("<b>• [Корневая группа параметров]"), "Net"}));
    TypeInto("eb_0_onpage_0", "80");
    EXPECT_EQ(Tabs(), plainTabs);
    EXPECT_EQ(Entries(), plainEntries);

    // A change in the view of Net, taken when going up: the entry of Net leads to it, no tab
    // of the root's view holds it.
    QTest::keyClick(Find<QComboBox>("cbGruppa"), Qt::Key_Down);
    QTest::mouseClick(Find<QToolButton>("bnVpered"), Qt::LeftButton);
    TypeInto("eb_0_onpage_0", "45");
    EXPECT_EQ(Tabs(), QStringList({Q("(icon) Advanced (есть изменения)")}));
    QTest::mouseClick(Find<QToolButton>("bnVverh"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Tabs(), plainTabs);
    EXPECT_EQ(Entries(), QStringList({Q("<b>• [Корневая группа параметров]"), Q("<b>• Net")}));

    QTest::mouseClick(Find<QPushButton>("bnPrinyat"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(SavedBytes().contains("Timeout=45\r\n"));
    EXPECT_EQ(Tabs(), plainTabs);
    EXPECT_EQ(Entries(), plainEntries);
    EXPECT_TRUE(recorder.Reports().empty());
}

// An integer typed as «3,5» is saved as 4; afterwards the box shows «4» and the row is neither
// changed nor refused.
TEST_F(MarksTest, AfterApplyAnIntegerTypedAsAFractionShowsAsSaved) {
    Open();
    TypeInto("eb_0_onpage_0", "3,5");
    ASSERT_TRUE(RowOf("eb_0_onpage_0").label->Changed());
    QTest::mouseClick(Find<QPushButton>("bnPrinyat"), Qt::LeftButton);
    EXPECT_TRUE(SavedBytes().contains("Port=4\r\n"));
    EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), "4");
    EXPECT_FALSE(RowOf("eb_0_onpage_0").label->Changed());
    EXPECT_FALSE(RowOf("eb_0_onpage_0").refused);
    QApplication::processEvents();
    EXPECT_EQ(Tabs(), QStringList({"Net", "Log"}));
    EXPECT_TRUE(recorder.Reports().empty());
}

}  // namespace
