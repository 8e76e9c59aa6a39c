// The "-h:" window id under a Russian locale: the number reader takes the locale's decimal
// comma, and the point becomes a text that is not a number.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/ReportError.h"
#include "launch/CommandLine.h"
#include "platform/Codepage.h"

namespace {

TEST(HostWindowRussian, DecimalSeparatorFollowsTheLocale) {
    std::vector<std::pair<std::string, std::string>> shown;
    const ErrorPresenter previous = SetErrorPresenter(
        [&shown](const char* text, const char* caption) { shown.emplace_back(text, caption); });

    LaunchSettings settings;
    ApplyOption(settings, "-h:12,9");
    EXPECT_EQ(settings.hostWindow, 12u);
    EXPECT_TRUE(shown.empty());

    ApplyOption(settings, "-h:7.5");
    EXPECT_EQ(settings.hostWindow, 12u);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"Строка не содержит цифр между разделителями."_cp, "Ошибка"_cp}}));

    SetErrorPresenter(previous);
}

}  // namespace
