// The content panel switching among 50 stocks under Wine: each stock opened with message 4028
// (the K-line view: the profile's current stock, the panel's look at the stock's files and its
// neighbours', the view's reload) and the view painted into a memory DC, against a plain loop in
// the same run: the K-line benchmark's read-compute-draw loop over the same day files, plus the
// stock's minute file (today's bar and the quote) and a plain quote column with the stock's sectors.
// Every file comes from the fixture service, and is recorded fresh, before the clock starts, the
// sector lists too (loaded as the client's start-up loads them); the run says how many requests
// reached the service while timed (0: the service is never waited on).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "analysis/stprofile.h"
#include "app/contentpanel.h"
#include "charts/fixture_data.h"
#include "charts/graphview.h"
#include "kline_plain.h"
#include "net/download.h"
#include "net/services.h"
#include "skin/skinmanager.h"
#include "store/groups.h"
#include "tests/net/test_servers.h"

using namespace plain_kline;

namespace {

const int kStocks = 50;

class CHost : public CWindowImpl<CHost, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS("VelmoraPanelBenchHost")
    BEGIN_MSG_MAP(CHost)
    END_MSG_MAP()
};

void Pump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
}

// The panel's own work posted by an open (the look at the stock's files and its neighbours'),
// done as the client's loop does it, right after.
void FetchPosted(HWND panel) {
    MSG m;
    while (::PeekMessageA(&m, panel, CContentPanelView::kFetchCurrentMessage, CContentPanelView::kFetchCurrentMessage,
                          PM_REMOVE))
        ::DispatchMessageA(&m);
}

bool Drain() {
    for (int i = 0; i < 6000; ++i) {
        Pump();
        if (GetTaskQueue().GetCount() == 0) return true;
        ::Sleep(10);
    }
    return false;
}

std::string DayPath(const std::string& folder, const std::string& code) {
    const bool shenzhen = code.compare(code.size() - 2, 2, "_0") == 0;
    return JoinStorePath(folder, ((shenzhen ? "hqdata\\sz\\day\\SZ" : "hqdata\\sh\\day\\SH") + code + ".day").c_str());
}

// The minute file the view reads on a switch for today's bar and the column's quote.
std::string MinutePath(const std::string& folder, const std::string& code) {
    const bool shenzhen = code.compare(code.size() - 2, 2, "_0") == 0;
    return JoinStorePath(folder, ((shenzhen ? "hqdata\\sz\\min\\" : "hqdata\\sh\\min\\") + code + ".min").c_str());
}

// ---- The plain quote column ------------------------------------------------------------------

// The whole minute file with one fread: its quote header and 241 minutes.
bool ReadMinuteFile(const std::string& path, char* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool whole = std::fread(bytes, 1, kMinuteFileSize, f) == size_t(kMinuteFileSize);
    std::fclose(f);
    return whole;
}

// Today's bar from the minute file's quote, over the day file's bar of the same date.
void MergeToday(const MINUTE_FILE_HEADER& h, std::vector<KDATA>& bars) {
    if (!(h.price > kPriceEpsilon)) return;
    KDATA b = {};
    b.time = h.time;
    CTimeStamp t(h.time);
    b.date = DWORD(t.GetYear() * 10000 + t.GetMonth() * 100 + t.GetDay());
    b.open = h.open, b.high = h.high, b.low = h.low, b.close = h.price, b.volume = h.volume, b.amount = h.amount;
    if (!bars.empty() && bars.back().date == b.date) bars.back() = b;
    else if (bars.empty() || bars.back().date < b.date) bars.push_back(b);
}

std::wstring Wide(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &out[0], int(out.size()));
    out.resize(size_t(std::max(0, n)));
    return out;
}

std::vector<std::string> SortedEntries(const std::string& folder, bool folders) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == ".." || ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folders) continue;
        if (!folders && name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) continue;
        out.push_back(name);
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

// Code with market suffix -> "category-sector" for each sector listing it, in the column's order:
// the member files under hqdata\group\<category>\<sector>\ walked by name, as start-up reads them.
std::map<std::string, std::vector<std::string>> ReadSectors(const std::string& folder) {
    std::map<std::string, std::vector<std::string>> of;
    const std::string root = JoinStorePath(folder, "hqdata\\group");
    std::vector<char> bytes;
    for (const std::string& category : SortedEntries(root, true)) {
        for (const std::string& sector : SortedEntries(root + "\\" + category, true)) {
            const std::string dir = root + "\\" + category + "\\" + sector, name = category + "-" + sector;
            for (const std::string& file : SortedEntries(dir, false)) {
                FILE* f = std::fopen((dir + "\\" + file).c_str(), "rb");
                if (!f) continue;
                bytes.resize(1 << 20);
                bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
                std::fclose(f);
                if (bytes.size() < 2) continue;
                int16_t n;
                std::memcpy(&n, bytes.data(), 2);
                // A record: a zero, the kind (16 to 31 in Shanghai), six code characters.
                for (int i = 0; i < n && 2 + size_t(i + 1) * 8 <= bytes.size(); ++i) {
                    const char* r = bytes.data() + 2 + size_t(i) * 8;
                    const unsigned char kind = static_cast<unsigned char>(r[1]);
                    of[std::string(r + 2, 6) + (kind >= 16 && kind <= 31 ? "_1" : "_0")].push_back(name);
                }
            }
        }
    }
    return of;
}

// What the column shows of a stock beside its files: its name, code caption and sectors, as the
// client's code table and sector lists hold them from start-up.
struct ColumnStock {
    std::wstring name, caption;
    std::vector<std::wstring> sectors;  // at most the 13 the column lists
};

struct ColumnFonts {
    HFONT title, text, tab;  // the column's caption, its body, the tab strip
    ColumnFonts() {
        title = ::CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        text = ::CreateFontA(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        tab = ::CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    }
    ~ColumnFonts() {
        for (HFONT f : {title, text, tab}) ::DeleteObject(f);
    }
};

// Texts straight to ExtTextOutW, the colour set only when it changes.
struct Ink {
    HDC dc;
    COLORREF colour = CLR_INVALID;
    void Out(int x, int y, const wchar_t* s, int n, COLORREF c) {
        if (c != colour) ::SetTextColor(dc, colour = c);
        ::ExtTextOutW(dc, x, y, 0, nullptr, s, n, nullptr);
    }
    void Out(int x, int y, const wchar_t* s, COLORREF c) { Out(x, y, s, int(std::wcslen(s)), c); }
};

int Price(wchar_t* buf, double v) { return std::swprintf(buf, 32, L"%.2f", v); }
// Volumes and amounts in 万 and 亿 above ten thousand and a hundred million.
int Amount(wchar_t* buf, double v) {
    const double mag = std::fabs(v);
    if (mag > 1e8) return std::swprintf(buf, 32, L"%.2f\u4ebf", v / 1e8);
    if (mag > 1e4) return std::swprintf(buf, 32, L"%.2f\u4e07", v / 1e4);
    return std::swprintf(buf, 32, mag - std::trunc(mag) < 0.0001 ? L"%.0f" : L"%.2f", v);
}

// The quote column as the view shows it on the sectors tab, drawn plainly into the bitmap: frame,
// separators, sectors box and tab strip written into the pixels; the caption (2 texts), the quote
// block's labels and figures from the minute file (26 labels, 36 figures when every level has a
// volume), the sectors heading and the stock's sectors (at most 13), and the 8 tab captions by
// ExtTextOutW: 73 texts and the sectors, as ours draws.
void PlainColumn(const MemoryDC& mem, const PlainTools& t, const ColumnFonts& fonts, const ColumnStock& s,
                 const char* minuteFile, const std::vector<KDATA>& bars, const Rect& column, const Rect& tabs) {
    MINUTE_FILE_HEADER h;
    std::memcpy(&h, minuteFile, sizeof h);
    const int left = column.left, top = column.top, right = column.right, width = column.Width();
    const int x1 = left + 2, x2 = left + width / 2 + 2, v1 = left + width / 2 - 1, v2 = left + width - 1;
    const Pixels px = {mem.bits, mem.width, mem.height};
    const uint32_t line = Pixels::Of(t.c[16]);
    // The bitmap is the column's background already (the loop's first fill).
    px.Frame(left, top, right, column.bottom, line);
    for (int y : {19, 102, 185, 268}) px.Fill(left, top + y, right, top + y + 1, line);
    const int boxTop = top + 306;
    px.Frame(left, boxTop, right, column.bottom, line);
    px.Fill(left, boxTop + 22, right, boxTop + 23, line);
    for (int k = 0; k < 8; ++k) {
        const int l = tabs.left + 20 * k;
        px.Frame(l, tabs.top, l + 20, tabs.bottom, Pixels::Of(RGB(255, 0, 0)));
        if (k == 0) px.Fill(l + 1, tabs.top + 1, l + 19, tabs.bottom - 1, Pixels::Of(RGB(50, 50, 50)));
    }

    HDC dc = mem.dc;
    Ink ink = {dc};
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    ::SelectObject(dc, fonts.title);
    ink.Out(left + 30, top - 20, s.name.c_str(), int(s.name.size()), t.c[24]);
    ink.Out(left + 100, top - 20, s.caption.c_str(), int(s.caption.size()), t.c[25]);
    ::SelectObject(dc, fonts.text);
    const COLORREF label = t.c[20];
    ink.Out(x1, top + 2, L"委比", label);
    ink.Out(x2, top + 2, L"委差", label);
    static const wchar_t* const levels[10] = {L"卖⑤", L"卖④", L"卖③", L"卖②", L"卖①",
                                              L"买①", L"买②", L"买③", L"买④", L"买⑤"};
    for (int k = 0; k < 10; ++k) ink.Out(x1, top + (k < 5 ? 21 : 24) + 16 * k, levels[k], label);
    static const wchar_t* const figures[10] = {L"现价", L"均价", L"涨跌", L"开盘", L"幅度",
                                               L"最高", L"总手", L"最低", L"现手", L"量比"};
    for (int k = 0; k < 10; ++k) ink.Out(k % 2 ? x2 : x1, top + 187 + 16 * (k / 2), figures[k], label);
    ink.Out(x1, top + 270, L"外盘", label);
    ink.Out(x2, top + 270, L"内盘", label);
    ink.Out(x1, top + 289, L"涨停", label);
    ink.Out(x2, top + 289, L"跌停", label);
    ink.Out(left + 4, boxTop + 2, L"所属板块", t.c[25]);
    for (size_t k = 0; k < s.sectors.size(); ++k)
        ink.Out(left + 4, top + 331 + 18 * int(k), s.sectors[k].c_str(), int(s.sectors[k].size()), t.c[24]);

    // The figures, right-aligned at the cells' ends.
    const double prev = h.prevClose, last = h.price;
    auto upDown = [&](double v) { return t.c[v - prev > kPriceEpsilon ? 17 : v - prev < -kPriceEpsilon ? 18 : 20]; };
    ::SetTextAlign(dc, TA_RIGHT | TA_TOP);
    wchar_t buf[32];
    double buy = 0, sell = 0;
    for (int k = 0; k < 5; ++k) buy += std::trunc(h.buyVolume[k]), sell += std::trunc(h.sellVolume[k]);
    const double bidShare = buy + sell > kPriceEpsilon ? (buy - sell) * 100 / (buy + sell) : 0;
    ink.Out(v1, top + 2, buf, std::swprintf(buf, 32, L"%.2f%%", bidShare), label);
    ink.Out(v2, top + 2, buf, std::swprintf(buf, 32, L"%.0f", buy - sell), label);
    for (int k = 0; k < 10; ++k) {
        const double p = k < 5 ? h.sellPrice[4 - k] : h.buyPrice[k - 5];
        const double v = k < 5 ? h.sellVolume[4 - k] : h.buyVolume[k - 5];
        if (!(v > 0)) continue;
        const int y = top + (k < 5 ? 21 : 24) + 16 * k;
        ink.Out(v1, y, buf, Price(buf, p), upDown(p));
        ink.Out(v2, y, buf, std::swprintf(buf, 32, L"%.0f", v), upDown(p));
    }
    // The minutes: the last minute's volume, and the volume traded rising (outer) or falling (inner).
    double outer = 0, inner = 0, lastVolume = 0, beforeVolume = -1;
    float price0 = 0, volume0 = 0;
    bool rising = true, any = false;
    for (int k = 0; k < kMinuteFileRecords; ++k) {
        MINUTE_FILE_RECORD r;
        std::memcpy(&r, minuteFile + sizeof h + size_t(k) * sizeof r, sizeof r);
        if (r.hhmm == 0 || !(r.price > kPriceEpsilon) || !(r.volume > kPriceEpsilon)) continue;
        if (any) {
            if (r.price - price0 > kPriceEpsilon) rising = true;
            else if (r.price - price0 < -kPriceEpsilon) rising = false;
            (rising ? outer : inner) += double(r.volume) - volume0;
        }
        beforeVolume = any ? volume0 : -1;
        any = true, price0 = r.price, volume0 = r.volume, lastVolume = r.volume;
    }
    const COLORREF byLast = upDown(last), volumes = t.c[14];
    const int y = top + 187;
    if (last > kPriceEpsilon) {
        ink.Out(v1, y, buf, Price(buf, last), byLast);
        ink.Out(v1, y + 16, buf, Price(buf, last - prev), byLast);
        const double percent = prev > kPriceEpsilon ? (last - prev) * 100 / prev : 0;
        ink.Out(v1, y + 32, buf, std::swprintf(buf, 32, L"%.2f%%", percent), byLast);
    }
    if (h.volume > 0) ink.Out(v2, y, buf, Price(buf, h.amount / h.volume / 100), upDown(h.amount / h.volume / 100));
    ink.Out(v2, y + 16, buf, Price(buf, h.open), upDown(h.open));
    ink.Out(v2, y + 32, buf, Price(buf, h.high), upDown(h.high));
    ink.Out(v1, y + 48, buf, Amount(buf, h.volume), volumes);
    ink.Out(v2, y + 48, buf, Price(buf, h.low), upDown(h.low));
    if (any) ink.Out(v1, y + 64, buf, Amount(buf, beforeVolume < 0 ? lastVolume : lastVolume - beforeVolume), volumes);
    // The volume ratio: today's volume over the five days' before, for the part of the day gone by.
    const int n = int(bars.size());
    double five = 0;
    for (int k = std::max(0, n - 6); k < n - 1; ++k) five += bars[k].volume;
    const int second = int((int64_t(h.time) + 28800) % 86400);
    const int traded = std::min(std::max(second - 34200, 0), 7200) + std::min(std::max(second - 46800, 0), 7200);
    const double part = traded > 0 ? traded / 14400.0 : 1.0;
    const double ratio = n >= 6 && five >= 1 ? bars[n - 1].volume / five * 5 / part : -1;
    ink.Out(v2, y + 64, buf, ratio >= 0 ? Price(buf, ratio) : std::swprintf(buf, 32, L"-"), label);
    ink.Out(v1, top + 270, buf, Amount(buf, outer), volumes);
    ink.Out(v2, top + 270, buf, Amount(buf, inner), volumes);
    ink.Out(v1, top + 289, buf, Price(buf, prev * 1.1), t.c[17]);
    ink.Out(v2, top + 289, buf, Price(buf, prev * 0.9), t.c[18]);

    ::SelectObject(dc, fonts.tab);
    ::SetTextAlign(dc, TA_CENTER | TA_TOP);
    static const wchar_t kTabs[] = L"板笔价分盘值本势";
    for (int k = 0; k < 8; ++k)
        ink.Out(tabs.left + 20 * k + 10, tabs.top + 2, kTabs + k, 1, k == 0 ? RGB(0, 255, 255) : RGB(255, 255, 255));
    ::GdiFlush();
}

}  // namespace

int main() {
    LoadSkin();
    chart_test::FixtureData data;
    std::string why;
    if (!data.Load(kStocks, &why)) {
        std::fprintf(stderr, "panel_switch_bench: %s\n", why.c_str());
        return 2;
    }
    // The sector lists as a client that downloaded them once has them, loaded as start-up loads them.
    SetSiteRootUrl("http://127.0.0.1:" + std::to_string(data.Port()) + "/");
    CGroupDownloader* groups = GetGroupDownloader();
    if (!groups || !groups->DownloadGroups(true, nullptr)) {
        std::fprintf(stderr, "panel_switch_bench: no sector lists\n");
        return 2;
    }
    CSPDWordArray panes, overlays;
    panes.Add(12);
    panes.Add(9);
    overlays.Add(1);
    GetProfile().SetShownIndicators(panes);
    GetProfile().SetSecondIndicatorList(overlays);
    GetProfile().SetExrightMode(1);

    CHost host;
    CContentPanelView panel;
    if (!host.Create(nullptr, CRect(0, 0, kWidth + 40, kHeight + 60), "bench", WS_OVERLAPPEDWINDOW) ||
        !panel.Create(host, CRect(0, 0, kWidth, kHeight))) {
        std::fprintf(stderr, "panel_switch_bench: no window\n");
        return 2;
    }
    MemoryDC mem(kWidth, kHeight);
    const std::vector<std::string>& codes = data.Codes();
    auto ours = [&] {
        for (const std::string& code : codes) {
            panel.SendMessage(kAppMsgOpenCode, reinterpret_cast<intptr_t>(code.c_str()), 1);
            FetchPosted(panel.m_hWnd);
            ::SendMessageA(panel.GetCurrentView()->GetViewWindow(), WM_PRINTCLIENT, (WPARAM)mem.dc, PRF_CLIENT);
        }
    };
    // Twice untimed: every file of the stocks and their neighbours arrives and is recorded.
    for (int i = 0; i < 2; ++i) {
        ours();
        if (!Drain()) {
            std::fprintf(stderr, "panel_switch_bench: downloads do not finish\n");
            return 2;
        }
    }
    if (panel.GetCurrentViewId() != kViewGraph) {
        std::fprintf(stderr, "panel_switch_bench: the K-line view is not shown\n");
        return 2;
    }

    const Rect chartRect(0, 0, kWidth, kHeight);
    const KLineLayout layout = LayoutKLine(chartRect, 2);
    // The view's tab strip: eight tabs 20 pixels wide from the column's left, in the bottom 19 rows.
    const Rect tabRect(kWidth - kReportWidth, kHeight - 19, kWidth, kHeight);
    PlainTools tools;
    ColumnFonts fonts;
    // Before the clock: each stock's paths, and its name, code caption and sectors as the code
    // table and the sector lists give them.
    const std::map<std::string, std::vector<std::string>> sectorsOf = ReadSectors(data.Folder());
    std::vector<std::string> dayPaths, minutePaths;
    std::vector<ColumnStock> stocks;
    std::vector<KDATA> bars;
    std::vector<char> minuteFile(kMinuteFileSize);
    size_t listed = 0;
    ::SelectObject(mem.dc, fonts.title);
    for (const std::string& code : codes) {
        dayPaths.push_back(DayPath(data.Folder(), code));
        minutePaths.push_back(MinutePath(data.Folder(), code));
        // A stock the loop skipped would make it look faster.
        if (!ReadDayFile(dayPaths.back(), bars) || !ReadMinuteFile(minutePaths.back(), minuteFile.data())) {
            std::fprintf(stderr, "panel_switch_bench: no whole day or minute file for %s\n", code.c_str());
            return 2;
        }
        ColumnStock s;
        CStockInfo info;
        GetStockContainer().GetStockInfo(code.c_str(), &info, nullptr);
        // A long name stops short of the code caption, as the column fits it.
        s.name = Wide(info.GetStockName());
        SIZE size;
        while (!s.name.empty() && ::GetTextExtentPoint32W(mem.dc, s.name.c_str(), int(s.name.size()), &size) &&
               size.cx > 66)
            s.name.pop_back();
        const bool shenzhen = code.compare(code.size() - 2, 2, "_0") == 0;
        s.caption = Wide((shenzhen ? "SZ." : "SH.") + code.substr(0, code.size() - 2));
        auto at = sectorsOf.find(code);
        if (at != sectorsOf.end())
            for (size_t k = 0; k < at->second.size() && k < 13; ++k) s.sectors.push_back(Wide(at->second[k]));
        listed += s.sectors.size();
        stocks.push_back(s);
    }
    if (listed == 0) {
        std::fprintf(stderr, "panel_switch_bench: the stocks are in no sector\n");
        return 2;
    }
    Lines lines;
    // A window's DC has no pixels to write into: a loop that puts its frame on a window draws into
    // a bitmap of its own and copies it over, as the view does with its back buffer.
    MemoryDC back(kWidth, kHeight);
    auto plain = [&] {
        for (size_t i = 0; i < stocks.size(); ++i) {
            if (!ReadDayFile(dayPaths[i], bars) || !ReadMinuteFile(minutePaths[i], minuteFile.data())) continue;
            MINUTE_FILE_HEADER head;
            std::memcpy(&head, minuteFile.data(), sizeof head);
            MergeToday(head, bars);
            Compute(bars, lines);
            PlainPaint(back, tools, bars, lines, layout);
            PlainColumn(back, tools, fonts, stocks[i], minuteFile.data(), bars, layout.report, tabRect);
            ::BitBlt(mem.dc, 0, 0, kWidth, kHeight, back.dc, 0, 0, SRCCOPY);
        }
    };
    // Where our time goes, in a round of its own: the panel's open (the current stock, the whole-file
    // checks of the stock's and its neighbours' files, the view's reload) and the view's paint.
    double tOpen = 0, tPaint = 0;
    for (const std::string& code : codes) {
        const double t0 = Now();
        panel.SendMessage(kAppMsgOpenCode, reinterpret_cast<intptr_t>(code.c_str()), 1);
        FetchPosted(panel.m_hWnd);
        const double t1 = Now();
        ::SendMessageA(panel.GetCurrentView()->GetViewWindow(), WM_PRINTCLIENT, (WPARAM)mem.dc, PRF_CLIENT);
        tOpen += t1 - t0, tPaint += Now() - t1;
    }
    velmora_test::FixtureControl(data.Port(), "clear");
    double tOurs = 1e300, tPlain = 1e300;
    for (int round = 0; round < 9; ++round) {
        tOurs = std::min(tOurs, Best(1, ours));
        tPlain = std::min(tPlain, Best(1, plain));
    }
    const std::string log = velmora_test::FixtureControl(data.Port(), "log");
    int requests = 0;
    for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) ++requests;
    std::printf("panel switch %d stocks: %d requests reached the service while timed\n", kStocks, requests);
    std::printf("panel switch %d stocks: of our time, opening (message 4028) %.3f ms, the view's paint %.3f ms\n", kStocks,
                tOpen * 1000, tPaint * 1000);
    std::printf("panel switch %d stocks: %.1f sectors a stock in the column\n", kStocks, double(listed) / kStocks);
    const int status = Report("panel switch 50 stocks",
                              "reads each day and minute file with one fread each (today's bar from the minute "
                              "file), computes MA, volume MA and MACD in one pass, draws the K-line benchmark loop's "
                              "panes and the quote column with its tab strip (shapes written into the pixels; the "
                              "column's 73 texts and the stock's sectors by ExtTextOutW) into a bitmap of its own, "
                              "copied to the target DC with one BitBlt",
                              tOurs, tPlain, 0.8);
    Drain();
    host.DestroyWindow();
    FreeGroupDownloader();
    return status;
}
