// What the content panel decides without its window: which of a stock's data files to fetch,
// what a key does, and how an indicator chosen from a menu changes the profile's lists.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/downloadroute.h"
#include "base/thread.h"

class CodeStateMap;
class CSPDWordArray;

// Where the panel's fetches look and go. `queue` puts one file on the download queue and answers
// false when the queue refused it (its URL is already queued): such a file is not asked again.
struct StockFetchEnv {
    std::string dataHost;
    std::string programFolder;
    // Whether the stored file is there and whole by its kind's check; a damaged one is fetched
    // again like a missing one.
    std::function<bool(const std::string& path, DataFileKind kind)> fileUsable;
    // The download records; null: a file on disk counts as fresh.
    CodeStateMap* states = nullptr;
    std::function<bool(const std::string& key, DataFileKind kind, const StockDataPaths& paths, bool front)> queue;
    // The signal-download mode: 0 off, 2 on.
    int signalMode = 0;
};

// Looks at the minute file, then (unless skipDay) the day file and the signal file, then the
// tick file of a code with market suffix; every one missing, damaged or stale is queued once. The
// set of the present ones (DataKindBit of each); 0 for a code that names no file.
int FetchStockFiles(const StockFetchEnv& env, const std::string& code, bool shanghai, bool skipDay, bool front);
// Mode 2: the signal file is queued every time, without looking at the disk; false otherwise.
bool FetchSignalFile(const StockFetchEnv& env, const std::string& code, bool shanghai);
// The company text when missing or stale; true when it was queued.
bool FetchTextFile(const StockFetchEnv& env, const std::string& code, bool shanghai);

// The refresh timer leaves the day file to the open, except while the share on screen has none
// on disk that it can use (the download at the open failed, or the file was damaged), or one
// fetched before the latest opening call (a client left running: once the new day's minutes
// come, the day before would stay as it was when fetched, or missing; and a fetch in the night may
// come before the service has put that day into its files): then the ticks ask for it again,
// 1, 2, 4, 8 ... ticks apart, at most kMostTicks. A day file fetched since waits for the next open,
// as ever: today's bar comes from the minutes meanwhile.
// Made for the company text, the tries ask for a text the page lacks (its download at the open
// failed), at the front of the queue: the page says it is downloading. The service may have no
// text for a share: after mostTries the timer asks no more while that share stays on the page
// (opening the page asks again).
class StockFileRetry {
public:
    static constexpr int kMostTicks = 30;  // five minutes of ten-second ticks
    static constexpr int kMostTextTries = 8;  // about a quarter of an hour
    // mostTries: tries for one share before the timer gives up on it; 0: no end.
    explicit StockFileRetry(DataFileKind kind = dataFileDay, int mostTries = 0) : m_kind(kind), m_most(mostTries) {}
    // On a tick: queues the share's file when it is missing, damaged or (a day file) fetched before
    // the latest opening call and a try is due; true when a usable file is on disk.
    bool OnTick(const StockFetchEnv& env, const std::string& code, bool shanghai);

private:
    DataFileKind m_kind;
    int m_most;
    std::string m_code;
    int m_wait = 1;  // ticks between this try and the next
    int m_left = 0;  // ticks before the next try
    int m_tries = 0;  // tries for m_code since its file was last usable
};

// Virtual-key codes the panel looks at.
enum : unsigned {
    kKeySpace = 0x20,
    kKeyF3 = 0x72,
    kKeyF4 = 0x73,
    kKeyF5 = 0x74,
    kKeyF7 = 0x76,
};
enum PanelKeyAction {
    panelKeyToView,        // the current view takes the key (message 256)
    panelKeyShanghaiIndex, // F3: "1A0001_1" on the intraday view, then the view takes the key
    panelKeyShenzhenIndex, // F4: "399001_0" on the intraday view, then the view takes the key
    panelKeySwitchView,    // F5: intraday and K-line in turn
    panelKeyAddToWatch,    // F7: ID_ADD_TO_WATCHLIST
};
PanelKeyAction MapPanelKey(unsigned key);
// Digits, letters, the numeric pad's digits and space open the search box.
bool KeyOpensSearchBox(unsigned key);

// What closing the search box does. The box is never destroyed: the next code key shows the same
// window with its index of every stock. A hide never paints (the windows below draw what it
// covered in their next paint), and the focus goes back to the window that had it, or to the panel
// when that window is gone and the box held the focus.
struct SearchBoxClose {
    enum Focus { focusStays, focusToPrevious, focusToParent };
    bool keep;   // the window stays for the next use
    bool hide;   // hidden without a redraw, what it covered marked for drawing
    Focus focus; // where the focus goes after the hide
    bool empty;  // the typed text and the lines cleared
};
// hideOnClose: the panel's setting; visible: the box is shown; holdsFocus: the focus is in the box
// (the focus is given back only from there); previousAlive: the window that had the focus before
// the box opened is still there.
SearchBoxClose PlanSearchBoxClose(bool hideOnClose, bool visible, bool holdsFocus, bool previousAlive);

// An indicator chosen from a menu: an overlay id (1 to 8) becomes the only overlay; any other id
// replaces the last shown sub-pane indicator, or is added to an empty list.
void ApplyIndicatorChoice(int id, CSPDWordArray& overlays, CSPDWordArray& shown);

// Which owners' download callbacks may run, and which are inside. A callback finds its owner here
// before it touches it, so an owner gone is never touched. A close waits only for the callbacks
// that came in before it: one that comes in once its owner is closing stores its file and reloads
// nothing, and while downloads keep landing there may be no moment with none inside. The owner's
// end refuses every later callback and waits for all those inside.
class CallbackGate {
public:
    // Enter's answer: whether the callback may go on, and whether it came in before the close.
    struct Pass {
        bool in = false;
        bool beforeClose = false;
    };
    void Add(const void* owner);
    Pass Enter(const void* owner);
    void Leave(const void* owner, Pass pass);
    void Close(const void* owner);
    bool IsClosing(const void* owner) const;
    // Whether a callback that came in before the close is still inside (it may ask for a reload).
    bool AnyBeforeClose(const void* owner) const;
    // Refuses every later callback; true once none is inside, the owner then forgotten.
    bool Remove(const void* owner);

private:
    struct State {
        int inside = 0, beforeClose = 0;
        bool closing = false, removed = false;
    };
    mutable CriticalSection m_lock;
    std::map<const void*, State> m_owners;
};
