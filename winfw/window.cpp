/*
 * Ties Win32 windows and dialogs to C++ objects through a process-wide map from HWND to object. An
 * entry is made either by subclassing an existing window or by binding the object parked in a
 * thread-local slot to the first message that a new window receives. WindowProc and DialogProc
 * send each message of a bound window to the object's RouteMessage, fall back to the superclass or
 * default procedure, keep m_pCurrentMsg right across nested sends, and unbind once WM_NCDESTROY's
 * outermost call returns. The file also registers window classes, including superclasses of
 * existing ones, gives CWindow its helpers, and reflects or forwards child notifications.
 */
#include "winfw/window.h"

#include <cstdio>
#include <map>
#include <unordered_map>

#include "base/thread.h"
#include "winfw/module.h"

// This is a sentinel: Create and CreateBound compare the rect pointer with its address, not its
// values, to choose CW_USEDEFAULT for the size.
RECT CWindow::rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace {

// Which object each bound window belongs to. Kept in the process, not as a window property or
// GWLP_USERDATA: a property is a round trip to Wine's server on every message (eight
// microseconds a message against under one), and the window's own data belongs to the
// sub-classed system controls.
CriticalSection g_objectsLock;
// A function-local static, so the map exists before the first window message whatever the order of
// static initialisation.
std::unordered_map<HWND, CWindowImplCore*>& Objects() {
    static std::unordered_map<HWND, CWindowImplCore*> objects;
    return objects;
}
// Answers null for windows with no object, and runs on every message that reaches WindowProc or
// DialogProc.
CWindowImplCore* ObjectOf(HWND h) {
    SingleLock lock(&g_objectsLock);
    auto it = Objects().find(h);
    return it == Objects().end() ? nullptr : it->second;
}
// Overwrites any earlier entry, so callers check ObjectOf first: SubclassWindow does, and the
// procedures bind only when the lookup is null.
void SetObjectOf(HWND h, CWindowImplCore* p) {
    SingleLock lock(&g_objectsLock);
    Objects()[h] = p;
}
// Forgets h's object if it is p.
void ForgetObjectOf(HWND h, CWindowImplCore* p) {
    SingleLock lock(&g_objectsLock);
    auto it = Objects().find(h);
    // The owner check leaves the entry alone when some other object now owns h.
    if (it != Objects().end() && it->second == p) Objects().erase(it);
}

// The objects waiting for the first message of the window or dialog being created on this
// thread (kept apart: a dialog's controls of our classes are created before its first message).
thread_local CWindowImplCore* t_pending = nullptr;
thread_local CWindowImplCore* t_pendingDialog = nullptr;

// The flag of the innermost map entry running on this thread.
thread_local BOOL* t_handled = nullptr;

// Guards SuperProcs and the atom and origProc of each CWndClassInfo while registration runs.
CriticalSection g_classLock;
// Superclass procedures by class atom, for windows of our classes created without an object.
std::map<ATOM, WNDPROC>& SuperProcs() {
    static std::map<ATOM, WNDPROC> procs;
    return procs;
}

// Used by WindowProc when neither the map nor t_pending gives an object: such windows get their
// class's original procedure, or DefWindowProcA if the atom was never registered here.
WNDPROC SuperProcOfClass(HWND hWnd) {
    ATOM atom = (ATOM)::GetClassWord(hWnd, GCW_ATOM);
    SingleLock lock(&g_classLock);
    auto it = SuperProcs().find(atom);
    return it == SuperProcs().end() ? ::DefWindowProcA : it->second;
}

}  // namespace

// ---- The "handled" flag ----------------------------------------------------------------------

CMsgHandledScope::CMsgHandledScope(BOOL& flag) : m_outer(t_handled) {
    // Each entry starts out handled, and SetMsgHandled(FALSE) inside the handler clears this flag.
    flag = TRUE;
    // Scopes nest: the constructor saves the outer flag and the destructor puts it back, so a
    // handler that sends another message finds its own flag again afterwards.
    t_handled = &flag;
}
CMsgHandledScope::~CMsgHandledScope() { t_handled = m_outer; }

void SetMsgHandled(BOOL handled) {
    // Outside any scope there is no flag, and the call does nothing.
    if (t_handled) *t_handled = handled;
}
// Outside any scope the answer is TRUE.
BOOL IsMsgHandled() { return t_handled ? *t_handled : TRUE; }

// ---- CWindow ------------------------------------------------------------------------------

HWND CWindow::Create(LPCSTR className, HWND parent, CRectArg rect, LPCSTR name, DWORD style, DWORD exStyle,
                     CMenuOrId menu, LPVOID param) {
    const RECT* r = rect.p ? rect.p : &rcDefault;
    // For example, rect {10,20,110,70} gives cx 100 and cy 50, while a null rect gives
    // CW_USEDEFAULT for position and size.
    int cx = r == &rcDefault ? CW_USEDEFAULT : r->right - r->left;
    int cy = r == &rcDefault ? CW_USEDEFAULT : r->bottom - r->top;
    m_hWnd = ::CreateWindowExA(exStyle, className, name, style, r->left, r->top, cx, cy, parent, menu.h,
                               GetAppModule().GetModuleInstance(), param);
    return m_hWnd;
}

BOOL CWindow::DestroyWindow() {
    // On failure the handle is kept, so the object still refers to the live window.
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
}

std::string CWindow::GetWindowText() const {
    int n = ::GetWindowTextLengthA(m_hWnd);
    // n is an upper bound. The buffer has room for the terminator, and the string is cut to the
    // count GetWindowTextA reports, which leaves it empty on failure.
    std::string s(n + 1, '\0');
    int got = ::GetWindowTextA(m_hWnd, &s[0], n + 1);
    s.resize(got > 0 ? got : 0);
    return s;
}

// Shared by ModifyStyle and ModifyStyleEx. It answers FALSE and touches nothing when the bits
// already match: old 0x0C, remove 0x01 and add 0x04 gives 0x0C again.
static BOOL ModifyLong(HWND h, int index, DWORD remove, DWORD add, UINT flags) {
    DWORD old = (DWORD)::GetWindowLongPtrA(h, index);
    DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    ::SetWindowLongPtrA(h, index, (LONG_PTR)now);
    // A nonzero flags value asks for a frame recalculation so that changed frame styles take
    // effect, with flags added to the no-move, no-size set.
    if (flags != 0)
        ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | flags);
    return TRUE;
}

BOOL CWindow::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags); }
BOOL CWindow::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

BOOL CWindow::ResizeClient(int cx, int cy, BOOL repaint) {
    CRect client = GetClientRect();
    CRect win = GetWindowRect();
    // A negative size keeps the current client width or height.
    if (cx < 0) cx = client.Width();
    if (cy < 0) cy = client.Height();
    // The frame size is kept: a 200x150 window around a 184x111 client, asked for 300x200, becomes
    // 316x239.
    int w = win.Width() - client.Width() + cx;
    int h = win.Height() - client.Height() + cy;
    return ::SetWindowPos(m_hWnd, nullptr, 0, 0, w, h,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL CWindow::CenterWindow(HWND center) {
    DWORD style = GetStyle();
    // The default reference is the parent for a child window, and otherwise the owner, which may
    // be null.
    if (!center) center = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    CRect win = GetWindowRect();
    CRect area;
    // A child is centred in its parent's client area, or over a sibling reference mapped into the
    // parent's coordinates, with no clamping.
    if (style & WS_CHILD) {
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &area);
        if (center && center != parent) {
            ::GetWindowRect(center, &area);
            ::MapWindowPoints(nullptr, parent, (LPPOINT)&area, 2);
        }
    } else {
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        // With no reference, the window's own monitor decides the work area.
        HMONITOR mon = ::MonitorFromWindow(center ? center : m_hWnd, MONITOR_DEFAULTTONEAREST);
        CRect work;
        if (mon && ::GetMonitorInfoA(mon, &mi)) work = mi.rcWork;
        else ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        area = work;
        // A hidden or minimised reference is ignored, and the work area is used.
        if (center && ::IsWindowVisible(center) && !::IsIconic(center)) ::GetWindowRect(center, &area);
        // For example, an area from 0 to 1920 and a width of 800 give x 560.
        int x = (area.left + area.right - win.Width()) / 2;
        int y = (area.top + area.bottom - win.Height()) / 2;
        // Keep the window on the work area.
        if (x + win.Width() > work.right) x = work.right - win.Width();
        // The left clamp runs last, so a window wider than the work area lines up with the work
        // area's left edge.
        if (x < work.left) x = work.left;
        if (y + win.Height() > work.bottom) y = work.bottom - win.Height();
        if (y < work.top) y = work.top;
        return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int x = (area.left + area.right - win.Width()) / 2;
    int y = (area.top + area.bottom - win.Height()) / 2;
    return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// MapWindowPoints answers 0 both on failure and for a zero offset; the error code tells them apart.
BOOL CWindow::ClientToScreen(LPRECT r) const {
    ::SetLastError(0);
    return ::MapWindowPoints(m_hWnd, nullptr, (LPPOINT)r, 2) != 0 || ::GetLastError() == 0;
}
BOOL CWindow::ScreenToClient(LPRECT r) const {
    ::SetLastError(0);
    return ::MapWindowPoints(nullptr, m_hWnd, (LPPOINT)r, 2) != 0 || ::GetLastError() == 0;
}

// ---- Window classes ------------------------------------------------------------------------

CWndClassInfo::CWndClassInfo(LPCSTR name, UINT style, int background, LPCSTR origClass, UINT icon)
    : origName(origClass), cursorId(IDC_ARROW), iconResource(icon), origProc(nullptr), atom(0) {
    // Zeroed so that the unset members of wc stay null when Register copies it.
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpszClassName = name;
    // A nonnegative background goes in as the brush value itself, the form RegisterClassEx accepts
    // for system colour numbers, and a negative one leaves no brush.
    wc.hbrBackground = background >= 0 ? (HBRUSH)(INT_PTR)background : nullptr;
    // Filled only when Register has to make up a class name.
    autoName[0] = '\0';
}

// Registers at most once per object, under the lock, and later calls hand back the stored atom and
// original procedure. It returns 0 when the original class is not found or registration fails, and
// a later call then tries again.
ATOM CWndClassInfo::Register(WNDPROC* superProc) {
    SingleLock lock(&g_classLock);
    if (atom != 0) {
        *superProc = origProc;
        return atom;
    }
    HINSTANCE inst = GetAppModule().GetModuleInstance();
    WNDCLASSEXA reg = wc;
    if (origName) {
        // A superclass: the original class with our procedure in front of its own.
        WNDCLASSEXA orig = {};
        orig.cbSize = sizeof(orig);
        // Looks among the system classes first, then among this module's own.
        if (!::GetClassInfoExA(nullptr, origName, &orig) && !::GetClassInfoExA(inst, origName, &orig)) return 0;
        origProc = orig.lpfnWndProc;
        reg = orig;
        reg.cbSize = sizeof(reg);
        // The copy stays local to this module, whatever the scope of the original.
        reg.style &= ~CS_GLOBALCLASS;
        // The original's cursor, brush, icons and extra bytes are kept, and only the name is ours.
        reg.lpszClassName = wc.lpszClassName;
    } else {
        if (cursorId) reg.hCursor = ::LoadCursorA(nullptr, cursorId);
        if (iconResource) {
            reg.hIcon = ::LoadIconA(GetAppModule().GetResourceInstance(), MAKEINTRESOURCEA(iconResource));
            reg.hIconSm = (HICON)::LoadImageA(GetAppModule().GetResourceInstance(), MAKEINTRESOURCEA(iconResource),
                                              IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                              ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
        }
    }
    // Both kinds of class get this module's instance and the shared WindowProc, which dispatches
    // by HWND to the bound object.
    reg.hInstance = inst;
    reg.lpfnWndProc = &CWindowImplCore::WindowProc;
    if (!reg.lpszClassName) {
        // The pointer text makes the name unique for each info object within the process.
        snprintf(autoName, sizeof(autoName), "Velmora:%p", (void*)this);
        reg.lpszClassName = autoName;
    }
    atom = ::RegisterClassExA(&reg);
    if (atom == 0 && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        // Registered by an earlier copy of this module's code (e.g. a second info object).
        WNDCLASSEXA have = {};
        have.cbSize = sizeof(have);
        // The class is taken as ours only if it already runs WindowProc, and otherwise atom stays
        // 0. GetClassInfoExA returns the atom on success, hence the second call.
        if (::GetClassInfoExA(inst, reg.lpszClassName, &have) && have.lpfnWndProc == &CWindowImplCore::WindowProc)
            atom = (ATOM)::GetClassInfoExA(inst, reg.lpszClassName, &have);
    }
    // Records where unbound windows of this class fall through to, as read by SuperProcOfClass.
    if (atom != 0) SuperProcs()[atom] = origProc ? origProc : ::DefWindowProcA;
    *superProc = origProc;
    return atom;
}

// ---- Bound windows -------------------------------------------------------------------------

CWindowImplCore::CWindowImplCore(HWND* handle)
    : m_pCurrentMsg(nullptr), m_pfnSuperWindowProc(::DefWindowProcA), m_bSubclassed(false), m_bDestroyed(false),
      m_bDialog(false), m_bModal(false), m_phWnd(handle) {}

CWindowImplCore::~CWindowImplCore() {
    // Clearing the pending slots keeps a later creation on this thread from binding to a freed
    // object.
    if (t_pending == this) t_pending = nullptr;
    if (t_pendingDialog == this) t_pendingDialog = nullptr;
    // An object destroyed while its window lives must not be called again.
    HWND h = Hwnd();
    // Acts only while this object still owns the handle, so a window that is unbound or bound to
    // another object is left alone.
    if (h && ObjectOf(h) == this) {
        // Forced: the object detaches even if another procedure was chained on top of ours.
        if (m_bSubclassed && ::IsWindow(h)) UnsubclassWindow(TRUE);
        ForgetObjectOf(h, this);
    }
}

CWindowImplCore* CWindowImplCore::FromHandle(HWND hWnd) {
    return ObjectOf(hWnd);
}

// Must run before the creating call, because the first message arrives before CreateWindowEx
// returns, and WindowProc or DialogProc binds the parked object then.
void CWindowImplCore::PrepareBinding() {
    if (m_bDialog) t_pendingDialog = this;
    else t_pending = this;
}
void CWindowImplCore::CancelBinding() {
    if (t_pending == this) t_pending = nullptr;
    if (t_pendingDialog == this) t_pendingDialog = nullptr;
}

void CWindowImplCore::Bind(HWND hWnd) {
    Hwnd() = hWnd;
    // Cleared so that an object reused for another window starts fresh.
    m_bDestroyed = false;
    SetObjectOf(hWnd, this);
}

void CWindowImplCore::Unbind() {
    HWND h = Hwnd();
    // The previous procedure is restored only if ours is still on top, so a procedure chained
    // later isn't cut off.
    if (m_bSubclassed && (WNDPROC)::GetWindowLongPtrA(h, GWLP_WNDPROC) == GetWindowProc())
        ::SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)m_pfnSuperWindowProc);
    ForgetObjectOf(h, this);
    m_bSubclassed = false;
    Hwnd() = nullptr;
}

HWND CWindowImplCore::CreateBound(LPCSTR className, HWND parent, CRectArg rect, LPCSTR name, DWORD style,
                                  DWORD exStyle, CMenuOrId menu, LPVOID param) {
    if (Hwnd()) return nullptr;  // one window per object
    const RECT* r = rect.p ? rect.p : &CWindow::rcDefault;
    int cx = r == &CWindow::rcDefault ? CW_USEDEFAULT : r->right - r->left;
    int cy = r == &CWindow::rcDefault ? CW_USEDEFAULT : r->bottom - r->top;
    m_bSubclassed = false;
    PrepareBinding();
    HWND h = ::CreateWindowExA(exStyle, className, name, style, r->left, r->top, cx, cy, parent, menu.h,
                               GetAppModule().GetModuleInstance(), param);
    // No member is touched after a refused creation (WM_CREATE answered -1): the window is gone
    // and OnFinalMessage may already have deleted this object.
    CancelBinding();
    return h;
}

// Passes on the message being handled, or answers 0 outside any message.
LRESULT CWindowImplCore::DefWindowProc() {
    const MSG* m = m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

LRESULT CWindowImplCore::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (m_bDialog) return 0;  // the dialog manager does default processing itself
    return ::CallWindowProcA(m_pfnSuperWindowProc, Hwnd(), uMsg, wParam, lParam);
}

BOOL CWindowImplCore::SubclassWindow(HWND hWnd) {
    // Refused when this object already has a window, the handle is dead, or another object owns
    // it.
    if (Hwnd() || !::IsWindow(hWnd) || ObjectOf(hWnd)) return FALSE;
    // Bound before the swap, so messages that reach our procedure right after it find the object.
    Bind(hWnd);
    WNDPROC old = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)GetWindowProc());
    // SetWindowLongPtrA answers 0 on failure, and the binding is undone then.
    if (!old) {
        ForgetObjectOf(hWnd, this);
        Hwnd() = nullptr;
        return FALSE;
    }
    m_pfnSuperWindowProc = old;
    m_bSubclassed = true;
    return TRUE;
}

HWND CWindowImplCore::UnsubclassWindow(BOOL force) {
    HWND h = Hwnd();
    if (!h || !m_bSubclassed) return nullptr;
    // Another procedure is on top of ours: without force the window stays subclassed, and with
    // force only our bookkeeping is dropped while its procedure chain stays as it is.
    if ((WNDPROC)::GetWindowLongPtrA(h, GWLP_WNDPROC) != GetWindowProc()) {
        if (!force) return nullptr;
    } else {
        ::SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)m_pfnSuperWindowProc);
    }
    ForgetObjectOf(h, this);
    m_bSubclassed = false;
    m_pfnSuperWindowProc = ::DefWindowProcA;
    Hwnd() = nullptr;
    return h;
}

void CWindowImplCore::AfterMessage(CWindowImplCore* p, const MSG* outer) {
    // outer is the message that was running when this one began, and it is null at the outermost
    // level.
    p->m_pCurrentMsg = outer;
    // The object lets go of its window only once the outermost message has returned.
    if (outer == nullptr && p->m_bDestroyed) {
        HWND h = p->Hwnd();
        p->m_bDestroyed = false;
        // Unbind runs first, so OnFinalMessage gets the old handle while Hwnd() is already null.
        // OnFinalMessage may delete the object, so nothing touches p after it.
        p->Unbind();
        p->OnFinalMessage(h);
    }
}

LRESULT CALLBACK CWindowImplCore::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Lookup order is the map, then the object that CreateBound parked on this thread. With
    // neither, the class's original or default procedure answers.
    CWindowImplCore* p = FromHandle(hWnd);
    if (!p) {
        p = t_pending;
        if (!p) return ::CallWindowProcA(SuperProcOfClass(hWnd), hWnd, uMsg, wParam, lParam);
        // Cleared at once, so a window created during this one's early messages doesn't take the
        // same object.
        t_pending = nullptr;
        p->Bind(hWnd);
    }
    // This MSG lives only for this call, and nested sends save and restore m_pCurrentMsg around
    // it.
    MSG msg = {hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    const MSG* outer = p->m_pCurrentMsg;
    p->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    BOOL handled = p->RouteMessage(hWnd, uMsg, wParam, lParam, result);
    // Unhandled messages go to the superclass procedure, or to DefWindowProcA.
    if (!handled) result = p->DefWindowProc(uMsg, wParam, lParam);
    // Set after default processing, so unbinding waits until AfterMessage sees the outermost
    // message finished.
    if (uMsg == WM_NCDESTROY) p->m_bDestroyed = true;
    AfterMessage(p, outer);
    return result;
}

INT_PTR CALLBACK CWindowImplCore::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowImplCore* p = FromHandle(hWnd);
    if (!p) {
        p = t_pendingDialog;
        // Dialogs with no object get FALSE, which leaves default handling to the dialog manager.
        if (!p) return FALSE;
        t_pendingDialog = nullptr;
        p->Bind(hWnd);
    }
    MSG msg = {hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    const MSG* outer = p->m_pCurrentMsg;
    p->m_pCurrentMsg = &msg;
    LRESULT result = 0;
    BOOL handled = p->RouteMessage(hWnd, uMsg, wParam, lParam, result);
    INT_PTR ret = FALSE;
    if (handled) {
        switch (uMsg) {
        // These answer through the procedure's return value, not DWLP_MSGRESULT.
        case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_INITDIALOG:
        case WM_QUERYDRAGICON: case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
            ret = (INT_PTR)result;
            break;
        default:
            // Other handled messages return TRUE with their result in DWLP_MSGRESULT, which is not
            // written on WM_NCDESTROY.
            if (uMsg != WM_NCDESTROY) ::SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, (LONG_PTR)result);
            ret = TRUE;
            break;
        }
    }
    else if (uMsg == WM_INITDIALOG)
        ret = TRUE;  // the dialog manager gives the first control the focus
    if (uMsg == WM_NCDESTROY) p->m_bDestroyed = true;
    AfterMessage(p, outer);
    return ret;
}

// ---- Reflection and forwarding -------------------------------------------------------------

static HWND NotifyingChild(HWND parent, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Finds the control that a parent notification is about, where null means none: a menu
    // command's WM_COMMAND, for example, has lParam 0.
    switch (uMsg) {
    case WM_COMMAND:
        return (HWND)lParam;
    case WM_NOTIFY:
        return lParam ? ((LPNMHDR)lParam)->hwndFrom : nullptr;
    case WM_PARENTNOTIFY:
        switch (LOWORD(wParam)) {
        case WM_CREATE: case WM_DESTROY: return (HWND)lParam;
        default: return ::GetDlgItem(parent, HIWORD(wParam));
        }
    case WM_DRAWITEM:
        // wParam is the control id, and 0 means a menu item, which has no window.
        return wParam ? ((LPDRAWITEMSTRUCT)lParam)->hwndItem : nullptr;
    case WM_MEASUREITEM:
        return wParam ? ::GetDlgItem(parent, ((LPMEASUREITEMSTRUCT)lParam)->CtlID) : nullptr;
    case WM_COMPAREITEM:
        return wParam ? ((LPCOMPAREITEMSTRUCT)lParam)->hwndItem : nullptr;
    case WM_DELETEITEM:
        return wParam ? ((LPDELETEITEMSTRUCT)lParam)->hwndItem : nullptr;
    case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_HSCROLL: case WM_VSCROLL:
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return (HWND)lParam;
    default:
        return nullptr;
    }
}

// Sends the notification to the control itself as OCM__BASE plus the message and returns the
// control's answer. When there is no such control, or it is this window, bHandled is cleared
// instead.
LRESULT CWindowImplCore::ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    HWND child = NotifyingChild(Hwnd(), uMsg, wParam, lParam);
    if (!child || child == Hwnd() || !::IsWindow(child)) {
        bHandled = FALSE;
        return 1;
    }
    return ::SendMessageA(child, OCM__BASE + uMsg, wParam, lParam);
}

// Passes parent notifications one level up unchanged and returns the parent's answer. For other
// messages, or with no parent, bHandled is cleared and 0 returned.
LRESULT CWindowImplCore::ForwardNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
    case WM_COMMAND: case WM_NOTIFY: case WM_PARENTNOTIFY: case WM_DRAWITEM: case WM_MEASUREITEM:
    case WM_COMPAREITEM: case WM_DELETEITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_HSCROLL:
    case WM_VSCROLL: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: {
        HWND parent = ::GetParent(Hwnd());
        if (parent) return ::SendMessageA(parent, uMsg, wParam, lParam);
        break;
    }
    default:
        break;
    }
    bHandled = FALSE;
    return 0;
}

// For a control that gets reflected messages without handling them, it strips OCM__BASE and lets
// DefWindowProcA answer. OCM_CTLCOLOREDIT, for example, becomes WM_CTLCOLOREDIT, so the parent's
// sender still gets the default result.
BOOL CWindowImplCore::DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                               LRESULT& lResult) {
    switch (uMsg) {
    case OCM_COMMAND: case OCM_NOTIFY: case OCM_PARENTNOTIFY: case OCM_DRAWITEM: case OCM_MEASUREITEM:
    case OCM_COMPAREITEM: case OCM_DELETEITEM: case OCM_VKEYTOITEM: case OCM_CHARTOITEM: case OCM_HSCROLL:
    case OCM_VSCROLL: case OCM_CTLCOLORBTN: case OCM_CTLCOLORDLG: case OCM_CTLCOLOREDIT: case OCM_CTLCOLORLISTBOX:
    case OCM_CTLCOLORMSGBOX: case OCM_CTLCOLORSCROLLBAR: case OCM_CTLCOLORSTATIC:
        lResult = ::DefWindowProcA(hWnd, uMsg - OCM__BASE, wParam, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}
