// Our whole-series indicators against two general-purpose libraries, Tulip Indicators and TA-Lib,
// built from their published packages by bench/peers/fetch-and-build.sh. On indicators_bench's
// 1,000,000 bars, every indicator whose lines a library computes with our definition prints the
// library's time over ours, each side writing the same lines: rounds time ours, Tulip, TA-Lib and
// our plain loop in turn, and each prints its median. Ours is timed twice: with the bar columns as
// the chart leaves them (after its default panes computed the series; the goal) and with every
// column already read. Before timing, a few bars of every library line are checked against our
// values; a library line that differs is left out and said so.
// Rows shaped like a library indicator whose definition differs are checked too, to show the
// difference, and never timed; every other indicator of ours has no counterpart in either library.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "indicator_rows.h"
#include "indicators.h"
#include "interleave.h"
#include "plain_lines.h"
#include "ratio.h"
#include "ta_libc.h"

using namespace indicator_rows;
using velmora_bench::Contender;
using velmora_bench::Median;

namespace {

// The bar columns the libraries take, made once before timing (their time leaves this out): the
// same copy the plain loops read.
using PeerColumns = velmora_bench::ColumnCopy;

// main calls this once before the checks and the rounds, so every library run and every check in
// Differs reads these same columns rather than our bar records.
const PeerColumns& Cols() { return SeriesCopy(); }

// A library's lines: line k's value for bar i is v[k][i - beg[k]].
struct PeerOut {
    // Each line is written from index 0, and index 0 stands for bar beg[k], not bar 0: a 5-bar
    // average's first value sits at v[k][0] with beg[k] = 4.
    std::vector<double> v[6];
    // Only the CCI rows fill it, inside the library's run, so the cost of building that input
    // counts in the library's time.
    std::vector<double> price;  // a price column the library is given, made in the timed run
    // Set after every library call from the library's own start or outBegIdx.
    int beg[6] = {0, 0, 0, 0, 0, 0};
    // Every line gets all kBars slots up front, so any library output fits. A PeerOut is built in
    // Differs and once per timed contender before the rounds, so this allocation is never in a
    // timed run.
    PeerOut() {
        for (std::vector<double>& l : v) l.assign(size_t(kBars), 0.0);
        price.assign(size_t(kBars), 0.0);
    }
    // The raw pointer a library writes line k into, and the input pointer when a later call chains
    // on line k.
    double* operator[](int k) { return v[k].data(); }
    // The values line k holds: with beg[k] = 4, that is 999,996 of the 1,000,000 bars.
    int Count(int k) const { return kBars - beg[k]; }
    // Bars before beg[k] are warm-up and report false. Otherwise the value is found at the shifted
    // index: beg 4 and bar 1000 read v[k][996].
    bool At(int k, int i, double* x) const {
        if (i < beg[k]) return false;
        *x = v[k][size_t(i - beg[k])];
        return true;
    }
};

using PeerRun = std::function<void(const PeerColumns&, PeerOut&)>;

using TiFn = int (*)(int, TI_REAL const* const*, TI_REAL const*, TI_REAL* const*);
using TiStart = int (*)(TI_REAL const*);

// A Tulip indicator over the values from bar `from` on; its outputs go to lines `lines` of o.
void Tulip(TiFn fn, TiStart start, int from, std::initializer_list<const double*> in,
           std::initializer_list<double> opt, PeerOut& o, std::initializer_list<int> lines) {
    double* outs[6] = {};
    int j = 0;
    for (int k : lines) outs[j++] = o[k];
    // The inputs must already start at bar `from`. A chained call passes o[src], whose index 0 is
    // bar beg[src], so the length is what remains of the series. The return code is not read.
    fn(kBars - from, in.begin(), opt.begin(), outs);
    // Tulip's start function gives how many leading inputs yield no output. For sma 5 from bar 0
    // that is 4, so beg = 4; sma 10 of that line then gives 4 + 9 = 13.
    for (int k : lines) o.beg[k] = from + start(opt.begin());
}

// Tulip's simple average of line `src` into line `dst`.
void TulipSMA(PeerOut& o, int src, int dst, int period) {
    // Reads o[src] from its first valid value, so line src must already be written by an earlier
    // call in the same run.
    Tulip(ti_sma, ti_sma_start, o.beg[src], {o[src]}, {double(period)}, o, {dst});
}

// TA-Lib's simple average of line `src` into line `dst`.
void TalibSMA(PeerOut& o, int src, int dst, int period) {
    int b = 0, n = 0;
    // TA-Lib's range is the indexes of the src line, not bars; b comes back relative to the line's
    // start.
    TA_SMA(0, o.Count(src) - 1, o[src], period, &b, &n, o[dst]);
    // So the bar offset is the src line's own start plus TA-Lib's: TA_ROC 10 begins at 10, and its
    // 10-bar TA_SMA with b = 9 at 19.
    o.beg[dst] = o.beg[src] + b;
}

// our line `ours` (1-based, as the class caches it) = scale * library line `theirs` + offset.
struct Map {
    // ours is the 1-based line our class caches; theirs is the 0-based PeerOut line.
    int ours, theirs;
    // Differs compares scale * theirs + offset with our value, so a library differing only by
    // units or a constant start still matches.
    double scale = 1, offset = 0;
};

// A Peer left as {} has null calls: main skips that library for the row, and the timed table
// prints "-" for it.
struct Peer {
    const char* calls = nullptr;  // null: the library has no such indicator
    PeerRun run;
    std::vector<Map> lines;
    // When set, main only checks the library and prints this reason beside the first differing
    // bar.
    const char* differs = nullptr;  // how its definition differs from ours: checked, never timed
};

// Our value of a line at a bar, for the check: the class's cache unless the row says otherwise.
using Reference = std::function<bool(const CTechnique*, int line, int bar, double*)>;

struct PeerRow {
    // Looked up with RowOf, which stops the program if indicators_bench has no such row.
    int id;  // indicators_bench's row: our class and its plain loop
    Peer tulip, talib;
    // Null for every row but MA, whose values Differs then takes from the class's cache with
    // GetCached.
    Reference ref = nullptr;
};

std::vector<Map> Lines(std::initializer_list<int> ours, double scale = 1, double offset = 0) {
    std::vector<Map> m;
    int theirs = 0;
    for (int l : ours) m.push_back({l, theirs++, scale, offset});
    return m;
}

Peer TulipMACD(const std::vector<double> PeerColumns::*col, int s, int l, int g, const char* differs = nullptr) {
    return {"macd (its macd and signal lines)", [=](const PeerColumns& c, PeerOut& o) {
                Tulip(ti_macd, ti_macd_start, 0, {(c.*col).data()}, {double(s), double(l), double(g)}, o, {0, 1, 2});
            },
            Lines({3, 4}), differs};
}

// A library call of our definition's shape that gives other values: checked to show it, never timed.
Peer Differing(const char* calls, PeerRun run, std::vector<Map> lines, const char* why) {
    // The same aggregate as any Peer; only the non-null reason makes main check it without timing
    // it.
    return {calls, run, lines, why};
}

// The TA-Lib calls of one output line over high, low and close with one period.
using TalibHLC = TA_RetCode (*)(int, int, const double*, const double*, const double*, int, int*, int*, double*);
PeerRun TalibLine(TalibHLC fn, int period) {
    // One output line over high, low and close from bar 0, so the line starts at TA-Lib's
    // outBegIdx.
    return [=](const PeerColumns& c, PeerOut& o) {
        int b = 0, n = 0;
        fn(0, kBars - 1, c.high.data(), c.low.data(), c.close.data(), period, &b, &n, o[0]);
        o.beg[0] = b;
    };
}

Peer TalibMACD(const std::vector<double> PeerColumns::*col, int s, int l, int g) {
    // TA_MACD writes MACD, signal and histogram with one shared outBegIdx, so the three lines
    // share a start.
    return {"TA_MACD (its MACD and signal lines)", [=](const PeerColumns& c, PeerOut& o) {
                int b = 0, n = 0;
                TA_MACD(0, kBars - 1, (c.*col).data(), s, l, g, &b, &n, o[0], o[1], o[2]);
                o.beg[0] = o.beg[1] = o.beg[2] = b;
            },
            Lines({3, 4})};
}

// A change over `days` bars and its `avg`-bar average; Tulip gives the fraction, we the percent.
Peer TulipROC(const std::vector<double> PeerColumns::*col, int days, int avg) {
    // Scale 100 turns Tulip's fraction into our percent: a change of 0.05 compares as 5.
    return {"roc, sma of it", [=](const PeerColumns& c, PeerOut& o) {
                Tulip(ti_roc, ti_roc_start, 0, {(c.*col).data()}, {double(days)}, o, {0});
                TulipSMA(o, 0, 1, avg);
            },
            Lines({1, 2}, 100)};
}

Peer TalibROC(const std::vector<double> PeerColumns::*col, int days, int avg) {
    // TA_ROC gives the percent already, hence scale 1.
    return {"TA_ROC, TA_SMA of it", [=](const PeerColumns& c, PeerOut& o) {
                int b = 0, n = 0;
                TA_ROC(0, kBars - 1, (c.*col).data(), days, &b, &n, o[0]);
                o.beg[0] = b;
                TalibSMA(o, 0, 1, avg);
            },
            Lines({1, 2})};
}

Peer TalibKD() {
    // Fast K over 9 bars, then slow K and slow D as 5-bar EMAs. An EMA of period 5 weighs the new
    // value 2/(5+1) = 1/3, the weight the description names.
    return {"TA_STOCH 9, K and D exponential over 5 (weight 1/3; J not computed)", [](const PeerColumns& c, PeerOut& o) {
                int b = 0, n = 0;
                TA_STOCH(0, kBars - 1, c.high.data(), c.low.data(), c.close.data(), 9, 5, TA_MAType_EMA, 5,
                         TA_MAType_EMA, &b, &n, o[0], o[1]);
                o.beg[0] = o.beg[1] = b;
            },
            Lines({1, 2})};
}

// MA keeps no lines in its cache: a chart asks for its lines by day count (GetDaysRange), and that
// request over the whole series, writing the three lines, is what MA's rows time and check.
struct MALines {
    // The class whose GetDaysRange gives the three lines; the day counts 5, 10 and 20 are fixed in
    // the constructor in that order.
    CMA ma;
    CSPDWordArray days;
    std::vector<double> line[3];
    // Per line and bar, nonzero where GetDaysRange marked the value valid; OurMALine reports only
    // those.
    std::vector<unsigned char> got[3];
    MALines() {
        for (int d : {5, 10, 20}) days.Add(DWORD(d));
        for (int k = 0; k < 3; ++k) line[k].assign(size_t(kBars), 0.0), got[k].assign(size_t(kBars), 0);
    }
    void Run(CKData& k) {
        double* out[3] = {line[0].data(), line[1].data(), line[2].data()};
        unsigned char* valid[3] = {got[0].data(), got[1].data(), got[2].data()};
        // Binds the class to the series handed in, so the timed runs and the check both work on
        // the shared series.
        ma.SetKData(&k);
        benchmark::DoNotOptimize(ma.GetDaysRange(days, 0, kBars - 1, out, valid));
    }
};

bool OurMALine(int line, int bar, double* x) {
    // Built on the first call only, over the shared series, then reused for every later check of
    // MA's lines.
    static MALines* m = [] {
        MALines* l = new MALines;
        l->Run(const_cast<CKData&>(Series()));
        return l;
    }();
    if (line < 1 || line > 3 || !m->got[line - 1][size_t(bar)]) return false;
    *x = m->line[line - 1][size_t(bar)];
    return true;
}

std::vector<PeerRow> PeerRows() {
    using C = PeerColumns;
    // The table main checks and times: each entry is our row id, then its Tulip and TA-Lib peers,
    // then an optional reference.
    std::vector<PeerRow> r;
    r.push_back({1,
                 {"sma 5, 10, 20",
                  [](const C& c, PeerOut& o) {
                      // Three separate passes over the closes, one per period, each setting its
                      // own line's start: 4, 9 and 19.
                      Tulip(ti_sma, ti_sma_start, 0, {c.close.data()}, {5}, o, {0});
                      Tulip(ti_sma, ti_sma_start, 0, {c.close.data()}, {10}, o, {1});
                      Tulip(ti_sma, ti_sma_start, 0, {c.close.data()}, {20}, o, {2});
                  },
                  Lines({1, 2, 3})},
                 {"TA_SMA 5, 10, 20",
                  [](const C& c, PeerOut& o) {
                      const int d[3] = {5, 10, 20};
                      for (int k = 0; k < 3; ++k) {
                          int b = 0, n = 0;
                          TA_SMA(0, kBars - 1, c.close.data(), d[k], &b, &n, o[k]);
                          o.beg[k] = b;
                      }
                  },
                  Lines({1, 2, 3})},
                 [](const CTechnique*, int line, int bar, double* x) { return OurMALine(line, bar, x); }});
    // Their bands use the population deviation, ours the sample one: the width is scaled to match.
    const double width = 2 * std::sqrt(20.0 / 19.0);
    r.push_back({3,
                 {"bbands 20 with the width 2*sqrt(20/19) (their deviation divides by n, ours by n-1)",
                  [width](const C& c, PeerOut& o) {
                      Tulip(ti_bbands, ti_bbands_start, 0, {c.close.data()}, {20, width}, o, {2, 0, 1});
                  },
                  Lines({1, 2, 3})},
                 {"TA_BBANDS 20, SMA, with the width 2*sqrt(20/19) (their deviation divides by n, ours by n-1)",
                  [width](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      // TA_BBANDS gives upper, middle and lower, so o[1], o[0] and o[2] put them
                      // on the same lines as Tulip's.
                      TA_BBANDS(0, kBars - 1, c.close.data(), 20, width, width, TA_MAType_SMA, &b, &n, o[1], o[0], o[2]);
                      o.beg[0] = o.beg[1] = o.beg[2] = b;
                  },
                  Lines({1, 2, 3})}});
    const char* macd = "its 12/26 macd gives other values than EMAs weighing the new value 2/13 and 2/27 (its 5/N/9 one matches ours)";
    // Tulip's side carries the reason and is only checked, so row 9 is timed against TA-Lib alone.
    r.push_back({9, TulipMACD(&C::close, 12, 26, 9, macd), TalibMACD(&C::close, 12, 26, 9)});
    r.push_back({12,
                 {"sma 5, 10 of the volume",
                  [](const C& c, PeerOut& o) {
                      // The same averages as row 1, over the volume column.
                      Tulip(ti_sma, ti_sma_start, 0, {c.volume.data()}, {5}, o, {0});
                      Tulip(ti_sma, ti_sma_start, 0, {c.volume.data()}, {10}, o, {1});
                  },
                  Lines({1, 2})},
                 {"TA_SMA 5, 10 of the volume",
                  [](const C& c, PeerOut& o) {
                      for (int k = 0; k < 2; ++k) {
                          int b = 0, n = 0;
                          TA_SMA(0, kBars - 1, c.volume.data(), k ? 10 : 5, &b, &n, o[k]);
                          o.beg[k] = b;
                      }
                  },
                  Lines({1, 2})}});
    // Tulip's indexes start at 1000, ours at 100; the EMA over 25 weighs the new value 2/26 as ours.
    for (int neg = 1; neg >= 0; --neg)
        r.push_back({neg ? 13 : 14,
                     {neg ? "nvi, ema 25 of it (it starts at 1000, ours at 100)" : "pvi, ema 25 of it (it starts at 1000, ours at 100)",
                      [neg](const C& c, PeerOut& o) {
                          Tulip(neg ? ti_nvi : ti_pvi, neg ? ti_nvi_start : ti_pvi_start, 0, {c.close.data(), c.volume.data()},
                                {0}, o, {0});
                          // The EMA reads the index line from its own first valid bar, found in
                          // beg[0].
                          Tulip(ti_ema, ti_ema_start, o.beg[0], {o[0]}, {25}, o, {1});
                      },
                      Lines({1, 2}, 0.1)},
                     {}});
    r.push_back({16, TulipROC(&C::volume, 10, 10), TalibROC(&C::volume, 10, 10)});
    // Tulip's OBV starts at 0, ours (and TA-Lib's) at the first bar's volume.
    const double first = Series()[0].volume;
    r.push_back({17,
                 {"obv (it starts at 0, ours at the first volume)",
                  [](const C& c, PeerOut& o) { Tulip(ti_obv, ti_obv_start, 0, {c.close.data(), c.volume.data()}, {0}, o, {0}); },
                  Lines({1}, 1, first)},
                 {"TA_OBV",
                  [](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      TA_OBV(0, kBars - 1, c.close.data(), c.volume.data(), &b, &n, o[0]);
                      o.beg[0] = b;
                  },
                  Lines({1})}});
    r.push_back({18,
                 {"obv, sma 12 and 26 of it (it starts at 0, ours at the first volume)",
                  [](const C& c, PeerOut& o) {
                      Tulip(ti_obv, ti_obv_start, 0, {c.close.data(), c.volume.data()}, {0}, o, {0});
                      TulipSMA(o, 0, 1, 12);
                      TulipSMA(o, 0, 2, 26);
                  },
                  Lines({1, 2, 3}, 1, first)},
                 {"TA_OBV, TA_SMA 12 and 26 of it",
                  [](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      TA_OBV(0, kBars - 1, c.close.data(), c.volume.data(), &b, &n, o[0]);
                      o.beg[0] = b;
                      TalibSMA(o, 0, 1, 12);
                      TalibSMA(o, 0, 2, 26);
                  },
                  Lines({1, 2, 3})}});
    r.push_back({19,
                 {"mfi 10",
                  [](const C& c, PeerOut& o) {
                      Tulip(ti_mfi, ti_mfi_start, 0, {c.high.data(), c.low.data(), c.close.data(), c.volume.data()}, {10}, o, {0});
                  },
                  Lines({1})},
                 {"TA_MFI 10",
                  [](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      TA_MFI(0, kBars - 1, c.high.data(), c.low.data(), c.close.data(), c.volume.data(), 10, &b, &n, o[0]);
                      o.beg[0] = b;
                  },
                  Lines({1})}});
    // As in row 9, only TA-Lib is timed for the volume MACD.
    r.push_back({20, TulipMACD(&C::volume, 12, 26, 9, macd), TalibMACD(&C::volume, 12, 26, 9)});
    // Shared by rows 27 and 58, so neither row ever times Tulip.
    const Peer slowStoch = Differing(
        "stoch 9, 3, 3",
        [](const C& c, PeerOut& o) {
            Tulip(ti_stoch, ti_stoch_start, 0, {c.high.data(), c.low.data(), c.close.data()}, {9, 3, 3}, o, {0, 1});
        },
        Lines({1, 2}), "it smooths K and D with simple averages, ours exponentially from 50");
    r.push_back({27, slowStoch, TalibKD()});
    // Williams' %R is negative in both libraries, positive in ours.
    r.push_back({28,
                 {"willr 20 (negated)",
                  [](const C& c, PeerOut& o) {
                      Tulip(ti_willr, ti_willr_start, 0, {c.high.data(), c.low.data(), c.close.data()}, {20}, o, {0});
                  },
                  Lines({1}, -1)},
                 {"TA_WILLR 20 (negated)",
                  [](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      TA_WILLR(0, kBars - 1, c.high.data(), c.low.data(), c.close.data(), 20, &b, &n, o[0]);
                      o.beg[0] = b;
                  },
                  Lines({1}, -1)}});
    // Our MTM is the close over the close 10 bars back in percent: their ratio, not their momentum.
    r.push_back({31,
                 {"rocr 10, sma 10 of it (a ratio; ours in percent)",
                  [](const C& c, PeerOut& o) {
                      Tulip(ti_rocr, ti_rocr_start, 0, {c.close.data()}, {10}, o, {0});
                      TulipSMA(o, 0, 1, 10);
                  },
                  Lines({1, 2}, 100)},
                 {"TA_ROCR100 10, TA_SMA 10 of it",
                  [](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      TA_ROCR100(0, kBars - 1, c.close.data(), 10, &b, &n, o[0]);
                      o.beg[0] = b;
                      TalibSMA(o, 0, 1, 10);
                  },
                  Lines({1, 2})}});
    r.push_back({33, TulipROC(&C::close, 10, 10), TalibROC(&C::close, 10, 10)});
    // Our typical price is (H+L+2C)/4: the libraries get it as high, low and close, made in their run.
    auto weighted = [](const C& c, PeerOut& o) {
        double* p = o.price.data();
        for (int i = 0; i < kBars; ++i) p[i] = (c.high[size_t(i)] + c.low[size_t(i)] + 2.0 * c.close[size_t(i)]) / 4;
        return p;
    };
    r.push_back({34,
                 {"cci 14 given (H+L+2C)/4 as high, low and close; sma 10 of it",
                  [weighted](const C& c, PeerOut& o) {
                      const double* p = weighted(c, o);
                      Tulip(ti_cci, ti_cci_start, 0, {p, p, p}, {14}, o, {0});
                      TulipSMA(o, 0, 1, 10);
                  },
                  Lines({1, 2})},
                 {"TA_CCI 14 given (H+L+2C)/4 as high, low and close; TA_SMA 10 of it",
                  [weighted](const C& c, PeerOut& o) {
                      const double* p = weighted(c, o);
                      int b = 0, n = 0;
                      TA_CCI(0, kBars - 1, p, p, p, 14, &b, &n, o[0]);
                      o.beg[0] = b;
                      TalibSMA(o, 0, 1, 10);
                  },
                  Lines({1, 2})}});
    const char* apo = "its apo subtracts exponential averages, ours simple ones";
    // Tulip's apo is only checked; TA_APO told to use simple averages is timed, with a 6-bar
    // average of it as our second line.
    r.push_back({40,
                 Differing("apo 6, 12",
                           [](const C& c, PeerOut& o) { Tulip(ti_apo, ti_apo_start, 0, {c.close.data()}, {6, 12}, o, {0}); },
                           Lines({1}), apo),
                 {"TA_APO 6, 12, SMA; TA_SMA 6 of it",
                  [](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      TA_APO(0, kBars - 1, c.close.data(), 6, 12, TA_MAType_SMA, &b, &n, o[0]);
                      o.beg[0] = b;
                      TalibSMA(o, 0, 1, 6);
                  },
                  Lines({1, 2})}});
    r.push_back({41,
                 Differing("apo 3, 6",
                           [](const C& c, PeerOut& o) { Tulip(ti_apo, ti_apo_start, 0, {c.close.data()}, {3, 6}, o, {0}); },
                           Lines({1}), apo),
                 {"TA_APO 3, 6, SMA",
                  [](const C& c, PeerOut& o) {
                      int b = 0, n = 0;
                      TA_APO(0, kBars - 1, c.close.data(), 3, 6, TA_MAType_SMA, &b, &n, o[0]);
                      o.beg[0] = b;
                  },
                  Lines({1})}});
    // A one-bar change, averaged over 6 bars.
    r.push_back({46, TulipROC(&C::close, 1, 6), TalibROC(&C::close, 1, 6)});
    // The MACD-shaped indicators of our own, with 5/N/9.
    r.push_back({55, TulipMACD(&C::close, 5, 42, 9), TalibMACD(&C::close, 5, 42, 9)});
    r.push_back({56, TulipMACD(&C::close, 5, 22, 9), TalibMACD(&C::close, 5, 22, 9)});
    r.push_back({57, TulipMACD(&C::close, 5, 62, 9), TalibMACD(&C::close, 5, 62, 9)});
    // Row 58 reuses the same pair as row 27: Tulip only checked, TA-Lib timed.
    r.push_back({58, slowStoch, TalibKD()});

    // Left out: shaped like a library indicator, but defined otherwise.
    r.push_back({5,
                 Differing("psar 0.02, 0.2",
                           [](const C& c, PeerOut& o) {
                               Tulip(ti_psar, ti_psar_start, 0, {c.high.data(), c.low.data()}, {0.02, 0.2}, o, {0});
                           },
                           Lines({1}),
                           "after a reversal ours restarts at the 4-bar extreme and is never held inside the previous "
                           "bars' range; theirs restarts at the extreme point and is clamped to the previous two bars"),
                 Differing("TA_SAR 0.02, 0.2",
                           [](const C& c, PeerOut& o) {
                               int b = 0, n = 0;
                               TA_SAR(0, kBars - 1, c.high.data(), c.low.data(), 0.02, 0.2, &b, &n, o[0]);
                               o.beg[0] = b;
                           },
                           Lines({1}), "the same difference as Tulip's")});
    const char* atr = "ours is the simple 14-bar average of the true range, theirs Wilder's smoothing of it";
    r.push_back({50,
                 Differing("atr 14",
                           [](const C& c, PeerOut& o) {
                               Tulip(ti_atr, ti_atr_start, 0, {c.high.data(), c.low.data(), c.close.data()}, {14}, o, {0});
                           },
                           Lines({1}), atr),
                 Differing("TA_ATR 14", TalibLine(TA_ATR, 14), Lines({1}), atr)});
    const char* rsi = "ours sums rises and falls over the window, theirs smooths them Wilder's way";
    r.push_back({29,
                 Differing("rsi 10",
                           [](const C& c, PeerOut& o) { Tulip(ti_rsi, ti_rsi_start, 0, {c.close.data()}, {10}, o, {0}); },
                           Lines({1}), rsi),
                 Differing("TA_RSI 10",
                           [](const C& c, PeerOut& o) {
                               int b = 0, n = 0;
                               TA_RSI(0, kBars - 1, c.close.data(), 10, &b, &n, o[0]);
                               o.beg[0] = b;
                           },
                           Lines({1}), rsi)});
    const char* dmi = "ours counts both directional moves on every bar over simple 7-bar sums, theirs only the "
                      "larger one, smoothed Wilder's way";
    r.push_back({32,
                 Differing("di 7",
                           [](const C& c, PeerOut& o) {
                               Tulip(ti_di, ti_di_start, 0, {c.high.data(), c.low.data(), c.close.data()}, {7}, o, {0, 1});
                           },
                           Lines({1, 2}), dmi),
                 Differing("TA_PLUS_DI 7", TalibLine(TA_PLUS_DI, 7), Lines({1}), dmi)});
    const char* ad = "ours sums the last 8 bars' accumulation, theirs every bar's from the first";
    r.push_back({25,
                 Differing("ad",
                           [](const C& c, PeerOut& o) {
                               Tulip(ti_ad, ti_ad_start, 0, {c.high.data(), c.low.data(), c.close.data(), c.volume.data()},
                                     {0}, o, {0});
                           },
                           Lines({1}), ad),
                 Differing("TA_AD",
                           [](const C& c, PeerOut& o) {
                               int b = 0, n = 0;
                               TA_AD(0, kBars - 1, c.high.data(), c.low.data(), c.close.data(), c.volume.data(), &b, &n, o[0]);
                               o.beg[0] = b;
                           },
                           Lines({1}), ad)});
    r.push_back({22,
                 Differing("emv",
                           [](const C& c, PeerOut& o) {
                               Tulip(ti_emv, ti_emv_start, 0, {c.high.data(), c.low.data(), c.volume.data()}, {0}, o, {0});
                           },
                           Lines({1}, 10), "ours averages 14 bars' ease of movement, theirs is one bar's"),
                 {}});
    r.push_back({42,
                 Differing("dpo 20",
                           [](const C& c, PeerOut& o) { Tulip(ti_dpo, ti_dpo_start, 0, {c.close.data()}, {20}, o, {0}); },
                           Lines({1}),
                           "ours is the close less the 20-bar average ending 9 bars back, theirs a close further back "
                           "less the average ending at the bar"),
                 {}});
    r.push_back({39,
                 Differing("ultosc 7, 14, 28",
                           [](const C& c, PeerOut& o) {
                               Tulip(ti_ultosc, ti_ultosc_start, 0, {c.high.data(), c.low.data(), c.close.data()}, {7, 14, 28},
                                     o, {0});
                           },
                           Lines({1}), "ours averages closes over their averages, theirs weighs buying pressure over true ranges"),
                 Differing("TA_ULTOSC 7, 14, 28",
                           [](const C& c, PeerOut& o) {
                               int b = 0, n = 0;
                               TA_ULTOSC(0, kBars - 1, c.high.data(), c.low.data(), c.close.data(), 7, 14, 28, &b, &n, o[0]);
                               o.beg[0] = b;
                           },
                           Lines({1}), "the same difference as Tulip's")});
    r.push_back({35,
                 Differing("cvi 10",
                           [](const C& c, PeerOut& o) { Tulip(ti_cvi, ti_cvi_start, 0, {c.high.data(), c.low.data()}, {10}, o, {0}); },
                           Lines({1}), "ours changes a simple average of the range, theirs an exponential one"),
                 {}});
    return r;
}

const Row& RowOf(int id) {
    // A linear search of indicators_bench's table. An unknown id aborts, so a mistyped id stops
    // the run before any timing.
    for (const Row& row : Table())
        if (row.id == id) return row;
    std::fprintf(stderr, "indicators_bench has no row %d\n", id);
    std::abort();
}

// Compares a library's lines with our class's on bars past every warm-up: empty when they are the
// same, else the first bar that differs.
std::string Differs(const PeerRow& pr, const Peer& p) {
    const Row& row = RowOf(pr.id);
    // Runs our class over the whole series first, so its cache holds every line the check reads.
    Bound ours = row.byClass();
    ours.run(const_cast<CKData&>(Series()));
    std::unique_ptr<PeerOut> out(new PeerOut);
    p.run(Cols(), *out);
    // Four bars across the series, from bar 1000 to the last one.
    const int bars[] = {1000, 123457, kBars / 2, kBars - 1};
    for (const Map& m : p.lines)
        for (int i : bars) {
            double want, theirs;
            // MA reads its lines through OurMALine; every other row reads the class's cache.
            const bool has = pr.ref ? pr.ref(ours.tech.get(), m.ours, i, &want) : ours.tech->GetCached(m.ours, i, &want);
            char text[160];
            // Either side lacking a value at one of these bars counts as a difference, so a line
            // with too long a warm-up is left out, not skipped.
            if (!has || !out->At(m.theirs, i, &theirs)) {
                std::snprintf(text, sizeof text, "line %d of bar %d is missing on one side", m.ours, i);
                return text;
            }
            const double got = m.scale * theirs + m.offset;
            // A relative tolerance for values above 1 and an absolute one below: with our value
            // 1500 the bound is 0.0015, with 0.2 it is 1e-6.
            if (std::fabs(got - want) > 1e-6 * std::max(1.0, std::fabs(want))) {
                std::snprintf(text, sizeof text, "line %d of bar %d is %.8g, ours %.8g", m.ours, i, got, want);
                return text;
            }
        }
    return "";
}

// What the chart has done to the series before a pane's indicator runs: its default panes, VOLUME
// and MACD, computed over the whole series (fresh objects, as a newly shown share's chart has).
// Whatever columns they leave read or stale, the next indicator finds.
void ChartPanes(CKData& k) {
    // Fresh objects on each call, so each pane computes from scratch rather than from a cache kept
    // since an earlier round.
    CVOLUME volume;
    CMACD macd;
    volume.SetKData(&k);
    benchmark::DoNotOptimize(volume.PrepareCache(0, -1, false));
    macd.SetKData(&k);
    benchmark::DoNotOptimize(macd.PrepareCache(0, -1, false));
}

// Indexed by lib: 0 pairs with the tulip Peer and the kTulip contender, 1 with talib and kTalib.
const char* const kLib[2] = {"Tulip Indicators", "TA-Lib"};

}  // namespace

int main(int argc, char** argv) {
    // TA-Lib needs this before any of its functions is called; a failed start ends the run with
    // status 1.
    if (TA_Initialize() != TA_SUCCESS) {
        std::printf("TA-Lib does not initialise\n");
        return 1;
    }
    CKData& k = const_cast<CKData&>(Series());
    // Builds the library columns before any check, so no timed run pays for them.
    Cols();
    int status = 0;
    struct Live {
        PeerRow row;
        // Per library: true only when its lines matched ours and it is to be timed.
        bool on[2];
    };
    std::vector<Live> live;
    for (const PeerRow& pr : PeerRows()) {
        Live l{pr, {false, false}};
        const Peer* p[2] = {&pr.tulip, &pr.talib};
        for (int lib = 0; lib < 2; ++lib) {
            // A library with no counterpart for this row.
            if (!p[lib]->calls) continue;
            const std::string differs = Differs(pr, *p[lib]);
            const char* name = RowOf(pr.id).name;
            // A checked-only side: a mismatch is the expected outcome and is printed. A match sets
            // status 1, since that row should then be timed.
            if (p[lib]->differs) {
                // The evidence for leaving it out; a match would mean the row belongs in the table.
                if (differs.empty()) {
                    std::printf("%s vs %s: %s gives our values; time it\n", name, kLib[lib], p[lib]->calls);
                    status = 1;
                } else {
                    std::printf("left out: %s vs %s (%s): %s; %s\n", name, kLib[lib], p[lib]->calls, p[lib]->differs,
                                differs.c_str());
                }
                continue;
            }
            // A library expected to match that does not is dropped from timing and fails the run.
            l.on[lib] = differs.empty();
            if (!l.on[lib]) {
                std::printf("%s vs %s: %s; not the same values, left out\n", name, kLib[lib], differs.c_str());
                status = 1;
            }
        }
        // A row stays only if at least one library matched, so the timed table never holds rows
        // with nothing to compare.
        if (l.on[0] || l.on[1]) live.push_back(l);
    }
    // Rounds of every contender in turn (ours after the chart's panes, ours with the columns read,
    // Tulip, TA-Lib, the plain loop), so that a busy machine weighs on all alike; the median of each.
    const int rounds = velmora_bench::RoundsArgument(argc, argv, 15);
    // kTulip + lib and kTalib share the 0/1 order of kLib and of the peer arrays.
    enum { kChart, kRead, kTulip, kTalib, kLoop, kKinds };
    struct Timed {
        const Live* live;
        Contender c[kKinds];
    };
    std::vector<Timed> timed;
    // Shared with the MA row's timed run; OurMALine keeps its own copy for the check.
    std::shared_ptr<MALines> maLines(new MALines);
    for (const Live& l : live) {
        const Row& row = RowOf(l.row.id);
        const bool isMA = l.row.id == 1;
        Timed t;
        t.live = &l;
        std::function<void(CKData&)> ours;
        if (isMA) ours = [maLines](CKData& s) { maLines->Run(s); };
        else ours = row.byClass().run;
        // Both contenders time the same run of ours. The first callable sets up the series before
        // each run, as the CHART and READ lines printed below describe: the chart's default panes,
        // or every column read.
        t.c[kChart] = {[&k] { ChartPanes(k); }, [ours, &k] { ours(k); }, {}};
        t.c[kRead] = {[&k] { ReadColumns(k); }, [ours, &k] { ours(k); }, {}};
        const Peer* p[2] = {&l.row.tulip, &l.row.talib};
        for (int lib = 0; lib < 2; ++lib) {
            if (!l.on[lib]) continue;
            const Peer* peer = p[lib];
            // Allocated once here and captured, so each round writes into the same arrays without
            // allocating.
            std::shared_ptr<PeerOut> out(new PeerOut);
            t.c[kTulip + lib] = {nullptr, [peer, out] {
                                     peer->run(Cols(), *out);
                                     // Keeps the library's writes from being treated as unused and
                                     // dropped.
                                     benchmark::DoNotOptimize(out->v[0].data());
                                     benchmark::ClobberMemory();
                                 },
                                 {}};
        }
        std::shared_ptr<Out> out(new Out);
        const velmora_bench::Columns& bars = SeriesColumns();
        // MA's plain loop keeps three running sums of 5, 10 and 20 closes in one pass, as its
        // printed description says.
        if (isMA)
            t.c[kLoop] = {nullptr, [out, &bars] {
                              double lo, hi;
                              velmora_bench::PlainMA<true, false>(bars, kBars, 5, 10, 20, *out, &lo, &hi);
                              benchmark::DoNotOptimize(out->v[0].data());
                              benchmark::ClobberMemory();
                          },
                          {}};
        else
            t.c[kLoop].run = LoopRun(row, bars);
        timed.push_back(std::move(t));
    }
    velmora_bench::RunRowsInTurn(timed, rounds);

    std::printf("Their time over ours on 1,000,000 bars: the median of %d rounds, each round timing every\n"
                "contender once in turn (below 1: they are faster).\n", rounds);
    std::printf("Ours writes every line the libraries write (MA: its three lines by the request a chart makes\n"
                "for them, GetDaysRange; the others: the class computing and caching every line of the series);\n"
                "theirs: their calls on double columns made before timing.\n");
    std::printf("CHART: before each of our runs, the chart's default panes VOLUME and MACD computed the series,\n"
                "and ours finds the bar columns as they leave them (read, or stale when one took the bars for\n"
                "writing); the goal lines use these. READ: every bar column read just before our run (shown).\n");
    std::printf("The plain loop: indicators_bench's single pass over our bar records writing the same lines into\n"
                "preallocated arrays (what it does for each indicator is named below); its time over ours (READ).\n\n");
    std::printf("%-8s  %10s  %10s  %10s  %10s  %10s  %9s\n", "", "ours ms", "Tulip", "TA-Lib", "Tulip READ", "TA-Lib READ",
                "plain loop");
    std::vector<std::string> goals;
    for (const Timed& t : timed) {
        const Row& row = RowOf(t.live->row.id);
        const std::string name = row.name;
        // The median of each contender's round times, in seconds.
        const double chart = Median(t.c[kChart].times), read = Median(t.c[kRead].times);
        const double loop = Median(t.c[kLoop].times);
        // A row whose runs of ours recorded no time is left out of the table and the goals.
        if (chart <= 0 || read <= 0) continue;
        char cell[2][32], warm[2][32];
        for (int lib = 0; lib < 2; ++lib) {
            // A library that is off gets 0 and prints "-" in both its columns.
            const double theirs = t.live->on[lib] ? Median(t.c[kTulip + lib].times) : 0;
            if (theirs <= 0) {
                std::snprintf(cell[lib], sizeof cell[lib], "-");
                std::snprintf(warm[lib], sizeof warm[lib], "-");
                continue;
            }
            // Their time over ours after the chart's panes: 12 ms against our 10 ms gives 1.20,
            // which meets the goal.
            const double ratio = theirs / chart;
            std::snprintf(cell[lib], sizeof cell[lib], "%.2f", ratio);
            std::snprintf(warm[lib], sizeof warm[lib], "%.2f", theirs / read);
            char line[320];
            std::snprintf(line, sizeof line,
                          "%s vs %s, CHART: ratio %.3f = their time / our time, median of %d interleaved rounds "
                          "(1 = as fast, goal at least 1.00)%s",
                          name.c_str(), kLib[lib], ratio, rounds, ratio >= 1.0 ? "" : "  BELOW GOAL");
            goals.push_back(line);
            std::snprintf(line, sizeof line,
                          "%s vs %s, READ: ratio %.3f = their time / our time with the columns read (shown, "
                          "goal at least 0.00)",
                          name.c_str(), kLib[lib], theirs / read);
            goals.push_back(line);
            // Only the CHART ratio can fail the run; the READ ratio is shown with a goal of 0.
            if (ratio < 1.0) status = 1;
        }
        // Our time is printed in ms; the last column is the plain loop's time over ours with the
        // columns read, 0 when the loop has no time.
        std::printf("%-8s  %10.3f  %10s  %10s  %10s  %10s  %9.2f\n", name.c_str(), chart * 1000, cell[0], cell[1], warm[0],
                    warm[1], loop > 0 ? loop / read : 0.0);
    }
    std::printf("\n");
    for (const Live& l : live) {
        const Row& row = RowOf(l.row.id);
        std::printf("%s: the plain loop %s", row.name,
                    l.row.id == 1 ? "three running sums of 5, 10 and 20 closes in one pass, the three lines written" : row.loop);
        if (l.on[0]) std::printf("; Tulip: %s", l.row.tulip.calls);
        if (l.on[1]) std::printf("; TA-Lib: %s", l.row.talib.calls);
        std::printf("\n");
    }
    std::printf("\n");
    for (const std::string& g : goals) std::printf("%s\n", g.c_str());
    // Nonzero when a library line disagreed, when a checked-only side matched, or when a CHART
    // ratio fell below 1.
    return status;
}
