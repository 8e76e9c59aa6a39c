// The main program of the tests of the browse dialogs: the editor's own application object on
// Qt's offscreen platform. Run as
//   browse_dialogs_test --selected-node-as-user MOUNTS SYSFS LABELS START
// it is instead the helper of one folder chooser test: as the unprivileged user "nobody" (when it
// starts as root), it builds a folder chooser for START on the given mount fixture and prints the
// selected node's path below its drive root.

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QList>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstring>

#include "gui/Prilozhenie.h"
#include "gui/Tfrmviborpapki.h"
#include "platform/Mounts.h"

namespace {

// The offscreen platform warns about every window it cannot size by hints; the warning says
// nothing about the program and would bury the test output.
QtMessageHandler defaultHandler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")) ||
        message.contains(QLatin1String("QStandardPaths"))) {
        return;
    }
    defaultHandler(type, context, message);
}

int PrintSelectedNodeAsUser(int argc, char** argv) {
    constexpr gid_t kNobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        std::perror("dropping to nobody");
        return 2;
    }
    TApplication application(argc, argv);
    platform::SetMountTablePath(argv[2]);
    platform::SetSysfsRoot(argv[3]);
    platform::SetLabelFolder(argv[4]);
    const TfrmViborPapki form(nullptr, true, QString::fromLocal8Bit(argv[5]), 0);
    const QList<QTreeWidgetItem*> selected = form.tvPapki->selectedItems();
    QString path;
    for (const QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first(); item;
         item = item->parent()) {
        path.prepend(item->text(0) + QLatin1Char('/'));
    }
    std::printf("%s\n", path.toUtf8().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    defaultHandler = qInstallMessageHandler(FilterMessages);
    if (argc == 6 && std::strcmp(argv[1], "--selected-node-as-user") == 0) {
        return PrintSelectedNodeAsUser(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
