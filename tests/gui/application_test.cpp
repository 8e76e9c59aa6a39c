// The application object and the GUI edge: the message boxes behind ReportError, the standard
// exception display of the guard and of the message loop, and the 1251 text conversions.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <QWindow>
#include <stdexcept>

#include "TestSupport.h"
#include "gui/Prilozhenie.h"
#include "gui/WindowPlacement.h"

using namespace testing_gui;

namespace {

// Text conversions are compared directly, while each test that opens a modal box first queues
// AnswerNextBox, because the call under test does not come back until the box is closed. The
// queued timer then runs inside the box's own event loop, copies what it sees into a SeenBox and
// clicks the button. The test compares that record afterwards. A qApp must exist before these
// tests run.
TEST(Kodirovka, TextsCrossTheWidgetEdgeAsWindows1251) {
    EXPECT_EQ(FromCp1251("Ошибка"_cp), Q("Ошибка"));
    EXPECT_EQ(FromCp1251(static_cast<const char*>(nullptr)), QString());
    EXPECT_EQ(FromCp1251(TAnsiString()), QString());
    EXPECT_EQ(ToCp1251(Q("Принять")), TAnsiString("Принять"_cp));
    // A character that 1251 cannot hold becomes "?".
    EXPECT_EQ(ToCp1251(Q("a中b")), TAnsiString("a?b"));
}

TEST(MessageBoxPresenter, ShowsEveryReportWithTheErrorIconAndOkAndNoOwner) {
    const ErrorPresenter previous = SetErrorPresenter({});
    InstallMessageBoxPresenter();
    SeenBox box;
    AnswerNextBox(QMessageBox::Ok, &box);
    ReportError("Файл a.ini не существует"_cp, "Ошибка"_cp);
    // The presenter is put back before the assertions, since a failing ASSERT_TRUE leaves the test
    // at once and would skip it.
    SetErrorPresenter(previous);

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, Q("Ошибка"));
    EXPECT_EQ(box.text, Q("Файл a.ini не существует"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.owner, nullptr);
}

// Where the compositor places every window, a message box or dialog without an owner is kept
// with the editor's window while that is shown; on X11 it keeps no owner.
TEST(OwnByEditorWhereUnplaced, OnlyWaylandGivesTheEditorAsOwner) {
    QWidget editor;
    editor.setObjectName(QStringLiteral("frmMain"));
    QWidget other;
    other.setObjectName(QStringLiteral("frmViborPapki"));
    other.show();
    const struct {
        const char* name;
        const char* platform;
        bool editorShown;
        bool owned;
    } cases[] = {
        {"on Wayland", "wayland", true, true},
        {"on Wayland with EGL", "wayland-egl", true, true},
        {"on X11", "xcb", true, false},
        {"on Wayland before the editor is shown", "wayland", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setVisible(c.editorShown);
        QMessageBox box;
        OwnByEditorWhereUnplaced(&box, QString::fromLatin1(c.platform));
        const QWindow* owner =
            box.windowHandle() != nullptr ? box.windowHandle()->transientParent() : nullptr;
        EXPECT_EQ(owner, c.owned ? editor.windowHandle() : nullptr);
        if (c.owned) {
            EXPECT_NE(owner, nullptr);
        }
        // The editor itself is never made its own owner's child.
        OwnByEditorWhereUnplaced(&editor, QString::fromLatin1(c.platform));
        EXPECT_EQ(
            editor.windowHandle() != nullptr ? editor.windowHandle()->transientParent() : nullptr,
            nullptr);
    }
}

TEST(ExceptionGuard, ShowsTheMessageUnderTheApplicationTitle) {
    const struct {
        const char* name;
        std::function<void()> body;
        // A null QString compares equal to an empty one, so the thrown 42 expects a box without
        // text.
        QString message;
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("boom"); }, "boom"},
        {"anything else", [] { throw 42; }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox box;
        AnswerNextBox(QMessageBox::Ok, &box);
        RunGuarded(c.body);
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.title, "Orvanta");
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
    }
    // A body that does not throw gets no queued answer, so this call has to return without opening
    // a box.
    bool ran = false;
    RunGuarded([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// An object whose event handler fails, as a handler that runs out of memory would.
class Failing : public QObject {
  public:
    int events = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            // Counted before the throw, as nothing after it runs; one posted event must therefore
            // give exactly 1.
            ++events;
            throw std::runtime_error("handler failed");
        }
        return QObject::event(e);
    }
};

// The icon comes from the compiled-in resource, not from an icon theme: the offscreen platform
// has none, so a null or empty icon here means the resource is missing from the program.
TEST(ApplicationIcon, EveryWindowGetsThePackagedIconAndTheDesktopFileName) {
    ASSERT_NE(dynamic_cast<TApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "orvanta");

    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {48, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // Drawn, not blank: the corner is transparent and the middle of the sheet is not.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }

    QWidget window;
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->icon().cacheKey(), icon.cacheKey());
}

TEST(ExceptionGuard, AnExceptionInAnEventHandlerIsShownAndTheLoopGoesOn) {
    ASSERT_NE(dynamic_cast<TApplication*>(QCoreApplication::instance()), nullptr);
    Failing failing;
    SeenBox box;
    AnswerNextBox(QMessageBox::Ok, &box);
    // Posted rather than sent, so that the exception leaves a handler called by the message loop,
    // which the next line runs. The queue takes ownership of the event, hence the new.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QTRY_VERIFY_WITH_TIMEOUT(box.seen, 5000);
    EXPECT_EQ(failing.events, 1);
    EXPECT_EQ(box.text, "handler failed");
    EXPECT_EQ(box.title, "Orvanta");

    // A timer started after the failure fires only if the loop still dispatches events.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
}

}  // namespace
