/*
 * Provides the rectangle geometry, the default batch drawing, and two recording canvases.
 * RecordingCanvas stores each call as an Op with its bounding box and the clip in force, so tests
 * can query what was drawn and where. DrawingRecorder stores calls, including clip pushes and
 * pops, as comparable Call values. CachedDrawing compares a paint's calls with the last paint's
 * calls, and either puts the saved picture back or replays the calls on the target. Picture
 * support defaults to none, so a plain canvas always redraws.
 */
#include "charts/canvas.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace charts {

Rect Rect::Intersect(const Rect& r) const {
    // For example, (0,0,10,10) with (5,5,20,20) gives (5,5,10,10). Disjoint rectangles produce an
    // inverted result, which is normalised to the zero Rect.
    Rect out(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom));
    if (out.IsEmpty()) return Rect();
    return out;
}

Rect BoundsOf(const std::vector<Point>& points) {
    if (points.empty()) return Rect();
    int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
    for (const Point& p : points) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    // Adds one because Rect is half-open. For example, points (2,3) and (5,1) give (2,1,6,4).
    return Rect(l, t, r + 1, b + 1);
}

void Canvas::DrawShapes(const ShapeBatch& shapes) {
    for (const Rect& r : shapes.fills) FillRect(r, shapes.color);
    for (const Rect& r : shapes.frames) FrameRect(r, shapes.color);
    const std::vector<Point>& p = shapes.lines;
    // Takes the points in pairs. An odd last point is ignored, and i + 1 < size avoids unsigned
    // underflow on an empty vector.
    for (size_t i = 0; i + 1 < p.size(); i += 2) Line(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, shapes.color);
}

// The base clip sits at the bottom of the stack, and PopClip never removes it.
RecordingCanvas::RecordingCanvas(const Rect& bounds) { m_clips.push_back(bounds); }

RecordingCanvas::Op& RecordingCanvas::Add(Kind kind) {
    m_ops.emplace_back();
    Op& op = m_ops.back();
    op.kind = kind;
    // Copies the clip in force now, so later pushes and pops do not change earlier ops.
    op.clip = m_clips.back();
    return op;
}

void RecordingCanvas::FillRect(const Rect& r, Color c) {
    Op& op = Add(kFill);
    op.rect = r;
    op.color = c;
}

void RecordingCanvas::FrameRect(const Rect& r, Color c) {
    Op& op = Add(kFrame);
    op.rect = r;
    op.color = c;
}

void RecordingCanvas::Line(int x1, int y1, int x2, int y2, Color c, int width, PenStyle style) {
    Op& op = Add(kLine);
    op.points = {Point(x1, y1), Point(x2, y2)};
    op.rect = BoundsOf(op.points);
    op.color = c;
    op.width = width;
    op.style = style;
}

void RecordingCanvas::Polyline(const std::vector<Point>& points, Color c, int width, PenStyle style) {
    Op& op = Add(kPolyline);
    op.points = points;
    op.rect = BoundsOf(points);
    op.color = c;
    op.width = width;
    op.style = style;
}

void RecordingCanvas::DrawShapes(const ShapeBatch& shapes) {
    // Without batch keeping, the base expands the batch into single calls, and each one records
    // its own op.
    if (!m_keepBatches) return Canvas::DrawShapes(shapes);
    Op& op = Add(kShapes);
    op.shapes = shapes;
    op.color = shapes.color;
    std::vector<Point> corners = shapes.lines;
    for (const std::vector<Rect>* rects : {&shapes.fills, &shapes.frames}) {
        for (const Rect& r : *rects) {
            if (r.IsEmpty()) continue;
            corners.emplace_back(r.left, r.top);
            // Subtracts one because BoundsOf adds it back. Empty rectangles are skipped, so they
            // cannot widen the box.
            corners.emplace_back(r.right - 1, r.bottom - 1);
        }
    }
    op.rect = BoundsOf(corners);
}

void RecordingCanvas::XorLine(int x1, int y1, int x2, int y2, Color c) {
    Op& op = Add(kXorLine);
    op.color = c;
    op.points = {Point(x1, y1), Point(x2, y2)};
    op.rect = BoundsOf(op.points);
}

void RecordingCanvas::Ellipse(const Rect& r, Color frame, Color fill, bool filled) {
    Op& op = Add(kEllipse);
    op.rect = r;
    op.color = frame;
    op.fill = fill;
    op.filled = filled;
}

void RecordingCanvas::Text(int x, int y, const std::string& text, Color c, const Font& font, int align) {
    Op& op = Add(kText);
    op.points = {Point(x, y)};
    int w = TextWidth(text, font), h = TextHeight(font);
    // For example, a width of 30 at x = 100 gives l = 70 with right alignment and l = 85 with
    // centre alignment.
    int l = (align & kAlignRight) ? x - w : (align & kAlignCenter) ? x - w / 2 : x;
    int t = (align & kAlignBottom) ? y - h : (align & kAlignVCenter) ? y - h / 2 : y;
    op.rect = Rect(l, t, l + w, t + h);
    op.text = text;
    op.color = c;
    op.font = font;
    op.align = align;
}

void RecordingCanvas::TextInRect(const Rect& r, const std::string& text, Color c, const Font& font, int align) {
    Op& op = Add(kTextInRect);
    op.rect = r;
    op.text = text;
    op.color = c;
    op.font = font;
    op.align = align;
}

int RecordingCanvas::TextWidth(const std::string& text, const Font& font) {
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // A GBK lead byte with a byte after it counts as one full-height-wide character. At height
        // 12, an ASCII letter followed by one such pair measures 6 + 12 = 18. A lead byte at the
        // end counts as half width.
        if (b >= 0x81 && b <= 0xFE && i + 1 < text.size()) {
            w += font.height;
            ++i;
        } else {
            w += font.height / 2;
        }
    }
    return w;
}

int RecordingCanvas::TextHeight(const Font& font) { return font.height; }

// Intersects with the current top, so nested clips only ever narrow, and a disjoint one leaves an
// empty clip.
void RecordingCanvas::PushClip(const Rect& r) { m_clips.push_back(m_clips.back().Intersect(r)); }

void RecordingCanvas::PopClip() {
    // Keeps the base clip, so CurrentClip and Add always have a back element.
    if (m_clips.size() > 1) m_clips.pop_back();
}

std::vector<const RecordingCanvas::Op*> RecordingCanvas::OfKind(Kind kind) const {
    std::vector<const Op*> out;
    for (const Op& op : m_ops)
        if (op.kind == kind) out.push_back(&op);
    return out;
}

std::vector<const RecordingCanvas::Op*> RecordingCanvas::WithText(const std::string& fragment) const {
    std::vector<const Op*> out;
    for (const Op& op : m_ops)
        if ((op.kind == kText || op.kind == kTextInRect) && op.text.find(fragment) != std::string::npos)
            out.push_back(&op);
    return out;
}

bool RecordingCanvas::AllDrawnInside(const Rect& r) const {
    for (const Op& op : m_ops) {
        // An op clipped away entirely drew nothing and cannot fail the check.
        Rect drawn = op.rect.Intersect(op.clip);
        if (drawn.IsEmpty()) continue;
        if (!r.Contains(drawn)) return false;
    }
    return true;
}

void TextInCell(Canvas& c, const Rect& cell, int x, int y, const std::string& text, Color colour, const Font& font,
                int align) {
    // ClipScope pops the clip on every exit from this scope.
    ClipScope clip(c, cell);
    c.Text(x, y, text, colour, font, align);
}

// ---- pictures ----

std::unique_ptr<Picture> Canvas::SavePicture(const Rect&) { return nullptr; }

// False tells CachedDrawing to save a new picture instead.
bool Canvas::SavePictureOver(Picture&, const Rect&) { return false; }

bool Canvas::DrawPicture(const Picture&, const Rect&) { return false; }

std::unique_ptr<Picture> RecordingCanvas::SavePicture(const Rect&) {
    // The picture holds no pixels; it only lets CachedDrawing take its put-back path.
    if (!m_keepPictures) return nullptr;
    return std::unique_ptr<Picture>(new Picture);
}

bool RecordingCanvas::DrawPicture(const Picture&, const Rect& r) {
    if (!m_keepPictures) return false;
    // Only the rectangle is recorded, with the clip in force.
    Add(kPicture).rect = r;
    return true;
}

// ---- recorder ----

bool DrawingRecorder::Call::operator==(const Call& o) const {
    // ShapeBatch has no ==, so its fields are compared one by one. Faces are equal when the
    // pointers match, or when both are non-null with the same characters.
    return kind == o.kind && rect == o.rect && points == o.points && shapes.color == o.shapes.color &&
           shapes.fills == o.shapes.fills && shapes.frames == o.shapes.frames && shapes.lines == o.shapes.lines &&
           color == o.color && fill == o.fill && width == o.width && align == o.align && fontHeight == o.fontHeight &&
           style == o.style && flag == o.flag && text == o.text &&
           (face == o.face || (face && o.face && std::strcmp(face, o.face) == 0));
}

// No clip is stored here; pushes and pops are recorded as calls instead, so Replay reproduces the
// nesting on the target.
DrawingRecorder::Call& DrawingRecorder::Add(Kind kind) {
    m_calls.emplace_back();
    m_calls.back().kind = kind;
    return m_calls.back();
}

void DrawingRecorder::FillRect(const Rect& r, Color c) {
    Call& k = Add(kFill);
    k.rect = r;
    k.color = c;
}

void DrawingRecorder::FrameRect(const Rect& r, Color c) {
    Call& k = Add(kFrame);
    k.rect = r;
    k.color = c;
}

void DrawingRecorder::Line(int x1, int y1, int x2, int y2, Color c, int width, PenStyle style) {
    Call& k = Add(kLine);
    k.points = {Point(x1, y1), Point(x2, y2)};
    k.color = c;
    k.width = width;
    k.style = style;
}

void DrawingRecorder::Polyline(const std::vector<Point>& points, Color c, int width, PenStyle style) {
    Call& k = Add(kPolyline);
    k.points = points;
    k.color = c;
    k.width = width;
    k.style = style;
}

// The batch is kept whole and replayed through the target's own DrawShapes.
void DrawingRecorder::DrawShapes(const ShapeBatch& shapes) { Add(kShapes).shapes = shapes; }

void DrawingRecorder::XorLine(int x1, int y1, int x2, int y2, Color c) {
    Call& k = Add(kXorLine);
    k.points = {Point(x1, y1), Point(x2, y2)};
    k.color = c;
}

void DrawingRecorder::Ellipse(const Rect& r, Color frame, Color fill, bool filled) {
    Call& k = Add(kEllipse);
    k.rect = r;
    k.color = frame;
    k.fill = fill;
    // flag holds the filled choice here, and the font weight for texts.
    k.flag = filled;
}

void DrawingRecorder::Text(int x, int y, const std::string& text, Color c, const Font& font, int align) {
    Call& k = Add(kText);
    k.points = {Point(x, y)};
    k.text = text;
    k.color = c;
    k.fontHeight = font.height;
    k.flag = font.bold;
    // Only the face pointer is kept, not its characters.
    k.face = font.face;
    k.align = align;
}

void DrawingRecorder::TextInRect(const Rect& r, const std::string& text, Color c, const Font& font, int align) {
    Call& k = Add(kTextInRect);
    k.rect = r;
    k.text = text;
    k.color = c;
    k.fontHeight = font.height;
    k.flag = font.bold;
    k.face = font.face;
    k.align = align;
}

void DrawingRecorder::PushClip(const Rect& r) { Add(kPush).rect = r; }

void DrawingRecorder::PopClip() { Add(kPop); }

void DrawingRecorder::Replay(Canvas& c, const Rect& filledArea, Color filledColour) const {
    for (const Call& k : m_calls) {
        // Skips only the first call, and only when it is a non-empty fill of filledColour lying
        // wholly inside filledArea. With the default empty filledArea the intersection is the zero
        // Rect, which never equals a non-empty rectangle, so nothing is skipped. For example, with
        // filledArea (0,0,100,50), a white first fill of (10,10,90,40) is left out.
        if (&k == &m_calls.front() && k.kind == kFill && k.color == filledColour && !k.rect.IsEmpty() &&
            filledArea.Intersect(k.rect) == k.rect)
            continue;
        // Rebuilds the font from its stored fields; for other kinds it stays default and unused.
        Font font;
        if (k.kind == kText || k.kind == kTextInRect) {
            font.height = k.fontHeight;
            font.bold = k.flag;
            font.face = k.face;
        }
        switch (k.kind) {
        case kFill: c.FillRect(k.rect, k.color); break;
        case kFrame: c.FrameRect(k.rect, k.color); break;
        // Line and XorLine always store exactly two points, so indexes 0 and 1 exist.
        case kLine: c.Line(k.points[0].x, k.points[0].y, k.points[1].x, k.points[1].y, k.color, k.width, k.style); break;
        case kPolyline: c.Polyline(k.points, k.color, k.width, k.style); break;
        case kShapes: c.DrawShapes(k.shapes); break;
        case kXorLine: c.XorLine(k.points[0].x, k.points[0].y, k.points[1].x, k.points[1].y, k.color); break;
        case kEllipse: c.Ellipse(k.rect, k.color, k.fill, k.flag); break;
        case kText: c.Text(k.points[0].x, k.points[0].y, k.text, k.color, font, k.align); break;
        case kTextInRect: c.TextInRect(k.rect, k.text, k.color, font, k.align); break;
        case kPush: c.PushClip(k.rect); break;
        case kPop: c.PopClip(); break;
        }
    }
}

}  // namespace charts
