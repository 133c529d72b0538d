/*
 * Shows the about box: the build number, a hyperlink to the site root and, when a skin picture of
 * a usable size loads, that picture as the whole client area, with the box resized to it and its
 * controls shifted to match. OnInitDialog makes the choice, and m_background, m_width and m_height
 * carry it to Paint, OnCtlColorStatic and FitToBackground. Without a picture the box keeps its
 * resource size, shows every child and paints the button-face colour.
 */
#include "app/aboutdlg.h"

#include <cstdio>
#include <vector>

#include "app/appdialogs.h"
#include "app/urltable.h"
#include "base/win32util.h"
#include "skin/skinmanager.h"

// The dialog owns the bitmap LoadPngResource returned; it is freed here and before each reload in
// OnInitDialog.
CAboutDlg::~CAboutDlg() {
    if (m_background) ::DeleteObject(m_background);
}

BOOL CAboutDlg::OnInitDialog(HWND, LPARAM) {
    char version[32];
    std::snprintf(version, sizeof(version), "%d", kProgramVersion);

    std::string site = GetSiteRoot();
    m_link.SetHyperLink(site.c_str());
    m_link.SetLabel(site.c_str());
    m_link.SetExtendedStyle(HLINK_NOTOOLTIP);  // before it takes over: no tooltip is made
    m_link.SubclassWindow(GetDlgItem(IDC_ABOUT_URL));
    m_link.SetLabel(site.c_str());  // the control's own text too

    // The skin is looked up only while no path is stored; a path already set, by an earlier call,
    // is reused as it stands.
    if (m_backgroundPath.empty()) {
        LoadSkin();
        m_backgroundPath = GetSkinFilePath("about.png");
    }
    // Freed first, so a second WM_INITDIALOG replaces the earlier bitmap rather than dropping its
    // handle.
    if (m_background) ::DeleteObject(m_background);
    m_background = LoadPngResource(m_backgroundPath.c_str(), nullptr);
    m_width = m_height = 0;
    if (m_background) {
        BITMAP bm = {};
        ::GetObjectA(m_background, sizeof(bm), &bm);
        m_width = bm.bmWidth;
        // A negative height (rows stored top-down) is taken as its magnitude, so the size checks
        // below see the rows shown.
        m_height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
        // A picture of the wrong size (a dot, or one larger than the screen) would leave the box
        // with its button out of sight: the box then keeps its own size, as without a picture.
        RECT client, fit = {0, 0, m_width, m_height}, work;
        GetClientRect(&client);
        ::AdjustWindowRectEx(&fit, GetStyle(), FALSE, GetExStyle());
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // The picture is checked against the client area and against the work area with the frame
        // added. Example: in a 400x300 client, a 150x300 picture fails because 150 < 200 and is
        // dropped, so the box stays as without one.
        if (m_width < client.right / 2 || m_height < client.bottom / 2 ||
            fit.right - fit.left > work.right - work.left || fit.bottom - fit.top > work.bottom - work.top) {
            ::DeleteObject(m_background);
            m_background = nullptr;
            m_width = m_height = 0;
        }
    }
    // Only a picture that passed the checks makes the link white and resizes the box.
    if (m_width > 0 && m_height > 0) {
        // White over the picture, as the other lines are.
        m_link.SetColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(220, 220, 220));
        FitToBackground();
    } else {
        // Without a picture every child is made visible here; with one, FitToBackground moves the
        // children but does not change whether they are shown.
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            ::ShowWindow(child, SW_SHOW);
    }
    SetDlgItemText(IDC_ABOUT_BUILDNO, version);
    CenterWindow(GetParent());
    return TRUE;
}

// Makes the client area exactly the picture's size, centres the box on the desktop, then moves the
// children and the OK button, in that order.
void CAboutDlg::FitToBackground() {
    CRect old;
    GetWindowRect(&old);
    RECT fit = {0, 0, m_width, m_height};
    ::AdjustWindowRectEx(&fit, GetStyle(), FALSE, GetExStyle());
    int width = fit.right - fit.left, height = fit.bottom - fit.top;
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow(::GetDesktopWindow());
    // dy is the growth of the whole window. Example: old height 250 and new 340 move every child
    // 90 pixels down. A smaller picture gives a negative dy and moves them up.
    int dy = height - old.Height();
    // The handles are gathered before any child moves, so the walk over the child list and the
    // moves stay apart.
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (HWND child : children) {
        CRect r;
        ::GetWindowRect(child, &r);
        // Converts both corners to the dialog's client coordinates, which SetWindowPos expects for
        // a child.
        ScreenToClient(&r);
        ::SetWindowPos(child, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // OK is placed last, after the shift, so its final place comes only from the picture: centred
    // on fit.right and 20 pixels above fit.bottom. These are frame-adjusted values, so the borders
    // are included.
    CWindow ok = GetDlgItem(IDOK);
    CRect b;
    ok.GetWindowRect(&b);
    int bw = b.Width(), bh = b.Height();
    ok.SetWindowPos(nullptr, (fit.right - bw) / 2, fit.bottom - bh - 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without a usable picture the whole client area gets the button face. With one, the picture is
// copied at its own size through a memory DC. The old object is selected back before DeleteDC, so
// m_background is no longer selected into that DC.
void CAboutDlg::Paint(HDC dc) {
    if (!m_background || m_width <= 0 || m_height <= 0) {
        CRect client;
        GetClientRect(&client);
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, m_background);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, 0, 0, m_width, m_height, mem, 0, 0, m_width, m_height, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

// A DC passed with the message is drawn on directly. Otherwise CPaintDC begins and ends the paint,
// which validates the update region.
void CAboutDlg::OnPaint(HDC given) {
    if (given) {
        Paint(given);
        return;
    }
    CPaintDC dc(m_hWnd);
    Paint(dc.m_hDC);
}

BOOL CAboutDlg::OnEraseBkgnd(HDC) { return TRUE; }  // the picture covers it all

// With a picture, the statics draw white text with no background and return the hollow brush, so
// the picture shows through. Without one, the message is left unhandled and the default colouring
// applies.
HBRUSH CAboutDlg::OnCtlColorStatic(HDC dc, HWND) {
    if (!m_background) {  // plain statics on the window's own background
        SetMsgHandled(FALSE);
        return nullptr;
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

// Without an owner the active window is used, so the box still has a window to disable while it is
// open.
void RunAboutDialog(HWND owner) {
    CAboutDlg dlg;
    dlg.DoModal(owner ? owner : ::GetActiveWindow());
}
