// Kind 3: statistics of the stock at the K-line chart's cursor bar.
#include <cmath>

#include "base/text.h"
#include "base/timestamp.h"
#include "charts/reportcommon.h"
#include "charts/reportpainter.h"
#include "store/database.h"

using namespace charts;

namespace {

// Shown in place of a row's value whenever that row's figure could not be worked out.
const char kNone[] = "-   ";

// One label and value line, placed y pixels below the column's top; when ok is false the painter
// writes kNone instead of value.
struct Row {
    int y;
    std::string label;
    bool ok;
    std::string value;
};

}  // namespace

// The bar is the cursor's when it lies inside the series, otherwise the last bar. With 40 bars and
// cursor 50 it is bar 39. An empty series gives bar -1 and date 0, and then every row that needs a
// date shows kNone.
void CReportPainter::DrawHistoryInfo(Canvas& c, CStock& stock, const Rect& r, int period, int cursor) {
    if (r.IsEmpty()) return;
    FillAndFrame(c, r);
    const CStockInfo& info = stock.GetStockInfo();
    DrawColumnCaption(c, info, r.left, r.top);
    CKData& series = stock.GetKData(period);
    const int n = series.GetSize();
    const int bar = cursor >= 0 && cursor < n ? cursor : n - 1;
    const DWORD date = bar >= 0 ? series[bar].date : 0;
    std::vector<Row> rows;
    auto add = [&](int y, const std::string& label, bool ok, const std::string& value) {
        rows.push_back({y, label, ok, value});
    };
    if (bar >= 0)
        add(5, "时间", true,
            CTimeStamp(series[bar].time).Format(IsDayOrLonger(period) ? "%Y-%m-%d" : "%Y-%m-%d %H:%M"));
    else
        add(5, "时间", false, "");

    // Yield, deviation, beta and Sharpe over the profile's day count, day series against the index.
    CKData& day = stock.GetKDataDay();
    const int days = GetProfile().GetYieldAverageDays();
    // The cursor's bar indexes the day series only when the chart's period is the day. Every other
    // period ends the yield window at the latest day bar.
    const int dayEnd = bar >= 0 && IsDayOrLonger(period) && period == ktypeDay ? bar : day.GetSize() - 1;
    double average = 0, deviation = 0, beta = 0;
    const bool yield = CalcYieldAverage(day, &average, &deviation, days, dayEnd);
    CKData& index = GetIndexStock().GetKDataDay();
    double indexAverage = 0, indexDeviation = 0;
    // Beta also needs the index's yield average over the same day count, ending at its last bar.
    // It is not computed at all when the stock's own yield failed.
    const bool betaOk = yield && CalcYieldAverage(index, &indexAverage, &indexDeviation, days, -1) &&
                        CalcBeta(day, index, indexAverage, indexDeviation, &beta, days, dayEnd);
    add(30, "年收益率", yield, FormatFixed(average * 100, 2) + "%");
    add(55, "标准差", yield, FormatFixed(deviation * 100, 2) + "%");
    add(80, "β值", betaOk, FormatFixed(beta, 2));
    // The ratio is shown only when the deviation exceeds kPriceEpsilon, and the ternary keeps the
    // division away from zero.
    add(105, "夏普指数", yield && deviation > kPriceEpsilon, FormatFixed(deviation > 0 ? average / deviation : 0, 2));

    const int turnoverDays[] = {1, 5, 10, 20};
    for (int k = 0; k < 4; ++k) {
        double v = 0;
        const bool ok = date && info.GetRatioChangeHandFrom(&v, series, date, turnoverDays[k]);
        // Gives labels such as 换手-5日-; the four rows sit at 130, 155, 180 and 205.
        add(130 + 25 * k, Fmt("换手-%d%s-", turnoverDays[k], "日"), ok, FormatFixed(v, 2) + "%");
    }
    const int spans[] = {5, 10, 20};
    for (int k = 0; k < 3; ++k) {
        double v = 0;
        const bool ok = date && series.GetRatioVolume(&v, date, spans[k]);
        add(230 + 25 * k, Fmt("量比-%d%s-", spans[k], "日"), ok, FormatFixed(v, 2));
    }
    // Relative strength: the stock's change over n bars less the index's over the same bars.
    CKData& indexSeries = period == ktypeDay ? index : GetIndexStock().GetKData(period);
    for (int k = 0; k < 3; ++k) {
        double mine = 0, market = 0;
        const bool ok = date && series.GetRatio(&mine, date, spans[k]) && indexSeries.GetRatio(&market, date, spans[k]);
        // A stock up 3.2 over the span while the index rose 1.5 shows 1.70%.
        add(305 + 25 * k, Fmt("强度-%d%s-", spans[k], "日"), ok, FormatFixed(mine - market, 2) + "%");
    }
    const double total = info.GetBase(baseTotalShares), tradable = info.GetBase(baseSharesA);
    // Shown in units of ten thousand shares: 123456789 shares prints 12346.
    add(380, "总股本-万", total > 0, Fmt("%.0f", total / 10000));
    add(405, "流通股本-万", tradable > 0, Fmt("%.0f", tradable / 10000));
    const double asset = info.GetBase(baseNetAssetPerShare), earnings = info.GetBase(baseEarningsPerShare);
    add(430, "每股净资产", std::fabs(asset) > kPriceEpsilon, FormatFixed(asset, 2));
    add(455, "每股收益", std::fabs(earnings) > kPriceEpsilon, FormatFixed(earnings, 2) + Fmt("(%d)", info.m_nReportKind));
    double pe = 0;
    add(480, "市盈率", info.GetPE(&pe), FormatFixed(pe, 1));

    const Font f(12);
    // Each separator sits just above the first row of a group: turnover at 130, volume ratio at
    // 230, strength at 305 and share capital at 380.
    for (int y : {126, 226, 301, 376}) HLine(c, r.left, r.right, r.top + y, RoleColor(kColorFrame));
    for (const Row& row : rows) {
        // Rows are in rising y order, so the first one whose 14-pixel text would pass the bottom
        // ends the loop. With a height of 300, the row at 280 is drawn and the row at 305 stops
        // it.
        if (r.top + row.y + 14 > r.bottom) break;
        c.Text(r.left + 2, r.top + row.y, row.label, RoleColor(kColorScale), f, kAlignLeft);
        c.Text(r.right - 2, r.top + row.y, row.ok ? row.value : std::string(kNone),
               RoleColor(row.ok ? kColorTitle : kColorScale), f, kAlignRight);
    }
}
