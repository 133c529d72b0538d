/*
 * Each download goes either through the raw-socket CHTTP member or, in the win32 build when a
 * proxy host is set, through WinInet. The choice is made per call under m_lock, which also guards
 * the proxy settings and time limits. Download cleans the URL, empties the stream and hands it to
 * DownloadRaw, which wraps the stream in a StreamSink so the body lands in it directly, or to
 * DownloadWinInet. On failure the stream is emptied again and, unless a cancel was asked for,
 * LogFailure reports it; a success clears that URL's failure record.
 */
#include "net/httpclient.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/text.h"
#include "net/failurelog.h"
#include "net/services.h"
#include "net/socket.h"

#ifdef _WIN32
#include "net/wininet.h"
#endif

namespace {

const char kUserAgent[] = "Pirandel";

// Line breaks inside a URL would split the request line (base64 texts carry them).
std::string StripLineBreaks(const char* url) {
    std::string out;
    // A null URL yields an empty string, which Download treats as nothing to fetch and so fails.
    if (!url) return out;
    for (const char* p = url; *p; ++p)
        if (*p != '\r' && *p != '\n') out += *p;
    return out;
}

void Empty(CMemoryStream* stream) {
    // A null stream is ignored, so callers need not test it first.
    if (stream) stream->Reset();
}

// The raw transport's body goes straight into the caller's stream.
class StreamSink : public CBodySink {
public:
    explicit StreamSink(CMemoryStream* stream) : m_stream(stream) {}
    bool Expect(size_t length) override {
        // CMemoryStream sizes are long, so a larger announced length is refused before any growth;
        // otherwise room for the whole body is made once.
        return length <= static_cast<size_t>(LONG_MAX) && m_stream->Grow(static_cast<long>(length));
    }
    bool Append(const char* data, size_t length) override {
        // An empty piece succeeds without touching the stream.
        if (length == 0) return true;
        if (length > static_cast<size_t>(LONG_MAX)) return false;
        // A short write counts as failure, which fails the read and clears what arrived.
        return m_stream->Write(data, static_cast<long>(length)) == static_cast<long>(length);
    }
    size_t Size() const override { return static_cast<size_t>(m_stream->GetSize()); }
    void Clear() override { m_stream->Reset(); }

private:
    CMemoryStream* m_stream;
};

}  // namespace

HttpClient::HttpClient()
    : m_nAccessType(kAccessDirect),
      m_nProxyType(kProxyNone),
      m_nProxyPort(0),
      m_nConnectTimeout(kConnectTimeoutMs),
      m_bRawSocket(1),
      m_cancel(false) {
    // Paired with NetCleanup in the destructor, once per client.
    velmora::net::NetStartup();
    // Every client of the program goes the way run.ini says (direct until the shell says otherwise).
    ApplyDefaultProxy(*this);
}

HttpClient::~HttpClient() { velmora::net::NetCleanup(); }

int HttpClient::SetProxy(int type, int proxyType, const char* host, int port, const char* user,
                         const char* password) {
    SingleLock lock(&m_lock);
    // These two types drop every proxy detail, so UsesWinInet and Download see no proxy host
    // afterwards.
    if (type == kAccessPreconfig || type == kAccessDirect) {
        // Without this a proxy chosen before would still pick WinInet and its proxy.
        m_nAccessType = type;
        m_strProxyHost.clear();
        m_strProxyUser.clear();
        m_strProxyPassword.clear();
        m_nProxyPort = 0;
        return 1;
    }
    if (type != kAccessProxy) return 0;
    m_nAccessType = kAccessProxy;
    m_nProxyType = proxyType;
    // An empty or null host cannot name a proxy, so the system's settings are used instead; the
    // proxy type set just above is kept.
    if (!host || !*host) {
        m_nAccessType = kAccessPreconfig;
        m_strProxyHost.clear();
        m_strProxyUser.clear();
        m_strProxyPassword.clear();
        m_nProxyPort = 0;
        return 0;
    }
    // The host gets the same line-break stripping as a URL.
    m_strProxyHost = StripLineBreaks(host);
    m_nProxyPort = port;
    m_strProxyUser = user ? user : "";
    m_strProxyPassword = password ? password : "";
    return 1;
}

std::string HttpClient::MakeProxyString(int proxyType, const char* host, int port) {
    if (!host || !*host) return std::string();
    const char* prefix = "";
    // Example: type 3, "proxy", 8080 gives "http=proxy:8080"; kProxyNone gives "proxy:8080" with
    // no prefix.
    if (proxyType == kProxySocks4 || proxyType == kProxySocks5) prefix = "socks=";
    else if (proxyType == kProxyHttp) prefix = "http=";
    return StringPrintf("%s%s:%d", prefix, host, port);
}

void HttpClient::Cancel() {
    // The release store pairs with the acquire loads in Download. Cancel takes no lock, so it can
    // reach a download that holds m_lock on another thread.
    m_cancel.store(true, std::memory_order_release);
    m_raw.Cancel();
}

void HttpClient::ResetCancel() {
    m_cancel.store(false, std::memory_order_release);
    m_raw.ResetCancel();
}

bool HttpClient::UsesWinInet() const {
#ifdef _WIN32
    SingleLock lock(&m_lock);
    // The same test Download makes when choosing its transport.
    return !(m_bRawSocket && m_strProxyHost.empty());
#else
    return false;
#endif
}

int HttpClient::GetAccessType() const {
    SingleLock lock(&m_lock);
    return m_nAccessType;
}
int HttpClient::GetProxyType() const {
    SingleLock lock(&m_lock);
    return m_nProxyType;
}
std::string HttpClient::GetProxyHost() const {
    SingleLock lock(&m_lock);
    return m_strProxyHost;
}
int HttpClient::GetProxyPort() const {
    SingleLock lock(&m_lock);
    return m_nProxyPort;
}
std::string HttpClient::GetProxyUser() const {
    SingleLock lock(&m_lock);
    return m_strProxyUser;
}
std::string HttpClient::GetProxyPassword() const {
    SingleLock lock(&m_lock);
    return m_strProxyPassword;
}

void HttpClient::SetTimeouts(int waitMs, int deadlineMs) {
    SingleLock lock(&m_lock);
    // Example: SetTimeouts(0, -5) sets a 10000 ms wait and no deadline (-1).
    m_waitMs = waitMs > 0 ? waitMs : kDefaultWaitMs;
    m_deadlineMs = deadlineMs < 0 ? -1 : deadlineMs;
}

bool HttpClient::Download(const char* url, CMemoryStream* stream, void* buffer, int chunkSize, const char* headers,
                          int* status) {
    // A local target keeps *status writable when the caller passes null, so LogFailure still gets
    // WinInet's status.
    int replied = 0;  // WinInet's status, for the log even when the caller asks for none
    if (!status) status = &replied;
    *status = 0;
    if (!stream) return false;
    // Held for the whole transfer, so a second Download on this instance waits for the first.
    SingleLock lock(&m_lock);
    bool ok = false;
    bool raw = true;
    std::string target;
    try {
        target = StripLineBreaks(url);
        std::string extra = headers ? headers : "";
        // Emptied first, so a failed or cancelled call never leaves an earlier body behind.
        Empty(stream);
        if (!target.empty() && !m_cancel.load(std::memory_order_acquire)) {
#ifdef _WIN32
            raw = m_bRawSocket && m_strProxyHost.empty();
            if (raw) ok = DownloadRaw(target, stream, extra);
            else ok = DownloadWinInet(target, stream, chunkSize, extra, status);
#else
            // Proxies are reached through WinInet only; the native build always connects directly.
            ok = DownloadRaw(target, stream, extra);
#endif
        }
    } catch (...) {
        LogCaughtException("HttpClient::Download", url);
        ok = false;
    }
    // Failures are keyed by the caller's URL text as given, before its line breaks are stripped.
    const std::string key = url ? url : "";
    if (ok) ForgetDownloadFailure(key, kStageTransport);
    if (!ok) {
        Empty(stream);
        // A cancel is asked for, not a failure.
        if (!m_cancel.load(std::memory_order_acquire)) LogFailure(key, target, raw, *status);
    }
    return ok;
}

void HttpClient::LogFailure(const std::string& url, const std::string& target, bool raw, int status) {
    // The kind joins the socket error and status text, or the WinInet status, so a URL that starts
    // failing differently is reported again.
    const std::string kind = raw ? StringPrintf("%d %s", m_raw.GetError(), m_raw.GetReason().c_str())
                                 : StringPrintf("WinInet %d", status);
    if (!IsNewDownloadFailure(url, kStageTransport, kind)) return;
    if (raw) {
        LogError("HttpClient::Download", "%s: no whole 200 reply (socket error %d, status text \"%s\")", url.c_str(),
                 m_raw.GetError(), m_raw.GetReason().c_str());
        return;
    }
    // The status line is added only when a reply other than 200 actually arrived.
    if (status != 0 && status != 200) LogError("WinInetGet", "%s: status %d refused", target.c_str(), status);
    LogError("HttpClient::Download", "%s: no whole 200 reply through WinInet", url.c_str());
}

bool HttpClient::DownloadRaw(const std::string& url, CMemoryStream* stream, const std::string& headers) {
    // Every setting is applied again on each call, so headers and limits from an earlier download
    // or SetTimeouts call do not linger.
    m_raw.SetExtraHeaders(headers);
    m_raw.SetUserAgent(kUserAgent);
    m_raw.SetTimeout(m_waitMs);
    m_raw.SetDeadline(m_deadlineMs);
    StreamSink sink(stream);
    return m_raw.Get(url, sink);
}

#ifdef _WIN32
bool HttpClient::DownloadWinInet(const std::string& url, CMemoryStream* stream, int chunkSize,
                                 const std::string& headers, int* status) {
    // WinInet reaches only web addresses here.
    if (!WebSchemeLength(url.c_str())) return false;
    WinInetGetRequest request;
    request.agent = kUserAgent;
    request.accessType = static_cast<DWORD>(m_nAccessType);
    request.proxy = MakeProxyString(m_nProxyType, m_strProxyHost.c_str(), m_nProxyPort);
    // Credentials go only with a proxy string, and never for an empty host.
    if (!request.proxy.empty() && !m_strProxyHost.empty()) {
        request.proxyUser = m_strProxyUser;
        request.proxyPassword = m_strProxyPassword;
    }
    request.url = url;
    request.headers = headers;
    request.waitMs = static_cast<DWORD>(m_waitMs);
    // The connect wait is the smaller of the client's connect limit (5000 ms by default) and the
    // general wait.
    request.connectMs = static_cast<DWORD>(std::min(m_nConnectTimeout, m_waitMs));
    request.deadlineMs = m_deadlineMs;
    request.maxBody = CHTTP::kDefaultMaxBody;
    // Example: a chunkSize of 4000000 is capped at 1048576; zero or less gives pieces of 16384
    // bytes.
    request.piece = chunkSize > 0 ? static_cast<DWORD>(std::min(chunkSize, 1 << 20)) : 16384;
    return WinInetGet(request, stream, m_cancel, status);
}
#endif
