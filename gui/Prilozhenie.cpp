#include "gui/Prilozhenie.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "foundation/ReportError.h"
#include "gui/Kodirovka.h"
#include "gui/WindowPlacement.h"
#include "launch/CommandLine.h"
#include "platform/Codepage.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name, not the display name: Qt would append a display name to every window title.
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // A static library keeps its resources only when something names them.
    Q_INIT_RESOURCE(orvanta);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/orvanta-48.png"));
    icon.addFile(QStringLiteral(":/icons/orvanta-256.png"));
    setWindowIcon(icon);
    // The Wayland app_id, by which a shell finds orvanta.desktop and its icon.
    setDesktopFileName(QStringLiteral("orvanta"));
}

namespace {

// Shows the exception being handled; called only from inside a catch block.
void ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(QString());
    }
}

}  // namespace

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

namespace {

// A message box without an owner. Qt makes such a box transient for its hidden group leader,
// and while no window of the program is on screen (as during loading) a window manager may then
// map it without the keyboard focus (openbox does); the box asks for the focus once it is shown.
class OwnerlessMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

    void setVisible(bool visible) override {
        QMessageBox::setVisible(visible);
        if (visible) {
            activateWindow();
        }
    }
};

}  // namespace

void InstallMessageBoxPresenter() {
    SetErrorPresenter([](const char* text, const char* caption) {
        OwnerlessMessageBox box(QMessageBox::Critical, FromCp1251(caption), FromCp1251(text),
                                QMessageBox::Ok);
        OwnByEditorWhereUnplaced(&box);
        box.exec();
    });
}

void SetYesNoTexts(QMessageBox& box) {
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
        yes->setText(FromCp1251("Да"_cp));
    }
    if (QAbstractButton* no = box.button(QMessageBox::No)) {
        no->setText(FromCp1251("Нет"_cp));
    }
}

void ShowException(const QString& message) {
    OwnerlessMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                            QMessageBox::Ok);
    OwnByEditorWhereUnplaced(&box);
    box.exec();
}

void RunGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        ShowCurrentException();
    }
}

namespace {

#ifdef ORVANTA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

EarlyStart StartBeforeQt(const std::vector<TAnsiString>& args) {
    EarlyStart start;
    {
        const ReportHold hold(start.reports);
        start.prepared = PrepareLaunch(args);
    }
    if (start.prepared) {
        start.ahead = LoadAhead::Start(Launch());
    }
    return start;
}

void EndRunAtOnce() {
    CloseErrorLog();
    std::fflush(nullptr);
    if constexpr (!kSanitized) {
        // Every file of the run has been written and closed: the settings file by its save, the
        // log just now. What is left is memory and the display connection, which end with the
        // process.
        std::_Exit(0);
    }
}
