// The shared drawing routines on a recording canvas: the clamping value-to-pixel rule, dotted
// lines that always end, grids, scale labels and a pane's frame.
#include "charts/chartdraw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analysis/technique.h"

using namespace charts;

TEST(ValueToY, MapsTruncatesClampsAndRefusesNonNumbers) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case { double v, min, max; bool ok; int y; } cases[] = {
        {0, 0, 10, true, 100},     {10, 0, 10, true, 0},  {5, 0, 10, true, 50},
        {3.33, 0, 10, true, 66},   // 100 - 33.3 truncated towards zero
        {-1, 0, 10, true, 110},    // below the range: outside the pane, still a number
        {1e12, 0, 10, true, -kCoordLimit}, {-1e12, 0, 10, true, kCoordLimit},
        {nan, 0, 10, false, 0},    {inf, 0, 10, false, 0}, {-inf, 0, 10, false, 0},
        {5, 5, 5, false, 0},       // an empty range maps nothing
        {5, 0, inf, false, 0},     {5, 10, 0, false, 0},
        {2147483648.0, 0, 10, true, -kCoordLimit},  // the "not computed" marker never wraps
    };
    for (const Case& k : cases) {
        int y = -7;
        EXPECT_EQ(ValueToY(k.v, k.min, k.max, 100, 100, &y), k.ok) << k.v;
        EXPECT_EQ(y, k.ok ? k.y : -7) << k.v;
    }
}

TEST(DrawDotLine, EndsWhicheverWayItRunsAndStraightLinesAreOneStroke) {
    RecordingCanvas c;
    DrawDotLine(c, 1, 5, 10, 20, 3, 20);  // right to left
    ASSERT_EQ(c.Ops().size(), 1u);
    EXPECT_EQ(c.Ops()[0].style, kPenDot);
    EXPECT_EQ(c.Ops()[0].points[1], Point(2, 20));  // the end pixel 3 is included
    c.Clear();
    // A diagonal walks one pixel in each direction until both ends are reached, then straight.
    DrawDotLine(c, 1, 5, 0, 0, 6, -2);
    std::vector<Point> dots;
    for (const auto& op : c.Ops()) dots.push_back(op.points[0]);
    std::vector<Point> expected = {Point(0, 0), Point(2, -2), Point(4, -2), Point(6, -2)};
    EXPECT_EQ(dots, expected);
}

TEST(DrawGridLines, SpacesLinesAndLeavesTheLastOut) {
    RecordingCanvas c;
    DrawGridLines(c, 1, 5, 4, 0, 10, 100, 50);
    ASSERT_EQ(c.Ops().size(), 4u);
    int ys[] = {10, 20, 30, 40};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.Ops()[k].points[0].y, ys[k]);
    c.Clear();
    DrawGridLines(c, 1, 5, 4, 0, 50, 100, 50);
    DrawGridLines(c, 1, 5, 0, 0, 10, 100, 50);
    EXPECT_TRUE(c.Ops().empty());
}

TEST(ScaleLabels, FormatPlaceAndLeaveOutTheFlaggedEnds) {
    struct Case { double v; int decimals; const char* text; } cases[] = {
        {12.345, 2, "12.35"}, {-0.004, 2, "0.00"}, {-0.006, 2, "-0.01"}, {-0.05, 1, "0.0"},
        {-0.07, 1, "-0.1"},   {1234.5, 0, "1234"}, {std::nan(""), 2, "-"},
    };
    for (const Case& k : cases) EXPECT_EQ(FormatScaleLabel(k.v, k.decimals), k.text) << k.v;

    RecordingCanvas c;
    ChartPalette palette;
    ASSERT_TRUE(DrawIndicatorTitle(c, palette, Rect(100, 0, 400, 117), 17, 5, 0, 50, false, true, 0));
    auto texts = c.OfKind(RecordingCanvas::kText);
    ASSERT_EQ(texts.size(), 5u);  // 10, 20, 30, 40, 50: the bottom label is left out
    EXPECT_EQ(texts.back()->text, "50");
    EXPECT_EQ(texts.back()->rect.right, 99);  // ends one pixel left of the pane
    EXPECT_EQ(texts.back()->rect.top, 17 - 7);
    EXPECT_EQ(texts.front()->text, "10");
    EXPECT_EQ(texts.front()->rect.top, 17 + 4 * 100 / 5 - 7);
    // A pane no taller than its title strip draws nothing.
    c.Clear();
    EXPECT_FALSE(DrawIndicatorTitle(c, palette, Rect(100, 0, 400, 17), 17, 5, 0, 50, true, true, 0));
    EXPECT_TRUE(c.Ops().empty());
}

// A flat pane (a volume of 0 throughout, an indicator at a constant) gets the range the
// indicators widen it to, too narrow for its decimals: a text that several labels would show is
// written once, at the label nearest the value it reads, so no two heights claim the same value.
TEST(ScaleLabels, AFlatRangeWritesEachTextOnce) {
    struct Label {
        int k;  // label k of the grid, from the bottom
        const char* text;
    };
    struct Case {
        const char* name;
        double value;
        int decimals, grid;
        std::vector<Label> labels;
    } cases[] = {
        {"all 0", 0, 0, 5, {{1, "0"}}},                     // 0 .. 0.05: the 0 lies on the bottom
        {"all 0 in three rows", 0, 0, 3, {{1, "0"}}},
        {"all 5.5", 5.5, 0, 5, {{1, "5"}, {5, "6"}}},       // 5.39 .. 5.61
        {"all -4", -4, 0, 5, {{2, "-4"}}},                  // -4.08 .. -3.92: the middle
        {"all -0.2", -0.2, 0, 5, {{5, "0"}}},               // -0.204 .. -0.154: the top is nearest 0
        {"all 5.5, two decimals", 5.5, 2, 5, {{1, "5.43"}, {2, "5.48"}, {3, "5.52"}, {4, "5.57"}, {5, "5.61"}}},
    };
    const Rect pane(100, 0, 400, 117);
    for (const Case& k : cases) {
        double min = k.value, max = k.value;
        CTechnique::WidenRange(&min, &max);
        RecordingCanvas c;
        ASSERT_TRUE(DrawIndicatorTitle(c, ChartPalette(), pane, 17, k.grid, min, max, false, true, k.decimals));
        // Drawn from the bottom up.
        std::vector<std::pair<std::string, int>> drawn, expected;
        for (const auto* t : c.OfKind(RecordingCanvas::kText)) drawn.emplace_back(t->text, t->rect.top);
        for (const Label& l : k.labels) expected.emplace_back(l.text, 17 + (k.grid - l.k) * 100 / k.grid - 7);
        EXPECT_EQ(drawn, expected) << k.name;
    }
}

// Labels too long for the scale column (a damaged bar's price) are shortened to fit it: nothing
// of them reaches into the pane or beyond the column's left edge, and none is cut into another
// number.
TEST(ScaleLabels, LabelsTooLongForTheColumnAreShortenedNotCut) {
    RecordingCanvas c;
    ChartPalette palette;
    const Rect pane(100, 0, 400, 117);
    ASSERT_TRUE(DrawIndicatorTitle(c, palette, pane, 17, 5, 7.0e12, 7.337288e12, true, true, 2));
    auto texts = c.OfKind(RecordingCanvas::kText);
    ASSERT_EQ(texts.size(), 6u);
    for (const auto* t : texts) {
        const Rect drawn = t->rect.Intersect(t->clip);
        EXPECT_GT(c.TextWidth(FormatScaleLabel(7.0e12, 2), Font(12)), kScaleLabelWidth) << "long enough to need it";
        EXPECT_GE(drawn.left, pane.left - 1 - kScaleLabelWidth) << t->text;
        EXPECT_LE(drawn.right, pane.left - 1) << t->text;
        EXPECT_EQ(drawn.top, t->rect.top) << t->text;
        EXPECT_EQ(drawn, t->rect) << t->text << ": drawn whole";
        EXPECT_NE(t->text.find("亿"), std::string::npos) << t->text;
    }
}

// A label too long for its column is written with the client's units (万, 亿), then without their
// decimals; one that still does not fit is left out. None is cut into another number (a volume
// of 1361036800 once read "361036800").
TEST(ScaleLabels, LabelsTooLongTakeTheClientsUnits) {
    RecordingCanvas c;  // a digit 6 pixels wide, a Chinese character 12
    struct Case {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {13610368, 0, "13610368"},       {1361036800, 0, "13.61亿"}, {13610368.25, 2, "1361.04万"},
        {-1361036800, 0, "-13.61亿"},    {5.5e11, 2, "5500.00亿"},   {5.5e12, 2, "55000亿"},
        {1e20, 0, ""},
        {std::nan(""), 2, "-"},          {12.345, 2, "12.35"},
    };
    for (const Case& k : cases) EXPECT_EQ(FitScaleLabel(c, k.v, k.decimals, Font(12), kScaleLabelWidth), k.text) << k.v;
    // A narrower column takes the shorter forms sooner.
    EXPECT_EQ(FitScaleLabel(c, 13610368, 0, Font(12), 45), "1361万");
    EXPECT_EQ(FitAmountText(c, 331959870000.0, Font(12), 59), "3319.60亿");
    EXPECT_EQ(FitAmountText(c, 3319598700000.0, Font(12), 59), "33196亿");
    EXPECT_EQ(FitAmountText(c, 3.9e16, Font(12), 59), "");

    // A pane over a large index's volumes (in hundreds): every label whole inside the column.
    const Rect pane(100, 0, 400, 117);
    ASSERT_TRUE(DrawIndicatorTitle(c, ChartPalette(), pane, 17, 3, 0, 1361036800, false, true, 0));
    auto texts = c.OfKind(RecordingCanvas::kText);
    ASSERT_EQ(texts.size(), 3u);
    for (const auto* t : texts) {
        EXPECT_EQ(t->rect.Intersect(t->clip), t->rect) << t->text << ": drawn whole";
        EXPECT_GE(t->rect.left, pane.left - 1 - kScaleLabelWidth) << t->text;
        EXPECT_EQ(t->rect.right, pane.left - 1) << t->text;
    }
    EXPECT_EQ(texts.back()->text, "13.61亿");
    // The labels that would fit as plain figures take the same unit: one column, one unit.
    EXPECT_EQ(texts.front()->text, "4.54亿");
}

// The texts of a title line: a value that does not fit before the next one (or the line's end)
// takes its shorter form or is left out, and one that would start within the text before it is
// left out; none is drawn over another.
TEST(TitleLine, ValuesThatDoNotFitAreShortenedOrLeftOut) {
    const Font name(14), value(12);  // 7 and 6 pixels a digit
    const Color white = MakeColor(255, 255, 255);
    struct Case {
        const char* what;
        int lineEnd, right;
        std::vector<TitleText> texts;
        std::vector<std::string> drawn;
    } cases[] = {
        {"all fit", INT_MIN, 500,
         {{5, "VOLUME(5,10)", white, name}, {120, "5MV 123456", white, value}, {210, "10MV 123456", white, value}},
         {"VOLUME(5,10)", "5MV 123456", "10MV 123456"}},
        {"too long for its place: the shorter form", INT_MIN, 500,
         {{120, "5MV 13610368000", white, value, "5MV 136.10亿"}, {210, "10MV 1", white, value}},
         {"5MV 136.10亿", "10MV 1"}},
        {"one shorter, its neighbours too: one unit on the line", INT_MIN, 500,
         {{120, "5MV 13610368000", white, value, "5MV 136.10亿"}, {210, "10MV 12345678", white, value, "10MV 1234.57万"}},
         {"5MV 136.10亿", "10MV 1234.57万"}},
        {"too long even so: left out", INT_MIN, 500,
         {{120, "EMA(12) EMA(26) DIF 123456.78", white, value}, {210, "DEA(9) 1.00", white, value}},
         {"DEA(9) 1.00"}},
        {"starts inside the name before it", 130, 500, {{120, "5MV 1", white, value}, {210, "10MV 1", white, value}},
         {"10MV 1"}},
        {"cut at the line's end", INT_MIN, 250, {{120, "5MV 1", white, value}, {210, "10MV 123456", white, value}},
         {"5MV 1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RecordingCanvas c;
        int lineEnd = k.lineEnd;
        DrawTitleTexts(c, k.texts, 1, k.right, &lineEnd);
        auto texts = c.OfKind(RecordingCanvas::kText);
        std::vector<std::string> drawn;
        for (const auto* t : texts) drawn.push_back(t->text);
        EXPECT_EQ(drawn, k.drawn);
        for (size_t i = 0; i + 1 < texts.size(); ++i)
            EXPECT_LE(texts[i]->rect.right + kTitleGap, texts[i + 1]->rect.left) << texts[i]->text;
        if (!texts.empty()) {
            EXPECT_EQ(lineEnd, texts.back()->rect.right);
        }
    }
}
