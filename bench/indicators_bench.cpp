// Every built-in indicator over 1,000,000 bars: through its class (SetKData, then PrepareCache over
// the whole series, which computes and caches every line of every bar) against a plain single-pass
// loop over the bars' double columns that produces the same lines into arrays (MA, which keeps no
// lines, gives their range). Each row prints the loop's time over the class's, medians of rounds
// that run the row's contenders in turn (--rounds=N, 9 by default; --benchmark_filter=REGEX picks
// rows by "id/name"); before timing, a few bars of every loop are checked against the class. The
// classes that read the series' bar columns (CKData::GetColumn) find them read, as a chart's
// indicators after the first find them; their rows say so and print a cold figure beside it, with
// every column dropped at the start of each timed run (the pass then reads a column it needs, or the
// records when several are unread).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "indicator_rows.h"
#include "interleave.h"

using namespace indicator_rows;
using velmora_bench::Contender;
using velmora_bench::Median;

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
        row.byLoop(SeriesColumns(), *out);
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

}  // namespace

int main(int argc, char** argv) {
    CKData& k = const_cast<CKData&>(Series());
    if (!SameLines(k)) return 1;
    // Rows whose "id/name" matches --benchmark_filter (all without it).
    std::regex only(".*");
    for (int a = 1; a < argc; ++a)
        if (std::strncmp(argv[a], "--benchmark_filter=", 19) == 0) only = std::regex(argv[a] + 19);
    const int rounds = velmora_bench::RoundsArgument(argc, argv, 9);
    // Per row: the class, the plain loop, and for a class that reads the bar columns the class
    // with the columns dropped before each run (timed with them read again).
    enum { kClass, kLoop, kCold, kKinds };
    struct Timed {
        const Row* row;
        Contender c[kKinds];
    };
    std::vector<Timed> timed;
    for (const Row& row : Table()) {
        if (!std::regex_search(std::to_string(row.id) + "/" + row.name, only)) continue;
        Timed t;
        t.row = &row;
        std::function<void(CKData&)> run = row.byClass().run;
        t.c[kClass].run = [run, &k] { run(k); };
        // As the label says: the columns read before, whatever the row before left them as.
        if (ReadsColumns(row)) t.c[kClass].setup = [&k] { ReadColumns(k); };
        t.c[kLoop].run = LoopRun(row, SeriesColumns());
        if (ReadsColumns(row)) {
            std::function<void(CKData&)> cold = row.byClass().run;
            t.c[kCold].run = [cold, &k] {
                DropColumns(k);
                cold(k);
            };
        }
        timed.push_back(std::move(t));
    }
    // A row's contenders in turn, row after row: each row's figures come from its own runs
    // alternating, not from the caches another row's runs leave.
    for (Timed& t : timed) velmora_bench::RunRounds({&t.c[kClass], &t.c[kLoop], &t.c[kCold]}, rounds);

    std::printf("Each row: the median of %d rounds, each round running the row's class, plain loop (and cold\n"
                "class) once in turn.\n", rounds);
    int status = 0;
    auto report = [&](const std::string& label, double ours, double loop, double goal) {
        if (ours <= 0 || loop <= 0) return;
        const double ratio = loop / ours;
        std::printf("%s: ratio %.3f = plain-loop time / our time (1 = as fast, goal at least %.2f)%s\n", label.c_str(),
                    ratio, goal, ratio >= goal ? "" : "  BELOW GOAL");
        if (ratio < goal) status = 1;
    };
    for (const Timed& t : timed) {
        const Row& row = *t.row;
        const double ours = Median(t.c[kClass].times), loop = Median(t.c[kLoop].times);
        std::printf("%d %s: class %.3f ms, plain loop %.3f ms\n", row.id, row.name, ours * 1000, loop * 1000);
        const std::string label = std::to_string(row.id) + " " + row.name + " over 1,000,000 bars (loop: " + row.loop + ")";
        if (!ReadsColumns(row)) {
            report(label, ours, loop, 0.8);
            continue;
        }
        report(label + "; ours finds the series' columns already read, as a chart's indicators after the first do", ours,
               loop, 0.8);
        report(label + "; COLD: every column dropped at the start of each timed run (shown, no goal)",
               Median(t.c[kCold].times), loop, 0.0);
    }
    return status;
}
