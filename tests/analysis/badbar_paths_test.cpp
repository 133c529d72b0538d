// One bad bar, one rule, every path. A bar with a field that is not finite (NaN, +inf) is a bad
// bar: a line whose window holds it has no value there, and once it has left every window the line
// uses, the line gives what it gives on the same series with a good bar there. A large finite
// price (1e15) is a price like any other: the lines take it, stay finite, and once it has left
// their windows give the clean series' values again. Every path a chart uses gives the same
// answer bit for bit: the whole series, the chart's walk, a bar asked alone (last bar first, then
// in scrambled order), a series grown by appended bars, and the panes' range request.
// Lines carried from bar to bar beyond any window (averages that decay, sums from bar 0, a SAR
// run) pass over a bad bar: it has no value, and the lines go on from the bar before it, so they
// are checked against each other across paths but not against the clean series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/catalog.h"
#include "analysis/techset.h"
#include "series.h"

namespace {

constexpr int kBars = 700;
constexpr int kBad = 420;
constexpr int kGrownFrom = 380;  // the grown series' first computation covers bars 0..379
// However long a window, a line has values again this many bars after the bad bar.
constexpr int kLongestWindow = 250;

// Lines carried beyond any window (ids by short name).
const std::set<std::string> kRunning = {"EXPMA", "SAR",  "MACD", "NVI",  "PVI",  "OBV",  "MOBV", "VMACD", "KDJ",
                                        "DMI",   "ASI",  "FXKP", "JPBD", "DKNL", "JPTD", "HDLY"};

struct Kind {
    const char* name;
    float value;
    bool bad;  // not finite
};
const Kind kKinds[] = {{"NaN", std::numeric_limits<float>::quiet_NaN(), true},
                       {"+inf", std::numeric_limits<float>::infinity(), true},
                       {"-inf", -std::numeric_limits<float>::infinity(), true},
                       {"1e15", 1e15f, false}};

struct Shape {
    const char* name;
    void (*apply)(KDATA&, float);
};
const Shape kShapes[] = {
    {"every field", [](KDATA& b, float x) { b.open = b.high = b.low = b.close = b.volume = b.amount = x; }},
    {"close", [](KDATA& b, float x) { b.close = x; }},
    {"high", [](KDATA& b, float x) { b.high = x; }},
    {"low", [](KDATA& b, float x) { b.low = x; }},
    {"volume", [](KDATA& b, float x) { b.volume = x; }},
};

CKData Series(const Kind* kind, const Shape* shape) {
    CKData k;
    MakeWalk(k, kBars, 41);
    if (kind) shape->apply(k[kBad], kind->value);
    return k;
}

// One way of asking a member: its n-line Calculate, or the per-days Calculate of one day count.
struct Ask {
    int position;
    int lines;  // n-line Calculate when days == 0
    int days;
    int Count() const { return days ? 1 : lines; }
    bool Calc(CTechnique& t, double* v, int i, bool useLast) const {
        if (days) return t.Calculate(&v[0], i, days, useLast);
        switch (lines) {
        case 1: return t.Calculate(&v[0], i, useLast);
        case 2: return t.Calculate(&v[0], &v[1], i, useLast);
        case 3: return t.Calculate(&v[0], &v[1], &v[2], i, useLast);
        case 4: return t.Calculate(&v[0], &v[1], &v[2], &v[3], i, useLast);
        default: return t.Calculate(&v[0], &v[1], &v[2], &v[3], &v[4], i, useLast);
        }
    }
    bool Range(CTechnique& t, int first, int last, double* const* out, unsigned char* valid) const {
        if (!days) return t.GetRange(lines, first, last, out, valid);
        CSPDWordArray d;
        d.Add(uint32_t(days));
        return t.GetDaysRange(d, first, last, out, &valid);
    }
};

struct Values {
    int lines = 0;
    std::vector<char> ok;
    std::vector<double> v;
    explicit Values(int n = 0) : lines(n), ok(size_t(kBars), 0), v(size_t(kBars * 5), 0.0) {}
    double* At(int i) { return &v[size_t(i * 5)]; }
    const double* At(int i) const { return &v[size_t(i * 5)]; }
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Rounding allowed where a sum was taken afresh at another bar than on the path compared with.
constexpr double gRounding = 1e-12;
bool SameBar(const Values& a, const Values& b, int i, double rounding = 0) {
    if (a.ok[size_t(i)] != b.ok[size_t(i)]) return false;
    for (int l = 0; a.ok[size_t(i)] && l < a.lines; ++l) {
        const double x = a.At(i)[l], y = b.At(i)[l];
        if (!Same(x, y) && !(std::fabs(x - y) <= rounding * std::max(1.0, std::fabs(y)))) return false;
    }
    return true;
}
std::string Show(const Values& a, int i) {
    if (!a.ok[size_t(i)]) return "none";
    std::ostringstream s;
    s.precision(17);
    for (int l = 0; l < a.lines; ++l) s << (l ? " " : "") << a.At(i)[l];
    return s.str();
}

// A member of a set of its own on series k.
struct Member {
    CTechSet set;
    CTechnique& t;
    Member(const Ask& a, CKData* k) : t(*set.GetMember(a.position)) { t.SetKData(k); }
};

Values Whole(const Ask& a, CKData& k) {
    Values out(a.Count());
    Member m(a, &k);
    m.t.PrepareCache(0, -1, true);
    for (int i = 0; i < kBars; ++i) out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
    return out;
}

Values Walk(const Ask& a, CKData& k) {
    Values out(a.Count());
    Member m(a, &k);
    double v[5] = {};
    bool have = false;
    for (int i = 0; i < kBars; ++i) {
        const bool ok = a.Calc(m.t, v, i, have);
        have = have || ok;
        out.ok[size_t(i)] = ok;
        std::copy(v, v + 5, out.At(i));
    }
    return out;
}

// One object asked bar by bar out of order (the last bar first), and a fresh object for each bar
// near the bad one.
Values Alone(const Ask& a, CKData& k) {
    Values out(a.Count());
    Member m(a, &k);
    std::vector<int> order;
    for (int i = kBars - 1; i >= 0; --i) order.push_back(i);
    for (int i = 1; i + 1 < kBars; ++i) std::swap(order[size_t(i)], order[size_t(1 + (i * 7919 + 13) % (kBars - 1))]);
    for (int i : order) out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
    for (int i = kBad - 1; i < kBad + 40; ++i) {
        Member f(a, &k);
        double v[5] = {};
        const bool ok = a.Calc(f.t, v, i, false);
        if (ok != bool(out.ok[size_t(i)]) || (ok && !std::equal(v, v + a.Count(), out.At(i), Same)))
            out.ok[size_t(i)] = 2;  // differs from the same bar asked of the shared object
    }
    return out;
}

// Computed over the first kGrownFrom bars, then each bar appended and asked as the new last bar;
// the bars of the first computation read back at the end.
Values Grown(const Ask& a, const CKData& all) {
    Values out(a.Count());
    CKData k;
    for (int i = 0; i < kGrownFrom; ++i) k.Add(all[i]);
    Member m(a, &k);
    m.t.PrepareCache(0, -1, false);
    for (int i = kGrownFrom; i < kBars; ++i) {
        k.Add(all[i]);
        out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
    }
    for (int i = 0; i < kGrownFrom; ++i) out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
    return out;
}

struct Pane {
    int first, last;
};
// Panes that hold the bad bar, start at it or right after it, end at it (as a broken newest bar
// ends a pane), or lie after it.
const Pane kPanes[] = {{0, kBars - 1},   {kBad - 60, kBad + 120}, {kBad, kBad + 150},
                       {kBad + 1, kBad + 90}, {kBad - 100, kBad},   {kBad + 25, kBars - 1}};

// The pane's range request on a copy of the series that has read no columns (or all of them, as
// when another indicator of the chart read them first).
Values Range(const Ask& a, const CKData& all, const Pane& p, bool columns) {
    Values out(a.Count());
    CKData k(all);
    if (columns)
        for (int f = 0; f < CKData::kBarFields; ++f) k.GetColumn(f);
    Member m(a, &k);
    const int count = p.last - p.first + 1;
    std::vector<double> lines(size_t(5 * count), 0);
    double* o[5];
    for (int l = 0; l < 5; ++l) o[l] = &lines[size_t(l * count)];
    std::vector<unsigned char> valid(size_t(count), 9);
    a.Range(m.t, p.first, p.last, o, valid.data());
    for (int i = p.first; i <= p.last; ++i) {
        out.ok[size_t(i)] = char(valid[size_t(i - p.first)]);
        for (int l = 0; l < a.Count(); ++l) out.At(i)[l] = o[l][i - p.first];
    }
    return out;
}

// The one-bar path as a pane walks it: a fresh object from the pane's first bar, useLast once a
// bar had values.
Values PaneWalk(const Ask& a, CKData& k, const Pane& p) {
    Values out(a.Count());
    Member m(a, &k);
    double v[5] = {};
    bool have = false;
    for (int i = p.first; i <= p.last; ++i) {
        const bool ok = a.Calc(m.t, v, i, have);
        have = have || ok;
        out.ok[size_t(i)] = ok;
        std::copy(v, v + 5, out.At(i));
    }
    return out;
}

struct Path {
    std::string name;
    Values got;
    int first = 0, last = kBars - 1;
};

// Every path over series k; the whole series first.
std::vector<Path> Paths(const Ask& a, CKData& k) {
    std::vector<Path> paths;
    paths.push_back({"whole", Whole(a, k)});
    paths.push_back({"walk", Walk(a, k)});
    paths.push_back({"alone", Alone(a, k)});
    paths.push_back({"grown", Grown(a, k)});
    for (const Pane& pane : kPanes) {
        const std::string bars = std::to_string(pane.first) + "-" + std::to_string(pane.last);
        paths.push_back({"pane walk " + bars, PaneWalk(a, k, pane), pane.first, pane.last});
        for (bool columns : {false, true})
            paths.push_back({"range " + bars + (columns ? " (columns read)" : ""), Range(a, k, pane, columns),
                             pane.first, pane.last});
    }
    return paths;
}

// The largest line count the member answers on the clean series (0: none, as for the members
// that give no per-bar lines).
int LineCount(int position, CKData& k) {
    for (int n = 5; n >= 1; --n) {
        Ask a{position, n, 0};
        Member m(a, &k);
        double v[5];
        for (int i = kBars - 1; i >= kBars - 5; --i)
            if (a.Calc(m.t, v, i, false)) return n;
    }
    return 0;
}

TEST(BadBar, OneRuleOnEveryPath) {
    CKData clean = Series(nullptr, nullptr);
    int members = 0;
    for (int p = 0; p < CTechSet::kMembers; ++p) {
        ++members;
        const int id = CTechSet::GetMemberId(p);
        const std::string name = GetTechnicalShortName(id);
        const bool running = kRunning.count(name) > 0;
        std::vector<Ask> asks;
        if (int n = LineCount(p, clean)) asks.push_back({p, n, 0});
        {
            CTechSet set;
            CParamTech& t = *set.GetMember(p);
            if (!t.IsValidParameters()) t.SetDefaultParameters();
            const int d = t.m_days.GetSize();
            if (d > 0) asks.push_back({p, 1, int(t.m_days[0])});
            if (d > 1) asks.push_back({p, 1, int(t.m_days[d - 1])});
        }
        for (const Ask& a : asks) {
            const std::string row = name + " (id " + std::to_string(id) + ")" +
                                    (a.days ? ", " + std::to_string(a.days) + " days" : ", " + std::to_string(a.lines) + " lines");
            const std::vector<Path> cleanPaths = Paths(a, clean);
            int span[std::size(kShapes)] = {};  // the first bar with values again, NaN case
            for (const Kind& kind : kKinds) {
                for (size_t s = 0; s < std::size(kShapes); ++s) {
                    const Shape& shape = kShapes[s];
                    const std::string where = row + ", " + kind.name + " in " + shape.name;
                    CKData k = Series(&kind, &shape);
                    const std::vector<Path> paths = Paths(a, k);
                    const Values& whole = paths[0].got;
                    int failed = 0;
                    auto fail = [&](const std::string& what) {
                        if (failed++ < 4) ADD_FAILURE() << where << ": " << what;
                    };
                    auto bar = [](int i) { return "bar " + std::to_string(i); };
                    // Across paths: the same bars have values; the values are the same bit for
                    // bit where the path gives the whole series' values on the clean series (a
                    // bar alone may take a bounded warm-up), and a range request gives what the
                    // one-bar path gives over its pane.
                    for (size_t q = 1; q < paths.size(); ++q) {
                        const Path& path = paths[q];
                        const bool range = path.name[0] == 'r';
                        const Values& ref = range ? paths[q - (path.name.back() == ')' ? 2 : 1)].got : whole;
                        const Values& cleanGot = cleanPaths[q].got;
                        const Values& cleanRef = range ? ref : cleanPaths[0].got;
                        for (int i = path.first; i <= path.last; ++i) {
                            const bool strict = SameBar(cleanGot, cleanRef, i);
                            if (path.got.ok[size_t(i)] != ref.ok[size_t(i)] || !SameBar(path.got, ref, i, strict ? gRounding : range ? 1e-9 : HUGE_VAL)) {
                                fail(path.name + " " + bar(i) + ": " + Show(path.got, i) + " against " + Show(ref, i));
                                break;
                            }
                        }
                    }
                    // The rule, on every path: nothing changes before the bad bar; no value at
                    // the bad bar; a value after it is the clean series' value.
                    int lastNone = kBad;
                    for (size_t q = 0; q < paths.size(); ++q) {
                        const Values& got = paths[q].got;
                        const Values& want = cleanPaths[q].got;
                        const std::string& pn = paths[q].name;
                        for (int i = paths[q].first; i <= paths[q].last; ++i) {
                            for (int l = 0; got.ok[size_t(i)] && l < a.Count(); ++l)
                                if (!std::isfinite(got.At(i)[l])) fail(pn + " " + bar(i) + " not finite: " + Show(got, i));
                            if (i < kBad) {
                                if (!SameBar(got, want, i, gRounding))
                                    fail(pn + " " + bar(i) + " before the bad bar: " + Show(got, i) + " against " + Show(want, i));
                                continue;
                            }
                            if (q == 0 && !got.ok[size_t(i)] && want.ok[size_t(i)]) lastNone = i;
                        }
                    }
                    if (kind.bad && s == 0 && whole.ok[size_t(kBad)]) fail("a value at the bad bar: " + Show(whole, kBad));
                    if (lastNone >= kBad + kLongestWindow) fail("no value at " + bar(lastNone));
                    if (kind.bad && kind.name[0] == 'N') span[s] = lastNone + 1;
                    if (running) continue;
                    // A bad bar: every value after it; a large price: every bar once the NaN
                    // case's windows have passed.
                    for (size_t q = 0; q < paths.size(); ++q) {
                        const Values& got = paths[q].got;
                        const Values& want = cleanPaths[q].got;
                        const int from = std::max(paths[q].first, kind.bad ? kBad : std::max(span[s], kBad + 1));
                        for (int i = from; i <= paths[q].last; ++i) {
                            if (kind.bad && !got.ok[size_t(i)]) continue;
                            if (!SameBar(got, want, i, gRounding)) {
                                fail(paths[q].name + " " + bar(i) + ": " + Show(got, i) + " against the clean series' " +
                                     Show(want, i));
                                break;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(members, 58);
}

}  // namespace

namespace {

// A line and its average tell the two kinds of bar without a value apart: a bar without volume
// has no VROC for a reason of its own, and the average passes over it; a bad volume gives a bad
// VROC, and the average has none while its window holds it. The same on the whole series, a
// fresh object asked one bar and the range request.
TEST(BadBar, AverageSkipsABarWithoutValueAndHoldsABadOne) {
    int position = -1;
    for (int p = 0; p < CTechSet::kMembers; ++p)
        if (GetTechnicalShortName(CTechSet::GetMemberId(p)) == "VROC") position = p;
    ASSERT_GE(position, 0);
    const int at = 300, n = 10, m = 10;  // VROC's days and its average's
    for (const float volume : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        CKData k;
        MakeWalk(k, 400, 3);
        k[at].volume = volume;
        const bool bad = volume != volume;
        const std::string kind = bad ? "NaN volume" : "no volume";
        // The line: none at the bar and n bars on, for either kind.
        CTechSet one;
        CTechnique& t = *one.GetMember(position);
        t.SetKData(&k);
        double line[400] = {};
        bool has[400] = {};
        for (int i = 0; i < 400; ++i) has[i] = t.Calculate(&line[i], i, false);
        ASSERT_FALSE(has[at]) << kind;
        ASSERT_FALSE(has[at + n]) << kind;
        for (int i = at + 1; i < 400; ++i) {
            // Without volume: the average of the last m values, the bars without one skipped.
            double sum = 0;
            int count = 0;
            for (int u = i; u >= 0 && count < m; --u)
                if (has[u]) sum += line[u], ++count;
            const bool held = bad && i < at + n + m;  // a bad value in the window
            const bool want = has[i] && count == m && !held;
            for (int path = 0; path < 3; ++path) {
                CTechSet set;
                CTechnique& u = *set.GetMember(position);
                u.SetKData(&k);
                double a = 0, b = 0;
                bool got;
                if (path == 0) {
                    u.PrepareCache(0, -1, true);
                    got = u.Calculate(&a, &b, i, false);
                } else if (path == 1) {
                    got = u.Calculate(&a, &b, i, false);
                } else {
                    double* out[2] = {&a, &b};
                    unsigned char valid = 9;
                    u.GetRange(2, i, i, out, &valid);
                    got = valid == 1;
                }
                ASSERT_EQ(got, want) << kind << ", path " << path << ", bar " << i;
                if (got) {
                    EXPECT_NEAR(b, sum / m, 1e-9 * std::fabs(sum / m)) << kind << ", path " << path << ", bar " << i;
                }
            }
        }
    }
}

}  // namespace

namespace {

// What one operation of the cost distribution gives: whether it answered, its numbers, and the
// first bar it reads (on the clean series; the last is the window's end).
struct CostAnswer {
    bool ok = false;
    std::vector<double> numbers;
    int first = 0;
    bool operator==(const CostAnswer& o) const {
        return ok == o.ok && numbers.size() == o.numbers.size() &&
               std::equal(numbers.begin(), numbers.end(), o.numbers.begin(), Same);
    }
};

CStockInfo WithCapital() {
    CStockInfo info;
    info.SetStockCode(kMarketShangHai, "600000");
    info.SetType(kindShA);
    info.m_fBase[baseSharesA - 1] = 2e7f;
    return info;
}

// Every operation of the distribution over the window start..end, as a panel asks them.
std::vector<CostAnswer> CostAnswers(CKData& k, int start, int end) {
    CTechSet set;
    set.SetKData(&k);
    CCW& cw = set.m_CW;
    std::vector<CostAnswer> out;
    auto distribution = [&](int first, auto ask) {
        CSPDWordArray prices, volumes;
        double a = 0, b = 0, c = 0, d = 0;
        CostAnswer r;
        r.first = first;
        r.ok = ask(prices, volumes, &a, &b, &c, &d);
        if (r.ok) {
            r.numbers = {a, b, c, d};
            for (int j = 0; j < prices.GetSize(); ++j) r.numbers.push_back(prices[j]), r.numbers.push_back(volumes[j]);
        }
        out.push_back(r);
    };
    for (const CStockInfo& info : {CStockInfo(), WithCapital()}) {
        distribution(start, [&](CSPDWordArray& p, CSPDWordArray& v, double* a, double* b, double* c, double* d) {
            return cw.GetDistribution(start, end, info, 0.01, p, v, a, b, c, d);
        });
        distribution(start, [&](CSPDWordArray& p, CSPDWordArray& v, double* a, double* b, double* c, double* d) {
            return cw.GetRecentDistribution(end, end - start + 1, info, 0.01, p, v, a, b, c, d);
        });
        // As it stood 10 bars before the end: from the turnover window ending there.
        int costFrom = 0, before = end - 10;
        cw.GetTurnoverStart(&costFrom, &before, info);
        distribution(costFrom, [&](CSPDWordArray& p, CSPDWordArray& v, double* a, double* b, double* c, double* d) {
            return cw.GetCostDistribution(end, 10, info, 0.01, p, v, a, b, c, d);
        });
        CostAnswer turnover;
        int from = 0, to = end;
        turnover.ok = cw.GetTurnoverStart(&from, &to, info);
        if (turnover.ok) turnover.numbers = {double(from), double(to)};
        turnover.first = from;
        out.push_back(turnover);
    }
    CostAnswer at;
    double v = 0;
    at.ok = cw.GetVolumeAtPrice(start, end, 20, 0.01, &v);
    if (at.ok) at.numbers = {v};
    at.first = start;
    out.push_back(at);
    return out;
}

// The cost distribution keeps the rule too: a bad bar (a high, low or volume that is not finite,
// NaN, +inf and -inf alike) in the bars an operation reads gives no answer; an operation that
// reads no bad bar answers as on the clean series.
TEST(BadBar, CostDistributionKeepsOneRule) {
    const int at = 150;
    CKData clean;
    MakeWalk(clean, 300, 31);
    const int windows[][2] = {{100, 200}, {140, 160}, {at, at}, {0, 120}, {20, 140}, {200, 299}, {290, 299}};
    const float inf = std::numeric_limits<float>::infinity();
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
        for (int field = 0; field < 4; ++field) {
            CKData k(clean);
            KDATA& b = k[at];
            if (field == 0) b.high = x;
            if (field == 1) b.low = x;
            if (field == 2) b.volume = x;
            if (field == 3) b.open = b.high = b.low = b.close = b.volume = b.amount = x;
            for (const auto& w : windows) {
                const std::vector<CostAnswer> got = CostAnswers(k, w[0], w[1]);
                const std::vector<CostAnswer> want = CostAnswers(clean, w[0], w[1]);
                ASSERT_EQ(got.size(), want.size());
                for (size_t q = 0; q < got.size(); ++q) {
                    const std::string where = std::to_string(x) + " in field " + std::to_string(field) + ", bars " +
                                              std::to_string(w[0]) + "-" + std::to_string(w[1]) + ", operation " +
                                              std::to_string(q);
                    if (want[q].first <= at && at <= w[1]) {
                        EXPECT_FALSE(got[q].ok) << where;
                    } else {
                        EXPECT_TRUE(got[q] == want[q]) << where;
                    }
                }
            }
        }
    }
}

}  // namespace
