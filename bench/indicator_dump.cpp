// Prints every value of every built-in indicator on a 20,000-bar series with suspensions and broken
// bars, exactly (each double as its 16 hex digits), under the three ways a chart asks: the whole
// series at once, the chart's walk bar by bar, and the panes' range requests pane by pane (with
// the bar columns unread, then read). A change meant to keep every answer is checked by running
// it before and after and comparing the outputs byte for byte:
//   indicator_dump > before.txt   ...   indicator_dump | cmp - before.txt
// --clean leaves the broken bars out (a series with no bad bar takes the passes' fast ways, which
// a bad bar sends to their careful ones); --more adds the whole series asked with every column
// read first, and MIKE's levels after its whole-series pass.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/catalog.h"
#include "analysis/techset.h"

namespace {

constexpr int kBars = 20000;

void Bar(KDATA& b, double open, double high, double low, double close, double volume, double amount) {
    std::memset(&b, 0, sizeof b);
    b.open = float(open), b.high = float(high), b.low = float(low), b.close = float(close);
    b.volume = float(volume), b.amount = float(amount);
}

// A random walk around 20 with a long suspension and single suspended days (the close carried,
// nothing traded), a NaN bar, a bar with an infinite high, one with a NaN volume and one with a
// close of 1e15 (left out when clean).
void MakeSeries(CKData& k, bool clean) {
    k.SetSize(kBars);
    uint32_t s = 17;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24);
    };
    double price = 20;
    for (int i = 0; i < kBars; ++i) {
        KDATA& b = k[i];
        const bool off = (i >= 3000 && i < 3200) || i == 777 || i == 778 || i == 7777 || i == 12000;
        if (off && i > 0) {
            const double c = k[i - 1].close;
            Bar(b, c, c, c, c, 0, 0);
        } else {
            const double open = price;
            price += (next() - 0.5) * 0.8 + (20 - price) * 0.01;
            const double high = std::max(open, price) * (1 + next() * 0.02);
            const double low = std::min(open, price) * (1 - next() * 0.02);
            const double volume = 1000 + next() * 9000;
            Bar(b, open, high, low, price, volume, volume * (open + price) / 2 * 100);
        }
        b.date = 20000101 + i;
    }
    if (clean) return;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    KDATA& a = k[5000];
    a.open = a.high = a.low = a.close = a.volume = a.amount = nan;
    k[9000].high = std::numeric_limits<float>::infinity();
    k[11000].volume = nan;
    k[15000].close = 1e15f;
}

class Out {
public:
    Out() : m_buf(1 << 20) {}
    ~Out() { Flush(); }
    void Text(const char* s) {
        const size_t n = std::strlen(s);
        if (m_used + n > m_buf.size()) Flush();
        std::memcpy(&m_buf[m_used], s, n);
        m_used += n;
    }
    void Hex(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        char s[24];
        std::snprintf(s, sizeof s, " %016" PRIx64, bits);
        Text(s);
    }
    void Int(int v) {
        char s[16];
        std::snprintf(s, sizeof s, "%d", v);
        Text(s);
    }
    void Flush() {
        std::fwrite(m_buf.data(), 1, m_used, stdout);
        m_used = 0;
    }

private:
    std::vector<char> m_buf;
    size_t m_used = 0;
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The n-line Calculate (n 1..5) or the per-days one (days > 0).
bool Calc(CTechnique& t, int n, int days, double* v, int i, bool useLast) {
    if (days) return t.Calculate(&v[0], i, days, useLast);
    switch (n) {
    case 1: return t.Calculate(&v[0], i, useLast);
    case 2: return t.Calculate(&v[0], &v[1], i, useLast);
    case 3: return t.Calculate(&v[0], &v[1], &v[2], i, useLast);
    case 4: return t.Calculate(&v[0], &v[1], &v[2], &v[3], i, useLast);
    default: return t.Calculate(&v[0], &v[1], &v[2], &v[3], &v[4], i, useLast);
    }
}

// The largest line count the member answers near the end of the series (0: none).
int LineCount(int position, CKData& k) {
    for (int n = 5; n >= 1; --n) {
        CTechSet set;
        CTechnique& t = *set.GetMember(position);
        t.SetKData(&k);
        double v[5];
        for (int i = kBars - 1; i >= kBars - 40; --i)
            if (Calc(t, n, 0, v, i, false)) return n;
    }
    return 0;
}

// Every cached entry of lines 1..5, one bar a row; "-" for an entry never computed.
void DumpCache(Out& out, const CTechnique& t) {
    for (int line = 1; line <= 5; ++line) {
        bool any = false;
        for (int i = 0; i < kBars && !any; ++i) {
            double v;
            any = t.GetCached(line, i, &v);
        }
        if (!any) continue;
        out.Text(" cache line ");
        out.Int(line);
        out.Text("\n");
        for (int i = 0; i < kBars; ++i) {
            double v;
            if (t.GetCached(line, i, &v))
                out.Hex(v);
            else
                out.Text(" -");
            if (i % 8 == 7) out.Text("\n");
        }
        out.Text("\n");
    }
}

// One bar's answer: "-" without values, the values otherwise.
void DumpAnswer(Out& out, int i, bool ok, const double* v, int n) {
    out.Text("  ");
    out.Int(i);
    if (!ok) return out.Text(" -\n");
    for (int l = 0; l < n; ++l) out.Hex(v[l]);
    out.Text("\n");
}

// Each bar's answer of a Calculate as rows of values; only the bars whose answer is not what the
// cache's line 1.. hold are shown in full, to keep the output to what the cache does not say.
struct Answers {
    int n;
    std::vector<char> ok;
    std::vector<double> v;
    explicit Answers(int lines) : n(lines), ok(size_t(kBars), 0), v(size_t(kBars) * 5, 0.0) {}
    void Dump(Out& out, const char* what, const CTechnique& t) const {
        out.Text(" ");
        out.Text(what);
        out.Text("\n");
        int agree = 0;
        for (int i = 0; i < kBars; ++i) {
            bool same = true;
            for (int l = 0; l < n && same; ++l) {
                double c;
                same = ok[size_t(i)] && t.GetCached(l + 1, i, &c) && Same(c, v[size_t(i) * 5 + size_t(l)]);
            }
            if (same && ok[size_t(i)]) {
                ++agree;
                continue;
            }
            DumpAnswer(out, i, ok[size_t(i)], &v[size_t(i) * 5], n);
        }
        out.Text("  bars as cached: ");
        out.Int(agree);
        out.Text("\n");
    }
};

struct Member {
    CTechSet set;
    CParamTech& t;
    Member(int position, CKData* k) : t(*set.GetMember(position)) { t.SetKData(k); }
};

std::vector<int> DayCounts(int position) {
    CTechSet set;
    CParamTech& t = *set.GetMember(position);
    if (!t.IsValidParameters()) t.SetDefaultParameters();
    std::vector<int> days;
    for (int d = 0; d < t.m_days.GetSize(); ++d) days.push_back(int(t.m_days[d]));
    return days;
}

// Per-days answers as plain rows.
void DumpDays(Out& out, CTechnique& t, int days, bool walk) {
    out.Text(" days ");
    out.Int(days);
    out.Text("\n");
    double v[5] = {};
    bool have = false;
    for (int i = 0; i < kBars; ++i) {
        const bool ok = Calc(t, 1, days, v, i, walk && have);
        have = have || ok;
        DumpAnswer(out, i, ok, v, 1);
    }
}

// (a) The whole series at once, then every bar asked; with the columns read first, on a copy.
void Whole(Out& out, int position, int n, const std::vector<int>& days, const CKData& all, bool columns) {
    out.Text(columns ? "whole, columns read\n" : "whole\n");
    CKData k(all);
    if (columns)
        for (int f = 0; f < CKData::kBarFields; ++f) k.GetColumn(f);
    Member m(position, &k);
    m.t.PrepareCache(0, -1, true);
    DumpCache(out, m.t);
    if (n) {
        Answers a(n);
        for (int i = 0; i < kBars; ++i) a.ok[size_t(i)] = Calc(m.t, n, 0, &a.v[size_t(i) * 5], i, false);
        a.Dump(out, "answers", m.t);
    }
    for (int d : days) DumpDays(out, m.t, d, false);
}

// (b) The chart's walk: bar by bar from the first, useLast once a bar had values.
void Walk(Out& out, int position, int n, const std::vector<int>& days, CKData& k) {
    out.Text("walk\n");
    if (n) {
        Member m(position, &k);
        Answers a(n);
        double v[5] = {};
        bool have = false;
        for (int i = 0; i < kBars; ++i) {
            const bool ok = Calc(m.t, n, 0, v, i, have);
            have = have || ok;
            a.ok[size_t(i)] = ok;
            std::copy(v, v + 5, &a.v[size_t(i) * 5]);
        }
        DumpCache(out, m.t);
        a.Dump(out, "answers", m.t);
    }
    Member m(position, &k);
    for (int d : days) DumpDays(out, m.t, d, true);
    DumpCache(out, m.t);
}

// (c) The panes' range requests, newest pane first and scrolling back, panes of varying width;
// on a copy of the series with no column read, or with every column read (as when another
// indicator of the chart read them first).
void Ranges(Out& out, int position, int n, const std::vector<int>& days, const CKData& all, bool columns) {
    out.Text(columns ? "ranges, columns read\n" : "ranges, columns unread\n");
    CKData k(all);
    if (columns)
        for (int f = 0; f < CKData::kBarFields; ++f) k.GetColumn(f);
    Member m(position, &k);
    CSPDWordArray dayArray;
    for (int d : days) dayArray.Add(uint32_t(d));
    const int widths[] = {120, 233, 90, 400, 1500};
    int last = kBars - 1;
    for (int p = 0; last >= 0; ++p) {
        const int first = std::max(0, last - widths[p % 5] + 1);
        const int count = last - first + 1;
        out.Text(" pane ");
        out.Int(first);
        out.Text("-");
        out.Int(last);
        out.Text("\n");
        if (n) {
            std::vector<double> lines(size_t(5 * count), 0);
            double* o[5];
            for (int l = 0; l < 5; ++l) o[l] = &lines[size_t(l * count)];
            std::vector<unsigned char> valid(size_t(count), 9);
            const bool any = m.t.GetRange(n, first, last, o, valid.data());
            out.Text(any ? "  lines\n" : "  lines none\n");
            for (int i = first; i <= last; ++i) {
                double v[5];
                for (int l = 0; l < n; ++l) v[l] = o[l][i - first];
                DumpAnswer(out, i, valid[size_t(i - first)] != 0, v, n);
            }
        }
        if (!days.empty()) {
            const size_t d = days.size();
            std::vector<double> lines(d * size_t(count), 0);
            std::vector<unsigned char> flags(d * size_t(count), 9);
            std::vector<double*> o(d);
            std::vector<unsigned char*> f(d);
            for (size_t j = 0; j < d; ++j) o[j] = &lines[j * size_t(count)], f[j] = &flags[j * size_t(count)];
            m.t.GetDaysRange(dayArray, first, last, o.data(), f.data());
            for (size_t j = 0; j < d; ++j) {
                out.Text("  days ");
                out.Int(days[j]);
                out.Text("\n");
                for (int i = first; i <= last; ++i)
                    DumpAnswer(out, i, f[j][i - first] != 0, &o[j][i - first], 1);
            }
        }
        last = first - 1;
    }
    DumpCache(out, m.t);
}

// MIKE answers its six levels through a Calculate of its own, outside the member walk above: each
// bar's levels, bars asked in order and then from the end back.
// With a whole-series pass first, the levels it kept.
void Mike(Out& out, CKData& k, bool whole) {
    out.Text(whole ? "== MIKE, six levels after the whole series\n" : "== MIKE, six levels\n");
    for (int order = 0; order < 2; ++order) {
        CMIKE mike;
        mike.SetKData(&k);
        if (whole) mike.PrepareCache(0, -1, true);
        for (int j = 0; j < kBars; ++j) {
            const int i = order ? kBars - 1 - j : j;
            double v[6];
            if (!mike.Calculate(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], i)) continue;
            out.Int(i);
            for (double x : v) out.Hex(x);
            out.Text("\n");
        }
    }
}

// The price bars' range (the K-line pane's own), over panes of varying width across the series.
void PriceBars(Out& out, CKData& k) {
    out.Text("== price bars, ranges\n");
    CKLine bars(&k);
    for (int width = 1; width <= 400; width = width * 3 + 1)
        for (int first = 0; first < kBars; first += width * 7 + 13) {
            double lo = 0, hi = 0;
            int loBar = -1, hiBar = -1;
            const bool any = bars.GetMinMaxInfo(first, first + width - 1, &lo, &hi, &loBar, &hiBar);
            out.Int(first);
            out.Text(any ? " +" : " -");
            out.Hex(lo);
            out.Hex(hi);
            out.Text(" ");
            out.Int(loBar);
            out.Text(" ");
            out.Int(hiBar);
            out.Text("\n");
        }
}

}  // namespace

int main(int argc, char** argv) {
    bool clean = false, more = false;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--clean") == 0) clean = true;
        else if (std::strcmp(argv[a], "--more") == 0) more = true;
        else {
            std::fprintf(stderr, "usage: indicator_dump [--clean] [--more]\n");
            return 2;
        }
    }
    CKData k;
    MakeSeries(k, clean);
    Out out;
    for (int p = 0; p < CTechSet::kMembers; ++p) {
        const int id = CTechSet::GetMemberId(p);
        const int n = LineCount(p, k);
        const std::vector<int> days = DayCounts(p);
        out.Text("== ");
        out.Int(id);
        out.Text(" ");
        out.Text(GetTechnicalShortName(id).c_str());
        out.Text(", lines ");
        out.Int(n);
        out.Text("\n");
        Whole(out, p, n, days, k, false);
        if (more) Whole(out, p, n, days, k, true);
        Walk(out, p, n, days, k);
        Ranges(out, p, n, days, k, false);
        Ranges(out, p, n, days, k, true);
        out.Flush();
    }
    Mike(out, k, false);
    if (more) Mike(out, k, true);
    PriceBars(out, k);
    return 0;
}
