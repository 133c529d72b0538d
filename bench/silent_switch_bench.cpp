// How soon the real main frame's thread answers a message while a share's code is typed every two
// seconds, with the data service answering against the data service silent (every request of
// its data folder held without a byte), under Wine. Another thread sends WM_NULL to the frame
// four times a share, half a second apart, and times each round trip; each phase types shares
// the other did not, none of whose files is stored before. The figures are the silent phase's
// median and worst over the answering phase's (goal: at most 1.5 each).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/timestamp.h"
#include "client_session.h"
#include "kline_plain.h"

using plain_kline::Now;
using velmora_bench::PumpFor;

namespace {

const int kSharesPerPhase = 13;
const int kProbesPerShare = 4;
const DWORD kTypeEveryMs = 2000;

// A key as the keyboard delivers it: to the window of this thread with the focus.
void PressKey(HWND frame, UINT vk) {
    HWND target = ::GetFocus();
    if (!target || (target != frame && !::IsChild(frame, target))) target = frame;
    const LPARAM bits = 1 | LPARAM(::MapVirtualKeyA(vk, 0)) << 16;
    ::PostMessageA(target, WM_KEYDOWN, vk, bits);
    ::PostMessageA(target, WM_KEYUP, vk, bits | 0xC0000000);
}

struct Phase {
    std::vector<double> answers;  // milliseconds
    double Median() const {
        std::vector<double> v = answers;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double Worst() const { return answers.empty() ? 0 : *std::max_element(answers.begin(), answers.end()); }
};

// Types each share's code and Enter every two seconds while another thread probes the frame.
Phase TypeShares(CMessageLoop& loop, HWND frame, const std::vector<std::string>& codes) {
    Phase phase;
    std::atomic<bool> done{false};
    std::thread prober([&] {
        ::Sleep(kTypeEveryMs / kProbesPerShare / 2);
        while (!done) {
            const double t0 = Now();
            DWORD_PTR r = 0;
            ::SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &r);
            phase.answers.push_back((Now() - t0) * 1000);
            if (int(phase.answers.size()) >= int(codes.size()) * kProbesPerShare) break;
            ::Sleep(kTypeEveryMs / kProbesPerShare);
        }
    });
    for (const std::string& code : codes) {
        const DWORD start = ::GetTickCount();
        for (char c : code) PressKey(frame, UINT(c));
        PumpFor(loop, 50);
        PressKey(frame, VK_RETURN);
        const DWORD spent = ::GetTickCount() - start;
        PumpFor(loop, spent < kTypeEveryMs ? kTypeEveryMs - spent : 0);
    }
    done = true;
    // The last probe may still wait for this thread.
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        prober.join();
        ended = true;
    });
    while (!ended) PumpFor(loop, 20);
    waiter.join();
    return phase;
}

int Fail(const char* why) {
    std::fprintf(stderr, "silent_switch_bench: %s\n", why);
    return 2;
}

}  // namespace

int main() {
    velmora_bench::ClientSession session("silent-bench");
    std::string why;
    if (!session.Start("2026-12-10 10:30", &why, velmora_bench::ClientSession::kFixtureDefault)) return Fail(why.c_str());
    velmora_test::FixtureProcess& fixture = session.Fixture();

    // Shares whose code alone the search box lists first: the A shares of Shanghai, in turn.
    CStockContainer& all = GetStockContainer();
    std::vector<std::string> answering, silent;
    for (int i = 0; i < all.GetSize() && int(silent.size()) < kSharesPerPhase; ++i) {
        const CStockInfo& info = all[i];
        if (info.GetType() != kindShA) continue;
        (int(answering.size()) < kSharesPerPhase ? answering : silent).push_back(info.GetPlainCode());
    }
    if (int(silent.size()) < kSharesPerPhase) return Fail("too few shares in the code list");

    int status = 0;
    {
        if (!session.OpenFrame(CRect(0, 0, 900, 680), &why)) return Fail(why.c_str());
        CMessageLoop& loop = session.Loop();
        HWND frame = session.Frame();
        PumpFor(loop, 3000);  // the frame's first paint, its search box and its first refresh

        const Phase answered = TypeShares(loop, frame, answering);
        const int fetched = velmora_test::CountLoggedRequests(fixture.Port(), "/hqdatagzip/min/");
        velmora_test::FixtureControl(fixture.Port(), "clear");  // the log too
        velmora_test::FixtureControl(fixture.Port(), "fault?prefix=/hqdatagzip/&mode=silent&hold=60000");
        const Phase held = TypeShares(loop, frame, silent);
        const int heldMinutes = velmora_test::CountLoggedRequests(fixture.Port(), "/hqdatagzip/min/");
        velmora_test::FixtureControl(fixture.Port(), "clear");

        std::printf("silent service switching: %d shares typed a phase, one every %lu ms, %d probes each; "
                    "%d minute files asked while answering, %d held while silent\n",
                    kSharesPerPhase, kTypeEveryMs, int(answered.answers.size()), fetched, heldMinutes);
        std::printf("silent service switching: the plain loop here is the same typing with the service answering: "
                    "the frame's answer to WM_NULL from another thread, silent phase over answering phase\n");
        struct Line {
            const char* what;
            double answering, silent;
        };
        for (const Line& l : {Line{"median", answered.Median(), held.Median()},
                              Line{"worst", answered.Worst(), held.Worst()}}) {
            const double ratio = l.answering > 0 ? l.silent / l.answering : 0;
            std::printf("silent service switching: %s answer %.2f ms answering, %.2f ms silent\n", l.what, l.answering,
                        l.silent);
            std::printf("silent service switching, %s: cost ratio %.3f = silent answer time / answering answer time "
                        "(1 = the same, goal at most 1.50)%s\n",
                        l.what, ratio, ratio <= 1.5 ? "" : "  ABOVE GOAL");
            if (ratio > 1.5) status = 1;
        }
    }
    session.End();
    return status;
}
