// Every built-in indicator over 1,000,000 bars: through its class (SetKData, then PrepareCache over
// the whole series, which computes and caches every line of every bar) against a plain single-pass
// loop that produces the same lines into arrays (MA, which keeps no lines, gives their range). Each row
// prints the loop's time over the class's; before timing, a few bars of every loop are checked
// against the class. The classes that read the series' bar columns (CKData::GetColumn) find them
// read by the benchmark's earlier runs, as a chart's indicators after the first find them; their
// rows say so and print a cold figure beside it, with the columns read inside each timed run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "indicator_rows.h"
#include "ratio.h"

using namespace indicator_rows;

namespace {

// Each loop must give the class's lines: a few bars are compared once before timing.
bool SameLines(const CKData& k) {
    const int bars[] = {100, 1000, 123457, kBars / 2, kBars - 1};
    bool same = true;
    for (const Row& row : Table()) {
        Bound c = row.byClass();
        if (!c.tech) continue;
        c.run(const_cast<CKData&>(k));
        std::unique_ptr<Out> out(new Out);
        row.byLoop(k.GetData(), *out);
        int compared = 0;
        if (CMA* ma = dynamic_cast<CMA*>(c.tech.get())) {
            double lo, hi;
            ma->GetMinMaxInfo(0, kBars - 1, &lo, &hi);
            compared = 2;
            CTechnique::WidenRange(&out->lo, &out->hi);  // as the class gives its range
            if (std::fabs(lo - out->lo) > 1e-6 * std::max(1.0, std::fabs(lo)) ||
                std::fabs(hi - out->hi) > 1e-6 * std::max(1.0, std::fabs(hi))) {
                std::printf("%d %s: the loop gives the range %.10g..%.10g, the class %.10g..%.10g\n", row.id, row.name,
                            out->lo, out->hi, lo, hi);
                same = false;
            }
        }
        for (int i : bars)
            for (int line = 1; line <= 5; ++line) {
                double want;
                if (!c.tech->GetCached(line, i, &want)) continue;
                const double got = out->v[line - 1][size_t(i)];
                ++compared;
                if (std::fabs(got - want) > 1e-6 * std::max(1.0, std::fabs(want))) {
                    std::printf("%d %s: the loop gives %.10g for line %d of bar %d, the class %.10g\n", row.id, row.name,
                                got, line, i, want);
                    same = false;
                }
            }
        if (compared == 0) {
            std::printf("%d %s: the class cached none of the bars compared\n", row.id, row.name);
            same = false;
        }
    }
    return same;
}

std::string ClassName(const Row& row) { return "class/" + std::to_string(row.id) + "/" + row.name; }
std::string LoopName(const Row& row) { return "loop/" + std::to_string(row.id) + "/" + row.name; }
}  // namespace

int main(int argc, char** argv) {
    CKData& k = const_cast<CKData&>(Series());
    if (!SameLines(k)) return 1;
    std::vector<velmora_bench::Pair> pairs;
    for (const Row& row : Table()) {
        benchmark::RegisterBenchmark(ClassName(row).c_str(), [&row, &k](benchmark::State& state) {
            std::function<void(CKData&)> run = row.byClass().run;
            for (auto _ : state) run(k);
        })->Unit(benchmark::kMillisecond)->MinTime(0.3);
        benchmark::RegisterBenchmark(LoopName(row).c_str(), [&row, &k](benchmark::State& state) {
            Out out;
            for (auto _ : state) {
                out.Reset();
                row.byLoop(k.GetData(), out);
                benchmark::DoNotOptimize(out.v[0].data());
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMillisecond)->MinTime(0.3);
        const std::string label = std::to_string(row.id) + " " + row.name + " over 1,000,000 bars (loop: " + row.loop + ")";
        if (!ReadsColumns(row)) {
            pairs.push_back({ClassName(row), LoopName(row), label, 0.8});
            continue;
        }
        pairs.push_back({ClassName(row), LoopName(row),
                         label + "; ours finds the series' columns already read, as a chart's indicators after the first do", 0.8});
        const std::string cold = "cold/" + std::to_string(row.id) + "/" + row.name;
        benchmark::RegisterBenchmark(cold.c_str(), [&row, &k](benchmark::State& state) {
            std::function<void(CKData&)> run = row.byClass().run;
            for (auto _ : state) {
                DropColumns(k);
                run(k);
            }
        })->Unit(benchmark::kMillisecond)->MinTime(0.3);
        pairs.push_back({cold, LoopName(row),
                         label + "; COLD: the series' columns read from the records inside each timed run (shown, no goal)", 0.0});
    }
    return velmora_bench::RunAndReport(argc, argv, pairs);
}
