/*
 * Shared chart drawing helpers that draw through a Canvas. They cover a colour palette read from
 * the settings profile, a batcher that groups bar shapes by colour, solid and dotted lines, grids,
 * texts, scale labels, pane title lines and a table of chart strings. A scale label starts as
 * FormatScaleLabel, falls back to FitScaleLabel and then FitAmountText, and DrawScaleLabels
 * settles one unit for the whole column before it writes any label. BarBatch keeps its groups
 * across calls until an overlap with another colour, an explicit Flush or its destructor draws
 * them.
 */
#include "charts/chartdraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/stprofile.h"
#include "base/text.h"
#include "store/colors.h"

namespace charts {

// The last line role, kColorLine1 + 5, must still be a slot of the profile's schemes.
static_assert(kColorVolume >= 0 && kColorLine1 + 5 < kColorSlotCount, "every role is a slot of the profile's schemes");

ChartPalette::ChartPalette() {
    // Every slot starts white, the same colour operator[] gives for a role outside the palette.
    for (Color& c : slot) c = MakeColor(255, 255, 255);
}

ChartPalette ChartPalette::FromProfile() {
    ChartPalette p;
    CStProfile& profile = GetProfile();
    // Role numbers are the profile's colour indices, so slot i holds the profile's colour i.
    for (int i = 0; i < kSlots; ++i) p.slot[i] = profile.GetColor(i);
    return p;
}

// Finds the group of colour c and checks whether box meets the gathered box of any other colour.
// If it does, everything is drawn first, so that the other colour's earlier items keep their place
// under this one.
BarBatch::Group& BarBatch::Gather(const Rect& box, Color c) {
    Group* group = nullptr;
    bool meets = false;
    for (Group& g : m_groups) {
        if (g.shapes.color == c) {
            group = &g;
            continue;
        }
        const Rect& b = g.box;
        // Boxes are half-open, so touching edges do not meet: (0,0,10,10) and (10,0,20,10) share
        // no pixel.
        meets = meets || (!b.IsEmpty() && box.left < b.right && b.left < box.right && box.top < b.bottom &&
                          b.top < box.bottom);
    }
    // Flush empties the groups without erasing them, so the pointer found above stays valid.
    if (meets) Flush();
    if (!group) {
        m_groups.emplace_back();
        group = &m_groups.back();
        group->shapes.color = c;
    }
    Rect& b = group->box;
    // The group's box grows to the bounding union of everything gathered since the last flush.
    b = b.IsEmpty() ? box
                    : Rect(std::min(b.left, box.left), std::min(b.top, box.top), std::max(b.right, box.right),
                           std::max(b.bottom, box.bottom));
    return *group;
}

void BarBatch::FillRect(const Rect& r, Color c) {
    if (r.IsEmpty()) return;
    Gather(r, c).shapes.fills.push_back(r);
}

void BarBatch::FrameRect(const Rect& r, Color c) {
    if (r.IsEmpty()) return;
    Gather(r, c).shapes.frames.push_back(r);
}

void BarBatch::Line(int x1, int y1, int x2, int y2, Color c) {
    // The +1 makes the box cover the end pixel and keeps a vertical or horizontal line's box
    // non-empty: (5,3)-(5,9) gives (5,3,6,10).
    const Rect box(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
    std::vector<Point>& lines = Gather(box, c).shapes.lines;
    lines.emplace_back(x1, y1);
    lines.emplace_back(x2, y2);
}

void BarBatch::Flush() {
    for (Group& g : m_groups) {
        if (!g.shapes.Empty()) m_c.DrawShapes(g.shapes);
        // Groups stay in place with empty shapes and an empty box, so colours keep the order in
        // which they were first met.
        g.shapes.Clear();
        g.box = Rect();
    }
}

void DrawLine(Canvas& c, int width, Color color, int x1, int y1, int x2, int y2) {
    // A width below 1 draws as 1.
    c.Line(x1, y1, x2, y2, color, width < 1 ? 1 : width, kPenSolid);
}

void DrawDotLine(Canvas& c, int width, Color color, int x1, int y1, int x2, int y2) {
    if (width < 1) width = 1;
    // A straight line is one dotted pen stroke (dots one pixel apart), the end pixel included.
    if (y1 == y2) {
        const int dir = x2 >= x1 ? 1 : -1;
        // The pen leaves out the end point, so the stroke runs one pixel past x2 in the direction
        // of travel. From 10 to 4, dir is -1 and the stroke ends at 3.
        c.Line(x1, y1, x2 + dir, y2, color, width, kPenDot);
        return;
    }
    if (x1 == x2) {
        const int dir = y2 >= y1 ? 1 : -1;
        c.Line(x1, y1, x2, y2 + dir, color, width, kPenDot);
        return;
    }
    // Otherwise dot by dot: each step moves one pixel in x and in y towards the end, a coordinate
    // that has arrived stays; every other position gets a dot, and the last one always does.
    const int dx = x2 > x1 ? 1 : -1, dy = y2 > y1 ? 1 : -1;
    // Example from (0,0) to (3,1): dots at (0,0) and (2,1), none at (1,1), and (3,1) as the last.
    int x = x1, y = y1;
    bool dot = true;
    for (;;) {
        const bool last = x == x2 && y == y2;
        // A one-pixel dot, drawn as a solid stroke from x to x + 1.
        if (dot || last) c.Line(x, y, x + 1, y, color, width, kPenSolid);
        if (last) break;
        if (x != x2) x += dx;
        if (y != y2) y += dy;
        dot = !dot;
    }
}

void DrawGridLines(Canvas& c, int width, Color color, int count, int x1, int y1, int x2, int y2) {
    if (y2 <= y1 || count < 1) return;
    for (int k = 0; k < count; ++k) {
        // With y1 100, y2 200 and count 4 the lines fall at 100, 125, 150 and 175; y2 itself gets
        // no line.
        const int y = y1 + k * (y2 - y1) / count;
        DrawDotLine(c, width, color, x1, y, x2, y);
    }
}

void DrawTextOut(Canvas& c, int x, int y, const std::string& text, int align, int height, Color back, Color color) {
    (void)back;  // drawn over the pane's own background, which is this colour
    c.Text(x, y, text, color, Font(height), align);
}

void DrawTextInRect(Canvas& c, const Rect& r, const std::string& text, Color frame, Color color, Color back,
                    const Rect* clip, int height) {
    // A clip that leaves nothing of r draws neither frame nor text.
    Rect box = clip ? r.Intersect(*clip) : r;
    if (box.IsEmpty()) return;
    (void)back;
    c.FrameRect(box, frame);
    c.TextInRect(box, text, color, Font(height), kAlignCenter | kAlignVCenter);
}

std::string FormatScaleLabel(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    if (!std::isfinite(value)) return "-";
    // With 2 decimals the limit is -0.006. -0.004 prints "0.00" rather than "-0.00", while -0.006
    // stays and prints "-0.01".
    const double limit = -0.6 * std::pow(10.0, -decimals);
    if (value < 0 && value > limit) value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::string FitScaleLabel(Canvas& c, double value, int decimals, const Font& font, int width) {
    const std::string text = FormatScaleLabel(value, decimals);
    // A non-finite value keeps its "-", which no amount form could shorten.
    if (c.TextWidth(text, font) <= width || !std::isfinite(value)) return text;
    return FitAmountText(c, value, font, width);
}

std::string FitAmountText(Canvas& c, double value, const Font& font, int width) {
    if (!std::isfinite(value)) return std::string();
    std::string text = FormatAmount(value);
    if (c.TextWidth(text, font) <= width) return text;
    // The same unit without its decimals.
    char* unit = nullptr;
    // strtod reads the leading figure and leaves unit at the unit suffix: "12.34万" gives 12.34,
    // rounded to 12, then "12万".
    const double mantissa = std::strtod(text.c_str(), &unit);
    text = FormatFixed(std::round(mantissa), 0) + unit;
    return c.TextWidth(text, font) <= width ? text : std::string();
}

void DrawFittedLabel(Canvas& c, const Rect& cell, double value, int decimals, Color color, const Font& font) {
    const std::string text = FitScaleLabel(c, value, decimals, font, cell.Width());
    if (!text.empty()) TextInCell(c, cell, cell.right, cell.top, text, color, font, kAlignRight | kAlignTop);
}

namespace {
// The value a scale label reads: its figure, times its unit when written in 万 or 亿.
double LabelReading(const std::string& text) {
    char* unit = nullptr;
    const double figure = std::strtod(text.c_str(), &unit);
    // Only an exact 万 or 亿 suffix scales the figure; any other text reads as the bare figure.
    if (std::strcmp(unit, "万") == 0) return figure * 1e4;
    if (std::strcmp(unit, "亿") == 0) return figure * 1e8;
    return figure;
}
}  // namespace

void DrawScaleLabels(Canvas& c, Color color, int count, int x, int y1, int y2, double min, double max,
                     bool bottomLabel, bool topLabel, int decimals) {
    if (count < 1) return;
    const Font font(12);
    auto shown = [&](int k) { return !(k == 0 && !bottomLabel) && !(k == count && !topLabel); };
    auto valueOf = [&](int k) { return min + (max - min) * k / count; };
    // Once one label needs 万 or 亿, the scale's other labels take them too: one column, one unit.
    bool amounts = false;
    // Stops at the first shown, finite label whose plain form is wider than the column.
    for (int k = 0; k <= count && !amounts; ++k)
        amounts = shown(k) && std::isfinite(valueOf(k)) &&
                  c.TextWidth(FormatScaleLabel(valueOf(k), decimals), font) > kScaleLabelWidth;
    struct Label {
        int y;
        std::string text;
        double off;  // how far the label's height lies from the value its text reads
    };
    std::vector<Label> labels;
    for (int k = 0; k <= count; ++k) {
        if (!shown(k)) continue;
        const double v = valueOf(k);
        // Label 0 sits at y2 and label count at y1. With y1 20, y2 220 and count 4, the rows are
        // 220, 170, 120, 70 and 20.
        const int y = y1 + (count - k) * (y2 - y1) / count;
        const std::string text = amounts ? FitAmountText(c, v, font, kScaleLabelWidth)
                                         : FitScaleLabel(c, v, decimals, font, kScaleLabelWidth);
        if (text.empty()) continue;
        // A range too narrow for the decimals (a flat pane) gives several labels one text: it is
        // written once, at the label nearest the value it reads, so no two heights claim one value.
        const double off = std::fabs(v - LabelReading(text));
        // Only consecutive equal texts merge. A later one replaces the earlier only when it is
        // nearer by more than a relative tolerance, so on a tie the lower label stays. Example
        // with 0 decimals, min 10.2, max 10.6, count 2: the texts are "10" (off 0.2), "10" (off
        // 0.4) and "11", so the first "10" is kept.
        if (!labels.empty() && labels.back().text == text) {
            if (off < labels.back().off - 1e-9 * std::max(1.0, std::fabs(v))) labels.back() = {y, text, off};
            continue;
        }
        labels.push_back({y, text, off});
    }
    for (const Label& l : labels) {
        // The cell's top is 7 pixels above the grid row, and the cell is one text line tall.
        const Rect cell(x - kScaleLabelWidth, l.y - 7, x, l.y - 7 + c.TextHeight(font));
        TextInCell(c, cell, x, cell.top, l.text, color, font, kAlignRight | kAlignTop);
    }
}

bool DrawIndicatorTitle(Canvas& c, const ChartPalette& palette, const Rect& pane, int titleHeight, int gridCount,
                        double min, double max, bool bottomLabel, bool topLabel, int decimals) {
    // A title strip as tall as the pane leaves no room for the grid.
    if (titleHeight >= pane.Height()) return false;
    c.FrameRect(pane, palette[kColorFrame]);
    DrawGridLines(c, 1, palette[kColorFrame], gridCount, pane.left, pane.top + titleHeight, pane.right,
                  pane.bottom);
    // Labels end one pixel left of the pane, in the column outside its frame.
    DrawScaleLabels(c, palette[kColorScale], gridCount, pane.left - 1, pane.top + titleHeight, pane.bottom, min, max,
                    bottomLabel, topLabel, decimals);
    return true;
}

void DrawTitleTexts(Canvas& c, const std::vector<TitleText>& texts, int y, int right, int* lineEnd) {
    const size_t n = texts.size();
    std::vector<int> ends(n);
    auto fits = [&](size_t k, int end) {
        // The last text has no neighbour limit. A text starting at or past right is never refused
        // for reaching past right.
        const int limit = k + 1 < n ? texts[k + 1].x - kTitleGap : INT_MAX;
        return end <= limit && (texts[k].x >= right || end <= right);
    };
    // Once one value needs its shorter form, its neighbours take theirs too: one line, one unit.
    bool shorter = false;
    for (size_t k = 0; k < n; ++k) {
        ends[k] = texts[k].x + c.TextWidth(texts[k].text, texts[k].font);
        // The shorter form is chosen from the full forms' widths, before any text is left out.
        shorter = shorter || (!fits(k, ends[k]) && !texts[k].shorter.empty());
    }
    for (size_t k = 0; k < n; ++k) {
        const TitleText& t = texts[k];
        // INT_MIN in *lineEnd means nothing has been drawn on this line yet.
        if (*lineEnd != INT_MIN && t.x < *lineEnd + kTitleGap) continue;
        const std::string& text = shorter && !t.shorter.empty() ? t.shorter : t.text;
        // The address comparison reuses the width already measured when the full text was chosen.
        const int end = &text == &t.text ? ends[k] : t.x + c.TextWidth(text, t.font);
        if (!fits(k, end)) continue;
        c.Text(t.x, y, text, t.color, t.font, kAlignLeft);
        *lineEnd = end;
    }
}

namespace {

struct StringEntry {
    int id;
    const char* text;
};

const StringEntry kStrings[] = {
    {129, "项目"}, {130, "初级"}, {131, "中级"}, {132, "强力"}, {133, "压力"}, {134, "支撑"},
    {135, "笔"},   {136, "价"},   {137, "分"},   {138, "盘"},   {139, "值"},   {143, "本"},
    {144, "势"},   {146, "板"},   {201, "数据下载..."},       {202, "时间"}, {203, "开盘"},
    {204, "最高"}, {257, "最低"}, {258, "收盘"}, {259, "成交量"}, {260, "成交额"}, {261, "均价"},
};

}  // namespace

const char* ChartString(int id) {
    // A linear search where the first entry with the id wins. An unknown id gets "", which
    // DrawResourceText still frames.
    for (const StringEntry& e : kStrings)
        if (e.id == id) return e.text;
    return "";
}

void DrawResourceText(Canvas& c, const Rect& r, int stringId, Color frame, Color color, Color back, const Rect* clip,
                      int height) {
    DrawTextInRect(c, r, ChartString(stringId), frame, color, back, clip, height);
}

}  // namespace charts
