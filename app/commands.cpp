/*
 * Maps menu and toolbar command ids to a CommandAction (a kind, two integer arguments and an
 * optional title), and builds the addresses of outside web pages and fund-flow pages. Two tables
 * drive the page commands: kOutsidePages maps an id to a URL-table entry or a marker, and
 * kFundFlowPages maps an id to a format path and a title. GetCommandAction checks its switch
 * first, then the ranking range, then the two tables, so an id handled in the switch never reaches
 * them.
 */
#include "app/commands.h"

#include "app/login.h"
#include "app/urltable.h"
#include "base/seams.h"
#include "base/text.h"
#include "net/services.h"
#include "base/commandids.h"
#include "charts/realtimerules.h"
#include "store/records.h"

namespace {

// path is a format taking the market value (%d) and the escaped code (%s); title is carried in the
// action.
struct FundFlowPage {
    int id;
    const char* path;
    const char* title;
};
const FundFlowPage kFundFlowPages[] = {
    {ID_FUNDS_IN, "php/cashflow_in.5.php?m=%d&c=%s", "当日资金流入"},
    {ID_FUNDS_OUT, "php/cashflow_out.5.php?m=%d&c=%s", "当日资金流出"},
    {ID_FUNDS_IN_OUT, "php/cashflow_in_out.5.php?m=%d&c=%s", "当日资金流入流出"},
    {ID_FUNDS_NET_IN, "php/cashflow_real_in.5.php?m=%d&c=%s", "当日资金净流入"},
    {ID_FUNDS_SMALL_IN_OUT, "php/master_small_in_out.php?m=%d&c=%s", "散户资金流入流出"},
    {ID_FUNDS_SMALL_NET_IN, "php/master_small_real_in.php?m=%d&c=%s", "散户资金净流入"},
    {ID_FUNDS_MIDDLE_IN_OUT, "php/master_middle_in_out.php?m=%d&c=%s", "大户资金流入流出"},
    {ID_FUNDS_MIDDLE_NET_IN, "php/master_middle_real_in.php?m=%d&c=%s", "大户资金净流入"},
    {ID_FUNDS_LARGE_IN_OUT, "php/master_large_in_out.php?m=%d&c=%s", "主力资金流入流出"},
    {ID_FUNDS_LARGE_NET_IN, "php/master_large_real_in.php?m=%d&c=%s", "主力资金净流入"},
    {ID_FUNDS_DETAIL, "php/master_sml_real_in_out.php?m=%d&c=%s", "资金流入流出明细"},
    {ID_FUNDS_IN_OUT_5DAYS, "php/cashflow_in_out_5days.5.php?m=%d&c=%s", "5日资金流入流出"},
    {ID_FUNDS_IN_OUT_10DAYS, "php/cashflow_in_out_10days.5.php?m=%d&c=%s", "10日资金流入流出"},
    {ID_FUNDS_IN_OUT_20DAYS, "php/cashflow_in_out_20days.5.php?m=%d&c=%s", "20日资金流入流出"},
    {ID_FUNDS_IN_OUT_30DAYS, "php/cashflow_in_out_30days.5.php?m=%d&c=%s", "30日资金流入流出"},
};

// Linear scan; the first row with the id wins, and an unknown id gives null.
const FundFlowPage* FindFundFlow(int id) {
    for (const FundFlowPage& page : kFundFlowPages)
        if (page.id == id) return &page;
    return nullptr;
}

// Outside pages: URL table entry appended to the site root, or one of the two whole addresses.
enum : int { kPageSiteRoot = -1, kPageChat = -2 };
struct OutsidePage {
    int id;
    int entry;
};
const OutsidePage kOutsidePages[] = {
    {ID_PAGE_HOME, kPageSiteRoot},
    {ID_PAGE_TREND_FORECAST, kUrlTrendForecast},
    {ID_PAGE_TODAY_BULLS, kUrlTodayBulls},
    {ID_PAGE_MARKET_NEWS, kUrlMarketNews},
    {ID_PAGE_EXPERT_REVIEWS, kUrlExpertReviews},
    {ID_PAGE_HOT_TOPICS, kUrlHotTopics},
    {ID_PAGE_MAIN_FORCE, kUrlMainForce},
    {ID_PAGE_DATA_RESEARCH, kUrlDataResearch},
    {ID_PAGE_STOCK_BASICS, kUrlStockBasics},
    {ID_PAGE_HELP, kUrlHelp},
    {ID_PAGE_CONTACT, kUrlContact},
    {ID_PAGE_CHAT, kPageChat},
};

}  // namespace

CommandAction GetCommandAction(int id) {
    switch (id) {
    case ID_VIEW_REALTIME:
    case ID_VIEW_REALTIME_TOOL: return {cmdRealTimeMode, charts::rtChart, charts::rtOptionNone, nullptr};
    case ID_VIEW_GRAPH: return {cmdShowGraph, 0, 0, nullptr};
    case ID_VIEW_MINUTE_DETAIL: return {cmdRealTimeMode, charts::rtMinuteList, charts::rtOptionNone, nullptr};
    case ID_REALTIME_TICK_LIST: return {cmdRealTimeMode, charts::rtTickList, charts::rtOptionNone, nullptr};
    case ID_REALTIME_INDEX_LIST: return {cmdRealTimeMode, charts::rtIndexList, charts::rtOptionNone, nullptr};
    case ID_REALTIME_VOLUME_RATIO: return {cmdRealTimeMode, charts::rtChart, charts::rtOptionVolumeRatio, nullptr};
    case ID_REALTIME_STRENGTH: return {cmdRealTimeMode, charts::rtChart, charts::rtOptionStrength, nullptr};
    case ID_GRAPH_CANDLE: case ID_GRAPH_OHLC: case ID_GRAPH_TOWER:
        // ID_GRAPH_CANDLE gives option 1; each of the others gives its distance from it, plus one.
        return {cmdGraphOption, id - ID_GRAPH_CANDLE + 1, 0, nullptr};
    case ID_EXRIGHT_FORWARD: return {cmdDataMode, exrightForward, 0, nullptr};
    case ID_EXRIGHT_BACKWARD: return {cmdDataMode, exrightBackward, 0, nullptr};
    case ID_EXRIGHT_NONE: return {cmdDataMode, exrightNone, 0, nullptr};
    case ID_STATE_EVALUATION: return {cmdStateEvaluation, 0, 0, nullptr};
    case ID_TREND_EVALUATION: return {cmdTrendEvaluation, 0, 0, nullptr};
    case ID_COMPANY_INFO: return {cmdCompanyInfo, 0, 0, nullptr};
    case ID_SIGNAL_TOGGLE: return {cmdSignalToggle, 0, 0, nullptr};
    case ID_POOL_SMART_SHORT: case ID_POOL_CLASSIC_SHORT: case ID_POOL_SMART_SWING: case ID_POOL_CLASSIC_SWING:
        // ID_POOL_FIRST gives kind 1, which matches the numbering of StockPoolTitle.
        return {cmdStockPool, id - ID_POOL_FIRST + 1, 0, nullptr};
    case ID_ADD_TO_WATCHLIST: return {cmdAddToWatchList, 0, 0, nullptr};
    case ID_ANNOUNCEMENT: return {cmdAnnouncement, 0, 0, "最新公告"};
    default: break;
    }
    // A ranking passes its own command id as the argument, not an offset, as RunStatisticsDialog
    // expects.
    if (id >= ID_RANK_FIRST && id <= ID_RANK_LAST) return {cmdRanking, id, 0, nullptr};
    for (const OutsidePage& page : kOutsidePages)
        if (page.id == id) return {cmdOutsidePage, 0, 0, nullptr};
    // The fund-flow title rides along in the action; the URL needs the current stock, which
    // FundFlowUrl gets later.
    if (const FundFlowPage* page = FindFundFlow(id)) return {cmdFundFlowPage, 0, 0, page->title};
    return {cmdNone, 0, 0, nullptr};
}

std::string OutsidePageUrl(int id) {
    for (const OutsidePage& page : kOutsidePages) {
        if (page.id != id) continue;
        // Entries other than the two markers are paths appended to the site root.
        if (page.entry == kPageChat) return GetUrl(kUrlChat);
        if (page.entry == kPageSiteRoot) return GetSiteRoot();
        return GetSiteRoot() + GetUrl(page.entry);
    }
    return std::string();
}

bool OpenOutsidePage(int id) {
    std::string url = OutsidePageUrl(id);
    // An unknown id gives an empty URL, and false is returned without calling OpenWebPage.
    return !url.empty() && OpenWebPage(url.c_str());
}

std::string FundFlowUrl(int id, const std::string& dataHost, const std::string& code, bool shanghai) {
    const FundFlowPage* page = FindFundFlow(id);
    if (!page || dataHost.empty() || code.empty()) return std::string();
    // The code goes into a query: escaped like any other text from outside.
    return ServerRootUrlOf(dataHost) + StringPrintf(page->path, shanghai ? 18515 : 23123, EscapeUrlText(code).c_str());
}

std::string AnnouncementUrl(const std::string& siteRoot, const std::string& userName) {
    // The user name is escaped, so any character in it stays inside the u parameter; an empty name
    // gives "u=".
    return siteRoot + "tip/tip_action.php?u=" + EscapeUrlText(userName);
}
