#pragma once
// The one routine through which every error reaches the user: a message presenter (a message box
// in the editor) or, while the error log is open, one line of the log.

#include <functional>
#include <string>
#include <vector>

#include "foundation/Tansistring.h"

// Shows text under caption; both are NUL-terminated 1251 texts. Installed by the program at
// start-up; the default writes "[caption]: text" in UTF-8 to standard error.
using ErrorPresenter = std::function<void(const char* text, const char* caption)>;

// Installs a presenter and returns the previous one. An empty function restores the default.
ErrorPresenter SetErrorPresenter(ErrorPresenter presenter);

// Receives every report as well, after the log or the presenter has taken it. A program without
// a window that must show each message also while the log is open (the checker, which prints
// them to standard error) installs one; by default there is none.
using ErrorEcho = std::function<void(const char* text, const char* caption)>;

// Installs an echo and returns the previous one. An empty function removes the echo.
ErrorEcho SetErrorEcho(ErrorEcho echo);

// Takes every report instead of the log, the presenter and the echo while it is installed: a
// check that must stay unseen learns what a setter would say. Installs one (an empty function
// removes it) and returns the previous one.
using ErrorCapture = std::function<void(const char* text, const char* caption)>;
ErrorCapture SetErrorCapture(ErrorCapture capture);

// A report kept for later (see ReportHold).
struct HeldReport {
    std::string text;
    std::string caption;
};

// While it lives, every report made on the thread that made it goes to `into` instead of the log,
// the presenter, the echo or a capture: work on a thread of its own, which must not show a message
// box, reports through it, and the reports are handed on later by ReportAll, on a thread that may
// show them. Holds nest on a thread; the innermost takes the reports. A report that memory cannot
// be had for is lost.
class ReportHold {
  public:
    explicit ReportHold(std::vector<HeldReport>& into) noexcept;
    ~ReportHold();
    ReportHold(const ReportHold&) = delete;
    ReportHold& operator=(const ReportHold&) = delete;

  private:
    std::vector<HeldReport>* previous;
};

// Reports each of reports in its order, through ReportError.
void ReportAll(const std::vector<HeldReport>& reports);

// Appends "[" + caption + "]: " + text + CR LF to the open error log with one write, or hands the
// message to the presenter when no log is open; then hands it to the echo, when one is installed.
// Never fails towards the caller.
void ReportError(const char* text, const char* caption);

// Creates the log file, or cuts an existing regular file to nothing. A name that is one of
// inputFiles (the files the run reads: the same file, also through another name), a FIFO, a
// device, or a symbolic link that someone else may have planted in a folder open to every user
// (see platform::OpenLogForWriting) is refused and keeps its bytes. When the log cannot be
// opened, nothing is reported and messages keep going to the presenter. Returns whether the log
// is open.
bool OpenErrorLog(const char* name1251, const std::vector<TAnsiString>& inputFiles = {});

// Closes the log if it is open; afterwards messages go to the presenter.
void CloseErrorLog();

bool ErrorLogIsOpen();
