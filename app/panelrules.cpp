/*
 * Decides the content panel's data fetches, key actions, search-box close and indicator choices,
 * and keeps the callback gate. Fetches reach the disk, the download records and the download queue
 * only through the StockFetchEnv callbacks. StockFileRetry is called once per refresh tick with
 * the share on screen and keeps its back-off state between calls. CallbackGate counts, per owner
 * and under one lock, the callbacks between Enter and Leave, and those among them that came in
 * before Close.
 */
#include "app/panelrules.h"

#include <algorithm>

#include "analysis/techtable.h"
#include "base/containers.h"
#include "store/codestate.h"

namespace {

// Present: on disk, whole and not stale by the download records.
bool IsFresh(const StockFetchEnv& env, const std::string& code, const StockDataPaths& paths, DataFileKind kind) {
    // Without a fileUsable callback no file is usable, so every file is queued.
    if (!env.fileUsable || !env.fileUsable(paths.localPath, kind)) return false;
    return !env.states || !env.states->NeedsUpdate(code.c_str(), kind);
}

// Queues the kind's file unless present; true when present.
bool FetchOne(const StockFetchEnv& env, const std::string& code, bool shanghai, DataFileKind kind, bool front) {
    StockDataPaths paths;
    // A code that names no file is neither present nor queued.
    if (!GetDataPaths(code, shanghai, kind, env.dataHost, env.programFolder, &paths)) return false;
    if (IsFresh(env, code, paths, kind)) return true;
    // A refused task is already on its way: asking again would only be refused again.
    if (env.queue) env.queue(code, kind, paths, front);
    return false;
}

}  // namespace

int FetchStockFiles(const StockFetchEnv& env, const std::string& code, bool shanghai, bool skipDay, bool front) {
    int mask = 0;
    if (FetchOne(env, code, shanghai, dataFileMinute, front)) mask |= DataKindBit(dataFileMinute);
    if (!skipDay) {
        if (FetchOne(env, code, shanghai, dataFileDay, front)) mask |= DataKindBit(dataFileDay);
        // The signal file adds no bit to the mask.
        if (env.signalMode != 0) FetchSignalFile(env, code, shanghai);
    }
    if (FetchOne(env, code, shanghai, dataFileShortTicks, front)) mask |= DataKindBit(dataFileShortTicks);
    return mask;
}

bool StockFileRetry::OnTick(const StockFetchEnv& env, const std::string& code, bool shanghai) {
    StockDataPaths paths;
    if (!GetDataPaths(code, shanghai, m_kind, env.dataHost, env.programFolder, &paths)) return false;
    const bool usable = env.fileUsable && env.fileUsable(paths.localPath, m_kind);
    const bool due = !usable || (m_kind == dataFileDay && env.states &&
                                 env.states->RecordedBeforeOpeningCall(code.c_str(), dataFileDay));
    // A usable file, or another share on screen, starts the back-off over, so the next due tick
    // tries at once. With the file still missing, tries fall on ticks 1, 2, 4, 8, 16 and so on:
    // after a try m_left = m_wait - 1 ticks are skipped, then m_wait doubles, up to 30.
    if (!due || code != m_code) {
        m_code = code;
        m_wait = 1;
        m_left = 0;
        m_tries = 0;
    }
    if (!due) return true;
    if (m_left > 0) {
        --m_left;
        return usable;
    }
    // With a limit, once m_tries reaches it this share is not asked for again until a usable file
    // or another code resets the counts.
    if (m_most > 0 && m_tries >= m_most) return usable;
    ++m_tries;
    m_left = m_wait - 1;
    m_wait = std::min(2 * m_wait, kMostTicks);
    // The company text goes through FetchTextFile, to the front of the queue; every other kind
    // goes to the back.
    if (m_kind == dataFileBaseText)
        FetchTextFile(env, code, shanghai);
    else if (env.queue)
        env.queue(code, m_kind, paths, false);
    return usable;
}

bool FetchSignalFile(const StockFetchEnv& env, const std::string& code, bool shanghai) {
    // Every mode but 2 queues nothing. Mode 2 answers true even when the queue refuses the file or
    // there is no queue.
    if (env.signalMode != 2) return false;
    StockDataPaths paths;
    if (!GetDataPaths(code, shanghai, dataFileSignal, env.dataHost, env.programFolder, &paths)) return false;
    if (env.queue) env.queue(code, dataFileSignal, paths, true);
    return true;
}

bool FetchTextFile(const StockFetchEnv& env, const std::string& code, bool shanghai) {
    StockDataPaths paths;
    if (!GetDataPaths(code, shanghai, dataFileBaseText, env.dataHost, env.programFolder, &paths)) return false;
    // A present text answers false, as do a refused file and a missing queue.
    if (IsFresh(env, code, paths, dataFileBaseText)) return false;
    return env.queue && env.queue(code, dataFileBaseText, paths, true);
}

PanelKeyAction MapPanelKey(unsigned key) {
    switch (key) {
    case kKeyF3: return panelKeyShanghaiIndex;
    case kKeyF4: return panelKeyShenzhenIndex;
    case kKeyF5: return panelKeySwitchView;
    case kKeyF7: return panelKeyAddToWatch;
    default: return panelKeyToView;
    }
}

bool KeyOpensSearchBox(unsigned key) {
    // 0x60 to 0x69 are the numeric pad's digit keys; letters come as the upper-case key codes.
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 0x60 && key <= 0x69) ||
           key == kKeySpace;
}

SearchBoxClose PlanSearchBoxClose(bool hideOnClose, bool visible, bool holdsFocus, bool previousAlive) {
    // The starting plan: the window is kept and emptied, hidden only when the setting asks and it
    // is shown, and the focus is left alone. Example: with hideOnClose set, the box shown and
    // focused, and the previous window gone, the focus goes to the parent.
    SearchBoxClose plan{true, hideOnClose && visible, SearchBoxClose::focusStays, true};
    // Focus the user has taken elsewhere since (another program, another window) stays there: a
    // close queued behind a choice must not pull it back.
    if (!holdsFocus) return plan;
    if (previousAlive) plan.focus = SearchBoxClose::focusToPrevious;
    // A hidden window keeps the focus unless it is moved: the panel takes it.
    else if (plan.hide) plan.focus = SearchBoxClose::focusToParent;
    return plan;
}

void ApplyIndicatorChoice(int id, CSPDWordArray& overlays, CSPDWordArray& shown) {
    // An overlay replaces the whole overlay list. Any other id overwrites the last shown entry:
    // shown [3, 9] with id 12 becomes [3, 12].
    if (IsOverlayIndicator(id)) {
        overlays.RemoveAll();
        overlays.Add(DWORD(id));
    } else if (shown.IsEmpty()) {
        shown.Add(DWORD(id));
    } else {
        shown.SetAt(shown.GetSize() - 1, DWORD(id));
    }
}

void CallbackGate::Add(const void* owner) {
    SingleLock hold(&m_lock);
    // Adding an owner again starts it afresh, with zero counts and neither closing nor removed.
    m_owners[owner] = State();
}

CallbackGate::Pass CallbackGate::Enter(const void* owner) {
    SingleLock hold(&m_lock);
    Pass pass;
    auto found = m_owners.find(owner);
    // An unknown or removed owner gets a pass with in false, which Leave ignores. A closing owner
    // still lets callbacks in, counted as after the close.
    if (found == m_owners.end() || found->second.removed) return pass;
    State& s = found->second;
    pass.in = true;
    pass.beforeClose = !s.closing;
    ++s.inside;
    s.beforeClose += pass.beforeClose;
    return pass;
}

void CallbackGate::Leave(const void* owner, Pass pass) {
    if (!pass.in) return;
    SingleLock hold(&m_lock);
    auto found = m_owners.find(owner);
    if (found == m_owners.end()) return;
    --found->second.inside;
    found->second.beforeClose -= pass.beforeClose;
}

void CallbackGate::Close(const void* owner) {
    SingleLock hold(&m_lock);
    auto found = m_owners.find(owner);
    if (found != m_owners.end()) found->second.closing = true;
}

bool CallbackGate::IsClosing(const void* owner) const {
    SingleLock hold(&m_lock);
    auto found = m_owners.find(owner);
    // An owner that is not known counts as closing.
    return found == m_owners.end() || found->second.closing;
}

bool CallbackGate::AnyBeforeClose(const void* owner) const {
    SingleLock hold(&m_lock);
    auto found = m_owners.find(owner);
    return found != m_owners.end() && found->second.beforeClose > 0;
}

bool CallbackGate::Remove(const void* owner) {
    SingleLock hold(&m_lock);
    auto found = m_owners.find(owner);
    if (found == m_owners.end()) return true;
    // The marks stay when the answer is false, so Enter keeps refusing; a later call erases the
    // entry once nothing is inside.
    found->second.removed = found->second.closing = true;
    if (found->second.inside > 0) return false;
    m_owners.erase(found);
    return true;
}
