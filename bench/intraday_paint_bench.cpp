// The intraday view's paint (one pane of 241 minutes with its quote block and trade list) into a
// memory DC, against a plain GDI loop that draws the same fills, lines, curves and texts.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "base/gdicache.h"
#include "charts/gdicanvas.h"
#include "charts/realtime.h"
#include "intraday_data.h"
#include "win_bench.h"

using namespace charts;

namespace {

class NoWindow : public CRealTimeOwner {
public:
    std::unique_ptr<Canvas> OpenCanvas() override { return nullptr; }
};

int32_t SessionEnd() { return chart_test::At(16, 0); }


// The plain loop: the display list of one paint, replayed straight to GDI with every pen and font
// made beforehand and selected only when it changes.
class PlainReplay {
public:
    // Makes every pen and font the display list needs before any timing, so Run only selects them.
    // It keeps a reference to the ops rather than a copy, so the recording must outlive this
    // object, as rec does in main.
    PlainReplay(HDC dc, const std::vector<RecordingCanvas::Op>& ops) : m_dc(dc), m_ops(ops) {
        for (const auto& op : m_ops) {
            if (op.kind == RecordingCanvas::kLine || op.kind == RecordingCanvas::kPolyline) Pen(op.color, op.width, op.style);
            if (op.kind == RecordingCanvas::kText || op.kind == RecordingCanvas::kTextInRect) Font_(op.font);
        }
    }
    // Run puts the DC's earlier pen and font back before returning, so none of these objects is
    // still selected when it is deleted here.
    ~PlainReplay() {
        for (auto& p : m_pens) ::DeleteObject(p.second);
        for (auto& f : m_fonts) ::DeleteObject(f.second);
    }
    void Run() {
        ::SetBkMode(m_dc, TRANSPARENT);
        // Saves the DC's pen and font so they can be restored after the loop. The null starting
        // pen and font force a selection at the first line and the first text.
        HGDIOBJ oldPen = ::GetCurrentObject(m_dc, OBJ_PEN), oldFont = ::GetCurrentObject(m_dc, OBJ_FONT);
        HPEN pen = nullptr;
        HFONT font = nullptr;
        for (const auto& op : m_ops) {
            switch (op.kind) {
            case RecordingCanvas::kFill: Fill(op.rect, op.color); break;
            case RecordingCanvas::kFrame:
                // A frame is four one-pixel fills for the top, bottom, left and right edges. For
                // the rect (10,10,20,15), the bottom edge covers y 14 to 15 and the right edge
                // covers x 19 to 20.
                Fill(Rect(op.rect.left, op.rect.top, op.rect.right, op.rect.top + 1), op.color);
                Fill(Rect(op.rect.left, op.rect.bottom - 1, op.rect.right, op.rect.bottom), op.color);
                Fill(Rect(op.rect.left, op.rect.top, op.rect.left + 1, op.rect.bottom), op.color);
                Fill(Rect(op.rect.right - 1, op.rect.top, op.rect.right, op.rect.bottom), op.color);
                break;
            case RecordingCanvas::kLine:
            case RecordingCanvas::kPolyline: {
                HPEN p = Pen(op.color, op.width, op.style);
                // Selects the pen only when it differs from the previous one, so runs of lines in
                // the same pen cost no extra SelectObject.
                if (p != pen) ::SelectObject(m_dc, pen = p);
                if (op.kind == RecordingCanvas::kLine) {
                    ::MoveToEx(m_dc, op.points[0].x, op.points[0].y, nullptr);
                    ::LineTo(m_dc, op.points[1].x, op.points[1].y);
                } else {
                    ::Polyline(m_dc, reinterpret_cast<const POINT*>(op.points.data()), int(op.points.size()));
                }
                break;
            }
            // Text alignment: right wins over center when both flags are set, and anything else is
            // left.
            case RecordingCanvas::kText: {
                HFONT f = Font_(op.font);
                if (f != font) ::SelectObject(m_dc, font = f);
                ::SetTextColor(m_dc, op.color);
                ::SetTextAlign(m_dc, (op.align & kAlignRight) ? TA_RIGHT : (op.align & kAlignCenter) ? TA_CENTER : TA_LEFT);
                ::TextOutA(m_dc, op.points[0].x, op.points[0].y, op.text.data(), int(op.text.size()));
                break;
            }
            // Single-line text centred both ways inside its rect.
            case RecordingCanvas::kTextInRect: {
                HFONT f = Font_(op.font);
                if (f != font) ::SelectObject(m_dc, font = f);
                ::SetTextColor(m_dc, op.color);
                RECT r = ToRECT(op.rect);
                ::DrawTextA(m_dc, op.text.data(), int(op.text.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
                break;
            }
            default: break;
            }
        }
        ::SelectObject(m_dc, oldPen);
        ::SelectObject(m_dc, oldFont);
    }

private:
    // ExtTextOut with ETO_OPAQUE and no characters paints the rect in the background colour, so
    // SetBkColor sets the fill colour.
    void Fill(const Rect& r, Color c) {
        RECT rc = ToRECT(r);
        ::SetBkColor(m_dc, c);
        ::ExtTextOutA(m_dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    }
    // Pens are cached by colour, width and style. Dot and dash map to their GDI styles, and every
    // other style becomes solid.
    HPEN Pen(Color c, int width, PenStyle style) {
        auto key = std::make_tuple(c, width, int(style));
        auto at = m_pens.find(key);
        if (at != m_pens.end()) return at->second;
        HPEN p = ::CreatePen(style == kPenDot ? PS_DOT : style == kPenDash ? PS_DASH : PS_SOLID, width, c);
        m_pens[key] = p;
        return p;
    }
    // Fonts are cached by height and boldness only, so the face comes from the first font seen
    // with that key. The negative height asks GDI for a character height rather than a cell
    // height.
    HFONT Font_(const Font& f) {
        auto key = std::make_pair(f.height, f.bold);
        auto at = m_fonts.find(key);
        if (at != m_fonts.end()) return at->second;
        HFONT h = ::CreateFontA(-f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.face);
        m_fonts[key] = h;
        return h;
    }

    HDC m_dc;
    const std::vector<RecordingCanvas::Op>& m_ops;
    std::map<std::tuple<Color, int, int>, HPEN> m_pens;
    std::map<std::pair<int, bool>, HFONT> m_fonts;
};

}  // namespace

// Pins the chart clock, builds one share with 241 minute bars and 240 ticks, and records one
// paint. It then times the GdiCanvas paint against the replay of that recording.
int main() {
    SetChartClock(&SessionEnd);
    const int w = 1024, h = 600;
    win_bench::MemoryDC target(w, h);
    HDC dc = target.dc;

    NoWindow owner;
    CRealTime pane;
    pane.SetOwnerField(&owner);
    chart_test::SetIdentity(pane.GetStock(), kMarketShangHai, "600000_1", kindShA, "浦发银行", 10.0);
    chart_test::MakeDay(pane.GetStock(), 10.0, 241);
    chart_test::MakeTicks(pane.GetStock(), 240, 10.0);
    pane.SetDrawMode(rtChart, rtOptionNone, reportTicks);
    const Rect area(0, 0, w, h);

    // The recording is the plain loop's input, so both sides draw the same operations.
    RecordingCanvas rec(area);
    pane.Draw(&rec, area);
    PlainReplay plain(dc, rec.Ops());

    auto ours = [&] {
        GdiCanvas c(dc);
        pane.Draw(&c, area);
    };
    // Warm both (fonts, glyph caches), then alternate rounds and keep each one's best.
    ours();
    plain.Run();
    // Each half of a round paints 40 times and the time is divided by 40. For example, 40 paints
    // in 20 ms gives 0.5 ms per paint, and the lowest value over the 7 rounds is kept.
    const int kRounds = 7, kPaints = 40;
    double bestOurs = 1e9, bestPlain = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        double t0 = win_bench::Now();
        for (int i = 0; i < kPaints; ++i) ours();
        ::GdiFlush();
        // GdiFlush runs before the clock is read, so batched GDI work is counted in the half that
        // issued it.
        double t1 = win_bench::Now();
        for (int i = 0; i < kPaints; ++i) plain.Run();
        ::GdiFlush();
        double t2 = win_bench::Now();
        bestOurs = std::min(bestOurs, (t1 - t0) / kPaints);
        bestPlain = std::min(bestPlain, (t2 - t1) / kPaints);
    }
    // Ratio of plain time to our time. With plain at 0.3 ms and ours at 0.5 ms, the ratio is 0.6,
    // which meets the 0.5 goal.
    const double ratio = bestPlain / bestOurs;
    std::printf("intraday paint: the plain loop replays one paint's %d fills, lines, curves and texts straight to "
                "GDI, its pens and fonts made beforehand\n",
                int(rec.Ops().size()));
    std::printf("intraday paint: ours %.3f ms, plain loop %.3f ms per paint\n", bestOurs * 1000, bestPlain * 1000);
    std::printf("intraday paint: ratio %.3f = plain-loop time / our time (1 = as fast, goal at least 0.50)%s\n", ratio,
                ratio >= 0.5 ? "" : "  BELOW GOAL");

    // Removes the fixed clock before exit.
    SetChartClock(nullptr);
    // The exit code is 1 when the ratio falls below the goal.
    return ratio >= 0.5 ? 0 : 1;
}
