// Checking a 5,000-bar day file before it is drawn (every read of a stored file does it) against
// one plain loop over the records applying the same rules.
#include <cstdio>
#include <vector>

#include "plain_checks.h"
#include "ratio.h"
#include "store/filecheck.h"

namespace {

const int kBars = 5000;
// 2026-12-10 15:00 Beijing time.
const int32_t kNow = 1796886000;

// Built once on first use and kept in a function-local static, so neither benchmark times the
// building of the file.
const std::vector<KFILE_RECORD>& DayFile() {
    static const std::vector<KFILE_RECORD> bars = [] {
        std::vector<KFILE_RECORD> out(kBars);
        float close = 10.0f;
        for (int i = 0; i < kBars; ++i) {
            KFILE_RECORD& r = out[size_t(i)];
            // Bars are one day apart and the last falls on kNow: i = 4999 gives kNow, i = 0 gives
            // kNow minus 4999 days.
            r.time = kNow - (kBars - 1 - i) * 86400;
            // The open moves from the last close by (i % 7 - 3) / 400, a step from -0.75% to
            // +0.75%; for i = 0, 10 * (1 - 3/400) = 9.925.
            const float open = close * (1.0f + float(i % 7 - 3) / 400.0f);
            close = open * (1.0f + float(i % 11 - 5) / 300.0f);
            r.open = open;
            r.close = close;
            // The high is 1% above the larger of open and close, and the low is 1% below the
            // smaller.
            r.high = (open > close ? open : close) * 1.01f;
            r.low = (open < close ? open : close) * 0.99f;
            r.volume = float(100000 + i % 977);
            r.amount = r.volume * close * 100;
            r.last = 0;
        }
        return out;
    }();
    return bars;
}

void BM_StoreCheck(benchmark::State& state) {
    const std::vector<KFILE_RECORD>& bars = DayFile();
    for (auto _ : state) {
        // The checked size is in bytes, 5000 records times the record size. The check's own reason
        // is the benchmark's error text.
        const StoredDataCheck check = CheckStoredData(bars.data(), bars.size() * sizeof bars[0], dataFileDay, kNow);
        if (!check.whole) state.SkipWithError(check.reason.c_str());
        benchmark::DoNotOptimize(check.whole);
    }
}
BENCHMARK(BM_StoreCheck);

void BM_PlainCheck(benchmark::State& state) {
    const std::vector<KFILE_RECORD>& bars = DayFile();
    for (auto _ : state) {
        // This check is given the record count, not bytes.
        const bool whole = velmora_bench::PlainDayRecordsWhole(bars.data(), bars.size(), kNow);
        if (!whole) state.SkipWithError("refused");
        benchmark::DoNotOptimize(whole);
    }
}
BENCHMARK(BM_PlainCheck);

}  // namespace

int main(int argc, char** argv) {
    return velmora_bench::RunAndReport(
        argc, argv,
        {{"BM_StoreCheck", "BM_PlainCheck", "checking a 5,000-bar day file", 0.5,
          "applies the same record rules to each bar in one loop, keeping no reasons"}});
}
