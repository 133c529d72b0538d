/*
 * Turns the items of each opening popup menu into owner-drawn items, measures and draws them
 * itself, and gives them back their own type and text when the menu closes. OnInitMenuPopup keeps
 * one record per converted item, owned by m_records, and stores the record's address as the item's
 * data. OnMeasureItem, OnDrawItem and RestoreAll act only on data that Find locates among those
 * records, so items belonging to other code pass through untouched. The close notification in
 * OnMenuSelect runs RestoreAll, which empties both the menu stack and the records. The font is
 * created lazily and shared by measuring and drawing.
 */
#include "skin/skinmenu.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "skin/skinbitmap.h"
#include "skin/skinctl.h"

namespace {
// Where DrawItem writes an item's texts, which MeasureItem leaves room for: the label starts this
// far right of the icon's width, the accelerator ends this far left of the item's right edge.
constexpr int kMenuLabelIndent = 14;
constexpr int kMenuAccelMargin = 12;
}  // namespace

// If the dc's current font already has the wanted weight, nothing is created or selected and the
// destructor does nothing. Otherwise a copy with that weight is selected for the object's
// lifetime.
FontWeightSelector::FontWeightSelector(HDC dc, bool bold) : m_dc(dc) {
    const LONG wanted = bold ? FW_BOLD : FW_NORMAL;
    LOGFONTA lf;
    HGDIOBJ current = dc ? ::GetCurrentObject(dc, OBJ_FONT) : nullptr;
    // Fewer bytes than a full LOGFONTA means the font could not be described, so the dc is left
    // alone.
    if (!current || ::GetObjectA(current, sizeof(lf), &lf) != sizeof(lf) || lf.lfWeight == wanted) return;
    lf.lfWeight = wanted;
    m_copy = CreateGbkFont(lf);
    if (m_copy) m_old = ::SelectObject(dc, m_copy);
}

FontWeightSelector::~FontWeightSelector() {
    // The old font is put back before the copy is deleted, so the copy is no longer selected into
    // the dc when it goes.
    if (m_old) ::SelectObject(m_dc, m_old);
    if (m_copy) ::DeleteObject(m_copy);
}

// Gives m_logFont defined content before InitMenuFont has run.
CSkinMenuCore::CSkinMenuCore() { std::memset(&m_logFont, 0, sizeof(m_logFont)); }

CSkinMenuCore::~CSkinMenuCore() = default;

// Uses the given font if there is one, else the system's menu font, else a fixed face with a
// character height of 12 pixels.
void CSkinMenuCore::InitMenuFont(const LOGFONTA* lf) {
    LOGFONTA f;
    if (lf) f = *lf;
    else if (!GetMenuLogFont(&f)) {
        std::memset(&f, 0, sizeof(f));
        // A negative height asks GDI for that character height in pixels.
        f.lfHeight = -12;
        lstrcpynA(f.lfFaceName, "宋体", LF_FACESIZE);
    }
    // m_logFont is read back from the created font, so it describes what GDI actually made.
    m_font.Attach(CreateGbkFont(f));
    ::GetObjectA(m_font, sizeof(m_logFont), &m_logFont);
    // A tab as narrow as 3 pixels would glue the accelerator to the label.
    CDibCanvas c(1, 1);
    // A 1x1 canvas gives a dc to measure with, without needing any window.
    HGDIOBJ old = ::SelectObject(c.dc(), m_font);
    SIZE tab = {0, 0}, x = {0, 0};
    ::GetTextExtentPoint32A(c.dc(), "\t", 1, &tab);
    ::GetTextExtentPoint32A(c.dc(), "x", 1, &x);
    // For example, a tab measuring 0 pixels sets m_extraWidth to the width of "x", which
    // MeasureItem passes to MenuItemWidth.
    m_extraWidth = tab.cx <= 3 ? x.cx : 0;
    ::SelectObject(c.dc(), old);
}

// Maps a few fixed command ids to an image index; every other id gives -1.
int CSkinMenuCore::GetImageIndex(UINT id) {
    switch (id) {
    case 57632: return 20;
    case 57634: return 4;
    case 57635: return 3;
    case 57637: return 5;
    case 57643: return 17;
    default: return -1;
    }
}

// The base is the highlight colour or the button face colour, depending on the role. It is
// unpacked from HSL into bytes, changed by the role's rule, and packed back with h in the low
// byte, l in the next and s above.
COLORREF CSkinMenuCore::MenuColorOf(MenuColor role) {
    COLORREF base = ::GetSysColor(MenuColorFromHighlight(role) ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    DWORD hsl = RgbToHsl(base);
    HslBytes c = {(int)(hsl & 0xFF), (int)((hsl >> 16) & 0xFF), (int)((hsl >> 8) & 0xFF)};
    c = ApplyMenuColorRule(role, c);
    return HslToRgb((DWORD)(c.h & 0xFF) | ((DWORD)(c.l & 0xFF) << 8) | ((DWORD)(c.s & 0xFF) << 16));
}

// A linear scan that compares addresses, so data that is zero or not one of the live records is
// never dereferenced.
MenuItemRecord* CSkinMenuCore::Find(ULONG_PTR data) const {
    if (!data) return nullptr;
    for (const auto& r : m_records)
        if ((ULONG_PTR)r.get() == data) return r.get();
    return nullptr;
}

LRESULT CSkinMenuCore::OnInitMenuPopup(UINT, WPARAM wParam, LPARAM lParam) {
    HMENU menu = (HMENU)wParam;
    // A non-zero high word marks the window's system menu.
    if (HIWORD(lParam) || !::IsMenu(menu)) {  // the system menu stays as it is
        SetMsgHandled(FALSE);
        return 0;
    }
    if (m_font.IsNull()) InitMenuFont();
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOA info;
        std::memset(&info, 0, sizeof(info));
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_DATA | MIIM_STRING;
        // Items that are already owner-drawn are skipped, including ones converted earlier in the
        // same session, so no item is recorded twice.
        if (!::GetMenuItemInfoA(menu, i, TRUE, &info) || (info.fType & MFT_OWNERDRAW)) continue;
        // The length first: a long text is kept whole.
        std::string text;
        // The first call reported the length without the terminator; the buffer and cch are both
        // raised by one so the second call gets the text whole.
        if (info.cch > 0 && !(info.fType & MFT_SEPARATOR)) {
            text.assign(info.cch + 1, '\0');
            info.dwTypeData = &text[0];
            info.cch += 1;
            if (!::GetMenuItemInfoA(menu, i, TRUE, &info)) continue;
            // Trims the string back to where the terminator was written.
            text.resize(std::strlen(text.c_str()));
        }
        std::unique_ptr<MenuItemRecord> rec;
        try {
            rec.reset(new MenuItemRecord);
        } catch (...) {
            LogCaughtException("CSkinMenuCore::OnInitMenuPopup", text.c_str());
            continue;  // the item stays a normal one
        }
        rec->text = text;
        // Keeps the item's own flags and adds only the owner-draw bit, which RestoreAll removes
        // again.
        rec->type = info.fType | MFT_OWNERDRAW;
        rec->state = info.fState;
        rec->image = GetImageIndex(info.wID);
        MENUITEMINFOA set;
        std::memset(&set, 0, sizeof(set));
        set.cbSize = sizeof(set);
        set.fMask = MIIM_FTYPE | MIIM_DATA;
        set.fType = rec->type;
        set.dwItemData = (ULONG_PTR)rec.get();
        // The record is kept only when the menu accepted it; otherwise rec frees it, and the item
        // still holds its old data.
        if (::SetMenuItemInfoA(menu, i, TRUE, &set)) m_records.push_back(std::move(rec));
    }
    // The menu is pushed even when none of its items was converted; RestoreAll skips menus that no
    // longer exist.
    m_stack.push_back(menu);
    return 0;
}

// For each item whose data is a known record, puts back the recorded type without owner-draw, the
// saved text for non-separators, and zero data.
void CSkinMenuCore::RestoreAll() {
    for (HMENU menu : m_stack) {
        if (!::IsMenu(menu)) continue;
        int count = ::GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            MENUITEMINFOA info;
            std::memset(&info, 0, sizeof(info));
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE | MIIM_DATA;
            if (!::GetMenuItemInfoA(menu, i, TRUE, &info)) continue;
            MenuItemRecord* rec = Find(info.dwItemData);
            if (!rec) continue;
            MENUITEMINFOA set;
            std::memset(&set, 0, sizeof(set));
            set.cbSize = sizeof(set);
            set.fMask = MIIM_FTYPE | MIIM_DATA;
            set.fType = rec->type & ~(UINT)MFT_OWNERDRAW;
            if (!(set.fType & MFT_SEPARATOR)) {
                set.fMask |= MIIM_STRING;
                set.dwTypeData = const_cast<char*>(rec->text.c_str());
                set.cch = (UINT)rec->text.size();
            }
            // Zero data makes Find ignore this item from now on.
            set.dwItemData = 0;
            ::SetMenuItemInfoA(menu, i, TRUE, &set);
        }
    }
    m_stack.clear();
    // Every record goes, also those of menus destroyed while open.
    m_records.clear();
}

LRESULT CSkinMenuCore::OnMenuSelect(UINT, WPARAM wParam, LPARAM lParam) {
    // A 0xFFFF high word together with a null menu is the form this message takes when the menu
    // closes. The message is still passed on.
    if (HIWORD(wParam) == 0xFFFF && lParam == 0) RestoreAll();
    SetMsgHandled(FALSE);
    return 0;
}

void CSkinMenuCore::OnDrawItem(UINT, LPDRAWITEMSTRUCT dis) {
    // Non-menu items, and menu items that no record matches, are left to the default handling.
    if (!dis || dis->CtlType != ODT_MENU || !Find(dis->itemData)) {
        SetMsgHandled(FALSE);
        return;
    }
    DrawItem(dis);
}

void CSkinMenuCore::OnMeasureItem(UINT, LPMEASUREITEMSTRUCT mis) {
    if (!mis || mis->CtlType != ODT_MENU || !Find(mis->itemData)) {
        SetMsgHandled(FALSE);
        return;
    }
    MeasureItem(mis);
}

void CSkinMenuCore::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    MenuItemRecord* rec = Find(mis->itemData);
    if (!rec) return;
    if (m_font.IsNull()) InitMenuFont();
    if (rec->type & MFT_SEPARATOR) {
        // A separator is half a menu bar high and asks for no width.
        mis->itemHeight = ::GetSystemMetrics(SM_CYMENU) / 2;
        mis->itemWidth = 0;
        return;
    }
    CDibCanvas c(1, 1);
    CFont bold;
    HFONT use = m_font;
    // The default item is measured with a font 200 weight units heavier (400 becomes 600), because
    // DrawItem draws it bold.
    if (rec->state & MFS_DEFAULT) {
        LOGFONTA lf = m_logFont;
        lf.lfWeight += 200;
        bold.Attach(CreateGbkFont(lf));
        use = bold;
    }
    HGDIOBJ old = ::SelectObject(c.dc(), use);
    auto textWidth = [&](const std::string& text, UINT format) {
        RECT r = {0, 0, 0, 0};
        ::DrawTextA(c.dc(), text.c_str(), (int)text.size(), &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | format);
        return (int)(r.right - r.left);
    };
    int width = MenuItemWidth(textWidth(rec->text, DT_EXPANDTABS), m_extraWidth, m_buttonWidth,
                              ::GetSystemMetrics(SM_CXMENUCHECK));
    // DrawItem puts the accelerator flush right, apart from the label: a label ending just before
    // a tab stop leaves the expanded tab no width, and the two would touch.
    std::string label, accel;
    SplitMenuText(rec->text, &label, &accel);
    if (!accel.empty()) {
        const int kGap = 16;
        // For example, with an image width of 20, a label of 60 and an accelerator of 40, the
        // result is at least 20 + 14 + 60 + 16 + 40 + 12 = 162.
        width = std::max(width, m_imageWidth + kMenuLabelIndent + textWidth(label, 0) + kGap + textWidth(accel, 0) +
                                    kMenuAccelMargin);
    }
    ::SelectObject(c.dc(), old);
    // The height comes from the menu font's height through MenuItemHeight, the same for every
    // non-separator item.
    mis->itemHeight = (UINT)MenuItemHeight(m_logFont.lfHeight);
    mis->itemWidth = (UINT)width;
}

void CSkinMenuCore::DrawItem(LPDRAWITEMSTRUCT dis) {
    MenuItemRecord* rec = Find(dis->itemData);
    if (!rec) return;
    if (m_font.IsNull()) InitMenuFont();
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const bool disabled = (dis->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    const bool checked = (dis->itemState & ODS_CHECKED) != 0;
    // The item counts as default if either the draw state or the state recorded at conversion says
    // so.
    const bool isDefault = (dis->itemState & ODS_DEFAULT) != 0 || (rec->state & MFS_DEFAULT);
    // RestoreDC at the end undoes the pens, brushes, colours and modes set while drawing.
    const int saved = ::SaveDC(dc);
    CDCHandle out(dc);
    const int band = r.left + m_imageWidth + 6;
    // A disabled item is drawn unselected even while the mouse is over it.
    if (!selected || disabled) {
        RECT b = {r.left, r.top, band, r.bottom}, t = {band, r.top, r.right, r.bottom};
        out.FillSolidRect(&b, MenuColorOf(MenuColor::IconBand));
        out.FillSolidRect(&t, MenuColorOf(MenuColor::TextArea));
    } else {
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_HIGHLIGHT));
        CBrush brush;
        brush.CreateSolidBrush(MenuColorOf(MenuColor::SelectionFill));
        // Rectangle outlines the item with the pen and fills it with the brush; both are
        // deselected when this scope ends.
        CSelectObject sp(dc, pen), sb(dc, brush);
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    if (rec->type & MFT_SEPARATOR) {
        // The separator is an etched line at mid-height, running from the icon column to the right
        // edge.
        RECT line = {band, r.top + (r.bottom - r.top) / 2, r.right, r.bottom};
        ::DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    } else {
        std::string label, accel;
        SplitMenuText(rec->text, &label, &accel);
        ::SelectObject(dc, m_font);
        {
            FontWeightSelector weight(dc, isDefault);  // the default item is bold
            ::SetTextColor(dc, disabled ? MenuColorOf(MenuColor::DisabledText) : ::GetSysColor(COLOR_MENUTEXT));
            ::SetBkMode(dc, TRANSPARENT);
            RECT lr = {r.left + m_imageWidth + kMenuLabelIndent, r.top, r.right, r.bottom};
            ::DrawTextA(dc, label.c_str(), (int)label.size(), &lr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            if (!accel.empty()) {
                // The accelerator ends kMenuAccelMargin short of the right edge, matching the room
                // MeasureItem left for it.
                RECT ar = {r.left, r.top, r.right - kMenuAccelMargin, r.bottom};
                ::DrawTextA(dc, accel.c_str(), (int)accel.size(), &ar, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            }
        }
        ::SelectObject(dc, ::GetStockObject(SYSTEM_FONT));
    }
    if (checked) {
        // The check box fill depends on the state: disabled first, then selected, then any other.
        COLORREF fill = disabled ? MenuColorOf(MenuColor::CheckDisabled)
                        : selected ? MenuColorOf(MenuColor::CheckSelected)
                                   : MenuColorOf(MenuColor::CheckOther);
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_HIGHLIGHT));
        CBrush brush;
        brush.CreateSolidBrush(fill);
        {
            CSelectObject sp(dc, pen), sb(dc, brush);
            ::Rectangle(dc, r.left + 1, r.top + 1, r.left + m_buttonWidth - 2, r.bottom - 1);
        }
        HBITMAP tick = ::LoadBitmapA(nullptr, MAKEINTRESOURCEA(32760));  // OBM_CHECK
        // The tick is loaded on every draw, drawn at a fixed 5,3 offset on the box fill, and
        // deleted afterwards.
        if (tick) {
            BITMAP bm = {};
            ::GetObjectA(tick, sizeof(bm), &bm);
            COLORREF oldBk = ::SetBkColor(dc, fill);
            ::DrawStateA(dc, nullptr, nullptr, (LPARAM)tick, 0, r.left + 5, r.top + 3, bm.bmWidth, bm.bmHeight, DST_BITMAP);
            ::SetBkColor(dc, oldBk);
            ::DeleteObject(tick);
        }
    }
    ::RestoreDC(dc, saved);
}
