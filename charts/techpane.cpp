// The indicator sub-panes of the K-line chart: the line drawers shared with the price-pane
// overlays, the short routines of the plain indicators, MACD, MIKE, VOLUME and turnover, CV, the
// own signal panes and the plug-in pane.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <cstdio>

#include "analysis/catalog.h"
#include "analysis/stprofile.h"
#include "analysis/techtable.h"
#include "base/text.h"
#include "charts/stockgraph.h"

using namespace charts;

namespace {

// The member of a set that computes a built-in indicator id, or null.
CParamTech* MemberById(CTechSet& set, int id) {
    // An id with no built-in position gives a negative position, and then null rather than a
    // member lookup.
    const int position = BuiltInIndicatorPosition(id);
    return position >= 0 ? set.GetMember(position) : nullptr;
}

// The row of an indicator drawn as a pane of its own kind, or null.
const BuiltInIndicator* PaneRow(int id, IndicatorPlace place) {
    // A row is returned only when it is drawn in the asked place, so an own-pane id is never taken
    // for a plain one, nor the reverse.
    const BuiltInIndicator* row = FindBuiltInIndicator(id);
    return row && row->place == place ? row : nullptr;
}

// Picks the Calculate overload with n outputs, filling v[0] to v[n-1]. An n outside 1 to 5
// computes nothing and reports failure, as a failed calculation does.
bool CalcLines(CTechnique* t, int n, double* v, int index, bool useLast) {
    switch (n) {
    case 1: return t->Calculate(&v[0], index, useLast);
    case 2: return t->Calculate(&v[0], &v[1], index, useLast);
    case 3: return t->Calculate(&v[0], &v[1], &v[2], index, useLast);
    case 4: return t->Calculate(&v[0], &v[1], &v[2], &v[3], index, useLast);
    case 5: return t->Calculate(&v[0], &v[1], &v[2], &v[3], &v[4], index, useLast);
    default: return false;
    }
}

// Joins consecutive segments of one line into one polyline; a gap starts another. The bars of
// under, when given, are drawn before each polyline, so that the line lies over them.
class SegmentBatch {
public:
    // Each entry pairs a line index with the points of one polyline drawn for it, so a kept pane
    // can draw the same polylines again later.
    typedef std::vector<std::pair<int, std::vector<Point>>> Record;
    // Each polyline drawn is noted in record, when given, as line's.
    SegmentBatch(Canvas& c, Color color, int width = 1, BarBatch* under = nullptr, int points = 0,
                 Record* record = nullptr, int line = 0)
        : m_c(c), m_color(color), m_width(width), m_under(under), m_record(record), m_line(line) {
        // A line over this many bars has at most one point per bar plus its first, so one
        // reservation covers a full unbroken line.
        if (points > 0) m_points.reserve(size_t(points) + 1);
    }
    // Destroying the batch draws whatever polyline is still open, so the last run of a line needs
    // no explicit Flush.
    ~SegmentBatch() { Flush(); }
    // A segment that starts exactly where the open polyline ends extends it, and any other start
    // closes it. Example: Add(0,5,10,6) then Add(10,6,20,7) build (0,5)-(10,6)-(20,7); a following
    // Add(30,1,40,2) draws that three-point polyline and opens a new one at (30,1).
    void Add(int x1, int y1, int x2, int y2) {
        if (m_points.empty() || !(m_points.back() == Point(x1, y1))) {
            Flush();
            m_points.emplace_back(x1, y1);
        }
        m_points.emplace_back(x2, y2);
    }
    void Flush() {
        // A lone point is no line and is dropped undrawn. The bars below are flushed first so they
        // are painted before, and thus under, this polyline.
        if (m_points.size() >= 2) {
            if (m_under) m_under->Flush();
            m_c.Polyline(m_points, m_color, m_width);
            // The recorded copy is what a later replay draws, under this batch's line index.
            if (m_record) m_record->emplace_back(m_line, m_points);
        }
        m_points.clear();
    }

private:
    Canvas& m_c;
    Color m_color;
    int m_width;
    BarBatch* m_under;
    Record* m_record;
    int m_line;
    std::vector<Point> m_points;
};

// Draws through another canvas and notes its shape batches and polylines in ops. Any other call
// is drawn but not noted: ops then stands for less than was drawn (Whole() is false).
class NotingCanvas : public Canvas {
public:
    // ops is the caller's list and is only appended to here; the caller clears it before a fresh
    // drawing.
    NotingCanvas(Canvas& c, std::vector<KeptDrawing>& ops) : m_c(c), m_ops(ops) {}
    bool Whole() const { return m_whole; }
    // Shape batches and polylines are drawn and appended in call order, so a replay repeats them
    // with the same stacking.
    void DrawShapes(const ShapeBatch& shapes) override {
        m_c.DrawShapes(shapes);
        KeptDrawing op;
        op.shapes = true;
        op.batch = shapes;
        m_ops.push_back(std::move(op));
    }
    void Polyline(const std::vector<Point>& points, Color c, int width, PenStyle style) override {
        m_c.Polyline(points, c, width, style);
        KeptDrawing op;
        op.points = points;
        op.color = c;
        op.width = width;
        op.style = style;
        m_ops.push_back(std::move(op));
    }
    // Any drawing that cannot be noted marks the record incomplete before it is forwarded.
    void FillRect(const Rect& r, Color c) override { m_whole = false, m_c.FillRect(r, c); }
    void FrameRect(const Rect& r, Color c) override { m_whole = false, m_c.FrameRect(r, c); }
    void Line(int x1, int y1, int x2, int y2, Color c, int width, PenStyle style) override {
        m_whole = false, m_c.Line(x1, y1, x2, y2, c, width, style);
    }
    void XorLine(int x1, int y1, int x2, int y2, Color c) override { m_whole = false, m_c.XorLine(x1, y1, x2, y2, c); }
    void Ellipse(const Rect& r, Color frame, Color fill, bool filled) override {
        m_whole = false, m_c.Ellipse(r, frame, fill, filled);
    }
    void Text(int x, int y, const std::string& text, Color c, const Font& font, int align) override {
        m_whole = false, m_c.Text(x, y, text, c, font, align);
    }
    void TextInRect(const Rect& r, const std::string& text, Color c, const Font& font, int align) override {
        m_whole = false, m_c.TextInRect(r, text, c, font, align);
    }
    // Measuring draws nothing, so it leaves the record whole.
    int TextWidth(const std::string& text, const Font& font) override { return m_c.TextWidth(text, font); }
    int TextHeight(const Font& font) override { return m_c.TextHeight(font); }
    // A clip change alters what later noted drawings show, so a record that missed it cannot be
    // replayed as drawn.
    void PushClip(const Rect& r) override { m_whole = false, m_c.PushClip(r); }
    void PopClip() override { m_whole = false, m_c.PopClip(); }

private:
    Canvas& m_c;
    std::vector<KeptDrawing>& m_ops;
    bool m_whole = true;
};

// The attribute lets GCC and Clang check the arguments against the format as for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Output longer than 255 characters is cut off by vsnprintf, which still ends the buffer with
    // a terminator.
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

}  // namespace

bool CStockGraph::FillPaneValues(CTechnique* tech, int n, PaneValues* out) {
    BarSlot s;
    // Every visible bar has a slot, or none has.
    if (!m_range.IsSet() || !GetSlotRect(m_range.first, &s) || n < 1 || n > 5) return false;
    // The first visible bar's centre anchors every later bar's x, one bar step apart.
    out->centre = s.centre;
    out->first = m_range.first;
    out->count = m_range.last - m_range.first + 1;
    out->values.resize(size_t(n * out->count));
    out->valid.resize(size_t(n * out->count));
    double* lines[5];
    for (int k = 0; k < n; ++k) lines[k] = out->values.data() + size_t(k * out->count);
    // GetRange fills the n lines but only one block of validity flags, the first count entries of
    // valid.
    tech->GetRange(n, m_range.first, m_range.last, lines, out->valid.data());
    // A bar has all its lines or none.
    for (int k = 1; k < n; ++k)
        std::copy(out->valid.begin(), out->valid.begin() + out->count, out->valid.begin() + k * out->count);
    return true;
}

// Like FillPaneValues, but with one line per day count, and each line gets its own block of flags
// from the computation. An empty day list yields empty values and still succeeds, without asking
// tech.
bool CStockGraph::FillDayCountValues(CTechnique* tech, const CSPDWordArray& days, PaneValues* out) {
    BarSlot s;
    if (!m_range.IsSet() || !GetSlotRect(m_range.first, &s)) return false;
    const int n = days.GetSize();
    out->centre = s.centre;
    out->first = m_range.first;
    out->count = m_range.last - m_range.first + 1;
    out->values.resize(size_t(n * out->count));
    out->valid.resize(size_t(n * out->count));
    std::vector<double*> lines(static_cast<size_t>(n));
    std::vector<unsigned char*> flags(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        lines[size_t(k)] = out->values.data() + size_t(k * out->count);
        flags[size_t(k)] = out->valid.data() + size_t(k * out->count);
    }
    if (n > 0) tech->GetDaysRange(days, m_range.first, m_range.last, lines.data(), flags.data());
    return true;
}

// Returns true when nothing that shaped the last drawing has changed: the same scale, the same
// twelve geometry numbers and byte-identical values and flags. Otherwise it takes the new inputs,
// forgets the old drawing and returns false, so the caller draws and records anew.
bool CStockGraph::KeptLines::Holds(const PaneValues& v, double min, double max, const int (&place)[12]) {
    const double now[2] = {min, max};
    // Bytewise comparison calls two doubles equal only when their bits match, so 0.0 and -0.0
    // differ and just cost a redraw.
    if (filled && std::memcmp(range, now, sizeof range) == 0 && std::equal(place, place + 12, geometry) &&
        values.size() == v.values.size() && valid.size() == v.valid.size() &&
        std::memcmp(values.data(), v.values.data(), values.size() * sizeof(double)) == 0 &&
        std::memcmp(valid.data(), v.valid.data(), valid.size()) == 0)
        return true;
    // filled is set before the drawing exists; a caller whose drawing could not be fully recorded
    // clears it again so the next call redraws.
    filled = true;
    values = v.values;
    valid = v.valid;
    std::copy(now, now + 2, range);
    std::copy(place, place + 12, geometry);
    drawn.clear();
    ops.clear();
    return false;
}

// Entries are keyed by drawing kind, indicator id and pane top, so one indicator in two panes at
// different heights keeps two entries. Kinds used here: 0 day-count lines, 1 fixed-count lines, 2
// MACD, 3 volume or turnover columns.
CStockGraph::KeptLines& CStockGraph::LinesKept(int kind, int id, const Rect& pane) {
    const auto key = std::make_pair(std::make_pair(kind, id), pane.top);
    // A few panes' worth: panes come and go with the layout and the lists.
    if (m_keptLines.size() >= 16 && m_keptLines.find(key) == m_keptLines.end()) m_keptLines.clear();
    // A key not yet present gets an empty, unfilled entry.
    return m_keptLines[key];
}

// Copies the profile's usable parameters into the chart's own member so the chart computes with
// the profile's settings; when either set lacks the member, the chart keeps its own.
void CStockGraph::CopyProfileParameters(int id) {
    if (id == 26 || id == 48) return;  // no parameters
    CParamTech* mine = MemberById(m_techs, id);
    CParamTech* theirs = MemberById(GetProfile().GetTechSet(), id);
    if (mine && theirs) mine->CopyUsableParameters(*theirs);
}

// Fails, drawing nothing, when there is no range or indicator, the extremes cannot be computed or
// are not finite, or the pane has no room below its title strip. On success min and max hold the
// scale used by both passes.
bool CStockGraph::PanePreamble(PaneContext& ctx, int id, CTechnique* tech, double* min, double* max, int grid,
                               int decimals, double initialMax) {
    if (!m_range.IsSet() || !tech) return false;
    CopyProfileParameters(id);
    *min = 0.0;
    *max = initialMax;
    // The extremes start from 0 and initialMax before GetMinMaxInfo is asked for the visible bars.
    if (!tech->GetMinMaxInfo(m_range.first, m_range.last, min, max)) return false;
    if (!std::isfinite(*min) || !std::isfinite(*max)) return false;
    if (kTitleHeight >= ctx.rect.Height()) return false;
    // The frame, grid and scale belong to the background pass.
    if (ctx.pass == 0) DrawIndicatorTitle(ctx.c, ctx.palette, ctx.rect, kTitleHeight, grid, *min, *max, false, true, decimals);
    return true;
}

// fillStrip first paints the title strip, one pixel in from the frame on each side, in the
// background colour.
void CStockGraph::DrawPaneTitle(PaneContext& ctx, const std::string& title, bool fillStrip) {
    const Rect& r = ctx.rect;
    if (fillStrip) ctx.c.FillRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.top + kTitleHeight - 1), ctx.palette[kColorBackground]);
    // The pane's name is cut by the pane's edge rather than left out; its values yield to it.
    DrawTitleTexts(ctx.c, {{r.left + 5, title, ctx.palette[kColorTitle], Font(14)}}, r.top + 1, INT_MAX, &ctx.lineEnd);
}

void CStockGraph::DrawTitleValues(PaneContext& ctx, const std::vector<TitleText>& values) {
    // Values start where the title ended (ctx.lineEnd) and, unlike the title, stop at the pane's
    // right edge.
    DrawTitleTexts(ctx.c, values, ctx.rect.top + 1, ctx.rect.right, &ctx.lineEnd);
}

namespace {
// The parameters text is appended directly to the short name; an empty one leaves the bare name.
std::string TitleOf(int id, CTechnique* tech) {
    std::string title = GetTechnicalShortName(id);
    std::string params = tech ? tech->GetNameParams() : std::string();
    return params.empty() ? title : title + params;
}
}  // namespace

// Pass 1 draws the title and one legend per line at the legend bar; any other pass draws the
// lines. Style 2 marks each point with a small circle and always draws afresh; other styles draw
// polylines and replay the kept drawing when inputs are unchanged.
void CStockGraph::DrawTechLines(PaneContext& ctx, double min, double max, int id, CTechnique* tech, int n,
                                const Color* colors, const char* const* names, int style) {
    const Rect& r = ctx.rect;
    Canvas& c = ctx.c;
    if (n < 1 || n > 5) return;
    if (ctx.pass == 1) {
        DrawPaneTitle(ctx, TitleOf(id, tech), true);
        double v[5];
        // When the legend bar cannot be computed the title stands alone.
        if (!CalcLines(tech, n, v, LegendBar(), false)) return;
        const Font font(12);
        std::vector<TitleText> legends;
        for (int k = 0; k < n; ++k) {
            // Legend k needs its whole slot left of the right edge; as the test only grows with k,
            // a skipped legend means every later one is skipped too.
            if (!(r.left + kLegendStart + (k + 1) * kLegendWidth < r.right)) continue;
            // A lone line is labelled with the indicator's short name; several lines use their
            // names, an absent name leaving just the value.
            std::string text = n == 1 ? GetTechnicalShortName(id) + "  " + FormatFixed(v[0], 2)
                                      : std::string(names && names[k] ? names[k] : "") + " " + FormatFixed(v[k], 2);
            legends.push_back({r.left + kLegendStart + k * kLegendWidth, text, colors[k], font});
        }
        DrawTitleValues(ctx, legends);
        return;
    }
    // A range under 0.0001 is too flat to scale and draws no lines.
    if (max - min < 0.0001) return;
    // The drawable height is the space below the title strip less two pixels.
    const int H = r.bottom - kTitleHeight - r.top - 2;
    const int top = r.top + kTitleHeight;
    std::vector<std::unique_ptr<SegmentBatch>> lines;
    int prev[5] = {0, 0, 0, 0, 0};
    bool have = false, prevIn = false;
    PaneValues values;
    if (!FillPaneValues(tech, n, &values)) return;
    KeptLines* kept = nullptr;
    // Circles do not go through the segment batches, so nothing of them would be recorded for a
    // replay.
    if (style != 2) {
        // Position, step and count are part of the key, so a scroll, zoom or resize forces a
        // redraw; the last six entries stay zero.
        const int place[12] = {r.bottom, top, H, values.Centre(), m_nBarStep, values.count};
        kept = &LinesKept(1, id, r);
        if (kept->Holds(values, min, max, place)) {
            // Recorded polylines are replayed in the colours passed now, so colours need not be
            // part of the key.
            for (const auto& line : kept->drawn) c.Polyline(line.second, colors[line.first]);
            return;
        }
    }
    for (int k = 0; k < n; ++k)
        lines.emplace_back(new SegmentBatch(c, colors[k], 1, nullptr, values.count, kept ? &kept->drawn : nullptr, k));
    const double* v[5];
    for (int k = 0; k < n; ++k) v[k] = values.Line(k);
    // Every line shares the first line's flags, which FillPaneValues copied to all.
    const unsigned char* valid = values.Valid(0);
    BarSlot s;
    // Starts one step left so the first increment lands on the first visible bar: with centre 105
    // and step 8, bars fall at 105, 113, 121 and on, skipped bars included.
    s.centre = values.Centre() - m_nBarStep;
    for (int j = 0; j < values.count; ++j) {
        s.centre += m_nBarStep;
        if (!valid[j]) continue;
        int y[5];
        bool in = true;
        for (int k = 0; k < n; ++k) {
            // One line outside the pane takes the whole bar out, for every line.
            if (!ValueToY(v[k][j], min, max, r.bottom, H, &y[k]) || !YInPane(y[k], top, r.bottom)) {
                in = false;
                y[k] = 0;
            }
        }
        // A segment runs from one bar step left at the stored y to this bar, only when both points
        // lie in the pane.
        if (have && in && prevIn) {
            for (int k = 0; k < n; ++k) {
                if (style == 2) c.Ellipse(Rect(s.centre - 2, y[k] - 2, s.centre + 2, y[k] + 2), colors[k], colors[k], false);
                else lines[k]->Add(s.centre - m_nBarStep, prev[k], s.centre, y[k]);
            }
        }
        // A point outside the pane is skipped; the line goes on from the last point inside it.
        if (!have || in) {
            // The first computed bar is stored even when outside, but with prevIn false, so no
            // segment leaves from it.
            std::copy(y, y + n, prev);
            prevIn = in;
        }
        have = true;
    }
}

void CStockGraph::DrawTechLine(PaneContext& ctx, double min, double max, int id, CTechnique* tech, Color color,
                               int style) {
    // The style passes through, so a single line can also be drawn as circles.
    DrawTechLines(ctx, min, max, id, tech, 1, &color, nullptr, style);
}

void CStockGraph::DrawTech2Lines(PaneContext& ctx, double min, double max, int id, CTechnique* tech,
                                 const Color* colors, const char* const* names) {
    // Panes of several lines always draw polylines (style 1).
    DrawTechLines(ctx, min, max, id, tech, 2, colors, names, 1);
}

void CStockGraph::DrawTech3Lines(PaneContext& ctx, double min, double max, int id, CTechnique* tech,
                                 const Color* colors, const char* const* names) {
    DrawTechLines(ctx, min, max, id, tech, 3, colors, names, 1);
}

void CStockGraph::DrawTech4Lines(PaneContext& ctx, double min, double max, int id, CTechnique* tech,
                                 const Color* colors, const char* const* names) {
    DrawTechLines(ctx, min, max, id, tech, 4, colors, names, 1);
}

void CStockGraph::DrawTech5Lines(PaneContext& ctx, double min, double max, int id, CTechnique* tech,
                                 const Color* colors, const char* const* names) {
    DrawTechLines(ctx, min, max, id, tech, 5, colors, names, 1);
}

// The drawer of n lines (1 to 5) with their colours and names (a single line has none).
void CStockGraph::DrawTechLineSet(PaneContext& ctx, double min, double max, int id, CTechnique* tech, int n,
                                  const Color* colors, const char* const* names) {
    switch (n) {
    // A single line takes colour 0, a plain polyline and no name.
    case 1: DrawTechLine(ctx, min, max, id, tech, colors[0], 1); break;
    case 2: DrawTech2Lines(ctx, min, max, id, tech, colors, names); break;
    case 3: DrawTech3Lines(ctx, min, max, id, tech, colors, names); break;
    case 4: DrawTech4Lines(ctx, min, max, id, tech, colors, names); break;
    case 5: DrawTech5Lines(ctx, min, max, id, tech, colors, names); break;
    default: break;  // any other count draws no lines
    }
}

// One line per day count over the visible bars; a value outside the pane breaks its line.
void CStockGraph::DrawDayCountLines(PaneContext& ctx, int id, CTechnique* tech, const CSPDWordArray& days,
                                    double min, double max, int top, int H) {
    Canvas& c = ctx.c;
    const Rect& r = ctx.rect;
    PaneValues values;
    // Values that cannot be filled leave the pane without lines.
    if (!FillDayCountValues(tech, days, &values)) return;
    // Every visible bar has its slot (the values were asked for them): bar first + j is centred at
    // x0 + j * step.
    const int x0 = values.Centre(), step = m_nBarStep;
    // Kind 0 keeps these lines apart from a fixed-count drawing of the same id in the same pane.
    const int place[12] = {r.bottom, top, H, x0, step, values.count};
    KeptLines& kept = LinesKept(0, id, r);
    if (kept.Holds(values, min, max, place)) {
        // Replayed lines take the palette's colour for their index now, so a palette change needs
        // no redraw.
        for (const auto& line : kept.drawn) c.Polyline(line.second, ctx.palette.GetLineColor(line.first));
        return;
    }
    for (int k = 0; k < days.GetSize(); ++k) {
        // Each day count gets its own batch recorded under index k; it is destroyed at the end of
        // the iteration, which draws its last open polyline.
        SegmentBatch line(c, ctx.palette.GetLineColor(k), 1, nullptr, values.count, &kept.drawn, k);
        const double* v = values.Line(k);
        const unsigned char* valid = values.Valid(k);
        int prev = 0;
        bool have = false, prevIn = false;
        for (int j = 0, x = x0; j < values.count; ++j, x += step) {
            if (!valid[j]) continue;
            int y = 0;
            // y stays 0 for a value outside; such a y is stored only for the first computed bar,
            // with prevIn false, so it never starts a segment.
            const bool in = ValueToY(v[j], min, max, r.bottom, H, &y) && YInPane(y, top, r.bottom);
            if (have && in && prevIn) line.Add(x - step, prev, x, y);
            if (!have || in) {
                prev = y;
                prevIn = in;
            }
            have = true;
        }
    }
}

// Pass 1 writes one legend per day count: for 10 days, the number 10, the short name, a space and
// the value to two places. Other passes draw one line per day count.
void CStockGraph::DrawTechNumbered(PaneContext& ctx, double min, double max, int id, CTechnique* tech,
                                   const CSPDWordArray& days) {
    const Rect& r = ctx.rect;
    if (ctx.pass == 1) {
        DrawPaneTitle(ctx, TitleOf(id, tech), true);
        const Font font(12);
        const int bar = LegendBar();
        const std::string name = GetTechnicalShortName(id);
        std::vector<TitleText> legends;
        for (int k = 0; k < days.GetSize(); ++k) {
            // Day-count legends stop at the first that does not fit.
            if (r.left + kLegendStart + (k + 1) * kLegendWidth > r.right) break;
            double v;
            // A day count with no value at the legend bar leaves its slot empty; later legends
            // keep their own slots.
            if (!tech->Calculate(&v, bar, int(days[k]), false)) continue;
            legends.push_back({r.left + kLegendStart + k * kLegendWidth,
                               Format("%d%s ", int(days[k]), name.c_str()) + FormatFixed(v, 2),
                               ctx.palette.GetLineColor(k), font});
        }
        DrawTitleValues(ctx, legends);
        return;
    }
    if (max - min < 0.0001) return;
    const int H = r.bottom - kTitleHeight - r.top - 2;
    const int top = r.top + kTitleHeight;
    DrawDayCountLines(ctx, id, tech, days, min, max, top, H);
}

// Returns false only when id is not a plain pane, so the caller tries its other drawers; true
// means the id was handled, even when nothing could be drawn.
bool CStockGraph::DrawShortRoutine(PaneContext& ctx, int id) {
    // The plain panes' grid, decimals and lines are their rows'.
    const BuiltInIndicator* routine = PaneRow(id, kPlacePlain);
    if (!routine) return false;
    CParamTech* tech = MemberById(m_techs, id);
    if (!tech) return true;
    // The m_EMV member gets the stock's info before the preamble computes its range.
    if (id == 22) m_techs.m_EMV.m_stockinfo = m_stock.GetStockInfo();
    double min, max;
    if (!PanePreamble(ctx, id, tech, &min, &max, routine->grid, routine->decimals)) return true;
    // A row with no fixed line count draws one line per day count of the member.
    if (routine->lines == 0) {
        DrawTechNumbered(ctx, min, max, id, tech, tech->m_days);
        return true;
    }
    Color colors[5];
    for (int k = 0; k < 5; ++k) colors[k] = ctx.palette[kColorLine1 + k];
    // Names go along only with two or more lines; a lone line is labelled by the short name.
    DrawTechLineSet(ctx, min, max, id, tech, routine->lines, colors, routine->lines > 1 ? routine->lineNames.names : nullptr);
    return true;
}

void CStockGraph::DrawTechPaneContent(PaneContext& ctx, int id) {
    // Own-pane ids go to their drawers first: 20 shares the MACD drawer with its own object, and
    // 56 and 57 share the box drawer.
    switch (id) {
    case 9: DrawMACD(ctx, 9, nullptr); return;
    case 20: DrawMACD(ctx, 20, &m_techs.m_VMACD); return;
    case 10: DrawMIKE(ctx); return;
    case 12: DrawVolume(ctx); return;
    case 53: DrawHSL(ctx); return;
    case 35: DrawCV(ctx); return;
    case 55: DrawJPBD(ctx, 55, nullptr); return;
    case 56: case 57: DrawSelfTechniqueBoxes(ctx, id, nullptr); return;
    default: break;
    }
    if (DrawShortRoutine(ctx, id)) return;
    // A plug-in id whose library is gone (or has fewer indicators now) draws nothing.
    if (id >= kTechUserIdBase && id < kTechUserIdBase + TechUserGetCount()) DrawTechUser(ctx, id);
}

void CStockGraph::DrawMACD(PaneContext& ctx, int id, CMACD* given) {
    // The parameters of 9 are copied for every caller and the preamble copies those of id too, so
    // for 20 both are copied.
    CopyProfileParameters(9);
    CMACD* macd = given ? given : &m_techs.m_MACD;
    const BuiltInIndicator* row = PaneRow(id, kPlaceOwn);
    double min, max;
    // A row not drawn as an own pane, or a failed preamble, draws nothing.
    if (!row || !PanePreamble(ctx, id, macd, &min, &max, row->grid, row->decimals, 1.0)) return;
    const Rect& r = ctx.rect;
    Canvas& c = ctx.c;
    if (ctx.pass == 1) {
        DrawPaneTitle(ctx, TitleOf(id, macd), false);
        const int bar = LegendBar();
        double e1, e2, dif, dea;
        // Legends only while the walk passes the legend bar, and only in a wide enough pane.
        if (r.right >= r.left + 300 && bar >= m_range.first && bar <= m_range.last &&
            macd->Calculate(&e1, &e2, &dif, &dea, bar, false)) {
            // e1 and e2 are computed but only DIF and DEA are shown: DIF at the legend start, DEA
            // two legend widths further right.
            const Font font(12);
            DrawTitleValues(ctx, {{r.left + kLegendStart,
                                   Format("EMA(%d) EMA(%d) DIF ", macd->m_ints[CMACD::kShort],
                                          macd->m_ints[CMACD::kLong]) + FormatFixed(dif, 2),
                                   ctx.palette[kColorLine1], font},
                                  {r.left + kLegendStart + 2 * kLegendWidth,
                                   Format("DEA(%d) ", macd->m_ints[CMACD::kSignal]) + FormatFixed(dea, 2),
                                   ctx.palette[kColorLine1 + 1], font}});
        }
        return;
    }
    if (max - min < 0.0001) return;
    // Unlike the line panes, the full height below the title is used.
    const int H = r.bottom - kTitleHeight - r.top;
    const int top = r.top + kTitleHeight;
    int y0;
    // y0 is the zero line, where every stick starts.
    if (!ValueToY(0.0, min, max, r.bottom, H, &y0)) return;
    PaneValues values;
    if (!FillPaneValues(macd, 4, &values)) return;
    const Color up = ctx.palette[kColorRise], down = ctx.palette[kColorFall];
    const Color difColor = ctx.palette[kColorLine1], deaColor = ctx.palette[kColorLine1 + 1];
    // The zero line and colours join the key because recorded ops keep their colours; a palette
    // change must force a redraw.
    const int place[12] = {r.bottom, top,       H,         values.Centre(), m_nBarStep,    values.count,
                           y0,       int(up),   int(down), int(difColor),   int(deaColor), 0};
    KeptLines& kept = LinesKept(2, id, r);
    if (kept.Holds(values, min, max, place)) {
        // Ops replay in recorded order, so sticks stay under the lines.
        for (const KeptDrawing& op : kept.ops) {
            if (op.shapes) c.DrawShapes(op.batch);
            else c.Polyline(op.points, op.color, op.width, op.style);
        }
        return;
    }
    NotingCanvas noting(c, kept.ops);
    DrawMACDWalk(noting, values, min, max, r, top, H, y0, up, down, difColor, deaColor);
    // A partly recorded drawing is not kept for replay, so the next paint draws afresh.
    if (!noting.Whole()) kept.filled = false;
}

void CStockGraph::DrawMACDWalk(Canvas& c, const PaneValues& values, double min, double max, const Rect& r, int top,
                               int H, int y0, Color up, Color down, Color difColor, Color deaColor) {
    // The sticks lie under the lines.
    BarBatch sticks(c);
    // Each line batch flushes the sticks before it draws a polyline, so sticks already queued go
    // down first.
    SegmentBatch difLine(c, difColor, 1, &sticks, values.count), deaLine(c, deaColor, 1, &sticks, values.count);
    bool have = false, prevIn = false;
    int prevDif = 0, prevDea = 0;
    const double* difs = values.Line(2);
    const double* deas = values.Line(3);
    const unsigned char* valid = values.Valid(0);
    BarSlot s;
    s.centre = values.Centre() - m_nBarStep;
    for (int i = m_range.first; i <= m_range.last; ++i) {
        s.centre += m_nBarStep;
        // A bar without values is skipped, but x has already advanced past it.
        if (!valid[i - m_range.first]) continue;
        const double dif = difs[i - m_range.first], dea = deas[i - m_range.first];
        int yDif = 0, yDea = 0, yBar = 0;
        const bool in = ValueToY(dif, min, max, r.bottom, H, &yDif) && ValueToY(dea, min, max, r.bottom, H, &yDea) &&
                        YInPane(yDif, top, r.bottom) && YInPane(yDea, top, r.bottom);
        if (!have) {
            // The first computed bar only stores its values.
            have = true;
            prevDif = yDif;
            prevDea = yDea;
            prevIn = in;
            continue;
        }
        // The stick may reach past the pane for a value far out: the pane's clip holds it.
        if (ValueToY(2 * (dif - dea), min, max, r.bottom, H, &yBar))
            sticks.Line(s.centre, y0, s.centre, yBar, dif - dea > 0 ? up : down);
        if (i != m_range.first && in && prevIn) {
            difLine.Add(s.centre - m_nBarStep, prevDif, s.centre, yDif);
            deaLine.Add(s.centre - m_nBarStep, prevDea, s.centre, yDea);
        }
        // Only points inside the pane are stored, so a line picks up again from the last inside
        // point.
        if (in) {
            prevDif = yDif;
            prevDea = yDea;
            prevIn = true;
        }
    }
}

void CStockGraph::DrawMIKE(PaneContext& ctx) {
    const Rect& r = ctx.rect;
    Canvas& c = ctx.c;
    CopyProfileParameters(10);
    CMIKE& mike = m_techs.m_MIKE;
    if (ctx.pass == 1) DrawPaneTitle(ctx, TitleOf(10, &mike), false);
    // The table is drawn once, over the background, in the title pass.
    if (ctx.pass != 1) return;
    const CKData& series = GetSeries();
    const int bar = LegendBar();
    // A legend bar outside the series leaves the pane with only its title.
    if (bar < 0 || bar >= series.GetSize()) return;
    double level[6];
    if (!mike.Calculate(&level[0], &level[1], &level[2], &level[3], &level[4], &level[5], bar)) return;
    // Cells are at least 35 wide and 18 high: a 300 by 100 pane gives 50 by 20 cells, the table
    // starting one cell right of and below the pane's corner.
    const int h = std::max(18, r.Height() / 5), w = std::max(35, r.Width() / 6);
    const int x0 = r.left + w, y0 = r.top + h;
    const Color frame = ctx.palette[kColorFrame], back = ctx.palette[kColorBackground];
    auto cell = [&](int col, int row, const std::string& text, Color color) {
        // Each box reaches one pixel into the next, so neighbouring frames share an edge.
        Rect box(x0 + col * w, y0 + row * h, x0 + (col + 1) * w + 1, y0 + (row + 1) * h + 1);
        // A cell past the pane's edge is clipped to it, and one wholly outside is skipped.
        Rect shown = box.Intersect(r);
        if (shown.IsEmpty()) return;
        c.FillRect(shown, back);
        DrawTextInRect(c, box, text, frame, color, back, &r, 13);
    };
    const Color label = ctx.palette[kColorTitle];
    // Row 0 holds four headings; rows 1 and 2 open with a label, then hold the first three and the
    // last three levels.
    for (int col = 0; col < 4; ++col) cell(col, 0, ChartString(129 + col), label);
    cell(0, 1, ChartString(133), label);
    cell(0, 2, ChartString(134), label);
    const double close = series[bar].close;
    // A level is a price: after a steep run-up the lower supports fall below 0, where no share
    // trades, and their cells stay blank.
    auto levelCell = [&](int col, int row, double v) {
        cell(col, row, v >= kPriceEpsilon ? FormatFixed(v, 2) : std::string(),
             v > close ? ctx.palette[kColorRise] : ctx.palette[kColorFall]);
    };
    for (int k = 0; k < 3; ++k) {
        levelCell(k + 1, 1, level[k]);
        levelCell(k + 1, 2, level[k + 3]);
    }
}

void CStockGraph::DrawVolume(PaneContext& ctx) {
    if (!m_range.IsSet()) return;
    CVOLUME& volume = m_techs.m_VOLUME;
    CopyProfileParameters(12);
    // The extremes start from 0 and 1 before the visible bars are asked.
    double min = 0, max = 1;
    if (!volume.GetMinMaxInfo(m_range.first, m_range.last, &min, &max) || !std::isfinite(min) || !std::isfinite(max))
        return;
    if (kTitleHeight >= ctx.rect.Height()) return;
    // The scale counts hundreds.
    const BuiltInIndicator& row = *PaneRow(12, kPlaceOwn);
    if (ctx.pass == 0)
        DrawIndicatorTitle(ctx.c, ctx.palette, ctx.rect, kTitleHeight, row.grid, min * 0.01, max * 0.01, false, true, row.decimals);
    DrawVolumeColumns(ctx, 12, &volume, min, max);
}

void CStockGraph::DrawHSL(PaneContext& ctx) {
    if (!m_range.IsSet()) return;
    CHSL& hsl = m_techs.m_HSL;
    // The turnover member gets the stock's info before its range is computed.
    hsl.m_stockinfo = m_stock.GetStockInfo();
    // The turnover pane's averages take the VOLUME day counts.
    CopyProfileParameters(12);
    CopyProfileParameters(53);
    double min = 0, max = 0;
    if (!hsl.GetMinMaxInfo(m_range.first, m_range.last, &min, &max) || !std::isfinite(min) || !std::isfinite(max))
        return;
    if (kTitleHeight >= ctx.rect.Height()) return;
    const BuiltInIndicator& row = *PaneRow(53, kPlaceOwn);
    if (ctx.pass == 0)
        DrawIndicatorTitle(ctx.c, ctx.palette, ctx.rect, kTitleHeight, row.grid, min, max, false, true, row.decimals);
    DrawVolumeColumns(ctx, 53, &hsl, min, max);
}

// The title and legends (pass 1), or the columns of the volume (12) or the turnover (53) with the
// moving averages of the VOLUME day counts (pass 0).
void CStockGraph::DrawVolumeColumns(PaneContext& ctx, int id, CTechnique* tech, double min, double max) {
    const Rect& r = ctx.rect;
    Canvas& c = ctx.c;
    const bool turnover = id == 53;
    const CSPDWordArray& days = m_techs.m_VOLUME.m_days;
    if (ctx.pass == 1) {
        DrawPaneTitle(ctx, TitleOf(id, tech), false);
        const Font font(12);
        const int bar = LegendBar();
        // Turnover legends sit 12 pixels further right and need 10 more pixels to fit.
        const int shift = turnover ? 12 : 0, slack = turnover ? 10 : 0;
        std::vector<TitleText> legends;
        for (int k = 0; k < days.GetSize(); ++k) {
            if (r.left + kLegendStart + (k + 1) * kLegendWidth + shift + slack > r.right) break;
            double v;
            if (!tech->Calculate(&v, bar, int(days[k]), false)) continue;
            // A volume too long for its place is written in 万 or 亿.
            legends.push_back({r.left + kLegendStart + k * kLegendWidth + shift,
                               Format(turnover ? "%dMV %.2f" : "%dMV %.0f", int(days[k]), v), ctx.palette.GetLineColor(k),
                               font, turnover ? std::string() : Format("%dMV ", int(days[k])) + FormatAmount(v)});
        }
        DrawTitleValues(ctx, legends);
        return;
    }
    if (max - min < 0.0001) return;
    const int H = r.bottom - kTitleHeight - r.top;
    const int top = r.top + kTitleHeight;
    const CKData& series = GetSeries();
    PaneValues values;
    // Turnover comes from the indicator's one line; volume is read from the bars directly.
    if (turnover && !FillPaneValues(tech, 1, &values)) return;
    // Every visible bar has its slot, or none has: bar first + j is j steps right of the first.
    BarSlot first;
    if (!GetSlotRect(m_range.first, &first)) return;
    // Every column takes the first slot's body width.
    const int width = first.bodyRight - first.bodyLeft;
    // What each column is drawn from: its value (line 0) and its kind (line 1): framed (rising)
    // or filled, in the simulated colour or not.
    PaneValues from;
    from.first = m_range.first;
    from.count = m_range.last - m_range.first + 1;
    from.values.resize(size_t(2 * from.count));
    // A bar stays invalid unless given a value, as are turnover bars the indicator left out.
    from.valid.assign(size_t(from.count), 0);
    for (int j = 0; j < from.count; ++j) {
        const KDATA& b = series[m_range.first + j];
        if (turnover && !values.Has(0, m_range.first + j)) continue;
        from.values[size_t(j)] = turnover ? values.At(0, m_range.first + j) : double(b.volume);
        // Kind is 0 rising or 1 falling, plus 2 after the simulation start. A bar opening at 10.0
        // and closing at 10.2, dated after the start, gets 2: framed in the simulated colour. A
        // flat bar counts as rising.
        from.values[size_t(from.count + j)] = (b.close >= b.open ? 0 : 1) + (b.date > m_dwSimulationStart ? 2 : 0);
        from.valid[size_t(j)] = 1;
    }
    const Color rise = ctx.palette[kColorRise], fall = ctx.palette[kColorFallBar];
    const Color simulated = ctx.palette[kColorSimulated];
    // Geometry and colours key the cache because recorded ops keep their colours.
    const int place[12] = {r.bottom, top,       H,         first.bodyLeft,  m_nBarStep, from.count,
                           width,    int(rise), int(fall), int(simulated), 0,          0};
    KeptLines& kept = LinesKept(3, id, r);
    if (kept.Holds(from, min, max, place)) {
        for (const KeptDrawing& op : kept.ops) {
            if (op.shapes) c.DrawShapes(op.batch);
            else c.Polyline(op.points, op.color, op.width, op.style);
        }
    } else {
        NotingCanvas noting(c, kept.ops);
        {
            BarBatch columns(noting);
            int x = first.bodyLeft - m_nBarStep;
            for (int j = 0; j < from.count; ++j) {
                x += m_nBarStep;
                if (!from.valid[size_t(j)]) continue;
                int y;
                if (!ValueToY(from.values[size_t(j)], min, max, r.bottom, H, &y)) continue;
                // A column runs from its value's y, held at the pane top, down to one pixel above
                // the bottom.
                const Rect bar(x, std::max(y, top), x + width, r.bottom - 1);
                if (bar.IsEmpty()) continue;
                const int kind = int(from.values[size_t(from.count + j)]);
                const Color col = kind >= 2 ? simulated : kind == 0 ? rise : fall;
                // Even kinds (rising) are framed and odd kinds filled; any simulated bar takes the
                // simulated colour.
                if (kind % 2 == 0) columns.FrameRect(bar, col);
                else columns.FillRect(bar, col);
            }
        }
        if (!noting.Whole()) kept.filled = false;
    }
    // The averages lie over the columns.
    DrawDayCountLines(ctx, id, tech, days, min, max, top, H);
}

void CStockGraph::DrawCV(PaneContext& ctx) {
    CCV& cv = m_techs.m_CV;
    const BuiltInIndicator& row = *PaneRow(35, kPlaceOwn);
    double min, max;
    if (!PanePreamble(ctx, 35, &cv, &min, &max, row.grid, row.decimals)) return;
    const Rect& r = ctx.rect;
    Canvas& c = ctx.c;
    // Pass 1 shows one legend, only when the first legend slot fits and the legend bar computes.
    if (ctx.pass == 1) {
        DrawPaneTitle(ctx, TitleOf(35, &cv), false);
        double v;
        if (r.left + kLegendStart + kLegendWidth < r.right && cv.Calculate(&v, LegendBar(), false))
            DrawTitleValues(ctx, {{r.left + kLegendStart, GetTechnicalShortName(35) + "  " + FormatFixed(v, 2),
                                   ctx.palette[kColorLine1], Font(12)}});
        return;
    }
    if (max - min < 0.0001) return;
    const int H = r.bottom - kTitleHeight - r.top;
    const int top = r.top + kTitleHeight;
    int y0;
    // y0 is the zero line, where every stick starts.
    if (!ValueToY(0.0, min, max, r.bottom, H, &y0)) return;
    bool have = false;
    PaneValues values;
    if (!FillPaneValues(&cv, 1, &values)) return;
    BarBatch sticks(c);
    // Each bar's slot is asked for directly; a bar without a slot or a value is skipped.
    for (int i = m_range.first; i <= m_range.last; ++i) {
        BarSlot s;
        if (!GetSlotRect(i, &s) || !values.Has(0, i)) continue;
        int y;
        // The first computed bar and any value outside the pane draw no stick; a y smaller than
        // the zero line's takes the rising colour.
        if (have && ValueToY(values.At(0, i), min, max, r.bottom, H, &y) && YInPane(y, top, r.bottom))
            sticks.Line(s.centre, y0, s.centre, y, y < y0 ? ctx.palette[kColorRise] : ctx.palette[kColorFall]);
        have = true;
    }
}

// The walk of the own signal panes (55 to 57): the range, the title, and for every bar after the
// first computed and the first visible one whose lines 3 and 4 lie in the pane, with those of the
// bar before, draw (slot, previous y3, previous y4, y3, y4, y of 0). The object is the chart's of
// the id unless one is given.
template <class BarPainter>
void CStockGraph::WalkSelfTechnique(PaneContext& ctx, int id, CTechnique* given, const BarPainter& draw) {
    // The drawer gets the previous ys, this bar's ys and the zero line; x of the bar before is one
    // step left of s.centre.
    CTechnique* tech = given ? given : MemberById(m_techs, id);
    const BuiltInIndicator* row = PaneRow(id, kPlaceOwn);
    double min, max;
    if (!row || !PanePreamble(ctx, id, tech, &min, &max, row->grid, row->decimals, 1.0)) return;
    const Rect& r = ctx.rect;
    if (ctx.pass == 1) {
        // The title uses the row's name rather than the short name.
        const char* name = row->name;
        std::string caption = tech->GetNameParams();
        DrawPaneTitle(ctx, caption.empty() ? name : std::string(name) + caption, false);
        return;
    }
    if (max - min < 0.0001) return;
    const int H = r.bottom - kTitleHeight - r.top;
    const int top = r.top + kTitleHeight;
    int y0;
    if (!ValueToY(0.0, min, max, r.bottom, H, &y0)) return;
    bool have = false, prevIn = false;
    int prev3 = 0, prev4 = 0;
    PaneValues values;
    if (!FillPaneValues(tech, 4, &values)) return;
    for (int i = m_range.first; i <= m_range.last; ++i) {
        BarSlot s;
        if (!GetSlotRect(i, &s) || !values.Has(0, i)) continue;
        int y3 = 0, y4 = 0;
        const bool in = ValueToY(values.At(2, i), min, max, r.bottom, H, &y3) &&
                        ValueToY(values.At(3, i), min, max, r.bottom, H, &y4) &&
                        YInPane(y3, top, r.bottom) && YInPane(y4, top, r.bottom);
        if (have && i != m_range.first && in && prevIn) draw(s, prev3, prev4, y3, y4, y0);
        if (!have || in) {
            prev3 = y3;
            prev4 = y4;
            prevIn = in;
        }
        have = true;
    }
}

void CStockGraph::DrawJPBD(PaneContext& ctx, int id, CTechnique* given) {
    Canvas& c = ctx.c;
    // These panes use fixed colours, not the palette's.
    const Color red = MakeColor(255, 0, 0), green = MakeColor(0, 255, 0), yellow = MakeColor(255, 255, 0);
    WalkSelfTechnique(ctx, id, given, [&](const BarSlot& s, int prev3, int prev4, int y3, int y4, int y0) {
        c.Line(s.centre - m_nBarStep, prev3, s.centre, y3, red, 2);
        c.Line(s.centre - m_nBarStep, prev4, s.centre, y4, green, 2);
        // Line 3 above line 4 at the bar before.
        if (prev4 > prev3) c.Line(s.centre, y3, s.centre, y4, yellow, 2);
        c.Line(s.centre - m_nBarStep, y0, s.centre, y0, yellow, 2);
    });
}

void CStockGraph::DrawSelfTechniqueBoxes(PaneContext& ctx, int id, CTechnique* given) {
    Canvas& c = ctx.c;
    const Color red = MakeColor(255, 0, 0), green = MakeColor(0, 255, 0), back = ctx.palette[kColorBackground];
    WalkSelfTechnique(ctx, id, given, [&](const BarSlot& s, int, int, int y3, int y4, int) {
        const Rect box(std::min(s.centre - 2 * m_nBarStep, s.centre), std::min(y3, y4), s.centre, std::max(y3, y4) + 1);
        c.FillRect(box, back);
        c.FrameRect(box, y4 > y3 ? red : green);
    });
}

void CStockGraph::DrawTechUser(PaneContext& ctx, int id) {
    CTechUser* tech = nullptr;
    // The plug-in object is kept per id and period; when several match, the last wins.
    for (PluginEntry& e : m_plugins)
        if (e.id == id && e.period == m_nPeriod) tech = e.tech.get();
    if (!tech) {
        std::unique_ptr<CTechUser> made(new CTechUser(&GetSeries()));
        // An id the library does not know (any more) is not kept and draws nothing.
        if (!made->SetTechUserID(id)) return;
        made->SetStock(&m_stock, &m_stock.GetStockInfo());
        tech = made.get();
        // m_plugins owns the object from here, so tech stays valid after made is moved.
        m_plugins.push_back({id, m_nPeriod, std::move(made)});
    }
    double min = 0, max = 0;
    if (!m_range.IsSet() || !tech->GetMinMaxInfo(m_range.first, m_range.last, &min, &max)) return;
    if (!std::isfinite(min) || !std::isfinite(max) || kTitleHeight >= ctx.rect.Height()) return;
    // Plug-in panes get 5 grid lines and no decimals on their scale.
    if (ctx.pass == 0) DrawIndicatorTitle(ctx.c, ctx.palette, ctx.rect, kTitleHeight, 5, min, max, false, true, 0);
    const int n = tech->GetLineCount();
    // Only 1 to 5 lines are drawn; another count leaves just the frame and scale.
    if (n < 1 || n > 5) return;
    Color colors[5];
    // The strings live in this frame so the c_str pointers stay valid through the drawing;
    // GetLineName counts from 1, and slots past n point to empty strings.
    std::string names[5];
    const char* namePtrs[5];
    for (int k = 0; k < 5; ++k) {
        colors[k] = ctx.palette[kColorLine1 + k];
        names[k] = k < n ? tech->GetLineName(k + 1) : std::string();
        namePtrs[k] = names[k].c_str();
    }
    DrawTechLineSet(ctx, min, max, id, tech, n, colors, n > 1 ? namePtrs : nullptr);
}
