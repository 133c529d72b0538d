// A user's session with the real client program under Wine, against the fixture service at the
// whole market's size: the index at login, a share typed in and its K-line chart, period,
// ex-rights mode and indicators, paging and zooming, the watch list, a share opened from a
// ranking, the trend diagnosis, the sector download, and a second start that finds the watch
// list and the settings kept. Every step is checked by what the user would see or what the
// program stored: windows and their texts, the service's request log, the screen's pixels.
//
// With VELMORA_JOURNEY_SHOTS naming a folder, each step leaves a picture of the screen there
// (journey-NN-<step>.bmp; scripts/journey-shots turns them into PNGs).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analysis/stprofile.h"
#include "tests/app/client_driver.h"
#include "tests/net/test_servers.h"

namespace {

using namespace velmora_test;

// A Shanghai share of the whole market (not one of the small market's), and its files.
const char kShare[] = "603508";
const char kShareDayFile[] = "/hqdatagzip/sday/SH603508.ldy";
const char kShareMinuteFile[] = "/hqdatagzip/min/sh/603508.min";
const char kIndexMinuteFile[] = "/hqdatagzip/min/sh/1A0001.min";

// Command ids of the frame's menus.
enum {
    kCmdRealTime = 4000, kCmdKLine = 4001, kCmdExrightUp = 4011, kCmdTrendDiagnosis = 4015,
    kCmdAddToWatch = 4044, kCmdRiseRanking = 4047, kCmdBoll = 6019, kCmdKdj = 6009,
    kCmdWatchPanel = 32801, kCmdSectorDownload = 32846,
};
// Indicator ids the profile keeps for those commands.
enum { kBollIndicator = 3, kKdjIndicator = 27 };
// Controls of the dialogs.
enum {
    kRankList = 1024, kRankStatus = 2010, kEvaluCode = 1009, kDiagnose = 1010, kVerdict = 2009,
    kSideList = 5001, kSideListPage = 5002, kSideTreePage = 5003,
};

// ---- the screen ----------------------------------------------------------------------------

struct Picture {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;  // 0x00RRGGBB, top row first
    bool operator==(const Picture& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
    bool operator!=(const Picture& o) const { return !(*this == o); }
};

Picture Grab(const RECT& r) {
    Picture p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    if (p.width <= 0 || p.height <= 0) return Picture();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = p.width;
    bi.bmiHeader.biHeight = -p.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, p.width, p.height, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        const DWORD* src = static_cast<const DWORD*>(bits);
        p.pixels.assign(src, src + size_t(p.width) * p.height);
        for (DWORD& px : p.pixels) px &= 0xFFFFFF;
        SelectObject(mem, old);
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return p;
}
Picture Grab(HWND w) {
    RECT r = {0, 0, 0, 0};
    if (w) GetWindowRect(w, &r);
    return Grab(r);
}
// The K-line view's bars and panes, without the report column at its right (the day's quote and
// the share's sectors, which change with the data the program has).
Picture GrabChart(HWND graph) {
    RECT r = {0, 0, 0, 0};
    GetWindowRect(graph, &r);
    r.right = r.left + (r.right - r.left) * 3 / 4;
    return Grab(r);
}
Picture GrabScreen() {
    RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return Grab(r);
}

// The share of pixels that differ from the picture's most common colour.
double Ink(const Picture& p) {
    if (p.pixels.empty()) return 0;
    std::vector<DWORD> sorted = p.pixels;
    std::sort(sorted.begin(), sorted.end());
    size_t best = 0;
    for (size_t i = 0, j; i < sorted.size(); i = j) {
        for (j = i; j < sorted.size() && sorted[j] == sorted[i];) ++j;
        best = std::max(best, j - i);
    }
    return 1.0 - double(best) / sorted.size();
}

// Bands of rows holding blue text pixels, each a line of text.
int BlueTextLines(const Picture& p) {
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < p.height; ++y) {
        bool blue = false;
        for (int x = 0; x < p.width && !blue; ++x) {
            DWORD c = p.pixels[size_t(y) * p.width + x];
            blue = (c & 0xFF) > 160 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100;
        }
        if (blue && !inLine) ++lines;
        inLine = blue;
    }
    return lines;
}

// The window's picture once two looks a third of a second apart agree (or after ms).
// A picture is settled when the window has nothing left to paint and three looks in a row find
// it unchanged: on a loaded machine one repeat can still fall between two paints of a redraw.
Picture Settled(HWND w, int ms = kEventMs) {
    Picture last = Grab(w);
    int same = 0;
    for (int waited = 0; waited < ms; waited += 330) {
        Sleep(330);  // the gap between two looks
        Picture now = Grab(w);
        same = now == last && !now.pixels.empty() && !GetUpdateRect(w, nullptr, FALSE) ? same + 1 : 0;
        if (same >= 2) return now;
        last = now;
    }
    return last;
}
// Waits for the window to show a drawn chart (ink on its background), then for it to settle.
Picture Drawn(HWND w) {
    WaitUntil([&] { return Ink(Grab(w)) > 0.02; }, kEventMs, 100);
    return Settled(w);
}
// Waits for the window's picture to differ from (or, same: to equal) the given one.
bool WaitForPicture(HWND w, const Picture& p, bool same, int ms = kEventMs) {
    return WaitUntil([&] { return (Grab(w) == p) == same; }, ms, 100);
}

// The whole screen as a BMP, when the environment names a folder for the pictures.
void Shot(int step, const char* name) {
    const char* folder = getenv("VELMORA_JOURNEY_SHOTS");
    if (!folder || !*folder) return;
    Sleep(300);  // the last paint; pictures for people, never a verdict
    Picture p = GrabScreen();
    std::string dir = folder[0] == '/' ? WinePath(folder) : std::string(folder);
    CreateDirectoryA(dir.c_str(), nullptr);
    char file[64];
    std::snprintf(file, sizeof(file), "\\journey-%02d-%s.bmp", step, name);
    const DWORD stride = (DWORD(p.width) * 3 + 3) & ~3u, size = stride * p.height;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + size;
    ih.biSize = sizeof(ih);
    ih.biWidth = p.width;
    ih.biHeight = p.height;  // bottom row first
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::string bytes(reinterpret_cast<const char*>(&fh), sizeof(fh));
    bytes.append(reinterpret_cast<const char*>(&ih), sizeof(ih));
    std::string row(stride, '\0');
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            DWORD c = p.pixels[size_t(y) * p.width + x];
            row[x * 3] = char(c & 0xFF);
            row[x * 3 + 1] = char(c >> 8 & 0xFF);
            row[x * 3 + 2] = char(c >> 16 & 0xFF);
        }
        bytes += row;
    }
    WriteTestFile(dir + file, bytes);
}

// ---- the keyboard and the mouse ------------------------------------------------------------

void ClickAt(HWND w, int x, int y) {
    PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// ---- the client's windows --------------------------------------------------------------------

HWND Child(HWND parent, const char* cls) { return parent ? FindWindowExA(parent, nullptr, cls, nullptr) : nullptr; }

bool WaitFor(const std::function<bool()>& done, int ms) { return WaitUntil(done, ms, 100); }

// A visible dialog of the process with that caption ("#32770": the frame may share a caption).
HWND Dialog(DWORD pid, const char* caption, int ms) {
    HWND found = nullptr;
    WaitFor([&] {
        for (HWND h = nullptr; (h = FindWindowExA(nullptr, h, "#32770", caption)) != nullptr;) {
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            if (owner == pid && IsWindowVisible(h)) return (found = h) != nullptr;
        }
        return false;
    }, ms);
    return found;
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.ok);
        std::string why;
        // The whole market, on a trading day in the morning session.
        ASSERT_TRUE(m_fixture.Start({"--scale", "full", "--now", "2026-12-10 10:30"}, &why)) << why;
        m_folder.WriteRunIni(m_fixture.Url("/"));
    }

    HWND LogIn() {
        if (!m_client.Start(m_folder) || !m_client.LogIn()) return nullptr;
        HWND frame = m_client.MainWindow(kProgramStepMs);
        m_panel = Child(frame, "VelmoraContentPanel");
        return frame;
    }
    HWND View(const char* cls) const { return Child(m_panel, cls); }
    bool Shown(const char* cls, int ms = kEventMs) const {
        return WaitFor([&] { return IsWindowVisible(View(cls)) != 0; }, ms);
    }
    bool Logged(const std::string& prefix, int ms = kEventMs) const {
        return WaitFor([&] { return CountLoggedRequests(m_fixture.Port(), prefix) > 0; }, ms);
    }
    void Command(HWND frame, int id) const { PostMessageA(frame, WM_COMMAND, id, 0); }
    std::string Stored(const char* rel) const { return ReadTestFile(m_folder.dir + "\\" + rel); }

    // Held at a step for VELMORA_SHOW_MS when the show test asked for it (the frame is then left
    // to the test's end); tells scripts/screenshot through VELMORA_SHOW_READY that it is there.
    bool Hold(const char* step) const {
        if (m_holdAt != step) return false;
        if (const char* ready = getenv("VELMORA_SHOW_READY"))
            WriteTestFile(ready[0] == '/' ? WinePath(ready) : std::string(ready), step);
        const char* ms = getenv("VELMORA_SHOW_MS");
        Sleep(ms ? DWORD(atoi(ms)) : 20000);  // a person looks meanwhile
        return true;
    }

    void Run();

    ClientFolder m_folder{"journey", VELMORA_EXE, UPDATE_EXE, true};
    FixtureProcess m_fixture;
    ClientProcess m_client;
    HWND m_panel = nullptr, m_side = nullptr;
    std::string m_holdAt;  // a step to hold at, for the show test
};

void Journey::Run() {
    DWORD lap = GetTickCount();
    auto Lap = [&lap](const char* step) {
        std::printf("  %-12s %5.1f s\n", step, (GetTickCount() - lap) / 1000.0);
        lap = GetTickCount();
    };
    // 1. The login opens the frame on the composite index's intraday chart.
    HWND frame = LogIn();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(m_panel, nullptr);
    ASSERT_TRUE(Shown("VelmoraRealTimeView"));
    EXPECT_TRUE(Logged(kIndexMinuteFile)) << "the index's minutes are fetched";
    Picture intraday = Drawn(View("VelmoraRealTimeView"));
    EXPECT_GT(Ink(intraday), 0.02) << "the intraday chart is drawn";
    Shot(1, "intraday");
    if (Hold("intraday")) return;

    Lap("login");
    // 2. The share's code typed into the panel opens the search box; Enter opens the share and
    // the K-line command its chart.
    HWND realtime = View("VelmoraRealTimeView");
    PressKey(frame, realtime, kShare[0]);
    HWND box = nullptr;  // made after the first paint, or by the first key that needs it
    ASSERT_TRUE(WaitFor([&] {
        box = View("VelmoraSearchBox");
        return box && IsWindowVisible(box) != 0;
    }, kEventMs)) << "a digit opens the search box";
    for (const char* c = kShare + 1; *c; ++c) PressKey(frame, realtime, UINT(*c));
    EXPECT_TRUE(WaitFor([&] { return WindowText(Child(box, "Edit")) == kShare; }, kEventMs))
        << "typed: " << WindowText(Child(box, "Edit"));
    Shot(2, "search");
    PressKey(frame, realtime, VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(box); }, kEventMs)) << "Enter chooses and closes the box";
    Shot(2, "chosen");
    EXPECT_TRUE(Logged(kShareMinuteFile)) << "the share's minutes are fetched";
    EXPECT_TRUE(Logged(kShareDayFile)) << "and its day bars";
    if (Hold("share")) return;  // the share's intraday chart
    Command(frame, kCmdKLine);
    ASSERT_TRUE(Shown("VelmoraGraphView"));
    HWND graph = View("VelmoraGraphView");
    Picture dayChart = Drawn(graph);
    EXPECT_GT(Ink(dayChart), 0.02) << "the K-line chart is drawn";
    Shot(3, "kline");

    Lap("share");
    // 3. Ex-rights mode, two indicators (one over the prices, one in a pane of its own), and the
    // period, each redrawing the chart.
    for (int id : {kCmdExrightUp, kCmdBoll, kCmdKdj}) {
        Picture before = Settled(graph);
        Command(frame, id);
        EXPECT_TRUE(WaitForPicture(graph, before, false)) << "command " << id << " redraws the chart";
    }
    Settled(graph);
    const Picture withSettings = GrabChart(graph);
    Shot(4, "kline-indicators");
    if (Hold("kline")) return;
    Picture day = Grab(graph);
    PressKey(frame, graph, VK_F8);
    EXPECT_TRUE(WaitForPicture(graph, day, false)) << "F8: the week's bars";
    Settled(graph);
    Shot(5, "kline-week");

    Lap("settings");
    // 4. Zooming in with Up and out with Down, the cursor with Left and away with Escape, and the
    // next share with Page Down and back with Page Up: each key changes the chart; the cursor's
    // and the share's way back restore it.
    struct Pair {
        UINT there, back;
        bool restores;
        const char* what;
    };
    for (const Pair& p : {Pair{VK_UP, VK_DOWN, false, "zoom"}, Pair{VK_LEFT, VK_ESCAPE, true, "cursor"},
                          Pair{VK_NEXT, VK_PRIOR, true, "next share"}}) {
        SCOPED_TRACE(p.what);
        Picture before = Settled(graph);
        PressKey(frame, graph, p.there);
        EXPECT_TRUE(WaitForPicture(graph, before, false));
        Picture there = Settled(graph);
        PressKey(frame, graph, p.back);
        EXPECT_TRUE(WaitForPicture(graph, p.restores ? before : there, p.restores));
    }
    Shot(6, "kline-paged");

    Lap("keys");
    // 5. The share into the watch list: the side panel shows it, the file holds it.
    EXPECT_EQ(Child(frame, "VelmoraExtraInfo"), nullptr) << "the side panel is made when first needed";
    Command(frame, kCmdAddToWatch);
    EXPECT_TRUE(WaitFor([&] {
        m_side = Child(frame, "VelmoraExtraInfo");
        return IsWindowVisible(m_side) != 0;
    }, kEventMs)) << "the side panel opens";
    EXPECT_TRUE(WaitFor([&] { return Stored("hqdata\\usrstock.dat").compare(0, 9, std::string(kShare) + "_1;") == 0; }, kEventMs))
        << Stored("hqdata\\usrstock.dat");
    Settled(m_side, 3000);
    Shot(7, "watchlist");
    if (Hold("watchlist")) return;

    Lap("watch list");
    // 6. The rankings of the day's rise, from the intraday view: the top row opens its share's
    // K-line chart.
    Command(frame, kCmdRealTime);
    ASSERT_TRUE(Shown("VelmoraRealTimeView"));
    FixtureControl(m_fixture.Port(), "clear");
    Command(frame, kCmdRiseRanking);
    HWND rank = Dialog(m_client.pid, "统计信息", kProgramStepMs);
    ASSERT_NE(rank, nullptr);
    EXPECT_TRUE(WaitFor([&] { return ItemText(rank, kRankStatus) == "共50只股票"; }, kEventMs))
        << ItemText(rank, kRankStatus);
    // The ranking's first record is its top share.
    std::string reply = RawExchange(m_fixture.Port(), "GET /hqdata/calc/markupsort.dat HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                      "Connection: close\r\n\r\n");
    size_t body = reply.find("\r\n\r\n");
    ASSERT_TRUE(body != std::string::npos && reply.size() >= body + 4 + 58) << reply.substr(0, 200);
    const std::string topMarket = reply.substr(body + 4, 2), topCode = reply.substr(body + 6, 10).c_str();
    ASSERT_NE(topCode, kShare) << "a share other than the one shown";
    Settled(GetDlgItem(rank, kRankList), 3000);
    ClickAt(GetDlgItem(rank, kRankList), 60, 28);  // the first row, under the header
    EXPECT_TRUE(Logged("/hqdatagzip/sday/" + topMarket + topCode + ".ldy")) << topMarket << topCode << " opened";
    EXPECT_TRUE(Shown("VelmoraGraphView")) << "as a K-line chart";
    Settled(graph, 5000);
    Shot(8, "rankings");
    if (Hold("rankings")) return;
    Click(rank, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(rank); }, kEventMs));

    Lap("rankings");
    // 7. The trend diagnosis of that share: its code, and the service's verdict in blue (the
    // waiting text and the verdict of a failed request fit on one line, the service's does not).
    Command(frame, kCmdTrendDiagnosis);
    HWND trend = Dialog(m_client.pid, "走势诊断", kProgramStepMs);
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(ItemText(trend, kEvaluCode), topCode);
    Click(trend, kDiagnose);
    EXPECT_TRUE(Logged("/plus/stock_trend.php?code=" + topCode));
    HWND verdict = GetDlgItem(trend, kVerdict);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(trend, kDiagnose)) && BlueTextLines(Grab(verdict)) >= 2; }, kEventMs))
        << BlueTextLines(Grab(verdict)) << " lines of verdict";
    Shot(9, "diagnosis");
    if (Hold("diagnosis")) return;
    Click(trend, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(trend); }, kEventMs));

    Lap("diagnosis");
    // 8. The sector download runs to its end and closes by itself; the side panel's sector tree
    // fills from it.
    HWND tree = Child(m_side, WC_TREEVIEWA);
    ASSERT_NE(tree, nullptr);
    Command(frame, kCmdSectorDownload);
    HWND sectors = Dialog(m_client.pid, "下载板块信息", kProgramStepMs);
    ASSERT_NE(sectors, nullptr);
    Shot(10, "sectors");
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(sectors); }, kProgramStepMs)) << "the download ends";
    EXPECT_GE(CountLoggedRequests(m_fixture.Port(), "/data/blank/"), 1);
    EXPECT_GE(CountLoggedRequests(m_fixture.Port(), "/data/group/"), 100) << "a member file per sector";
    EXPECT_TRUE(WaitFor([&] { return SendMessageA(tree, TVM_GETCOUNT, 0, 0) > 100; }, kEventMs))
        << SendMessageA(tree, TVM_GETCOUNT, 0, 0) << " tree items";
    PostMessageA(m_side, WM_COMMAND, kSideTreePage, 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(tree) != 0; }, kEventMs));
    Settled(m_side, 3000);
    Shot(11, "sector-tree");
    PostMessageA(m_side, WM_COMMAND, kSideListPage, 0);

    Lap("sectors");
    // 9. Closing ends the program, which keeps the watch list and the settings: the next start
    // lists the share, opens it from the list, and draws its day chart as before.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_client.WaitForExit(30000));
    EXPECT_EQ(Stored("hqdata\\usrstock.dat").compare(0, 9, std::string(kShare) + "_1;"), 0);
    frame = LogIn();
    ASSERT_NE(frame, nullptr);
    Command(frame, kCmdWatchPanel);
    ASSERT_TRUE(WaitFor([&] {
        m_side = Child(frame, "VelmoraExtraInfo");  // the new frame's, made as it shows
        return IsWindowVisible(m_side) != 0;
    }, kEventMs));
    HWND list = GetDlgItem(m_side, kSideList);
    Settled(list, 3000);
    Shot(12, "restart-watchlist");
    ClickAt(list, 40, 28);
    // The watch list's panel goes (as the user closes it) so the chart has its first width again.
    Command(frame, kCmdWatchPanel);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(m_side); }, kEventMs));
    Command(frame, kCmdKLine);
    ASSERT_TRUE(Shown("VelmoraGraphView"));
    graph = View("VelmoraGraphView");
    EXPECT_TRUE(WaitFor([&] { return GrabChart(graph) == withSettings; }, kEventMs))
        << "the share's day chart with the kept ex-rights mode and indicators (the period starts at day)";
    Shot(13, "restart-kline");
    Command(frame, kCmdTrendDiagnosis);
    trend = Dialog(m_client.pid, "走势诊断", kProgramStepMs);
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(ItemText(trend, kEvaluCode), kShare) << "the share opened from the watch list";
    Click(trend, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(trend); }, kEventMs));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_client.WaitForExit(30000));

    Lap("restart");
    CStProfile profile;
    ASSERT_EQ(profile.Load(m_folder.dir + "\\profile.dat"), CStProfile::loadOk);
    EXPECT_EQ(profile.GetExrightMode(), 2);
    CSPDWordArray overlays = profile.GetSecondIndicatorList(), panes = profile.GetShownIndicators();
    ASSERT_EQ(overlays.GetSize(), 1);
    EXPECT_EQ(overlays[0], DWORD(kBollIndicator));
    ASSERT_GE(panes.GetSize(), 1);
    EXPECT_EQ(panes[panes.GetSize() - 1], DWORD(kKdjIndicator));
}

TEST_F(Journey, AUserSessionAtTheMarketsFullSize) {
    DWORD start = GetTickCount();
    Run();
    std::printf("journey: %.1f s\n", (GetTickCount() - start) / 1000.0);
}

// Held at one step of the journey for VELMORA_SHOW_MS, for scripts/screenshot (the -r file
// says when the step is reached). VELMORA_SHOW_STEP: intraday, share (the typed share's intraday
// chart), kline, rankings, diagnosis or watchlist. With VELMORA_FIXTURE_PORT the steps run against
// a fixture started by hand, e.g. with --fault /hqdatagzip/min/sh/603508.min=mode=404 for a share
// without minutes. For example:
//   VELMORA_SHOW_STEP=kline VELMORA_SHOW_MS=60000 scripts/screenshot -r /tmp/journey.ready -w 3
//       -o docs/journey-kline.png build/win32/tests/app/app_journey_test.exe
//       --gtest_also_run_disabled_tests --gtest_filter='*Show*'
// (scripts/screenshot passes VELMORA_SHOW_READY=/tmp/journey.ready on to the program.) The README's
// dialogs and side panel are cut out of the screen: convert rankings.png -crop 600x500+340+265
// +repage (diagnosis: 540x400+375+320, watchlist: 720x560+0+0).
TEST_F(Journey, DISABLED_Show) {
    const char* step = getenv("VELMORA_SHOW_STEP");
    m_holdAt = step ? step : "intraday";
    Run();
}

}  // namespace
