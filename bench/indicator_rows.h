// The rows of the indicator benchmarks: every built-in indicator through its class and the plain
// single-pass loop that produces the same lines, over one series of 1,000,000 bars. indicators_bench
// times the two against each other; peers_bench compares the libraries' lines and times with them.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/techset.h"
#include "plain_lines.h"

namespace indicator_rows {

constexpr int kBars = 1000000;

using velmora_bench::ColumnBar;
using velmora_bench::Columns;

// The random walk every row runs on, made once.
const CKData& Series();
// Its bars as double columns, made once: what the plain loops and the libraries read.
const velmora_bench::ColumnCopy& SeriesCopy();
const Columns& SeriesColumns();

// The lines a plain loop writes, as the class's cache holds them.
struct Out {
    std::vector<double> v[5];
    std::vector<char> ok;
    double lo = 0, hi = 0;  // a range, for a class that keeps a range instead of lines
    Out() : ok(size_t(kBars), 0) {
        for (int l = 0; l < 5; ++l) v[l].assign(size_t(kBars), 0.0);
    }
    // As the class clears its flags before a pass.
    void Reset() { std::memset(ok.data(), 0, ok.size()); }
    void Set(int i, double a) { v[0][size_t(i)] = a, ok[size_t(i)] = 1; }
    void Set(int i, double a, double b) { v[0][size_t(i)] = a, v[1][size_t(i)] = b, ok[size_t(i)] = 1; }
    void Set(int i, double a, double b, double c) { Set(i, a, b), v[2][size_t(i)] = c; }
    void Set(int i, double a, double b, double c, double d) { Set(i, a, b, c), v[3][size_t(i)] = d; }
    void Set(int i, double a, double b, double c, double d, double e) { Set(i, a, b, c, d), v[4][size_t(i)] = e; }
    // Line k's array, for the shared plain loops.
    double* operator[](int k) { return v[k].data(); }
};

// The class's computation, run on every iteration, and the object whose cache it fills (null when
// the row times something other than the cache).
struct Bound {
    std::function<void(CKData&)> run;
    std::shared_ptr<CTechnique> tech;
};
// Gives a fresh object for each benchmark.
using ClassRun = std::function<Bound()>;

struct Row {
    int id;
    const char* name;
    const char* loop;  // what the plain loop does
    ClassRun byClass;
    std::function<void(const Columns&, Out&)> byLoop;
};

// Every row, made once.
std::vector<Row>& Table();

// The rows whose class reads the series' columns on a whole-series pass.
bool ReadsColumns(const Row& row);

// Makes the series' columns stale: the non-const accessor counts as a change, so the next pass
// reads the columns from the records again.
void DropColumns(CKData& k);
// The row's plain loop over the double columns into arrays of its own, as a timed run.
std::function<void()> LoopRun(const Row& row, const Columns& bars);

// Every bar column read, as a chart's indicators after the first find them when nothing took the
// bars for writing in between.
void ReadColumns(const CKData& k);

}  // namespace indicator_rows
