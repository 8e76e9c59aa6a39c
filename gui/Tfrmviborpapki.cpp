#include "gui/Tfrmviborpapki.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

#include "gui/WindowPlacement.h"

TfrmViborPapki* frmViborPapki = nullptr;

namespace {

// Dynamic property on the timer that holds the seconds left, so the count needs no field of its
// own.
constexpr const char* kTagProperty = "Tag";

// Paths cross between std::string and QString as UTF-8 here and in ToOs. The two must stay a
// matching pair, or a name listed from disk would not lead back to the same folder.
QString FromOs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ToOs(const QString& text) {
    return text.toStdString();
}

// The folder names in the order of the tree, as a file manager orders names: case is ignored
// first and decides only between names that are otherwise equal.
QStringList SortedNames(const std::vector<std::string>& names) {
    QStringList sorted;
    for (const std::string& name : names) {
        sorted << FromOs(name);
    }
    // The second comparison gives names that differ only in case a fixed order: "beta", "Alpha",
    // "Beta" becomes "Alpha", "Beta", "beta", since "B" sorts before "b" by code.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return sorted;
}

}  // namespace

// Takes no start folder and no countdown: the timer is built but not started, so the window waits
// for the user.
TfrmViborPapki::TfrmViborPapki(QWidget* parent) : QDialog(parent) {
    BuildForm();
    FormCreate();
}

// BuildForm must come first, as the countdown writes to the button and the timer. The folder must
// be final before FormCreate, which picks the drive and the tree node from it. An empty
// startFolder means the current folder.
TfrmViborPapki::TfrmViborPapki(QWidget* parent, bool hideFloppies, const QString& startFolder,
                               int countdown)
    : QDialog(parent), hideFloppies(hideFloppies) {
    BuildForm();
    savedCaption.clear();
    folder = startFolder;
    if (folder.isEmpty()) {
        folder = FromOs(platform::CurrentFolder());
        if (!folder.endsWith(QLatin1Char('/'))) {
            folder += QLatin1Char('/');
        }
    }
    // The order matters: trimming cuts the text at its slashes, so it needs a path that starts at
    // "/" and has no ".." left in it.
    MakeAbsolute(folder);
    TrimToExisting(folder);
    // A countdown below 0 would never reach 0 and never confirm; it counts as none.
    if (countdown > 0) {
        // The plain caption is kept because each tick rebuilds the text from it. With a countdown
        // of 3 the button first gets " (3)" added, and the choice is confirmed on the third tick.
        savedCaption = bnVibrat->text();
        bnVibrat->setText(savedCaption + QLatin1String(" (") + QString::number(countdown) +
                          QLatin1Char(')'));
        tmAvtovibor->setProperty(kTagProperty, countdown);
        tmAvtovibor->start();
    }
    FormCreate();
}

TfrmViborPapki::~TfrmViborPapki() = default;

void TfrmViborPapki::BuildForm() {
    setObjectName(QStringLiteral("frmViborPapki"));
    setWindowTitle(QString::fromUtf8("Выбор папки"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(11);
    setFont(formFont);
    setFixedSize(288, 325);

    tvPapki = new QTreeWidget(this);
    tvPapki->setObjectName(QStringLiteral("tvPapki"));
    tvPapki->setAccessibleName(QString::fromUtf8("Папки"));
    tvPapki->setGeometry(8, 40, 272, 233);
    tvPapki->setHeaderHidden(true);
    tvPapki->setColumnCount(1);
    tvPapki->setIndentation(19);
    tvPapki->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible while the buttons or the drive list have the focus.
    QPalette treePalette = tvPapki->palette();
    treePalette.setBrush(QPalette::Inactive, QPalette::Highlight,
                         treePalette.brush(QPalette::Active, QPalette::Highlight));
    treePalette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.brush(QPalette::Active, QPalette::HighlightedText));
    tvPapki->setPalette(treePalette);

    bnVibrat = new QPushButton(QString::fromUtf8("Выбрать"), this);
    bnVibrat->setObjectName(QStringLiteral("bnVibrat"));
    bnVibrat->setGeometry(47, 288, 88, 25);
    bnVibrat->setDefault(true);

    bnOtmenit = new QPushButton(QString::fromUtf8("Отменить"), this);
    bnOtmenit->setObjectName(QStringLiteral("bnOtmenit"));
    bnOtmenit->setGeometry(151, 288, 88, 25);

    // Created last: the focus order follows the order of creation, so the tree comes first,
    // then the two buttons, then the drive list.
    cbDiskovod = new QComboBox(this);
    cbDiskovod->setObjectName(QStringLiteral("cbDiskovod"));
    cbDiskovod->setEditable(false);
    cbDiskovod->setGeometry(8, 8, 273, 21);

    tmAvtovibor = new QTimer(this);
    tmAvtovibor->setObjectName(QStringLiteral("tmAvtovibor"));
    tmAvtovibor->setInterval(1000);
    tmAvtovibor->setProperty(kTagProperty, 0);

    connect(cbDiskovod, &QComboBox::currentIndexChanged, this, [this] { cbDiskovodChange(); });
    // A drive picked from the list, with the mouse or the keyboard, is the user taking over.
    connect(cbDiskovod, &QComboBox::activated, this, [this] { StopCountdown(); });
    cbDiskovod->installEventFilter(this);
    tvPapki->viewport()->installEventFilter(this);
    connect(tvPapki, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { tvPapkiExpanded(node); });
    connect(bnVibrat, &QPushButton::clicked, this, [this] { bnVibratClick(); });
    connect(bnOtmenit, &QPushButton::clicked, this, &QDialog::reject);
    connect(tmAvtovibor, &QTimer::timeout, this, [this] { tmAvtoviborTimer(); });
}

bool TfrmViborPapki::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == cbDiskovod || watched == tvPapki->viewport())) {
        StopCountdown();
    }
    // The press is only observed: the base class decides the return value, so the click still
    // reaches the widget.
    return QDialog::eventFilter(watched, event);
}

void TfrmViborPapki::FormCreate() {
    CentreOnWorkArea(this);
    // Once shown, the window is centred again by its outer rectangle, frame included.
    CentreByOuterRect(this, WorkArea);
    mounts = platform::MountedFileSystems();
    // A chroot's or a container's mount table may lack the root. The root file system is there
    // all the same, so it stands in as a fixed drive: every absolute path then has a drive, and
    // the chooser never opens with an empty list and tree.
    if (platform::MountHolding(mounts, "/") < 0) {
        platform::MountedFileSystem root;
        root.mountPath = "/";
        mounts.insert(mounts.begin(), root);
    }
    drives = DriveMask();
    const QSignalBlocker blocker(cbDiskovod);
    cbDiskovod->clear();
    for (int i = 0; i < DriveCount(); ++i) {
        cbDiskovod->addItem(DriveEntryText(i));
    }
    const int index = DriveIndex(folder);
    cbDiskovod->setCurrentIndex(index < DriveCount() ? index : -1);
    FillTree();
    SelectFolder(folder);
}

// Drops pseudo file systems, and floppies when hideFloppies is set. The full set stays in mounts,
// because DriveIndex needs the hidden entries too.
std::vector<platform::MountedFileSystem> TfrmViborPapki::DriveMask() const {
    std::vector<platform::MountedFileSystem> listed;
    for (const platform::MountedFileSystem& mount : mounts) {
        if (!mount.pseudo && !(hideFloppies && mount.floppy)) {
            listed.push_back(mount);
        }
    }
    return listed;
}

int TfrmViborPapki::DriveCount() const {
    return static_cast<int>(drives.size());
}

// The root path of a listed drive, or an empty string for an index out of range, such as -1 when
// nothing is selected. Callers append folder names directly to it, so they count on a closing
// slash.
QString TfrmViborPapki::DriveLetter(int i) const {
    if (i < 0 || i >= DriveCount()) {
        return {};
    }
    return FromOs(platform::DriveRoot(drives[static_cast<std::size_t>(i)]));
}

int TfrmViborPapki::DriveIndex(const QString& path) const {
    const std::string where = path.isEmpty() ? platform::CurrentFolder() : ToOs(path);
    // The lookup goes through all mounts, not just the listed ones. A path held by a hidden mount
    // is therefore reported as not listed, instead of being credited to a listed drive further up.
    const int holder = platform::MountHolding(mounts, where);
    if (holder < 0) {
        return DriveCount();
    }
    const std::string& mountPath = mounts[static_cast<std::size_t>(holder)].mountPath;
    for (int i = 0; i < DriveCount(); ++i) {
        if (drives[static_cast<std::size_t>(i)].mountPath == mountPath) {
            return i;
        }
    }
    return DriveCount();
}

// Builds the type, the label in quotes if there is one, and the root in brackets, for example:
// Жёсткий диск "DATA" (/mnt/data/).
QString TfrmViborPapki::DriveEntryText(int i) const {
    if (i < 0 || i >= DriveCount()) {
        return {};
    }
    const QString root = DriveLetter(i);
    QString entry;
    switch (platform::TypeOfDrive(drives[static_cast<std::size_t>(i)])) {
        case platform::DriveType::Removable:
            entry = QString::fromUtf8("Дискета");
            break;
        case platform::DriveType::Fixed:
            entry = QString::fromUtf8("Жёсткий диск");
            break;
        case platform::DriveType::Network:
            entry = QString::fromUtf8("Сетевая папка");
            break;
        case platform::DriveType::Optical:
            entry = QString::fromUtf8("Оптический диск");
            break;
        case platform::DriveType::Ram:
            entry = QString::fromUtf8("Оперативная память");
            break;
    }
    const QString label = VolumeLabel(root);
    if (!label.isEmpty()) {
        entry += QLatin1String(" \"") + label + QLatin1Char('"');
    }
    return entry + QLatin1String(" (") + root + QLatin1Char(')');
}

QString TfrmViborPapki::VolumeLabel(const QString& root) const {
    for (const platform::MountedFileSystem& drive : drives) {
        if (FromOs(platform::DriveRoot(drive)) == root) {
            return FromOs(platform::VolumeLabel(drive));
        }
    }
    return {};
}

// Linux path rules: "." names the folder itself and each ".." one step up (never above "/"), as
// whole names only, so that a folder such as "my..dir" keeps its name.
void TfrmViborPapki::MakeAbsolute(QString& path) {
    // Works on the text alone, without asking the file system, so ".." after a symbolic link
    // returns to the folder that contains the link. For example, "/a/./b/../c/" becomes "/a/c/",
    // and repeated slashes collapse because empty parts are skipped.
    QString full = path;
    if (!full.startsWith(QLatin1Char('/'))) {
        full = FromOs(platform::CurrentFolder()) + QLatin1Char('/') + full;
    }
    const bool endsAsFolder = full.endsWith(QLatin1Char('/'));
    QStringList names;
    for (const QString& name : full.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String(".")) {
            continue;
        }
        if (name == QLatin1String("..")) {
            if (!names.isEmpty()) {
                names.removeLast();
            }
            continue;
        }
        names << name;
    }
    path = QLatin1Char('/') + names.join(QLatin1Char('/'));
    // A closing slash is kept, except for the root, which is already "/" and would become "//".
    if (endsAsFolder && !names.isEmpty()) {
        path += QLatin1Char('/');
    }
}

// Shortens the path to its deepest existing folder, always with a closing slash. If "/home/user/"
// exists, "/home/user/old/x" is tested as "/home/user/old/x/", then "/home/user/old/", and ends as
// "/home/user/". If not even the first slash names a folder, the path becomes empty.
void TfrmViborPapki::TrimToExisting(QString& path) {
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path.at(i) == QLatin1Char('/') && platform::IsFolder(ToOs(path.left(i + 1)))) {
            path.truncate(i + 1);
            return;
        }
    }
    path.clear();
}

// Loads two levels, the top folders and their direct subfolders, so that a top node with something
// below it can be expanded at once.
void TfrmViborPapki::FillTree() {
    tvPapki->clear();
    const int selected = cbDiskovod->currentIndex();
    if (selected < 0 || selected >= DriveCount()) {
        return;
    }
    const QString root = DriveLetter(selected);
    // The nodes are added in the order of their names, so that the tree is sorted at once and
    // the positions that SelectFolder scrolls to stay valid.
    for (const QString& name : SortedNames(platform::VisibleSubfolders(ToOs(root)))) {
        auto* node = new QTreeWidgetItem(tvPapki, QStringList(name));
        AddSubfolders(node, root + name + QLatin1Char('/'));
    }
}

void TfrmViborPapki::AddSubfolders(QTreeWidgetItem* node, const QString& path) {
    for (const QString& name : SortedNames(platform::VisibleSubfolders(ToOs(path)))) {
        // Constructing the item with a parent inserts it and hands over ownership, so the pointer
        // need not be kept.
        new QTreeWidgetItem(node, QStringList(name));
    }
}

// The children of the opened node are already there; this adds their children, keeping the tree
// one level ahead. Nodes that already have children are skipped, so opening a node again adds no
// duplicates.
void TfrmViborPapki::tvPapkiExpanded(QTreeWidgetItem* node) {
    const QString path = NodePath(node);
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        if (child->childCount() == 0) {
            AddSubfolders(child, path + child->text(0) + QLatin1Char('/'));
        }
    }
}

// Climbs from the node to the top, putting each name in front, then adds the drive root: "user"
// under "home" on "/" gives "/home/user/". The result is right only while the tree shows the drive
// selected in the list.
QString TfrmViborPapki::NodePath(const QTreeWidgetItem* node) const {
    if (node == nullptr) {
        return {};
    }
    QString path;
    for (const QTreeWidgetItem* item = node; item != nullptr; item = item->parent()) {
        path.prepend(item->text(0) + QLatin1Char('/'));
    }
    return DriveLetter(cbDiskovod->currentIndex()) + path;
}

// Walks down the tree name by name and selects each match, so if a name is missing the deepest
// folder found stays selected. For root "/" and path "/home/user/", rest goes from "home/user/" to
// "user/" to empty. A path outside the selected drive changes nothing.
void TfrmViborPapki::SelectFolder(const QString& path) {
    const QString root = DriveLetter(cbDiskovod->currentIndex());
    if (root.isEmpty() || !path.startsWith(root)) {
        return;
    }
    QString rest = path.mid(root.size());
    QTreeWidgetItem* parent = nullptr;  // the level searched: the children of parent, or the top
    while (!rest.isEmpty()) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString name = slash < 0 ? rest : rest.left(slash);
        rest = slash < 0 ? QString() : rest.mid(slash + 1);
        const int count = parent ? parent->childCount() : tvPapki->topLevelItemCount();
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < count && found == nullptr; ++i) {
            QTreeWidgetItem* candidate = parent ? parent->child(i) : tvPapki->topLevelItem(i);
            if (candidate->text(0) == name) {
                found = candidate;
            }
        }
        if (found == nullptr) {
            return;
        }
        tvPapki->setCurrentItem(found);
        tvPapki->scrollToItem(found, QAbstractItemView::PositionAtTop);
        if (!rest.isEmpty()) {
            // This runs tvPapkiExpanded before the call returns, which loads the children of the
            // next level. Without it the next folder found would have no children and the walk
            // would end there.
            found->setExpanded(true);
        }
        // A folder whose subfolders could not be listed ends the walk: the names that follow
        // belong below it, not at the top of the tree.
        if (found->childCount() == 0) {
            return;
        }
        parent = found;
    }
}

void TfrmViborPapki::bnVibratClick() {
    const QList<QTreeWidgetItem*> selected = tvPapki->selectedItems();
    // With nothing selected the dialog is still accepted but folder is empty, so callers must
    // allow for an empty path.
    folder = selected.isEmpty() ? QString() : NodePath(selected.first());
    accept();
}

void TfrmViborPapki::cbDiskovodChange() {
    FillTree();
}

void TfrmViborPapki::StopCountdown() {
    // The check matters because savedCaption is empty when no countdown was started; restoring it
    // then would blank the button.
    if (tmAvtovibor->isActive()) {
        tmAvtovibor->stop();
        bnVibrat->setText(savedCaption);
    }
}

void TfrmViborPapki::tmAvtoviborTimer() {
    int remaining = tmAvtovibor->property(kTagProperty).toInt();
    if (remaining > 0) {
        --remaining;
    }
    bnVibrat->setText(savedCaption + QLatin1String(" (") + QString::number(remaining) +
                      QLatin1Char(')'));
    tmAvtovibor->setProperty(kTagProperty, remaining);
    // The timer is stopped and the plain caption restored before confirming, so no further tick
    // can confirm again. The path taken is that of the node selected at this moment.
    if (remaining == 0) {
        tmAvtovibor->stop();
        bnVibrat->setText(savedCaption);
        bnVibratClick();
    }
}
