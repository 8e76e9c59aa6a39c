// The window when another program writes the settings file while it is open: a change of
// another row is merged at ОК, a change of the same row is asked about, and each answer of the
// question does what it says; a file that no longer loads is overwritten only after a yes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "gui/Prilozhenie.h"
#include "gui/Tfrmmain.h"
#include "launch/CommandLine.h"

using namespace testing_gui;

namespace {

const char* const kTypes =
    "[Net]\r\nPort = int; 1 <= value <= 65535\r\nHost = ansistring\r\n\r\n"
    "[Log]\r\nLevel = int\r\n";
const char* const kSettings = "[Net]\r\nPort=80\r\nHost=example\r\n\r\n[Log]\r\nLevel=3\r\n\r\n";

// What a question box showed, and the button that was pressed in it.
struct Answered {
    bool seen = false;
    QString text;
    QString details;
    QStringList buttons;
};

// Waits on the event loop for the next modal message box, records it and presses the button
// named button (or the standard button answer when button is empty) with the mouse.
void PressInNextBox(const QString& button, QMessageBox::StandardButton answer, Answered* seen,
                    int triesLeft = 500) {
    QTimer::singleShot(10, qApp, [button, answer, seen, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (triesLeft > 0) {
                PressInNextBox(button, answer, seen, triesLeft - 1);
            }
            return;
        }
        seen->seen = true;
        seen->text = box->text();
        seen->details = box->informativeText();
        for (QAbstractButton* b : box->buttons()) {
            seen->buttons << b->text();
        }
        QAbstractButton* target =
            button.isEmpty() ? box->button(answer) : box->findChild<QPushButton*>(button);
        if (target != nullptr) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else {
            box->reject();
        }
    });
}

class OtherWriterTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    ReportRecorder recorder;
    std::unique_ptr<TfrmMain> form;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Write("Values.ini", kTypes);
        Write("Parameters.ini", kSettings);
        Write("StartUp.ini", "[include]\r\n*\r\n");
    }

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    void Write(const char* name, const std::string& bytes) const {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string Read(const char* name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Another program saves the file as careful programs do: a new file renamed over the name.
    void OtherProgramWrites(const std::string& bytes) const {
        Write("other.tmp", bytes);
        ASSERT_EQ(std::rename(Path("other.tmp").c_str(), Path("Parameters.ini").c_str()), 0);
    }

    void Open() {
        LaunchSettings settings;
        settings.typesFile = ToCp1251(dir.filePath("Values.ini"));
        settings.settingsFile = ToCp1251(dir.filePath("Parameters.ini"));
        settings.startUpFile = ToCp1251(dir.filePath("StartUp.ini"));
        form = std::make_unique<TfrmMain>(settings);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    template <typename W = QWidget>
    W* Find(const char* name) {
        W* widget = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void TypeInto(const char* editName, const char* text) {
        auto* edit = Find<QLineEdit>(editName);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
};

TEST_F(OtherWriterTest, AnotherRowChangedMeanwhileIsKeptAtOk) {
    Open();
    TypeInto("eb_1_onpage_0", "mine.example");
    OtherProgramWrites("[Net]\r\nPort=9090\r\nHost=example\r\n\r\n[Log]\r\nLevel=3\r\n\r\n");
    Answered box;
    PressInNextBox(QString(), QMessageBox::Cancel, &box, 30);
    Click("bnOK");
    // The watch for a question ends within this test.
    QTest::qWait(500);
    EXPECT_FALSE(box.seen);
    EXPECT_EQ(Read("Parameters.ini"),
              "[Net]\r\nPort=9090\r\nHost=mine.example\r\n\r\n[Log]\r\nLevel=3\r\n\r\n");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(OtherWriterTest, TheSameRowChangedMeanwhileIsAskedAboutAndEachAnswerDoesWhatItSays) {
    const std::string theirs = "[Net]\r\nPort=9090\r\nHost=example\r\n\r\n[Log]\r\nLevel=5\r\n\r\n";
    const struct {
        const char* button;
        const char* port;  // in the file afterwards; null: the file stays as the other wrote it
        bool closed;
    } cases[] = {
        {"bnOstavitMoi", "8080", false},
        {"bnVzyatIzFayla", "9090", false},
        {"bnOtmenaSohraneniya", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Write("Parameters.ini", kSettings);
        Open();
        TypeInto("eb_0_onpage_0", "8080");
        OtherProgramWrites(theirs);
        Answered box;
        PressInNextBox(QString::fromLatin1(c.button), QMessageBox::NoButton, &box);
        Click("bnPrinyat");
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.buttons.size(), 3);
        EXPECT_TRUE(box.buttons.contains(Q("Оставить мои значения")));
        EXPECT_TRUE(box.buttons.contains(Q("Взять значения из файла")));
        EXPECT_TRUE(box.buttons.contains(Q("Отмена")));
        // The row, where it is, and both values.
        EXPECT_TRUE(box.details.contains(QStringLiteral("Port (Net)")))
            << box.details.toStdString();
        EXPECT_TRUE(box.details.contains(QStringLiteral("8080")));
        EXPECT_TRUE(box.details.contains(QStringLiteral("9090")));
        if (c.port == nullptr) {
            EXPECT_EQ(Read("Parameters.ini"), theirs);
            EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), "8080");
        } else {
            EXPECT_EQ(Read("Parameters.ini"),
                      "[Net]\r\nPort=" + std::string(c.port) +
                          "\r\nHost=example\r\n\r\n[Log]\r\nLevel=5\r\n\r\n");
            // The window shows what the file holds now, and no row counts as changed.
            EXPECT_EQ(Find<QLineEdit>("eb_0_onpage_0")->text(), QString::fromLatin1(c.port));
        }
        EXPECT_TRUE(form->isVisible());
        form.reset();
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(OtherWriterTest, AFileThatNoLongerLoadsIsOverwrittenOnlyAfterYes) {
    const std::string broken = "[Net]\r\nPort=abc\r\n";
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        Write("Parameters.ini", kSettings);
        Open();
        TypeInto("eb_0_onpage_0", "8080");
        OtherProgramWrites(broken);
        Answered box;
        PressInNextBox(QString(), answer, &box);
        Click("bnOK");
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.text, Q("Файл изменён другой программой и не читается. Перезаписать его?"));
        if (answer == QMessageBox::Yes) {
            EXPECT_EQ(Read("Parameters.ini"),
                      "[Net]\r\nPort=8080\r\nHost=example\r\n\r\n[Log]\r\nLevel=3\r\n\r\n");
            EXPECT_FALSE(form->isVisible());
        } else {
            EXPECT_EQ(Read("Parameters.ini"), broken);
            EXPECT_TRUE(form->isVisible());
        }
        form.reset();
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
