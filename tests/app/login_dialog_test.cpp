// The real login and proxy dialogs under Wine against the fixture service: a driver thread fills
// the fields and presses the buttons; message boxes go through the seam and are recorded.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/appstate.h"
#include "app/landeddlg.h"
#include "app/proxydlg.h"
#include "app/settings.h"
#include "app/urltable.h"
#include "base/base64.h"
#include "base/seams.h"
#include "net/download.h"
#include "net/services.h"
#include "store/codestate.h"
#include "store/storeenv.h"
#include "tests/net/test_servers.h"
#include "win_wait.h"

namespace {

using velmora_test::FixtureProcess;
using velmora_test::CountLoggedRequests;
using velmora_test::FixtureControl;

// Message boxes shown through the seam, answered with OK.
class MessageRecorder {
public:
    // Installs a hook that records each message box text and answers IDOK. The previous hook is
    // kept in m_old and put back by the destructor, so recorders nest and must end in reverse
    // order of creation, or the wrong hook is restored.
    MessageRecorder() {
        // The hook captures this, so the recorder must outlive every box shown while it is
        // installed. The lock is needed because boxes are recorded on the dialog's side while the
        // driver thread reads Texts().
        m_old = SetMessageBoxHook([this](void*, const char* text, const char*, UINT) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_texts.push_back(text);
            return IDOK;
        });
    }
    ~MessageRecorder() { SetMessageBoxHook(m_old); }
    // Returns a copy taken under the lock, so callers can loop over it while new boxes keep
    // arriving.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_texts;
    }
    // Looks for an exact match among all texts seen so far, so a box recorded before the call
    // counts too. Returns false once ms milliseconds pass without a match.
    bool WaitFor(const std::string& text, int ms) {
        return velmora_test::WaitUntil([&] {
            for (const std::string& t : Texts())
                if (t == text) return true;
            return false;
        }, ms, 50);
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
    MessageBoxHook m_old;
};

using velmora_test::WaitForDialog;

using velmora_test::WaitUntil;

// Reads at most 2047 bytes of the item's ANSI text; longer text is cut. The zeroed buffer gives ""
// when the item is missing.
std::string ItemText(HWND dlg, int id) {
    char buf[2048] = {0};
    GetDlgItemTextA(dlg, id, buf, sizeof(buf));
    return buf;
}

// SendMessage to another thread's window blocks until that thread handles it. The fields and the
// check box therefore hold these values before a later Press posts the click.
void Fill(HWND dlg, const char* name, const char* password, bool savePassword) {
    SendMessageA(GetDlgItem(dlg, IDC_USERNAME), WM_SETTEXT, 0, (LPARAM)name);
    SendMessageA(GetDlgItem(dlg, IDC_PASSWORD), WM_SETTEXT, 0, (LPARAM)password);
    SendMessageA(GetDlgItem(dlg, IDC_SAVEPASSWORD), BM_SETCHECK, savePassword ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Posted, not sent, so the driver thread does not block while the dialog's handler runs, shows
// boxes or ends the modal loop. Callers must wait for the effects themselves.
void Press(HWND dlg, int id) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id)); }

class LoginDialog : public ::testing::Test {
protected:
    // One fixture process serves the whole suite. Every login test below relies on it accepting
    // the password 秘密pw given here, unless a test changes that through FixtureControl.
    static void SetUpTestSuite() {
        GetAppModule().Init(nullptr);
        s_fixture = new FixtureProcess;
        std::string why;
        ASSERT_TRUE(s_fixture->Start({"--now", "2026-12-10 14:00", "--password", "秘密pw", "--market-flag", "0"}, &why))
            << why;
    }
    // Frees the download manager and HTTP client before the fixture process they talked to is
    // deleted.
    static void TearDownTestSuite() {
        FreeDownloadManager();
        FreeHttpClient();
        delete s_fixture;
        s_fixture = nullptr;
    }
    // Each test gets a fresh program folder, so run.ini and downloaded files from an earlier test
    // cannot be seen.
    void SetUp() override {
        ASSERT_NE(s_fixture, nullptr);
        char tmp[MAX_PATH];
        GetTempPathA(sizeof(tmp), tmp);
        static int serial = 0;
        // Wine reuses process ids across runs: the tick count keeps an old run's folder out.
        m_folder = std::string(tmp) + "velmora-login-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(GetTickCount()) + "-" + std::to_string(serial++) + "\\";
        CreateDirectoryA(m_folder.c_str(), nullptr);
        SetProgramFolder(m_folder.c_str());
        // Writes out and drops whatever code state an earlier test left before this test's folder
        // is used.
        SaveAndFreeCodeStateMap();
        // Points the site root at the fixture, so the dialogs' requests and links go to it.
        SetUrl(kUrlSiteRoot, s_fixture->Url("/"));
        // Clears the fixture's settings and request log, so the request counts checked below cover
        // this test alone.
        FixtureControl(s_fixture->Port(), "clear");
        // Reads the same run.ini the dialogs write in the program folder, so tests can check what
        // was saved.
        m_ini.SetPathName(m_folder + "run.ini");
    }
    // Undoes the global state SetUp set, so the next test starts from the default program folder
    // and URL table.
    void TearDown() override {
        SaveAndFreeCodeStateMap();
        SetProgramFolder("");
        ResetUrlTable();
    }
    // Runs the login dialog with a driver on another thread; returns the dialog's result.
    int RunDialog(const std::function<void(HWND)>& drive) {
        // The dialog lives on this thread's stack and DoModal runs its loop here. The driver
        // captures dlg by reference, so join must come before dlg goes out of scope.
        CLandedDlg dlg;
        std::thread driver([&] {
            // drive runs only if WaitForDialog finds the window.
            HWND h = WaitForDialog(dlg);
            if (h) drive(h);
        });
        // 1 is IDOK, after a finished login; IDCANCEL is 2, returned after Cancel and also by the
        // failed code list case.
        int result = static_cast<int>(dlg.DoModal(nullptr));
        driver.join();
        return result;
    }

    static FixtureProcess* s_fixture;
    std::string m_folder;
    CIni m_ini;
};
FixtureProcess* LoginDialog::s_fixture = nullptr;

TEST_F(LoginDialog, GoodLoginLoadsTheStoreAndSavesTheUser) {
    // Installed before the dialog opens, so any box shown during the login is caught; this test
    // expects none.
    MessageRecorder boxes;
    std::string caption;
    int result = RunDialog([&](HWND h) {
        // Taken on the driver thread while the window is up, since the caption is checked after
        // DoModal returns.
        caption = [&] { char b[128] = {0}; GetWindowTextA(h, b, sizeof(b)); return std::string(b); }();
        EXPECT_EQ(IsDlgButtonChecked(h, IDC_SAVEPASSWORD), (UINT)BST_CHECKED);  // fresh installation
        EXPECT_EQ(ItemText(h, IDC_USERNAME), "");
        Fill(h, "股民甲", "秘密pw", true);
        Press(h, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(caption, "Quorvel股票分析系统 - 经典版");
    EXPECT_TRUE(boxes.Texts().empty());
    // The dialog itself downloads the code list and the day and minute files into the program
    // folder before it closes.
    for (const char* file : {"hqdata\\codelist.dat", "hqdata\\sh\\day\\SH1A0001_1.day", "hqdata\\sh\\min\\1A0001_1.min"})
        EXPECT_NE(GetFileAttributesA((m_folder + file).c_str()), INVALID_FILE_ATTRIBUTES) << file;
    EXPECT_EQ(GetUrl(kUrlLoginScript), "login/login.5.php");
    EXPECT_EQ(GetLoginUserName(), "股民甲");
    std::string name = "股民甲", pw = "秘密pw";
    // The test builds the expected values with the same encoder, using false as the third
    // argument; the request URL in the next test uses true.
    EXPECT_EQ(m_ini.GetString("UserInfo", "Name"), CUrlBase64::EncodeLine(name.data(), name.size(), false));
    EXPECT_EQ(m_ini.GetString("UserInfo", "PassWd"), CUrlBase64::EncodeLine(pw.data(), pw.size(), false));
    EXPECT_EQ(m_ini.GetString("Global", "SavePassWd"), "true");

    // The next start shows the saved user; without "保存密码" only the name is kept.
    result = RunDialog([&](HWND h) {
        EXPECT_EQ(ItemText(h, IDC_USERNAME), "股民甲");
        EXPECT_EQ(ItemText(h, IDC_PASSWORD), "秘密pw");
        SendMessageA(GetDlgItem(h, IDC_SAVEPASSWORD), BM_SETCHECK, BST_UNCHECKED, 0);
        Press(h, IDOK);
    });
    EXPECT_EQ(result, 1);
    // The default "x" tells a missing key from an empty one: the key is kept, but its value is
    // emptied.
    EXPECT_EQ(m_ini.GetString("UserInfo", "PassWd", "x"), "");
    EXPECT_EQ(m_ini.GetString("Global", "SavePassWd"), "false");
}

// A saved name and password longer than 194 characters come back whole after a restart and are
// sent whole; typing stops at what the login and run.ini carry.
TEST_F(LoginDialog, LongSavedNameAndPasswordComeBackWholeAndAreSent) {
    MessageRecorder boxes;
    // The password is exactly as long as an edit field takes.
    std::string name, password(kUserTextLimit, 'q');
    // Mixes single-byte and multi-byte characters until the name holds at least 250 bytes.
    for (int i = 0; name.size() < 250; ++i) name += i % 2 ? "股" : "n";
    // The fixture accepts only the password set here, so it must match the saved one. The value is
    // plain ASCII, so it needs no escaping in the query.
    FixtureControl(s_fixture->Port(), "set?password=" + password);
    // Writes run.ini as an earlier session with the save box checked would have left it.
    WriteSavedUser(m_ini, name, password, true);
    std::vector<LRESULT> limits;
    std::string shownName, shownPassword;
    int result = RunDialog([&](HWND h) {
        shownName = ItemText(h, IDC_USERNAME);
        shownPassword = ItemText(h, IDC_PASSWORD);
        // Records each field's typing limit while the dialog is open.
        for (int id : {IDC_USERNAME, IDC_PASSWORD}) limits.push_back(SendDlgItemMessageA(h, id, EM_GETLIMITTEXT, 0, 0));
        Press(h, IDOK);
    });
    FixtureControl(s_fixture->Port(), "set?password=%E7%A7%98%E5%AF%86pw");  // 秘密pw again
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(shownName, name);
    EXPECT_EQ(shownPassword, password);
    EXPECT_EQ(limits, (std::vector<LRESULT>{kUserTextLimit, kUserTextLimit}));
    // Exactly one logged request carrying both encoded values in full shows neither value was
    // shortened on the way.
    std::string sent = "/login/login.5.php?id=5&u=" + CUrlBase64::EncodeLine(name.data(), name.size(), true) +
                       "&p=" + CUrlBase64::EncodeLine(password.data(), password.size(), true);
    EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), sent), 1);

    std::string typed;
    // EM_REPLACESEL acts like typing and is held to the edit limit, which WM_SETTEXT is not. 50
    // extra characters must come back cut to kUserTextLimit.
    RunDialog([&](HWND h) {
        HWND edit = GetDlgItem(h, IDC_USERNAME);
        SendMessageA(edit, WM_SETTEXT, 0, (LPARAM) "");
        SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM)std::string(kUserTextLimit + 50, 'x').c_str());
        typed = ItemText(h, IDC_USERNAME);
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(typed, std::string(kUserTextLimit, 'x'));
}

TEST_F(LoginDialog, RefusalsShowTheirMessageAndTheDialogStays) {
    MessageRecorder boxes;
    bool buttonsBack = false;
    int result = RunDialog([&](HWND h) {
        // Both fields are still empty from the fresh folder.
        Press(h, IDOK);  // empty fields
        EXPECT_TRUE(boxes.WaitFor("用户名或密码不能为空", 10000));
        // A name of blanks is no name: refused the same way, before any request.
        Fill(h, "   ", "pw", true);
        Press(h, IDOK);
        // Counted rather than matched, as the second box repeats the first text; its text is
        // checked after the dialog ends.
        EXPECT_TRUE(WaitUntil([&] { return boxes.Texts().size() >= 2; }, 10000, 50));
        Fill(h, "股民甲", "wrong", true);
        Press(h, IDOK);
        // The wrong password reaches the fixture, so this wait covers a full round trip.
        EXPECT_TRUE(boxes.WaitFor("登陆失败，请重新登录！", 30000));
        // The dialog disables its buttons while a login runs. They must come back after a refusal,
        // or Cancel would do nothing.
        buttonsBack = WaitUntil([&] { return IsWindowEnabled(GetDlgItem(h, IDOK)) != 0; }, 10000);
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(buttonsBack);
    const std::vector<std::string> said = boxes.Texts();
    ASSERT_GE(said.size(), 2u);
    // The second box must be the empty-field message, not a server refusal, since blanks count as
    // no name.
    EXPECT_EQ(said[1], "用户名或密码不能为空") << "a name of blanks was sent";
    EXPECT_EQ(m_ini.GetString("Global", "SavePassWd"), "true");  // cancel writes the check box
    // The "none" default shows Cancel wrote no Name key at all.
    EXPECT_EQ(m_ini.GetString("UserInfo", "Name", "none"), "none");
}

TEST_F(LoginDialog, LinksOpenTheRegistrationAndPasswordPages) {
    std::vector<std::string> opened;
    std::mutex lock;
    // Records URLs instead of opening a browser. The hook captures locals by reference, so the old
    // hook is restored before they go out of scope.
    OpenPageHook old = SetOpenPageHook([&](const char* url) {
        std::lock_guard<std::mutex> hold(lock);
        opened.push_back(url);
        return true;
    });
    RunDialog([&](HWND h) {
        for (int id : {IDC_REGISTER, IDC_GETPASSWORD}) {
            HWND link = GetDlgItem(h, id);
            // A press and a release inside the link make a click. Both are sent, so each link is
            // handled before the next.
            SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
            SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        }
        Press(h, IDCANCEL);
    });
    SetOpenPageHook(old);
    // Both pages hang off the site root that SetUp pointed at the fixture.
    EXPECT_EQ(opened, (std::vector<std::string>{s_fixture->Url("/member/index_do.php?fmdo=user&dopost=regnew"),
                                                s_fixture->Url("/member/resetpassword.php")}));
    // Parses "r,g,b" and allows blanks around the numbers. A component over 255, as with 300, or
    // fewer than three parts gives back the fallback, here 7.
    EXPECT_EQ(ParseAnchorColor("0,0,255", 7), RGB(0, 0, 255));
    EXPECT_EQ(ParseAnchorColor(" 128 , 0 , 128", 7), RGB(128, 0, 128));
    EXPECT_EQ(ParseAnchorColor("300,0,0", 7), 7u);
    EXPECT_EQ(ParseAnchorColor("1,2", 7), 7u);
}

TEST_F(LoginDialog, UnreachableServiceGivesUpAfterThreeAttempts) {
    MessageRecorder boxes;
    // The fixture resets connections for every path under /login/, so each attempt fails at the
    // network level.
    FixtureControl(s_fixture->Port(), "fault?prefix=/login/&mode=reset");
    int result = RunDialog([&](HWND h) {
        Fill(h, "股民甲", "秘密pw", true);
        Press(h, IDOK);
        EXPECT_TRUE(boxes.WaitFor("登陆失败，请重新登录！", 60000));
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Exactly three attempts reached the fixture before the dialog gave up with its message.
    EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), "/login/login.5.php"), 3);
}

TEST_F(LoginDialog, FailedCodeListEndsTheDialogWithItsMessage) {
    MessageRecorder boxes;
    // Only the code list answers 404; the login itself goes through.
    FixtureControl(s_fixture->Port(), "fault?prefix=/hqdatagzip/codelist/&mode=404");
    int result = RunDialog([&](HWND h) {
        Fill(h, "股民甲", "秘密pw", true);
        Press(h, IDOK);
    });
    // A failed code list closes the dialog with 2 and a single box, after three requests.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"下载股票代码列表失败,程序有可能不能正常使用"});
    EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), "/hqdatagzip/codelist/codelist.ldt"), 3);
}

TEST_F(LoginDialog, CancelDuringLoadingWaitsForTheThread) {
    MessageRecorder boxes;
    // Holds each code list request 1500 ms, long enough to see the status text and press Cancel
    // during the download.
    FixtureControl(s_fixture->Port(), "fault?prefix=/hqdatagzip/codelist/&delay=1500");
    bool sawLoading = false;
    DWORD start = GetTickCount();
    int result = RunDialog([&](HWND h) {
        Fill(h, "股民甲", "秘密pw", true);
        Press(h, IDOK);
        sawLoading = WaitUntil([&] { return ItemText(h, IDC_STATUS) == "下载股票代码...."; }, 30000);
        Press(h, IDCANCEL);
    });
    // The dialog's object is gone here: its destructor waited for the thread.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(sawLoading);
    EXPECT_TRUE(boxes.Texts().empty());
    // Unsigned subtraction of tick counts stays right across a wrap. The bound shows Cancel did
    // not wait for the download to finish on its own.
    EXPECT_LT(GetTickCount() - start, 30000u);
}

// After a good login, a run.ini that cannot be written (read-only, held open by another program,
// or no file can be made where it lies) is said once; the file keeps what it had and the program
// goes on.
TEST_F(LoginDialog, SettingsThatCannotBeSavedAfterALoginAreSaidOnce) {
    const std::string path = m_folder + "run.ini";
    // The bytes each file case starts from; after a failed save the file must still hold exactly
    // these.
    const std::string kept = "[Global]\r\nSavePassWd=true\r\n[UserInfo]\r\nName=\r\n[ProxyInfo]\r\nAccessType=1\r\n";
    // Opens with shared read and write, so it can read while another handle is open. It gives ""
    // when the file cannot be opened.
    auto contents = [&] {
        std::string bytes;
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        char buf[4096];
        DWORD got = 0;
        while (f != INVALID_HANDLE_VALUE && ReadFile(f, buf, sizeof(buf), &got, nullptr) && got > 0)
            bytes.append(buf, got);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        return bytes;
    };
    // Each kind makes the write fail in a different way; each pass removes what it made, so the
    // next pass starts with no run.ini.
    enum Kind { readOnly, heldOpen, folder };
    for (Kind kind : {readOnly, heldOpen, folder}) {
        HANDLE held = INVALID_HANDLE_VALUE;
        if (kind == folder) {
            // A directory at run.ini's path means no file can be made there.
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        } else {
            HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(f, INVALID_HANDLE_VALUE);
            DWORD put = 0;
            WriteFile(f, kept.data(), static_cast<DWORD>(kept.size()), &put, nullptr);
            CloseHandle(f);
        }
        if (kind == readOnly) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
            // Wine run by root writes read-only files all the same: nothing to see there.
            HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (probe != INVALID_HANDLE_VALUE) {
                CloseHandle(probe);
                std::printf("read-only run.ini: writable here, case skipped\n");
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
                continue;
            }
        }
        if (kind == heldOpen)  // an editor or a virus scanner that shares nothing
            held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        MessageRecorder boxes;
        int result = RunDialog([&](HWND h) {
            Fill(h, "股民甲", "秘密pw", true);
            Press(h, IDOK);
        });
        // Closed before the checks, so contents() can read the file and DeleteFileA can remove it.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // The login still finishes with IDOK; only saving failed.
        EXPECT_EQ(result, 1) << kind;
        // Exactly one box per kind, though name, password and flags are all saved.
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"登录信息保存失败，下次启动需重新输入用户名和密码"})
            << kind;
        if (kind == folder) {
            RemoveDirectoryA(path.c_str());
        } else {
            EXPECT_EQ(contents(), kept) << kind;
            // Clears the read-only flag first, as DeleteFileA would fail on a read-only file.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }
}

// A proxy that asks for credentials (407): a wrong password typed in the proxy dialog is said as the
// proxy's refusal, promptly, and the dialog stays; the right one logs in through the proxy.
TEST_F(LoginDialog, AProxyThatAsksForCredentialsTakesThoseOfTheProxyDialog) {
    const int port = s_fixture->Port();
    // The fixture now also acts as an HTTP proxy and answers 407 unless the given user and
    // password come with the request.
    FixtureControl(port, "set?proxyauth=pxuser:pxpass");
    // Opens the proxy dialog from the login dialog and finds it by its caption. Clicks are sent so
    // the radio handlers enable the fields before text goes in. The proxy is the fixture's own
    // port. Returns true only once the proxy dialog has closed.
    auto setProxy = [&](HWND login, const char* password) {
        Press(login, IDC_NETSETTING);
        HWND proxy = nullptr;
        if (!WaitUntil([&] { return (proxy = FindWindowA(nullptr, "设置代理服务器")) != nullptr && IsWindowVisible(proxy); },
                       10000))
            return false;
        SendMessageA(GetDlgItem(proxy, IDC_PROXY_NAMED), BM_CLICK, 0, 0);
        SendMessageA(GetDlgItem(proxy, IDC_PROXY_HTTP), BM_CLICK, 0, 0);
        SendMessageA(GetDlgItem(proxy, IDC_PROXY_ADDRESS), WM_SETTEXT, 0, (LPARAM) "127.0.0.1");
        SendMessageA(GetDlgItem(proxy, IDC_PROXY_PORT), WM_SETTEXT, 0, (LPARAM)std::to_string(port).c_str());
        SendMessageA(GetDlgItem(proxy, IDC_PROXY_USER), WM_SETTEXT, 0, (LPARAM) "pxuser");
        SendMessageA(GetDlgItem(proxy, IDC_PROXY_PASSWORD), WM_SETTEXT, 0, (LPARAM)password);
        Press(proxy, IDOK);
        return WaitUntil([&] { return !IsWindow(proxy); }, 10000);
    };
    // A request sent through a proxy carries the absolute URL, so this is how proxied logins show
    // in the fixture's log.
    const std::string proxied = "http://127.0.0.1:" + std::to_string(port) + "/login/login.5.php";

    MessageRecorder boxes;
    bool set = false, said = false, back = false;
    DWORD took = 0;
    int result = RunDialog([&](HWND h) {
        set = setProxy(h, "wrong");
        Fill(h, "股民甲", "秘密pw", true);
        DWORD t0 = GetTickCount();
        Press(h, IDOK);
        // Any box ends the wait; its text is checked after the dialog ends.
        said = WaitUntil([&] { return !boxes.Texts().empty(); }, 30000, 50);
        took = GetTickCount() - t0;
        back = WaitUntil([&] { return IsWindowEnabled(GetDlgItem(h, IDOK)) != 0; }, 10000);
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(set && said && back) << set << said << back;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"代理服务器需要验证，请在网络设置中填写正确的代理用户名和密码"});
    // The refusal must come well before the 30 s wait runs out, not after retries and timeouts.
    EXPECT_LT(took, 15000u);
    // One attempt, not three: the refused credentials are not sent again and again. Its two sends
    // may each reach the proxy twice, as Wine's WinInet answers a 407 itself.
    const int refused = CountLoggedRequests(port, proxied);
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, 4);

    // The cleared request log lets the counts below cover the second login alone.
    FixtureControl(port, "clear");
    MessageRecorder quiet;
    result = RunDialog([&](HWND h) {
        set = setProxy(h, "pxpass");
        Fill(h, "股民甲", "秘密pw", true);
        Press(h, IDOK);
        // A refusal keeps the dialog: then it is left.
        if (WaitUntil([&] { return !IsWindow(h) || !quiet.Texts().empty(); }, 60000, 50) && IsWindow(h)) {
            WaitUntil([&] { return IsWindowEnabled(GetDlgItem(h, IDOK)) != 0; }, 10000);
            Press(h, IDCANCEL);
        }
    });
    // Turns off the fixture's proxy check and sets direct access again, so later tests do not go
    // through the proxy.
    FixtureControl(port, "set?proxyauth=");
    ProxySettings direct;
    direct.accessType = 1;
    ApplyProxySettings(direct);
    EXPECT_TRUE(set);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(quiet.Texts(), std::vector<std::string>{});
    EXPECT_GE(CountLoggedRequests(port, proxied), 1);
    EXPECT_EQ(CountLoggedRequests(port, "/login/login.5.php"), 0);  // nothing went around the proxy
}

// ---- Proxy dialog --------------------------------------------------------------------------

// The item with the keyboard focus in the dialog's thread (GetFocus answers only for the caller's).
HWND FocusedItem(HWND dialog) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Same scheme as RunDialog, for the proxy dialog reading and writing the given ini.
int RunProxyDialog(CIni& ini, const std::function<void(HWND)>& drive) {
    CProxySetDlg dlg(ini);
    std::thread driver([&] {
        HWND h = WaitForDialog(dlg);
        if (h) drive(h);
    });
    int result = static_cast<int>(dlg.DoModal(nullptr));
    driver.join();
    return result;
}

TEST_F(LoginDialog, ProxyDialogSavesAndRestoresEveryKey) {
    // Both helpers send, so each change is handled, with its handlers run, before the next line.
    auto set = [](HWND h, int id, const char* text) { SendMessageA(GetDlgItem(h, id), WM_SETTEXT, 0, (LPARAM)text); };
    auto click = [](HWND h, int id) { SendMessageA(GetDlgItem(h, id), BM_CLICK, 0, 0); };
    bool greyed = false, typedAgain = false, noAddressStayed = false;
    int result = RunProxyDialog(m_ini, [&](HWND h) {
        EXPECT_EQ(IsDlgButtonChecked(h, IDC_PROXY_SYSTEM), (UINT)BST_CHECKED);  // nothing saved yet
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_PROXY_ADDRESS)));
        click(h, IDC_PROXY_NAMED);
        // SOCKS4 greys out user and password, while the address stays editable.
        click(h, IDC_PROXY_SOCKS4);
        greyed = !IsWindowEnabled(GetDlgItem(h, IDC_PROXY_USER)) && !IsWindowEnabled(GetDlgItem(h, IDC_PROXY_PASSWORD)) &&
                 IsWindowEnabled(GetDlgItem(h, IDC_PROXY_ADDRESS));
        click(h, IDC_PROXY_SOCKS5);
        // A proxy of its own with no address is refused: saved, it would be ignored at login.
        set(h, IDC_PROXY_ADDRESS, "  ");
        set(h, IDC_PROXY_PORT, "1080");
        // Sent, so the refusal has happened before the check on the next line.
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
        // A blank address is refused: the dialog stays and the focus is moved to the address
        // field.
        noAddressStayed = IsWindow(h) && IsWindowVisible(h) && FocusedItem(h) == GetDlgItem(h, IDC_PROXY_ADDRESS);
        set(h, IDC_PROXY_ADDRESS, "proxy.example  ");
        set(h, IDC_PROXY_USER, "代理人");
        set(h, IDC_PROXY_PASSWORD, "pw ");
        set(h, IDC_PROXY_PORT, "70000");  // refused: the dialog stays and writes nothing
        // Sent, not posted: once it returns, the dialog has dealt with the press.
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
        typedAgain = IsWindow(h) && IsWindowVisible(h);
        set(h, IDC_PROXY_PORT, "1080");
        Press(h, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(greyed);
    EXPECT_TRUE(noAddressStayed);
    EXPECT_TRUE(typedAgain);
    // For a named SOCKS5 proxy, AccessType is 3 and ProxyType 2. The address is saved trimmed; the
    // password is not.
    EXPECT_EQ(m_ini.GetString("ProxyInfo", "AccessType"), "3");
    EXPECT_EQ(m_ini.GetString("ProxyInfo", "ProxyType"), "2");
    EXPECT_EQ(m_ini.GetString("ProxyInfo", "ProxyPort"), "1080");
    EXPECT_EQ(m_ini.GetString("ProxyInfo", "ProxyAddress"), "proxy.example");
    EXPECT_EQ(m_ini.GetString("ProxyInfo", "ProxyUser"), "代理人");
    EXPECT_EQ(m_ini.GetString("ProxyInfo", "ProxyPassWord"), "pw ");  // as typed: the blank is the password's

    std::vector<std::string> shown;
    std::vector<UINT> checks;
    // A second dialog on the same ini shows every saved value and choice.
    result = RunProxyDialog(m_ini, [&](HWND h) {
        for (int id : {IDC_PROXY_ADDRESS, IDC_PROXY_PORT, IDC_PROXY_USER, IDC_PROXY_PASSWORD}) shown.push_back(ItemText(h, id));
        for (int id : {IDC_PROXY_NAMED, IDC_PROXY_SOCKS5}) checks.push_back(IsDlgButtonChecked(h, id));
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(shown, (std::vector<std::string>{"proxy.example", "1080", "代理人", "pw "}));
    EXPECT_EQ(checks, (std::vector<UINT>{BST_CHECKED, BST_CHECKED}));

    // The saved proxy reaches the HTTP client; choosing "direct" afterwards really goes direct.
    EXPECT_EQ(ApplyProxySettings(ReadProxySettings(m_ini)), 1);
    ProxySettings direct;
    direct.accessType = 1;
    EXPECT_EQ(ApplyProxySettings(direct), 1);
    std::string body;
    // The fixture is reached directly afterwards, so the direct setting really replaced the proxy
    // in the HTTP client.
    EXPECT_TRUE(FetchUrl(s_fixture->Url("/login/login.php?t="), &body, 256, kLoginLimits));
}

// A run.ini that cannot be written (read-only, its folder locked): OK says so and keeps the dialog,
// so that the user does not believe the next start goes through the new proxy.
TEST_F(LoginDialog, ProxySettingsThatCannotBeSavedAreSaid) {
    // A directory stands where the ini file would be, so no write to it can succeed.
    const std::string folderAsFile = m_folder + "run.ini.folder";
    ASSERT_TRUE(CreateDirectoryA(folderAsFile.c_str(), nullptr));
    CIni unwritable(folderAsFile);
    MessageRecorder boxes;
    bool stayed = false;
    int result = RunProxyDialog(unwritable, [&](HWND h) {
        SendMessageA(GetDlgItem(h, IDC_PROXY_NAMED), BM_CLICK, 0, 0);
        SendMessageA(GetDlgItem(h, IDC_PROXY_ADDRESS), WM_SETTEXT, 0, (LPARAM) "proxy.example");
        SendMessageA(GetDlgItem(h, IDC_PROXY_PORT), WM_SETTEXT, 0, (LPARAM) "1080");
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
        stayed = IsWindow(h) && IsWindowVisible(h);
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stayed);
    // Exactly one box, and the dialog stays open for Cancel.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"代理设置保存失败"});
    RemoveDirectoryA(folderAsFile.c_str());
}

// A named proxy that no connection can reach is refused at OK: the dialog stays with the focus on the
// field to mend and run.ini keeps what it had. Hosts and IPv6 addresses are taken, and so is any text
// while the proxy is off.
TEST_F(LoginDialog, ANamedProxyThatCannotBeReachedIsRefused) {
    auto set = [](HWND h, int id, const char* text) { SendMessageA(GetDlgItem(h, id), WM_SETTEXT, 0, (LPARAM)text); };
    // Sends OK and returns true if the dialog closed, that is, the values were taken.
    auto ok = [](HWND h) {
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
        return !(IsWindow(h) && IsWindowVisible(h));
    };
    // field is where the focus must land after each refusal.
    struct Refused {
        const char* address;
        const char* port;
        int field;
    } refused[] = {
        {"proxy.example", "0", IDC_PROXY_PORT},  // a fresh installation shows 0
        {"proxy.example:8080", "8080", IDC_PROXY_ADDRESS},
        {"[::1]:8080", "8080", IDC_PROXY_ADDRESS},
        {"https://proxy.example", "8080", IDC_PROXY_ADDRESS},
        {"proxy.example/", "8080", IDC_PROXY_ADDRESS},
        {"proxy example", "8080", IDC_PROXY_ADDRESS},
    };
    // Written directly, so the test can check that no refusal overwrote the saved address.
    ASSERT_TRUE(WritePrivateProfileStringA("ProxyInfo", "ProxyAddress", "kept.example", m_ini.GetPathName().c_str()));
    std::vector<std::string> taken;
    int result = RunProxyDialog(m_ini, [&](HWND h) {
        SendMessageA(GetDlgItem(h, IDC_PROXY_NAMED), BM_CLICK, 0, 0);
        for (const Refused& c : refused) {
            set(h, IDC_PROXY_ADDRESS, c.address);
            set(h, IDC_PROXY_PORT, c.port);
            // A case that is taken closes the dialog. It is recorded and the driver returns, since
            // Cancel has nothing left to press.
            if (ok(h)) {
                taken.push_back(std::string(c.address) + " port " + c.port);
                return;
            }
            if (FocusedItem(h) != GetDlgItem(h, c.field)) taken.push_back(std::string(c.address) + ": focus elsewhere");
        }
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(taken, std::vector<std::string>{});
    EXPECT_EQ(m_ini.GetString("ProxyInfo", "ProxyAddress"), "kept.example");

    // Each case runs in a fresh dialog, as an accepted OK closes it. The last case shows that any
    // text is taken while the choice is direct.
    struct Taken {
        const char* address;
        const char* port;
        int choice;
    } cases[] = {
        {" proxy-1.example_2 ", "8080", IDC_PROXY_NAMED},
        {"10.0.0.1", "65535", IDC_PROXY_NAMED},
        {"HTTP://proxy.example", "3128", IDC_PROXY_NAMED},
        {"::1", "8080", IDC_PROXY_NAMED},
        {"[fe80::1:2]", "3128", IDC_PROXY_NAMED},
        {"\xB4\xFA\xC0\xED.example", "8080", IDC_PROXY_NAMED},  // 代理.example
        {"proxy.example:8080", "0", IDC_PROXY_DIRECT},
    };
    for (const Taken& c : cases) {
        result = RunProxyDialog(m_ini, [&](HWND h) {
            SendMessageA(GetDlgItem(h, c.choice), BM_CLICK, 0, 0);
            set(h, IDC_PROXY_ADDRESS, c.address);
            set(h, IDC_PROXY_PORT, c.port);
            // Cancels a dialog that stayed, so the run ends and the result check reports the case.
            if (!ok(h)) Press(h, IDCANCEL);
        });
        EXPECT_EQ(result, IDOK) << c.address << " port " << c.port;
    }
}

TEST(ProxyPort, Rule) {
    // port starts at 7, so the first check proves the parse writes 0.
    UINT port = 7;
    EXPECT_TRUE(ParsePortText("0", &port));
    EXPECT_EQ(port, 0u);
    EXPECT_TRUE(ParsePortText("65535", &port));
    EXPECT_FALSE(ParsePortText("65536", &port));
    EXPECT_FALSE(ParsePortText("", &port));
    EXPECT_FALSE(ParsePortText("-1", &port));
    EXPECT_FALSE(ParsePortText("80x", &port));
    // Failed parses leave port unchanged: it still holds 65535 from the last success, and later
    // 1080.
    EXPECT_EQ(port, 65535u);
    // Full-width digits, as the input method types them in its full-width mode.
    EXPECT_TRUE(ParsePortText("\xA3\xB8\xA3\xB0\xA3\xB8\xA3\xB0", &port));  // ８０８０
    EXPECT_EQ(port, 8080u);
    // Blanks around the digits are allowed, and single-byte and full-width digits may mix.
    EXPECT_TRUE(ParsePortText(" 1\xA3\xB0\xA3\xB8\xA3\xB0 ", &port));
    EXPECT_EQ(port, 1080u);
    EXPECT_FALSE(ParsePortText("\xA3\xB8\xA3", &port));  // cut in the middle of a character
    EXPECT_FALSE(ParsePortText("\xA3\xAD\xA3\xB1", &port));  // full-width minus
    EXPECT_FALSE(ParsePortText("\xB0\xA3\xB0", &port));  // a trail byte is no digit
    EXPECT_EQ(port, 1080u);
}

}  // namespace
