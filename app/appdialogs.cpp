/*
 * Pops up the one-item watch-list menu at the cursor and blocks until it closes; the menu is
 * destroyed whether or not an item was chosen.
 */
#include "app/appdialogs.h"

#include "base/commandids.h"

void TrackAddToWatchMenu(HWND owner, bool enabled) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    ::AppendMenuA(menu, MF_STRING | (enabled ? 0 : MF_GRAYED), ID_ADD_TO_WATCHLIST, kAddToWatchText);
    POINT pt;
    ::GetCursorPos(&pt);
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, owner, nullptr);
    ::DestroyMenu(menu);
}
