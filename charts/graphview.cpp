/*
 * Hosts a stock chart and a strip of report tabs in one window, turning keys, mouse and command
 * calls into calls on m_chart and m_tabs. Nearly every handler takes m_lock around chart and tab
 * state. Stepping to another stock, recording the default stock and focus changes happen only
 * after that lock's scope ends. A paint fills a shared back buffer, draws the chart and then the
 * tabs through one GdiCanvas. As the chart's host the view invalidates, captures the mouse, sets
 * cursors, shows a lazily created info child window and draws transient marks straight onto the
 * window DC; CMyWindow paints that child through a memory bitmap.
 */
#include "charts/graphview.h"

#include <imm.h>

#include "base/win32util.h"
#include "charts/gdicanvas.h"
#include "store/database.h"

using namespace charts;

namespace {
// Loaded when no current stock info is available; it is then recorded as the current stock once
// the lock is left.
const char* const kDefaultStock = "1A0001_1";
// The view's own background, under the chart and the tabs.
const COLORREF kViewBack = RGB(8, 8, 8);
}  // namespace


// The chart gets this view as its host and the view's own report painter; key messages come only
// if a processor was given.
CGraphView::CGraphView(int viewId, CMessageProcessor* processor)
    : CBaseViewImpl<CGraphView>(viewId, processor),
      m_tabs(this),
      m_hBrush(nullptr),
      m_hSplitter(::LoadCursorA(nullptr, IDC_SIZENS)) {
    m_chart.SetHost(this);
    m_chart.SetReportPainter(&m_report);
    if (processor) processor->AddAcceptor(kAppMsgKey, this);
}

CGraphView::~CGraphView() {
    DestroyBase();
    if (m_hBrush) ::DeleteObject(m_hBrush);
}

// ---- The view contract ---------------------------------------------------------------------

void CGraphView::ReloadStock(int reload, int extra) {
    // Set under the lock but acted on after it, so RecordStock runs with m_lock released.
    bool makeCurrent = false;
    {
        SingleLock lock(&m_lock);
        CStockInfo info;
        if (CurrentStockInfo(&info)) {
            m_chart.SetStock(info);
            m_chart.LoadData(reload);
        } else {
            // The default stock always loads with 0, whatever reload the caller asked for.
            m_chart.SetStockCode(kDefaultStock);
            m_chart.LoadData(0);
            makeCurrent = true;
        }
    }
    if (makeCurrent) RecordStock(kDefaultStock);
    // InvalidateRect only marks the window: safe from a worker and with no lock held.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Every message id answers 1; only kAppMsgKey does anything.
int CGraphView::OnAcceptorMessage(int id, intptr_t wParam, intptr_t lParam) {
    if (id == kAppMsgKey) OnKeyDown(int(wParam));
    return 1;
}

// ---- Keys and commands ---------------------------------------------------------------------

void CGraphView::OnKeyDown(int virtualKey) {
    // GetKeyState sets the high bit, making the SHORT negative, while the key is down.
    const bool shift = ::GetKeyState(VK_SHIFT) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0;
    int step = 0;  // Page Up / Page Down: the stock before or after, once the lock is left
    {
        SingleLock lock(&m_lock);
        switch (MapKLineKey(virtualKey, ctrl)) {
        case kKeyEnter: m_chart.OnEnter(shift, ctrl); break;
        // Escape clears the cursor (index -1) and repaints.
        case kKeyEscape:
            m_chart.SetCursorIndex(-1);
            Invalidate();
            break;
        case kKeyPrevStock: step = -1; break;
        case kKeyNextStock: step = 1; break;
        case kKeyNextIndicator: m_chart.NextIndicator(shift); break;
        case kKeyPrevIndicator: m_chart.PrevIndicator(shift); break;
        case kKeyCursorLeft: m_chart.MoveCursorLeft(); break;
        case kKeyPageLeft: m_chart.PageLeft(); break;
        case kKeyStepUp: m_chart.StepUp(); break;
        case kKeyCursorRight: m_chart.MoveCursorRight(); break;
        case kKeyPageRight: m_chart.PageRight(); break;
        case kKeyStepDown: m_chart.StepDown(); break;
        case kKeyReportPageUp: PageReport(true); break;
        case kKeyReportPageDown: PageReport(false); break;
        case kKeyCyclePeriod: CyclePeriod(); break;
        default: break;
        }
    }
    // After the lock's scope ends, so PrevStock and NextStock run without the view lock.
    if (step < 0) PrevStock();
    if (step > 0) NextStock();
}

// The panel reloads the new current stock into this view, so these run without the view lock.
void CGraphView::PrevStock() {
    if (StepStock(false) && m_pProcessor) m_pProcessor->SendMessage(kAppMsgStockChanged, 0, 0);
}

void CGraphView::NextStock() {
    if (StepStock(true) && m_pProcessor) m_pProcessor->SendMessage(kAppMsgStockChanged, 0, 0);
}

// Takes no lock itself: its callers call it while holding m_lock.
void CGraphView::ResetAndRepaint() {
    m_chart.SetVisibleRange(-1, -1, -1);
    Invalidate();
}

void CGraphView::SetDataMode(int mode) {
    SingleLock lock(&m_lock);
    m_chart.SetExrightMode(ChooseExrightMode(m_chart.GetExrightMode(), mode));
    ResetAndRepaint();
}

// The command table passes a bar-style command as its offset from ID_GRAPH_CANDLE plus one.
static_assert(CStockGraph::kStyleCandle == ID_GRAPH_CANDLE - ID_GRAPH_CANDLE + 1 &&
                  CStockGraph::kStyleOhlc == ID_GRAPH_OHLC - ID_GRAPH_CANDLE + 1 &&
                  CStockGraph::kStyleTower == ID_GRAPH_TOWER - ID_GRAPH_CANDLE + 1,
              "the bar-style commands stand in the order of the styles");

void CGraphView::SetGraphOption(int option) {
    SingleLock lock(&m_lock);
    m_chart.SetBarStyle(option);
    ResetAndRepaint();
}

// Reached from OnKeyDown with m_lock already held, so the lock is taken a second time here.
void CGraphView::CyclePeriod() {
    SingleLock lock(&m_lock);
    m_chart.SetPeriod(NextPeriod(m_chart.GetKType()));
    ResetAndRepaint();
}

// Takes no lock: its key path reaches it with m_lock held. If the painter does not page, the key
// scrolls the chart instead.
void CGraphView::PageReport(bool up) {
    // Only the view's own painter knows its list's page.
    if (m_report.Page(m_chart.GetStock(), m_chart.GetReportKind(), up)) {
        Invalidate();
        return;
    }
    if (up)
        m_chart.StepUp();
    else
        m_chart.StepDown();
}

// Null puts back the view's own painter.
void CGraphView::SetReportPainter(IReportPainter* painter) {
    SingleLock lock(&m_lock);
    m_chart.SetReportPainter(painter ? painter : &m_report);
}

bool CGraphView::OnTabChange(int tabId) {
    SingleLock lock(&m_lock);
    // Only a kind above zero changes the report; any tab still repaints and the call always
    // succeeds.
    const int kind = ReportKindForTab(tabId);
    if (kind > 0) m_chart.SetReportKind(kind);
    Invalidate();
    return true;
}

bool CGraphView::UsesDoubleClick(int x, int y) {
    SingleLock lock(&m_lock);
    return m_tabs.HitTest(x, y) != nullptr;
}

bool CGraphView::SelectTab(int tabId) {
    SingleLock lock(&m_lock);
    // The first tab with the id is used; a refused selection or an absent id returns false.
    for (int i = 0; i < m_tabs.GetItemCount(); ++i) {
        CSkinTabManagerItem* item = m_tabs.GetItem(i);
        if (item->GetId() != tabId) continue;
        if (!m_tabs.OnSelectRequest(item)) return false;
        m_tabs.OnItemClick(item);
        return true;
    }
    return false;
}

// ---- Window --------------------------------------------------------------------------------

LRESULT CGraphView::OnCreate(LPCREATESTRUCTA) {
    ::SendMessageA(m_hWnd, WM_SETFONT, (WPARAM)::GetStockObject(ANSI_VAR_FONT), TRUE);
    // Each pair is a ChartString index and the id OnTabChange and SelectTab see; the first added
    // is selected.
    struct Tab { int text, id; } tabs[] = {{146, 9}, {135, 10}, {136, 11}, {137, 12},
                                           {138, 13}, {139, 14}, {143, 0}, {144, 1}};
    {
        SingleLock lock(&m_lock);
        for (const Tab& t : tabs) m_tabs.AddItem(ChartString(t.text), t.id);
        m_tabs.SetSelected(m_tabs.GetItem(0));
    }
    // If the brush cannot be made, m_hBrush stays null and DoPaint falls back to the black stock
    // brush and a black background colour.
    HBRUSH brush = ::CreateSolidBrush(kViewBack);
    if (m_hBrush && m_hBrush != brush) ::DeleteObject(m_hBrush);
    m_hBrush = brush;
    return 0;
}

void CGraphView::OnDestroy() {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CGraphView::OnSize(UINT, CSize size) {
    {
        SingleLock lock(&m_lock);
        // The tabs take the bottom 19 rows of the rightmost kReportWidth pixels; ReloadStock runs
        // after the lock's scope ends and takes the lock itself.
        m_tabs.Layout(Rect(size.cx - kReportWidth, size.cy - 19, size.cx, size.cy));
    }
    ReloadStock(0, 0);
}

void CGraphView::OnPaint(HDC given) {
    if (given) {
        OnPrintClient(given, 0);
        return;
    }
    PaintGivenOrOwn(m_hWnd, nullptr, [this](HDC dc) { DoPaint(dc); });
}

void CGraphView::OnPrintClient(HDC dc, UINT) {
    // While set, ShowInfoWindow refuses, so a print never creates or moves the info window.
    m_printing = true;
    DoPaint(dc);
    m_printing = false;
}

void CGraphView::DoPaint(HDC dc) {
    SingleLock lock(&m_lock);
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The fill brush and the colour given to the chart agree, both the view background or both
    // black.
    if (w <= 0 || h <= 0) return;  // minimised: nothing to draw, and no bitmap of size 0
    CSharedBackBuffer::Paint buffer(dc, rc, m_backBuffer);
    ::FillRect(buffer.m_hDC, &rc, m_hBrush ? m_hBrush : (HBRUSH)::GetStockObject(BLACK_BRUSH));
    // Declared after buffer, so it is destroyed first and puts back what it selected into
    // buffer.m_hDC before buffer ends.
    GdiCanvas canvas(buffer.m_hDC);
    m_chart.Resize(canvas, Rect(rc.left, rc.top, rc.right, rc.bottom), m_hBrush ? kViewBack : MakeColor(0, 0, 0));
    // Drawn last, over the bottom 20 rows the chart was given.
    m_tabs.Draw(canvas, Rect(rc.left, rc.bottom - 20, rc.right, rc.bottom));
}

void CGraphView::OnMouseMove(UINT flags, CPoint pt) {
    SingleLock lock(&m_lock);
    m_chart.OnMouseMove(int(flags), pt.x, pt.y);
}

void CGraphView::OnLButtonDown(UINT flags, CPoint pt) {
    ::ImmDisableIME(::GetCurrentThreadId());
    bool focus = false;
    {
        SingleLock lock(&m_lock);
        CSkinTabManagerItem* selected = m_tabs.GetSelected();
        // Focus is taken only for a tab-stop window clicked inside the already selected tab, and
        // only after the lock is left.
        focus = (GetStyle() & WS_TABSTOP) && selected && selected->GetRect().Contains(pt.x, pt.y);
        // A tab chooses what the column shows for the cursor's bar: a click on one is no click
        // off the bars, which would clear the cursor and give the column the last bar.
        const bool onTab = m_tabs.HitTest(pt.x, pt.y) != nullptr;
        m_tabs.OnLButtonDown(pt.x, pt.y);
        if (!onTab) m_chart.OnLButtonDown(int(flags), pt.x, pt.y);
    }
    if (focus) ::SetFocus(m_hWnd);
}

void CGraphView::OnLButtonUp(UINT flags, CPoint pt) {
    SingleLock lock(&m_lock);
    m_chart.OnLButtonUp(int(flags), pt.x, pt.y);
}

void CGraphView::OnLButtonDblClk(UINT flags, CPoint pt) {
    SingleLock lock(&m_lock);
    if (m_tabs.HitTest(pt.x, pt.y)) return;  // the second click on a tab, as the first
    m_chart.OnLButtonDblClk(int(flags), pt.x, pt.y);
}

BOOL CGraphView::OnSetCursor(HWND wnd, UINT hitTest, UINT mouseMsg) {
    bool splitter;
    {
        SingleLock lock(&m_lock);
        splitter = m_chart.IsSplitterHover();
    }
    // Outside the client area, or off the splitter, the message is left unhandled so default
    // processing sets the cursor.
    if (splitter && hitTest == HTCLIENT) {
        ::SetCursor(m_hSplitter);
        return TRUE;
    }
    SetMsgHandled(FALSE);
    return FALSE;
}

LRESULT CGraphView::OnRButtonUp(LPARAM point) { return ShowChartContextMenu(m_hWnd, point); }

// ---- IChartHost ----------------------------------------------------------------------------

void CGraphView::Invalidate() {
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// False with no window.
bool CGraphView::HasCapture() { return m_hWnd && ::GetCapture() == m_hWnd; }
void CGraphView::SetCapture() {
    if (m_hWnd) ::SetCapture(m_hWnd);
}
void CGraphView::ReleaseCapture() {
    if (HasCapture()) ::ReleaseCapture();
}

// Any shape but the splitter gets the arrow.
void CGraphView::SetCursorShape(CursorShape shape) {
    ::SetCursor(shape == kCursorSplitter ? m_hSplitter : ::LoadCursorA(nullptr, IDC_ARROW));
}

// False while printing, with no window or when creating fails; hiding a window that was never made
// succeeds without making it.
bool CGraphView::ShowInfoWindow(const Rect& box, bool shown) {
    if (m_printing || !m_hWnd) return false;
    if (!m_info.m_hWnd) {
        if (!shown) return true;
        const RECT r = {box.left, box.top, box.right, box.bottom};
        // Created without WS_VISIBLE; SetWindowPos below shows it.
        if (!m_info.Create(m_hWnd, r, WS_CHILD)) return false;
        // The painter takes m_lock itself, as it runs from the info window's own paint.
        m_info.SetPainter([this](HDC dc, int w, int h) {
            SingleLock lock(&m_lock);
            GdiCanvas canvas(dc);
            m_chart.PaintInfoBox(canvas, ChartPalette::FromProfile(), Rect(0, 0, w, h));
        });
    }
    if (!shown) {
        m_info.ShowWindow(SW_HIDE);
        return true;
    }
    ::SetWindowPos(m_info, HWND_TOP, box.left, box.top, box.Width(), box.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Painted after the view's own picture reaches the screen, which may cover it.
    ::InvalidateRect(m_info, nullptr, FALSE);
    return true;
}

// Draws on the window's DC outside a paint, without m_lock; the canvas scope ends before ReleaseDC
// so its selections are put back first.
void CGraphView::DrawTransient(const std::function<void(Canvas&)>& draw) {
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    {
        GdiCanvas canvas(dc);
        draw(canvas);
    }
    ::ReleaseDC(m_hWnd, dc);
}

// ---- CMyWindow -----------------------------------------------------------------------------

HWND CMyWindow::Create(HWND parent, const RECT& rect, DWORD style) {
    // Zero style means a visible child that clips siblings and children.
    if (!style) style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    return CWindowImpl<CMyWindow>::Create(parent, CRect(rect), nullptr, style);
}

void CMyWindow::PaintTo(HDC dc) {
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // No painter or an empty client area draws nothing.
    if (!m_painter || w <= 0 || h <= 0) return;
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, w, h);
    // If either object fails nothing is drawn, but whichever was made is still freed below.
    if (mem && bmp) {
        HGDIOBJ old = ::SelectObject(mem, bmp);
        m_painter(mem, w, h);
        ::BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
    }
    if (bmp) ::DeleteObject(bmp);
    if (mem) ::DeleteDC(mem);
}

void CMyWindow::OnPaint(HDC given) {
    // Draws on the given DC when there is one, else on the window's own.
    PaintGivenOrOwn(m_hWnd, given, [this](HDC dc) { PaintTo(dc); });
}
