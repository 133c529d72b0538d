#include "app/refreshthread.h"

#include <chrono>
#include <ctime>

#include "app/appstate.h"
#include "app/urltable.h"
#include "base/log.h"
#include "base/memstream.h"
#include "base/text.h"
#include "base/thread.h"
#include "net/failurelog.h"
#include "net/services.h"
#include "store/storeenv.h"

namespace {
// Small replies: a news page, seven status lines, "time|flag".
constexpr int kChunkSize = 4096;

// A service answering garbage answers so at every refresh: the refusal is said once per source,
// and again after a good reply of its own came.
bool IsRefusalToSay(const std::string& source, bool refused) {
    if (!refused) {
        ForgetDownloadFailure(source, kStageReply);
        return false;
    }
    return IsNewDownloadFailure(source, kStageReply, "not understood");
}
}

RefreshThread::RefreshThread(IRefreshSink* sink) : m_sink(sink) {
    // Under Wine the whole stack is committed; the thread's fetches and parsing need a few KB of
    // it, and 1 MB is the least Wine gives (not the program's 2 MB default).
    SetStackSize(kStackSize);
}

RefreshThread::~RefreshThread() { Stop(); }

void RefreshThread::Stop() {
    RequestStop();
    // Sticky until the next run resets it, so a fetch about to begin fails at once too.
    m_client.Cancel();
    {
        SingleLock lock(&m_waitLock);
    }
    m_wake.notify_all();
    CThread::Stop();
}

void RefreshThread::Run() {
    // Before the loop's first look at the stop flag: a Stop that came earlier is still seen.
    m_client.ResetCancel();
    if (m_creationFetches && !IsStopRequested()) {
        FetchRollNews();
        FetchStatusInfo();
        CheckLogin(true);
    }
    RefreshHandlers handlers;
    handlers.news = [this] { FetchRollNews(); };
    handlers.status = [this] { FetchStatusInfo(); };
    handlers.heartbeat = [this] { CheckLogin(); };
    handlers.marketOpen = [] { return MarketOpenFlag.load() != 0; };
    handlers.reloginWindow = MakeReloginWindowCheck(&ServerClockNow);
    handlers.wait = [this] { WaitTick(); };
    RunRefreshLoop(m_bStop, handlers);
}

void RefreshThread::WaitTick() {
    std::unique_lock<CriticalSection> lock(m_waitLock);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_tickMs), [this] { return IsStopRequested(); });
}

bool RefreshThread::Fetch(const std::string& url, std::string* body) {
    if (IsStopRequested()) return false;
    CMemoryStream stream;
    if (!m_client.Download(url.c_str(), &stream, nullptr, kChunkSize, nullptr)) return false;
    body->clear();
    if (stream.GetSize() > 0) body->assign(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetSize()));
    return true;
}

bool RefreshThread::FetchRollNews() {
    std::string body;
    const std::string url = GetSiteRoot() + GetUrl(kUrlRollNews);
    if (!Fetch(url, &body)) return false;
    NewsItems items;
    const bool refused = !ParseNewsReply(body, &items);
    if (IsRefusalToSay(url, refused)) LogError("RefreshThread", "the news reply is not a news list, refused");
    if (refused) return false;
    if (IsStopRequested()) return false;
    m_sink->SetNews(items);
    return true;
}

bool RefreshThread::FetchStatusInfo() {
    std::string body;
    const std::string url = GetServerRootUrl() + GetUrl(kUrlMarketStatus);
    if (!Fetch(url, &body)) return false;
    StatusPaneList panes;
    const bool refused = !ParseStatusInfo(body, &panes);
    if (IsRefusalToSay(url, refused)) LogError("RefreshThread", "the market status reply is not understood, refused");
    if (refused) return false;
    if (IsStopRequested()) return false;
    m_sink->SetStatusPanes(panes);
    return true;
}

bool RefreshThread::CheckLogin(bool fromCreation) {
    std::string body;
    // The time only keeps caches from answering, so it does not tell the source apart.
    const std::string source = GetSiteRoot() + GetUrl(kUrlHeartbeat);
    std::string url = source + std::to_string(static_cast<long long>(std::time(nullptr)));
    if (!Fetch(url, &body)) return false;
    HeartbeatReply reply;
    const bool refused = !ParseHeartbeat(Utf8ToAnsi(body.c_str()), &reply);
    if (IsRefusalToSay(source, refused))
        LogError("RefreshThread", "%s: the heartbeat reply is not understood, refused", url.c_str());
    if (refused) return false;
    if (IsStopRequested()) return false;
    if (ApplyHeartbeat(reply, fromCreation)) m_sink->RequestRelogin();
    return true;
}
