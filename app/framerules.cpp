/*
 * Builds the frame's window-free rules from fixed tables: caption buttons, tool buttons, command
 * routing, indicator lookup, child rectangles and the restored window's place. A compile-time
 * check ties the indicator table's menu commands to the indicator command range. The only shared
 * state is the tool-button vector, built on first call, and each ReloginGate's busy count and
 * pending flag.
 */
#include "app/framerules.h"

#include <algorithm>

#include "analysis/techtable.h"
#include "app/urltable.h"
#include "base/commandids.h"

namespace {

// The x values here are replaced by CaptionMenuButtons; only the order counts, and the first entry
// ends up rightmost.
const CaptionButtonSpec kCaptionButtons[] = {
    {ID_CAPTION_SYSTEM, "系统(&S)", 0},   {ID_CAPTION_FUNCTION, "功能(&F)", 0}, {ID_CAPTION_EVALUATE, "诊股(&E)", 0},
    {ID_CAPTION_FUNDS, "资金(&E)", 0},    {ID_CAPTION_MAIN_FORCE, "主力(&M)", 0}, {ID_CAPTION_CHOOSE, "选股(&C)", 0},
    {ID_CAPTION_RANKING, "统计(&T)", 0},  {ID_CAPTION_NEWS, "资讯(&I)", 0},   {ID_CAPTION_HELP, "帮助(&H)", 0},
};

// Every menu command of the indicator table lies among the commands the frame hands on as
// indicator switches.
constexpr bool MenuCommandsRouted() {
    for (const BuiltInIndicator& row : kBuiltInIndicators)
        if (row.menuCommand != 0 && !IsIndicatorCommand(row.menuCommand)) return false;
    return true;
}
// A new indicator row whose menu command lies outside the indicator range stops the build.
static_assert(MenuCommandsRouted(), "an indicator's menu command must be routed as an indicator command");

}  // namespace

std::vector<CaptionButtonSpec> CaptionMenuButtons(int edition) {
    std::vector<CaptionButtonSpec> out;
    // Edition 1 gives eight buttons at 670, 600, … 180; other editions give nine at 740 down to
    // 180, so the leftmost button sits at 180 either way.
    int x = edition == 1 ? 670 : 740;
    for (CaptionButtonSpec b : kCaptionButtons) {
        if (edition == 1 && b.id == ID_CAPTION_MAIN_FORCE) continue;
        b.x = x;
        x -= 70;
        out.push_back(b);
    }
    return out;
}

int MainMenuResource(int edition) { return edition == 2 ? IDR_MAIN_MENU_EDITION2 : IDR_MAIN_MENU; }

int CaptionMenuIndex(int buttonId, int edition) {
    if (buttonId < ID_CAPTION_FIRST || buttonId > ID_CAPTION_LAST) return -1;
    // Edition 1's menu has no pop-up for the main-force button: the later pop-ups sit one earlier.
    if (edition == 1 && buttonId == ID_CAPTION_MAIN_FORCE) return -1;
    // Edition 1 skips the main-force pop-up, so a later button's index drops by one. For example,
    // ID_CAPTION_FIRST+6 gives index 5 in edition 1 and 6 otherwise.
    if (edition == 1 && buttonId > ID_CAPTION_MAIN_FORCE) return buttonId - ID_CAPTION_FIRST - 1;
    return buttonId - ID_CAPTION_FIRST;
}

const char* FrameCaption(int edition) { return LoginCaptionForEdition(edition); }

const std::vector<ToolButtonSpec>& ToolButtons() {
    static const std::vector<ToolButtonSpec> buttons = {
        {ID_VIEW_GRAPH, "技术分析", "kline.png"},
        {ID_VIEW_REALTIME_TOOL, "即时分析", "realtime.png"},
        {ID_STATE_EVALUATION, "形态诊断", "shape.png"},
        {ID_TREND_EVALUATION, "走势诊断", "trend.png"},
        {ID_POOL_SMART_SHORT, "智能短线股票池", "pool.png"},
        {ID_SIGNAL_TOGGLE, "经典买卖点", "buypoint.png"},
        {ID_TOGGLE_PANE, "自选股管理", "stockowner.png"},
        {ID_VIEW_MINUTE_DETAIL, "分钟明细", "minute.png"},
    };
    return buttons;
}

FrameCommand RouteFrameCommand(int id) {
    // The apply page sits in the panel's range but is the frame's.
    if (id == ID_OPEN_APPLY_PAGE) return frameCmdApplyPage;
    if (IsPanelCommand(id)) return frameCmdForward;
    if (IsIndicatorCommand(id)) return frameCmdIndicator;
    switch (id) {
    case ID_APP_REGISTER: return frameCmdRegister;
    case ID_APP_EXIT: return frameCmdExit;
    case ID_TOGGLE_PANE: return frameCmdTogglePane;
    case ID_APP_ABOUT: return frameCmdAbout;
    case ID_APP_RELOGIN: return frameCmdRelogin;
    case ID_DOWNLOAD_GROUPS: return frameCmdDownloadGroups;
    default: return frameCmdNone;
    }
}

int IndicatorForCommand(int id) {
    // Rows without a menu command hold 0, so id 0 would otherwise match such a row and return its
    // indicator.
    if (id == 0) return 0;
    for (const BuiltInIndicator& row : kBuiltInIndicators)
        if (row.menuCommand == id) return row.id;
    return 0;
}

std::string ApplyPageUrl(const std::string& siteRoot) { return siteRoot + "apply"; }
std::string RegisterPageUrl(const std::string& siteRoot) {
    return siteRoot + "member/index_do.php?fmdo=user&dopost=regnew";
}

FrameLayout ComputeFrameLayout(const FrameBox& c, int barHeight, int statusHeight, int tickerHeight,
                               bool sideVisible) {
    // When the bars are taller than the client area, top is pulled down to bottom so no height
    // goes negative.
    auto clampTop = [](int top, int bottom) { return top > bottom ? bottom : top; };
    FrameLayout l;
    l.sideVisible = sideVisible;
    int y = c.top + barHeight;
    l.commandBar = {c.left, c.top, c.right, y};
    // The status and ticker bars start at x 0 rather than c.left.
    l.statusBar = {0, c.bottom - statusHeight, c.right, c.bottom};
    l.tickerBar = {0, c.bottom - statusHeight - tickerHeight, c.right, c.bottom - statusHeight};
    int bottom = c.bottom - statusHeight - tickerHeight;
    int top = clampTop(y, bottom);
    int left = c.left;
    if (sideVisible) {
        l.sidePanel = {0, top, kSidePanelWidth, bottom < top ? top : bottom};
        left = c.left + kSidePanelWidth;
    } else {
        l.sidePanel = {0, 0, 0, 0};
    }
    // For a client bottom of 100 with bar 30, status 50 and ticker 40: bottom is 10, top is
    // clamped from 30 to 10, and the content is 0 high.
    l.content = {left, top, c.right < left ? left : c.right, bottom < top ? top : bottom};
    return l;
}

FrameBox FrameOpenRect(const FrameBox& workArea) { return workArea; }

FrameBox FrameRestoredRect(const FrameBox& workArea) {
    // Centred as the window centring does, but never above or left of the work area.
    const int left = std::max(workArea.left, workArea.left + (workArea.Width() - kFrameRestoredWidth) / 2);
    const int top = std::max(workArea.top, workArea.top + (workArea.Height() - kFrameRestoredHeight) / 2);
    return {left, top, left + kFrameRestoredWidth, top + kFrameRestoredHeight};
}

// Visible with code 0 (menu) gives hidden; visible with code 1000 gives shown; hidden always gives
// shown.
bool SidePanelShownAfterToggle(bool visible, unsigned notifyCode) { return !(visible && notifyCode < 1000); }

bool ReloginGate::Request() {
    // While a modal dialog or menu runs, the request is remembered and refused; Leave reports it
    // later.
    if (m_busy > 0) {
        m_pending = true;
        return false;
    }
    m_pending = false;
    return true;
}

bool ReloginGate::Leave() {
    // The guard keeps the count from going below zero. The pending flag is cleared so a due
    // relogin is reported only once.
    if (m_busy > 0) --m_busy;
    if (m_busy == 0 && m_pending) {
        m_pending = false;
        return true;
    }
    return false;
}
