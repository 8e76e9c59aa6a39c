#pragma once
// Helpers of the tests of the browse dialogs: a scratch folder with a tree of folders, a mount
// table fixture that makes parts of that folder the machine's drives, and answerers that act on
// the dialogs and message boxes shown while they live, as the user would.

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Mounts.h"
#include "shared/ScratchFolder.h"

// Lets GoogleTest show texts and lists of texts readably in its failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace testing_browse {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with everything in it at the end, with its entries as
// QStrings and helpers to fill it. Its name has no "." (the characters of mkdtemp are letters and
// digits), which the extension rule of the file dialog looks for in the whole path. Entries are
// named in UTF-8.
class ScratchFolder : public testing_shared::ScratchFolder {
  public:
    ScratchFolder() : testing_shared::ScratchFolder("orvanta-browse-") {}

    QString Q(const std::string& relative = std::string()) const {
        return QString::fromStdString(relative.empty() ? Path() : *this / relative);
    }

    void MakeFolders(std::initializer_list<const char*> relatives) const {
        for (const char* relative : relatives) {
            fs::create_directories(*this / relative);
        }
    }
    void WriteFile(const std::string& relative, const std::string& text = "x") const {
        const fs::path file = *this / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
};

// Points the platform layer at a mount table, a sysfs and a label folder written into scratch;
// the system's own are back when the object ends. Each line of table is one mount.
class MountFixture {
  public:
    MountFixture(const ScratchFolder& scratch, const std::string& table) {
        scratch.WriteFile("fixture/mounts", table);
        // A removable disk sdb with its partition sdb1; the other block devices are fixed.
        scratch.WriteFile("fixture/sys/devices/sdb/removable", "1\n");
        scratch.WriteFile("fixture/sys/devices/sdb/sdb1/partition", "1\n");
        fs::create_directories(scratch / "fixture/sys/class/block");
        fs::create_symlink("../../devices/sdb/sdb1", scratch / "fixture/sys/class/block/sdb1");
        fs::create_directories(scratch / "fixture/by-label");
        fs::create_symlink("../../sdd1", scratch / "fixture/by-label/DATA");
        fs::create_symlink("../../sr0", scratch /
                                            "fixture/by-label/\\xd0\\x94\\xd0\\x98\\xd0"
                                            "\\xa1\\xd0\\x9a");
        fs::create_symlink("../../sdb1", scratch / "fixture/by-label/USB\\x20STICK");
        platform::SetMountTablePath(scratch / "fixture/mounts");
        platform::SetSysfsRoot(scratch / "fixture/sys");
        platform::SetLabelFolder(scratch / "fixture/by-label");
    }
    ~MountFixture() {
        platform::SetMountTablePath("");
        platform::SetSysfsRoot("");
        platform::SetLabelFolder("");
    }
    MountFixture(const MountFixture&) = delete;
    MountFixture& operator=(const MountFixture&) = delete;
};

// While the object lives, hands every dialog of type Dialog that is shown to act, once the
// dialog runs its own event loop; shown counts them.
template <typename Dialog>
class OnShow : public QObject {
  public:
    explicit OnShow(std::function<void(Dialog*)> act) : act_(std::move(act)) {
        qApp->installEventFilter(this);
    }
    ~OnShow() override { qApp->removeEventFilter(this); }
    OnShow(const OnShow&) = delete;
    OnShow& operator=(const OnShow&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<Dialog*>(watched)) {
                ++shown;
                QTimer::singleShot(0, dialog, [this, dialog] { act_(dialog); });
            }
        }
        return false;
    }

    int shown = 0;

  private:
    std::function<void(Dialog*)> act_;
};

// What a message box showed before it was answered.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr;
    QStringList buttonTexts;  // in the order of the buttons' roles
};

// The texts of a message box's buttons, Yes before No.
inline QStringList ButtonTexts(const QMessageBox* box) {
    QStringList texts;
    for (const auto which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok}) {
        if (const QAbstractButton* button = box->button(which)) {
            texts << button->text();
        }
    }
    return texts;
}

// While the object lives, records every message box that is shown and presses answer in it.
class BoxAnswerer : public QObject {
  public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (event->type() == QEvent::Show && box != nullptr) {
            boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                             box->parentWidget(), ButtonTexts(box)});
            const QMessageBox::StandardButton answer = answer_;
            QTimer::singleShot(0, box, [box, answer] {
                QAbstractButton* button = box->button(answer);
                if (button != nullptr) {
                    QTest::mouseClick(button, Qt::LeftButton);
                } else {
                    box->reject();
                }
            });
        }
        return false;
    }

    std::vector<BoxSeen> boxes;

  private:
    QMessageBox::StandardButton answer_;
};

// Sets the process's current folder for the lifetime of the object.
class CurrentFolder {
  public:
    explicit CurrentFolder(const std::string& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~CurrentFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    fs::path previous_;
};

}  // namespace testing_browse
