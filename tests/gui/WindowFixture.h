#pragma once
// A main window on a tree that the test makes itself (Tree::Load fills the reading state), with
// its settings file in a scratch folder; the run's launch settings are put back afterwards.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "TestSupport.h"
#include "files/Faylnastroek.h"
#include "files/ReadingState.h"
#include "gui/Kodirovka.h"
#include "gui/Tfrmmain.h"
#include "launch/CommandLine.h"

template <typename Tree>
class WindowFixture : public ::testing::Test {
  protected:
    LaunchSettings savedLaunch = Launch();
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("Parameters.ini"));
    Tree tree;
    testing_gui::ReportRecorder recorder;
    std::unique_ptr<TfrmMain> form;

    WindowFixture() {
        Launch().settingsFile = ToCp1251(settingsPath);
        Launch().hostWindow = 0;
        Launch().sortByNames = false;
    }
    ~WindowFixture() override {
        form.reset();
        Launch() = savedLaunch;
    }

    // Makes the window on the tree and shows it, exposed and active.
    void ShowForm() {
        form = std::make_unique<TfrmMain>(Launch(),
                                          [this](ReadingState& state) { return tree.Load(state); });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // The bytes of the settings file, none when there is none.
    QByteArray SavedBytes() const {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The bytes that saving the untouched tree writes.
    QByteArray ReferenceBytes() {
        Tree fresh;
        ReadingState state;
        fresh.Load(state);
        const QString path = dir.filePath(QStringLiteral("Reference.ini"));
        EXPECT_TRUE(SaveSettingsFile(state.rootGroup.get(), ToCp1251(path)));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    template <typename W = QWidget>
    W* Find(const char* name) {
        W* widget = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};
