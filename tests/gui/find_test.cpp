// The search, the marks of changed rows and the tooltips of the rows, on a real X server (the
// test runs under xvfb-run): keys, clicks and the pointer come from the server through xdotool,
// as a user's do.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "WindowFixture.h"
#include "XdoInput.h"
#include "files/Faylnastroek.h"
#include "gui/Poisk.h"
#include "gui/Prilozhenie.h"
#include "gui/RowBinder.h"
#include "gui/Stranicy.h"
#include "gui/Tfrmmain.h"
#include "launch/CommandLine.h"
#include "session/EditingSession.h"

using namespace testing_gui;

namespace {

// root: Net ("Сеть") with the pages Rows (Port, Debug, Mode, Folder, Ratio, then enough numbers
// to scroll, and Last at the bottom) and More (Retries, Mask); Log (Level, Path, Comment).
struct FindTree {
    TGruppaParametrov* net = nullptr;
    TGruppaParametrov* rows = nullptr;
    TGruppaParametrov* more = nullptr;
    TGruppaParametrov* log = nullptr;
    TpifInt* port = nullptr;
    TpifInt* retries = nullptr;
    TpifInt* level = nullptr;

    bool Load(ReadingState& state) {
        state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
        TGruppaParametrov* root = state.rootGroup.get();
        net = AddGroup(root, "Net");
        net->caption = "Сеть"_cp;
        rows = AddGroup(net, "Rows");
        port = AddParameter(rows, new TpifInt("Port", 80, 65536, 1, true, false));
        port->caption = "Порт сервера"_cp;
        AddParameter(rows, new TpifBool("Debug", 0));
        AddParameter(rows, EnumParameter("Mode", 2, false, {{"A", 1}, {"B", 2}, {"C", 3}}));
        AddParameter(rows, new TpifAnsiString("Folder", "/tmp/", 260, 1, kBrowseOpenFolder));
        AddParameter(rows, new TpifFloat("Ratio", 0.5, 1, 0, 2, false, true));
        for (int i = 0; i < 40; ++i) {
            const std::string name = "Key" + std::to_string(i);
            AddParameter(rows, IntParameter(name.c_str(), i));
        }
        AddParameter(rows, IntParameter("Last", 777));
        more = AddGroup(net, "More");
        retries = AddParameter(more, IntParameter("Retries", 5));
        AddParameter(more,
                     EnumParameter("Mask", 3, true, {{"Read", 1}, {"Write", 2}, {"Delete", 4}}));
        log = AddGroup(root, "Log");
        level = AddParameter(log, IntParameter("Level", 3));
        AddParameter(log, TextParameter("Path", "/var/log/ОРВ"_cp));
        AddParameter(log, TextParameter("Comment", ""))->caption =
            "Очень длинная подпись параметра, которой мало места в колонке"_cp;
        return true;
    }
};

class FindTest : public WindowFixture<FindTree> {
  protected:
    InputCounter input;

    void Open() { ShowForm(); }

    // Makes the window the active one again, as a window manager does after a modal box.
    void Activate() {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void Keys(const char* keys) { SendKeys(input, keys); }

    void Type(const char* text) {
        const int expected = input.releases + static_cast<int>(std::strlen(text));
        Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QString::fromLatin1(text)});
        static_cast<void>(QTest::qWaitFor([&] { return input.releases >= expected; }, 3000));
        QTest::qWait(30);
    }

    // Moves the pointer over the widget, near its left edge; the last step is a move within the
    // widget, which is what starts the tooltip's timer.
    void MoveTo(QWidget* widget) {
        for (const int x : {6, 7}) {
            const QPoint global = widget->mapToGlobal(QPoint(x, widget->height() / 2));
            Xdo({QStringLiteral("mousemove"), QString::number(global.x()),
                 QString::number(global.y())});
            QTest::qWait(20);
        }
    }

    // A real click of the button (1 left, 3 right) over the widget.
    void Click(QWidget* widget, int button = 1) {
        MoveTo(widget);
        const int expected = input.clicks + 1;
        Xdo({QStringLiteral("click"), QString::number(button)});
        static_cast<void>(QTest::qWaitFor([&] { return input.clicks >= expected; }, 3000));
        QTest::qWait(30);
    }

    // Opens the context menu of the widget with the right button and picks the entry named name;
    // the entry's enabled state is stored in enabled.
    void PickFromMenu(QWidget* widget, const char* name, bool* enabled) {
        bool seen = false;
        // Looks for the menu every 20 ms until it is there, for at most five seconds.
        QTimer poll;
        int tries = 250;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) {
                if (--tries <= 0) {
                    poll.stop();
                }
                return;
            }
            poll.stop();
            seen = true;
            QAction* action = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->objectName() == QLatin1String(name)) {
                    action = a;
                }
            }
            *enabled = action != nullptr && action->isEnabled();
            if (*enabled) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            } else {
                menu->close();
            }
        });
        poll.start(20);
        Click(widget, 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000)) << "no context menu";
        QTest::qWait(50);
    }

    // The text of the row's description on show, or nothing.
    QString ShownDescription() {
        const auto* shown = form->findChild<QLabel*>(QStringLiteral("lbOpisanie"));
        return shown != nullptr && shown->isVisible() ? shown->text() : QString();
    }

    QString Focused() const {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    TPoisk* Search() { return form->Search(); }

    // The search with text typed into its field, and every row looked at.
    void SearchFor(const QString& text) {
        Keys("ctrl+f");
        ASSERT_TRUE(Search()->isVisible());
        ASSERT_EQ(Focused(), "edPoisk");
        Keys("ctrl+a");
        Keys("BackSpace");
        // Letters beyond ASCII are typed as the events that a keyboard layout of them sends.
        QWidget* field = Find<QLineEdit>("edPoisk");
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &release);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Search()->Searching(); }, 3000));
    }

    QStringList ResultTexts() {
        QStringList texts;
        const SearchResults& results = Search()->Results();
        for (int i = 0; i < results.Count(); ++i) {
            texts << results.data(results.index(i)).toString();
        }
        return texts;
    }

    RowLabel* LabelOf(const char* editorName) { return form->Rows().LabelOf(Find(editorName)); }
};

// A key found by a case-changed part of its name, its caption or its value, gone to, edited and
// saved; the search builds no page and each result reads "caption — group path — value".
TEST_F(FindTest, ASearchFindsARowAnywhereGoesToItAndItsEditIsSaved) {
    Open();
    ASSERT_EQ(form->State().currentGroup, form->State().rootGroup.get());

    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"pORT", {Q("Порт сервера — Сеть / Rows — 80")}},
        {"СЕРВ", {Q("Порт сервера — Сеть / Rows — 80")}},
        {"орв", {Q("Path — Log — /var/log/ОРВ")}},
        {"net.more", {Q("Retries — Сеть / More — 5"), Q("Mask — Сеть / More — Read | Write")}},
        {"777", {Q("Last — Сеть / Rows — 777")}},
        {"нет такого", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        SearchFor(Q(c.query));
        EXPECT_EQ(ResultTexts(), c.expected);
    }
    // The search has built no page: the page Log, whose rows were found, is still empty.
    EXPECT_EQ(form->State().currentGroup, form->State().rootGroup.get());
    auto* rootPages = Find<QTabWidget>("pcOsnovnaya");
    ASSERT_EQ(TagGroup(rootPages->widget(1)), tree.log);
    EXPECT_FALSE(PageIsBuilt(rootPages->widget(1)));

    SearchFor(QStringLiteral("last"));
    ASSERT_EQ(Search()->Results().Count(), 1);
    Keys("Return");
    ASSERT_EQ(form->State().currentGroup, tree.net);
    auto* pages = Find<QTabWidget>("pcOsnovnaya");
    EXPECT_EQ(TagGroup(pages->currentWidget()), tree.rows);
    ASSERT_EQ(Focused(), "eb_45_onpage_0");
    // The row has been scrolled into view.
    QWidget* last = Find("eb_45_onpage_0");
    auto* area = pages->currentWidget()->findChild<QScrollArea*>();
    const QPoint inView = last->mapTo(area->viewport(), QPoint(0, 0));
    EXPECT_GE(inView.y(), 0);
    EXPECT_LE(inView.y() + last->height(), area->viewport()->height());
    EXPECT_GT(area->verticalScrollBar()->value(), 0);

    Keys("ctrl+a");
    Type("4242");
    EXPECT_TRUE(LabelOf("eb_45_onpage_0")->Changed());
    // The edited value is found where the page is built.
    SearchFor(QStringLiteral("4242"));
    EXPECT_EQ(ResultTexts(), QStringList{Q("Last — Сеть / Rows — 4242")});
    Keys("Escape");
    EXPECT_FALSE(Search()->isVisible());

    Click(Find("bnPrinyat"));
    EXPECT_TRUE(SavedBytes().contains("Last=4242\r\n"));
    EXPECT_FALSE(LabelOf("eb_45_onpage_0")->Changed());
    EXPECT_TRUE(recorder.Reports().empty());
}

// Going to another group passes the edit guard of the forward button: an invalid value gets its
// message and the question; No stays, Yes goes. F3 and Shift+F3 step through the results.
TEST_F(FindTest, ASearchGoesToAnotherGroupThroughTheEditGuardAndF3StepsThroughTheResults) {
    Open();
    SearchFor(QStringLiteral("Port"));
    Keys("Return");
    ASSERT_EQ(form->State().currentGroup, tree.net);
    ASSERT_EQ(Focused(), "eb_0_onpage_0");
    Keys("ctrl+a");
    Type("abc");

    SearchFor(QStringLiteral("Level"));
    ASSERT_EQ(Search()->Results().Count(), 1);
    SeenBox seen;
    AnswerNextBox(QMessageBox::No, &seen);
    Keys("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.seen; }, 3000));
    EXPECT_EQ(seen.text, Q("Отменить текущие изменения?"));
    EXPECT_EQ(seen.title, Q("Вопрос"));
    // The parameter's own messages, as the forward button gets them.
    const std::size_t messages = recorder.Reports().size();
    ASSERT_GE(messages, 1u);
    EXPECT_EQ(recorder.Reports().back().text, "Неправильное значение 'abc'");
    EXPECT_EQ(form->State().currentGroup, tree.net);
    EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), "abc");

    Activate();
    SeenBox again;
    AnswerNextBox(QMessageBox::Yes, &again);
    Keys("F3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.seen; }, 3000));
    Activate();
    ASSERT_EQ(form->State().currentGroup, form->State().rootGroup.get());
    EXPECT_EQ(TagGroup(Find<QTabWidget>("pcOsnovnaya")->currentWidget()), tree.log);
    EXPECT_EQ(Focused(), "eb_0_onpage_1");
    EXPECT_EQ(tree.port->value, 80);
    // The guard asked again, after the same messages.
    ASSERT_EQ(recorder.Reports().size(), 2 * messages);
    EXPECT_EQ(recorder.Reports().back().text, "Неправильное значение 'abc'");

    // Eleven results in Rows: F3 goes down them, Shift+F3 back and round to the last.
    SearchFor(QStringLiteral("Key1"));
    ASSERT_EQ(Search()->Results().Count(), 11);  // Key1, Key10 .. Key19
    // A click on the third result goes to Key11.
    auto* list = Find<QListView>("lvPoisk");
    const QPoint third =
        list->viewport()->mapToGlobal(list->visualRect(list->model()->index(2, 0)).center());
    Xdo({QStringLiteral("mousemove"), QString::number(third.x()), QString::number(third.y())});
    const int clicks = input.clicks + 1;
    Xdo({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.clicks >= clicks; }, 3000));
    QTest::qWait(30);
    ASSERT_EQ(form->State().currentGroup, tree.net);
    EXPECT_EQ(Focused(), "eb_16_onpage_0");
    // Enter in the field goes to the result in the list: up to the first, Key1.
    Keys("ctrl+f");
    Keys("Up");
    Keys("Up");
    Keys("Return");
    EXPECT_EQ(Focused(), "eb_6_onpage_0");
    Keys("Escape");
    EXPECT_FALSE(Search()->isVisible());
    Keys("F3");
    EXPECT_EQ(Focused(), "eb_15_onpage_0");
    Keys("shift+F3");
    Keys("shift+F3");
    EXPECT_EQ(Focused(), "eb_24_onpage_0");  // round to Key19
    EXPECT_EQ(recorder.Reports().size(), 2 * messages);
}

// A changed row is marked, reverted from its context menu, and the saved file is byte for byte
// what the untouched tree writes; a change taken when leaving the group is reverted with the
// whole view, on a page not built as well.
TEST_F(FindTest, AChangeIsMarkedRevertedAndTheSavedBytesStayTheSame) {
    Open();
    const QByteArray reference = ReferenceBytes();
    ASSERT_FALSE(reference.isEmpty());
    SearchFor(QStringLiteral("Port"));
    Keys("Return");
    Keys("Escape");
    ASSERT_EQ(Focused(), "eb_0_onpage_0");

    // Edits of each kind mark their rows; a row set back by hand is no longer marked.
    Keys("ctrl+a");
    Type("8080");
    Click(Find("ck_1_onpage_0"));
    RowLabel* port = LabelOf("eb_0_onpage_0");
    EXPECT_TRUE(port->Changed());
    EXPECT_TRUE(port->font().bold());
    EXPECT_TRUE(LabelOf("ck_1_onpage_0")->Changed());
    EXPECT_FALSE(LabelOf("cb_2_onpage_0")->Changed());
    Find<QComboBox>("cb_2_onpage_0")->setCurrentIndex(0);
    EXPECT_TRUE(LabelOf("cb_2_onpage_0")->Changed());
    Find<QComboBox>("cb_2_onpage_0")->setCurrentIndex(1);
    EXPECT_FALSE(LabelOf("cb_2_onpage_0")->Changed());

    // One row back from the editor's own menu; an unchanged row offers no way back.
    bool enabled = false;
    PickFromMenu(Find("eb_0_onpage_0"), "miVernutZnachenie", &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), "80");
    EXPECT_FALSE(port->Changed());
    PickFromMenu(Find("eb_5_onpage_0"), "miVernutZnachenie", &enabled);
    EXPECT_FALSE(enabled);
    PickFromMenu(Find("ck_1_onpage_0"), "miVernutZnachenie", &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(Find<QCheckBox>("ck_1_onpage_0")->isChecked());

    // Edits taken into the tree when leaving: marked when the page is shown again.
    Find("eb_0_onpage_0")->setFocus();
    Keys("ctrl+a");
    Type("8080");
    Find<QTabWidget>("pcOsnovnaya")->setCurrentIndex(1);
    Find("eb_0_onpage_1")->setFocus();
    Keys("ctrl+a");
    Type("9");
    Keys("alt+Up");
    ASSERT_EQ(form->State().currentGroup, form->State().rootGroup.get());
    EXPECT_EQ(tree.port->value, 8080);
    EXPECT_EQ(tree.retries->value, 9);
    SearchFor(QStringLiteral("Port"));
    Keys("Return");
    Keys("Escape");
    ASSERT_EQ(form->State().currentGroup, tree.net);
    EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), "8080");
    EXPECT_TRUE(LabelOf("eb_0_onpage_0")->Changed());
    ASSERT_FALSE(PageIsBuilt(Find<QTabWidget>("pcOsnovnaya")->widget(1)));

    // The whole view back, from the menu of a label: the built row and the page not built.
    PickFromMenu(LabelOf("eb_3_onpage_0"), "miVernutVse", &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), "80");
    EXPECT_FALSE(LabelOf("eb_0_onpage_0")->Changed());
    EXPECT_EQ(tree.retries->value, 5);
    EXPECT_FALSE(PageIsBuilt(Find<QTabWidget>("pcOsnovnaya")->widget(1)));
    PickFromMenu(LabelOf("eb_3_onpage_0"), "miVernutVse", &enabled);
    EXPECT_FALSE(enabled);

    Click(Find("bnPrinyat"));
    EXPECT_EQ(SavedBytes(), reference);

    // After Принять the marks clear and the saved value is the new one.
    Find("eb_0_onpage_0")->setFocus();
    Keys("ctrl+a");
    Type("81");
    EXPECT_TRUE(LabelOf("eb_0_onpage_0")->Changed());
    Click(Find("bnPrinyat"));
    EXPECT_FALSE(LabelOf("eb_0_onpage_0")->Changed());
    PickFromMenu(Find("eb_0_onpage_0"), "miVernutZnachenie", &enabled);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(SavedBytes().contains("Port=81\r\n"));
    EXPECT_TRUE(recorder.Reports().empty());
}

// The search button at the free end of the button row says its key and opens the search, which
// leaves the tab row free at any width; a group's caption lists its rows, and a result's tooltip
// holds the whole of it however narrow the list.
TEST_F(FindTest, TheButtonOpensTheSearchBelowTheTabsAndAResultShowsAllOfItself) {
    Open();
    auto* button = Find<QToolButton>("bnPoisk");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), Q("Поиск (Ctrl+F)"));
    EXPECT_EQ(button->accessibleName(), Q("Поиск"));
    EXPECT_EQ(button->parentWidget()->objectName(), "pnKnopki");
    // Left of the buttons of the form, which keep their places.
    EXPECT_LT(button->mapTo(form.get(), QPoint(button->width(), 0)).x(),
              Find("bnOK")->mapTo(form.get(), QPoint(0, 0)).x());
    Click(button);
    ASSERT_TRUE(Search()->isVisible());
    EXPECT_EQ(Focused(), "edPoisk");

    auto* pages = Find<QTabWidget>("pcOsnovnaya");
    for (const int wider : {0, 300}) {
        SCOPED_TRACE(wider);
        form->resize(form->width() + wider, form->height());
        QTest::qWait(0);
        Keys("ctrl+f");
        const QRect panel(Search()->mapTo(form.get(), QPoint(0, 0)), Search()->size());
        const QWidget* tabs = pages->tabBar();
        const QRect tabRow(pages->mapTo(form.get(), QPoint(0, tabs->y())),
                           QSize(pages->width(), tabs->height()));
        EXPECT_FALSE(panel.intersects(tabRow)) << panel.y() << " " << tabRow.bottom();
        EXPECT_TRUE(QRect(pages->mapTo(form.get(), QPoint(0, 0)), pages->size()).contains(panel));
    }

    // The caption of Сеть lists every row of its two pages, and nothing of Log.
    SearchFor(Q("сеть"));
    EXPECT_EQ(Search()->Results().Count(), 48);
    const QStringList texts = ResultTexts();
    EXPECT_TRUE(std::all_of(texts.begin(), texts.end(),
                            [](const QString& text) { return text.contains(Q(" — Сеть / ")); }));

    SearchFor(Q("мало места"));
    ASSERT_EQ(Search()->Results().Count(), 1);
    const SearchResults& results = Search()->Results();
    EXPECT_EQ(results.data(results.index(0), Qt::ToolTipRole).toString(),
              Q("Очень длинная подпись параметра, которой мало места в колонке\nLog\n"));
    SearchFor(Q("var/log"));
    ASSERT_EQ(Search()->Results().Count(), 1);
    EXPECT_EQ(results.data(results.index(0), Qt::ToolTipRole).toString(),
              Q("Path\nLog\n/var/log/ОРВ"));
}

// Text typed while the index is still being made beside the window: the keys go into the field
// at once, the search says that it is looking, and the results come once the index is there.
TEST_F(FindTest, TextTypedBeforeTheIndexIsMadeIsSearchedOnceItIsThere) {
    EditingSession session;
    ASSERT_TRUE(session.Load([this](ReadingState& state) { return tree.Load(state); }));
    // Lets the worker go at the latest when the test ends, so that no failure leaves it waiting.
    struct Release {
        std::promise<void> promise;
        bool done = false;
        void operator()() {
            if (!done) {
                done = true;
                promise.set_value();
            }
        }
        ~Release() { (*this)(); }
    } release;
    std::shared_future<void> released = release.promise.get_future().share();
    session.StartSearchBuild([released] { released.wait(); });
    QWidget host;
    host.resize(640, 480);
    TPoisk search(
        session, [](TParametrIniFayla* parameter) { return parameter->ToText(); },
        [](const TPoiskParametrov::Row&) { return true; }, &host);
    search.Place(host.rect());
    host.show();
    search.Open();
    auto* field = host.findChild<QLineEdit*>(QStringLiteral("edPoisk"));
    ASSERT_NE(field, nullptr);
    for (const QChar ch : Q("порт")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
    }
    QTest::qWait(30);
    EXPECT_EQ(field->text(), Q("порт"));
    EXPECT_TRUE(search.Searching());
    EXPECT_EQ(search.Results().Count(), 0);
    EXPECT_EQ(host.findChild<QLabel*>(QStringLiteral("lbPoisk"))->text(), QStringLiteral("\u2026"));
    EXPECT_TRUE(session.SearchUnderWay());

    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.Searching(); }, 3000));
    ASSERT_EQ(search.Results().Count(), 1);
    const SearchResults& results = search.Results();
    EXPECT_EQ(results.data(results.index(0)).toString(), Q("Порт сервера — Сеть / Rows — 80"));
}

// The tooltip that the pointer brings up over a row: section and key, kind and limits; a label
// too narrow for its caption leads with the whole caption.
TEST_F(FindTest, EachKindOfRowHasItsTooltipAndACutLabelShowsItsWholeCaption) {
    Open();
    struct Case {
        const char* page;  // the result of the search that goes to it
        const char* editor;
        const char* tip;
    };
    const Case cases[] = {
        {"Port", "eb_0_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Port\nТип: целое число\n"
         "Нижняя граница: 1 (включительно)\nВерхняя граница: 65536 (не включая)"},
        {"Port", "ck_1_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Debug\nТип: флаг (1 — включён, 0 — выключен)"},
        {"Port", "cb_2_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Mode\nТип: список\nЗначения:\n    A = 1\n    B = 2\n    C = 3"},
        {"Port", "eb_3_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Folder\nТип: текст\nДлина: от 1 до 260 знаков\n"
         "Кнопка «...»: выбор папки для открытия"},
        {"Port", "eb_4_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Ratio\nТип: дробное число\nЦифр в дробной части: 2\n"
         "Нижняя граница: 0 (не включая)\nВерхняя граница: 1 (включительно)"},
        {"Mask", "cb_1_onpage_1",
         "Секция: [Net.More]\nКлюч: Mask\nТип: список, с маской: значения сочетаются\nЗначения:\n"
         "    Read = 1\n    Write = 2\n    Delete = 4"},
        {"Level", "eb_0_onpage_1",
         "Секция: [Log]\nКлюч: Level\nТип: целое число\nНижняя граница: нет\n"
         "Верхняя граница: нет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        SearchFor(QString::fromLatin1(c.page));
        Keys("Return");
        Keys("Escape");
        QWidget* editor = Find(c.editor);
        ASSERT_NE(editor, nullptr);
        for (QWidget* target : {editor, static_cast<QWidget*>(LabelOf(c.editor))}) {
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            QToolTip::hideText();
            Xdo({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
            QTest::qWait(50);
            MoveTo(target);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return QToolTip::isVisible() && QToolTip::text() == Q(c.tip); }, 4000))
                << QToolTip::text().toStdString();
        }
    }

    // The long caption is cut off by its column; the short one is not.
    SearchFor(QStringLiteral("Comment"));
    Keys("Return");
    Keys("Escape");
    RowLabel* cut = LabelOf("eb_2_onpage_1");
    const QString caption = Q("Очень длинная подпись параметра, которой мало места в колонке");
    ASSERT_GT(cut->fontMetrics().horizontalAdvance(caption), cut->width());
    QToolTip::hideText();
    MoveTo(cut);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QToolTip::isVisible() &&
                   QToolTip::text() == caption + Q("\nСекция: [Log]\nКлюч: Comment\nТип: текст\n"
                                                   "Длина: без ограничений");
        },
        4000))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
    Xdo({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    QTest::qWait(50);
    MoveTo(LabelOf("eb_0_onpage_1"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QToolTip::isVisible() && QToolTip::text().startsWith(Q("Секция: [Log]")); },
        4000))
        << QToolTip::text().toStdString();
}

// What a row allows is shown from the keyboard too: Shift+F1 on any control of the focused row,
// and the context menu's «Что это?», show the row's tooltip text at the control.
TEST_F(FindTest, ShiftF1AndWhatsThisShowTheFocusedRowsDescription) {
    Open();
    const char* port =
        "Секция: [Net.Rows]\nКлюч: Port\nТип: целое число\n"
        "Нижняя граница: 1 (включительно)\nВерхняя граница: 65536 (не включая)";
    const char* mask =
        "Секция: [Net.More]\nКлюч: Mask\nТип: список, с маской: значения сочетаются\n"
        "Значения:\n    Read = 1\n    Write = 2\n    Delete = 4";
    struct Case {
        const char* page;  // the result of the search that goes to it
        const char* control;
        const char* description;
    };
    const Case cases[] = {
        {"Port", "eb_0_onpage_0", port},
        {"Port", "ck_1_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Debug\nТип: флаг (1 — включён, 0 — выключен)"},
        {"Port", "cb_2_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Mode\nТип: список\nЗначения:\n    A = 1\n    B = 2\n    C = 3"},
        {"Port", "bn_3_onpage_0",
         "Секция: [Net.Rows]\nКлюч: Folder\nТип: текст\nДлина: от 1 до 260 знаков\n"
         "Кнопка «...»: выбор папки для открытия"},
        {"Mask", "cb_1_onpage_1", mask},
        // A label that cuts its caption is led by the whole caption, as over the label.
        {"Comment", "eb_2_onpage_1",
         "Очень длинная подпись параметра, которой мало места в колонке\n"
         "Секция: [Log]\nКлюч: Comment\nТип: текст\nДлина: без ограничений"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        SearchFor(QString::fromLatin1(c.page));
        Keys("Return");
        QWidget* control = Find(c.control);
        ASSERT_NE(control, nullptr);
        Activate();
        control->setFocus();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return control->hasFocus() || control->isAncestorOf(QApplication::focusWidget());
            },
            2000));
        Keys("shift+F1");
        EXPECT_EQ(ShownDescription(), Q(c.description));
        // Just below the control, wherever the pointer is; the next key closes it.
        const auto* shown = form->findChild<QLabel*>(QStringLiteral("lbOpisanie"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->pos(), control->mapToGlobal(QPoint(0, control->height())));
        // Escape closes the description and nothing else; the next one closes the search.
        Keys("Escape");
        EXPECT_TRUE(ShownDescription().isEmpty());
        EXPECT_TRUE(Search()->isVisible());
        Keys("Escape");
        ASSERT_FALSE(Search()->isVisible());
        // Any other key closes it too.
        Keys("shift+F1");
        ASSERT_FALSE(ShownDescription().isEmpty());
        Keys("shift");
        EXPECT_TRUE(ShownDescription().isEmpty());
    }

    SearchFor(QStringLiteral("Port"));
    Keys("Return");
    Keys("Escape");
    bool enabled = false;
    PickFromMenu(Find("eb_0_onpage_0"), "miChtoEto", &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(ShownDescription(), Q(port));
    Click(Find("eb_0_onpage_0"));
    EXPECT_TRUE(ShownDescription().isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
