/*
 * Sends each report to exactly one place: the error log while one is open, otherwise the current
 * presenter, which is standard error until another is set. The log handle and the presenter are
 * shared by the whole process. The log receives the 1251 bytes unchanged, while standard error
 * gets UTF-8.
 */
#include "launch/ReportError.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Codepage.h"
#include "platform/Files.h"

namespace {

platform::FileHandle errorLog = platform::kInvalidFile;

void WriteToStandardError(const char* text, const char* caption) {
    const std::string line = "[" + platform::Cp1251ToUtf8(caption ? caption : "") +
                             "]: " + platform::Cp1251ToUtf8(text ? text : "") + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Built on first use and never left empty, so ReportError can call it without a test.
ErrorPresenter& Presenter() {
    static ErrorPresenter presenter = WriteToStandardError;
    return presenter;
}

}  // namespace

ErrorPresenter SetErrorPresenter(ErrorPresenter presenter) {
    ErrorPresenter previous = Presenter();
    // An empty presenter restores standard error.
    Presenter() = presenter ? std::move(presenter) : ErrorPresenter(WriteToStandardError);
    return previous;
}

void ReportError(const char* text, const char* caption) {
    if (errorLog == platform::kInvalidFile) {
        Presenter()(text ? text : "", caption ? caption : "");
        return;
    }
    std::string line;
    // The 32 is spare room for caption and punctuation; a longer caption just makes the string
    // grow.
    line.reserve(std::strlen(text ? text : "") + 32);
    line += '[';
    line += caption ? caption : "";
    line += "]: ";
    line += text ? text : "";
    line += "\r\n";
    // One write per report; a failed write is ignored and the report is lost.
    (void)platform::WriteAll(errorLog, line.data(), line.size());
}

bool OpenErrorLog(const char* name1251) {
    // An earlier log is closed first, so its handle is not lost; if creation then fails, reports
    // go to the presenter.
    CloseErrorLog();
    errorLog = platform::CreateForWriting(name1251);
    return errorLog != platform::kInvalidFile;
}

void CloseErrorLog() {
    // Makes repeated calls harmless, also when no log was opened.
    if (errorLog != platform::kInvalidFile) {
        platform::CloseFile(errorLog);
        errorLog = platform::kInvalidFile;
    }
}

bool ErrorLogIsOpen() {
    return errorLog != platform::kInvalidFile;
}
