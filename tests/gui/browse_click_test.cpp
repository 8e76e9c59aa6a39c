// The "..." buttons of a page with the real dialogs behind them: which dialog each browse kind
// opens and how, what the parameter and its edit box hold afterwards, and what the length limits
// refuse.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "BrowseSupport.h"
#include "TestSupport.h"
#include "gui/Faylovyedialogi.h"
#include "gui/RowBinder.h"
#include "gui/Stranicy.h"
#include "gui/Tfrmviborpapki.h"
#include "platform/Codepage.h"
#include "session/EditingSession.h"

using namespace testing_browse;
using namespace testing_gui;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Searches the root level by the exact text of column 0, so a folder deeper in the tree is not
// found. With no match the answer is null, and callers use it unchecked: the wanted folder must
// lie directly in the root of the drive shown.
QTreeWidgetItem* TopNode(TfrmViborPapki* form, const QString& text) {
    for (int i = 0; i < form->tvPapki->topLevelItemCount(); ++i) {
        if (form->tvPapki->topLevelItem(i)->text(0) == text) {
            return form->tvPapki->topLevelItem(i);
        }
    }
    return nullptr;
}

// Works on Qt's own widget dialog, whose name field has the object name "fileNameEdit". Selecting
// the whole text first makes the typed name replace the prefilled one instead of adding to it;
// Return then accepts the dialog, so nothing may be read from it after this call.
void ChooseFile(QFileDialog* dialog, const QString& name) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    field->selectAll();
    QTest::keyClicks(field, name);
    QTest::keyClick(field, Qt::Key_Return);
}

void CancelFile(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// Runs the real dialogs against an invented mount table: a root disk, a second disk on the scratch
// folder "drive" and a floppy on "floppy". Each test builds a page, arms an answerer for the
// dialog, presses "..." and then compares the parameter with its edit box.
class BrowseClickTest : public ::testing::Test {
  protected:
    BrowseClickTest()
        : mounts(scratch, "/dev/sda1 / ext4 rw 0 0\n/dev/sdd1 " + scratch.Path() +
                              "/drive ext4 rw 0 0\n/dev/fd0 " + scratch.Path() +
                              "/floppy vfat rw 0 0\n") {
        scratch.MakeFolders({"drive/Alpha", "drive/Beta/inner", "floppy", "files"});
        scratch.WriteFile("files/set.ini");
        // The handler from before the test has to be fetched before InstallBrowseDialogs puts its
        // own in place; the destructor hands it back, so the dialogs do not stay installed for
        // later tests.
        previous = SetBrowseHandler(nullptr);
        InstallBrowseDialogs();
        pages.resize(437, 300);
    }
    ~BrowseClickTest() override { SetBrowseHandler(previous); }

    // One page with a single row for the parameter; answers its edit box.
    QLineEdit* Build(TpifAnsiString* parameter) {
        // Each call makes a new tree and keeps the earlier ones in roots, so a test that loops
        // over cases never frees a tree while the pages may still refer to it.
        roots.push_back(std::make_unique<TGruppaParametrov>("", nullptr));
        TGruppaParametrov* group = AddGroup(roots.back().get(), "Files");
        AddParameter(group, parameter);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // pointer.
        EXPECT_TRUE(ShowGroupPages(&pages, roots.back().get(), {}, rows));
        pages.show();
        // The name stands for row 0 on page 0, the single row built here. findChild gives the
        // first match, so the lookup is right as long as no control of an earlier page with that
        // name is left.
        return pages.findChild<QLineEdit*>(QStringLiteral("eb_0_onpage_0"));
    }

    // Types into the edit box, then presses "..." beside it.
    void TypeThenBrowse(QLineEdit* edit, const char* typed) {
        // The dialog opens and is answered inside the click, so the answerer must exist before
        // this call, and the results can be checked as soon as it returns.
        edit->selectAll();
        QTest::keyClicks(edit, U(typed));
        QTest::mouseClick(pages.findChild<QPushButton*>(QStringLiteral("bn_0_onpage_0")),
                          Qt::LeftButton);
    }

    // Reads the parameter itself, not the edit box, so that a test can tell the two apart. Data()
    // may be null, which counts as the empty text; the stored 1251 bytes become UTF-8 to compare
    // with the literals.
    std::string Value(const TpifAnsiString* parameter) const {
        return platform::Cp1251ToUtf8(parameter->value.Data() ? parameter->value.Data() : "");
    }

    // Declared before mounts, whose mount table is made from this folder's path; members are
    // destroyed in reverse, so the folder also outlives the fixture that names it.
    ScratchFolder scratch;
    MountFixture mounts;
    // A tree for every page built; the page control is declared after them, so its controls go
    // first.
    std::vector<std::unique_ptr<TGruppaParametrov>> roots;
    // Has to stand before rows, which is constructed with a reference to it.
    EditingSession session;
    RowBinder rows{session};
    QTabWidget pages;
    BrowseHandler previous;
};

TEST_F(BrowseClickTest, FolderKindsOpenTheFolderChooserOnTheStoredValue) {
    for (const std::uint8_t kind : {kBrowseOpenFolder, kBrowseSaveFolder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const QString stored = scratch.Q("drive/Beta/inner/");
        // The two zeros are the maximum and minimum length. Zero sets no limit here: the much
        // longer path chosen below is accepted.
        auto* parameter = new TpifAnsiString("Folder", stored.toUtf8().constData(), 0, 0, kind);
        QLineEdit* edit = Build(parameter);
        QStringList drives;
        QString selected;
        QString caption;
        // Starts as true, the opposite of the expected value, so the check cannot pass on the
        // initial value.
        bool counting = true;
        // Everything to be checked is copied out while the chooser is open; the click on bnVibrat
        // at the end closes it, so that click must stay last.
        const OnShow<TfrmViborPapki> answer([&](TfrmViborPapki* form) {
            for (int i = 0; i < form->cbDiskovod->count(); ++i) {
                drives << form->cbDiskovod->itemText(i);
            }
            const QList<QTreeWidgetItem*> nodes = form->tvPapki->selectedItems();
            selected = nodes.isEmpty() ? QString() : nodes.first()->text(0);
            caption = form->bnVibrat->text();
            counting = form->tmAvtovibor->isActive();
            QTreeWidgetItem* alpha = TopNode(form, "Alpha");
            // An item view takes mouse events in its viewport, and visualItemRect answers in
            // viewport coordinates, so the click goes there and not to the tree widget itself.
            QTest::mouseClick(form->tvPapki->viewport(), Qt::LeftButton, {},
                              form->tvPapki->visualItemRect(alpha).center());
            QTest::mouseClick(form->bnVibrat, Qt::LeftButton);
        });
        TypeThenBrowse(edit, "/typed/");
        ASSERT_EQ(answer.shown, 1);
        // The floppies are hidden, there is no countdown, and the stored value, not the typed
        // text, is the start folder.
        EXPECT_EQ(drives, (QStringList{U("Жёсткий диск (/)"),
                                       U("Жёсткий диск \"DATA\" (") + scratch.Q("drive/)")}));
        EXPECT_EQ(caption, U("Выбрать"));
        EXPECT_FALSE(counting);
        // The last folder of the stored path is selected, two levels below the drive root, which
        // shows that the chooser opened the branch down to it.
        EXPECT_EQ(selected, U("inner"));
        // The chosen folder is stored with a final slash, and the edit box shows the same text in
        // place of "/typed/".
        EXPECT_EQ(Value(parameter), scratch / "drive/Alpha/");
        EXPECT_EQ(edit->text(), scratch.Q("drive/Alpha/"));
    }
}

TEST_F(BrowseClickTest, FileKindsOpenTheirFileDialogOnTheStoredValue) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        const char* typedName;
        QFileDialog::AcceptMode mode;
        std::string expected;
    };
    const Case cases[] = {
        {"open file", kBrowseOpenFile, "set.ini", QFileDialog::AcceptOpen,
         scratch / "files/set.ini"},
        // "*.*" adds no extension to a name without one.
        {"save file", kBrowseSaveFile, "new-log", QFileDialog::AcceptSave,
         scratch / "files/new-log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This file is never created: the dialog must offer the stored name even when nothing of
        // that name exists.
        const std::string stored = scratch / "files/old.ini";
        auto* parameter = new TpifAnsiString("File", stored.c_str(), 0, 0, c.kind);
        QLineEdit* edit = Build(parameter);
        QString folder;
        QString name;
        QStringList filters;
        // AcceptOpen is also what the open case expects, so it is the save case that proves the
        // mode was really read from the dialog.
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        const QString typed = U(c.typedName);
        const OnShow<QFileDialog> answer([&](QFileDialog* dialog) {
            folder = dialog->directory().absolutePath();
            name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < types->count(); ++i) {
                filters << types->itemText(i);
            }
            mode = dialog->acceptMode();
            // Accepting closes the dialog, so the name is chosen after all the readings above.
            ChooseFile(dialog, typed);
        });
        TypeThenBrowse(edit, "typed.ini");
        ASSERT_EQ(answer.shown, 1);
        EXPECT_EQ(folder, scratch.Q("files"));
        EXPECT_EQ(name, U("old.ini"));
        EXPECT_EQ(filters, QStringList{U("Все файлы (*.*)")});
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(Value(parameter), c.expected);
        EXPECT_EQ(edit->text(), QString::fromStdString(c.expected));
    }
}

TEST_F(BrowseClickTest, ACancelledDialogLeavesTheStoredValueAndShowsItAgain) {
    for (const std::uint8_t kind : {kBrowseOpenFolder, kBrowseOpenFile, kBrowseSaveFile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The folder kind gets a path that ends in a file name too; cancelling has to keep that
        // text unchanged as well.
        const std::string stored = scratch / "files/set.ini";
        auto* parameter = new TpifAnsiString("Path", stored.c_str(), 0, 0, kind);
        QLineEdit* edit = Build(parameter);
        // Both answerers are armed in each round, since the kind decides which dialog comes up;
        // the sum of their counts then says that exactly one dialog was shown.
        const OnShow<TfrmViborPapki> chooser(
            [](TfrmViborPapki* form) { QTest::mouseClick(form->bnOtmenit, Qt::LeftButton); });
        const OnShow<QFileDialog> files(CancelFile);
        TypeThenBrowse(edit, "typed");
        EXPECT_EQ(chooser.shown + files.shown, 1);
        EXPECT_EQ(Value(parameter), stored);
        EXPECT_EQ(edit->text(), QString::fromStdString(stored));
    }
}

TEST_F(BrowseClickTest, ANameBeyondTheLengthLimitsIsReportedAndNotTaken) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint32_t maximum;
        std::uint32_t minimum;
        const char* message;
    };
    // In the first case the typed name alone has 31 bytes, one more than the maximum of 30, so it
    // is too long whatever folder precedes it. In the second the maximum 0 sets no limit, and the
    // empty answer has length 0, below the minimum 1.
    const Case cases[] = {
        {"a file name longer than the maximum", kBrowseSaveFile, 30, 0,
         "Длина текстового параметра Target должна быть меньше или равна 30"},
        {"no folder chosen: the empty text is shorter than the minimum", kBrowseOpenFolder, 0, 1,
         "Длина текстового параметра Target должна быть больше или равна 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored "/x/" has 3 bytes and keeps both sets of limits, so the report can only come
        // from the dialog's answer.
        auto* parameter = new TpifAnsiString("Target", "/x/", c.maximum, c.minimum, c.kind);
        QLineEdit* edit = Build(parameter);
        // Collects the reports in place of the message box, so no box has to be answered. A new
        // one for each case keeps the count at one.
        ReportRecorder recorder;
        const OnShow<QFileDialog> files([](QFileDialog* dialog) {
            ChooseFile(dialog, QStringLiteral("a-name-that-is-far-too-long.log"));
        });
        const OnShow<TfrmViborPapki> chooser(
            [](TfrmViborPapki* form) { QTest::mouseClick(form->bnVibrat, Qt::LeftButton); });
        TypeThenBrowse(edit, "typed");
        ASSERT_EQ(files.shown + chooser.shown, 1);
        ASSERT_EQ(recorder.Reports().size(), 1u);
        EXPECT_EQ(recorder.Reports()[0].text, c.message);
        EXPECT_EQ(recorder.Reports()[0].caption, "Ошибка");
        // A refused answer changes nothing, and the edit box returns to the stored text, losing
        // both the typed text and the chosen one.
        EXPECT_EQ(Value(parameter), "/x/");
        EXPECT_EQ(edit->text(), U("/x/"));
    }
}

TEST_F(BrowseClickTest, AFolderChooserClosedWithoutASelectionEmptiesTheValue) {
    // The stored folder is the root of the drive itself, which has no node in the tree, so nothing
    // is selected when the chooser opens. The empty answer is the same as in the length test
    // above, but the minimum is 0 here and it is accepted.
    auto* parameter =
        new TpifAnsiString("Folder", (scratch / "drive/").c_str(), 0, 0, kBrowseOpenFolder);
    QLineEdit* edit = Build(parameter);
    const OnShow<TfrmViborPapki> chooser(
        [](TfrmViborPapki* form) { QTest::mouseClick(form->bnVibrat, Qt::LeftButton); });
    TypeThenBrowse(edit, "typed");
    ASSERT_EQ(chooser.shown, 1);
    EXPECT_EQ(Value(parameter), "");
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(BrowseClickTest, AFileNameOfAThousandBytesOpensNoDialog) {
    // The slash and 999 letters make 1000 bytes, the shortest text that FileNameDialog refuses;
    // 999 bytes would still open the dialog.
    const std::string stored = "/" + std::string(999, 'a');
    auto* parameter = new TpifAnsiString("File", stored.c_str(), 0, 0, kBrowseOpenFile);
    QLineEdit* edit = Build(parameter);
    // Watches for QDialog, the base class, so a dialog of another kind would be counted too;
    // reject() closes it, and a failure shows as a count instead of a test that hangs.
    const OnShow<QDialog> dialogs([](QDialog* dialog) { dialog->reject(); });
    TypeThenBrowse(edit, "typed");
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_EQ(Value(parameter), stored);
    // The typed text is dropped even though no dialog came up: the box shows the stored value
    // again.
    EXPECT_EQ(edit->text(), QString::fromStdString(stored));
}

}  // namespace
