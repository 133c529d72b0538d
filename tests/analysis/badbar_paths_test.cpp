// One bad bar, one rule, every path. A bar with a field that is not finite (NaN, +inf) is a bad
// bar: a line whose window holds it has no value there, and once it has left every window the line
// gives what it gives on the same series with a good bar there. A large finite price (1e15) is a
// price like any other: the lines take it, stay finite, and once it has left their windows give
// the clean series' values again.
// Every path a chart uses gives the same answer at every bar: the whole series, the chart's walk
// (bar columns unread and read), a bar asked alone (last bar first, then in scrambled order, and
// of fresh objects), a series grown by appended bars (a pane taken while it grows, every bar asked
// again), the panes' range requests (columns unread, read, after the pane's min/max; each bar
// asked again) and panes scrolled back from the newest on one object. Bit for bit on the clean
// series, except for the members whose passes sum in other orders (kReordered: to the rounding of
// a sum) and, on the paths that begin without the earlier bars' state, the warm-up of the lines
// carried beyond any window; over a bad bar, to the rounding of a sum where the clean series'
// paths agree to the bit.
// Every line of every member is asked: each n-line Calculate (n 1..5) and each day count's line,
// MA's as simple and as exponential averages. The series holds a long suspension and single
// suspended days (the close carried, nothing traded) besides the bad bar.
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
// The bad bar lies in the second block of 512 bars a whole-series walk takes at a time.
constexpr int kBad = 530;
constexpr int kGrownFrom = 490;  // the grown series' first computation covers bars 0..489
constexpr int kGrownPane = 590;  // its pane over bars 0..589 is taken once it holds them
// However long a window, a line has values again this many bars after the bad bar.
constexpr int kLongestWindow = 150;
// Suspended bars: a stretch of 200, two single days in a row, one shortly before and one shortly
// after the bad bar.
constexpr int kOffFirst = 100, kOffEnd = 300;
bool Off(int i) { return (i >= kOffFirst && i < kOffEnd) || i == 40 || i == 41 || i == kBad - 60 || i == kBad + 3; }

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
    CKData walk, k;
    MakeWalk(walk, kBars, 41);
    for (int i = 0; i < kBars; ++i) {
        KDATA b = walk[i];
        if (Off(i)) {
            const float c = k[i - 1].close;
            b = MakeBar(c, c, c, c, 0, 0);
            b.date = walk[i].date;
        }
        k.Add(b);
    }
    if (kind) shape->apply(k[kBad], kind->value);
    return k;
}

// A copy of the series with no bar column read, or with all of them read (as when another
// indicator of the chart read them first).
CKData Copy(const CKData& series, bool columns) {
    CKData k(series);
    if (columns)
        for (int f = 0; f < CKData::kBarFields; ++f) k.GetColumn(f);
    return k;
}

// One way of asking a member: its n-line Calculate, or the per-days Calculate of one day count
// (whose range request asks for all the member's day counts at once).
struct Ask {
    int position;
    int lines;  // n-line Calculate when days == 0
    int days;
    bool exponential;  // MA's averages exponential
    bool full;         // over every bad bar (else over a bar of NaNs only)
    double rounding = 0;  // allowed between paths: the member's passes sum in other orders
    bool running = false;  // lines carried beyond any window
    bool grownWarmUp = false;      // a bar appended past the cache takes a warm-up (kGrownWarmUp)
    std::vector<int> together;     // the day counts of a range request; days is the slot-th
    int slot = 0;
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
    // The range request's answer: whether any bar has values (-1: not told for this line alone).
    int Range(CTechnique& t, int first, int last, double* const* out, unsigned char* valid) const {
        if (!days) return t.GetRange(lines, first, last, out, valid);
        const size_t m = together.size(), count = size_t(last - first + 1);
        CSPDWordArray d;
        std::vector<double> lines(m * count);
        std::vector<unsigned char> flags(m * count, 9);
        std::vector<double*> o(m);
        std::vector<unsigned char*> f(m);
        for (size_t j = 0; j < m; ++j) d.Add(uint32_t(together[j])), o[j] = &lines[j * count], f[j] = &flags[j * count];
        t.GetDaysRange(d, first, last, o.data(), f.data());
        std::copy(o[size_t(slot)], o[size_t(slot)] + count, out[0]);
        std::copy(f[size_t(slot)], f[size_t(slot)] + count, valid);
        return -1;
    }
};

struct Values {
    int lines = 0;
    std::vector<char> ok;  // 2: the bar asked again gave another answer
    std::vector<double> v;
    bool anyWrong = false;  // a range request's answer did not say whether a bar had values
    explicit Values(int n = 0) : lines(n), ok(size_t(kBars), 0), v(size_t(kBars * 5), 0.0) {}
    double* At(int i) { return &v[size_t(i * 5)]; }
    const double* At(int i) const { return &v[size_t(i * 5)]; }
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The same answer at bar i: bit for bit, or within rounding of the bar's largest line (its lines
// are sums of the same terms).
bool SameBar(const Values& a, const Values& b, int i, double rounding = 0) {
    if (a.ok[size_t(i)] != b.ok[size_t(i)]) return false;
    double scale = 1;
    for (int l = 0; a.ok[size_t(i)] && l < a.lines; ++l) scale = std::max(scale, std::fabs(b.At(i)[l]));
    for (int l = 0; a.ok[size_t(i)] && l < a.lines; ++l) {
        const double x = a.At(i)[l], y = b.At(i)[l];
        if (!Same(x, y) && !(std::fabs(x - y) <= rounding * scale)) return false;
    }
    return true;
}
std::string Show(const Values& a, int i) {
    if (!a.ok[size_t(i)]) return "none";
    if (a.ok[size_t(i)] == 2) return "another answer when asked again";
    std::ostringstream s;
    s.precision(17);
    for (int l = 0; l < a.lines; ++l) s << (l ? " " : "") << a.At(i)[l];
    return s.str();
}

// The member at a position of the set, on its own.
std::unique_ptr<CParamTech> NewMember(int position) {
    std::unique_ptr<CParamTech> t;
    int at = 0;
#define VELMORA_NEW_MEMBER(id, cls, ...) \
    if (at++ == position) t.reset(new cls);
    VELMORA_BUILTIN_INDICATORS(VELMORA_NEW_MEMBER)
#undef VELMORA_NEW_MEMBER
    return t;
}

struct Member {
    std::unique_ptr<CParamTech> owned;
    CParamTech& t;
    Member(const Ask& a, CKData* k) : owned(NewMember(a.position)), t(*owned) {
        if (a.exponential) static_cast<CMA&>(t).m_ints[CMA::kType] = CMA::typeExponential;
        t.SetKData(k);
    }
};

// Bar i asked again of t, on its own: marked when the answer is not the one recorded (beyond
// the rounding allowed).
void Again(const Ask& a, CTechnique& t, Values& out, int i, double rounding = 0) {
    double v[5] = {};
    const bool ok = a.Calc(t, v, i, false);
    if (ok != (out.ok[size_t(i)] == 1)) {
        out.ok[size_t(i)] = 2;
        return;
    }
    double scale = 1;
    for (int l = 0; ok && l < a.Count(); ++l) scale = std::max(scale, std::fabs(out.At(i)[l]));
    for (int l = 0; ok && l < a.Count(); ++l)
        if (!Same(v[l], out.At(i)[l]) && !(std::fabs(v[l] - out.At(i)[l]) <= rounding * scale)) out.ok[size_t(i)] = 2;
}

Values Whole(const Ask& a, const CKData& series) {
    Values out(a.Count());
    CKData k = Copy(series, false);
    Member m(a, &k);
    m.t.PrepareCache(0, -1, true);
    for (int i = 0; i < kBars; ++i) out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
    return out;
}

// The one-bar path as a pane walks it: one object from the pane's first bar, useLast once a bar
// had values.
Values PaneWalk(const Ask& a, const CKData& series, int first, int last, bool columns) {
    Values out(a.Count());
    CKData k = Copy(series, columns);
    Member m(a, &k);
    double v[5] = {};
    bool have = false;
    for (int i = first; i <= last; ++i) {
        const bool ok = a.Calc(m.t, v, i, have);
        have = have || ok;
        out.ok[size_t(i)] = ok;
        std::copy(v, v + 5, out.At(i));
    }
    return out;
}

// One object asked bar by bar out of order (the last bar first) for the bars from `from` on, and a
// fresh object for each of the `fresh` bars from the one before the bad one.
Values Alone(const Ask& a, const CKData& series, int from, int fresh) {
    Values out(a.Count());
    CKData k = Copy(series, false);
    Member m(a, &k);
    std::vector<int> order;
    for (int i = kBars - 1; i >= from; --i) order.push_back(i);
    const int n = int(order.size());
    for (int i = 1; i + 1 < n; ++i) std::swap(order[size_t(i)], order[size_t(1 + (i * 7919 + 13) % (n - 1))]);
    for (int i : order) out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
    for (int i = kBad - 1; i < kBad - 1 + fresh; ++i) {
        Member f(a, &k);
        Again(a, f.t, out, i);
    }
    return out;
}

// Computed over the first kGrownFrom bars, then each bar appended and asked as the new last bar,
// with a pane over the bars so far taken at kGrownPane; then every bar asked again.
Values Grown(const Ask& a, const CKData& all, double rounding) {
    Values out(a.Count());
    CKData k;
    for (int i = 0; i < kGrownFrom; ++i) k.Add(all[i]);
    Member m(a, &k);
    m.t.PrepareCache(0, -1, false);
    for (int i = kGrownFrom; i < kBars; ++i) {
        k.Add(all[i]);
        out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
        if (i + 1 == kGrownPane) {
            double lo, hi;
            m.t.GetMinMaxInfo(0, i, &lo, &hi);
        }
    }
    for (int i = 0; i < kGrownFrom; ++i) out.ok[size_t(i)] = a.Calc(m.t, out.At(i), i, false);
    for (int i = kGrownFrom; i < kBars; ++i) Again(a, m.t, out, i, a.grownWarmUp ? HUGE_VAL : rounding);
    return out;
}

// One range request of t over first..last into out; the request's answer must say whether any
// bar has values.
void RangeInto(const Ask& a, CTechnique& t, int first, int last, Values& out) {
    const int count = last - first + 1;
    std::vector<double> lines(size_t(5 * count), 0);
    double* o[5];
    for (int l = 0; l < 5; ++l) o[l] = &lines[size_t(l * count)];
    std::vector<unsigned char> valid(size_t(count), 9);
    const int any = a.Range(t, first, last, o, valid.data());
    bool some = false;
    for (int i = first; i <= last; ++i) {
        out.ok[size_t(i)] = char(valid[size_t(i - first)]);
        some = some || out.ok[size_t(i)];
        for (int l = 0; l < a.Count(); ++l) out.At(i)[l] = o[l][i - first];
    }
    if (any >= 0 && bool(any) != some) out.anyWrong = true;
}

struct Pane {
    int first, last;
    int modes;  // bit m: the range request in mode m (see Range)
};
// Panes that hold the bad bar (one from inside the long suspension), start at it or right after
// it, or end at it (as a broken newest bar ends a pane). The pane over the whole series reads the
// columns whether they were read or not.
const Pane kPanes[] = {{kBad - 100, kBad, 3}, {0, kBars - 1, 5}, {kOffFirst + 50, kBad + 120, 7},
                       {kBad, kBad + 150, 3}, {kBad + 1, kBars - 1, 7}};

// The pane's range request of a fresh object, on a copy of the series with its columns unread
// (mode 0) or read (1), or after the pane's min/max was taken (2, as the chart asks); then each
// bar with values asked again of the same object.
Values Range(const Ask& a, const CKData& series, const Pane& p, int mode, double rounding) {
    Values out(a.Count());
    CKData k = Copy(series, mode == 1);
    Member m(a, &k);
    if (mode == 2) {
        double lo, hi;
        m.t.GetMinMaxInfo(p.first, p.last, &lo, &hi);
    }
    RangeInto(a, m.t, p.first, p.last, out);
    for (int i = p.first; i <= p.last; ++i)
        if (out.ok[size_t(i)] == 1) Again(a, m.t, out, i, rounding);
    return out;
}

// Panes of varying width scrolled back from the newest, every one asked of the same object.
Values Scroll(const Ask& a, const CKData& series, bool columns) {
    Values out(a.Count());
    CKData k = Copy(series, columns);
    Member m(a, &k);
    const int widths[] = {120, 233, 90, 400};
    for (int p = 0, last = kBars - 1; last >= 0; ++p) {
        const int first = std::max(0, last - widths[p % 4] + 1);
        RangeInto(a, m.t, first, last, out);
        last = first - 1;
    }
    return out;
}

struct Path {
    std::string name;
    Values got;
    int ref = 0;  // the path it must agree with: the whole series, or the pane's walk
    int first = 0, last = kBars - 1;
    // Begins without the state the earlier bars left (a bar alone, a pane, bars appended): a line
    // carried beyond any window takes a warm-up there.
    bool warmUp = true;
};

// Which paths a series goes through: every one; the whole series, the walk and the panes' range
// requests (kRanges); or the whole series, the walk, the bars alone from 60 before the bad bar and
// the pane that ends at it (kRule).
enum PathSet { kEvery, kRanges, kRule };

// The paths of a set over the series; the whole series first. A bar asked again after a range
// request answers from the same cache (to the bit, or to rangeRounding); a grown series' bar asked
// again may differ from its first answer by grownRounding.
std::vector<Path> Paths(const Ask& asked, const CKData& k, double rangeRounding, double grownRounding, PathSet set) {
    // A bad bar in one field: the day count's range request on its own.
    Ask a = asked;
    if (set == kRule) a.together = {a.days}, a.slot = 0;
    std::vector<Path> paths;
    paths.push_back({"whole", Whole(a, k)});
    paths.push_back({"walk", PaneWalk(a, k, 0, kBars - 1, false), 0, 0, kBars - 1, false});
    if (set == kRule) paths.push_back({"alone", Alone(a, k, kBad - 60, 6), 0, kBad - 60, kBars - 1});
    if (set == kEvery) {
        paths.push_back({"walk (columns read)", PaneWalk(a, k, 0, kBars - 1, true), 0, 0, kBars - 1, false});
        paths.push_back({"alone", Alone(a, k, 0, 24)});
        paths.push_back({"grown", Grown(a, k, grownRounding), 0, 0, kBars - 1, a.grownWarmUp});
        paths.push_back({"scroll", Scroll(a, k, false)});
        paths.push_back({"scroll (columns read)", Scroll(a, k, true)});
    }
    for (const Pane& pane : kPanes) {
        if (set == kRule && &pane != kPanes) break;
        const std::string bars = std::to_string(pane.first) + "-" + std::to_string(pane.last);
        const int walk = int(paths.size());
        paths.push_back({"pane walk " + bars, PaneWalk(a, k, pane.first, pane.last, false), 0, pane.first, pane.last});
        const char* modes[] = {"", " (columns read)", " (after the min/max)"};
        for (int mode = 0; mode < 3; ++mode)
            if (pane.modes >> mode & 1)
                paths.push_back({"range " + bars + modes[mode], Range(a, k, pane, mode, rangeRounding), walk, pane.first, pane.last, false});
    }
    return paths;
}

// The largest line count the member answers on the clean series (0: none, as for the members
// that give no per-bar lines).
int LineCount(int position, CKData& k) {
    for (int n = 5; n >= 1; --n) {
        Ask a{};
        a.position = position, a.lines = n;
        Member m(a, &k);
        double v[5];
        for (int i = kBars - 1; i >= kBars - 5; --i)
            if (a.Calc(m.t, v, i, false)) return n;
    }
    return 0;
}

// Members whose passes sum in other orders (a window sum stepped or taken afresh, two bars a
// step): their paths agree to the rounding of a sum, kRounding of the value; the rest to the bit.
const std::set<std::string> kReordered = {"AD",  "BOLL",  "CCI", "CYO", "DCYO", "DPER", "EMV", "HLC",
                                          "KST", "MAOSC", "MFI", "MTM", "OSC",  "PCNT", "ROC", "UOS", "VROC"};
constexpr double kRounding = 1e-12;

// Lines carried beyond any window that take a bounded warm-up at a bar appended past the cache
// (the rest go on from the state kept for the last bar).
const std::set<std::string> kGrownWarmUp = {"KDJ", "HDLY", "DMI"};


// Every way of asking a member: each n-line Calculate and each day count (6 for a member without
// day counts), MA's also as exponential averages. Its own line count and its own day counts go
// over every bad bar.
std::vector<Ask> Asks(int position, CKData& clean) {
    const std::string name = GetTechnicalShortName(CTechSet::GetMemberId(position));
    const double rounding = kReordered.count(name) ? kRounding : 0;
    const bool running = kRunning.count(name) > 0;
    std::vector<Ask> asks;
    auto add = [&](int lines, int days, bool exponential, bool full) {
        asks.push_back({position, lines, days, exponential, full, rounding, running || exponential,
                        kGrownWarmUp.count(name) > 0, {days}, 0});
    };
    const int count = LineCount(position, clean);
    for (int n = 1; n <= 5; ++n) add(n, 0, false, n == count);
    Member m(asks[0], &clean);
    if (!m.t.IsValidParameters()) m.t.SetDefaultParameters();
    for (bool exponential : {false, true}) {
        if (exponential && name != "MA") continue;
        for (int d = 0; d < m.t.m_days.GetSize(); ++d) {
            add(1, int(m.t.m_days[d]), exponential, true);
            asks.back().together.clear();
            for (int e = 0; e < m.t.m_days.GetSize(); ++e) asks.back().together.push_back(int(m.t.m_days[e]));
            asks.back().slot = d;
        }
    }
    if (m.t.m_days.GetSize() == 0) add(1, 6, false, false);
    return asks;
}

TEST(BadBar, OneRuleOnEveryPath) {
    const CKData clean = Series(nullptr, nullptr);
    CKData probe = clean;
    int members = 0;
    for (int p = 0; p < CTechSet::kMembers; ++p) {
        ++members;
        const int id = CTechSet::GetMemberId(p);
        const std::string name = GetTechnicalShortName(id);
        for (const Ask& a : Asks(p, probe)) {
            const std::string row = name + " (id " + std::to_string(id) + ")" + (a.exponential ? " exponential" : "") +
                                    (a.days ? ", " + std::to_string(a.days) + " days" : ", " + std::to_string(a.lines) + " lines");
            // The clean series' paths of each set, as they are needed.
            std::vector<Path> cleanBySet[3];
            auto cleanOf = [&](PathSet set) -> const std::vector<Path>& {
                if (cleanBySet[set].empty()) cleanBySet[set] = Paths(a, clean, 0, a.rounding, set);
                return cleanBySet[set];
            };
            int span[std::size(kShapes)] = {};  // the first bar with values again, NaN case
            // The clean series first, then each bad bar.
            for (int kind = -1; kind < int(std::size(kKinds)); ++kind) {
                for (size_t s = 0; s < std::size(kShapes); ++s) {
                    if (kind < 0 && s > 0) break;
                    const Kind* k = kind < 0 ? nullptr : &kKinds[kind];
                    const Shape& shape = kShapes[s];
                    if (k && !a.full && !(kind == 0 && s == 0)) continue;
                    const std::string where = row + ", " + (k ? std::string(k->name) + " in " + shape.name : "clean");
                    // Every path over the clean series and over a bad bar in every field; the
                    // range requests for the other ways of asking; for a bad bar in one field,
                    // the paths that tell the rule (kRule).
                    const PathSet set = !a.full ? kRanges : s == 0 ? kEvery : kRule;
                    const std::vector<Path>& cleanPaths = cleanOf(set);
                    const std::vector<Path> paths = k ? Paths(a, Series(k, &shape), k->bad ? 0 : kRounding, kRounding, set) : cleanPaths;
                    const Values& whole = paths[0].got;
                    int failed = 0;
                    auto fail = [&](const std::string& what) {
                        if (failed++ < 4) ADD_FAILURE() << where << ": " << what;
                    };
                    auto bar = [](int i) { return "bar " + std::to_string(i); };
                    // Across paths: the same bars have values, and the same values, bit for bit
                    // where the path gave its reference's values bit for bit on the clean series.
                    // Else a member that sums in other orders may differ by rounding, and a line
                    // carried beyond any window by its warm-up where the path begins without the
                    // earlier bars' state. A range request's answer says whether a bar has values.
                    for (size_t q = 1; q < paths.size(); ++q) {
                        const Path& path = paths[q];
                        const Values& ref = paths[size_t(path.ref)].got;
                        if (path.got.anyWrong) fail(path.name + ": the request's answer is not whether a bar has values");
                        for (int i = path.first; i <= path.last; ++i) {
                            double rounding = k ? kRounding : a.rounding;
                            if (a.running && path.warmUp)
                                rounding = SameBar(cleanPaths[q].got, cleanPaths[size_t(path.ref)].got, i) ? kRounding : HUGE_VAL;
                            if (path.got.ok[size_t(i)] != ref.ok[size_t(i)] || !SameBar(path.got, ref, i, rounding)) {
                                fail(path.name + " " + bar(i) + ": " + Show(path.got, i) + " against " + Show(ref, i));
                                break;
                            }
                        }
                    }
                    if (!k) continue;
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
                                if (!SameBar(got, want, i, kRounding))
                                    fail(pn + " " + bar(i) + " before the bad bar: " + Show(got, i) + " against " + Show(want, i));
                                continue;
                            }
                            if (q == 0 && !got.ok[size_t(i)] && want.ok[size_t(i)]) lastNone = i;
                        }
                    }
                    if (k->bad && s == 0 && whole.ok[size_t(kBad)])
                        fail("a value at the bad bar: " + Show(whole, kBad));
                    if (lastNone >= kBad + kLongestWindow) fail("no value at " + bar(lastNone));
                    if (k->bad && k->name[0] == 'N') span[s] = lastNone + 1;
                    if (a.running) continue;
                    // A bad bar: every value after it; a large price: every bar once the NaN
                    // case's windows have passed.
                    for (size_t q = 0; q < paths.size(); ++q) {
                        const Values& got = paths[q].got;
                        const Values& want = cleanPaths[q].got;
                        const int from = std::max(paths[q].first, k->bad ? kBad : std::max(span[s], kBad + 1));
                        for (int i = from; i <= paths[q].last; ++i) {
                            if (k->bad && !got.ok[size_t(i)]) continue;
                            if (!SameBar(got, want, i, kRounding)) {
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
// NaN, +inf and -inf alike, or a negative volume) in the bars an operation reads gives no answer; an operation that
// reads no bad bar answers as on the clean series.
TEST(BadBar, CostDistributionKeepsOneRule) {
    const int at = 150;
    CKData clean;
    MakeWalk(clean, 300, 31);
    const int windows[][2] = {{100, 200}, {140, 160}, {at, at}, {0, 120}, {20, 140}, {200, 299}, {290, 299}};
    const float inf = std::numeric_limits<float>::infinity();
    // A negative volume is as broken (no trade takes shares back); a price below 0 is not: forward
    // adjustment gives such prices.
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -5000.0f}) {
        for (int field = 0; field < 4; ++field) {
            if (std::isfinite(x) && field != 2) continue;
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
