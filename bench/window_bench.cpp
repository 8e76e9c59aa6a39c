// The editor window on the example files and on generated input in the shapes that strain it,
// beside the window-less load of the same files: the time from the start to the window on screen,
// a tab switch (Ctrl+Tab, the slowest of several, across a move of the tab row), opening the group
// list, one step forward and one up, the time from "Отмена" and from "ОК" to the end of the
// process, and the peak memory. Every action is printed against its goal as a ratio (at most 1
// meets it):
//   - each action under 100 ms, the window shown too, except on 1,000,000 keys, where the window
//     is to be shown within 1.3x of (the window-less load of it + the window on examples/);
//   - the peak memory of the 1,000,000-key window at most 150 MB.
// The shapes: 200 groups x 500 keys, one group of 100,000 keys, 1,000, 10,000 and 100,000 groups
// of one key, a chain of 1,000 nested groups of one key and of 10 keys, and 2,000 groups x 500
// keys. The step up on the groups of one key, back to a view of 750 to 75,000 pages, is fitted
// against those pages: its cost is to grow with what the view shows, not with its pages.
//
// Usage (on an X server, e.g. xvfb-run): window_bench [--repeat N] [--small-only] [--only TEXT]
// (--small-only leaves out the 1,000,000-key set, whose input takes the longest to generate;
// --only keeps the generated shapes whose name holds TEXT, beside examples/).
//
// Every run is a forked child that does what the editor's entry point does, from the application
// object to the end of the process; the parent takes the time of the end when it reaps the child.
// "Start" is the moment the child begins, with the libraries already loaded.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTabWidget>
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
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "gui/Prilozhenie.h"
#include "gui/Stranicy.h"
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
    long shownPeakKb = -1;  // VmHWM at that moment
    double tab = -1;        // the slowest of kTabSwitches Ctrl+Tab
    double list = -1;       // the group list opened
    double forward = -1;    // one step forward, until the new view has been handled
    double up = -1;         // one step up
    long peakKb = -1;       // VmHWM after all of these
    double clickedAt = -1;  // the moment of the click on "Отмена" or "ОК"
    double end = -1;        // filled in by the parent: click to the end of the process
    int pages = -1;         // the pages of the first view
};

constexpr int kTabSwitches = 12;
constexpr double kActionGoal = 0.1;
constexpr double kLargeWindowGoal = 1.3;
constexpr double kLargePeakGoalMb = 150;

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

// Ctrl+Tab where the focus is, kTabSwitches times, from a page shortly before the end of the
// first tab row of a large view, so that the row moves on; the slowest.
double TimeTabSwitch(TfrmMain& form) {
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("pcOsnovnaya"));
    const int count = pages != nullptr ? ViewPageCount(pages) : 0;
    if (count < 2) {
        return -1;
    }
    ShowViewPage(pages, std::max(0, std::min(count - kTabSwitches, kTabWindow - kTabSwitches)));
    Settle();
    double slowest = 0;
    for (int i = 0; i < kTabSwitches; ++i) {
        // The keys reach the page control from within it, as from a row or its tab row.
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus != nullptr && pages->isAncestorOf(focus)
                              ? focus
                              : static_cast<QWidget*>(pages->tabBar());
        const int before = CurrentViewPage(pages);
        const double t0 = Now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
        Settle();
        slowest = std::max(slowest, Now() - t0);
        if (CurrentViewPage(pages) != (before + 1) % count) {
            return -1;
        }
    }
    return slowest;
}

double TimeGroupList(TfrmMain& form) {
    auto* list = form.findChild<QComboBox*>(QStringLiteral("cbGruppa"));
    if (list == nullptr || !list->isVisible()) {
        return -1;
    }
    const double t0 = Now();
    list->showPopup();
    Settle();
    const double opened = Now() - t0;
    list->hidePopup();
    Settle();
    return opened;
}

Figures WindowRun(const std::string& folder, bool ok, int writeFd) {
    const double start = Now();
    Figures figures;
    const std::vector<std::string> options = bench::LaunchOptions(folder);
    std::vector<const char*> argv = bench::ArgumentPointers(options);
    int argc = static_cast<int>(options.size());
    const std::vector<TAnsiString> args = ArgumentsFromArgv(argc, argv.data());
    // As the entry point does: the files are read while Qt starts.
    EarlyStart early = StartBeforeQt(args);
    TApplication application(argc, const_cast<char**>(argv.data()));
    SetErrorPresenter([](const char*, const char*) {});
    if (!early.prepared) {
        return figures;
    }
    auto chooser = std::make_unique<TfrmViborPapki>();
    frmViborPapki = chooser.get();
    auto form = std::make_unique<TfrmMain>(Launch(), std::move(early.ahead));
    frmMain = form.get();
    form->show();
    const double deadline = Now() + 120;
    while ((form->windowHandle() == nullptr || !form->windowHandle()->isExposed()) &&
           Now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Settle();
    figures.shown = Now() - start;
    figures.shownPeakKb = StatusKb("VmHWM");
    figures.ok = form->windowHandle() != nullptr && form->windowHandle()->isExposed();
    if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pcOsnovnaya"))) {
        figures.pages = ViewPageCount(pages);
    }
    if (!ok) {
        // The steps first: a page once built stays until its view goes, and the pages that
        // the tab switches build would be freed by the next step.
        figures.forward = TimeStep(*form, true);
        figures.up = TimeStep(*form, false);
        figures.list = TimeGroupList(*form);
        figures.tab = TimeTabSwitch(*form);
    }
    figures.peakKb = StatusKb("VmHWM");

    QTimer::singleShot(0, form.get(), [&figures, &form, writeFd, ok] {
        auto* button = form->findChild<QWidget*>(QLatin1String(ok ? "bnOK" : "bnOtmena"));
        figures.clickedAt = Now();
        const bool sent =
            write(writeFd, &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        if (!sent || button == nullptr) {
            std::_Exit(1);
        }
        static_cast<QAbstractButton*>(button)->click();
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
    const std::vector<std::string> options = bench::LaunchOptions(folder);
    const std::vector<const char*> argv = bench::ArgumentPointers(options);
    LaunchSettings settings;
    ParseArguments(settings, ArgumentsFromArgv(static_cast<int>(options.size()), argv.data()));
    ReadingState state;
    figures.ok = LoadFiles(state, settings);
    figures.shown = Now() - start;
    figures.shownPeakKb = StatusKb("VmHWM");
    figures.peakKb = figures.shownPeakKb;
    return figures;
}

enum class Run { Load, Cancel, Ok };

// Runs one child; a window child reports before it is ended, a load child when it is done.
Figures RunChild(const std::string& folder, Run run) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    // The child flushes what it inherited of the parent's buffers when it ends.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (run != Run::Load) {
            WindowRun(folder, run == Run::Ok, fds[1]);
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
            figures.end = ended - figures.clickedAt;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            figures.ok = false;
        }
    }
    return figures;
}

// The fastest of several runs, by the time to the window (or the load).
Figures Best(const std::string& folder, Run run, int repeat) {
    Figures best;
    for (int i = 0; i < repeat; ++i) {
        const Figures f = RunChild(folder, run);
        if (f.ok && (!best.ok || f.shown < best.shown)) {
            best = f;
        }
    }
    return best;
}

// A generated input: groups sections of keys each, in the generator's usual mix or as one chain.
struct Shape {
    std::string name;
    int groups;
    int keys;
    bool chain;
    bool large;   // left out by --small-only
    bool fitted;  // one of the flat sets whose step up is fitted against the pages of the view
};

bool Generate(const std::string& python, const std::string& generator, const std::string& folder,
              const Shape& shape) {
    std::string command = "'" + python + "' '" + generator + "' --out '" + folder + "' --groups " +
                          std::to_string(shape.groups) + " --keys " + std::to_string(shape.keys) +
                          (shape.chain ? " --chain" : "") + " > /dev/null";
    return std::system(command.c_str()) == 0;
}

struct SetFigures {
    std::string name;
    Figures load;
    Figures window;
    Figures ok;
};

// The UTF-8 text followed by spaces up to width letters.
std::string Padded(const char* text, int width) {
    std::string padded = text;
    int letters = 0;
    for (const char* c = text; *c != 0; ++c) {
        letters += (static_cast<unsigned char>(*c) & 0xC0) != 0x80 ? 1 : 0;
    }
    padded.append(static_cast<std::size_t>(std::max(0, width - letters)), ' ');
    return padded;
}

void PrintSet(const SetFigures& s, const SetFigures* examples, bool large) {
    std::printf("\n%s\n", s.name.c_str());
    if (!s.load.ok) {
        std::printf("  window-less load           FAILED\n");
    } else {
        std::printf("  window-less load           %8.3f s   peak %7.1f MB\n", s.load.shown,
                    Mb(s.load.peakKb));
    }
    if (!s.window.ok) {
        std::printf("  window                     FAILED\n");
        return;
    }
    const auto action = [](const char* name, double seconds, double goal) {
        const std::string label = Padded(name, 26);
        if (seconds < 0) {
            std::printf("  %s      n/a\n", label.c_str());
        } else if (goal <= 0) {
            std::printf("  %s %8.3f s\n", label.c_str(), seconds);
        } else {
            std::printf("  %s %8.3f s   %5.2f of the goal (%.3f s)\n", label.c_str(), seconds,
                        seconds / goal, goal);
        }
    };
    double shownGoal = kActionGoal;
    if (examples == nullptr) {
        shownGoal = 0;
    } else if (large && s.load.ok && examples->window.ok) {
        shownGoal = kLargeWindowGoal * (s.load.shown + examples->window.shown);
    }
    action("window shown", s.window.shown, shownGoal);
    const double goal = examples == nullptr ? 0 : kActionGoal;
    action("tab switch (Ctrl+Tab)", s.window.tab, goal);
    action("open the group list", s.window.list, goal);
    action("one step forward", s.window.forward, goal);
    action("one step up", s.window.up, goal);
    action("Отмена to the end", s.window.end, goal);
    action("ОК to the end", s.ok.ok ? s.ok.end : -1, goal);
    std::printf("  peak when shown            %8.1f MB\n", Mb(s.window.shownPeakKb));
    if (large) {
        std::printf("  peak after the actions     %8.1f MB   %5.2f of the goal (%.0f MB)\n",
                    Mb(s.window.peakKb), Mb(s.window.peakKb) / kLargePeakGoalMb, kLargePeakGoalMb);
    } else {
        std::printf("  peak after the actions     %8.1f MB\n", Mb(s.window.peakKb));
    }
}

// The least-squares line through the step up (back to a view of many pages, each with its tab
// row and group list) against the pages of that view: the cost per page is to be a few
// microseconds at most, that of the entries listed, and the tab row's none.
void PrintFit(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2) {
        return;
    }
    double sx = 0;
    double sy = 0;
    double sxx = 0;
    double sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double base = (sy - slope * sx) / n;
    std::printf("\nstep up against the pages of the view it shows (groups of one key):\n");
    for (const auto& [x, y] : points) {
        std::printf("  %8.0f pages   %8.3f s   fit %8.3f s\n", x, y, base + slope * x);
    }
    std::printf("  fit: %.3f s + %.2f us per page\n", base, slope * 1e6);
}

SetFigures Measure(const std::string& name, const std::string& folder, int repeat) {
    return {name, Best(folder, Run::Load, repeat), Best(folder, Run::Cancel, repeat),
            Best(folder, Run::Ok, 1)};
}

}  // namespace

int main(int argc, char** argv) {
    const bench::SetOptions options = bench::ParseSetOptions(argc, argv);
    const int repeat = options.repeat;
    std::string only;
    for (std::size_t i = 0; i + 1 < options.others.size(); ++i) {
        if (options.others[i] == "--only") {
            only = options.others[i + 1];
        }
    }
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
    std::printf("window_bench: best of %d runs, each a child process; %u cores\n", repeat,
                std::thread::hardware_concurrency());

    // The example files are copied, so that nothing the window might write reaches them.
    std::filesystem::create_directories(root + "/examples");
    for (const char* name : {"StartUp.ini", "Parameters.ini", "Values.ini", "Descriptions.ini"}) {
        std::error_code error;
        std::filesystem::copy_file(examples + "/" + name, root + "/examples/" + name, error);
    }
    const SetFigures small = Measure("examples/", root + "/examples", repeat);
    PrintSet(small, nullptr, false);

    int result = 0;
    const std::vector<Shape> shapes = {
        {"100,000 keys: 200 groups x 500", 200, 500, false, false, false},
        {"one group of 100,000 keys", 1, 100000, false, false, false},
        {"1,000 groups of one key", 1000, 1, false, false, true},
        {"10,000 groups of one key", 10000, 1, false, false, true},
        {"100,000 groups of one key", 100000, 1, false, false, true},
        {"a chain of 1,000 groups of one key", 1000, 1, true, false, false},
        {"a chain of 1,000 groups of 10 keys", 1000, 10, true, false, false},
        {"1,000,000 keys: 2,000 groups x 500", 2000, 500, false, true, false},
    };
    std::vector<std::pair<double, double>> upByPages;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& shape = shapes[i];
        if ((shape.large && options.smallOnly) ||
            (!only.empty() && shape.name.find(only) == std::string::npos)) {
            continue;
        }
        const std::string folder = root + "/set" + std::to_string(i);
        if (!Generate(python, generator, folder, shape)) {
            std::printf("\n%s: generating the input failed; no figures\n", shape.name.c_str());
            result = 1;
            continue;
        }
        const SetFigures set = Measure(shape.name, folder, shape.large ? 1 : repeat);
        PrintSet(set, &small, shape.large);
        if (shape.fitted && set.window.ok && set.window.up >= 0 && set.window.pages > 0) {
            upByPages.emplace_back(set.window.pages, set.window.up);
        }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    PrintFit(upByPages);
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return result;
}
