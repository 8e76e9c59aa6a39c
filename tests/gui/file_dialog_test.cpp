// FileNameDialog with Qt's real file dialog on the offscreen platform: where it opens, which
// filter it shows, what it answers after a cancel, a choice, the overwrite question, and the
// extension rule, and the texts and buffers that it refuses without showing anything.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BrowseSupport.h"
#include "gui/Faylovyedialogi.h"
#include "gui/WindowPlacement.h"
#include "platform/Codepage.h"

using namespace testing_browse;

namespace {

// A filter list in the dialog's format: description and pattern, each NUL-terminated; the NUL
// that ends the std::string's text is the empty string that ends the list.
std::string Filter(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    // For one pair "A" and "*.x" the string holds A, NUL, *.x, NUL, and c_str() adds the NUL that
    // ends the list. The separators are appended as single characters because appending a C string
    // stops before its NUL.
    std::string list;
    for (const auto& [description, pattern] : pairs) {
        list += description;
        list += '\0';
        list += pattern;
        list += '\0';
    }
    return list;
}

const std::string kAllFiles = Filter({{"Все файлы (*.*)"_cp, "*.*"}});

// Holds what one call of FileNameDialog answered. The index counts filters from 1, so the initial
// -1 is no valid answer and shows up if the call leaves the index unset.
struct Outcome {
    bool result = false;
    std::string buf;  // the text in the buffer afterwards
    std::int32_t filterIndex = -1;
};

Outcome RunDialog(const std::string& text, std::uint32_t size, const std::string& filter,
                  bool save) {
    // The vector has room for the text and its NUL even if size is smaller, so the copy below
    // stays inside it. The dialog is told size alone, which lets a test claim a smaller buffer
    // than there really is.
    std::vector<char> buffer(std::max<std::size_t>(size, text.size() + 1), '\0');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    Outcome outcome;
    outcome.result = FileNameDialog(buffer.data(), size, outcome.filterIndex, filter.c_str(), save);
    // Copies up to the first NUL, so bytes left behind it from a longer text do not count.
    outcome.buf = buffer.data();
    return outcome;
}

// What the dialog showed when it came up.
struct Seen {
    // Set by Look, so a test can tell a dialog that came up from default values that happen to
    // match.
    bool seen = false;
    QString folder;
    QString name;
    int filterRow = -1;
    QString filterText;
    QStringList filterTexts;
    QPoint position;
    // Where the dialog ought to stand, worked out from its frame size at the same moment as
    // position is read.
    QPoint centred;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

// The object names in these two lookups belong to Qt's own widget dialog; a native dialog of the
// platform would not offer these fields.
QLineEdit* NameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}
QComboBox* FilterList(QFileDialog* dialog) {
    return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Has to run while the dialog is open, before Cancel or Choose closes it; the tests compare the
// copies once the call has returned.
void Look(QFileDialog* dialog, Seen* seen) {
    seen->seen = true;
    seen->folder = dialog->directory().absolutePath();
    seen->name = NameField(dialog)->text();
    QComboBox* filters = FilterList(dialog);
    seen->filterRow = filters->currentIndex();
    seen->filterText = filters->currentText();
    for (int i = 0; i < filters->count(); ++i) {
        seen->filterTexts << filters->itemText(i);
    }
    seen->position = dialog->pos();
    // The frame size is used, not the size of the contents, because pos() of a window is the
    // corner of its frame as well.
    seen->centred = CentredOnWorkArea(QGuiApplication::primaryScreen()->availableGeometry(),
                                      dialog->frameGeometry().size());
    seen->mode = dialog->acceptMode();
}

void Cancel(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// Types a name into the name field and presses Return, as the user would.
void Choose(QFileDialog* dialog, const QString& name) {
    QLineEdit* field = NameField(dialog);
    // The dialog drops the file selected in its list only for a name typed into a field that has
    // the focus, as the user's typing has.
    QApplication::setActiveWindow(dialog);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, name);
    QTest::keyClick(field, Qt::Key_Return);
}

// Answerers of the file dialog: look at it, then cancel it or choose a name in it.
std::function<void(QFileDialog*)> LookThenCancel(Seen* seen) {
    // Keeps the bare pointer, so the Seen must outlive the answerer: the tests declare it first.
    return [seen](QFileDialog* dialog) {
        Look(dialog, seen);
        Cancel(dialog);
    };
}

std::function<void(QFileDialog*)> LookThenChoose(Seen* seen, const QString& name) {
    // The name is captured by value, since the caller's string may be a temporary that is gone
    // before the dialog opens.
    return [seen, name](QFileDialog* dialog) {
        Look(dialog, seen);
        Choose(dialog, name);
    };
}

class FileDialogTest : public ::testing::Test {
  protected:
    ScratchFolder scratch;
};

TEST_F(FileDialogTest, ItOpensInTheFolderOfTheNameWithTheNameAlone) {
    scratch.MakeFolders({"data", "other"});
    scratch.WriteFile("data/set.ini");
    struct Case {
        const char* what;
        std::string text;
        QString folder;  // empty: the dialog's default folder, not checked
        QString name;
    };
    const Case cases[] = {
        {"a full path", scratch / "data/set.ini", scratch.Q("data"), "set.ini"},
        {"a path to a file that does not exist yet", scratch / "data/new.ini", scratch.Q("data"),
         "new.ini"},
        {"a folder with a final slash", scratch / "data/", scratch.Q("data"), ""},
        {"a path relative to the current folder", "data/set.ini", scratch.Q("data"), "set.ini"},
        {"a bare name", "set.ini", QString(), "set.ini"},
        {"the empty text", "", QString(), ""},
    };
    // Makes the scratch folder the current one for the whole test; without it the relative path
    // "data/set.ini" would not lead to the folder made above.
    const CurrentFolder here(scratch.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        const OnShow<QFileDialog> answer(LookThenCancel(&seen));
        const Outcome outcome = RunDialog(c.text, 4096, kAllFiles, false);
        ASSERT_TRUE(seen.seen);
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(seen.folder, c.folder);
        }
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
        EXPECT_EQ(seen.filterTexts, QStringList(QString::fromUtf8("Все файлы (*.*)")));
        // The row in the combo box counts from 0 and the answered index from 1, so row 0 goes with
        // index 1.
        EXPECT_EQ(seen.filterRow, 0);
        EXPECT_EQ(outcome.filterIndex, 1);
        // A cancel answers false with the empty text in the buffer.
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(outcome.buf, "");
    }
}

TEST_F(FileDialogTest, ItOpensWithTheFirstFilterWhoseLastExtensionFitsTheName) {
    const std::string withAll =
        Filter({{"Настройки"_cp, "*.ini;*.cfg"}, {"Текст"_cp, "*.txt"}, {"Все файлы"_cp, "*.*"}});
    const std::string withoutAll = Filter({{"Настройки"_cp, "*.cfg"}, {"Текст"_cp, "*.txt"}});
    struct Case {
        const char* what;
        const std::string* filter;
        const char* name;
        int index;
    };
    // Traced for "a.ini" with the first list: the first filter counts as .cfg, its last extension,
    // the second is .txt, and the third, "*.*", fits, which gives 3. The name "a.TXT" also ends at
    // 3 there, but falls back to 1 in the list without "*.*". A name without an extension does not
    // even fit "*.*": ".txt" gets 1, not 3.
    const Case cases[] = {
        {"the last extension of a pattern list counts", &withAll, "a.cfg", 1},
        {"an earlier extension of the list does not", &withAll, "a.ini", 3},
        {"a later filter", &withAll, "a.txt", 2},
        {"the name's last extension counts", &withAll, "a.ini.txt", 2},
        {"case counts, and .* fits any extension", &withAll, "a.TXT", 3},
        {"case counts, and no fit gives the first filter", &withoutAll, "a.TXT", 1},
        {"a name without an extension fits no pattern", &withoutAll, "readme", 1},
        {"a dot at the first byte only is no extension", &withAll, ".txt", 1},
        {"a folder's dot is no extension of the name", &withoutAll, "my.txt/readme", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        const OnShow<QFileDialog> answer(LookThenCancel(&seen));
        // None of these files exists; the filter is picked from the text of the name alone.
        const Outcome outcome = RunDialog(scratch / c.name, 4096, *c.filter, false);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(outcome.filterIndex, c.index);
        EXPECT_EQ(seen.filterRow, c.index - 1);
    }
    // One more run, on a name that fits the second filter, to check the texts in the list rather
    // than the index.
    Seen seen;
    const OnShow<QFileDialog> answer(LookThenCancel(&seen));
    RunDialog(scratch / "a.txt", 4096, withAll, false);
    // The user sees the descriptions as the list gives them, the patterns stay hidden.
    EXPECT_EQ(seen.filterTexts,
              (QStringList{QString::fromUtf8("Настройки"), QString::fromUtf8("Текст"),
                           QString::fromUtf8("Все файлы")}));
    EXPECT_EQ(seen.filterText, QString::fromUtf8("Текст"));
}

TEST_F(FileDialogTest, AChosenFileIsAnsweredAsItsFullPath) {
    scratch.WriteFile("data/set.ini");
    scratch.WriteFile("data/README");
    struct Case {
        const char* what;
        bool save;
        const char* typed;
        std::string expected;
    };
    // Each case starts from data/set.ini and types a bare name, so the answer must be put together
    // from the folder of the start text and the name typed. The save case takes a new name because
    // an existing one would bring up the overwrite question.
    const Case cases[] = {
        {"an existing file in the open dialog", false, "set.ini", scratch / "data/set.ini"},
        {"a name without a dot: every file is offered, none gets an extension", false, "README",
         scratch / "data/README"},
        {"a new name in the save dialog", true, "new.ini", scratch / "data/new.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        const OnShow<QFileDialog> answer(LookThenChoose(&seen, QString::fromUtf8(c.typed)));
        const Outcome outcome = RunDialog(scratch / "data/set.ini", 4096, kAllFiles, c.save);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.mode, c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.buf, c.expected);
    }
}

TEST_F(FileDialogTest, TheSaveDialogAsksBeforeAnExistingFileIsReplaced) {
    scratch.WriteFile("set.ini");
    const std::string existing = scratch / "set.ini";
    for (const auto reply : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(reply == QMessageBox::Yes ? "Yes" : "No");
        Seen seen;
        const OnShow<QFileDialog> answer(LookThenChoose(&seen, "set.ini"));
        // Must be in place before RunDialog: the question is asked while that call is still
        // running.
        const BoxAnswerer boxes(reply);
        const Outcome outcome = RunDialog(existing, 4096, kAllFiles, true);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const BoxSeen& box = boxes.boxes[0];
        EXPECT_EQ(box.title, QString::fromUtf8("Ввод имени файла"));
        EXPECT_EQ(box.text, QString::fromUtf8("Файл уже существует. Перезаписать?"));
        EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
        // The program's own texts, also without Qt's translations (the test runs untranslated).
        EXPECT_EQ(box.buttonTexts,
                  QStringList({QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.owner, nullptr);
        // No keeps the path in the buffer but answers false.
        EXPECT_EQ(outcome.result, reply == QMessageBox::Yes);
        EXPECT_EQ(outcome.buf, existing);
    }

    // A new name and the open dialog ask nothing.
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "new name in the save dialog" : "existing file in the open dialog");
        Seen seen;
        const OnShow<QFileDialog> answer(LookThenChoose(&seen, save ? "other.ini" : "set.ini"));
        // Armed with No although no question is expected: if one came up, the count would be wrong
        // and the answer would turn false.
        const BoxAnswerer boxes(QMessageBox::No);
        const Outcome outcome = RunDialog(existing, 4096, kAllFiles, save);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_TRUE(outcome.result);
    }
}

TEST_F(FileDialogTest, APathWithoutADotGetsTheExtensionOfTheChosenFilter) {
    scratch.MakeFolders({"plain", "my.dir"});
    const std::string ini = Filter({{"Настройки"_cp, "*.ini"}, {"Конфигурация"_cp, "*.cfg"}});
    // The first pattern has a wildcard inside its extension; the second has an extension of just
    // the dot, one byte long.
    const std::string wildcards = Filter({{"Любые"_cp, "*.in?"}, {"Короткие"_cp, "*."}});
    const std::string plainSet = scratch / "plain/set";
    struct Case {
        const char* what;
        const std::string* filter;
        std::string start;
        const char* typed;
        bool nextFilter;  // the user picks the second filter before typing
        std::uint32_t size;
        std::string expected;
    };
    // The last two cases mark the limit of the size. If the path had 20 bytes, the extension would
    // make 24: a buffer of 26 gets it, one of 25 does not, although 24 bytes and a NUL would fill
    // it exactly. The path without the extension is then still a valid answer. The "my.dir" case
    // shows that the dot is looked for in the whole path, not just in the name.
    const Case cases[] = {
        {"the filter's extension is appended", &ini, scratch / "plain/", "set", false, 4096,
         plainSet + ".ini"},
        {"the filter the user ends with counts", &ini, scratch / "plain/", "set", true, 4096,
         plainSet + ".cfg"},
        {"a name with its own extension keeps it", &ini, scratch / "plain/", "set.txt", false, 4096,
         scratch / "plain/set.txt"},
        {"a dot in a folder name counts too", &ini, scratch / "my.dir/", "set", false, 4096,
         scratch / "my.dir/set"},
        {"\"*.*\" never gives an extension", &kAllFiles, scratch / "plain/", "set", false, 4096,
         plainSet},
        {"a pattern with a wildcard in its extension gives none", &wildcards, scratch / "plain/",
         "set", false, 4096, plainSet},
        {"an extension of one byte is none", &wildcards, scratch / "plain/", "set", true, 4096,
         plainSet},
        {"a buffer with room for the extension and one byte more", &ini, scratch / "plain/", "set",
         false, static_cast<std::uint32_t>(plainSet.size() + 4 + 2), plainSet + ".ini"},
        {"a buffer with room for the extension and its NUL only", &ini, scratch / "plain/", "set",
         false, static_cast<std::uint32_t>(plainSet.size() + 4 + 1), plainSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString typed = QString::fromUtf8(c.typed);
        const bool next = c.nextFilter;
        const OnShow<QFileDialog> answer([typed, next](QFileDialog* dialog) {
            if (next) {
                // Down moves the closed list on to its second entry. It is pressed before the name
                // is typed, because Choose ends with Return and closes the dialog.
                QTest::keyClick(FilterList(dialog), Qt::Key_Down);
            }
            Choose(dialog, typed);
        });
        const Outcome outcome = RunDialog(c.start, c.size, *c.filter, true);
        ASSERT_EQ(answer.shown, 1);
        // True in all the cases: an extension that is not appended, for whatever reason, does not
        // turn the choice into a failure.
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.buf, c.expected);
    }
}

TEST_F(FileDialogTest, APathThatTheBufferCannotHoldIsNoAnswer) {
    scratch.MakeFolders({"data"});
    const std::string path = scratch / "data/long-name.ini";
    const OnShow<QFileDialog> answer([](QFileDialog* dialog) { Choose(dialog, "long-name.ini"); });
    const Outcome outcome =
        RunDialog(scratch / "data/", static_cast<std::uint32_t>(path.size()), kAllFiles, true);
    ASSERT_EQ(answer.shown, 1);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.buf, "");
}

TEST_F(FileDialogTest, TheSaveDialogKeepsAskingWhileTheFolderDoesNotExist) {
    scratch.MakeFolders({"data"});
    // Answers Qt's warning about the missing folder, which comes up inside Choose; without it that
    // call would wait for a user.
    const BoxAnswerer boxes(QMessageBox::Ok);
    bool stillOpen = false;
    const QString missing = scratch.Q("missing/set.ini");
    const OnShow<QFileDialog> answer([&stillOpen, missing](QFileDialog* dialog) {
        Choose(dialog, missing);
        // Read between the two steps: the refused name must leave the dialog open, and the cancel
        // after it is what lets RunDialog return.
        stillOpen = dialog->isVisible();
        Cancel(dialog);
    });
    const Outcome outcome = RunDialog(scratch / "data/", 4096, kAllFiles, true);
    ASSERT_EQ(answer.shown, 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
    // Only the start of the warning is compared, the folder and a line break; the wording after it
    // is left unchecked.
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(scratch.Q("missing") + QLatin1Char('\n')));
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(outcome.result);
}

TEST_F(FileDialogTest, TooLongATextOrTooSmallABufferIsRefusedWithoutADialog) {
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t size;
        bool shown;
    };
    // The slash counts: 1 + 999 letters make the 1000 bytes that are refused, 1 + 998 make 999,
    // which still pass. The limit for the buffer does not depend on the text: "a.ini" needs 6
    // bytes with its NUL, yet 9 are refused and 10 are enough.
    const Case cases[] = {
        {"a text of 1000 bytes", "/" + std::string(999, 'a'), 4096, false},
        {"a text of 999 bytes", "/" + std::string(998, 'a'), 4096, true},
        {"a buffer of 9 bytes", "a.ini", 9, false},
        {"a buffer of 10 bytes", "a.ini", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed in the refused cases too, so a dialog that should not appear is cancelled and
        // counted instead of blocking the test.
        const OnShow<QFileDialog> dialogs(Cancel);
        const Outcome outcome = RunDialog(c.text, c.size, kAllFiles, false);
        // False in each case, by refusal or by cancel, so the two are told apart by the count and
        // the buffer below.
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(dialogs.shown, c.shown ? 1 : 0);
        // A refusal leaves the buffer as it was; a cancelled dialog empties it.
        EXPECT_EQ(outcome.buf, c.shown ? "" : c.text);
    }
}

TEST_F(FileDialogTest, TheDialogStandsInTheMiddleOfTheWorkArea) {
    Seen seen;
    const OnShow<QFileDialog> answer(LookThenCancel(&seen));
    RunDialog(scratch / "set.ini", 4096, kAllFiles, true);
    ASSERT_TRUE(seen.seen);
    // Both values were taken in the same look at the open dialog, so the check holds for whatever
    // size Qt gives it.
    EXPECT_EQ(seen.position, seen.centred);
}

TEST(CentredOnWorkArea, HalvesAreTruncatedTowardZero) {
    struct Case {
        QRect area;
        QSize size;
        QPoint expected;
    };
    // In the first case (1280 - 453) / 2 = 413.5 gives 413 and (1024 - 393) / 2 = 315.5 gives 315.
    // The negative halves show the direction: (100 - 201) / 2 = -50.5 gives -50, where rounding
    // down would give -51. In the last case the half is cut before the corner is added: -1.5
    // becomes -1, and -200 - 1 = -201. A window larger than the area thus starts outside it on the
    // left and at the top.
    const Case cases[] = {
        {QRect(0, 0, 1280, 1024), QSize(453, 393), QPoint(413, 315)},
        {QRect(100, 50, 801, 601), QSize(400, 300), QPoint(300, 200)},
        {QRect(0, 0, 100, 100), QSize(201, 203), QPoint(-50, -51)},
        {QRect(-200, 30, 100, 100), QSize(103, 100), QPoint(-201, 30)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentredOnWorkArea(c.area, c.size), c.expected);
    }
}

}  // namespace
