#pragma once
// The folder chooser dialog, with which the "..." buttons of folder parameters pick a folder: the
// drives of the machine (its mounted file systems) above a tree of the folders of the chosen
// drive, filled one level ahead of what the user has opened. It can count down and confirm by
// itself. The entry point creates one instance after the main form.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "platform/Mounts.h"

class QComboBox;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmViborPapki : public QDialog {
    Q_OBJECT

  public:
    // The form of the start-up instance: no start folder, every drive, no countdown.
    explicit TfrmViborPapki(QWidget* parent = nullptr);
    // A chooser that opens at startFolder (completed to an absolute path and shortened to its
    // deepest existing folder; empty: the current folder) and, for a countdown above 0, confirms
    // by itself after that many seconds. hideFloppies leaves the floppy drives out.
    TfrmViborPapki(QWidget* parent, bool hideFloppies, const QString& startFolder, int countdown);
    ~TfrmViborPapki() override;

    // In: the start folder; out, after "Выбрать": the chosen folder with a final "/", or the
    // empty text when no folder was selected.
    QString folder;

    QComboBox* cbDiskovod = nullptr;
    QTreeWidget* tvPapki = nullptr;
    QPushButton* bnVibrat = nullptr;
    QPushButton* bnOtmenit = nullptr;
    QTimer* tmAvtovibor = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildForm();
    void FormCreate();

    // The drives of the list, taken from the mount table that FormCreate read: every mounted
    // file system that is no kernel interface, without the floppies when hideFloppies is set.
    std::vector<platform::MountedFileSystem> DriveMask() const;
    int DriveCount() const;
    // The root of the i-th drive of the list, with a final "/"; empty past the end.
    QString DriveLetter(int i) const;
    // The position in the list of the drive that holds path (the current folder for an empty
    // path); DriveCount() when that drive is not in the list.
    int DriveIndex(const QString& path) const;
    QString DriveEntryText(int i) const;
    QString VolumeLabel(const QString& root) const;

    static void MakeAbsolute(QString& path);
    static void TrimToExisting(QString& path);

    void FillTree();
    void AddSubfolders(QTreeWidgetItem* node, const QString& path);
    void tvPapkiExpanded(QTreeWidgetItem* node);
    QString NodePath(const QTreeWidgetItem* node) const;
    void SelectFolder(const QString& path);

    void bnVibratClick();
    void cbDiskovodChange();
    void StopCountdown();
    void tmAvtoviborTimer();

    bool hideFloppies = false;
    QString savedCaption;
    // The mount table as FormCreate read it, and the drives of the list taken from it: an item of
    // the drive list keeps meaning the drive it shows, even when file systems are mounted or
    // unmounted while the dialog is open.
    std::vector<platform::MountedFileSystem> mounts;
    std::vector<platform::MountedFileSystem> drives;
};

// The form created at start-up, after the main form.
extern TfrmViborPapki* frmViborPapki;
