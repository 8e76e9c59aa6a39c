// The entry point of the editor: --help and --version, the command line, then the main form and
// the folder chooser form on the message loop. The exit code is 0 on every path; the results are
// the settings file and, when asked for, the error log.

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ReportError.h"
#include "gui/Faylovyedialogi.h"
#include "gui/Prilozhenie.h"
#include "gui/Tfrmmain.h"
#include "gui/Tfrmviborpapki.h"
#include "launch/CommandLine.h"
#include "platform/Codepage.h"
#include "platform/Display.h"
#include "platform/Files.h"

namespace {

// Qt ends the process when the platform that it tries cannot be had, so the platform is chosen
// here, before the application object exists: Wayland where a compositor's socket is named and
// the plugin is installed, with X11 behind it, else X11 where its server answers. A platform
// that the user set is left to the user. Without any, the reports stay on standard error and
// the window is not started, so the run still ends with code 0.
bool ChoosePlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    if (platform::WaylandSocketExists() &&
        !platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        return true;
    }
    if (platform::XDisplayAnswers()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}

// Answers --help (which wins) and --version wherever they stand, on standard output; the usage
// box for a run without arguments stays as it is. False when neither was given.
bool AnsweredHelpOrVersion(const std::vector<TAnsiString>& args) {
    bool version = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg(args[i].IsEmpty() ? "" : args[i].Data(), args[i].Length());
        if (arg == "--help") {
            std::string usage = platform::Cp1251ToUtf8(UsageText().Data());
            for (std::size_t at; (at = usage.find("\r\n")) != std::string::npos;) {
                usage.erase(at, 1);
            }
            std::fputs(usage.c_str(), stdout);
            std::fputs(
                "\n   --help    - вывести эту справку и выйти\n"
                "   --version - вывести версию программы и выйти\n",
                stdout);
            return true;
        }
        version = version || arg == "--version";
    }
    if (version) {
        std::fputs("orvanta " ORVANTA_VERSION "\n", stdout);
    }
    return version;
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreFileSizeSignal();
    // Taken before Qt removes the options that it knows from argv.
    const std::vector<TAnsiString> args = ArgumentsFromArgv(argc, argv);
    if (AnsweredHelpOrVersion(args)) {
        return 0;
    }

    if (!ChoosePlatform()) {
        if (PrepareLaunch(args)) {
            std::fputs("orvanta: no display to show the editor on\n", stderr);
        }
        CloseErrorLog();
        return 0;
    }

    // The arguments are taken before Qt starts, so that the files can be read meanwhile; what
    // the arguments report waits for the message boxes.
    EarlyStart start = StartBeforeQt(args);

    TApplication application(argc, argv);
    // The standard buttons of the message boxes speak the user's language where Qt's own
    // translations are installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }
    InstallMessageBoxPresenter();
    InstallBrowseDialogs();
    ReportAll(start.reports);

    if (start.prepared) {
        RunGuarded([&start] {
            // The folder chooser is made while the files are still being read: it needs nothing
            // of them, and the main form would otherwise wait for the load before it can be.
            auto folderChooser = std::make_unique<TfrmViborPapki>();
            frmViborPapki = folderChooser.get();
            // The main form takes the tree read meanwhile (reporting what the reading reported)
            // while it is created, before the message loop runs.
            auto mainForm = std::make_unique<TfrmMain>(Launch(), std::move(start.ahead));
            frmMain = mainForm.get();
            mainForm->show();
            QApplication::exec();
            EndRunAtOnce();
            frmViborPapki = nullptr;
            folderChooser.reset();
            frmMain = nullptr;
        });
        frmViborPapki = nullptr;
        frmMain = nullptr;
    }
    CloseErrorLog();
    return 0;
}
