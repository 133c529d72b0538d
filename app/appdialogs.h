// The modal dialogs that commands of the main frame and the content panel open. Each returns
// when its dialog has closed; `owner` is the window that stays disabled meanwhile.
#pragma once

#include "winfw/winfw.h"

class CBaseView;
class CMessageProcessor;
class CStockInfo;

// The item of a right-click menu that adds its stock to the watch list (the main menu's item,
// in the resources, adds the key's name).
constexpr char kAddToWatchText[] = "加入自选股";

// The right-click menu of a dialog's stock list at the cursor: kAddToWatchText (ID_ADD_TO_WATCHLIST), greyed
// when the row's stock is not in the code table; the chosen item reaches owner as WM_COMMAND.
void TrackAddToWatchMenu(HWND owner, bool enabled);

// ID_STATE_EVALUATION: the pattern diagnosis of the view's current stock.
void RunStateEvaluDialog(HWND owner, CBaseView* view);
// ID_TREND_EVALUATION: the trend diagnosis of a stock.
void RunTrendEvaluDialog(HWND owner, const CStockInfo& stock);
// ID_POOL_FIRST to ID_POOL_LAST: stock pool of kind 1 to 4; a chosen stock is opened through the processor.
void RunStockPoolDialog(HWND owner, CMessageProcessor* processor, int poolKind);
// ID_RANK_FIRST to ID_RANK_LAST: the ranking of that command id; a chosen stock is opened through the processor.
void RunStatisticsDialog(HWND owner, CMessageProcessor* processor, int rankingKind);
// ID_APP_ABOUT.
void RunAboutDialog(HWND owner);
// ID_DOWNLOAD_GROUPS: the sector download; the processor (may be null) is told when the sectors changed.
void RunDownloadGroupDialog(HWND owner, CMessageProcessor* processor);
