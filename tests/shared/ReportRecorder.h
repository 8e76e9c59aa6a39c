#pragma once
// Records the reports of ReportError instead of showing them, for the lifetime of the object:
// text and caption of each as the 1251 bytes they were reported with, in the order of reporting.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/ReportError.h"
#include "platform/Codepage.h"

namespace testing_shared {

using Message = std::pair<std::string, std::string>;  // text, caption

class ReportRecorder {
  public:
    ReportRecorder()
        : previous_(SetErrorPresenter([this](const char* text, const char* caption) {
              reports_.emplace_back(text, caption);
          })) {}
    ~ReportRecorder() { SetErrorPresenter(previous_); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    // Everything reported since the object was made or last cleared.
    const std::vector<Message>& Reports() const { return reports_; }
    void Clear() { reports_.clear(); }

    // The texts alone, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Message& report : reports_) {
            texts.push_back(report.first);
        }
        return texts;
    }

    // The texts in UTF-8, each on a line of its own, for a failure message.
    std::string Readable() const {
        std::string readable;
        for (const Message& report : reports_) {
            readable += "\n  " + platform::Cp1251ToUtf8(report.first);
        }
        return readable;
    }

    // Expects exactly these texts, byte for byte and in order, each under caption; then clears.
    void ExpectTexts(const std::vector<std::string>& expected, const std::string& caption) {
        EXPECT_EQ(Texts(), expected) << "shown:" << Readable();
        for (const Message& report : reports_) {
            EXPECT_EQ(report.second, caption);
        }
        Clear();
    }
    void ExpectTexts(const std::vector<const char*>& expected, const std::string& caption) {
        ExpectTexts(std::vector<std::string>(expected.begin(), expected.end()), caption);
    }

  private:
    std::vector<Message> reports_;
    ErrorPresenter previous_;
};

}  // namespace testing_shared
