// The main program of the editor window's tests: the editor's own application object on Qt's
// offscreen platform, unless the test run names another platform.

#include <gtest/gtest.h>

#include <QString>

#include "gui/Prilozhenie.h"

namespace {

// The offscreen platform warns about every window it cannot size by hints; the warning says
// nothing about the editor and would bury the test output.
QtMessageHandler defaultHandler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) {
        return;
    }
    defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    defaultHandler = qInstallMessageHandler(FilterMessages);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
