// Windows bound to objects: message-map dispatch and chaining (the raw entries, as app/ and the
// rare message use them; winfw/typedmap.h has its own test), super- and subclassing,
// reflected and forwarded notifications, the final message, and the double buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "winfw/winfw.h"

namespace {

// Private messages above WM_APP, so neither the window class nor the default procedure gives them
// a meaning; the note on each is the answer the dispatch test expects from SendMessage.
enum : UINT {
    WM_PING = WM_APP + 1,      // derived map: 100 + wParam
    WM_PASSON = WM_APP + 2,    // first handler passes on, second answers 7
    WM_MIXIN = WM_APP + 3,     // mix-in: 300 + wParam
    WM_BASEONLY = WM_APP + 4,  // base class: 200
    WM_BASEPASS = WM_APP + 5,  // base class passes on: default processing answers 0
    // OnRange answers the message's offset from WM_RANGE_LO plus one, so WM_RANGE_LO + 1 gives 2.
    WM_RANGE_LO = WM_APP + 10,
    WM_RANGE_HI = WM_APP + 12,
    // No map has an entry for it, so it reaches default processing, which answers 0 and leaves the
    // call list empty.
    WM_NOBODY = WM_APP + 50,
};

// A negative notification code, as the system's own codes are; the notify table casts it to UINT
// when it fills NMHDR::code.
const int kEndEditCode = -1505;

// A mix-in map that runs only when CTestWnd's map chains to it; it records into the window's list
// through a cast to T, so T must derive from it and have a calls member.
template <class T>
class CRecordingMixin {
public:
    BEGIN_MSG_MAP(CRecordingMixin)
        MESSAGE_HANDLER(WM_MIXIN, OnMixin)
    END_MSG_MAP()
    LRESULT OnMixin(UINT, WPARAM w, LPARAM, BOOL&) {
        // Valid because CTestWnd derives from this mix-in, so the cast lands on the same object.
        static_cast<T*>(this)->calls.push_back("mixin");
        return 300 + w;
    }
};

// Chained last from CTestWnd, so its handlers run only for messages that no derived or mix-in
// entry answered.
template <class T>
class CTestBase : public CWindowImpl<T> {
public:
    // Names of the handlers in the order they ran; the test clears it before each message.
    std::vector<std::string> calls;
    BEGIN_MSG_MAP(CTestBase)
        MESSAGE_HANDLER(WM_PING, OnBasePing)
        MESSAGE_HANDLER(WM_BASEONLY, OnBaseOnly)
        MESSAGE_HANDLER(WM_BASEPASS, OnBasePass)
    END_MSG_MAP()
    LRESULT OnBasePing(UINT, WPARAM, LPARAM, BOOL&) { calls.push_back("base-ping"); return -1; }
    // Answers WM_BASEONLY, which nothing before the base map handles: the case table expects 200
    // with only "base" recorded.
    LRESULT OnBaseOnly(UINT, WPARAM, LPARAM, BOOL&) { calls.push_back("base"); return 200; }
    LRESULT OnBasePass(UINT, WPARAM, LPARAM, BOOL& handled) {
        calls.push_back("base-pass");
        // Clearing handled makes the search go on; nothing later answers WM_BASEPASS, so default
        // processing answers 0 and the 99 is dropped.
        handled = FALSE;
        return 99;
    }
};

// Entries are tried from the top: its own, then the mix-in, then the base, so WM_PING stops at
// OnPing and the base's OnBasePing never runs.
class CTestWnd : public CTestBase<CTestWnd>, public CRecordingMixin<CTestWnd> {
public:
    typedef CTestBase<CTestWnd> Base;
    DECLARE_WND_CLASS("VelmoraTestWnd")

    bool sawNcCreate = false;
    // Recorded during WM_CREATE; the test compares it with the handle Create returned, showing
    // m_hWnd is already set when WM_CREATE arrives.
    HWND hwndAtCreate = nullptr;
    // Static because the object deletes itself in OnFinalMessage, so a member could not be read
    // once the window is gone.
    static int finals;

    BEGIN_MSG_MAP(CTestWnd)
        MESSAGE_HANDLER(WM_NCCREATE, OnNcCreate)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_PING, OnPing)
        MESSAGE_HANDLER(WM_PASSON, OnPassOnFirst)
        MESSAGE_HANDLER(WM_PASSON, OnPassOnSecond)
        MESSAGE_RANGE_HANDLER(WM_RANGE_LO, WM_RANGE_HI, OnRange)
        COMMAND_ID_HANDLER(IDOK, OnOk)
        COMMAND_HANDLER(4100, BN_CLICKED, OnIdAndCode)
        COMMAND_RANGE_HANDLER(4000, 5000, OnCommandRange)
        COMMAND_CODE_HANDLER(EN_CHANGE, OnEnChange)
        NOTIFY_HANDLER(5001, NM_DBLCLK, OnListDblClk)
        NOTIFY_CODE_HANDLER(kEndEditCode, OnEndEdit)
        NOTIFY_RANGE_HANDLER(6001, 6050, OnNotifyRange)
        CHAIN_MSG_MAP(CRecordingMixin<CTestWnd>)
        CHAIN_MSG_MAP(Base)
    END_MSG_MAP()

    LRESULT OnNcCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
        // Set during WM_NCCREATE, one of the first messages a window gets, so the test sees that
        // the object is bound to the window from the start.
        sawNcCreate = true;
        handled = FALSE;  // default processing must still run, or creation fails
        return 0;
    }
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
        // m_hWnd is read here, inside creation, before Create has returned.
        hwndAtCreate = m_hWnd;
        return 0;
    }
    // Answers 100 plus wParam: wParam 5 gives 105.
    LRESULT OnPing(UINT, WPARAM w, LPARAM, BOOL&) { calls.push_back("ping"); return 100 + w; }
    // The first of two entries for WM_PASSON; clearing handled lets the search reach the second,
    // which answers 7 with both names recorded.
    LRESULT OnPassOnFirst(UINT, WPARAM, LPARAM, BOOL& handled) {
        calls.push_back("pass1");
        handled = FALSE;
        return 0;
    }
    LRESULT OnPassOnSecond(UINT, WPARAM, LPARAM, BOOL&) { calls.push_back("pass2"); return 7; }
    // Unsigned arithmetic, but m is never below WM_RANGE_LO for this entry, so the result is 1 to
    // 3.
    LRESULT OnRange(UINT m, WPARAM, LPARAM, BOOL&) { calls.push_back("range"); return m - WM_RANGE_LO + 1; }
    LRESULT OnOk(WORD, WORD, HWND, BOOL&) { calls.push_back("ok"); return 1; }
    // Its id+code entry comes before the command range, so 4100 with BN_CLICKED answers 2 here,
    // while 4100 with EN_CHANGE falls through to the range.
    LRESULT OnIdAndCode(WORD, WORD, HWND, BOOL&) { calls.push_back("id+code"); return 2; }
    // Answers the control id: 4999 gives 4999, and 3000 lies outside 4000 to 5000 so it skips this
    // handler.
    LRESULT OnCommandRange(WORD, WORD id, HWND, BOOL&) { calls.push_back("cmd-range"); return id; }
    // Catches EN_CHANGE from any id not taken earlier: 3000 gives 3, but 4100 with EN_CHANGE is
    // taken first by the range entry above it.
    LRESULT OnEnChange(WORD, WORD, HWND, BOOL&) { calls.push_back("en-change"); return 3; }
    // Only id 5001 with NM_DBLCLK; 5001 with NM_CLICK matches no entry and answers 0.
    LRESULT OnListDblClk(int, LPNMHDR, BOOL&) { calls.push_back("dblclk"); return 4; }
    LRESULT OnEndEdit(int, LPNMHDR, BOOL&) { calls.push_back("end-edit"); return 5; }
    // Answers the id: 6020 lies in 6001 to 6050 and gives 6020.
    LRESULT OnNotifyRange(int id, LPNMHDR, BOOL&) { calls.push_back("notify-range"); return id; }

    // Runs after the window's last message; it deletes the object, so the object must come from
    // new and nothing may touch it once the window is destroyed.
    void OnFinalMessage(HWND) override {
        ++finals;
        delete this;
    }
};
// Out-of-class definition of the static counter.
int CTestWnd::finals = 0;

// Builds the notification record on the stack and sends it synchronously, so the record lives for
// the whole call; wParam carries the id as a control's notification does.
LRESULT SendNotify(HWND to, HWND from, UINT_PTR id, UINT code) {
    NMHDR nm = {from, id, (UINT)code};
    return ::SendMessageA(to, WM_NOTIFY, id, (LPARAM)&nm);
}

TEST(WindowMap, DispatchesByMessageCommandAndNotifyAndChains) {
    // Allocated with new because OnFinalMessage deletes it.
    CTestWnd* w = new CTestWnd;
    RECT r = {0, 0, 100, 80};
    // Create answers a null handle when creation fails, and the rest of the test needs the window.
    ASSERT_NE(w->Create(nullptr, r, "map", WS_OVERLAPPEDWINDOW), nullptr);
    HWND h = w->m_hWnd;
    EXPECT_TRUE(w->sawNcCreate);           // bound from the first messages on
    EXPECT_EQ(w->hwndAtCreate, h);
    // The handle maps back to the bound object.
    EXPECT_EQ(CWindowImplCore::FromHandle(h), w);

    // One row per message: wParam, the expected answer and the handler names that must run, in
    // order.
    struct Case {
        UINT msg;
        WPARAM wp;
        LRESULT expected;
        std::vector<std::string> calls;
    } cases[] = {
        {WM_PING, 5, 105, {"ping"}},                       // derived before base
        {WM_PASSON, 0, 7, {"pass1", "pass2"}},             // a handler that passes on
        {WM_MIXIN, 2, 302, {"mixin"}},                     // chained mix-in
        {WM_BASEONLY, 0, 200, {"base"}},                   // chained base class
        {WM_BASEPASS, 0, 0, {"base-pass"}},                // passed on to DefWindowProc
        {WM_RANGE_LO + 1, 0, 2, {"range"}},
        {WM_NOBODY, 0, 0, {}},
        {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 1, {"ok"}},
        {WM_COMMAND, MAKEWPARAM(4100, BN_CLICKED), 2, {"id+code"}},   // id and code
        {WM_COMMAND, MAKEWPARAM(4100, EN_CHANGE), 4100, {"cmd-range"}},  // other code: the range
        {WM_COMMAND, MAKEWPARAM(4999, 0), 4999, {"cmd-range"}},
        {WM_COMMAND, MAKEWPARAM(3000, EN_CHANGE), 3, {"en-change"}},
        {WM_COMMAND, MAKEWPARAM(3000, BN_CLICKED), 0, {}},
    };
    // The list is cleared per case so each row sees only its own calls.
    for (const Case& c : cases) {
        w->calls.clear();
        // Messages and packed wParams print in hex for a failing row.
        EXPECT_EQ(::SendMessageA(h, c.msg, c.wp, 0), c.expected) << "message " << std::hex << c.msg << " " << c.wp;
        EXPECT_EQ(w->calls, c.calls) << "message " << std::hex << c.msg << " " << c.wp;
    }

    // A null call means no handler may run and the answer is 0.
    struct NotifyCase {
        UINT_PTR id;
        UINT code;
        LRESULT expected;
        const char* call;
    } notes[] = {
        {5001, NM_DBLCLK, 4, "dblclk"},
        {5001, (UINT)kEndEditCode, 5, "end-edit"},
        {6020, NM_CLICK, 6020, "notify-range"},
        {5001, NM_CLICK, 0, nullptr},
    };
    for (const NotifyCase& n : notes) {
        w->calls.clear();
        EXPECT_EQ(SendNotify(h, nullptr, n.id, n.code), n.expected) << n.id << " " << n.code;
        EXPECT_EQ(w->calls.size(), n.call ? 1u : 0u);
        // Guarded so a missing call does not index an empty vector after the size check has
        // already failed.
        if (n.call && !w->calls.empty()) {
            EXPECT_EQ(w->calls[0], n.call);
        }
    }

    // A notification without its record matches no entry (and reads nothing).
    w->calls.clear();
    // With lParam 0 there is no NMHDR to read, so no notify entry matches and default processing
    // answers 0.
    EXPECT_EQ(::SendMessageA(h, WM_NOTIFY, 5001, 0), 0);
    EXPECT_TRUE(w->calls.empty());

    // Unhandled messages get the class default: the window text round-trips.
    ::SetWindowTextA(h, "title");
    // WM_SETTEXT and WM_GETTEXT have no entries, so the class default stores and returns the text.
    EXPECT_EQ(w->GetWindowText(), "title");

    // Read before destruction, since the object is gone afterwards.
    int before = CTestWnd::finals;
    ::DestroyWindow(h);  // OnFinalMessage deletes the object
    // The final message runs within DestroyWindow, so the count has moved by one when it returns.
    EXPECT_EQ(CTestWnd::finals, before + 1);
    // After destruction the handle no longer maps to any object.
    EXPECT_EQ(CWindowImplCore::FromHandle(h), nullptr);
}

// Answering -1 to WM_CREATE makes the system fail the creation.
class CRefusingWnd : public CWindowImpl<CRefusingWnd> {
public:
    DECLARE_WND_CLASS("VelmoraTestRefusing")
    int finals = 0;
    BEGIN_MSG_MAP(CRefusingWnd)
        MSG_WM_CREATE(OnCreate)
    END_MSG_MAP()
    LRESULT OnCreate(LPCREATESTRUCTA) { return -1; }
    // Counts only: the object lives on the stack, so it must not delete itself.
    void OnFinalMessage(HWND) override { ++finals; }
};

// Each refused creation still delivers the final message once, and the object stays usable for
// another Create.
TEST(WindowMap, RefusedCreationLeavesTheObjectUnbound) {
    CRefusingWnd w;
    // Creation fails, so Create answers null and the object holds no handle.
    EXPECT_EQ(w.Create(nullptr, CRect(0, 0, 20, 20), nullptr, WS_POPUP), nullptr);
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_EQ(w.finals, 1);
    // A second attempt on the same object behaves as the first: still unbound, and one more final
    // message.
    EXPECT_EQ(w.Create(nullptr, CRect(0, 0, 20, 20), nullptr, WS_POPUP), nullptr);  // and again
    EXPECT_EQ(w.finals, 2);
}

// ---- Superclassing and subclassing ---------------------------------------------------------

class CHost : public CWindowImpl<CHost> {
public:
    // Parent that records each WM_COMMAND it receives as (id, code).
    DECLARE_WND_CLASS("VelmoraTestHost")
    std::vector<std::pair<WORD, WORD>> commands;  // (id, code)
    BEGIN_MSG_MAP(CHost)
        MSG_WM_COMMAND(OnCommand)
    END_MSG_MAP()
    void OnCommand(UINT code, int id, HWND) { commands.push_back({(WORD)id, (WORD)code}); }
};

// Registers a new class built on BUTTON; messages the map leaves alone go to the button's own
// procedure.
class CSuperButton : public CWindowImpl<CSuperButton, CButton> {
public:
    // The class name the test reads back with GetClassNameA.
    DECLARE_WND_SUPERCLASS("VelmoraTestButton", "BUTTON")
    int pings = 0;
    // Counts double clicks that the map swallows before the button sees them.
    int doubleClicks = 0;
    // WM_PING answers the ping count after incrementing, so the first ping returns 1.
    BEGIN_MSG_MAP(CSuperButton)
        MSG_RAW(WM_PING, OnPing)
        MSG_WM_LBUTTONDBLCLK(OnDoubleClick)
    END_MSG_MAP()
    LRESULT OnPing(UINT, WPARAM, LPARAM) { return ++pings; }
    // Swallowed: the button's own procedure never sees the double click.
    void OnDoubleClick(UINT, CPoint) { ++doubleClicks; }
};

// A superclassed control keeps the system button's behaviour for everything except what its map
// takes.
TEST(WindowClass, SuperclassKeepsTheSystemControlBehaviour) {
    CHost host;
    RECT r = {0, 0, 200, 100};
    ASSERT_NE(host.Create(nullptr, r, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
    CSuperButton button;
    RECT br = {10, 10, 90, 30};
    // Id 4001 is the control id the host later sees in WM_COMMAND.
    ASSERT_NE(button.Create(host, br, "check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 4001U), nullptr);

    char cls[64] = {};
    ::GetClassNameA(button, cls, sizeof(cls));
    EXPECT_STREQ(cls, "VelmoraTestButton");
    // Pre-increment: the first ping answers 1.
    EXPECT_EQ(button.SendMessage(WM_PING), 1);
    // The original procedure runs for everything the map leaves alone.
    button.SetCheck(BST_CHECKED);
    // BM_SETCHECK and BM_GETCHECK are not in the map, so the button's own procedure stores the
    // state.
    EXPECT_EQ(button.GetCheck(), BST_CHECKED);
    button.Click();  // an auto check box toggles and tells its parent
    // Checked before the click, so one toggle leaves it unchecked.
    EXPECT_EQ(button.GetCheck(), BST_UNCHECKED);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], std::make_pair((WORD)4001, (WORD)BN_CLICKED));
    // Sent straight to the button; the map takes it, so the button never sends its parent a
    // double-click notification.
    button.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(button.doubleClicks, 1);
    EXPECT_EQ(host.commands.size(), 1u);  // BN_DOUBLECLICKED never came
    host.DestroyWindow();
    // The child dies with its parent, and its final message clears m_hWnd.
    EXPECT_EQ(button.m_hWnd, nullptr);  // unbound by the final message
}

// No window class of its own: it takes over an edit that already exists.
class CSubclassedEdit : public CWindowImpl<CSubclassedEdit, CEdit> {
public:
    std::vector<std::string> texts;
    BEGIN_MSG_MAP(CSubclassedEdit)
        MSG_RAW(WM_SETTEXT, OnSetText)
        MSG_WM_CHAR(OnChar)
        MSG_RAW(WM_PING, OnPing)
    END_MSG_MAP()
    LRESULT OnSetText(UINT, WPARAM, LPARAM l) {
        // Copies the text into a string before passing on, since lParam is valid only during the
        // call.
        texts.push_back((const char*)l);
        SetMsgHandled(FALSE);  // the edit still stores the text
        return 0;
    }
    void OnChar(UINT ch, UINT, UINT) {
        // Marked handled, and so swallowed, for anything but a to z: after "abc", 'd' reaches the
        // edit and '5' does not, leaving "abcd".
        SetMsgHandled(!(ch >= 'a' && ch <= 'z'));  // only letters reach the edit
    }
    // A message the plain edit does not handle, so its answer shows whether this object is still
    // attached: 55 when attached, 0 when not.
    LRESULT OnPing(UINT, WPARAM, LPARAM) { return 55; }
};

// Takes over an existing edit, hands it back, and lets a later object take it again.
TEST(WindowClass, SubclassAndUnsubclassAnExistingControl) {
    CHost host;
    RECT r = {0, 0, 200, 100};
    ASSERT_NE(host.Create(nullptr, r, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
    HWND edit = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, host, (HMENU)7, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // Kept so the test can show unsubclassing restores exactly this procedure.
    LONG_PTR original = ::GetWindowLongPtrA(edit, GWLP_WNDPROC);

    CSubclassedEdit sub;
    ASSERT_TRUE(sub.SubclassWindow(edit));
    CSubclassedEdit second;
    // A window already taken by one object cannot be taken by another.
    EXPECT_FALSE(second.SubclassWindow(edit));  // one object per window

    ::SetWindowTextA(edit, "abc");
    // The handler saw the text once, and passing on let the edit store it.
    ASSERT_EQ(sub.texts.size(), 1u);
    EXPECT_EQ(sub.texts[0], "abc");
    EXPECT_EQ(CWindow(edit).GetWindowText(), "abc");
    ::SendMessageA(edit, EM_SETSEL, 3, 3);
    ::SendMessageA(edit, WM_CHAR, 'd', 0);
    ::SendMessageA(edit, WM_CHAR, '5', 0);
    // Only the letter got through the character filter.
    EXPECT_EQ(CWindow(edit).GetWindowText(), "abcd");
    EXPECT_EQ(::SendMessageA(edit, WM_PING, 0, 0), 55);

    // Unsubclassing returns the handle and puts the original procedure back.
    EXPECT_EQ(sub.UnsubclassWindow(), edit);
    EXPECT_EQ(::GetWindowLongPtrA(edit, GWLP_WNDPROC), original);
    // With the object detached, WM_PING reaches the plain edit and answers 0, and '6' is no longer
    // filtered.
    EXPECT_EQ(::SendMessageA(edit, WM_PING, 0, 0), 0);
    ::SendMessageA(edit, WM_CHAR, '6', 0);
    EXPECT_EQ(CWindow(edit).GetWindowText(), "abcd6");

    // An object gone while its control lives is never called again, and another may take the
    // control.
    {
        // Subclasses the edit only for this block; leaving the block must detach it.
        CSubclassedEdit brief;
        ASSERT_TRUE(brief.SubclassWindow(edit));
        EXPECT_EQ(::SendMessageA(edit, WM_PING, 0, 0), 55);
    }
    // The destroyed object answers nothing more: the plain edit gives 0.
    EXPECT_EQ(::SendMessageA(edit, WM_PING, 0, 0), 0);
    CSubclassedEdit next;
    // The control is free again, so a new object can take it.
    EXPECT_TRUE(next.SubclassWindow(edit));
    EXPECT_EQ(::SendMessageA(edit, WM_PING, 0, 0), 55);
    EXPECT_EQ(next.UnsubclassWindow(), edit);
    host.DestroyWindow();
}

// A control whose notifications (to its parent) arrive in its own alternate map, as a combo's
// edit child does.
class CComboLike : public CWindowImpl<CComboLike> {
public:
    // An owner whose empty default map serves its own window, while the contained edit's messages
    // go to alternate map 1.
    DECLARE_WND_CLASS("VelmoraTestCombo")
    CContainedWindow edit{this, 1};
    // Counts every character the edit receives through the owner's alternate map, swallowed or
    // not.
    int editKeys = 0;
    // The default map has no entries; the messages for the window bound with map id 1 are handled
    // in the section below.
    BEGIN_MSG_MAP(CComboLike)
    ALT_MSG_MAP(1)
        MSG_WM_CHAR(OnEditChar)
    END_MSG_MAP()
    void OnEditChar(UINT ch, UINT, UINT) {
        ++editKeys;
        // Digits are marked handled and never reach the edit; 'x' passes, so after 'x' and '7' the
        // count is 2 and the text is "x".
        SetMsgHandled(ch >= '0' && ch <= '9');  // digits swallowed
    }
};

// A contained window's messages go through its owner's alternate map.
TEST(WindowClass, ContainedWindowUsesTheOwnersAlternateMap) {
    CComboLike combo;
    RECT r = {0, 0, 200, 60};
    ASSERT_NE(combo.Create(nullptr, r, "combo", WS_OVERLAPPEDWINDOW), nullptr);
    RECT er = {0, 0, 150, 20};
    // Creates a system EDIT as a child of the combo with id 11, bound to the owner's map 1.
    ASSERT_NE(combo.edit.Create("EDIT", combo, er, "", WS_CHILD | WS_VISIBLE, 0, 11U), nullptr);
    ::SendMessageA(combo.edit, WM_CHAR, 'x', 0);
    ::SendMessageA(combo.edit, WM_CHAR, '7', 0);
    EXPECT_EQ(combo.editKeys, 2);
    EXPECT_EQ(combo.edit.GetWindowText(), "x");
    combo.DestroyWindow();
}

// ---- Reflection and forwarding -------------------------------------------------------------

class CReflectingParent : public CWindowImpl<CReflectingParent> {
public:
    // Sends each child's command and notify messages back to the child that sent them.
    DECLARE_WND_CLASS("VelmoraTestReflect")
    BEGIN_MSG_MAP(CReflectingParent)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};

// Handles reflected notifications; the default reflection handler answers the rest as the plain
// message would be answered.
class CReflectedButton : public CWindowImpl<CReflectedButton, CButton> {
public:
    // One entry per reflected notification handled.
    std::vector<std::string> calls;
    // Reflected codes have their own entries, separate from the plain WM_COMMAND and WM_NOTIFY
    // ones.
    BEGIN_MSG_MAP(CReflectedButton)
        MSG_REFLECTED_COMMAND_CODE(BN_CLICKED, OnClicked)
        MSG_REFLECTED_NOTIFY_CODE(NM_RCLICK, OnRightClick)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()
    void OnClicked(UINT, int id, HWND) { calls.push_back("clicked " + std::to_string(id)); }
    // 77 goes back through the parent to the original sender.
    LRESULT OnRightClick(LPNMHDR) { calls.push_back("rclick"); return 77; }
};

class CForwardingView : public CWindowImpl<CForwardingView> {
public:
    // Passes the command and notify messages it gets from its children on to its own parent.
    DECLARE_WND_CLASS("VelmoraTestForward")
    BEGIN_MSG_MAP(CForwardingView)
        FORWARD_NOTIFICATIONS()
    END_MSG_MAP()
};

class CNotifyRecorder : public CWindowImpl<CNotifyRecorder> {
public:
    // Top window recording the ids of the commands and notifications it receives.
    DECLARE_WND_CLASS("VelmoraTestRecorder")
    std::vector<WORD> commandIds;
    // Ids taken from each NMHDR record.
    std::vector<UINT_PTR> notifyIds;
    // Handles only WM_COMMAND and WM_NOTIFY; anything else goes to default processing.
    BEGIN_MSG_MAP(CNotifyRecorder)
        MSG_WM_COMMAND(OnCommand)
        MSG_WM_NOTIFY(OnNotify)
    END_MSG_MAP()
    void OnCommand(UINT, int id, HWND) { commandIds.push_back((WORD)id); }
    // 31 is checked by the sender, showing the answer travels back through the forwarding view.
    LRESULT OnNotify(LPNMHDR nm) { notifyIds.push_back(nm->idFrom); return 31; }
};

// A parent reflects a child's notifications back to it, and the child's answer comes back to the
// sender.
TEST(Notifications, ReflectedToTheChildThatSentThem) {
    CReflectingParent parent;
    RECT r = {0, 0, 200, 100};
    ASSERT_NE(parent.Create(nullptr, r, "reflect", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
    // A plain button with id 1016, created before the object that subclasses it.
    HWND h = ::CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 5, 60, 20, parent,
                               (HMENU)1016, nullptr, nullptr);
    CReflectedButton child;
    // Subclassing binds the existing button so reflected messages reach this object's map.
    ASSERT_TRUE(child.SubclassWindow(h));

    child.Click();  // WM_COMMAND to the parent, back to the child as OCM_COMMAND
    ASSERT_EQ(child.calls.size(), 1u);
    EXPECT_EQ(child.calls[0], "clicked 1016");
    // The reflected handler's answer is what the parent returns.
    EXPECT_EQ(SendNotify(parent, h, 1016, NM_RCLICK), 77);
    EXPECT_EQ(child.calls.back(), "rclick");
    // Reflected but unhandled: the default handler answers as for the plain message.
    EXPECT_EQ(SendNotify(parent, h, 1016, NM_CLICK), 0);
    // A notification from no window is not reflected.
    EXPECT_EQ(SendNotify(parent, nullptr, 1016, NM_RCLICK), 0);
    // Neither the unhandled NM_CLICK nor the record with no sender window added a call.
    EXPECT_EQ(child.calls.size(), 2u);
    parent.DestroyWindow();
}

// A view forwards its children's notifications to its own parent, and the parent's answer comes
// back.
TEST(Notifications, ForwardedToTheParent) {
    CNotifyRecorder top;
    RECT r = {0, 0, 300, 200};
    ASSERT_NE(top.Create(nullptr, r, "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
    CForwardingView view;
    RECT vr = {0, 0, 200, 100};
    // The view's id is 3001; the forwarded messages must still carry the button's id.
    ASSERT_NE(view.Create(top, vr, nullptr, WS_CHILD | WS_VISIBLE, 0, 3001U), nullptr);
    // A plain button that is a child of the view, so its notifications go first to the view.
    CButton button(::CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 5, 5, 60, 20, view, (HMENU)4044,
                                     nullptr, nullptr));
    button.Click();
    ASSERT_EQ(top.commandIds.size(), 1u);
    // The top window sees the button's id 4044, not the view's 3001.
    EXPECT_EQ(top.commandIds[0], 4044);
    EXPECT_EQ(SendNotify(view, button, 4044, NM_DBLCLK), 31);  // the parent's answer comes back
    // The notification arrived exactly once at the top window.
    ASSERT_EQ(top.notifyIds.size(), 1u);
    // Only notifications are forwarded: WM_PING gets the default answer 0.
    EXPECT_EQ(view.SendMessage(WM_PING), 0);  // other messages are not forwarded
    top.DestroyWindow();
}

// ---- Double buffer -------------------------------------------------------------------------

const COLORREF kBack = RGB(10, 200, 30);
// Two colours that differ in every channel, so a pixel shows which fill reached it.
const COLORREF kMark = RGB(20, 40, 220);

// All painting goes through the chained double-buffer map, which calls DoPaint.
class CBufferedView : public CWindowImpl<CBufferedView>, public CDoubleBufferImpl<CBufferedView> {
public:
    // Own class name for the buffered view.
    DECLARE_WND_CLASS("VelmoraTestBuffered")
    int paints = 0;
    // The double-buffer map is its only entry, so every paint message ends in DoPaint.
    BEGIN_MSG_MAP(CBufferedView)
        CHAIN_MSG_MAP(CDoubleBufferImpl<CBufferedView>)
    END_MSG_MAP()
    void DoPaint(HDC hdc) {
        // Counted so the test can show WM_PRINTCLIENT and WM_PAINT both arrive here.
        ++paints;
        CDCHandle dc(hdc);
        // Fills the whole client area, so every pixel of a print is this routine's work.
        CRect r = GetClientRect();
        dc.FillSolidRect(&r, kBack);
        // A small square from (5, 5) that covers the pixel (8, 8) the test samples.
        dc.FillSolidRect(5, 5, 10, 10, kMark);
    }
};

// Printing the view into a memory DC runs DoPaint and lands its drawing there.
TEST(DoubleBuffer, PaintReachesAMemoryDC) {
    CBufferedView view;
    RECT r = {0, 0, 60, 40};
    ASSERT_NE(view.Create(nullptr, r, nullptr, WS_POPUP), nullptr);
    CRect client = view.GetClientRect();

    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    void* bits = nullptr;
    // A 32-bit DIB of the client size, so GetPixel reads exactly what was drawn.
    bmp.CreateDIB32(client.Width(), client.Height(), &bits);
    ASSERT_FALSE(bmp.IsNull());
    CSelectObject select(mem, bmp);
    // White first, so a background erase that drew anything would show.
    mem.FillSolidRect(&client, RGB(255, 255, 255));

    // Erasing answers 1 and leaves the DC untouched, so the pixel stays white.
    EXPECT_EQ(view.SendMessage(WM_ERASEBKGND, (WPARAM)mem.m_hDC), 1);
    EXPECT_EQ(mem.GetPixel(1, 1), RGB(255, 255, 255));  // erasing drew nothing
    // PRF_CLIENT asks for the client area only, drawn through DoPaint.
    view.SendMessage(WM_PRINTCLIENT, (WPARAM)mem.m_hDC, PRF_CLIENT);
    EXPECT_EQ(view.paints, 1);
    EXPECT_EQ(mem.GetPixel(1, 1), kBack);
    EXPECT_EQ(mem.GetPixel(8, 8), kMark);
    // The far corner shows that the fill covered the whole client area.
    EXPECT_EQ(mem.GetPixel(client.Width() - 1, client.Height() - 1), kBack);

    // Shown without activation so the window can get a real WM_PAINT.
    view.ShowWindow(SW_SHOWNOACTIVATE);
    view.Invalidate();
    view.UpdateWindow();  // a real WM_PAINT goes through the same routine
    // At least two, since the system may paint the window more than once.
    EXPECT_GE(view.paints, 2);
    view.DestroyWindow();
}

// A striped view that notes the size of each buffer it is drawn into.
class CStripedView : public CWindowImpl<CStripedView>, public CDoubleBufferImpl<CStripedView> {
public:
    // Own class name for the striped view.
    DECLARE_WND_CLASS("VelmoraTestStriped")
    std::vector<SIZE> buffers;
    BEGIN_MSG_MAP(CStripedView)
        CHAIN_MSG_MAP(CDoubleBufferImpl<CStripedView>)
    END_MSG_MAP()
    void DoPaint(HDC hdc) {
        // Reads the bitmap selected in the DC DoPaint gets, that is the buffer it draws into.
        BITMAP bm = {};
        ::GetObjectA(::GetCurrentObject(hdc, OBJ_BITMAP), sizeof(bm), &bm);
        // A top-down DIB reports a negative height, so the absolute value is stored.
        buffers.push_back(SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight});
        CDCHandle dc(hdc);
        CRect r = GetClientRect();
        // Stripes 3 wide and 5 tall whose colour depends on position, so a piece copied to the
        // wrong place would show.
        for (int x = 0; x < r.right; x += 3)
            for (int y = 0; y < r.bottom; y += 5) dc.FillSolidRect(x, y, 3, 5, RGB(x * 2, y * 3, (x + y) & 255));
    }
};

// A see-through control prints its parent into a bitmap of its own size, moved to its place: the
// parent draws that piece through a buffer of the piece's size, with the pixels a print of the
// whole gives there; a DC that shows nothing of the window gets no paint at all.
TEST(DoubleBuffer, PrintIntoAPieceDrawsThatPiece) {
    // A 120 by 40 client area is the reference for every piece below.
    CStripedView view;
    RECT r = {0, 0, 120, 40};
    ASSERT_NE(view.Create(nullptr, r, nullptr, WS_POPUP), nullptr);
    const CRect client = view.GetClientRect();
    // A memory DC and a 32-bit DIB of w by h; answers false when the bitmap could not be made.
    auto canvas = [](int w, int h, CDC& dc, CBitmap& bmp) {
        void* bits = nullptr;
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateDIB32(w, h, &bits);
        return !bmp.IsNull();
    };
    CDC whole;
    CBitmap wholeBits;
    ASSERT_TRUE(canvas(client.Width(), client.Height(), whole, wholeBits));
    CSelectObject selWhole(whole, wholeBits);
    // A print of the whole client area to compare each piece with.
    view.SendMessage(WM_PRINTCLIENT, (WPARAM)whole.m_hDC, PRF_CLIENT);
    ASSERT_EQ(view.buffers.size(), 1u);
    // The whole print used a buffer as wide as the client area.
    EXPECT_EQ(view.buffers[0].cx, client.Width());

    struct Piece {
        int x, y, w, h;
    };
    // The last piece extends past the client's right and bottom edges, so only part of it is
    // inside the window.
    const Piece pieces[] = {{0, 0, 10, 10}, {37, 4, 29, 31}, {100, 30, 20, 10}, {110, 35, 30, 20}};
    for (const Piece& p : pieces) {
        SCOPED_TRACE(testing::Message() << "piece at " << p.x << "," << p.y);
        CDC dc;
        CBitmap bits;
        ASSERT_TRUE(canvas(p.w, p.h, dc, bits));
        CSelectObject sel(dc, bits);
        // Magenta marks pixels no paint may touch: those of the piece outside the window.
        dc.FillSolidRect(0, 0, p.w, p.h, RGB(255, 0, 255));
        ::SetViewportOrgEx(dc, -p.x, -p.y, nullptr);
        view.buffers.clear();
        // The viewport shift puts the DC's pixel (0, 0) at the piece's corner in client
        // coordinates.
        view.SendMessage(WM_PRINTCLIENT, (WPARAM)dc.m_hDC, PRF_CLIENT);
        ::SetViewportOrgEx(dc, 0, 0, nullptr);
        ASSERT_EQ(view.buffers.size(), 1u);
        // The part of the piece inside the client: for (110, 35, 30, 20), w = min(30, 120 - 110) =
        // 10 and h = min(20, 40 - 35) = 5.
        const int w = std::min(p.w, client.Width() - p.x), h = std::min(p.h, client.Height() - p.y);
        EXPECT_EQ(view.buffers[0].cx, w);
        EXPECT_EQ(view.buffers[0].cy, h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                // Inside the window the piece must match the whole print at the same spot; outside
                // it must keep its magenta.
                const COLORREF want = x < w && y < h ? whole.GetPixel(p.x + x, p.y + y) : RGB(255, 0, 255);
                ASSERT_EQ(dc.GetPixel(x, y), want) << "at " << x << "," << y;
            }
    }

    // A 10 by 10 DC placed at x 200, beyond the 120-wide client.
    CDC outside;
    CBitmap outsideBits;
    ASSERT_TRUE(canvas(10, 10, outside, outsideBits));
    CSelectObject selOutside(outside, outsideBits);
    ::SetViewportOrgEx(outside, -200, -5, nullptr);
    view.buffers.clear();
    view.SendMessage(WM_PRINTCLIENT, (WPARAM)outside.m_hDC, PRF_CLIENT);
    // Nothing of the window falls in that DC, so DoPaint is not called at all.
    EXPECT_TRUE(view.buffers.empty()) << "nothing of the window to show";
    view.DestroyWindow();
}

// An 80 x 50 memory DC of 32 bits for the shared back buffer to paint into.
struct PaintTarget {
    // Memory DC whose bitmap holds what the paints leave.
    CDC dc;
    CBitmap bmp;
    // False when either the DC or the bitmap could not be made; the tests assert it first.
    bool ok = false;
    // The DC's previous bitmap, put back by the destructor.
    HGDIOBJ old = nullptr;
    PaintTarget() {
        dc.CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bmp.CreateDIB32(80, 50, &bits);
        // Both the DC and the bitmap must exist before the bitmap is selected.
        ok = dc.m_hDC && !bmp.IsNull();
        // Selected here and deselected in the destructor body, which runs before the members are
        // destroyed, so the bitmap is not selected when it is freed.
        if (ok) old = ::SelectObject(dc, bmp);
    }
    ~PaintTarget() {
        if (old) ::SelectObject(dc, old);
    }
    HDC hdc() const { return dc.m_hDC; }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(dc.m_hDC, x, y); }
};

// The views' one bitmap: a paint lands in the target at its rectangle, the settings a paint
// changes do not reach the next, a paint inside another gets its own bitmap, and the last user
// gone frees it.
TEST(DoubleBuffer, SharedBackBufferServesOnePaintAtATime) {
    // One shared bitmap between paints: a paint lands in the target at its rectangle, settings do
    // not carry over, and a nested paint gets its own bitmap.
    const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 200);
    PaintTarget target;
    ASSERT_TRUE(target.ok);
    {
        // Two users keep the shared buffer alive; no bitmap exists until the first paint.
        CSharedBackBuffer::Use first, second;
        EXPECT_EQ(CSharedBackBuffer::GetSize().cx, 0) << "made at the first paint";
        const RECT whole = {0, 0, 80, 50}, part = {10, 20, 30, 30};
        {
            // A paint of the whole target; leaving the block copies the buffer to the target.
            CSharedBackBuffer::Paint paint(target.hdc(), whole);
            CDCHandle dc(paint.m_hDC);
            dc.FillSolidRect(&whole, kWhite);
            ::SetTextColor(paint.m_hDC, kRed);
            ::SetBkColor(paint.m_hDC, kRed);
        }
        // The buffer now has the size of that paint, 80 by 50.
        EXPECT_EQ(CSharedBackBuffer::GetSize().cx, 80);
        EXPECT_EQ(CSharedBackBuffer::GetSize().cy, 50);
        EXPECT_EQ(target.GetPixel(79, 49), kWhite);
        {
            // Drawn in the target's coordinates, copied to the rectangle alone.
            CSharedBackBuffer::Paint paint(target.hdc(), part);
            // The colour set by the last paint is back to black in this one.
            EXPECT_EQ(::GetTextColor(paint.m_hDC), RGB(0, 0, 0)) << "the last paint's settings are gone";
            CDCHandle dc(paint.m_hDC);
            dc.FillSolidRect(&part, kBlue);
            {
                // A paint started while another is open.
                CSharedBackBuffer::Paint inner(target.hdc(), whole);
                EXPECT_NE(inner.m_hDC, paint.m_hDC);
                CDCHandle(inner.m_hDC).FillSolidRect(&whole, kRed);
            }
            // The inner paint covered the whole target in red before the outer one finished.
            EXPECT_EQ(target.GetPixel(0, 0), kRed);  // the inner paint reached the target
        }
        // The part rectangle {10, 20, 30, 30} got the blue; its right and bottom edges are
        // exclusive, so (29, 29) is blue and (30, 30) keeps the inner red.
        EXPECT_EQ(target.GetPixel(10, 20), kBlue);
        EXPECT_EQ(target.GetPixel(29, 29), kBlue);
        EXPECT_EQ(target.GetPixel(30, 30), kRed);
        // After the 20 by 10 part paint the buffer is 20 wide.
        EXPECT_EQ(CSharedBackBuffer::GetSize().cx, 20) << "follows the size asked";
    }
    // The last user has left the block, so the buffer is freed.
    EXPECT_EQ(CSharedBackBuffer::GetSize().cx, 0) << "freed with its last user";
}

// A view's first paint before any bitmap exists draws in the target itself, within its rectangle
// and without leaving its settings there; later paints, and every paint once the bitmap exists, go
// through the bitmap.
TEST(DoubleBuffer, AViewsFirstPaintGoesStraightToTheTargetUntilTheBitmapExists) {
    // A view's first paint, before any bitmap exists, draws straight into the target; later ones
    // are buffered.
    const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 200);
    PaintTarget target;
    ASSERT_TRUE(target.ok);
    const RECT whole = {0, 0, 80, 50}, part = {10, 20, 30, 30};
    // White background, so drawing outside the rectangle would show.
    CDCHandle(target.hdc()).FillSolidRect(&whole, kWhite);
    {
        // Two views; each is passed to its paints below.
        CSharedBackBuffer::Use view, other;
        {
            // The view's first paint, while no bitmap exists yet.
            CSharedBackBuffer::Paint paint(target.hdc(), part, view);
            EXPECT_EQ(paint.m_hDC, target.hdc()) << "the first paint draws in the target";
            // Filled over the whole target, but only the part rectangle {10, 20, 30, 30} may
            // change.
            CDCHandle(paint.m_hDC).FillSolidRect(&whole, kRed);  // clipped to its rectangle
            ::SetTextColor(paint.m_hDC, kRed);
        }
        // Painting straight into the target made no bitmap.
        EXPECT_EQ(CSharedBackBuffer::GetSize().cx, 0) << "no bitmap made";
        EXPECT_EQ(target.GetPixel(10, 20), kRed);
        EXPECT_EQ(target.GetPixel(29, 29), kRed);
        // (30, 30) lies just outside the rectangle, whose right and bottom edges are exclusive.
        EXPECT_EQ(target.GetPixel(30, 30), kWhite) << "nothing drawn outside the rectangle";
        EXPECT_EQ(target.GetPixel(0, 0), kWhite);
        // The red text colour set during the paint did not stay in the target.
        EXPECT_EQ(::GetTextColor(target.hdc()), RGB(0, 0, 0)) << "the paint's settings are gone";
        {
            CSharedBackBuffer::Paint paint(target.hdc(), whole, view);
            // The same view's second paint goes through a bitmap.
            EXPECT_NE(paint.m_hDC, target.hdc()) << "the view's second paint is buffered";
            CDCHandle(paint.m_hDC).FillSolidRect(&whole, kBlue);
        }
        // That paint made the bitmap at the 80 by 50 size of its rectangle.
        EXPECT_EQ(CSharedBackBuffer::GetSize().cx, 80);
        EXPECT_EQ(target.GetPixel(0, 0), kBlue);
        {
            CSharedBackBuffer::Paint paint(target.hdc(), whole, other);
            // The other view has not painted yet, but with the bitmap in place its first paint is
            // buffered too.
            EXPECT_NE(paint.m_hDC, target.hdc()) << "another view's first paint, once the bitmap exists";
        }
    }
    // Both users are gone, so the bitmap is freed.
    EXPECT_EQ(CSharedBackBuffer::GetSize().cx, 0);
}

// ---- Visual styles -------------------------------------------------------------------------

class CStyledView : public CWindowImpl<CStyledView>, public CThemeImpl<CStyledView> {
public:
    // Opens the theme data named by its class list while the window exists.
    DECLARE_WND_CLASS("VelmoraTestStyled")
    CStyledView() { SetThemeClassList(L"HEADER"); }
    // Theme handling comes only from the chained map.
    BEGIN_MSG_MAP(CStyledView)
        CHAIN_MSG_MAP(CThemeImpl<CStyledView>)
    END_MSG_MAP()
};

// The theme is open while the window exists, it draws when themes are active, and it is closed
// with the window.
TEST(Theme, OpenWhileTheWindowLivesAndDrawsWhenActive) {
    CStyledView view;
    ASSERT_NE(view.Create(nullptr, CRect(0, 0, 80, 30), nullptr, WS_POPUP), nullptr);
    // The handle is open exactly when theming is active on the machine.
    ASSERT_EQ(!view.m_theme.IsNull(), CTheme::IsThemingActive());
    if (!view.m_theme.IsNull()) {
        CDC mem;
        mem.CreateCompatibleDC(nullptr);
        CBitmap bmp;
        // 80 by 30, the same size as the window.
        bmp.CreateDIB32(80, 30);
        CSelectObject select(mem, bmp);
        CRect r(0, 0, 80, 30);
        mem.FillSolidRect(&r, RGB(255, 0, 255));
        // Part 1, state 1 of the HEADER class; the centre pixel must lose its magenta.
        EXPECT_EQ(view.m_theme.DrawBackground(mem, 1, 1, &r), S_OK);  // header item, normal
        EXPECT_NE(mem.GetPixel(40, 15), RGB(255, 0, 255));
        // A theme change closes the theme and opens it again.
        view.SendMessage(WM_THEMECHANGED);
        EXPECT_FALSE(view.m_theme.IsNull());  // reopened
    }
    view.DestroyWindow();
    // Destroying the window closed the theme.
    EXPECT_TRUE(view.m_theme.IsNull());
}

}  // namespace
