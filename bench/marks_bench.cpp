// What the marks of a view cost on Qt's offscreen platform: the silent check that runs on every
// key press in a row, and the walk that finds the pages holding changes (once per batch of
// events) on a tree of 1,000 groups of 100 rows with one change far from the view.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gui/RowBinder.h"
#include "model/TGruppaParametrov.h"
#include "model/TpifInt.h"
#include "session/EditingSession.h"

namespace {

constexpr int kGroups = 1000;
constexpr int kRowsPerGroup = 100;

// The root with kGroups shown groups of kRowsPerGroup integers 1..100 each.
bool LoadTree(ReadingState& state) {
    state.rootGroup = std::make_unique<TGruppaParametrov>("", nullptr);
    for (int g = 0; g < kGroups; ++g) {
        const std::string groupName = "G" + std::to_string(g);
        auto* group = new TGruppaParametrov(groupName.c_str(), state.rootGroup.get());
        group->shown = 1;
        std::int32_t index = 0;
        state.rootGroup->subgroups.add(group, index);
        for (int p = 0; p < kRowsPerGroup; ++p) {
            const std::string name = "P" + std::to_string(p);
            TParametrIniFayla* parameter = new TpifInt(name.c_str(), 50, 100, 1, false, false);
            parameter->shown = 1;
            group->parameters.add(parameter, index);
        }
    }
    return true;
}

void SilentCheckOfATypedText(benchmark::State& state) {
    EditingSession session;
    session.Load(LoadTree);
    TParametrIniFayla* parameter = session.Root()->subgroups.data[0]->parameters.data[0];
    const TAnsiString texts[] = {"42", "420", "x"};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.Refusal(parameter, texts[i++ % 3]));
    }
}

void PagesHoldingChangesIn100000Rows(benchmark::State& state) {
    EditingSession session;
    session.Load(LoadTree);
    RowBinder rows(session);
    TGruppaParametrov* last = session.Root()->subgroups.data[kGroups - 1];
    session.Collect(last->parameters.data[kRowsPerGroup - 1], "7");
    for (auto _ : state) {
        benchmark::DoNotOptimize(rows.ChangedPages());
    }
    state.counters["rows"] = kGroups * kRowsPerGroup;
}

BENCHMARK(SilentCheckOfATypedText)->Unit(benchmark::kMicrosecond);
BENCHMARK(PagesHoldingChangesIn100000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
