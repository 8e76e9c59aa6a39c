#include "foundation/ReportError.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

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

ErrorPresenter& Presenter() {
    static ErrorPresenter presenter = WriteToStandardError;
    return presenter;
}

ErrorEcho& Echo() {
    static ErrorEcho echo;
    return echo;
}

// The log line or the presenter; the echo comes after either.
void Deliver(const char* text, const char* caption) {
    if (errorLog == platform::kInvalidFile) {
        Presenter()(text, caption);
        return;
    }
    std::string line;
    line.reserve(std::strlen(text) + 32);
    line += '[';
    line += caption;
    line += "]: ";
    line += text;
    line += "\r\n";
    // One write per report; a failed write is ignored and the report is lost.
    (void)platform::WriteAll(errorLog, line.data(), line.size());
}

}  // namespace

ErrorPresenter SetErrorPresenter(ErrorPresenter presenter) {
    ErrorPresenter previous = Presenter();
    Presenter() = presenter ? std::move(presenter) : ErrorPresenter(WriteToStandardError);
    return previous;
}

void ReportError(const char* text, const char* caption) {
    text = text ? text : "";
    caption = caption ? caption : "";
    Deliver(text, caption);
    if (Echo()) {
        Echo()(text, caption);
    }
}

ErrorEcho SetErrorEcho(ErrorEcho echo) {
    ErrorEcho previous = std::move(Echo());
    Echo() = std::move(echo);
    return previous;
}

bool OpenErrorLog(const char* name1251) {
    CloseErrorLog();
    errorLog = platform::CreateForWriting(name1251).Value();
    return errorLog != platform::kInvalidFile;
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
