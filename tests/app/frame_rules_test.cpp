// The main frame's window-free rules: caption menu buttons and their pop-ups, command routing,
// the indicator of each menu command, the children's places, the side panel toggle and when a
// relogin may close the frame.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "analysis/techtable.h"
#include "app/framerules.h"
#include "app/urltable.h"
#include "app/refresh.h"
#include "base/commandids.h"
#include "test_files.h"

namespace {

// Edition 1 has eight caption buttons whose x steps down by 70 from 670 to 180 (670 − 7 × 70 =
// 180), with the ids in that order and 2006 left out.
TEST(CaptionButtons, EditionOneHasEightFrom670AndNoMainForceMenu) {
    std::vector<CaptionButtonSpec> one = CaptionMenuButtons(1);
    ASSERT_EQ(one.size(), 8u);
    const int ids[] = {2002, 2003, 2004, 2005, 2007, 2008, 2009, 2010};
    const int xs[] = {670, 600, 530, 460, 390, 320, 250, 180};
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].id, ids[i]);
        EXPECT_EQ(one[i].x, xs[i]);
    }
    EXPECT_STREQ(one[0].label, "系统(&S)");
    EXPECT_STREQ(one[7].label, "帮助(&H)");
    // Editions 2 and 3 add 2006 as a ninth button at index 4. The first button moves right to 740
    // so that the last still lands at 180: 740 − 8 × 70 = 180.
    for (int edition : {2, 3}) {
        std::vector<CaptionButtonSpec> nine = CaptionMenuButtons(edition);
        ASSERT_EQ(nine.size(), 9u);
        EXPECT_EQ(nine.front().x, 740);
        EXPECT_EQ(nine.back().x, 180);
        EXPECT_EQ(nine[4].id, 2006);
        EXPECT_STREQ(nine[4].label, "主力(&M)");
    }
}

// CaptionMenuIndex gives the position of a button's pop-up in that edition's main menu, or −1 when
// the edition has no such pop-up.
TEST(CaptionButtons, EachButtonOpensItsOwnPopup) {
    struct Case {
        int id, edition, index;
    } cases[] = {
        {2002, 1, 0}, {2005, 1, 3}, {2007, 1, 4}, {2010, 1, 7}, {2006, 1, -1},  // 201: no "主力"
        {2002, 2, 0}, {2006, 2, 4}, {2007, 2, 5}, {2010, 2, 8},                  // 214
        {2001, 1, -1}, {2011, 2, -1}, {4030, 1, -1},
    };
    // Because edition 1 lacks 2006, 2007 is pop-up 4 there but pop-up 5 in edition 2. Ids outside
    // the caption buttons, such as 2001, 2011 and 4030, give −1.
    for (const Case& c : cases) EXPECT_EQ(CaptionMenuIndex(c.id, c.edition), c.index) << c.id << " ed " << c.edition;
    // Edition 3 shares edition 1's menu resource 201, while edition 2 has 214 of its own. The
    // captions still differ for all three editions.
    EXPECT_EQ(MainMenuResource(1), 201);
    EXPECT_EQ(MainMenuResource(2), 214);
    EXPECT_EQ(MainMenuResource(3), 201);
    EXPECT_STREQ(FrameCaption(1), "Quorvel股票分析系统 - 经典版");
    EXPECT_STREQ(FrameCaption(2), "Quorvel股票分析系统 - 智能版");
    EXPECT_STREQ(FrameCaption(3), "Quorvel股票分析系统 - 机构版");
    // The frame and the login dialog carry one caption for every edition, an unknown one included.
    for (int edition : {0, 1, 2, 3, 4}) EXPECT_STREQ(FrameCaption(edition), LoginCaptionForEdition(edition)) << edition;
}

// Each row pairs an id with the route RouteFrameCommand must give. The rows include the first and
// last id of each range and the ids just outside them: 3999 and 5001 around the forward range,
// 5999 and 7001 around the indicator range, which fall to frameCmdNone.
TEST(FrameCommands, RoutedByIdInTheirOrder) {
    struct Case {
        int id;
        FrameCommand route;
    } cases[] = {
        {4038, frameCmdApplyPage}, {4000, frameCmdForward},   {4001, frameCmdForward},
        {4037, frameCmdForward},   {5000, frameCmdForward},   {3999, frameCmdNone},
        {5001, frameCmdNone},      {5999, frameCmdNone},      {6000, frameCmdIndicator},
        {6051, frameCmdIndicator}, {7000, frameCmdIndicator}, {7001, frameCmdNone},
        {32775, frameCmdRegister}, {32783, frameCmdExit},     {32801, frameCmdTogglePane},
        {32818, frameCmdAbout},    {32822, frameCmdRelogin},  {32846, frameCmdDownloadGroups},
        {32984, frameCmdNone},     {0, frameCmdNone},
    };
    for (const Case& c : cases) EXPECT_EQ(RouteFrameCommand(c.id), c.route) << c.id;
    // Both page URLs are the site root followed by a fixed path, so a root ending in '/' gives
    // exactly one slash.
    EXPECT_EQ(ApplyPageUrl("http://h/"), "http://h/apply");
    EXPECT_EQ(RegisterPageUrl("http://h/"), "http://h/member/index_do.php?fmdo=user&dopost=regnew");
}

// Each id from 6001 to 6050 must map to a positive indicator. The set catches any indicator two
// commands share, because insert's second member is false on a repeat.
TEST(FrameCommands, EveryIndicatorCommandHasItsOwnIndicator) {
    std::set<int> indicators;
    for (int id = 6001; id <= 6050; ++id) {
        int indicator = IndicatorForCommand(id);
        EXPECT_GT(indicator, 0) << id;
        EXPECT_TRUE(indicators.insert(indicator).second) << id << " repeats " << indicator;
    }
    struct Case {
        int id, indicator;
    } cases[] = {{6001, 9},  {6006, 49}, {6014, 8},  {6017, 1},  {6023, 7},  {6025, 12}, {6033, 26},
                 {6009, 27}, {6043, 43}, {6047, 51}, {6050, 54}, {6015, 55}, {6016, 56}, {6000, 0},
                 {6051, 0},  {7000, 0},  {32984, 0}, {4025, 0}};
    // 6000 and 6051 route as indicator commands, yet IndicatorForCommand gives them 0, as it does
    // for ids outside the range.
    for (const Case& c : cases) EXPECT_EQ(IndicatorForCommand(c.id), c.indicator) << c.id;
}

// The frame's menu script holds one item per menu command of the indicator table, titled with
// the row's short name or name, and no indicator command the table does not know.
TEST(FrameCommands, MenuScriptMatchesTheIndicatorTable) {
    const std::string script = velmora_test::ReadTestFile(std::string(VELMORA_TEST_SOURCE_DIR) + "/resources/frame.rc");
    ASSERT_FALSE(script.empty());
    std::map<int, std::set<std::string>> titles;  // by command; the script repeats its pop-up per menu
    // The script names its commands; their numbers stand in the command header.
    std::map<std::string, int> numbers;
    // Only lines reading "#define NAME number" fill the map. A line whose third word is not an
    // integer fails the extraction and is skipped.
    std::istringstream header(
        velmora_test::ReadTestFile(std::string(VELMORA_TEST_SOURCE_DIR) + "/base/commandids.h"));
    for (std::string line; std::getline(header, line);) {
        std::istringstream words(line);
        std::string define, name;
        int number = 0;
        if (words >> define >> name >> number && define == "#define") numbers[name] = number;
    }
    // Checks that the text parse agrees with the compiled constant before the map is trusted for
    // the script's names.
    ASSERT_EQ(numbers["ID_INDICATOR_MACD"], ID_INDICATOR_MACD);
    const std::string item = "MENUITEM \"";
    // Each match is searched again from at + 1, so the loop moves past the MENUITEM it just
    // handled instead of finding it again.
    for (size_t at = script.find(item); at != std::string::npos; at = script.find(item, at + 1)) {
        const size_t open = at + item.size(), close = script.find('"', open);
        ASSERT_NE(close, std::string::npos);
        // The command follows the first comma after the title's closing quote. Up to 64 characters
        // are read from there, and the first word is cut at any comma, space or line end.
        std::istringstream after(script.substr(script.find(',', close) + 1, 64));
        std::string token;
        after >> token;
        token = token.substr(0, token.find_first_of(", \r\n"));
        // A numeric token is used as it stands. A name the header lacks reads 0 from the map's
        // default, and 0 routes to frameCmdNone, so that item is dropped.
        const int command = std::isdigit(static_cast<unsigned char>(token[0])) ? std::atoi(token.c_str()) : numbers[token];
        // Titles are kept as a set, so a pop-up the script repeats under several menus counts
        // once, while two different titles for one command make a set of two.
        if (RouteFrameCommand(command) == frameCmdIndicator) titles[command].insert(script.substr(open, close - open));
    }
    size_t commands = 0;
    for (const BuiltInIndicator& row : kBuiltInIndicators) {
        // Table rows whose menuCommand is 0 have no menu item and are not counted.
        if (row.menuCommand == 0) continue;
        ++commands;
        EXPECT_EQ(IndicatorForCommand(row.menuCommand), row.id);
        ASSERT_EQ(titles[row.menuCommand].size(), 1u) << row.menuCommand;
        const std::string& title = *titles[row.menuCommand].begin();
        EXPECT_TRUE(title == row.shortName || title == row.name) << row.menuCommand;
    }
    // Equal sizes mean the script has no indicator command beyond those the table lists.
    EXPECT_EQ(titles.size(), commands);
}

// The routers tell commands apart by number alone. Every named command keeps the number it had
// and reaches the router that number reached before it had a name.
FrameCommand RouteByNumber(int id) {
    // 4038 lies inside the 4000–5000 forward range, so it must be tested before that range or it
    // would route as frameCmdForward.
    if (id == 4038) return frameCmdApplyPage;
    if (id >= 4000 && id <= 5000) return frameCmdForward;
    if (id >= 6000 && id <= 7000) return frameCmdIndicator;
    switch (id) {
    case 32775: return frameCmdRegister;
    case 32783: return frameCmdExit;
    case 32801: return frameCmdTogglePane;
    case 32818: return frameCmdAbout;
    case 32822: return frameCmdRelogin;
    case 32846: return frameCmdDownloadGroups;
    default: return frameCmdNone;
    }
}

// Each named constant is compared with its literal number, and every router is checked to treat
// the name exactly as it treats that number.
TEST(CommandIds, EachNameKeepsItsNumberAndItsRouter) {
    struct Named {
        int id, number;
    } named[] = {
        {ID_PANEL_FIRST, 4000}, {ID_PANEL_LAST, 5000}, {ID_VIEW_REALTIME, 4000},
        {ID_VIEW_GRAPH, 4001}, {ID_VIEW_MINUTE_DETAIL, 4002}, {ID_VIEW_REALTIME_TOOL, 4003},
        {ID_REALTIME_TICK_LIST, 4004}, {ID_REALTIME_INDEX_LIST, 4005},
        {ID_REALTIME_VOLUME_RATIO, 4006}, {ID_REALTIME_STRENGTH, 4007}, {ID_GRAPH_CANDLE, 4008},
        {ID_GRAPH_OHLC, 4009}, {ID_GRAPH_TOWER, 4010}, {ID_EXRIGHT_FORWARD, 4011},
        {ID_EXRIGHT_BACKWARD, 4012}, {ID_EXRIGHT_NONE, 4013}, {ID_COMPANY_INFO, 4033},
        {ID_STATE_EVALUATION, 4014}, {ID_TREND_EVALUATION, 4015}, {ID_POOL_SMART_SHORT, 4040},
        {ID_POOL_CLASSIC_SHORT, 4041}, {ID_POOL_SMART_SWING, 4042}, {ID_POOL_CLASSIC_SWING, 4043},
        {ID_RANK_RISE_RUN, 4045}, {ID_RANK_FALL_RUN, 4046}, {ID_RANK_GAIN_TOP, 4047},
        {ID_RANK_LOSS_TOP, 4048}, {ID_RANK_PRICE_TOP, 4049}, {ID_RANK_PRICE_BOTTOM, 4050},
        {ID_RANK_VOLUME_TOP, 4051}, {ID_RANK_VOLUME_BOTTOM, 4052}, {ID_RANK_AMOUNT_TOP, 4053},
        {ID_RANK_AMOUNT_BOTTOM, 4054}, {ID_RANK_RATIO_TOP, 4055}, {ID_RANK_RATIO_BOTTOM, 4056},
        {ID_SIGNAL_TOGGLE, 4037}, {ID_OPEN_APPLY_PAGE, 4038}, {ID_ADD_TO_WATCHLIST, 4044},
        {ID_ANNOUNCEMENT, 4080}, {ID_PAGE_HOME, 4018}, {ID_PAGE_TREND_FORECAST, 4019},
        {ID_PAGE_TODAY_BULLS, 4020}, {ID_PAGE_MARKET_NEWS, 4021}, {ID_PAGE_EXPERT_REVIEWS, 4022},
        {ID_PAGE_HOT_TOPICS, 4023}, {ID_PAGE_MAIN_FORCE, 4024}, {ID_PAGE_DATA_RESEARCH, 4025},
        {ID_PAGE_STOCK_BASICS, 4026}, {ID_PAGE_HELP, 4034}, {ID_PAGE_CONTACT, 4035},
        {ID_PAGE_CHAT, 4036}, {ID_FUNDS_IN, 4057}, {ID_FUNDS_OUT, 4058}, {ID_FUNDS_IN_OUT, 4059},
        {ID_FUNDS_NET_IN, 4060}, {ID_FUNDS_SMALL_IN_OUT, 4063}, {ID_FUNDS_SMALL_NET_IN, 4064},
        {ID_FUNDS_MIDDLE_IN_OUT, 4067}, {ID_FUNDS_MIDDLE_NET_IN, 4068},
        {ID_FUNDS_LARGE_IN_OUT, 4071}, {ID_FUNDS_LARGE_NET_IN, 4072}, {ID_FUNDS_DETAIL, 4073},
        {ID_FUNDS_IN_OUT_5DAYS, 4074}, {ID_FUNDS_IN_OUT_10DAYS, 4075},
        {ID_FUNDS_IN_OUT_20DAYS, 4076}, {ID_FUNDS_IN_OUT_30DAYS, 4077}, {ID_INDICATOR_FIRST, 6000},
        {ID_INDICATOR_LAST, 7000}, {ID_INDICATOR_MACD, 6001}, {ID_INDICATOR_DMI, 6002},
        {ID_INDICATOR_CR, 6003}, {ID_INDICATOR_VR, 6004}, {ID_INDICATOR_OBV, 6005},
        {ID_INDICATOR_ASI, 6006}, {ID_INDICATOR_EMV, 6007}, {ID_INDICATOR_RSI, 6008},
        {ID_INDICATOR_KDJ, 6009}, {ID_INDICATOR_CCI, 6010}, {ID_INDICATOR_ROC, 6011},
        {ID_INDICATOR_MTM, 6012}, {ID_INDICATOR_PSY, 6013}, {ID_INDICATOR_VOVU, 6014},
        {ID_INDICATOR_GOLD_SWING, 6015}, {ID_INDICATOR_LONG_SHORT, 6016}, {ID_INDICATOR_MA, 6017},
        {ID_INDICATOR_BBI, 6018}, {ID_INDICATOR_BOLL, 6019}, {ID_INDICATOR_PV, 6020},
        {ID_INDICATOR_SAR, 6021}, {ID_INDICATOR_DJ, 6022}, {ID_INDICATOR_CW, 6023},
        {ID_INDICATOR_MIKE, 6024}, {ID_INDICATOR_VOLUME, 6025}, {ID_INDICATOR_NVI, 6026},
        {ID_INDICATOR_PVI, 6027}, {ID_INDICATOR_VROC, 6028}, {ID_INDICATOR_MOBV, 6029},
        {ID_INDICATOR_MFI, 6030}, {ID_INDICATOR_VMACD, 6031}, {ID_INDICATOR_WVAD, 6032},
        {ID_INDICATOR_CI, 6033}, {ID_INDICATOR_AD, 6034}, {ID_INDICATOR_NVRSI, 6035},
        {ID_INDICATOR_VRSI, 6036}, {ID_INDICATOR_R, 6037}, {ID_INDICATOR_BIAS, 6038},
        {ID_INDICATOR_CV, 6039}, {ID_INDICATOR_ARBR, 6040}, {ID_INDICATOR_OSC, 6041},
        {ID_INDICATOR_UOS, 6042}, {ID_INDICATOR_KST, 6043}, {ID_INDICATOR_DPO, 6044},
        {ID_INDICATOR_BIAS36, 6045}, {ID_INDICATOR_MAOSC, 6046}, {ID_INDICATOR_CYO, 6047},
        {ID_INDICATOR_DCYO, 6048}, {ID_INDICATOR_HSL, 6049}, {ID_INDICATOR_DPER, 6050},
        {ID_APP_REGISTER, 32775}, {ID_APP_EXIT, 32783}, {ID_TOGGLE_PANE, 32801},
        {ID_APP_ABOUT, 32818}, {ID_APP_RELOGIN, 32822}, {ID_DOWNLOAD_GROUPS, 32846},
    };
    for (const Named& c : named) {
        EXPECT_EQ(c.id, c.number);
        EXPECT_EQ(RouteFrameCommand(c.id), RouteByNumber(c.number)) << c.number;
        // Both range tests are inclusive at both ends, matching the 4000–5000 and 6000–7000 ranges
        // of RouteByNumber.
        EXPECT_EQ(IsPanelCommand(c.id), c.number >= 4000 && c.number <= 5000) << c.number;
        EXPECT_EQ(IsIndicatorCommand(c.id), c.number >= 6000 && c.number <= 7000) << c.number;
    }
    // The ranges' edges and their neighbours.
    for (int id : {3999, 4000, 4038, 5000, 5001, 5999, 6000, 7000, 7001, 32822})
        EXPECT_EQ(RouteFrameCommand(id), RouteByNumber(id)) << id;
    EXPECT_EQ(ID_APP_RELOGIN, 32822);
    EXPECT_EQ(IDR_CHART_MENU, 213);
    EXPECT_EQ(IDR_VIEW_MENU, 215);
    EXPECT_EQ(IDR_MAINFRAME, 128);
    EXPECT_EQ(MainMenuResource(1), IDR_MAIN_MENU);
    EXPECT_EQ(MainMenuResource(2), IDR_MAIN_MENU_EDITION2);
    EXPECT_EQ(IDR_MAIN_MENU, 201);
    EXPECT_EQ(IDR_MAIN_MENU_EDITION2, 214);
}

TEST(FrameCommands, ToolButtonsInTheirOrder) {
    const std::vector<ToolButtonSpec>& b = ToolButtons();
    ASSERT_EQ(b.size(), 8u);
    // The toggle-pane command 32801 is the seventh button. Its label and image, checked below, are
    // those of watch-list management.
    const int ids[] = {4001, 4003, 4014, 4015, 4040, 4037, 32801, 4002};
    for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i].id, ids[i]);
    EXPECT_STREQ(b[6].label, "自选股管理");
    EXPECT_STREQ(b[6].image, "stockowner.png");
}

// In a 1000 × 700 client area, the 40-high command bar sits on top and the 22-high status bar at
// the bottom (678–700). The 26-high ticker sits just above the status bar (652–678), and the
// content fills rows 40 to 652.
TEST(FrameLayoutRules, BarsStackAndTheSidePanelIs210Wide) {
    FrameBox client = {0, 0, 1000, 700};
    FrameLayout hidden = ComputeFrameLayout(client, 40, 22, 26, false);
    EXPECT_EQ(hidden.commandBar.top, 0);
    EXPECT_EQ(hidden.commandBar.bottom, 40);
    EXPECT_EQ(hidden.commandBar.Width(), 1000);
    EXPECT_EQ(hidden.statusBar.top, 678);
    EXPECT_EQ(hidden.statusBar.bottom, 700);
    EXPECT_EQ(hidden.tickerBar.top, 652);
    EXPECT_EQ(hidden.tickerBar.bottom, 678);
    EXPECT_EQ(hidden.content.left, 0);
    EXPECT_EQ(hidden.content.right, 1000);
    EXPECT_EQ(hidden.content.top, 40);
    EXPECT_EQ(hidden.content.bottom, 652);

    // When shown, the side panel takes the left 210 columns of the content band, rows 40–652, and
    // the content starts at x = 210.
    FrameLayout shown = ComputeFrameLayout(client, 40, 22, 26, true);
    EXPECT_EQ(shown.sidePanel.left, 0);
    EXPECT_EQ(shown.sidePanel.Width(), kSidePanelWidth);
    EXPECT_EQ(shown.sidePanel.top, 40);
    EXPECT_EQ(shown.sidePanel.bottom, 652);
    EXPECT_EQ(shown.content.left, 210);
    EXPECT_EQ(shown.content.right, 1000);

    // A frame smaller than its bars: nothing of negative size.
    FrameLayout tiny = ComputeFrameLayout({0, 0, 150, 50}, 40, 22, 26, true);
    // In a 150 × 50 frame the bars alone need 40 + 22 + 26 = 88 rows. The layout must clamp rather
    // than give the content or the panel a negative size.
    EXPECT_GE(tiny.content.Height(), 0);
    EXPECT_GE(tiny.content.Width(), 0);
    EXPECT_GE(tiny.sidePanel.Height(), 0);
}

// Opened filling the work area; restored, 900 by 680 centred in it, never above or left of it.
TEST(FrameLayoutRules, OpensFillingTheWorkAreaAndRestoresCentred) {
    // Worked case: a 1280 × 994 work area gives left (1280 − 900) / 2 = 190 and top (994 − 680) /
    // 2 = 157. An area at (100, 30) shifts these to 290 and 187.
    struct {
        FrameBox work, restored;
    } cases[] = {
        {{0, 0, 1280, 994}, {190, 157, 1090, 837}},
        {{100, 30, 1380, 1024}, {290, 187, 1190, 867}},
        {{0, 0, 800, 600}, {0, 0, 900, 680}},  // a small screen: the corner, not off its edge
    };
    // The open rectangle always equals the work area. The restored one keeps its 900 × 680 size
    // even when, as in the 800 × 600 case, it runs past the area's right and bottom.
    for (const auto& c : cases) {
        const FrameBox open = FrameOpenRect(c.work), restored = FrameRestoredRect(c.work);
        EXPECT_EQ(open.left, c.work.left);
        EXPECT_EQ(open.top, c.work.top);
        EXPECT_EQ(open.right, c.work.right);
        EXPECT_EQ(open.bottom, c.work.bottom);
        EXPECT_EQ(restored.left, c.restored.left) << c.work.right;
        EXPECT_EQ(restored.top, c.restored.top) << c.work.right;
        EXPECT_EQ(restored.Width(), kFrameRestoredWidth);
        EXPECT_EQ(restored.Height(), kFrameRestoredHeight);
    }
}

// A call with 999 still flips a shown panel to hidden, while 1000 leaves it shown whichever state
// it started in.
TEST(FrameLayoutRules, SidePanelToggle) {
    EXPECT_TRUE(SidePanelShownAfterToggle(false, 0));
    EXPECT_FALSE(SidePanelShownAfterToggle(true, 0));     // the tool button or menu item again
    EXPECT_FALSE(SidePanelShownAfterToggle(true, 999));
    EXPECT_TRUE(SidePanelShownAfterToggle(true, 1000));   // "add to watch list" keeps it shown
    EXPECT_TRUE(SidePanelShownAfterToggle(false, 1000));
}

// Enter and Leave count open modal loops. Request answers true at once only when none is open;
// otherwise it marks the relogin pending.
TEST(ReloginGateRules, WaitsForTheLastModalToEnd) {
    ReloginGate idle;
    EXPECT_TRUE(idle.Request());
    EXPECT_FALSE(idle.IsPending());

    ReloginGate gate;
    gate.Enter();
    gate.Enter();  // a menu over a dialog
    EXPECT_FALSE(gate.Request());
    EXPECT_TRUE(gate.IsPending());
    EXPECT_FALSE(gate.Leave());
    // Only the Leave that closes the last modal while a relogin is pending returns true, and it
    // clears the pending flag.
    EXPECT_TRUE(gate.Leave());  // due now, once
    EXPECT_FALSE(gate.IsPending());
    // An extra Leave stays false and leaves the count usable, since the next Request is granted at
    // once.
    EXPECT_FALSE(gate.Leave());  // an unmatched end changes nothing
    EXPECT_TRUE(gate.Request());

    ReloginGate quiet;
    quiet.Enter();
    // Leaving the last modal with no relogin asked for returns false.
    EXPECT_FALSE(quiet.Leave());  // nothing was asked for
}

// Lines are split on CRLF and a tab separates a headline from its link. links keeps only the links
// that were sent (two), while headlineLinks has one entry per headline, empty for the line without
// one.
TEST(NewsTicker, EachHeadlineKeepsItsOwnLink) {
    NewsItems items;
    ASSERT_TRUE(ParseNewsText("甲\thttp://a/1\r\n乙\r\n丙\thttp://a/3\r\n", &items));
    EXPECT_EQ(items.links.size(), 2u);  // the plain list, as sent
    ASSERT_EQ(items.headlineLinks.size(), 3u);
    EXPECT_EQ(items.headlineLinks[1], "");
    EXPECT_EQ(items.headlineLinks[2], "http://a/3");
    // NewsTickerText rebuilds the text exactly as it was parsed, the empty link included.
    EXPECT_EQ(NewsTickerText(items), "甲\thttp://a/1\r\n乙\r\n丙\thttp://a/3\r\n");
}

}  // namespace
