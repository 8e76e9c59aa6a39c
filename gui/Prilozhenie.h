#pragma once
// The application object of the editor: its title, the message boxes behind ReportError, and the
// standard display of an exception that escapes an event handler or the start of the window.

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/ReportError.h"
#include "foundation/Tansistring.h"
#include "session/LoadAhead.h"

class QMessageBox;

// The toolkit's application object. An exception that escapes an event handler is shown with
// the standard exception display and the message loop goes on, so the user keeps the window and
// the edits in it.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's title: the caption of the standard exception display.
inline constexpr const char* kApplicationTitle = "Orvanta";

// Makes ReportError show every message in a message box with no owner window, the error icon and
// the single OK button.
void InstallMessageBoxPresenter();

// Gives the Yes and No buttons of a question the program's own texts "Да" and "Нет", so that they
// are Russian also where Qt's translations are not installed.
void SetYesNoTexts(QMessageBox& box);

// The standard exception display: a message box with the error icon, the application's title as
// its caption and the exception's message as its text.
void ShowException(const QString& message);

// Runs body and shows an exception that escapes it with ShowException: a std::exception with its
// own message, anything else with an empty one.
void RunGuarded(const std::function<void()>& body);

// What a run does before the application object exists: the arguments taken into the launch
// settings, the mandatory files checked and the error log opened, and then, when all of that
// passed, the files read on a thread of their own while Qt starts.
struct EarlyStart {
    bool prepared = false;             // the arguments passed
    std::vector<HeldReport> reports;   // what taking them reported, for the message boxes
    std::unique_ptr<LoadAhead> ahead;  // the load under way; null when none could be begun
};
EarlyStart StartBeforeQt(const std::vector<TAnsiString>& args);

// Ends the run once the message loop has ended: closes the error log, flushes the standard
// streams and ends the process with code 0 at once, without freeing the windows and the
// parameter tree object by object, which for a large tree takes seconds and changes nothing
// that outlives the process. In builds with a sanitizer it returns instead, so that the caller
// frees everything and the leak check sees a clean end.
void EndRunAtOnce();
