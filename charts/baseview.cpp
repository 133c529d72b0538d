/*
 * Implements the view base's shared behaviour: forwarding messages to the panel's processor and to
 * the parent window, and a stock slot guarded by a critical section. OpenStock writes the slot and
 * CurrentStockInfo copies it out under the same lock. Every getter reads through that copy, and
 * RecordStock and StepStock resolve a stock through the list first.
 */
#include "charts/baseview.h"

#include "base/win32util.h"
#include "base/commandids.h"
#include "store/stockinfo.h"

CBaseView::~CBaseView() {
    // Unregisters, so the processor keeps no pointer to a view being destroyed.
    if (m_pProcessor) m_pProcessor->RemoveAcceptor(this);
}

int CBaseView::ForwardCommand(int commandId) {
    // Without a processor the command is dropped; the result is 0 either way.
    if (m_pProcessor) m_pProcessor->SendMessage(kAppMsgCommand, commandId, 0);
    return 0;
}

BOOL CBaseView::ProcessBaseMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    if (uMsg == WM_ERASEBKGND) {
        // Nonzero tells Windows the background is erased, so nothing is painted before the view's
        // own paint.
        lResult = 1;
        return TRUE;
    }
    return ForwardToParent(hWnd, uMsg, wParam, lParam, lResult);
}

BOOL CBaseView::ForwardToParent(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    switch (uMsg) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
        break;
    default:
        // The WM_CTLCOLOR* messages form one contiguous range, so one comparison covers them all.
        if (uMsg >= WM_CTLCOLORMSGBOX && uMsg <= WM_CTLCOLORSTATIC) break;
        return FALSE;
    }
    HWND parent = ::GetParent(hWnd);
    // A view without a parent still claims the message, answering 0.
    lResult = parent ? ::SendMessageA(parent, uMsg, wParam, lParam) : 0;
    return TRUE;
}

void CBaseView::OpenStock(const CStockInfo& stock) {
    // Shares its lock with CurrentStockInfo, so a reader on another thread never sees half a
    // copied stock.
    SingleLock lock(&m_stockLock);
    m_stock = stock;
}

bool CBaseView::CurrentStockInfo(CStockInfo* info) const {
    SingleLock lock(&m_stockLock);
    // An empty code means no stock was handed in.
    if (!m_stock.GetStockCode()[0]) return false;
    *info = m_stock;
    return true;
}

bool CBaseView::GetCurrentStock(std::string* code, int* market) {
    CStockInfo info;
    if (!CurrentStockInfo(&info)) return false;
    if (code) *code = info.GetStockCode();
    if (market) *market = info.IsShangHai() ? 1 : 0;
    return true;
}

std::string CBaseView::GetStockCode() {
    CStockInfo info;
    return CurrentStockInfo(&info) ? std::string(info.GetStockCode()) : std::string();
}

std::string CBaseView::GetPlainCode() {
    CStockInfo info;
    return CurrentStockInfo(&info) ? std::string(info.GetPlainCode()) : std::string();
}

std::string CBaseView::GetStockName() {
    CStockInfo info;
    return CurrentStockInfo(&info) ? std::string(info.GetStockName()) : std::string();
}

void CBaseView::RecordStock(const char* code) {
    CStockInfo info;
    if (m_pStockList)
        info = m_pStockList->RecordStock(code);
    else
        info.SetStockCode(kMarketUnknown, code);
    OpenStock(info);
}

int CBaseView::StepStock(bool next) {
    if (!m_pStockList) return 0;
    CStockInfo landed;
    const int moved = m_pStockList->StepStock(next, &landed);
    // The view takes landed whatever moved reports.
    OpenStock(landed);
    return moved;
}

LRESULT ShowChartContextMenu(HWND view, LPARAM point) {
    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_CHART_MENU));
    if (!menu) return 0;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (popup) {
        // The short casts keep negative coordinates, which occur on monitors left of or above the
        // primary one.
        POINT p = {(int)(short)LOWORD(point), (int)(short)HIWORD(point)};
        ::ClientToScreen(view, &p);
        p.x = ClampToMonitorX(p.x, p.y);
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, p.x, p.y, 0, view, nullptr);
    }
    ::DestroyMenu(menu);
    return 0;
}
