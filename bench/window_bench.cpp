// The editor window on the example files and on generated input of 100,000 and 1,000,000 keys,
// beside the window-less load of the same files: the time from the start to the window on screen,
// the peak memory then, one step forward and one up, and the time from "Отмена" to the end of the
// process. Prints the ratios against the goals:
//   - the window on a large set within 2x of (the window-less load of it + the window on
//   examples/);
//   - its peak memory within the window-less peak + 2x the peak of the window on examples/;
//   - "Отмена" to the end of the process under 1 s + 2x the figure on examples/.
//
// Usage (on an X server, e.g. xvfb-run): window_bench [--repeat N] [--small-only]
//
// Every run is a forked child that does what the editor's entry point does, from the application
// object to the end of the process; the parent takes the time of the end when it reaps the child.
// "Start" is the moment the child begins, with the libraries already loaded.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "gui/Prilozhenie.h"
#include "gui/Tfrmmain.h"
#include "gui/Tfrmviborpapki.h"
#include "launch/CommandLine.h"
#include "launch/Zagruzka.h"

#ifndef ORVANTA_GEN_INI
#define ORVANTA_GEN_INI ""
#endif
#ifndef ORVANTA_EXAMPLES
#define ORVANTA_EXAMPLES ""
#endif

namespace {

using bench::Mb;
using bench::StatusKb;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a child sends back. A field is negative when that step could not be measured.
struct Figures {
    bool ok = false;
    double shown = -1;      // start to window on screen (or to the end of the load)
    long peakKb = -1;       // VmHWM at that moment
    double forward = -1;    // one step forward, until the new view has been handled
    double up = -1;         // one step up
    double clickedAt = -1;  // the moment of the click on "Отмена"
    double cancel = -1;     // filled in by the parent: click to the end of the process
};

std::vector<std::string> Options(const std::string& folder) {
    std::vector<std::string> options = {"orvanta", "-si:" + folder + "/StartUp.ini",
                                        "-pi:" + folder + "/Parameters.ini",
                                        "-vi:" + folder + "/Values.ini"};
    if (std::filesystem::exists(folder + "/Descriptions.ini")) {
        options.push_back("-di:" + folder + "/Descriptions.ini");
    }
    return options;
}

// The options as a command line's argument pointers, ended by a null one.
std::vector<const char*> Pointers(const std::vector<std::string>& options) {
    std::vector<const char*> argv;
    for (const std::string& option : options) {
        argv.push_back(option.c_str());
    }
    argv.push_back(nullptr);
    return argv;
}

// Handles the events that are due, as the message loop would between two user actions.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Presses a navigation button after the group list has been set to the entry of another group
// than the current one (for forward), and times it.
double TimeStep(TfrmMain& form, bool forward) {
    auto* list = form.findChild<QComboBox*>(QStringLiteral("cbGruppa"));
    auto* button = form.findChild<QToolButton*>(QLatin1String(forward ? "bnVpered" : "bnVverh"));
    if (list == nullptr || button == nullptr) {
        return -1;
    }
    if (forward) {
        // The first entry below the current group's own: its first sub-group.
        const int target = list->currentIndex() + 1;
        if (target >= list->count()) {
            return -1;
        }
        list->setCurrentIndex(target);
        emit list->activated(target);
    }
    if (!button->isEnabled()) {
        return -1;
    }
    const double t0 = Now();
    button->click();
    Settle();
    return Now() - t0;
}

Figures WindowRun(const std::string& folder, int writeFd) {
    const double start = Now();
    Figures figures;
    const std::vector<std::string> options = Options(folder);
    std::vector<const char*> argv = Pointers(options);
    int argc = static_cast<int>(options.size());
    const std::vector<TAnsiString> args = ArgumentsFromArgv(argc, argv.data());
    TApplication application(argc, const_cast<char**>(argv.data()));
    SetErrorPresenter([](const char*, const char*) {});
    if (!PrepareLaunch(args)) {
        return figures;
    }
    auto form = std::make_unique<TfrmMain>(Launch());
    frmMain = form.get();
    auto chooser = std::make_unique<TfrmViborPapki>();
    frmViborPapki = chooser.get();
    form->show();
    const double deadline = Now() + 120;
    while ((form->windowHandle() == nullptr || !form->windowHandle()->isExposed()) &&
           Now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Settle();
    figures.shown = Now() - start;
    figures.peakKb = StatusKb("VmHWM");
    figures.ok = form->windowHandle() != nullptr && form->windowHandle()->isExposed();
    figures.forward = TimeStep(*form, true);
    figures.up = TimeStep(*form, false);

    QTimer::singleShot(0, form.get(), [&figures, &form, writeFd] {
        auto* cancel = form->findChild<QWidget*>(QStringLiteral("bnOtmena"));
        figures.clickedAt = Now();
        const bool sent =
            write(writeFd, &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        if (!sent || cancel == nullptr) {
            std::_Exit(1);
        }
        static_cast<QAbstractButton*>(cancel)->click();
    });
    QApplication::exec();
    EndRunAtOnce();
    // Only builds with a sanitizer get here.
    frmViborPapki = nullptr;
    chooser.reset();
    frmMain = nullptr;
    form.reset();
    std::exit(0);
}

Figures LoadRun(const std::string& folder) {
    const double start = Now();
    Figures figures;
    const std::vector<std::string> options = Options(folder);
    const std::vector<const char*> argv = Pointers(options);
    LaunchSettings settings;
    ParseArguments(settings, ArgumentsFromArgv(static_cast<int>(options.size()), argv.data()));
    ReadingState state;
    figures.ok = LoadFiles(state, settings);
    figures.shown = Now() - start;
    figures.peakKb = StatusKb("VmHWM");
    return figures;
}

// Runs one child; a window child reports before it is cancelled, a load child when it is done.
Figures RunChild(const std::string& folder, bool window) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    // The child flushes what it inherited of the parent's buffers when it ends.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (window) {
            WindowRun(folder, fds[1]);
            std::_Exit(1);
        }
        const Figures figures = LoadRun(folder);
        const bool sent =
            write(fds[1], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        std::_Exit(sent ? 0 : 1);
    }
    close(fds[1]);
    Figures figures;
    if (pid < 0 || read(fds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) {
        figures = Figures{};
    }
    close(fds[0]);
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        const double ended = Now();
        if (figures.clickedAt > 0) {
            figures.cancel = ended - figures.clickedAt;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            figures.ok = false;
        }
    }
    return figures;
}

// The fastest of several runs, by the time to the window (or the load).
Figures Best(const std::string& folder, bool window, int repeat) {
    Figures best;
    for (int i = 0; i < repeat; ++i) {
        const Figures f = RunChild(folder, window);
        if (f.ok && (!best.ok || f.shown < best.shown)) {
            best = f;
        }
    }
    return best;
}

struct SetFigures {
    std::string name;
    Figures load;
    Figures window;
};

void PrintSet(const SetFigures& s) {
    std::printf("\n%s\n", s.name.c_str());
    if (!s.load.ok) {
        std::printf("  window-less load      FAILED\n");
    } else {
        std::printf("  window-less load      %8.3f s   peak %7.1f MB\n", s.load.shown,
                    Mb(s.load.peakKb));
    }
    if (!s.window.ok) {
        std::printf("  window                FAILED\n");
        return;
    }
    std::printf("  window shown          %8.3f s   peak %7.1f MB\n", s.window.shown,
                Mb(s.window.peakKb));
    const auto step = [](const char* name, double seconds) {
        if (seconds < 0) {
            std::printf("  %-21s      n/a (no group to go to)\n", name);
        } else {
            std::printf("  %-21s %8.3f s\n", name, seconds);
        }
    };
    step("one step forward", s.window.forward);
    step("one step up", s.window.up);
    std::printf("  Отмена to the end     %8.3f s\n", s.window.cancel);
}

void PrintGoals(const SetFigures& big, const SetFigures& examples) {
    if (!big.load.ok || !big.window.ok || !examples.window.ok) {
        return;
    }
    const auto verdict = [](bool met) { return met ? "met" : "missed"; };
    const double timeBase = big.load.shown + examples.window.shown;
    const double timeRatio = big.window.shown / timeBase;
    std::printf("  %s: window / (load + window on examples) = %.2fx   (goal: within 2x: %s)\n",
                big.name.c_str(), timeRatio, verdict(timeRatio <= 2));
    const double memoryBase = Mb(big.load.peakKb) + 2 * Mb(examples.window.peakKb);
    std::printf(
        "  %s: peak / (load peak + 2x window peak on examples) = %.2f   "
        "(%.1f MB of %.1f MB; goal: at most 1: %s)\n",
        big.name.c_str(), Mb(big.window.peakKb) / memoryBase, Mb(big.window.peakKb), memoryBase,
        verdict(Mb(big.window.peakKb) <= memoryBase));
    const double cancelGoal = 1 + 2 * examples.window.cancel;
    std::printf("  %s: Отмена to the end = %.3f s   (goal: under %.3f s: %s)\n", big.name.c_str(),
                big.window.cancel, cancelGoal, verdict(big.window.cancel < cancelGoal));
}

}  // namespace

int main(int argc, char** argv) {
    const bench::SetOptions options = bench::ParseSetOptions(argc, argv);
    const int repeat = options.repeat;
    const std::string generator = ORVANTA_GEN_INI;
    const std::string examples = ORVANTA_EXAMPLES;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::printf("window_bench: no display; run it under xvfb-run.\n");
        return 0;
    }
    const std::string python = bench::GeneratorInterpreter("window_bench", generator);
    if (python.empty()) {
        return 1;
    }
    const std::string root = bench::MakeScratchFolder("window_bench", "orvanta_window_bench_");
    if (root.empty()) {
        return 1;
    }
    std::printf("window_bench: best of %d runs, each a child process\n", repeat);

    // The example files are copied, so that nothing the window might write reaches them.
    std::filesystem::create_directories(root + "/examples");
    for (const char* name : {"StartUp.ini", "Parameters.ini", "Values.ini", "Descriptions.ini"}) {
        std::error_code error;
        std::filesystem::copy_file(examples + "/" + name, root + "/examples/" + name, error);
    }
    SetFigures small{"examples/", Best(root + "/examples", false, repeat),
                     Best(root + "/examples", true, repeat)};
    PrintSet(small);

    int result = 0;
    std::vector<std::pair<std::string, int>> sets = {{"100,000 keys", 200}};
    if (!options.smallOnly) {
        sets.push_back({"1,000,000 keys", 2000});
    }
    for (const auto& [name, groups] : sets) {
        const std::string folder = root + "/" + std::to_string(groups);
        if (!bench::GenerateSet(python, generator, folder, groups)) {
            std::printf("\n%s: generating the input failed; no figures\n", name.c_str());
            result = 1;
            continue;
        }
        const int runs = groups > 200 ? 1 : repeat;
        SetFigures big{name, Best(folder, false, runs), Best(folder, true, runs)};
        PrintSet(big);
        PrintGoals(big, small);
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return result;
}
