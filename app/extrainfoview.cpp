/*
 * Drives the side panel's two pages: a watch list kept in a file and a tree of sector categories,
 * groups and member stocks taken from the group downloader. It joins a message processor for key,
 * wheel, add-to-watch and sectors-changed messages, and sends open-code and panel-command messages
 * back through it. The window can be created later from stored parameters, so a stock added before
 * the panel is first shown still reaches the list and the file. Tree items carry pointers to
 * entries in m_treeCodes, which point into the downloader's list snapshot held in m_treeList; both
 * are replaced only by a rebuild. Group members are inserted only when their group is first
 * expanded.
 */
#include "app/extrainfoview.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/appdialogs.h"
#include "base/seams.h"
#include "base/commandids.h"
#include "skin/skinbitmap.h"
#include "store/database.h"
#include "store/groups.h"
#include "store/stockcode.h"
#include "store/storeenv.h"

CExtraInfoView::CExtraInfoView() = default;

// Undoes the registration made in RegisterNotifySink, so the processor holds no pointer to a
// destroyed acceptor.
CExtraInfoView::~CExtraInfoView() {
    if (m_processor) m_processor->RemoveAcceptor(this);
}

// Registers for all four ids, and always returns 1. A null processor registers nothing but still
// replaces m_processor, which turns Send into a no-op.
int CExtraInfoView::RegisterNotifySink(CMessageProcessor* processor) {
    if (processor) {
        for (int id : {kAppMsgKey, kAppMsgWheel, kAppMsgAddToWatch, kAppMsgSectorsChanged})
            processor->AddAcceptor(id, this);
    }
    m_processor = processor;
    return 1;
}

// Only stored here; EnsureWindow creates the window from these values on first need.
void CExtraInfoView::SetCreateParams(HWND parent, const RECT& rect, UINT id) {
    m_createParent = parent;
    m_createRect = rect;
    m_createId = id;
}

// The window is created without WS_VISIBLE, so a lazy creation does not show the panel. It returns
// false while the stored parent is missing or has already gone.
bool CExtraInfoView::EnsureWindow() {
    if (m_hWnd) return true;
    if (!m_createParent || !::IsWindow(m_createParent)) return false;
    return Create(m_createParent, m_createRect, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, m_createId) !=
           nullptr;
}

// Only add-to-watch (wParam code, lParam name) and sectors-changed act here. Key and wheel ids are
// accepted and ignored, and every id returns 1.
int CExtraInfoView::OnPanelMessage(int id, intptr_t wParam, intptr_t lParam) {
    if (id == kAppMsgAddToWatch)
        AddStock(reinterpret_cast<const char*>(wParam), reinterpret_cast<const char*>(lParam));
    else if (id == kAppMsgSectorsChanged)
        FillBlockTree();
    return 1;
}

void CExtraInfoView::Send(int id, intptr_t wParam, intptr_t lParam) {
    if (m_processor) m_processor->SendMessage(id, wParam, lParam);
}

LRESULT CExtraInfoView::OnCreate(LPCREATESTRUCTA) {
    CRect client;
    GetClientRect(&client);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    CSkinBitmap tabs, row;
    tabs.LoadSkinFile("Tabs.png");
    row.LoadSkinFile("TabRow.png");
    m_tabs.SetBackgroundImages(tabs.Detach(), row.Detach());
    m_tabs.AddItem(kExtraListPageId, "自选股");
    m_tabs.AddItem(kExtraTreePageId, "板块信息");
    m_tabs.Create(m_hWnd, client, nullptr, style);
    CreateSkinCloseButton(m_close, m_hWnd, style, kExtraCloseId);
    // Returning -1 makes the window creation fail as a whole.
    if (!m_list.Create(m_hWnd, client, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, kExtraListId)) return -1;
    m_list.DeleteAllItems();
    m_list.AddColumn("股票代码", 90);
    m_list.AddColumn("股票名称", 90);
    // The tree is made without WS_VISIBLE, so the list is the page shown first.
    m_tree = ::CreateWindowExA(0, WC_TREEVIEWA, nullptr,
                               WS_CHILD | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_DISABLEDRAGDROP |
                                   TVS_SHOWSELALWAYS | TVS_TRACKSELECT | TVS_INFOTIP,
                               client.left, client.top, client.Width(), client.Height(), m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kExtraTreeId)),
                               ::GetModuleHandleA(nullptr), nullptr);
    // Needs m_tree to exist already; runs before the watch list is loaded.
    FillTreeHere();
    // A path already set before creation is kept.
    if (m_watchPath.empty()) m_watchPath = GetProgramFolder() + DataFilePath(dataFileWatchList);
    // Loading writes nothing back; every later change is written at once.
    m_watch.reset(new WatchList(m_watchPath));
    m_watch->LoadStockList(m_watchPath.c_str());
    // Relies on m_watch, which is set just above.
    ShowRows();
    return 0;
}

void CExtraInfoView::OnDestroy() {
    // Every change was written when made: only one the file did not take is tried again. A file
    // the panel could not read is not set aside and replaced when the user changed nothing.
    if (m_watch && !m_watch->LastSaveOk()) m_watch->SaveStockList(m_watchPath.c_str());
    // The items are deleted before the entries their data points at are freed.
    if (m_tree) {
        ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        m_treeCodes.clear();
        m_tree = nullptr;
    }
}

void CExtraInfoView::OnSize(UINT, CSize) { Layout(); }

void CExtraInfoView::OnPaint(HDC given) {
    PaintGivenOrOwn(m_hWnd, given, [this](HDC dc) {
        // The window clips its children: the fill reaches only the uncovered strips.
        CRect client;
        GetClientRect(&client);
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    });
}

// The tab strip's height sets the top of the page. The close button sits at the right of the
// strip, vertically centred in it, and the strip stops 2 pixels short of it. Example: client width
// 300, button 20×16, strip 24 high gives right = 278, button y = 4, strip width 278, page top 26.
void CExtraInfoView::Layout() {
    CRect client;
    GetClientRect(&client);
    int top = 0, right = client.right;
    if (m_tabs.IsWindow()) {
        CRect tabs, button;
        m_tabs.GetWindowRect(&tabs);
        top = tabs.Height();
        if (m_close.IsWindow()) {
            m_close.GetWindowRect(&button);
            right = client.right - button.Width() - 2;
            m_close.SetWindowPos(nullptr, right, (top - button.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        m_tabs.SetWindowPos(nullptr, 0, 0, right > 0 ? right : 0, top, SWP_NOZORDER | SWP_NOACTIVATE);
        client.top = top + 2;
    }
    // Only the visible page is moved; the other is placed when ShowListPage shows it and calls
    // Layout.
    HWND page = m_list.IsWindowVisible() ? m_list.m_hWnd : (m_tree && ::IsWindowVisible(m_tree) ? m_tree : nullptr);
    if (page) ::MoveWindow(page, client.left, client.top, client.Width(), client.Height(), TRUE);
}

// ID_TOGGLE_PANE selects the list page; any other command selects the tree page. It always returns
// 1.
int CExtraInfoView::ShowListPage(UINT command) {
    bool list = command == ID_TOGGLE_PANE;
    if (m_tabs.IsWindow()) m_tabs.SelectItemById(list ? kExtraListPageId : kExtraTreePageId, true);
    m_list.ShowWindow(list ? SW_SHOW : SW_HIDE);
    if (m_tree) ::ShowWindow(m_tree, list ? SW_HIDE : SW_SHOW);
    Layout();
    return 1;
}

// Every key-down is answered TRUE, after Delete removes the selected rows; all other messages get
// FALSE.
BOOL CExtraInfoView::PreTranslateMessage(MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    if (msg->wParam == VK_DELETE) DeleteSelected();
    return TRUE;
}

void CExtraInfoView::ShowRows() {
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_watch->GetCount(); ++i) {
        const WatchListRow& row = m_watch->GetRow(i);
        int at = m_list.AddItem(row.code);
        if (at < 0) continue;
        m_list.SetItemText(at, 1, row.name);
        // The market stored in the item data lets StoredRow match the shown row to its file row
        // even after sorting.
        m_list.SetItemData(at, static_cast<DWORD>(row.market));
    }
    // The refill comes in the file's order: a list the user sorted stays sorted.
    const CSkinListModel& model = m_list.Model();
    // The model keeps the sort column by id; FindColumn turns it into a position, and 1 or 2 pick
    // ascending or descending.
    const int position = model.GetSortColumn() >= 0 ? model.FindColumn(model.GetSortColumn()) : -1;
    if (position >= 0) m_list.SortColumn(position, model.IsSortAscending() ? 1 : 2);
}

int CExtraInfoView::AddStock(const char* code, const char* name) {
    // A stock given before the panel was first shown still lands in the list and the file.
    EnsureWindow();
    // Only a result of 1 from the watch list adds a row here; any other result leaves the list and
    // the file as they were.
    if (!m_watch || m_watch->AddStock(code, name) != 1) return 0;
    SayIfNotSaved();
    // The new stock is the watch list's last row; it is appended to the shown list unsorted.
    const WatchListRow& row = m_watch->GetRow(m_watch->GetCount() - 1);
    int at = m_list.AddItem(row.code);
    if (at >= 0) {
        m_list.SetItemText(at, 1, row.name);
        m_list.SetItemData(at, static_cast<DWORD>(row.market));
    }
    return 1;
}

// Maps a shown row to its index in the watch list by matching code and market, and returns the
// first match. It gives -1 for an out-of-range row, missing item data or no match.
int CExtraInfoView::StoredRow(int shown) const {
    if (!m_watch || shown < 0 || shown >= m_list.GetItemCount()) return -1;
    const std::string code = m_list.GetItemText(shown, 0);
    DWORD market = 0;
    if (!m_list.GetItemData(shown, &market)) return -1;
    for (size_t i = 0; i < m_watch->GetCount(); ++i) {
        const WatchListRow& row = m_watch->GetRow(i);
        if (row.code == code && DWORD(row.market) == market) return int(i);
    }
    return -1;
}

void CExtraInfoView::DeleteSelected() {
    // Works only on the list page, so a Delete key on the tree page removes nothing.
    if (!m_watch || !m_list.IsWindowVisible()) return;
    std::vector<int> rows;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (m_list.IsSelected(i) && StoredRow(i) >= 0) rows.push_back(StoredRow(i));
    // All selected rows go to DeleteRows in a single call.
    if (rows.empty() || !m_watch->DeleteRows(rows)) return;
    // The view stays where the user scrolled it, the rows below the deleted ones moved up: a
    // refill alone would show the first row again.
    const int top = m_list.Model().GetVPos();
    ShowRows();
    m_list.UpdateScrollInfo(CSkinListImpl::kScrollVertical, top);
    m_list.Invalidate();
    SayIfNotSaved();
}

void CExtraInfoView::SayIfNotSaved() {
    // The change holds only until the program ends: the user must know now, not find it gone.
    if (m_watch && !m_watch->LastSaveOk())
        ShowMessageBox(m_hWnd, m_watch->GetSaveMessage().c_str(), "提示", MB_OK | MB_ICONINFORMATION);
}

void CExtraInfoView::OpenListStock(int row) {
    if (!m_processor || !m_watch) return;
    // A row with no match passes -1; an empty open code sends nothing.
    std::string code = m_watch->GetOpenCode(StoredRow(row));
    if (!code.empty()) Send(kAppMsgOpenCode, reinterpret_cast<intptr_t>(code.c_str()), 0);
}

LRESULT CExtraInfoView::OnListNotify(LPNMHDR hdr) {
    const SkinListNotify* n = reinterpret_cast<const SkinListNotify*>(hdr);
    int code = static_cast<int>(hdr->code);
    // Selection changes, single clicks and double clicks all open the row's stock.
    if (code == kListNotifySelChanged || code == kListNotifyClick || code == kListNotifyDblClick) {
        OpenListStock(n->row);
    } else if (code == kListNotifyRightClick) {
        // The chosen item comes back as WM_COMMAND to this window and is handled in OnCommand.
        HMENU menu = ::CreatePopupMenu();
        ::AppendMenuA(menu, MF_STRING, kExtraDeleteId, "删除");
        ::AppendMenuA(menu, MF_STRING, ID_ADD_TO_WATCHLIST, kAddToWatchText);
        POINT pt;
        ::GetCursorPos(&pt);
        ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
        ::DestroyMenu(menu);
    }
    return 0;
}

LRESULT CExtraInfoView::OnTreeNotify(LPNMHDR hdr) {
    if (!m_tree) return 0;
    // Members are inserted on a group's first expansion only; category items carry no entry, so
    // they are skipped.
    if (hdr->code == static_cast<UINT>(TVN_ITEMEXPANDINGA) || hdr->code == static_cast<UINT>(TVN_ITEMEXPANDINGW)) {
        // The A and W records agree up to the item's handle and data.
        const NMTREEVIEWA* nm = reinterpret_cast<const NMTREEVIEWA*>(hdr);
        TreeEntry* entry = reinterpret_cast<TreeEntry*>(nm->itemNew.lParam);
        if ((nm->action & TVE_EXPAND) && entry && !entry->filled) FillGroup(nm->itemNew.hItem, *entry);
        return 0;
    }
    // A double click opens the caret item's stock; groups and categories have empty codes and send
    // nothing.
    if (hdr->code != static_cast<UINT>(NM_DBLCLK)) return 0;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageA(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return 0;
    TVITEMA tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv)) && tv.lParam) {
        const TreeEntry* entry = reinterpret_cast<const TreeEntry*>(tv.lParam);
        if (!entry->code.empty()) Send(kAppMsgOpenCode, reinterpret_cast<intptr_t>(entry->code.c_str()), 0);
    }
    return 0;
}

void CExtraInfoView::OnContextMenu(HWND from, CPoint at) {
    if (!m_tree || from != m_tree) {
        SetMsgHandled(FALSE);
        return;
    }
    HTREEITEM item = nullptr;
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: the selected item, the menu at its text.
        item = reinterpret_cast<HTREEITEM>(::SendMessageA(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        RECT cell = {};
        std::memcpy(&cell, &item, sizeof item);  // the item goes in where its rectangle comes out
        if (!item || !::SendMessageA(m_tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&cell))) return;
        // The menu opens at the bottom-left of the item's text, converted to screen coordinates.
        at = CPoint(cell.left, cell.bottom);
        ::ClientToScreen(m_tree, &at);
    } else {
        // The stock under the cursor becomes the selection, which the menu's command adds: not a
        // stock selected earlier elsewhere in the tree.
        TVHITTESTINFO hit = {};
        hit.pt = at;
        ::ScreenToClient(m_tree, &hit.pt);
        item = reinterpret_cast<HTREEITEM>(::SendMessageA(m_tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // Only a hit on the item itself counts; a click on blank space or indentation opens no
        // menu.
        if (!item || !(hit.flags & TVHT_ONITEM)) return;
        ::SendMessageA(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    }
    TVITEMA tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv)) || !tv.lParam) return;
    if (reinterpret_cast<const TreeEntry*>(tv.lParam)->code.empty()) return;  // a category or a group
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING, kExtraTreeAddId, kAddToWatchText);
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void CExtraInfoView::OnCommand(UINT, int id, HWND) {
    if (id == kExtraListPageId) {
        ShowListPage(ID_TOGGLE_PANE);
    } else if (id == kExtraTreePageId) {
        ShowListPage(0);
    } else if (id == kExtraCloseId) {
        // The parent gets a WM_SIZE so it lays itself out again without the hidden panel.
        ShowWindow(SW_HIDE);
        ::SendMessageA(GetParent(), WM_SIZE, 0, 0);
    } else if (id == kExtraDeleteId) {
        DeleteSelected();
    } else if (id == kExtraTreeAddId && m_tree) {
        HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageA(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        TVITEMA tv = {};
        std::vector<char> text(256);
        // A name that fills the buffer may have been cut short, so the buffer is doubled and the
        // text read again. Example: a 255-byte name in 256 bytes gives 255 + 1 = 256, which is not
        // below 256, so it is re-read with 512.
        for (;;) {
            tv.mask = TVIF_PARAM | TVIF_TEXT;
            tv.hItem = item;
            tv.pszText = text.data();
            tv.cchTextMax = static_cast<int>(text.size());
            if (!item || !::SendMessageA(m_tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return;
            if (strlen(text.data()) + 1 < text.size()) break;
            text.resize(text.size() * 2);
        }
        const TreeEntry* entry = reinterpret_cast<const TreeEntry*>(tv.lParam);
        if (entry && !entry->code.empty()) AddStock(entry->code.c_str(), text.data());
    } else if (IsPanelCommand(id)) {
        Send(kAppMsgCommand, id, 0);
    }
}

void CExtraInfoView::FillBlockTree() {
    if (!m_hWnd || !::IsWindow(m_hWnd)) return;
    // Sector downloads end on a worker: the tree and its texts belong to the window's thread. The
    // worker only posts, so it never waits for a thread that may be waiting for it; one posted
    // rebuild serves every request made before it runs.
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
        // If the post fails, the flag is cleared so a later request can post again.
        if (!m_fillPosted.exchange(true) && !::PostMessageA(m_hWnd, kFillTreeMessage, 0, 0)) m_fillPosted = false;
    } else {
        FillTreeHere();
    }
}

LRESULT CExtraInfoView::OnFillTree(UINT, WPARAM, LPARAM) {
    // The flag is cleared before the rebuild, so a request that arrives during the rebuild posts
    // another one.
    m_fillPosted = false;
    FillTreeHere();
    return 0;
}

namespace {

// cChildren counts only with TVIF_CHILDREN; that gives groups an expand button before they have
// any items.
HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, const std::string& text, LPARAM data, bool hasChildren) {
    TVINSERTSTRUCTA ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | (hasChildren ? TVIF_CHILDREN : 0);
    ins.item.pszText = const_cast<char*>(text.c_str());
    ins.item.lParam = data;
    ins.item.cChildren = 1;
    return reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

}  // namespace

void CExtraInfoView::FillTreeHere() {
    if (!m_tree) return;
    ::SendMessageA(m_tree, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    m_treeCodes.clear();
    // The downloader's snapshots: category -> members in reading order, and where each group
    // starts in them. Members before a category's first group are not shown.
    CGroupDownloader* groups = GetGroupDownloader();
    std::shared_ptr<const CGroupDownloader::GroupIndex> index;
    // Cleared first, so a missing downloader or failed fetch leaves an empty tree. m_treeList then
    // stays held, which keeps alive the member vectors that the group entries point into.
    m_treeList.reset();
    if (groups) {
        groups->GetGroupList(m_treeList);
        groups->GetGroupMembers(index);
    }
    if (m_treeList && index) {
        for (const auto& category : *m_treeList) {
            // The category item is inserted even when the index has no groups for it; it then
            // stays childless.
            HTREEITEM root = InsertTreeItem(m_tree, TVI_ROOT, category.first, 0, false);
            auto starts = index->find(category.first);
            if (!root || starts == index->end()) continue;
            const std::vector<CGroupDownloader::Member>& members = category.second;
            for (auto at = starts->second.begin(); at != starts->second.end(); ++at) {
                auto next = std::next(at);
                // Each group runs from its start to the next group's start, or to the end of the
                // members. Negative starts count as 0. Example: starts 0 and 3 over 5 members give
                // 0–3 and 3–5. Empty or reversed ranges get no item.
                const size_t first = size_t(std::max(0, at->first));
                const size_t last = next == starts->second.end() ? members.size() : size_t(std::max(0, next->first));
                if (first >= std::min(last, members.size())) continue;
                m_treeCodes.emplace_back(new TreeEntry);
                TreeEntry& group = *m_treeCodes.back();
                group.members = &members;
                group.first = first;
                group.last = std::min(last, members.size());
                group.filled = false;
                InsertTreeItem(m_tree, root, at->second, reinterpret_cast<LPARAM>(&group), true);
            }
        }
    }
    ::SendMessageA(m_tree, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_tree, nullptr, TRUE);
}

void CExtraInfoView::FillGroup(HTREEITEM item, TreeEntry& group) {
    // Marked filled first, so a later expansion inserts no duplicate members.
    group.filled = true;
    ::SendMessageA(m_tree, WM_SETREDRAW, FALSE, 0);
    for (size_t i = group.first; i < group.last; ++i) {
        const CGroupDownloader::Member& member = (*group.members)[i];
        m_treeCodes.emplace_back(new TreeEntry);
        // The item shows the member's name; the entry keeps its code for opening and adding.
        m_treeCodes.back()->code = member.first;
        InsertTreeItem(m_tree, item, member.second, reinterpret_cast<LPARAM>(m_treeCodes.back().get()), false);
    }
    ::SendMessageA(m_tree, WM_SETREDRAW, TRUE, 0);
}
