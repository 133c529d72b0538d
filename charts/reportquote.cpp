// The quote block (ordinary and wide), its figures, and the market-index list.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "base/timestamp.h"
#include "charts/reportcommon.h"
#include "charts/reportpainter.h"
#include "store/database.h"

using namespace charts;

namespace charts {

// Formats printf-style into a 256-byte buffer, so any result longer than 255 bytes is cut to its
// first 255. An encoding error (a negative count) gives an empty string.
std::string Fmt(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return std::string();
    // vsnprintf returns the length the whole result would have had, not what fit. Clamping to 255
    // keeps the copy inside the written, terminated part: a 300-character result keeps 255 bytes.
    return std::string(buf, size_t(std::min(n, int(sizeof buf) - 1)));
}

// The longest head of a GBK text, whole characters only, that fits in width.
std::string FitText(Canvas& c, const std::string& text, const Font& font, int width) {
    // Drops one character at a time from the end until the text fits or nothing is left. An empty
    // result means not even the first character fits.
    std::string fit = text;
    while (!fit.empty() && c.TextWidth(fit, font) > width) {
        // Step back one character: a trailing byte after a lead byte belongs to it.
        size_t last = 0;
        // The scan runs forward from the start because a GBK trailing byte can itself lie in
        // 0x81..0xFE. Looking backward cannot tell where the last character begins; the forward
        // walk ends with last at its first byte.
        for (size_t i = 0; i < fit.size();) {
            last = i;
            const unsigned char b = static_cast<unsigned char>(fit[i]);
            // A byte in 0x81..0xFE starts a two-byte character when another byte follows; a lone
            // lead byte at the end counts as one. For "AB" plus one two-byte character, the starts
            // are 0, 1 and 2, so resize(2) removes the whole character.
            i += (b >= 0x81 && b <= 0xFE && i + 1 < fit.size()) ? 2 : 1;
        }
        fit.resize(last);
    }
    return fit;
}

void DrawColumnCaption(Canvas& c, const CStockInfo& info, int left, int top, int nameX) {
    // A long name stops short of the code rather than running into it.
    const int room = 100 - nameX - 4;
    // The caption row sits 20 px above top, outside the height the quote blocks return.
    c.Text(left + nameX, top - 20, FitText(c, info.GetStockName(), TitleFont(), room), RoleColor(kColorTitle),
           TitleFont(), kAlignLeft);
    c.Text(left + 100, top - 20, CodeCaption(info), RoleColor(kColorCode), TitleFont(), kAlignLeft);
}

}  // namespace charts

std::string CodeCaption(const CStockInfo& info) {
    // Any market other than the two named ones gets the "CN." form.
    const char* form = info.GetMarket() == kMarketShangHai ? "SH.%s" : info.GetMarket() == kMarketShenZhen ? "SZ.%s" : "CN.%s";
    return Fmt(form, info.GetPlainCode());
}

std::string FormatPrice(double price, int decimals) {
    return FormatFixed(price, decimals);
}

std::string QuotedPrice(double price, int decimals) {
    // Zero, negative or NaN prices give "". Value leaves the cell blank for that, so an untraded
    // or unset price shows nothing rather than 0.00.
    return price >= kPriceEpsilon ? FormatPrice(price, decimals) : std::string();
}

TradeTick ReadTradeTick(const FENBI& record) {
    TradeTick t;
    float f[3];
    int32_t time, direction;
    // The record's slots are read by copying their bytes: slot 0 is the time, slots 1 to 3 are
    // three floats (price, amount, volume) and slot 4 is the direction. The 4- and 12-byte copies
    // assume four-byte slots.
    std::memcpy(&time, &record.values[0], 4);
    std::memcpy(f, &record.values[1], 12);
    std::memcpy(&direction, &record.values[4], 4);
    t.time = time;
    t.price = f[0];
    t.amount = f[1];
    t.volume = f[2];
    t.direction = direction;
    return t;
}

namespace {

// The previous close times tenths / 10, rounded half up to the price's last decimal as the exchange
// rounds its limits. The float close times 1.1 lies a hair off the half: 9.95 gave 10.9449, "10.94".
double LimitPrice(double prevClose, int tenths, int decimals) {
    // Three decimals work in thousandths; any other count works in hundredths.
    const double unit = decimals == 3 ? 1000 : 100;
    // Rounding the close to whole ticks first removes the float error before the multiplication.
    const long long ticks = std::llround(prevClose * unit);
    // Integer arithmetic rounds half up. For 9.95 at 11 tenths: 995 × 11 = 10945, plus 5 is 10950,
    // divided by 10 is 1095, so the result is 10.95. At 9 tenths: 8955 + 5 = 8960, giving 8.96. A
    // zero close gives 0, which QuotedPrice blanks.
    return double((ticks * tenths + 5) / 10) / unit;
}

}  // namespace

// Copies the day's figures from the stock info, then derives the rest. Each has* flag tells the
// painters whether its figure may be shown.
QuoteFigures ComputeQuoteFigures(CStock& stock, int32_t now, int ratioDays) {
    const CStockInfo& info = stock.GetStockInfo();
    QuoteFigures q;
    q.last = info.m_fClose;
    q.prevClose = info.m_fLastClose;
    q.open = info.m_fOpen;
    q.high = info.m_fHigh;
    q.low = info.m_fLow;
    q.volume = info.m_fVolume;
    q.amount = info.m_fAmount;
    q.hasChange = q.last > kPriceEpsilon && q.prevClose > kPriceEpsilon;
    q.change = q.hasChange ? q.last - q.prevClose : 0;
    // For example, last 10.50 over a previous close of 10.00 gives a change of 0.50 and a percent
    // of 5.
    q.percent = q.hasChange ? (q.last - q.prevClose) * 100 / q.prevClose : 0;
    // Without a previous close there is nothing to measure the range against, and without both
    // ends no range: an empty low would read as a range from 0.
    q.hasAmplitude = q.prevClose > kPriceEpsilon && q.high >= kPriceEpsilon && q.low >= kPriceEpsilon;
    // For example, high 11.00 and low 9.50 over a previous close of 10.00 give an amplitude of
    // 15%.
    q.amplitude = q.hasAmplitude ? (q.high - q.low) * 100 / q.prevClose : 0;
    // A volume without its amount (left empty) has no average: 0.00 would read as a price.
    if (q.volume > 0 && q.amount > 0) {
        // For example, an amount of 1,000,000 over a volume of 10,000 gives an average of 1.00.
        q.average = q.amount / q.volume / 100;
        // The isfinite check rejects an infinite or NaN quotient, and anything below kPriceEpsilon
        // counts as no average.
        q.hasAverage = std::isfinite(q.average) && q.average >= kPriceEpsilon;
    }
    // Tenths of 11 and 9 put the limits at 110% and 90% of the previous close.
    q.limitUp = LimitPrice(q.prevClose, 11, info.GetPriceDecimals());
    q.limitDown = LimitPrice(q.prevClose, 9, info.GetPriceDecimals());

    // A ratioDays of zero or less falls back to 5 days.
    const int days = ratioDays > 0 ? ratioDays : 5;
    double ratio = 0;
    // A day without volume has no ratio of its volume, whatever an earlier bar says.
    const MinuteArray& minutes = stock.GetMinute();
    // The day counts as traded when its total volume is positive or its last minute bar has
    // volume.
    const bool traded = q.volume > 0 || (minutes.GetSize() > 0 && minutes[minutes.GetSize() - 1].volume > 0);
    // The daily series is asked first; only when it yields no ratio is the info's own figure used,
    // since || stops at the first success.
    if (traded && (stock.GetKDataDay().GetRatioVolume(&ratio, info.m_dwDate, days) ||
                   info.GetRatioVolume(&ratio, info.m_dwDate, days))) {
        CTimeStamp day;
        // The ratio is scaled up by the share of the trading day gone at now: 0.5 at half the day
        // becomes 1.0. If the date does not convert, the ratio stays unscaled. A zero fraction
        // makes it infinite, which leaves hasVolumeRatio false.
        if (day.FromDate(info.m_dwDate)) ratio /= GetTradeDayFraction(day, CTimeStamp(now));
        q.hasVolumeRatio = std::isfinite(ratio);
        q.volumeRatio = ratio;
    }
    // The flag is whatever the info reports. Without a ratio both figures keep whatever
    // GetSellBuyRatio left in them, and the painters do not show them.
    q.hasSellBuy = info.GetSellBuyRatio(&q.sellBuyRatio, &q.sellBuyDifference);
    const MinuteArray& m = stock.GetMinute();
    // Without minute bars the last-minute volume and the outer and inner volumes stay 0.
    if (m.GetSize() > 0) {
        q.hasLastMinuteVolume = true;
        q.lastMinuteVolume = m.OwnVolume(m.GetSize() - 1);
        m.GetOuterInnerVolume(nullptr, &q.outer, &q.inner);
    }
    return q;
}

void BuildEightLevelBook(CStock& stock, BookSide* asks, BookSide* bids) {
    *asks = BookSide();
    *bids = BookSide();
    const CStockInfo& info = stock.GetStockInfo();
    if (info.IsIndex()) return;
    for (int k = 0; k < 5; ++k) {
        asks->price[k] = info.m_fSellPrice[k];
        asks->volume[k] = info.m_fSellVolume[k];
        bids->price[k] = info.m_fBuyPrice[k];
        bids->volume[k] = info.m_fBuyVolume[k];
    }
    // Beyond the fifth level: the nearest further prices the day's quotes showed, newest first.
    const ReportArray& quotes = stock.GetReport();
    auto extend = [&](BookSide* side, bool ask) {
        const double edge = side->price[4];
        // Without a fifth-level price there is no edge to extend past, so levels 6 to 8 stay
        // empty.
        if (edge < kPriceEpsilon) return;
        std::vector<std::pair<double, double>> seen;  // price, volume last seen
        // Quotes are walked newest first, so the first volume met at a price is the latest. Older
        // sightings of the same price are skipped by the known check.
        for (int i = quotes.GetSize() - 1; i >= 0; --i) {
            const REPORT& q = quotes[i];
            for (int k = 0; k < 5; ++k) {
                double p = ask ? q.sellPrice[k] : q.buyPrice[k];
                double v = ask ? q.sellVolume[k] : q.buyVolume[k];
                if (p < kPriceEpsilon || v <= 0) continue;
                // Only prices strictly beyond the edge are kept: higher for asks, lower for bids.
                // The epsilon margin stops the fifth level's own price from reappearing.
                if (ask ? p <= edge + kPriceEpsilon : p >= edge - kPriceEpsilon) continue;
                bool known = false;
                for (auto& s : seen)
                    if (std::fabs(s.first - p) < kPriceEpsilon) known = true;
                if (!known) seen.emplace_back(p, v);
            }
        }
        // Sorting nearest the edge first means asks run ascending and bids descending, so level 6
        // is the closest further price.
        std::sort(seen.begin(), seen.end(), [ask](const std::pair<double, double>& a, const std::pair<double, double>& b) {
            return ask ? a.first < b.first : a.first > b.first;
        });
        // At most three prices fill levels 6 to 8; with fewer, the rest stay zero.
        for (size_t k = 0; k < 3 && k < seen.size(); ++k) {
            side->price[5 + k] = seen[k].first;
            side->volume[5 + k] = seen[k].second;
        }
    };
    extend(asks, true);
    extend(bids, false);
}

int CollectMarketIndexes(ReportArray& list, int* selection) {
    // The count is taken before the list is overwritten, so the selection check compares it with
    // the previous call's list.
    const int before = list.GetSize();
    CStock stock;
    stock.SetDatabase(&GetDatabase());
    stock.SetStockCode(kMarketShangHai, "000000_0");
    stock.PrepareData(dataReport, 0, true);
    // A file its producer no longer writes holds an earlier day's quotes; under their times alone
    // they would read as today's beside the other market's. Only a file of the newest day is
    // listed, whole: an index not yet quoted today keeps its last quote.
    auto newestDay = [](const ReportArray& quotes) {
        int64_t day = 0;
        for (int i = 0; i < quotes.GetSize(); ++i) day = std::max(day, BeijingDayOf(quotes[i].time));
        return day;
    };
    // The list starts as a copy of Shanghai's quotes. The same CStock is then reloaded with
    // Shenzhen's file.
    list = stock.GetReport();
    const int64_t shanghaiDay = newestDay(list);
    stock.SetStockCode(kMarketShenZhen, "000000_0");
    stock.PrepareData(dataReport, 0, true);
    const int64_t shenzhenDay = newestDay(stock.GetReport());
    // A Shenzhen file of a newer day drops Shanghai's quotes entirely.
    if (shanghaiDay < shenzhenDay) list.SetSize(0);
    // Shenzhen's quotes join when their day is at least as new, so equal days keep both markets.
    // When both files are empty, the list stays empty.
    if (shenzhenDay >= shanghaiDay && stock.GetReport().GetSize() > 0) list.InsertArrayAt(0, stock.GetReport());
    // Sorted by ReportArray's own order, so rows from both files interleave rather than staying
    // grouped by market.
    list.Sort();
    if (selection) {
        const int n = list.GetSize();
        if (n != before || *selection < 0 || *selection >= n) *selection = -1;
    }
    // Returns 1 whatever was found.
    return 1;
}

namespace {

// Column positions of the quote block.
struct QuoteColumns {
    // x1 and x2 are where the labels of the left and right halves start; v1 and v2 are where their
    // figures end. With left 0 and width 200 they are 2, 102, 99 and 199.
    int x1, x2, v1, v2;
    QuoteColumns(int left, int width)
        : x1(left + 2), x2(left + width / 2 + 2), v1(left + width / 2 - 1), v2(left + width - 1) {}
};

void Label(Canvas& c, int x, int y, const char* text, const Font& f) {
    c.Text(x, y, text, RoleColor(kColorScale), f, kAlignLeft);
}
// A figure ending at x, in the cell between its label (drawn at labelX) and x.
void Value(Canvas& c, int labelX, const char* label, int x, int y, const std::string& text, Color colour,
           const Font& f) {
    if (text.empty()) return;  // a missing figure leaves its cell blank
    // The cell starts where the label's text ends, so the right-aligned figure is confined to the
    // space after its label.
    const Rect cell(labelX + c.TextWidth(label, f), y, x, y + c.TextHeight(f));
    TextInCell(c, cell, x, y, text, colour, f, kAlignRight);
}

// Draws eleven rows 24 px apart from top + 10, so the last row sits at top + 250, with a rule at
// top + 274. The function returns that height.
int DrawIndexBlock(Canvas& c, CStock& stock, int left, int top, int width) {
    const CStockInfo& info = stock.GetStockInfo();
    const QuoteFigures q = ComputeQuoteFigures(stock, ChartNow(), GetProfile().GetRatioVolumeDays());
    const Font f(15);
    const int dec = info.GetPriceDecimals();
    const Color neutral = RoleColor(kColorScale), volume = RoleColor(kColorVolume);
    const Color byLast = UpDownColor(q.last, q.prevClose);
    struct Row {
        const char* label;
        std::string value;
        Color colour;
    } rows[] = {
        {"最新指数", QuotedPrice(q.last, dec), byLast},
        {"今日开盘", QuotedPrice(q.open, dec), UpDownColor(q.open, q.prevClose)},
        {"昨日收盘", QuotedPrice(q.prevClose, dec), neutral},
        {"指数涨跌", q.hasChange ? FormatPrice(q.change, dec) : std::string(), byLast},
        {"指数涨幅", q.hasChange ? FormatFixed(q.percent, 2) + "%" : std::string(), byLast},
        {"指数震幅", q.hasChange && q.hasAmplitude ? FormatFixed(q.amplitude, 2) + "%" : std::string(), neutral},
        {"成交量比", q.hasVolumeRatio ? Fmt("%.2f", q.volumeRatio) : std::string("-"), neutral},
        {"最高指数", QuotedPrice(q.high, dec), UpDownColor(q.high, q.prevClose)},
        {"最低指数", QuotedPrice(q.low, dec), UpDownColor(q.low, q.prevClose)},
        {"总成交量", FormatAmount(q.volume), volume},
        {"总成交额", FormatAmount(q.amount), volume},
    };
    // The count of 11 must match the rows above.
    for (int k = 0; k < 11; ++k) {
        const int y = top + 10 + 24 * k;
        Label(c, left + 5, y, rows[k].label, f);
        Value(c, left + 5, rows[k].label, left + width - 5, y, rows[k].value, rows[k].colour, f);
    }
    HLine(c, left, left + width, top + 274, RoleColor(kColorFrame));
    return 274;
}

// The rows below the book, shared by both stock blocks; y holds the five row tops.
void DrawStockFigures(Canvas& c, const CStockInfo& info, const QuoteFigures& q, const QuoteColumns& col, const int* y,
                      const Font& f) {
    const int dec = info.GetPriceDecimals();
    const Color byLast = UpDownColor(q.last, q.prevClose), neutral = RoleColor(kColorScale);
    const Color amount = RoleColor(kColorVolume);
    const char* leftLabels[] = {"现价", "涨跌", "幅度", "总手", "现手"};
    const char* rightLabels[] = {"均价", "开盘", "最高", "最低", "量比"};
    for (int k = 0; k < 5; ++k) {
        Label(c, col.x1, y[k], leftLabels[k], f);
        Label(c, col.x2, y[k], rightLabels[k], f);
    }
    auto leftValue = [&](int k, const std::string& text, Color colour) {
        Value(c, col.x1, leftLabels[k], col.v1, y[k], text, colour, f);
    };
    auto rightValue = [&](int k, const std::string& text, Color colour) {
        Value(c, col.x2, rightLabels[k], col.v2, y[k], text, colour, f);
    };
    // Without a trade there is no price, and without a previous close no change: blank figures.
    leftValue(0, QuotedPrice(q.last, dec), byLast);
    // The average is coloured by its place against the previous close, like the open, high and
    // low.
    if (q.hasAverage) rightValue(0, FormatPrice(q.average, dec), UpDownColor(q.average, q.prevClose));
    if (q.hasChange) leftValue(1, FormatPrice(q.change, dec), byLast);
    rightValue(1, QuotedPrice(q.open, dec), UpDownColor(q.open, q.prevClose));
    if (q.hasChange) leftValue(2, FormatFixed(q.percent, 2) + "%", byLast);
    rightValue(2, QuotedPrice(q.high, dec), UpDownColor(q.high, q.prevClose));
    leftValue(3, FormatAmount(q.volume), amount);
    rightValue(3, QuotedPrice(q.low, dec), UpDownColor(q.low, q.prevClose));
    if (q.hasLastMinuteVolume) leftValue(4, FormatAmount(q.lastMinuteVolume), amount);
    rightValue(4, q.hasVolumeRatio ? Fmt("%.2f", q.volumeRatio) : std::string("-"), neutral);
    (void)neutral;
}

// Both labels always show; the figures need hasSellBuy.
void DrawSellBuyRow(Canvas& c, const QuoteFigures& q, const QuoteColumns& col, int y, const Font& f) {
    Label(c, col.x1, y, "委比", f);
    Label(c, col.x2, y, "委差", f);
    if (q.hasSellBuy) {
        Value(c, col.x1, "委比", col.v1, y, FormatFixed(q.sellBuyRatio, 2) + "%", RoleColor(kColorScale), f);
        Value(c, col.x2, "委差", col.v2, y, FormatFixed(q.sellBuyDifference, 0), RoleColor(kColorScale), f);
    }
}

void DrawLevel(Canvas& c, const CStockInfo& info, const QuoteColumns& col, int y, const char* label, double price,
               double volume, bool always, const Font& f) {
    Label(c, col.x1, y, label, f);
    // An empty level (a side the limit price cleared, a level never shown today) stays blank.
    if (!(price >= kPriceEpsilon) || (!always && !(volume > 0))) return;
    // The price and its volume share the colour of the price against the previous close.
    const Color colour = UpDownColor(price, info.m_fLastClose);
    Value(c, col.x1, label, col.v1, y, FormatPrice(price, info.GetPriceDecimals()), colour, f);
    // The volume's cell is the whole right half: its row has no label there.
    Value(c, col.x2, "", col.v2, y, Fmt("%.0f", volume), colour, f);
}

void DrawOuterInnerAndLimits(Canvas& c, const CStockInfo& info, const QuoteFigures& q, const QuoteColumns& col,
                             int yOuter, int yLimits, const Font& f) {
    Label(c, col.x1, yOuter, "外盘", f);
    Label(c, col.x2, yOuter, "内盘", f);
    Value(c, col.x1, "外盘", col.v1, yOuter, FormatAmount(q.outer), RoleColor(kColorVolume), f);
    Value(c, col.x2, "内盘", col.v2, yOuter, FormatAmount(q.inner), RoleColor(kColorVolume), f);
    Label(c, col.x1, yLimits, "涨停", f);
    Label(c, col.x2, yLimits, "跌停", f);
    // Limits computed from an empty previous close are 0 and show blank.
    Value(c, col.x1, "涨停", col.v1, yLimits, QuotedPrice(q.limitUp, info.GetPriceDecimals()), RoleColor(kColorRise), f);
    Value(c, col.x2, "跌停", col.v2, yLimits, QuotedPrice(q.limitDown, info.GetPriceDecimals()), RoleColor(kColorFall),
          f);
}

}  // namespace

// Indexes get the 274 px index block. For a stock: the sell/buy row, five asks rising away from
// the middle, five bids, five figure rows, then outer/inner and limits. Rows are 16 px apart
// between rules, and the block returns 305.
int CReportPainter::DrawQuoteSummary(Canvas& c, CStock& stock, int left, int top, int width) {
    const CStockInfo& info = stock.GetStockInfo();
    DrawColumnCaption(c, info, left, top);
    if (info.IsIndex()) return DrawIndexBlock(c, stock, left, top, width);

    const Font f(14);
    const QuoteColumns col(left, width);
    const QuoteFigures q = ComputeQuoteFigures(stock, ChartNow(), GetProfile().GetRatioVolumeDays());
    const Color sep = RoleColor(kColorFrame);
    DrawSellBuyRow(c, q, col, top + 2, f);
    HLine(c, left, left + width, top + 19, sep);
    static const char* const asks[] = {"卖⑤", "卖④", "卖③", "卖②", "卖①"};
    for (int k = 0; k < 5; ++k)
        DrawLevel(c, info, col, top + 21 + 16 * k, asks[k], info.m_fSellPrice[4 - k], info.m_fSellVolume[4 - k], false, f);
    HLine(c, left, left + width, top + 102, sep);
    static const char* const buys[] = {"买①", "买②", "买③", "买④", "买⑤"};
    for (int k = 0; k < 5; ++k)
        DrawLevel(c, info, col, top + 104 + 16 * k, buys[k], info.m_fBuyPrice[k], info.m_fBuyVolume[k], false, f);
    HLine(c, left, left + width, top + 185, sep);
    const int y[5] = {top + 187, top + 203, top + 219, top + 235, top + 251};
    DrawStockFigures(c, info, q, col, y, f);
    HLine(c, left, left + width, top + 268, sep);
    DrawOuterInnerAndLimits(c, info, q, col, top + 270, top + 289, f);
    return 305;
}

int CReportPainter::DrawQuoteSummaryWide(Canvas& c, CStock& stock, int left, int top, int width) {
    const CStockInfo& info = stock.GetStockInfo();
    // The index test comes before the caption because DrawQuoteSummary draws its own caption,
    // which avoids drawing it twice.
    if (info.IsIndex()) return DrawQuoteSummary(c, stock, left, top, width);
    DrawColumnCaption(c, info, left, top);

    const Font f(14);
    const QuoteColumns col(left, width);
    const QuoteFigures q = ComputeQuoteFigures(stock, ChartNow(), GetProfile().GetRatioVolumeDays());
    BookSide asks, bids;
    BuildEightLevelBook(stock, &asks, &bids);
    const Color sep = RoleColor(kColorFrame);
    DrawSellBuyRow(c, q, col, top + 2, f);
    HLine(c, left, left + width, top + 19, sep);
    static const char* const askLabels[] = {"卖⑧", "卖⑦", "卖⑥", "卖⑤", "卖④", "卖③", "卖②", "卖①"};
    for (int k = 0; k < 8; ++k)
        DrawLevel(c, info, col, top + 21 + 16 * k, askLabels[k], asks.price[7 - k], asks.volume[7 - k], true, f);
    HLine(c, left, left + width, top + 150, sep);
    static const char* const bidLabels[] = {"买①", "买②", "买③", "买④", "买⑤", "买⑥", "买⑦", "买⑧"};
    for (int k = 0; k < 8; ++k)
        DrawLevel(c, info, col, top + 152 + 16 * k, bidLabels[k], bids.price[k], bids.volume[k], true, f);
    HLine(c, left, left + width, top + 281, sep);
    const int y[5] = {top + 283, top + 299, top + 315, top + 331, top + 347};
    DrawStockFigures(c, info, q, col, y, f);
    HLine(c, left, left + width, top + 364, sep);
    DrawOuterInnerAndLimits(c, info, q, col, top + 366, top + 385, f);
    HLine(c, left, left + width, top + 383, sep);
    return 400;
}
