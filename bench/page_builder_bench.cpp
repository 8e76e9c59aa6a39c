// The page builder on a page of 1,000 rows, on Qt's offscreen platform: building the page (which
// frees the previous one first), laying it out and collecting its values. The goal for building
// is well under 100 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <string>

#include "gui/RowBinder.h"
#include "gui/Stranicy.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifAnsiString.h"
#include "model/TpifBool.h"
#include "model/TpifEnum.h"
#include "model/TpifInt.h"
#include "session/EditingSession.h"

namespace {

constexpr int kRows = 1000;

template <typename P>
void Add(TGruppaParametrov* group, P* parameter) {
    parameter->shown = 1;
    TParametrIniFayla* base = parameter;
    std::int32_t index = 0;
    group->parameters.add(base, index);
}

// A root with one shown group of kRows rows of the four kinds of control.
struct Tree {
    TGruppaParametrov root{"", nullptr};

    Tree() {
        auto* group = new TGruppaParametrov("Page", &root);
        group->shown = 1;
        std::int32_t index = 0;
        root.subgroups.add(group, index);
        TpifEnumValueList values;
        for (const char* name : {"Off", "Low", "High"}) {
            auto* value = new TpifEnumValue(name, values.Count());
            values.add(value, index);
        }
        for (int i = 0; i < kRows; ++i) {
            const std::string name = "P" + std::to_string(i);
            switch (i % 4) {
                case 0:
                    Add(group, new TpifInt(name.c_str(), i, INT64_MAX, INT64_MIN, false, false));
                    break;
                case 1:
                    Add(group, new TpifAnsiString(name.c_str(), "text", 0, 0,
                                                  i % 8 == 1 ? kBrowseOpenFile : kBrowseNone));
                    break;
                case 2:
                    Add(group, new TpifBool(name.c_str(), 1));
                    break;
                default:
                    Add(group, new TpifEnum(name.c_str(), 1, i % 8 == 7, 0, values));
                    break;
            }
        }
    }
};

// The rows of the pages, bound to a session without a tree of its own.
RowBinder& Rows() {
    static EditingSession session;
    static RowBinder rows(session);
    return rows;
}

QTabWidget& Pages() {
    static QTabWidget pages;
    pages.resize(437, 300);
    return pages;
}

void BuildPageOf1000Rows(benchmark::State& state) {
    Tree tree;
    QTabWidget& pages = Pages();
    for (auto _ : state) {
        // The page control is not on screen, so its page is filled by hand, as its first show
        // would fill it.
        benchmark::DoNotOptimize(ShowGroupPages(&pages, &tree.root, {}, Rows()) &&
                                 EnsurePageBuilt(pages.widget(0)));
        // The events that building posts are handled by the message loop before the user can
        // ask for the next view; left alone they would pile up and slow every later deletion.
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    ClearPages(&pages);
    state.counters["rows"] = kRows;
}

void ShowAndLayOutPageOf1000Rows(benchmark::State& state) {
    Tree tree;
    QTabWidget& pages = Pages();
    for (auto _ : state) {
        ShowGroupPages(&pages, &tree.root, {}, Rows());
        pages.show();
        QApplication::processEvents();
        LayoutPages(&pages);
        pages.hide();
    }
    ClearPages(&pages);
}

void CollectValuesOf1000Rows(benchmark::State& state) {
    Tree tree;
    QTabWidget& pages = Pages();
    ShowGroupPages(&pages, &tree.root, {}, Rows());
    EnsurePageBuilt(pages.widget(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Rows().Collect(&tree.root));
    }
    ClearPages(&pages);
}

BENCHMARK(BuildPageOf1000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowAndLayOutPageOf1000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(CollectValuesOf1000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
