// The folder chooser on a tree of folders made by the test, whose parts are the machine's drives
// through a mount table fixture: the drive list, the start folder, the lazily filled tree, the
// choice, the countdown and the form of the start-up instance.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "BrowseSupport.h"
#include "gui/Tfrmviborpapki.h"
#include "gui/WindowPlacement.h"

using namespace testing_browse;

namespace {

// Builds the folder chooser on made-up drives and checks its public widgets and its folder field
// against what lies on disk. The fixture makes the folders and a mount table that names them, and
// its helpers turn tree nodes into texts and paths or click them as a user would. The constructor
// already fills the drive list and the tree, so many tests read the form without showing it. Tests
// of the modal dialog prepare their answer before they call exec(), which blocks until the form
// closes.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The mounts of the fixture: the root of this machine's file tree is a fixed disk, the drives of
// the test lie in the scratch folder.
std::string MountTable(const ScratchFolder& scratch) {
    // Nine lines follow, each with device, mount point, type and options, but the tests expect
    // eight drives: /proc is a kernel interface and gets no entry. The lines are deliberately not
    // in path order, so a list sorted by mount point differs from the table.
    const std::string s = scratch.Path();
    return "/dev/sda1 / ext4 rw 0 0\n"
           "proc /proc proc rw 0 0\n"
           "/dev/sdd1 " +
           s +
           "/drive ext4 rw 0 0\n"
           "/dev/sdb1 " +
           s +
           "/usb vfat rw 0 0\n"
           "/dev/sr0 " +
           s +
           "/cd iso9660 ro 0 0\n"
           "/dev/sr1 " +
           s +
           "/cd2 udf ro 0 0\n"
           "server:/export " +
           s +
           "/net nfs4 rw 0 0\n"
           "tmpfs " +
           s +
           "/ram tmpfs rw 0 0\n"
           "/dev/fd0 " +
           s + "/floppy vfat rw 0 0\n";
}

class FolderChooserTest : public ::testing::Test {
  protected:
    FolderChooserTest() : mounts(scratch, MountTable(scratch)) {
        // The names carry the edge cases: "a" and "Alpha" sort together only when case is ignored,
        // "data" and "Data" differ in nothing but case, "my..dir" holds dots that are no step up,
        // and ".hidden" must stay out of the tree. The top folders match the mount points of the
        // table.
        scratch.MakeFolders({"drive/a/b/c/d", "drive/a/b/my..dir", "drive/Alpha", "drive/data/x",
                             "drive/Data", "drive/.hidden/sub", "drive/empty", "usb/stick",
                             "floppy/disk1", "cd", "cd2", "net", "ram"});
        // Files must not become nodes: one lies at the drive's root, the other serves as a start
        // path that is no folder.
        scratch.WriteFile("drive/file.txt");
        scratch.WriteFile("drive/a/notes.txt");
    }

    // The slash after "drive" is added here, so the argument must not begin with one. Drive() is
    // the drive's root with its final slash, and Drive("a/b") keeps the missing final slash that
    // some cases need.
    QString Drive(const char* relative = "") const {
        return scratch.Q("drive") + QLatin1Char('/') + U(relative);
    }

    // The path of the selected node below its drive's root, or the empty text.
    static QString SelectedPath(const TfrmViborPapki& form) {
        // An empty result means that no node is selected; the drive's root gives the same result,
        // as it has no node of its own.
        const QList<QTreeWidgetItem*> selected = form.tvPapki->selectedItems();
        if (selected.isEmpty()) {
            return {};
        }
        QString path;
        // Climbs from the node to the top level, where parent() is null, and puts each name in
        // front: "c/", then "b/c/", then "a/b/c/".
        for (const QTreeWidgetItem* item = selected.first(); item; item = item->parent()) {
            path.prepend(item->text(0) + QLatin1Char('/'));
        }
        return path;
    }

    // Reads the direct children in the order of the tree. It works on closed nodes too, which lets
    // the tests see what was listed ahead of opening.
    static QStringList Texts(const QTreeWidgetItem* parent) {
        QStringList texts;
        for (int i = 0; i < parent->childCount(); ++i) {
            texts << parent->child(i)->text(0);
        }
        return texts;
    }

    static QStringList TopTexts(const TfrmViborPapki& form) {
        // The invisible root has the top-level nodes as its children, so one helper serves every
        // level.
        return Texts(form.tvPapki->invisibleRootItem());
    }

    // Compares with case, so "data" and "Data" are told apart. The result is null where no child
    // has the name, and callers use it without a check, so they must ask for a node that exists.
    static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == U(text)) {
                return parent->child(i);
            }
        }
        return nullptr;
    }

    // Clicks a node of the tree with the mouse, as the user picks a folder.
    static void ClickNode(TfrmViborPapki& form, QTreeWidgetItem* node) {
        // The rectangle below is in viewport coordinates; for a node scrolled out of view its
        // centre would lie outside the visible part and the click would miss.
        form.tvPapki->scrollToItem(node);
        // A scroll area takes its mouse events on the viewport, not on the tree widget itself.
        QTest::mouseClick(form.tvPapki->viewport(), Qt::LeftButton, {},
                          form.tvPapki->visualItemRect(node).center());
    }

    // Members are initialised in the order of declaration, and the mount table needs the scratch
    // path, so this one must stay ahead of mounts.
    ScratchFolder scratch;
    MountFixture mounts;
};

TEST_F(FolderChooserTest, TheDriveListNamesTypeLabelAndRootOfEveryMountedFileSystem) {
    const QString s = scratch.Q();
    // Ordered by mount point, not by the order of the table. A label stands in quotes where the
    // file system has one; the second optical disk has none.
    const QStringList all = {
        U("Жёсткий диск (/)"),
        U("Оптический диск \"ДИСК\" (") + s + U("/cd/)"),
        U("Оптический диск (") + s + U("/cd2/)"),
        U("Жёсткий диск \"DATA\" (") + s + U("/drive/)"),
        U("Дискета (") + s + U("/floppy/)"),
        U("Сетевая папка (") + s + U("/net/)"),
        U("Оперативная память (") + s + U("/ram/)"),
        U("Дискета \"USB STICK\" (") + s + U("/usb/)"),
    };
    for (const bool hideFloppies : {false, true}) {
        SCOPED_TRACE(hideFloppies ? "floppies hidden" : "every drive");
        // The last argument is the countdown in seconds; 0 leaves the timer off, so the form waits
        // for the user.
        TfrmViborPapki form(nullptr, hideFloppies, Drive(), 0);
        QStringList entries;
        for (int i = 0; i < form.cbDiskovod->count(); ++i) {
            entries << form.cbDiskovod->itemText(i);
        }
        QStringList expected = all;
        if (hideFloppies) {
            // Entry 4 is the drive on /dev/fd0. The USB stick is also called "Дискета" but stays
            // in the list when floppies are hidden.
            expected.removeAt(4);
        }
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(form.cbDiskovod->currentText(), all[3]);
    }
}

TEST_F(FolderChooserTest, TheRootIsADriveWhereTheMountTableLacksIt) {
    // Mount tables of a chroot, each in a scratch folder of its own in place of the fixture's:
    // the root is not listed, so no mount holds the folder chosen from; the root drive does.
    struct Case {
        const char* what;
        std::string table;  // %s stands for the scratch folder
        QStringList drives;
    };
    const Case cases[] = {
        {"a table with other mounts only",
         "proc /proc proc rw 0 0\n/dev/sdd1 %s/drive ext4 rw 0 0\n",
         {U("Жёсткий диск (/)"), U("Жёсткий диск \"DATA\" (%s/drive/)")}},
        {"an empty table", "", {U("Жёсткий диск (/)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchFolder chroot;
        std::string table = c.table;
        // Each round replaces the two characters "%s" by the path of this case's scratch folder,
        // so "%s/drive" becomes that path with "/drive" after it. The loop ends because the path
        // put in holds no "%s" of its own.
        for (std::size_t at; (at = table.find("%s")) != std::string::npos;) {
            table.replace(at, 2, chroot.Path());
        }
        // Must come after the replacement, since it takes the finished table.
        const MountFixture chrootMounts(chroot, table);
        chroot.MakeFolders({"drive/a", "loose/inner"});
        QStringList expected = c.drives;
        expected.replaceInStrings(U("%s"), chroot.Q());

        // "loose" lies beside the mounted "drive", so of the listed drives only the root can hold
        // it.
        TfrmViborPapki form(nullptr, true, chroot.Q("loose/inner"), 0);
        QStringList entries;
        for (int i = 0; i < form.cbDiskovod->count(); ++i) {
            entries << form.cbDiskovod->itemText(i);
        }
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(form.cbDiskovod->currentText(), U("Жёсткий диск (/)"));
        // The root is that of the real machine, whose other folders are unknown here, so one
        // expected name is looked for instead of comparing the whole list.
        EXPECT_TRUE(TopTexts(form).contains(U("tmp")));
        // The path below the root: the drive's root "/" is not part of it.
        EXPECT_EQ(SelectedPath(form), chroot.Q("loose/inner/").mid(1));
    }
}

TEST_F(FolderChooserTest, TheStartFolderIsCompletedShortenedAndSelected) {
    const QString s = scratch.Q();
    const QString dataDrive = U("Жёсткий диск \"DATA\" (") + s + U("/drive/)");
    struct Case {
        const char* what;
        QString start;
        bool hideFloppies;
        QString folder;    // after the constructor
        QString drive;     // the selected entry of the drive list; empty: none
        QString selected;  // the selected node below the drive's root; empty: none
    };
    // Path and selection are checked apart because they can differ. "a/b/missing/deeper" comes
    // down to "a/b/" and selects b, while "ALPHA/" comes down to the drive's root, which has no
    // node; ".hidden/sub/" stays the folder although the tree has no node for it.
    const Case cases[] = {
        {"an existing folder", Drive("a/b/c/"), true, Drive("a/b/c/"), dataDrive, "a/b/c/"},
        {"a folder without the final slash", Drive("a/b/c"), true, Drive("a/b/c/"), dataDrive,
         "a/b/c/"},
        {"the deepest existing folder is taken", Drive("a/b/missing/deeper"), true, Drive("a/b/"),
         dataDrive, "a/b/"},
        {"a file is no folder", Drive("a/notes.txt"), true, Drive("a/"), dataDrive, "a/"},
        {"of two names that differ in case the exact one is selected", Drive("data/x/"), true,
         Drive("data/x/"), dataDrive, "data/x/"},
        {"a name in other case is another folder", Drive("ALPHA/"), true, Drive(), dataDrive, {}},
        {"a hidden folder is kept but not selected",
         Drive(".hidden/sub/"),
         true,
         Drive(".hidden/sub/"),
         dataDrive,
         {}},
        {"a drive root selects no node", Drive(), true, Drive(), dataDrive, {}},
        {"\"..\" and \".\" in an absolute path", Drive("a/b/../b/./c"), true, Drive("a/b/c/"),
         dataDrive, "a/b/c/"},
        {"a folder on a hidden floppy drive selects no drive",
         scratch.Q("floppy/disk1/"),
         true,
         scratch.Q("floppy/disk1/"),
         {},
         {}},
        {"the same folder with the floppies shown", scratch.Q("floppy/disk1/"), false,
         scratch.Q("floppy/disk1/"), U("Дискета (") + s + U("/floppy/)"), "disk1/"},
        {"a folder of a kernel interface selects no drive", U("/proc/"), true, U("/proc/"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmViborPapki form(nullptr, c.hideFloppies, c.start, 0);
        EXPECT_EQ(form.folder, c.folder);
        if (c.drive.isEmpty()) {
            // Without a drive there is nothing to list, so index -1 and an empty tree belong
            // together, even though the folder itself is kept.
            EXPECT_EQ(form.cbDiskovod->currentIndex(), -1);
            EXPECT_EQ(form.tvPapki->topLevelItemCount(), 0);
        } else {
            EXPECT_EQ(form.cbDiskovod->currentText(), c.drive);
            EXPECT_GT(form.tvPapki->topLevelItemCount(), 0);
        }
        EXPECT_EQ(SelectedPath(form), c.selected);
    }
}

TEST_F(FolderChooserTest, ARelativeStartFolderIsTakenFromTheCurrentFolder) {
    // Relative starts below count from drive/a/b: "../x" means drive/a/x, and as there is no x the
    // result is drive/a/.
    const CurrentFolder here(scratch / "drive/a/b");
    struct Case {
        const char* what;
        QString start;
        QString folder;
    };
    // The last case needs more steps up than the scratch path has folders; the surplus steps must
    // stay at "/".
    const Case cases[] = {
        {"the empty text is the current folder", "", Drive("a/b/")},
        {"\"..\" goes one step up", "../x", Drive("a/")},
        {"each \"..\" goes one step up", "../../Alpha", Drive("Alpha/")},
        {"a plain relative path", "c/d", Drive("a/b/c/d/")},
        {"\".\" stays and \"..\" inside a path steps back", "./c/../c", Drive("a/b/c/")},
        {"two dots inside a name are part of the name", "my..dir", Drive("a/b/my..dir/")},
        {"no step goes above the root", "../../../../../../../../../../../..", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmViborPapki form(nullptr, true, c.start, 0);
        EXPECT_EQ(form.folder, c.folder);
    }
}

TEST_F(FolderChooserTest, TheTreeListsVisibleFoldersOneLevelAheadOfWhatIsOpen) {
    TfrmViborPapki form(nullptr, true, Drive(), 0);
    form.show();
    // Sorted by name with case ignored; no file, no hidden folder, no "." or "..".
    ASSERT_EQ(TopTexts(form), (QStringList{"a", "Alpha", "Data", "data", "empty"}));
    // Named for screen readers, which meet it first.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(form.tvPapki);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(tree->text(QAccessible::Name), QString::fromUtf8("Папки"));
    QTreeWidgetItem* a = form.tvPapki->topLevelItem(0);
    // "b" is already listed although "a" is closed, so that "a" can show that it opens. The two
    // folders inside "b" are not read yet, hence its count of 0 below.
    ASSERT_EQ(Texts(a), QStringList{"b"});
    QTreeWidgetItem* b = a->child(0);
    EXPECT_EQ(b->childCount(), 0);
    EXPECT_EQ(Child(form.tvPapki->invisibleRootItem(), "empty")->childCount(), 0);

    // Opening "a" lists the folders of "b", one level below it.
    ClickNode(form, a);
    // The click made "a" the current node; Right then opens it, as it is closed.
    QTest::keyClick(form.tvPapki, Qt::Key_Right);
    ASSERT_TRUE(a->isExpanded());
    ASSERT_EQ(Texts(b), (QStringList{"c", "my..dir"}));
    // "c" does hold "d" on disk, but "b" is still closed, so the listing has not gone that far.
    EXPECT_EQ(Child(b, "c")->childCount(), 0);

    // Opening it again lists nothing twice.
    QTest::keyClick(form.tvPapki, Qt::Key_Left);
    // Left closed the node, so this opens it a second time; a fill that did not notice the
    // existing children would give "c" and "my..dir" twice.
    QTest::keyClick(form.tvPapki, Qt::Key_Right);
    EXPECT_EQ(Texts(b), (QStringList{"c", "my..dir"}));
}

TEST_F(FolderChooserTest, TheSelectedFolderIsTheTopItemOfTheShownTree) {
    // Makes f100 to f139; the equal length of the numbers keeps name order and number order the
    // same. After f110 come 29 more folders, enough rows for the tree to scroll it up to the top
    // edge.
    for (int i = 0; i < 40; ++i) {
        fs::create_directories(scratch / ("drive/many/f" + std::to_string(100 + i)));
    }
    TfrmViborPapki form(nullptr, true, Drive("many/f110/"), 0);
    form.show();
    // Positions of rows are read below, so the window must really be on screen with its layout
    // done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(SelectedPath(form), U("many/f110/"));
    QTreeWidgetItem* selected = form.tvPapki->selectedItems().first();
    EXPECT_EQ(form.tvPapki->visualItemRect(selected).top(), 0);
    // The lookup goes by the row at this height, so x = 10 finds the node even though it lies in
    // the indentation left of the text.
    EXPECT_EQ(form.tvPapki->itemAt(QPoint(10, 1)), selected);
}

TEST_F(FolderChooserTest, ThePickedFolderEndsWithASlash) {
    struct Case {
        const char* what;
        QString start;
        const char* click;  // the top-level node clicked, or none
        QString folder;
    };
    const Case cases[] = {
        {"a clicked folder", Drive(), "Alpha", Drive("Alpha/")},
        {"the start folder, selected", Drive("a/b/c/"), nullptr, Drive("a/b/c/")},
        {"nothing selected gives the empty text", Drive(), nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmViborPapki form(nullptr, true, c.start, 0);
        // A null pointer becomes an empty text, which tells the handler below to click no node.
        // The handler holds a reference to it, so it must live until exec() returns.
        const QString clickText = c.click ? U(c.click) : QString();
        // Must be set up before exec(), which does not return until a button has closed the form.
        const OnShow<TfrmViborPapki> answer([&clickText](TfrmViborPapki* shown) {
            if (!clickText.isEmpty()) {
                ClickNode(*shown, Child(shown->tvPapki->invisibleRootItem(),
                                        clickText.toUtf8().constData()));
            }
            QTest::mouseClick(shown->bnVibrat, Qt::LeftButton);
        });
        EXPECT_EQ(form.exec(), QDialog::Accepted);
        // In the last case the constructor had set folder to the drive's root; accepting with
        // nothing selected replaces it by the empty text, so a caller must expect an accepted
        // dialog without a folder.
        EXPECT_EQ(form.folder, c.folder);
    }

    TfrmViborPapki form(nullptr, true, Drive("a/"), 0);
    const OnShow<TfrmViborPapki> cancel(
        [](TfrmViborPapki* shown) { QTest::mouseClick(shown->bnOtmenit, Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
}

TEST_F(FolderChooserTest, AnotherDriveShowsItsOwnFolders) {
    // Hiding the floppies matters for the key count: with them shown, the floppy drive would
    // follow "DATA" and three steps down would end on the RAM disk.
    TfrmViborPapki form(nullptr, true, Drive(), 0);
    form.show();
    form.cbDiskovod->setFocus();
    // The drive after "DATA" in the list is the network folder, then the RAM disk, then the
    // USB stick.
    QTest::keyClick(form.cbDiskovod, Qt::Key_Down);
    QTest::keyClick(form.cbDiskovod, Qt::Key_Down);
    QTest::keyClick(form.cbDiskovod, Qt::Key_Down);
    ASSERT_TRUE(form.cbDiskovod->currentText().endsWith(U("/usb/)")));
    // Changing the entry has to replace the tree's nodes; none of the "DATA" folders may remain.
    ASSERT_EQ(TopTexts(form), QStringList{"stick"});
    const OnShow<TfrmViborPapki> answer([](TfrmViborPapki* shown) {
        ClickNode(*shown, shown->tvPapki->topLevelItem(0));
        QTest::mouseClick(shown->bnVibrat, Qt::LeftButton);
    });
    // The form is already visible; hiding it lets exec() show it anew, which is what the answer
    // waits for.
    form.hide();
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.folder, scratch.Q("usb/stick/"));
}

TEST_F(FolderChooserTest, TheCountdownConfirmsTheSelectedFolderAfterThreeSeconds) {
    TfrmViborPapki form(nullptr, true, Drive("a/b/"), 3);
    // Holds the caption set by the constructor, before the first tick. Three ticks then add one
    // each, which makes the four captions expected below.
    QStringList captions{form.bnVibrat->text()};
    // Connected after the form's own handler, so it sees the caption that the tick left.
    QObject::connect(form.tmAvtovibor, &QTimer::timeout,
                     [&captions, &form] { captions << form.bnVibrat->text(); });
    // The countdown starts in the constructor, not when the form is shown.
    EXPECT_TRUE(form.tmAvtovibor->isActive());
    EXPECT_EQ(form.tmAvtovibor->interval(), 1000);
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(captions,
              (QStringList{U("Выбрать (3)"), U("Выбрать (2)"), U("Выбрать (1)"), U("Выбрать")}));
    // A timer left running would go on ticking after the dialog has closed.
    EXPECT_FALSE(form.tmAvtovibor->isActive());
    EXPECT_EQ(form.folder, Drive("a/b/"));
}

TEST_F(FolderChooserTest, AClickOnTheDriveListOrInTheTreeStopsTheCountdown) {
    for (const bool onDriveList : {true, false}) {
        SCOPED_TRACE(onDriveList ? "drive list" : "tree");
        // Five seconds leave time for the click before the countdown ends by itself. The caption
        // check below needs the first tick, one second after this, to be still ahead.
        TfrmViborPapki form(nullptr, true, Drive("a/"), 5);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(form.tmAvtovibor->isActive());
        ASSERT_EQ(form.bnVibrat->text(), U("Выбрать (5)"));
        if (onDriveList) {
            QTest::mouseClick(form.cbDiskovod, Qt::LeftButton);
            // The click opened the list's popup, which would otherwise stay open over the form.
            form.cbDiskovod->hidePopup();
        } else {
            // The press alone must stop the countdown, without a release. The point lies inside
            // the tree's 272 by 233 pixels, and no check depends on a node being there.
            QTest::mousePress(form.tvPapki->viewport(), Qt::LeftButton, {}, QPoint(200, 200));
        }
        EXPECT_FALSE(form.tmAvtovibor->isActive());
        EXPECT_EQ(form.bnVibrat->text(), U("Выбрать"));
    }
}

TEST_F(FolderChooserTest, TheStartUpInstanceListsEveryDriveAndTheCurrentOne) {
    // The form below gets no start folder, so its drive and tree must come from this current
    // folder.
    const CurrentFolder here(scratch / "floppy/disk1");
    TfrmViborPapki form;
    EXPECT_EQ(form.objectName(), U("frmViborPapki"));
    EXPECT_FALSE(form.isVisible());
    // Unlike an empty start text given to the other constructor, which is completed to the current
    // folder, this form leaves folder empty and selects no node.
    EXPECT_EQ(form.folder, QString());
    // All eight drives, so floppies are not hidden here.
    EXPECT_EQ(form.cbDiskovod->count(), 8);
    // The bracket directly after the word rules out the USB stick, whose entry has its label "USB
    // STICK" in between.
    EXPECT_TRUE(form.cbDiskovod->currentText().startsWith(U("Дискета (")));
    EXPECT_EQ(TopTexts(form), QStringList{"disk1"});
    EXPECT_TRUE(form.tvPapki->selectedItems().isEmpty());
    EXPECT_FALSE(form.tmAvtovibor->isActive());
    EXPECT_EQ(form.bnVibrat->text(), U("Выбрать"));
}

TEST_F(FolderChooserTest, TheFormIsBuiltAsDesignedAndCentredOnTheWorkArea) {
    TfrmViborPapki form(nullptr, true, Drive(), 0);
    EXPECT_EQ(form.windowTitle(), U("Выбор папки"));
    EXPECT_EQ(form.size(), QSize(288, 325));
    // Equal limits mean that the user cannot resize the form, which the fixed control positions
    // below rely on.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    // Centring uses the size with the window frame; form.size() covers the inside alone and would
    // give another position where there is a frame.
    EXPECT_EQ(form.pos(), CentredOnWorkArea(QGuiApplication::primaryScreen()->availableGeometry(),
                                            form.frameGeometry().size()));
    struct Control {
        QWidget* widget;
        const char* name;
        QRect geometry;
    };
    const Control controls[] = {
        {form.cbDiskovod, "cbDiskovod", QRect(8, 8, 273, 21)},
        {form.tvPapki, "tvPapki", QRect(8, 40, 272, 233)},
        {form.bnVibrat, "bnVibrat", QRect(47, 288, 88, 25)},
        {form.bnOtmenit, "bnOtmenit", QRect(151, 288, 88, 25)},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        // The lookup by name must give the very widget that the field points to, which checks the
        // object name and that the form owns the control.
        EXPECT_EQ(form.findChild<QWidget*>(U(c.name)), c.widget);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
    }
    EXPECT_EQ(form.findChild<QTimer*>(U("tmAvtovibor")), form.tmAvtovibor);
    EXPECT_EQ(form.bnVibrat->text(), U("Выбрать"));
    EXPECT_TRUE(form.bnVibrat->isDefault());
    EXPECT_EQ(form.bnOtmenit->text(), U("Отменить"));
    EXPECT_EQ(form.tvPapki->indentation(), 19);

    // The tree has the focus first; Tab goes on to the two buttons, then to the drive list and
    // back to the tree.
    form.show();
    // focusWidget() reports a widget only while a window of the program is active, so the form is
    // made active before the focus is read.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.tvPapki);
    QWidget* const order[] = {form.bnVibrat, form.bnOtmenit, form.cbDiskovod, form.tvPapki};
    for (QWidget* next : order) {
        // Each Tab goes to the widget that has the focus now, so a wrong stop also shifts those
        // after it. The fourth Tab must close the circle at the tree.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

// A folder that may be entered but not listed (permissions --x) has no nodes below it; the walk
// to the start folder stops there instead of looking for the next name at the top of the tree,
// where a folder "a" of the same name stands. Root may list anything, so a child process that runs
// as the unprivileged user "nobody" builds the form (see browse_test_main.cpp).
TEST_F(FolderChooserTest, TheWalkStopsAtAFolderThatCannotBeListed) {
    scratch.MakeFolders({"drive/locked/a"});
    // 0311 gives nobody the right to read the folder, so its names cannot be listed, but leaves
    // the right to enter, so the path "locked/a" can still be reached.
    ASSERT_EQ(chmod((scratch / "drive/locked").c_str(), 0311), 0);
    // The other user must be able to enter the scratch folder itself, or the child would find
    // neither the drive nor the fixture's files.
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    QProcess child;
    // Starts this same test program with a switch. The child is a process of its own and shares no
    // fixture objects, so the mount table, the two other fixture paths and the start folder go
    // along as arguments.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--selected-node-as-user"), scratch.Q("fixture/mounts"),
                 scratch.Q("fixture/sys"), scratch.Q("fixture/by-label"), Drive("locked/a/")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // The selection ends at "locked". A walk that went on from the top level would find the
    // drive's own "a" and print "a/" instead.
    EXPECT_EQ(child.readAllStandardOutput().toStdString(), "locked/\n");
}

}  // namespace
