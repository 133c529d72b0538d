/*
 * Implements a plain HTTP/1.x client and a process-wide host name cache. CDNSNameCache::Resolve
 * runs a replaceable lookup on a detached thread, lets concurrent requests for one name share that
 * lookup, and keeps answers for ten minutes. CHTTP::Request parses the URL, resolves and connects
 * with retries, sends one request, reads the head into a fixed receive buffer and follows the
 * permitted redirects. ReadBody or Get then read the body, by Content-Length, by chunks or until
 * close, into a CBodySink under m_maxBody. Every wait observes a per-operation timeout, a
 * whole-request deadline and the cancel signal.
 */
#include "net/http.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "base/log.h"
#include "base/text.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace velmora::net;

namespace {

// Folds only ASCII letters and compares exactly n bytes without stopping at a NUL, so both buffers
// must hold at least n bytes.
bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && EqualNoCase(text.data(), prefix, n);
}

// Strips only spaces and tabs, the whitespace a header value may carry around it; other characters
// stay.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}


}  // namespace

CAutoPtrSocket::~CAutoPtrSocket() {
    CloseSocket(m_hSocket);
}

// Safe to call twice: the handle is reset to kNoSocket, so the destructor's CloseSocket later gets
// kNoSocket rather than a handle already closed.
int CAutoPtrSocket::Close() {
    if (m_hSocket != kNoSocket) {
        CloseSocket(m_hSocket);
        m_hSocket = kNoSocket;
    }
    return 0;
}

namespace {

// The default lookup asks only for IPv4 stream addresses and takes the first answer, formatted as
// dotted text. NetStartup and NetCleanup are paired around the call so the lookup thread holds no
// socket-library reference afterwards.
bool SystemLookup(const std::string& name, std::string& address) {
    if (!NetStartup()) {
        LogError("CDNSNameCache::Resolve", "%s: the socket library did not start, error %d", name.c_str(), GetLastNetError());
        return false;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    bool found = false;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0 && result) {
        const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&sa->sin_addr);
        char text[32];
        std::snprintf(text, sizeof(text), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        address = text;
        found = true;
    }
    if (result) freeaddrinfo(result);
    NetCleanup();
    return found;
}

// The process's names: an address is asked again after ten minutes, so that a moved service is
// found within a session.
const auto kNameAge = std::chrono::minutes(10);
// A cached answer with the time it was found; Resolve serves it only while it is younger than
// kNameAge.
struct KnownName {
    std::string address;
    std::chrono::steady_clock::time_point found;
};
// One lookup's outcome, shared with its thread, which may outlive a caller that stopped waiting.
struct PendingLookup {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false, found = false;
    std::string address;
};

struct NameTable {
    std::mutex lock;
    std::map<std::string, KnownName> names;
    CDNSNameCache::Lookup lookup = &SystemLookup;
    unsigned edition = 0;  // a lookup begun before SetLookup stores nothing
    // The lookups under way, by name: a second request for a name waits for the same lookup, so a
    // silent name server costs one thread a name, not one a request.
    std::map<std::string, std::shared_ptr<PendingLookup>> pending;
};

// Never destroyed: a lookup's thread is detached and may answer while the process ends, after
// the static objects are gone.
NameTable& Names() {
    static NameTable* const table = new NameTable;
    return *table;
}

}  // namespace

// Replaces the lookup (null restores the system one) and drops every cached answer and pending
// entry. Bumping edition stops lookups already running from storing their answers, though they
// still wake their own waiters.
void CDNSNameCache::SetLookup(Lookup lookup) {
    NameTable& t = Names();
    std::lock_guard<std::mutex> hold(t.lock);
    t.lookup = lookup ? lookup : &SystemLookup;
    t.names.clear();
    t.pending.clear();  // the lookups under way end on their own; new requests start afresh
    ++t.edition;
}

void CDNSNameCache::Forget(const std::string& name) {
    NameTable& t = Names();
    std::lock_guard<std::mutex> hold(t.lock);
    t.names.erase(name);
}

bool CDNSNameCache::Resolve(const std::string& name, std::string& address, const Deadline& deadline,
                            CancelSignal* cancel) {
    // A literal IPv4 address needs no lookup; it is rewritten from the parsed bytes so the caller
    // always receives the same dotted form that ParseDottedQuad accepts later in Connect.
    uint8_t a[4];
    if (ParseDottedQuad(name, a)) {
        char text[32];
        std::snprintf(text, sizeof(text), "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
        address = text;
        return true;
    }
    NameTable& t = Names();
    Lookup lookup;
    unsigned edition;
    std::shared_ptr<PendingLookup> pending;
    bool start = false;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        auto known = t.names.find(name);
        if (known != t.names.end() && std::chrono::steady_clock::now() - known->second.found < kNameAge) {
            address = known->second.address;
            return true;
        }
        lookup = t.lookup;
        edition = t.edition;
        // Only the request that creates the pending entry starts a thread; later requests for the
        // same name get the same PendingLookup and just wait on it.
        std::shared_ptr<PendingLookup>& under = t.pending[name];
        if (!under) under = std::make_shared<PendingLookup>(), start = true;
        pending = under;
    }
    // The lambda copies everything it needs, including lookup and edition taken under the lock, so
    // it touches no caller state after the caller has returned.
    auto run = [pending, name, lookup, edition] {
        std::string found;
        const bool ok = lookup(name, found);
        {
            // Kept by the lookup itself: an answer that comes after the caller stopped waiting
            // still serves the next request.
            NameTable& table = Names();
            std::lock_guard<std::mutex> hold(table.lock);
            if (ok && edition == table.edition) table.names[name] = {found, std::chrono::steady_clock::now()};
            auto under = table.pending.find(name);
            // The entry is erased only if it is still this lookup's: after SetLookup a newer
            // lookup for the same name may occupy the slot, and it must not be removed.
            if (under != table.pending.end() && under->second == pending) table.pending.erase(under);
        }
        std::lock_guard<std::mutex> hold(pending->lock);
        pending->found = ok;
        pending->address = found;
        pending->done = true;
        pending->ended.notify_all();
    };
    // The creator is also the one that starts the thread. If the thread cannot be created, the
    // lookup runs on this thread, before the wait below, which then finds done already set.
    if (start) {
        try {
            std::thread(run).detach();
        } catch (...) {
            run();  // no thread to be had: the lookup waits here
        }
    }
    {
        // The cancel has no handle a condition can wait on: it is looked at every 20 ms.
        std::unique_lock<std::mutex> hold(pending->lock);
        while (!pending->done) {
            if (cancel && cancel->IsSet()) {
                SetLastNetError(kErrInterrupted);
                return false;
            }
            // Remaining() of 0 means the deadline has passed. A negative value is waited in 20 ms
            // slices like a large one, and a small positive value is waited exactly; for example,
            // 7 ms left gives one 7 ms wait before the timeout check.
            const int64_t left = deadline.Remaining();
            if (left == 0) {
                LogError("CDNSNameCache::Resolve", "%s: the name server did not answer in time", name.c_str());
                SetLastNetError(kErrTimedOut);
                return false;
            }
            pending->ended.wait_for(hold, std::chrono::milliseconds(left < 0 || left > 20 ? 20 : left));
        }
        if (!pending->found) {
            LogError("CDNSNameCache::Resolve", "%s: host not found", name.c_str());
            SetLastNetError(kErrHostNotFound);
            return false;
        }
        address = pending->address;
    }
    return true;
}

// Each CHTTP holds one socket-library reference, taken here and released in the destructor, so
// sockets stay usable for the object's lifetime.
CHTTP::CHTTP()
    : m_userAgent("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"),
      m_port(80),
      m_pBuffer(nullptr),
      m_nCount(0),
      m_nStart(0),
      m_peerClosed(false),
      m_error(0),
      m_timeoutMs(kDefaultTimeoutMs),
      m_deadlineMs(kDefaultDeadlineMs),
      m_maxBody(kDefaultMaxBody) {
    NetStartup();
}

CHTTP::~CHTTP() {
    Close();
    NetCleanup();
}

// Closing the socket can overwrite the last network error, so it is saved and restored; Fail
// relies on this to leave its code in place. The receive buffer is emptied and the peer-closed
// flag is reset so that the next connection starts clean.
int CHTTP::Close() {
    int saved = GetLastNetError();
    CAutoPtrSocket::Close();
    m_nCount = 0;
    m_nStart = 0;
    m_peerClosed = false;
    SetLastNetError(saved);
    return 0;
}

// Returns 0, which callers of Request treat as no HTTP status; the cause is left in m_error and
// the last network error.
int CHTTP::Fail(int code) {
    m_error = code;
    SetLastNetError(code);
    Close();
    return 0;
}

// The timeout is restarted for every wait, but it never extends past the deadline of the whole
// request.
velmora::net::Deadline CHTTP::OperationDeadline() const {
    return Deadline::Earlier(Deadline(m_timeoutMs), m_requestDeadline);
}

bool CHTTP::ParseUrl(const std::string& url, std::string& host, std::string& user, std::string& password,
                     int& port, std::string& path) {
    host.clear();
    path.clear();
    user.clear();
    password.clear();
    port = 80;
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string rest = url.substr(scheme + 3);
    size_t slash = rest.find('/');
    size_t at = rest.find('@');
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        std::string info = rest.substr(0, at);
        size_t colon = info.find(':');
        if (colon == std::string::npos) {
            user = info;
        } else {
            user = info.substr(0, colon);
            password = info.substr(colon + 1);
        }
        rest = rest.substr(at + 1);
        slash = rest.find('/');
    }
    std::string authority = slash == std::string::npos ? rest : rest.substr(0, slash);
    size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        host = authority.substr(0, colon);
        size_t value = 0;
        // The port must be decimal, between 1 and 65535; port 0 or an empty value after the colon
        // makes the URL invalid.
        if (!ParseDecimal(authority.substr(colon + 1), 65535, value) || value == 0) return false;
        port = static_cast<int>(value);
    } else {
        host = authority;
    }
    if (host.empty() || host.size() > kMaxHostLength) return false;
    path = slash == std::string::npos ? "/" : rest.substr(slash);
    return true;
}

bool CHTTP::Connect() {
    std::string address;
    uint8_t a[4];
    CDNSNameCache names;
    // Name resolution uses the same deadline and cancel signal as the connect itself. Any failure
    // other than an interrupt or a timeout is reported as host-not-found.
    if (!names.Resolve(m_host, address, OperationDeadline(), &m_cancel)) {
        const int e = GetLastNetError();
        m_error = e == kErrInterrupted || e == kErrTimedOut ? e : kErrHostNotFound;
        SetLastNetError(m_error);
        return false;
    }
    if (!ParseDottedQuad(address, a)) {
        m_error = kErrHostNotFound;
        SetLastNetError(kErrHostNotFound);
        return false;
    }
    // There are at most four attempts, each with a fresh socket. Only a timeout or an
    // address-in-use error is retried, and only while the request deadline still has time.
    for (int attempt = 0; attempt < 4; ++attempt) {
        CAutoPtrSocket::Close();
        m_hSocket = OpenTcpSocket();
        if (m_hSocket == kNoSocket) break;
        // StartConnect returns 1 when connected at once and 0 when the connect is pending. For a
        // pending connect, a wait that ends with failed set is decided by FinishConnect.
        int started = StartConnect(m_hSocket, a, m_port);
        if (started == 0) {
            bool failed = false;
            int ready = WaitSocket(m_hSocket, true, OperationDeadline(), &m_cancel, &failed);
            if (ready == 1) started = !failed || FinishConnect(m_hSocket) ? 1 : -1;
            else started = -1;
        }
        if (started == 1) {
            m_peerClosed = false;
            return true;
        }
        int e = GetLastNetError();
        if ((e != kErrTimedOut && e != kErrAddrInUse) || m_requestDeadline.Remaining() == 0) break;
    }
    m_error = GetLastNetError();
    // The service may have moved, or one of its addresses be down: the next request asks again.
    if (m_error != kErrInterrupted) CDNSNameCache::Forget(m_host);
    Close();
    return false;
}

// The data is written in pieces of at most 1 MiB so that each length fits SendSome's int. A return
// of -1 means the socket cannot take more yet, and the loop waits until it is writable; any other
// non-positive return fails the send.
bool CHTTP::Send(const char* data, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        if (m_cancel.IsSet()) {
            SetLastNetError(kErrInterrupted);
            return false;
        }
        int piece = static_cast<int>(std::min<size_t>(length - sent, 1 << 20));
        int n = SendSome(m_hSocket, data + sent, piece);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n == -1) {
            if (WaitSocket(m_hSocket, true, OperationDeadline(), &m_cancel) != 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Returns 0 on failure, 1 when bytes arrived, or 2 once the peer has closed. A limit of -1 returns
// after the first bytes received. A non-negative limit keeps reading until that many bytes are
// added, and a limit of 0 returns 1 at once.
int CHTTP::Receive(int limit) {
    if (!m_pBuffer) {
        m_pBuffer = std::make_unique<char[]>(kBufferSize + 1);
        m_nCount = m_nStart = 0;
    }
    // For example, with m_nStart 100 and m_nCount 300, the 200 unread bytes move to offset 0 and
    // the free room grows to kBufferSize minus 200.
    if (m_nStart > 0) {
        // Move the bytes not yet taken to the front so that the room is whole.
        std::memmove(m_pBuffer.get(), m_pBuffer.get() + m_nStart, static_cast<size_t>(m_nCount - m_nStart));
        m_nCount -= m_nStart;
        m_nStart = 0;
    }
    // The buffer has one byte beyond kBufferSize, so the held bytes can always be NUL-terminated
    // for callers that scan them as text.
    m_pBuffer[m_nCount] = 0;
    int room = kBufferSize - m_nCount;
    if (room <= 0) {
        // Never issue a zero-length read: it would look like a close.
        SetLastNetError(kErrMessageSize);
        return 0;
    }
    int want = limit >= 0 && limit < room ? limit : room;
    if (want == 0) return 1;
    int target = m_nCount + want;
    for (;;) {
        if (m_peerClosed) return 2;
        if (m_cancel.IsSet()) {
            SetLastNetError(kErrInterrupted);
            return 0;
        }
        int n = RecvSome(m_hSocket, m_pBuffer.get() + m_nCount, target - m_nCount);
        if (n > 0) {
            m_nCount += n;
            m_pBuffer[m_nCount] = 0;
            if (limit < 0 || m_nCount >= target) return 1;
        } else if (n == 0) {
            // The last network error is cleared so that callers can tell an orderly close (2) from
            // a failure (0). The flag makes later calls return 2 without reading again.
            ShutdownSocket(m_hSocket);
            m_peerClosed = true;
            SetLastNetError(0);
            return 2;
        } else if (n == -1) {
            if (WaitSocket(m_hSocket, false, OperationDeadline(), &m_cancel) != 1) return 0;
        } else {
            return 0;
        }
    }
}

// Consuming everything held resets both offsets to 0, so the next Receive starts at the front
// without a memmove.
void CHTTP::Consume(size_t n) {
    if (n >= HeldCount()) {
        m_nCount = m_nStart = 0;
    } else {
        m_nStart += static_cast<int>(n);
    }
    if (m_pBuffer) m_pBuffer[m_nCount] = 0;
}

// A line matches only if the name is followed directly by ':' at its start, compared without
// regard to case. The first match wins, and its value is trimmed. For example, "Content-Length:
// 42" gives "42" for "Content-Length".
bool CHTTP::FindHeader(const char* name, std::string& value) const {
    size_t n = std::strlen(name);
    size_t pos = 0;
    while (pos < m_headerText.size()) {
        size_t end = m_headerText.find("\r\n", pos);
        if (end == std::string::npos) end = m_headerText.size();
        if (end - pos > n && m_headerText[pos + n] == ':' && EqualNoCase(m_headerText.data() + pos, name, n)) {
            value = Trim(m_headerText.substr(pos + n + 1, end - pos - n - 1));
            return true;
        }
        pos = end + 2;
    }
    return false;
}

// The request deadline is set once here and covers every redirect hop. RequestOnce asks for
// another hop by filling next; past kMaxRedirects hops the request fails with kErrInvalid and
// returns 0.
int CHTTP::Request(const std::string& method, const std::string& url, const std::string* body) {
    m_error = 0;
    m_requestDeadline = Deadline(m_deadlineMs);
    std::string verb = method;
    std::string target = url;
    const std::string* content = body;
    for (int hops = 0;; ++hops) {
        std::string next;
        std::string before = verb;
        int status = RequestOnce(verb, target, content, next);
        if (next.empty()) return status;
        if (hops >= kMaxRedirects) return Fail(kErrInvalid);
        // RequestOnce changes the verb to GET only on a 303, and the body is dropped with it.
        if (verb != before) content = nullptr;  // 303: the new GET carries no body
        target = next;
    }
}

int CHTTP::RequestOnce(std::string& method, const std::string& rawUrl, const std::string* body, std::string& next) {
    // Closing first drops any previous connection and the bytes left in the receive buffer.
    Close();
    if (m_cancel.IsSet()) return Fail(kErrInterrupted);
    std::string url;
    url.reserve(rawUrl.size());
    // CR and LF are removed from the URL so that it cannot end the request line or add header
    // lines of its own.
    for (char c : rawUrl)
        if (c != '\r' && c != '\n') url += c;
    m_currentUrl = url;
    m_headerText.clear();
    m_version.clear();
    m_reason.clear();
    std::string path;
    if (!ParseUrl(url, m_host, m_user, m_password, m_port, path)) return Fail(kErrInvalid);
    if (!Connect()) return Fail(m_error ? m_error : GetLastNetError());

    std::string lines;
    // Only non-POST requests ask the server to close the connection; both ReadToClose and the
    // one-request-per-connection design depend on that close.
    if (method == "POST") {
        lines += "Content-Type: application/x-www-form-urlencoded\r\n";
    } else {
        lines += "Accept: */*\r\nConnection: close\r\n";
    }
    lines += "Host: " + m_host;
    if (m_port != 80) lines += ":" + std::to_string(m_port);
    lines += "\r\n";
    lines += "User-Agent: " + m_userAgent + "\r\n";
    if (!m_cookie.empty()) lines += "Cookie: " + m_cookie + "\r\n";
    if (!m_extraHeaders.empty()) {
        lines += m_extraHeaders;
        // A trailing CRLF is added only when m_extraHeaders lacks one, so that the next header
        // starts on its own line.
        if (m_extraHeaders.size() < 2 || m_extraHeaders.compare(m_extraHeaders.size() - 2, 2, "\r\n") != 0)
            lines += "\r\n";
    }
    if (!m_user.empty()) {
        std::string credentials = m_user + ":" + m_password;
        lines += "Authorization: Basic " + CUrlBase64::EncodeLine(credentials.data(), credentials.size(), false) + "\r\n";
    }
    if (body) lines += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    std::string request = method + " " + path + " HTTP/1.1\r\n" + lines + "\r\n";
    if (body) request += *body;
    if (!Send(request.data(), request.size())) return Fail(GetLastNetError());

    // The head: everything up to the empty line, within the receive buffer.
    m_nCount = m_nStart = 0;
    size_t headEnd = std::string::npos;
    bool closed = false;
    int scanned = 0;
    for (;;) {
        int got = Receive(-1);
        if (got == 0) return Fail(GetLastNetError() ? GetLastNetError() : kErrConnReset);
        // The scan restarts three bytes before the previous end so that a terminator split across
        // two reads is still found. For example, if "\r\n\r" ended a read at offsets 100 to 102,
        // scanned is 103 and the next scan starts at 100.
        for (int i = std::max(0, scanned - 3); i + 4 <= m_nCount; ++i) {
            if (m_pBuffer[i] == '\r' && std::memcmp(m_pBuffer.get() + i, "\r\n\r\n", 4) == 0) {
                headEnd = static_cast<size_t>(i) + 4;
                break;
            }
        }
        scanned = m_nCount;
        if (headEnd != std::string::npos) break;
        if (got == 2) {
            closed = true;
            break;
        }
        // The head must fit in the receive buffer; a head that fills it without an empty line is
        // refused.
        if (m_nCount >= kBufferSize) return Fail(kErrMessageSize);
    }
    std::string head(m_pBuffer.get(), closed ? static_cast<size_t>(m_nCount) : headEnd);
    size_t lineEnd = head.find('\r');
    if (lineEnd == std::string::npos || lineEnd + 1 >= head.size() || head[lineEnd + 1] != '\n')
        return Fail(closed ? kErrConnReset : kErrInvalid);
    std::string statusLine = head.substr(0, lineEnd);
    size_t sp1 = statusLine.find(' ');
    m_version = statusLine.substr(0, sp1);
    std::string code;
    if (sp1 != std::string::npos) {
        size_t sp2 = statusLine.find(' ', sp1 + 1);
        code = statusLine.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
        if (sp2 != std::string::npos) m_reason = statusLine.substr(sp2 + 1);
    }
    // If the peer closed before sending an empty line, head holds every byte received. In that
    // case m_headerText stays empty.
    if (closed) {
        // The peer closed before an empty line: no header block. A bare status line is a reply
        // without a body; anything after it is a head cut short (its header lines are no body).
        if (head.size() > lineEnd + 2) return Fail(kErrConnReset);
        headEnd = lineEnd + 2;
    } else {
        m_headerText = head.substr(lineEnd + 2, headEnd - lineEnd - 4);
    }
    // The version is not checked for HEAD requests; any other method needs "HTTP/1.0" or
    // "HTTP/1.1" exactly.
    if (method != "HEAD" && m_version != "HTTP/1.0" && m_version != "HTTP/1.1") return Fail(kErrInvalid);
    size_t status = 0;
    if (!ParseDecimal(code, 999, status)) return Fail(kErrInvalid);
    // Consuming the head leaves only body bytes held, which ReadBody takes before reading from the
    // socket again.
    Consume(headEnd);

    if (status < 100) return Fail(kErrInvalid);
    // Statuses 100 to 299 are returned with the connection open so that the body can still be
    // read. Every other status closes it.
    if (status < 300) return static_cast<int>(status);
    if (status >= 400) {
        Close();
        return static_cast<int>(status);
    }
    Close();
    // A 301 or 303 is always followed, while a 302 or 307 is followed only for GET; any other 3xx
    // is returned as it is, with the connection closed.
    bool follow = status == 301 || status == 303 || ((status == 302 || status == 307) && method == "GET");
    if (!follow) return static_cast<int>(status);
    std::string location;
    if (!FindHeader("Location", location) || location.empty()) return Fail(kErrInvalid);
    if (StartsWithNoCase(location, "http:")) {
        next = location;
    } else if (StartsWithNoCase(location, "https:") || location.find("://") != std::string::npos) {
        return Fail(kErrInvalid);  // this client speaks plain http only
    } else {
        std::string base = "http://" + m_host + ":" + std::to_string(m_port);
        if (location[0] == '/') {
            next = base + location;
        } else {
            std::string dir = path.substr(0, path.find('?'));
            next = base + dir.substr(0, dir.rfind('/') + 1) + location;
        }
    }
    if (status == 303) method = "GET";
    return static_cast<int>(status);
}

namespace {

// Adapts a std::string to CBodySink. It sets no limit of its own: CHTTP enforces m_maxBody before
// or while appending. Clear also releases the string's capacity.
class StringSink : public CBodySink {
public:
    explicit StringSink(std::string& text) : m_text(text) {}
    bool Expect(size_t length) override {
        m_text.reserve(length);
        return true;
    }
    bool Append(const char* data, size_t length) override {
        m_text.append(data, length);
        return true;
    }
    size_t Size() const override { return m_text.size(); }
    void Clear() override {
        m_text.clear();
        m_text.shrink_to_fit();
    }

private:
    std::string& m_text;
};

}  // namespace

bool CHTTP::Get(const std::string& url, std::string& body) {
    StringSink sink(body);
    return Get(url, sink);
}

// The body is cleared first, so a failed request leaves it empty. Only status 200 counts as
// success, and the connection is closed after the read either way.
bool CHTTP::Get(const std::string& url, CBodySink& body) {
    body.Clear();
    int status = Request("GET", url, nullptr);
    if (status != 200) {
        Close();
        return false;
    }
    bool ok = ReadBody(body);
    Close();
    return ok;
}

bool CHTTP::FailBody(CBodySink& body, int code) {
    body.Clear();
    Fail(code);
    return false;
}

// Checking length first keeps m_maxBody - length from wrapping, so the sum body.Size() + length is
// never computed and cannot overflow.
bool CHTTP::Append(CBodySink& body, const char* data, size_t length) {
    if (length > m_maxBody || body.Size() > m_maxBody - length) return false;
    return body.Append(data, length);
}

bool CHTTP::ReadBody(std::string& body) {
    StringSink sink(body);
    return ReadBody(sink);
}

bool CHTTP::ReadBody(CBodySink& body) {
    body.Clear();
    if (m_hSocket == kNoSocket) return FailBody(body, kErrNotConnected);
    if (!m_pBuffer) {
        m_pBuffer = std::make_unique<char[]>(kBufferSize + 1);
        m_nCount = m_nStart = 0;
    }
    std::string value;
    // Chunked encoding takes priority over Content-Length. An empty Content-Length value is
    // invalid, and any other value ParseDecimal refuses within m_maxBody reports kErrMessageSize.
    if (FindHeader("Transfer-Encoding", value) && StartsWithNoCase(value, "chunked")) return ReadChunked(body);
    if (FindHeader("Content-Length", value)) {
        size_t length = 0;
        if (!ParseDecimal(value, m_maxBody, length)) return FailBody(body, value.empty() ? kErrInvalid : kErrMessageSize);
        return ReadCounted(body, length);
    }
    return ReadToClose(body);
}

bool CHTTP::ReadCounted(CBodySink& body, size_t length) {
    // The request deadline is extended by the time the body needs at kSlowestRate: length divided
    // by the bytes allowed per millisecond.
    m_requestDeadline.Extend(static_cast<int64_t>(length / (kSlowestRate / 1000)));
    if (!body.Expect(length)) return FailBody(body, kErrMessageSize);
    size_t take = std::min(length, HeldCount());
    if (!body.Append(Held(), take)) return FailBody(body, kErrMessageSize);
    Consume(take);
    while (body.Size() < length) {
        m_nCount = m_nStart = 0;
        size_t left = length - body.Size();
        // The read is limited to the bytes still missing, so nothing past the body is taken from
        // the socket. The buffer is reset each round because its contents have already been
        // appended.
        int got = Receive(static_cast<int>(std::min<size_t>(left, kBufferSize)));
        if (got == 0) return FailBody(body, GetLastNetError());
        if (!body.Append(m_pBuffer.get(), static_cast<size_t>(m_nCount))) return FailBody(body, kErrMessageSize);
        m_nCount = 0;
        // A close that arrives once the body is complete is success; a close before that is
        // reported as a reset.
        if (got == 2 && body.Size() < length) return FailBody(body, kErrConnReset);  // short body
    }
    return true;
}

// Only the close of the connection marks the end of this body, so a failure before that close
// discards everything read.
bool CHTTP::ReadToClose(CBodySink& body) {
    if (!Append(body, Held(), HeldCount())) return FailBody(body, kErrMessageSize);
    for (;;) {
        m_nCount = m_nStart = 0;
        int got = Receive(-1);
        if (got == 0) return FailBody(body, GetLastNetError());
        if (!Append(body, m_pBuffer.get(), static_cast<size_t>(m_nCount))) return FailBody(body, kErrMessageSize);
        m_nCount = 0;
        if (got == 2) return true;
    }
}

bool CHTTP::ReadChunked(CBodySink& body) {
    for (;;) {
        // The chunk-size line.
        char* lf = nullptr;
        for (;;) {
            // The chunk-size line must fit in the receive buffer; Receive compacts the bytes
            // consumed so far and appends to the held ones.
            lf = static_cast<char*>(std::memchr(Held(), '\n', HeldCount()));
            if (lf) break;
            if (HeldCount() >= kBufferSize) return FailBody(body, kErrInvalid);
            int got = Receive(-1);
            if (got == 0) return FailBody(body, GetLastNetError());
            if (got == 2) return FailBody(body, kErrConnReset);
        }
        size_t size = 0;
        int digits = 0;
        // Hex digits are read until the first character that is not one. For example, "1a;ext\r\n"
        // gives a size of 26. The check against m_maxBody after each digit keeps the size bounded.
        for (const char* p = Held(); p < lf; ++p, ++digits) {
            int d;
            if (*p >= '0' && *p <= '9') d = *p - '0';
            else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
            else break;  // an extension or the line end follows
            size = size * 16 + static_cast<size_t>(d);
            if (size > m_maxBody) return FailBody(body, kErrMessageSize);
        }
        if (digits == 0) return FailBody(body, kErrInvalid);
        Consume(static_cast<size_t>(lf - Held()) + 1);
        if (size == 0) return true;  // trailers are not read
        // The total across all chunks is capped, not just each chunk on its own.
        if (body.Size() + size > m_maxBody) return FailBody(body, kErrMessageSize);
        // The chunk's bytes.
        size_t left = size;
        for (;;) {
            size_t take = std::min(left, HeldCount());
            if (!body.Append(Held(), take)) return FailBody(body, kErrMessageSize);
            Consume(take);
            left -= take;
            if (left == 0) break;
            int got = Receive(-1);
            if (got == 0) return FailBody(body, GetLastNetError());
            if (got == 2) return FailBody(body, kErrConnReset);
        }
        // The line end after the chunk.
        while (HeldCount() < 2) {
            int got = Receive(-1);
            if (got == 0) return FailBody(body, GetLastNetError());
            if (got == 2) return FailBody(body, kErrConnReset);
        }
        if (Held()[0] != '\r' || Held()[1] != '\n') return FailBody(body, kErrInvalid);
        Consume(2);
    }
}
