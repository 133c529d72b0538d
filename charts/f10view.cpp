#include "charts/f10view.h"

#include "base/gdicache.h"
#include "charts/f10pages.h"
#include "charts/gdicanvas.h"
#include "base/commandids.h"
#include "store/database.h"
#include "winfw/gdi.h"

using namespace charts;

namespace {

const char kDownloading[] = "正在下载公司信息数据";

// The edit control wants CR LF line ends; a text with bare LF (or CR) gets them. A zero byte
// would end the edit's text there, and the rest of the page with it: it shows as a blank.
std::string ForEdit(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else if (c == '\0') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::function<void()> CF10View::s_parsedHook;

CF10View::CF10View(int viewId, CMessageProcessor* processor)
    : CBaseViewImpl<CF10View>(viewId, processor), m_edit(nullptr), m_brush(nullptr), m_reloadsAsked(0),
      m_reloadLanded(0), m_nPage(0), m_tabs(this) {
    m_tabs.SetRows(kTabRows);
    m_tabs.SetItemWidth(kTabWidth);
    const std::vector<std::string>& titles = F10PageTitles();
    for (size_t i = 0; i < titles.size(); ++i) m_tabs.AddItem(titles[i].c_str(), kFirstTabId + int(i));
    m_tabs.SetSelected(m_tabs.GetItem(0));
    if (processor) {
        processor->AddAcceptor(kAppMsgKey, this);
        processor->AddAcceptor(kAppMsgWheel, this);
    }
}

CF10View::~CF10View() {
    DestroyBase();
    if (m_brush) ::DeleteObject(m_brush);
}

bool CF10View::OnWindowThread() const {
    return m_hWnd && ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId();
}

LRESULT CF10View::OnCreate(LPCREATESTRUCTA) {
    SetFont((HFONT)::GetStockObject(ANSI_VAR_FONT), FALSE);
    m_edit = ::CreateWindowExA(0, "EDIT", "",
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL |
                                   ES_WANTRETURN | ES_MULTILINE,
                               0, 45, 100, 100, m_hWnd, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (!m_edit) return -1;
    ::SendMessageA(m_edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(20, 20));
    CGdiCache* cache = GetGdiCache();
    if (HFONT f = cache ? cache->GetFont(14, "宋体", false) : nullptr) ::SendMessageA(m_edit, WM_SETFONT, (WPARAM)f, FALSE);
    return 0;
}

RECT CF10View::GetTabRect(int i) const {
    const Rect& r = m_tabs.GetItem(i)->GetRect();
    return RECT{r.left, r.top, r.right, r.bottom};
}

void CF10View::OnSize(UINT, CSize size) {
    const int n = int(F10PageTitles().size());
    if (n * kTabWidth < size.cx - 200) {
        m_tabs.Layout(Rect(100, 5, size.cx - 100, 45));
    } else {
        const int w = (n - n / kTabRows) * kTabWidth;
        m_tabs.Layout(Rect((size.cx - w) / 2, 5, (size.cx - w) / 2 + w, 45));
    }
    if (m_edit) ::MoveWindow(m_edit, 0, 45, size.cx, size.cy > 45 ? size.cy - 45 : 0, TRUE);
    Invalidate(FALSE);
    ReloadStock(0, 0);
}

void CF10View::DoPaint(HDC dc, const RECT& client) {
    if (client.right <= client.left || client.bottom <= client.top) return;
    CSharedBackBuffer::Paint buffer(dc, client, m_backBuffer);
    GdiCanvas c(buffer.m_hDC);
    const Rect area(client.left, client.top, client.right, client.bottom);
    c.FillRect(area, MakeColor(0, 0, 0));
    m_tabs.Draw(c, area);
}

void CF10View::OnPaint(HDC given) {
    PaintClient(m_hWnd, given, [this](HDC dc, const RECT& client) { DoPaint(dc, client); });
}

void CF10View::OnPrintClient(HDC dc, UINT) { OnPaint(dc); }

HBRUSH CF10View::OnCtlColorEdit(HDC dc, HWND) {
    ::SetBkColor(dc, RGB(0, 0, 0));
    ::SetTextColor(dc, RGB(192, 192, 0));
    if (!m_brush) m_brush = ::CreateSolidBrush(RGB(0, 0, 0));
    return m_brush;
}

void CF10View::OnLButtonDown(UINT, CPoint pt) {
    CSkinTabManagerItem* item = m_tabs.HitTest(pt.x, pt.y);
    if (!item) return;
    if (item == m_tabs.GetSelected() && (GetStyle() & WS_TABSTOP)) SetFocus();
    m_tabs.OnLButtonDown(pt.x, pt.y);
    Invalidate(FALSE);
}

LRESULT CF10View::OnShowPage(UINT, WPARAM wParam, LPARAM lParam) {
    int page = int(wParam);
    if (lParam) {
        // A fresh text of the page read: the reader may have gone on since it was posted (another
        // share opened, another tab picked), and the page now chosen is the one to show.
        SingleLock lock(&m_lock);
        page = m_nPage;
    }
    ShowPage(page, lParam != 0);
    Invalidate(FALSE);
    return 0;
}

size_t CF10View::GetPageCount() {
    SingleLock lock(&m_lock);
    return m_pages.size();
}

void CF10View::Reload(int reload, bool keepPage) {
    if (reload) {
        CStockInfo current;
        if (!CurrentStockInfo(&current)) return;
        unsigned ticket = 0;
        {
            SingleLock lock(&m_lock);
            ticket = ++m_reloadsAsked;
        }
        // The file is read and cut outside the lock: a tab click never waits for a worker's text.
        CStock stock;
        stock.SetStockInfo(&current);
        stock.SetDatabase(&GetDatabase());
        stock.PrepareBaseText(true);
        std::map<std::string, std::string> pages;
        ParsePages(stock.GetBaseText(), stock.GetBaseTextLength(), pages);
        if (s_parsedHook) s_parsedHook();
        int page = 0;
        bool same = false;
        {
            SingleLock lock(&m_lock);
            // A reload asked for later has handed its text over already: this one is older.
            if (ticket < m_reloadLanded) return;
            m_reloadLanded = ticket;
            // The page the reader is on now, a tab picked while the text was cut included.
            same = keepPage && m_code == current.GetStockCode();
            if (same) page = m_nPage;
            m_code = current.GetStockCode();
            m_pages.swap(pages);
            m_nPage = page;
        }
        // The edit control belongs to the window's thread: a worker hands the page over by a
        // posted message and never waits for that thread.
        if (OnWindowThread())
            ShowPage(page, same);
        else if (m_hWnd)
            ::PostMessageA(m_hWnd, kMsgShowPage, WPARAM(page), LPARAM(same));
    }
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CF10View::SelectPage(int index) { return ShowPage(index, false); }

bool CF10View::ShowPage(int index, bool keepPlace) {
    const std::vector<std::string>& titles = F10PageTitles();
    if (index < 0 || index >= int(titles.size())) return false;
    if (!OnWindowThread()) {
        if (m_hWnd) ::PostMessageA(m_hWnd, kMsgShowPage, WPARAM(index), LPARAM(keepPlace));
        return true;
    }
    // Only the page the edit holds has a place to keep: a tab picked since starts at its top.
    keepPlace = keepPlace && m_tabs.GetSelected() == m_tabs.GetItem(index);
    m_tabs.SetSelected(m_tabs.GetItem(index));
    std::string text;
    {
        SingleLock lock(&m_lock);
        m_nPage = index;
        auto at = m_pages.find(titles[size_t(index)]);
        text = at != m_pages.end() ? ForEdit(at->second) : std::string(kDownloading);
    }
    if (!m_edit) return true;
    // The edit lays out every line of a text it is given, seconds for a long page under Wine: the
    // text it already holds, as it was given, is not given again (the refresh brings the same
    // text back, and the page is opened again), and the reader's place and selection stay.
    const bool held = text == m_shown && !::SendMessageA(m_edit, EM_GETMODIFY, 0, 0);
    if (held && keepPlace) return true;
    const LRESULT line = keepPlace ? ::SendMessageA(m_edit, EM_GETFIRSTVISIBLELINE, 0, 0) : 0;
    if (!held) {
        if (::SetWindowTextA(m_edit, text.c_str()))
            m_shown.swap(text);
        else
            m_shown.clear();
    }
    if (line > 0) {
        // A fresh text of the page read: the same line stays on top (the edit stops at the end of
        // a shorter one), with the caret on it so that the keys go on from there.
        ::SendMessageA(m_edit, EM_LINESCROLL, 0, line);
        const LRESULT shown = ::SendMessageA(m_edit, EM_GETFIRSTVISIBLELINE, 0, 0);
        const LRESULT at = ::SendMessageA(m_edit, EM_LINEINDEX, WPARAM(shown), 0);
        ::SendMessageA(m_edit, EM_SETSEL, WPARAM(at), at);
    } else {
        ::SendMessageA(m_edit, EM_SETSEL, 0, 0);
        ::SendMessageA(m_edit, EM_SCROLLCARET, 0, 0);
    }
    return true;
}

int CF10View::OnAcceptorMessage(int id, intptr_t wParam, intptr_t lParam) {
    if (id == kAppMsgKey) {
        if (wParam == VK_ESCAPE) {
            if (m_pProcessor) m_pProcessor->SendMessage(kAppMsgCommand, ID_VIEW_REALTIME, 0);
        } else if (wParam >= VK_PRIOR && wParam <= VK_DOWN && m_edit) {
            ::SendMessageA(m_edit, WM_KEYDOWN, WPARAM(wParam), LPARAM(lParam));
        }
    } else if (id == kAppMsgWheel && m_edit) {
        ::SendMessageA(m_edit, WM_MOUSEWHEEL, WPARAM(wParam), LPARAM(lParam));
    }
    return 1;
}
