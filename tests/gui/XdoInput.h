#pragma once
// Input from a real X server for the tests that run under xvfb-run: xdotool sends keys, clicks and
// wheel turns as a keyboard and a mouse do, and a counter of what reached the application lets a
// test wait until Qt has handled them instead of guessing a time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cstring>

namespace testing_gui {

// Counts the key releases, button releases and wheel turns that reach the application from the X
// server; each input event is counted at the window that receives it first.
class InputCounter : public QObject {
  public:
    InputCounter() { qApp->installEventFilter(this); }
    ~InputCounter() override { qApp->removeEventFilter(this); }
    InputCounter(const InputCounter&) = delete;
    InputCounter& operator=(const InputCounter&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->spontaneous() && watched->isWindowType()) {
            if (event->type() == QEvent::KeyRelease) {
                ++releases;
            } else if (event->type() == QEvent::MouseButtonRelease) {
                ++clicks;
            } else if (event->type() == QEvent::Wheel) {
                ++wheels;
            }
        }
        return false;
    }

    int releases = 0;
    int clicks = 0;
    int wheels = 0;
};

// Runs xdotool with the arguments and waits for it.
inline void Xdo(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

// Sends the keys ("ctrl+f", "Escape") from the X server and lets the window handle them: waits
// until every key of the combination has been released (a window that closes on the key never
// sees the release, and the wait then ends after a few seconds), then lets queued work run.
inline void SendKeys(const InputCounter& input, const char* keys) {
    const int expected =
        input.releases + 1 + static_cast<int>(std::count(keys, keys + std::strlen(keys), '+'));
    Xdo({QStringLiteral("key"), QString::fromLatin1(keys)});
    static_cast<void>(QTest::qWaitFor([&] { return input.releases >= expected; }, 3000));
    QTest::qWait(30);
}

}  // namespace testing_gui
