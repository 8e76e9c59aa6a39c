// The page builder on Qt's offscreen platform: building a page of 1,000 rows (which frees the
// previous one first), laying it out and collecting its values; then pages of 50 to 100,000 rows
// shown on a page control on screen, first and as a step from another such
// page, with the heap that a shown page holds and the rows that it made. The goal for each is
// well under 100 ms; the fits over the page's rows show that the cost follows the rows made.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QTabWidget>
#include <QWidget>
#include <cstdint>
#include <memory>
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

// A root with one shown group of rows rows of the four kinds of control.
struct Tree {
    TGruppaParametrov root{"", nullptr};

    explicit Tree(int rows = kRows) {
        auto* group = new TGruppaParametrov("Page", &root);
        group->shown = 1;
        std::int32_t index = 0;
        root.subgroups.add(group, index);
        TpifEnumValueList values;
        for (const char* name : {"Off", "Low", "High"}) {
            auto* value = new TpifEnumValue(name, values.Count());
            values.add(value, index);
        }
        for (int i = 0; i < rows; ++i) {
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

// The bytes of the heap in use.
std::int64_t HeapInUse() {
    return static_cast<std::int64_t>(mallinfo2().uordblks);
}

// The rows that the shown page has made: its editors, one a row.
int RowsMade(QTabWidget& pages) {
    QWidget* page = pages.widget(0);
    const QWidget* right = page ? PageColumn(page, QStringLiteral("pnClient_0")) : nullptr;
    int made = 0;
    if (right != nullptr) {
        for (const QObject* child : right->children()) {
            made += child->isWidgetType() && TagParameter(static_cast<const QWidget*>(child));
        }
    }
    return made;
}

// Shows the group's pages on the page control on screen and paints them, as a step into the
// group does.
void ShowPage(QTabWidget& pages, TGruppaParametrov* root) {
    ShowGroupPages(&pages, root, {}, Rows());
    QApplication::processEvents();
}

// The page shown on a page control that shows nothing yet: the window's first page.
void PageShown(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Tree tree(rows);
    QTabWidget& pages = Pages();
    pages.show();
    QApplication::processEvents();
    for (auto _ : state) {
        ShowPage(pages, &tree.root);
        state.PauseTiming();
        ClearPages(&pages);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const std::int64_t before = HeapInUse();
    ShowPage(pages, &tree.root);
    state.counters["page_bytes"] = static_cast<double>(HeapInUse() - before);
    state.counters["rows_made"] = RowsMade(pages);
    state.counters["rows"] = rows;
    ClearPages(&pages);
    pages.hide();
    QApplication::processEvents();
    state.SetComplexityN(rows);
}

// A step from a shown page to another one of as many rows: the old page is freed, the new one
// built and painted.
void StepBetweenPages(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Tree first(rows);
    Tree second(rows);
    QTabWidget& pages = Pages();
    pages.show();
    ShowPage(pages, &first.root);
    bool atFirst = true;
    for (auto _ : state) {
        atFirst = !atFirst;
        ShowPage(pages, atFirst ? &first.root : &second.root);
    }
    state.counters["rows_made"] = RowsMade(pages);
    state.counters["rows"] = rows;
    ClearPages(&pages);
    pages.hide();
    QApplication::processEvents();
    state.SetComplexityN(rows);
}

BENCHMARK(BuildPageOf1000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowAndLayOutPageOf1000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(CollectValuesOf1000Rows)->Unit(benchmark::kMillisecond);
// A page of up to a few hundred rows is built whole: its cost grows with its rows (O(N)).
BENCHMARK(PageShown)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(StepBetweenPages)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// A longer page makes only the rows near its view: its cost stays that of the rows made, whatever
// the page holds (the fit over the page's rows is O(1), with a walk over them of some ns a row).
BENCHMARK(PageShown)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(StepBetweenPages)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
