#include "foundation/ReportError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Codepage.h"
#include "platform/Files.h"

namespace {

platform::FileHandle errorLog = platform::kInvalidFile;

void WriteToStandardError(const char* text, const char* caption) {
    // Converted to UTF-8 here, whereas the log line keeps the caller's bytes.
    const std::string line = "[" + platform::Cp1251ToUtf8(caption ? caption : "") +
                             "]: " + platform::Cp1251ToUtf8(text ? text : "") + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

ErrorPresenter& Presenter() {
    static ErrorPresenter presenter = WriteToStandardError;
    return presenter;
}

ErrorEcho& Echo() {
    static ErrorEcho echo;
    return echo;
}

// The reports of this thread go here while a ReportHold lives on it.
thread_local std::vector<HeldReport>* held = nullptr;

ErrorCapture& Capture() {
    static ErrorCapture capture;
    return capture;
}

// The log line or the presenter; the echo comes after either.
void Deliver(const char* text, const char* caption) {
    if (errorLog == platform::kInvalidFile) {
        Presenter()(text, caption);
        return;
    }
    std::string line;
    // Brackets, colon, space and line end take 6 of the 32 bytes, leaving 26 for the caption
    // before the string must grow.
    line.reserve(std::strlen(text) + 32);
    line += '[';
    line += caption;
    line += "]: ";
    line += text;
    line += "\r\n";
    // One write per report; a failed write is ignored and the report is lost.
    (void)platform::WriteAll(errorLog, line.data(), line.size());
}

// True when the open file is one of the named files (the same inode on the same device), or
// when that cannot be told because the open file itself cannot be looked at. A name that
// reaches no file is none of them.
bool IsOneOf(platform::FileHandle file, const std::vector<TAnsiString>& names) {
    const platform::Result<platform::FileInfo> opened = platform::StatFile(file);
    if (!opened) {
        return true;
    }
    return std::any_of(names.begin(), names.end(), [&](const TAnsiString& name) {
        if (name.IsEmpty()) {
            return false;
        }
        const platform::Result<platform::FileInfo> named = platform::StatTarget(name.Data());
        return named && named->device == opened->device && named->inode == opened->inode;
    });
}

}  // namespace

ErrorPresenter SetErrorPresenter(ErrorPresenter presenter) {
    ErrorPresenter previous = Presenter();
    // An empty presenter restores the standard error writer, so Deliver always has a target to
    // call.
    Presenter() = presenter ? std::move(presenter) : ErrorPresenter(WriteToStandardError);
    return previous;
}

void ReportError(const char* text, const char* caption) {
    text = text ? text : "";
    caption = caption ? caption : "";
    if (held != nullptr) {
        try {
            held->push_back({text, caption});
        } catch (...) {
            // Without memory for it the report is lost, as a failed log write loses it.
        }
        return;
    }
    if (Capture()) {
        Capture()(text, caption);
        return;
    }
    Deliver(text, caption);
    if (Echo()) {
        Echo()(text, caption);
    }
}

ReportHold::ReportHold(std::vector<HeldReport>& into) noexcept : previous(held) {
    held = &into;
}

ReportHold::~ReportHold() {
    held = previous;
}

void ReportAll(const std::vector<HeldReport>& reports) {
    for (const HeldReport& report : reports) {
        ReportError(report.text.c_str(), report.caption.c_str());
    }
}

ErrorEcho SetErrorEcho(ErrorEcho echo) {
    ErrorEcho previous = std::move(Echo());
    Echo() = std::move(echo);
    return previous;
}

ErrorCapture SetErrorCapture(ErrorCapture capture) {
    ErrorCapture previous = std::move(Capture());
    Capture() = std::move(capture);
    return previous;
}

bool OpenErrorLog(const char* name1251, const std::vector<TAnsiString>& inputFiles) {
    CloseErrorLog();
    const platform::FileResult log = platform::OpenLogForWriting(name1251);
    if (!log) {
        return false;
    }
    // The log is cut only once it is known to be none of the files that the run reads.
    if (IsOneOf(*log, inputFiles) || !platform::TruncateFile(*log, 0)) {
        (void)platform::CloseFile(*log);  // nothing was written to it
        return false;
    }
    errorLog = *log;
    return true;
}

void CloseErrorLog() {
    if (errorLog != platform::kInvalidFile) {
        (void)platform::CloseFile(errorLog);  // a late error has nowhere left to be reported
        errorLog = platform::kInvalidFile;
    }
}

bool ErrorLogIsOpen() {
    return errorLog != platform::kInvalidFile;
}
