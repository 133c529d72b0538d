// Command ids of the client's menus, tool buttons and keys, and the menu and accelerator
// resources that carry them. The resource scripts and the C++ both include this file, so it holds
// #define lines only (the resource compiler reads nothing else); the C++ helpers at the end are
// hidden from it.
//
// Where a command goes is decided by its number alone, so each id must stay inside its range:
//   ID_PANEL_FIRST to ID_PANEL_LAST          the content panel's command table (the frame and the
//                                            views forward them as application message 4032);
//   ID_INDICATOR_FIRST to ID_INDICATOR_LAST  indicator switches, handled by the frame;
//   anything else                            the frame's own commands (exit, new login, ...).
// ID_OPEN_APPLY_PAGE lies in the panel's range but the frame takes it first.
#ifndef VELMORA_COMMANDIDS_H
#define VELMORA_COMMANDIDS_H

// Menu and accelerator resources.
#define IDR_MAINFRAME 128           // the frame's accelerator table
#define IDR_MAIN_MENU 201           // the caption menus of editions 1 and 3
#define IDR_CHART_MENU 213          // the charts' right-click menu
#define IDR_MAIN_MENU_EDITION2 214  // the caption menus of edition 2
#define IDR_VIEW_MENU 215           // the views' second right-click menu, the same items as 213

// The caption menu buttons, in the order of the pop-ups of the edition 2 menu.
#define ID_CAPTION_SYSTEM 2002
#define ID_CAPTION_FUNCTION 2003
#define ID_CAPTION_EVALUATE 2004
#define ID_CAPTION_FUNDS 2005
#define ID_CAPTION_MAIN_FORCE 2006  // edition 2 and 3 only
#define ID_CAPTION_CHOOSE 2007
#define ID_CAPTION_RANKING 2008
#define ID_CAPTION_NEWS 2009
#define ID_CAPTION_HELP 2010
#define ID_CAPTION_FIRST ID_CAPTION_SYSTEM
#define ID_CAPTION_LAST ID_CAPTION_HELP

// The content panel's range.
#define ID_PANEL_FIRST 4000
#define ID_PANEL_LAST 5000

// Views and chart modes.
#define ID_VIEW_REALTIME 4000       // "即时分析(F5)"
#define ID_VIEW_GRAPH 4001          // "技术分析(F5)"
#define ID_VIEW_MINUTE_DETAIL 4002  // "分钟明细"
#define ID_VIEW_REALTIME_TOOL 4003  // the tool button, as ID_VIEW_REALTIME
#define ID_REALTIME_TICK_LIST 4004
#define ID_REALTIME_INDEX_LIST 4005
#define ID_REALTIME_VOLUME_RATIO 4006
#define ID_REALTIME_STRENGTH 4007
#define ID_GRAPH_CANDLE 4008
#define ID_GRAPH_OHLC 4009
#define ID_GRAPH_TOWER 4010
#define ID_EXRIGHT_FORWARD 4011     // "向上复权"
#define ID_EXRIGHT_BACKWARD 4012    // "向下复权"
#define ID_EXRIGHT_NONE 4013        // "不复权"
#define ID_COMPANY_INFO 4033        // "公司信息(F10)"

// Dialogs.
#define ID_STATE_EVALUATION 4014    // "形态诊断"
#define ID_TREND_EVALUATION 4015    // "走势诊断"
#define ID_POOL_SMART_SHORT 4040
#define ID_POOL_CLASSIC_SHORT 4041
#define ID_POOL_SMART_SWING 4042
#define ID_POOL_CLASSIC_SWING 4043
#define ID_POOL_FIRST ID_POOL_SMART_SHORT
#define ID_POOL_LAST ID_POOL_CLASSIC_SWING

// Rankings; the command id is the ranking kind.
#define ID_RANK_RISE_RUN 4045       // "连续上涨"
#define ID_RANK_FALL_RUN 4046       // "连续下跌"
#define ID_RANK_GAIN_TOP 4047
#define ID_RANK_LOSS_TOP 4048
#define ID_RANK_PRICE_TOP 4049
#define ID_RANK_PRICE_BOTTOM 4050
#define ID_RANK_VOLUME_TOP 4051
#define ID_RANK_VOLUME_BOTTOM 4052
#define ID_RANK_AMOUNT_TOP 4053
#define ID_RANK_AMOUNT_BOTTOM 4054
#define ID_RANK_RATIO_TOP 4055
#define ID_RANK_RATIO_BOTTOM 4056
#define ID_RANK_FIRST ID_RANK_RISE_RUN
#define ID_RANK_LAST ID_RANK_RATIO_BOTTOM

// Others of the panel.
#define ID_SIGNAL_TOGGLE 4037       // "经典买卖点"
#define ID_OPEN_APPLY_PAGE 4038
#define ID_ADD_TO_WATCHLIST 4044    // "加入自选股(F7)"
#define ID_ANNOUNCEMENT 4080

// Service pages opened outside the program.
#define ID_PAGE_HOME 4018           // "官方网站"
#define ID_PAGE_TREND_FORECAST 4019 // "趋势预测"
#define ID_PAGE_TODAY_BULLS 4020    // "今日牛股"
#define ID_PAGE_MARKET_NEWS 4021    // "股市播报"
#define ID_PAGE_EXPERT_REVIEWS 4022 // "名家点评"
#define ID_PAGE_HOT_TOPICS 4023     // "热点题材"
#define ID_PAGE_MAIN_FORCE 4024     // "主力动向"
#define ID_PAGE_DATA_RESEARCH 4025  // "数据研究"
#define ID_PAGE_STOCK_BASICS 4026   // "股票知识"
#define ID_PAGE_HELP 4034           // "帮助说明书"
#define ID_PAGE_CONTACT 4035        // "联系我们"
#define ID_PAGE_CHAT 4036           // "在线客服"

// Fund-flow pages shown inside the program.
#define ID_FUNDS_IN 4057
#define ID_FUNDS_OUT 4058
#define ID_FUNDS_IN_OUT 4059
#define ID_FUNDS_NET_IN 4060
#define ID_FUNDS_SMALL_IN_OUT 4063
#define ID_FUNDS_SMALL_NET_IN 4064
#define ID_FUNDS_MIDDLE_IN_OUT 4067
#define ID_FUNDS_MIDDLE_NET_IN 4068
#define ID_FUNDS_LARGE_IN_OUT 4071
#define ID_FUNDS_LARGE_NET_IN 4072
#define ID_FUNDS_DETAIL 4073
#define ID_FUNDS_IN_OUT_5DAYS 4074
#define ID_FUNDS_IN_OUT_10DAYS 4075
#define ID_FUNDS_IN_OUT_20DAYS 4076
#define ID_FUNDS_IN_OUT_30DAYS 4077

// The indicator switches' range and its commands.
#define ID_INDICATOR_FIRST 6000
#define ID_INDICATOR_LAST 7000
#define ID_INDICATOR_MACD 6001
#define ID_INDICATOR_DMI 6002
#define ID_INDICATOR_CR 6003
#define ID_INDICATOR_VR 6004
#define ID_INDICATOR_OBV 6005
#define ID_INDICATOR_ASI 6006
#define ID_INDICATOR_EMV 6007
#define ID_INDICATOR_RSI 6008
#define ID_INDICATOR_KDJ 6009
#define ID_INDICATOR_CCI 6010
#define ID_INDICATOR_ROC 6011
#define ID_INDICATOR_MTM 6012
#define ID_INDICATOR_PSY 6013
#define ID_INDICATOR_VOVU 6014
#define ID_INDICATOR_GOLD_SWING 6015  // "金牌波段"
#define ID_INDICATOR_LONG_SHORT 6016  // "多空能量"
#define ID_INDICATOR_MA 6017
#define ID_INDICATOR_BBI 6018
#define ID_INDICATOR_BOLL 6019
#define ID_INDICATOR_PV 6020
#define ID_INDICATOR_SAR 6021
#define ID_INDICATOR_DJ 6022
#define ID_INDICATOR_CW 6023
#define ID_INDICATOR_MIKE 6024
#define ID_INDICATOR_VOLUME 6025
#define ID_INDICATOR_NVI 6026
#define ID_INDICATOR_PVI 6027
#define ID_INDICATOR_VROC 6028
#define ID_INDICATOR_MOBV 6029
#define ID_INDICATOR_MFI 6030
#define ID_INDICATOR_VMACD 6031
#define ID_INDICATOR_WVAD 6032
#define ID_INDICATOR_CI 6033
#define ID_INDICATOR_AD 6034
#define ID_INDICATOR_NVRSI 6035
#define ID_INDICATOR_VRSI 6036
#define ID_INDICATOR_R 6037
#define ID_INDICATOR_BIAS 6038
#define ID_INDICATOR_CV 6039
#define ID_INDICATOR_ARBR 6040
#define ID_INDICATOR_OSC 6041
#define ID_INDICATOR_UOS 6042
#define ID_INDICATOR_KST 6043
#define ID_INDICATOR_DPO 6044
#define ID_INDICATOR_BIAS36 6045
#define ID_INDICATOR_MAOSC 6046
#define ID_INDICATOR_CYO 6047
#define ID_INDICATOR_DCYO 6048
#define ID_INDICATOR_HSL 6049
#define ID_INDICATOR_DPER 6050

// The frame's own commands.
#define ID_APP_REGISTER 32775       // "免费注册"
#define ID_APP_EXIT 32783           // "退出系统"
#define ID_TOGGLE_PANE 32801        // "自选股管理"
#define ID_APP_ABOUT 32818          // "关于"
#define ID_APP_RELOGIN 32822        // "重新登录"; also posted by the heartbeat
#define ID_DOWNLOAD_GROUPS 32846    // "更新板块数据"

#ifndef RC_INVOKED
// Which of the two routers a command id goes to, by its number.
constexpr bool IsPanelCommand(int id) { return id >= ID_PANEL_FIRST && id <= ID_PANEL_LAST; }
constexpr bool IsIndicatorCommand(int id) { return id >= ID_INDICATOR_FIRST && id <= ID_INDICATOR_LAST; }
#endif

#endif
