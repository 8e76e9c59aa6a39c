// The search on generated input of 1,000,000 keys in every shape that the window meets: 2,000
// groups of 500 keys, one group of 100,000 keys, 100,000 groups of one key and a chain of groups
// 1,000 deep (a tenth of each with --small-only). For each: the index made on its worker thread
// (time and memory), the first Ctrl+F, the first results and every key of a few queries typed one
// letter at a time, and a key typed the moment the window shows, before the index is ready. Goal:
// each of them under 100 ms. Then a fit of how the costs grow with the rows, and the same search
// in the main window on the 1,000,000-key set.
//
// Usage: search_bench [--repeat N] [--small-only]. Runs on Qt's offscreen platform unless a
// display is named.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "files/ReadingState.h"
#include "foundation/ReportError.h"
#include "gui/Poisk.h"
#include "gui/Prilozhenie.h"
#include "gui/Tfrmmain.h"
#include "gui/Tfrmviborpapki.h"
#include "launch/CommandLine.h"
#include "launch/Zagruzka.h"
#include "model/TParametrIniFayla.h"
#include "session/EditingSession.h"

#ifndef ORVANTA_GEN_INI
#define ORVANTA_GEN_INI ""
#endif

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Types text into the field one letter at a time, as a keyboard does. For each key: the time
// from the press to the moment the press has been handled (the first results are in the list by
// then), and whether any result was there.
struct KeyFigure {
    double firstResults = 0;
    int shown = 0;
};

std::vector<KeyFigure> TypeQuery(QLineEdit* field, TPoisk* search, const QString& text) {
    std::vector<KeyFigure> figures;
    field->clear();
    QApplication::processEvents();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        const double t0 = Now();
        QApplication::sendEvent(field, &press);
        const double t1 = Now();
        figures.push_back({t1 - t0, search->Results().Count()});
        QApplication::sendEvent(field, &release);
        // The rest of the rows are looked at between events; the next key comes after that, as
        // it would from a typist.
        while (search->Searching()) {
            QApplication::processEvents();
        }
    }
    return figures;
}

// The time to look at every row for text, by the message loop, after the field has it.
double FullSearch(QLineEdit* field, TPoisk* search, const QString& text, int& found) {
    field->clear();
    QApplication::processEvents();
    const double t0 = Now();
    field->setText(text);
    while (search->Searching()) {
        QApplication::processEvents();
    }
    found = search->Results().Count();
    return Now() - t0;
}

const char* const kQueries[] = {"p", "param0042", "НАСТРОЙКИ", "sub3", "zzzz", "5"};

// The slowest key of the queries, each typed repeat times, best of the runs per key; firstKey
// gets the slowest of their first keys.
double SlowestKey(QLineEdit* field, TPoisk* search, int repeat, double& firstKey) {
    double worst = 0;
    firstKey = 0;
    for (const char* query : kQueries) {
        const QString text = QString::fromUtf8(query);
        std::vector<double> best(static_cast<std::size_t>(text.size()), 1e9);
        for (int r = 0; r < repeat; ++r) {
            const std::vector<KeyFigure> figures = TypeQuery(field, search, text);
            for (std::size_t k = 0; k < figures.size(); ++k) {
                best[k] = std::min(best[k], figures[k].firstResults);
            }
        }
        firstKey = std::max(firstKey, best[0]);
        worst = std::max(worst, *std::max_element(best.begin(), best.end()));
    }
    return worst;
}

bool Generate(const std::string& python, const std::string& generator, const std::string& folder,
              int groups, int keys, bool chain) {
    const std::string groupsText = std::to_string(groups);
    const std::string keysText = std::to_string(keys);
    std::vector<const char*> argv = {python.c_str(), generator.c_str(), "--out",
                                     folder.c_str(), "--groups",        groupsText.c_str(),
                                     "--keys",       keysText.c_str()};
    if (chain) {
        argv.push_back("--chain");
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, python.c_str(), &actions, nullptr,
                               const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

LaunchSettings SettingsOf(const std::string& folder) {
    const std::vector<std::string> options = bench::LaunchOptions(folder);
    const std::vector<const char*> argv = bench::ArgumentPointers(options);
    LaunchSettings settings;
    PrepareLaunch(settings, ArgumentsFromArgv(static_cast<int>(options.size()), argv.data()));
    return settings;
}

struct Shape {
    const char* name;
    int groups;
    int keys;
    bool chain;
};

struct ShapeFigures {
    bool ok = false;
    std::uint64_t rows = 0;
    double build = 0;     // the index on its worker, from the start to the hand-over
    double growthMb = 0;  // resident memory that the build added
    double indexMb = 0;   // what the index holds
    double open = 0;      // the first Ctrl+F
    double firstKey = 0;  // the fastest first key of the queries
    double slowestKey = 0;
    double earlyKey = 0;      // a key typed the moment the build starts, until it is handled
    double earlyResults = 0;  // and until its first results are shown
};

// The search of a session on the set in folder, in a search panel of its own (the window's page
// control plays no part): every figure of the shape.
ShapeFigures MeasureShape(const std::string& folder, int repeat) {
    ShapeFigures figures;
    EditingSession session(SettingsOf(folder));
    if (!session.Load()) {
        return figures;
    }
    const TPoiskParametrov::ValueSource stored = [](TParametrIniFayla* parameter) {
        return parameter->ToText();
    };
    const bench::Phase build = bench::Measure([&](std::uint64_t& rows) {
        session.StartSearchBuild();
        // Nothing is made here: the source is never asked.
        session.BuildSearch([](TParametrIniFayla*) { return TAnsiString("?"); });
        rows = session.Search().RowCount();
        return session.Search().Built();
    });
    figures.rows = build.units;
    figures.build = build.seconds;
    figures.growthMb = bench::Mb(build.growthKb);
    figures.indexMb = static_cast<double>(session.Search().MemoryBytes()) / (1024.0 * 1024.0);

    QWidget host;
    host.resize(640, 480);
    auto* search = new TPoisk(
        session, stored, [](const TPoiskParametrov::Row&) { return true; }, &host);
    search->Place(host.rect());
    host.show();
    QApplication::processEvents();
    auto* field = search->findChild<QLineEdit*>(QStringLiteral("edPoisk"));
    figures.open = 1e9;
    for (int r = 0; r < repeat; ++r) {
        search->Close();
        QApplication::processEvents();
        const double t0 = Now();
        search->Open();
        figures.open = std::min(figures.open, Now() - t0);
    }
    figures.slowestKey = SlowestKey(field, search, repeat, figures.firstKey);

    // Loaded again, the build started, and a key typed at once: its results wait for the worker.
    field->clear();
    QApplication::processEvents();
    figures.earlyKey = 1e9;
    figures.earlyResults = 1e9;
    for (int r = 0; r < repeat; ++r) {
        delete search;
        if (!session.Load()) {
            return figures;
        }
        search = new TPoisk(
            session, stored, [](const TPoiskParametrov::Row&) { return true; }, &host);
        search->Place(host.rect());
        search->Open();
        field = search->findChild<QLineEdit*>(QStringLiteral("edPoisk"));
        session.StartSearchBuild();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("p"));
        const double t0 = Now();
        QApplication::sendEvent(field, &press);
        figures.earlyKey = std::min(figures.earlyKey, Now() - t0);
        while (search->Searching() && search->Results().Count() == 0) {
            QApplication::processEvents();
        }
        figures.earlyResults = std::min(figures.earlyResults, Now() - t0);
        while (search->Searching()) {
            QApplication::processEvents();
        }
    }
    delete search;
    figures.ok = true;
    return figures;
}

const char* Verdict(double seconds) {
    return seconds < 0.1 ? "met" : "NOT met";
}

void PrintShape(const char* name, const ShapeFigures& f) {
    std::printf("\n%s: %llu rows\n", name, static_cast<unsigned long long>(f.rows));
    std::printf("  index on its worker: %.1f ms, %.1f MB more memory (the index holds %.1f MB)\n",
                f.build * 1000, f.growthMb, f.indexMb);
    std::printf(
        "  first Ctrl+F %.2f ms (%s); first results %.1f ms (%s); slowest key %.1f ms (%s)\n",
        f.open * 1000, Verdict(f.open), f.firstKey * 1000, Verdict(f.firstKey), f.slowestKey * 1000,
        Verdict(f.slowestKey));
    std::printf(
        "  a key typed as the window shows, before the index is ready: handled in %.2f ms"
        " (%s), its first results after %.1f ms, as the index is ready\n",
        f.earlyKey * 1000, Verdict(f.earlyKey), f.earlyResults * 1000);
}

// The exponent b of cost = a * rows^b between the smallest and the largest set.
double Growth(double rows0, double cost0, double rows1, double cost1) {
    return std::log(cost1 / cost0) / std::log(rows1 / rows0);
}

int RunSet(const std::string& folder, const char* name, int repeat) {
    const std::vector<std::string> options = bench::LaunchOptions(folder);
    const std::vector<const char*> argv = bench::ArgumentPointers(options);
    if (!PrepareLaunch(ArgumentsFromArgv(static_cast<int>(options.size()), argv.data()))) {
        std::printf("%s: the input could not be prepared\n", name);
        return 1;
    }
    const double loadStart = Now();
    auto form = std::make_unique<TfrmMain>(Launch());
    frmMain = form.get();
    form->show();
    QApplication::processEvents();
    std::printf("\n%s in the main window: window with the tree %.2f s\n", name, Now() - loadStart);
    TPoisk* search = form->Search();
    auto* field = form->findChild<QLineEdit*>(QStringLiteral("edPoisk"));
    if (search == nullptr || field == nullptr) {
        std::printf("%s: no search\n", name);
        return 1;
    }
    // Ctrl+F and a key at once, while the index may still be made beside the window.
    double t0 = Now();
    search->Open();
    const double open = Now() - t0;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("p"));
    t0 = Now();
    QApplication::sendEvent(field, &press);
    const double early = Now() - t0;
    while (search->Searching() && search->Results().Count() == 0) {
        QApplication::processEvents();
    }
    const double earlyResults = Now() - t0;
    while (search->Searching()) {
        QApplication::processEvents();
    }
    std::printf(
        "  first Ctrl+F %.2f ms; a key typed at once, the index perhaps not ready: handled"
        " in %.2f ms, first results after %.1f ms (%llu rows)\n",
        open * 1000, early * 1000, earlyResults * 1000,
        static_cast<unsigned long long>(search->Index().RowCount()));
    std::printf("  index held: %.1f MB\n",
                static_cast<double>(search->Index().MemoryBytes()) / (1024.0 * 1024.0));

    double worst = 0;
    for (const char* query : kQueries) {
        const QString text = QString::fromUtf8(query);
        std::vector<double> best(static_cast<std::size_t>(text.size()), 1e9);
        std::vector<int> shown(static_cast<std::size_t>(text.size()), 0);
        for (int r = 0; r < repeat; ++r) {
            const std::vector<KeyFigure> figures = TypeQuery(field, search, text);
            for (std::size_t k = 0; k < figures.size(); ++k) {
                best[k] = std::min(best[k], figures[k].firstResults);
                shown[k] = figures[k].shown;
            }
        }
        int found = 0;
        double full = 1e9;
        for (int r = 0; r < repeat; ++r) {
            full = std::min(full, FullSearch(field, search, text, found));
        }
        const double slowest = *std::max_element(best.begin(), best.end());
        worst = std::max(worst, slowest);
        std::printf(
            "  \"%s\": slowest key to first results %.1f ms (first key %.1f ms, %d shown);"
            " every row looked at in %.1f ms, %d found\n",
            query, slowest * 1000, best[0] * 1000, shown[0], full * 1000, found);
    }
    std::printf("  goal: first results within 100 ms of every key press: %.1f ms, %s\n",
                worst * 1000, Verdict(worst));
    frmMain = nullptr;
    form.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::SetOptions options = bench::ParseSetOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::string generator = ORVANTA_GEN_INI;
    const std::string python = bench::GeneratorInterpreter("search_bench", generator);
    if (python.empty()) {
        return 1;
    }
    const std::string root = bench::MakeScratchFolder("search_bench", "orvanta_search_bench_");
    if (root.empty()) {
        return 1;
    }
    TApplication application(argc, argv);
    SetErrorPresenter([](const char*, const char*) {});
    auto chooser = std::make_unique<TfrmViborPapki>();
    frmViborPapki = chooser.get();
    std::printf("search_bench: best of %d runs per key; goal: each figure under 100 ms\n",
                options.repeat);
    const int tenth = options.smallOnly ? 10 : 1;
    const Shape shapes[] = {
        {options.smallOnly ? "200 groups of 500 keys" : "2,000 groups of 500 keys", 2000 / tenth,
         500, false},
        {options.smallOnly ? "one group of 10,000 keys" : "one group of 100,000 keys", 1,
         100000 / tenth, false},
        {options.smallOnly ? "10,000 groups of one key" : "100,000 groups of one key",
         100000 / tenth, 1, false},
        {options.smallOnly ? "a chain 100 groups deep, 10 keys each"
                           : "a chain 1,000 groups deep, 10 keys each",
         1000 / tenth, 10, true},
    };
    int result = 0;
    int index = 0;
    for (const Shape& shape : shapes) {
        const std::string folder = root + "/shape" + std::to_string(index++);
        ShapeFigures figures;
        if (Generate(python, generator, folder, shape.groups, shape.keys, shape.chain)) {
            figures = MeasureShape(folder, options.repeat);
        }
        if (!figures.ok) {
            std::printf("%s: the input could not be made or loaded; no figures\n", shape.name);
            result = 1;
            continue;
        }
        PrintShape(shape.name, figures);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // How the costs grow: groups of 500 keys, a tenth, a third and all of the largest set.
    std::printf("\ngrowth with the rows (groups of 500 keys; cost = a * rows^b):\n");
    std::vector<std::pair<double, ShapeFigures>> sizes;
    for (const int groups : {200 / tenth, 632 / tenth, 2000 / tenth}) {
        const std::string folder = root + "/size" + std::to_string(groups);
        if (!Generate(python, generator, folder, groups, 500, false)) {
            continue;
        }
        const ShapeFigures figures = MeasureShape(folder, options.repeat);
        if (figures.ok) {
            sizes.emplace_back(static_cast<double>(figures.rows), figures);
            std::printf("  %8.0f rows: index %.1f ms, %.1f MB; slowest key %.1f ms\n",
                        static_cast<double>(figures.rows), figures.build * 1000, figures.indexMb,
                        figures.slowestKey * 1000);
        }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    if (sizes.size() >= 2) {
        const auto& [n0, f0] = sizes.front();
        const auto& [n1, f1] = sizes.back();
        std::printf(
            "  fit: index time b = %.2f, index memory b = %.2f, slowest key b = %.2f"
            " (1 is linear)\n",
            Growth(n0, f0.build, n1, f1.build), Growth(n0, f0.indexMb, n1, f1.indexMb),
            Growth(n0, f0.slowestKey, n1, f1.slowestKey));
    }

    const int groups = options.smallOnly ? 200 : 2000;
    const char* name = options.smallOnly ? "100,000 keys" : "1,000,000 keys";
    const std::string folder = root + "/" + std::to_string(groups);
    if (!bench::GenerateSet(python, generator, folder, groups)) {
        std::printf("%s: generating the input failed; no figures\n", name);
        result = 1;
    } else if (RunSet(folder, name, options.repeat) != 0) {
        result = 1;
    }
    frmViborPapki = nullptr;
    chooser.reset();
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return result;
}
