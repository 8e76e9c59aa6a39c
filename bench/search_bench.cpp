// The search of the main window on generated input of 1,000,000 keys (100,000 with
// --small-only): the time from a key press in the search field to the first results on screen,
// for every key of a few queries typed one letter at a time, and the time until every row has
// been looked at. Goal: the first results within 100 ms of each key press. Also the time to make
// the index at the first Ctrl+F and the memory that it takes.
//
// Usage: search_bench [--repeat N] [--small-only]. Runs on Qt's offscreen platform unless a
// display is named.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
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

int RunSet(const std::string& folder, const char* name, int repeat) {
    const std::vector<std::string> options = {"orvanta", "-si:" + folder + "/StartUp.ini",
                                              "-pi:" + folder + "/Parameters.ini",
                                              "-vi:" + folder + "/Values.ini"};
    std::vector<const char*> argv;
    for (const std::string& option : options) {
        argv.push_back(option.c_str());
    }
    argv.push_back(nullptr);
    if (!PrepareLaunch(ArgumentsFromArgv(static_cast<int>(options.size()), argv.data()))) {
        std::printf("%s: the input could not be prepared\n", name);
        return 1;
    }
    const double loadStart = Now();
    auto form = std::make_unique<TfrmMain>(Launch());
    frmMain = form.get();
    form->show();
    QApplication::processEvents();
    std::printf("\n%s: window with the tree %.2f s\n", name, Now() - loadStart);
    TPoisk* search = form->Search();
    auto* field = form->findChild<QLineEdit*>(QStringLiteral("edPoisk"));
    if (search == nullptr || field == nullptr) {
        std::printf("%s: no search\n", name);
        return 1;
    }
    const bench::Phase build = bench::Measure([&](std::uint64_t& rows) {
        search->Open();
        rows = search->Index().RowCount();
        return search->Index().Built();
    });
    std::printf("  index at the first Ctrl+F: %.3f s for %llu rows, %.1f MB more memory\n",
                build.seconds, static_cast<unsigned long long>(build.units),
                bench::Mb(build.growthKb));

    const char* queries[] = {"p", "param0042", "НАСТРОЙКИ", "sub3", "zzzz", "5"};
    double worst = 0;
    for (const char* query : queries) {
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
                worst * 1000, worst < 0.1 ? "met" : "NOT met");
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
    std::printf("search_bench: best of %d runs per key\n", options.repeat);
    const int groups = options.smallOnly ? 200 : 2000;
    const char* name = options.smallOnly ? "100,000 keys" : "1,000,000 keys";
    const std::string folder = root + "/" + std::to_string(groups);
    int result = 0;
    if (!bench::GenerateSet(python, generator, folder, groups)) {
        std::printf("%s: generating the input failed; no figures\n", name);
        result = 1;
    } else {
        result = RunSet(folder, name, options.repeat);
    }
    frmViborPapki = nullptr;
    chooser.reset();
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return result;
}
