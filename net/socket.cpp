/*
 * Gives the network code one API over Winsock and BSD sockets, with every error in the Winsock
 * numbering. A connect takes three steps: StartConnect, then WaitSocket for write, then
 * FinishConnect. Data moves through RecvSome and SendSome, which never block; the caller waits
 * with WaitSocket between them. A CancelSignal is shared by the thread that cancels and the thread
 * that waits. Its wake handle (an event or a pipe) makes WaitSocket return as soon as Set is
 * called, and the Deadline bounds the whole wait.
 */
#include "net/socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmora {
namespace net {

namespace {
// The longest single wait between looks at the cancel flag when there is no wake handle.
constexpr int kSliceMs = 20;
// The longest sleep of a wait that a ready socket, its deadline or a cancel would end: a net under
// a lost wake-up, never the way a wait ends.
constexpr int64_t kLongestSleepMs = 1000;

#ifndef _WIN32
// Per thread, so that one thread's failure never replaces another's error, as WSAGetLastError also
// keeps it per thread.
thread_local int t_lastError = 0;

// The listed errno values map to their named codes, and ECONNRESET and EPIPE both give
// kErrConnReset. Any other value is shifted into a range of its own: errno 13 gives 10013.
int MapErrno(int e) {
    switch (e) {
    case ECONNREFUSED: return kErrConnRefused;
    case ETIMEDOUT: return kErrTimedOut;
    case EADDRINUSE: return kErrAddrInUse;
    case ECONNRESET: case EPIPE: return kErrConnReset;
    case ECONNABORTED: return kErrConnAborted;
    case ENOTCONN: return kErrNotConnected;
    case EAGAIN: case EINPROGRESS: return kErrWouldBlock;
    case EINVAL: return kErrInvalid;
    default: return 10000 + e;
    }
}
#endif
}  // namespace

// The +1 makes sure a wait with time left never reads as passed. With 0.4 ms left, duration_cast
// truncates to 0, which would mean "passed", so 1 is returned instead. The max time point means
// unbounded and gives -1.
int64_t Deadline::Remaining() const {
    if (m_end == Clock::time_point::max()) return -1;
    auto now = Clock::now();
    if (now >= m_end) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_end - now).count() + 1;
}

#ifdef _WIN32
int GetLastNetError() { return WSAGetLastError(); }
void SetLastNetError(int code) { WSASetLastError(code); }
int TakeSystemError() { return WSAGetLastError(); }

bool NetStartup() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
void NetCleanup() { WSACleanup(); }
#else
int GetLastNetError() { return t_lastError; }
void SetLastNetError(int code) { t_lastError = code; }
// Must run right after the failing call, before anything else can change errno.
int TakeSystemError() {
    t_lastError = MapErrno(errno);
    return t_lastError;
}
bool NetStartup() { return true; }
void NetCleanup() {}
#endif

bool ParseDottedQuad(const std::string& text, uint8_t out[4]) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        int value = 0, digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        out[part] = static_cast<uint8_t>(value);
    }
    return i == text.size();
}

SocketHandle OpenTcpSocket() {
#ifdef _WIN32
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        TakeSystemError();
        return kNoSocket;
    }
    u_long on = 1;
    // Winsock sockets start blocking, so FIONBIO is needed here. The results of this call and
    // setsockopt are not checked.
    ioctlsocket(s, FIONBIO, &on);
    BOOL nodelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof(nodelay));
    return static_cast<SocketHandle>(s);
#else
    // Non-blocking and close-on-exec are both set when the socket is made, so no other call is
    // needed.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (s < 0) {
        TakeSystemError();
        return kNoSocket;
    }
    // No TCP_NODELAY here: a request is one write, and Linux never holds back the tail of a
    // write while only full segments are unacknowledged.
    return s;
#endif
}

void CloseSocket(SocketHandle s) {
    // Accepting kNoSocket lets callers close without checking first.
    if (s == kNoSocket) return;
#ifdef _WIN32
    closesocket(static_cast<SOCKET>(s));
#else
    close(static_cast<int>(s));
#endif
}

void ShutdownSocket(SocketHandle s) {
    if (s == kNoSocket) return;
#ifdef _WIN32
    shutdown(static_cast<SOCKET>(s), SD_BOTH);
#else
    shutdown(static_cast<int>(s), SHUT_RDWR);
#endif
}

CancelSignal::CancelSignal() : m_set(false) {
#ifdef _WIN32
    m_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_socketEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#else
    // If the pipe cannot be made, both ends are -1. WaitSocket then looks at the flag in kSliceMs
    // slices instead of being woken.
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) m_wake[0] = m_wake[1] = -1;
#endif
}

CancelSignal::~CancelSignal() {
#ifdef _WIN32
    if (m_wake) CloseHandle(m_wake);
    if (m_socketEvent) CloseHandle(m_socketEvent);
#else
    for (int fd : m_wake)
        if (fd >= 0) close(fd);
#endif
}

void CancelSignal::Set() {
    SingleLock lock(&m_lock);
    // Only the first Set after a Reset writes, so the pipe holds at most one byte while the flag
    // is set. The lock keeps the flag and the pipe in step with Reset.
    if (m_set.load(std::memory_order_relaxed)) return;
    m_set.store(true, std::memory_order_release);
#ifdef _WIN32
    if (m_wake) SetEvent(m_wake);
#else
    if (m_wake[1] >= 0) {
        const char one = 1;
        ssize_t n;
        do n = write(m_wake[1], &one, 1);
        while (n < 0 && errno == EINTR);
    }
#endif
}

void CancelSignal::Reset() {
    SingleLock lock(&m_lock);
    if (!m_set.load(std::memory_order_relaxed)) return;
    m_set.store(false, std::memory_order_release);
#ifdef _WIN32
    if (m_wake) ResetEvent(m_wake);
#else
    char drain[16];
    // Reads until the non-blocking pipe is empty (read gives 0 or fails with EAGAIN), retrying on
    // EINTR. The next poll then no longer finds the wake end readable.
    while (m_wake[0] >= 0 && (read(m_wake[0], drain, sizeof drain) > 0 || errno == EINTR)) {
    }
#endif
}

int WaitSocket(SocketHandle s, bool forWrite, const Deadline& deadline, CancelSignal* cancel, bool* failed) {
    if (failed) *failed = false;
#ifdef _WIN32
    // The socket's readiness signals an event; the wait sleeps on it and the cancel event. select
    // with no timeout reads the readiness itself, so that a ready state from before the wait (an
    // event Winsock signals only on a change) is never missed.
    SOCKET h = static_cast<SOCKET>(s);
    const long events = forWrite ? (FD_WRITE | FD_CONNECT | FD_CLOSE) : (FD_READ | FD_CLOSE);
    HANDLE event = nullptr;
    bool selected = false;
    // The event is tied to the socket only once a look finds it not ready: most waits of a reply
    // that is streaming find it ready at once, and each call here is a round trip to Wine's server.
    bool looked = false;
    int result;
    for (;;) {
        if (cancel && cancel->IsSet()) {
            SetLastNetError(kErrInterrupted);
            result = -1;
            break;
        }
        int64_t left = deadline.Remaining();
        if (left == 0) {
            SetLastNetError(kErrTimedOut);
            result = 0;
            break;
        }
        // Without a cancel, the wait makes its own event and closes it at the end. With a cancel,
        // it borrows the cancel's m_socketEvent, which stays open.
        if (looked && !selected && !event) {
            event = cancel ? static_cast<HANDLE>(cancel->m_socketEvent) : CreateEventW(nullptr, TRUE, FALSE, nullptr);
            selected = event && WSAEventSelect(h, event, events) == 0;
        }
        // Reset before the select looks at the socket: readiness that arrives after the look
        // signals the event again and wakes the sleep below.
        if (selected) ResetEvent(event);
        fd_set rd, wr, ex;
        FD_ZERO(&rd);
        FD_ZERO(&wr);
        FD_ZERO(&ex);
        if (forWrite) {
            FD_SET(h, &wr);
            FD_SET(h, &ex);  // a failed connect shows here
        } else {
            FD_SET(h, &rd);
        }
        // select only takes a look (0 ms) on the first pass and whenever the event sleep below
        // does the waiting. When no event could be tied, select itself sleeps up to kSliceMs, less
        // if the deadline is closer.
        const int slice = selected || !looked ? 0 : left < 0 ? kSliceMs : static_cast<int>(std::min<int64_t>(left, kSliceMs));
        timeval tv;
        tv.tv_sec = slice / 1000;
        tv.tv_usec = (slice % 1000) * 1000;
        int n = select(0, &rd, &wr, &ex, &tv);
        if (n == SOCKET_ERROR) {
            TakeSystemError();
            result = -1;
            break;
        }
        if (n > 0) {
            // On a connect, a failure shows in the exception set, not in the write set.
            if (failed) *failed = FD_ISSET(h, &ex) != 0;
            result = 1;
            break;
        }
        if (selected) {
            HANDLE handles[2] = {event, cancel ? static_cast<HANDLE>(cancel->m_wake) : nullptr};
            // With a cancel, the cancel's wake event also ends the sleep. Then the next pass finds
            // IsSet and returns -1.
            WaitForMultipleObjects(handles[1] ? 2 : 1, handles, FALSE,
                                   static_cast<DWORD>(left < 0 ? kLongestSleepMs : std::min<int64_t>(left, kLongestSleepMs)));
        }
        looked = true;
    }
    // Saved because detaching the event and closing it can change the last error before returning.
    const int error = GetLastNetError();
    // Detaches the event so that a later wait on this socket starts with no event tied to it.
    if (selected) WSAEventSelect(h, nullptr, 0);
    if (event && !cancel) CloseHandle(event);
    SetLastNetError(error);
    return result;
#else
    // The read end of the cancel's pipe, or -1 when there is no cancel or its pipe failed. Only
    // p[0] is polled in that case.
    const int wake = cancel ? cancel->m_wake[0] : -1;
    for (;;) {
        if (cancel && cancel->IsSet()) {
            SetLastNetError(kErrInterrupted);
            return -1;
        }
        int64_t left = deadline.Remaining();
        if (left == 0) {
            SetLastNetError(kErrTimedOut);
            return 0;
        }
        // Without a wake handle a cancel is looked at in slices.
        const int64_t most = wake >= 0 || !cancel ? kLongestSleepMs : kSliceMs;
        pollfd p[2];
        p[0].fd = static_cast<int>(s);
        p[0].events = forWrite ? POLLOUT : POLLIN;
        p[0].revents = 0;
        p[1].fd = wake;
        p[1].events = POLLIN;
        p[1].revents = 0;
        // Sleeps at most most ms, or less when the deadline is sooner. With left at 5000, the
        // sleep is 1000 ms with a wake handle and 20 ms without one while a cancel is given.
        int n = poll(p, wake >= 0 ? 2 : 1, static_cast<int>(left < 0 ? most : std::min(left, most)));
        if (n < 0) {
            // A signal restarts the loop, which works out the time left again.
            if (errno == EINTR) continue;
            TakeSystemError();
            return -1;
        }
        // Only the wake end being readable loops back to the top, where IsSet ends the wait with
        // -1.
        if (p[0].revents) {
            // Errors and hang-ups show as ready; the next call reports them.
            if (failed) *failed = (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            return 1;
        }
    }
#endif
}

int StartConnect(SocketHandle s, const uint8_t address[4], int port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    // The address bytes are already in network order and are copied as they are; only the port
    // needs htons.
    sa.sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&sa.sin_addr, address, 4);
#ifdef _WIN32
    if (connect(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) return 1;
    int e = WSAGetLastError();
    // A pending non-blocking connect gives 0; the caller then waits for write and calls
    // FinishConnect. On any other error, Winsock's last error already holds the cause.
    if (e == WSAEWOULDBLOCK || e == WSAEINPROGRESS) return 0;
    return -1;
#else
    for (;;) {
        if (connect(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) return 1;
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS) return 0;
        TakeSystemError();
        return -1;
    }
#endif
}

// SO_ERROR holds the result of the pending connect. Natively it is an errno value, so it is mapped
// into the shared numbering.
bool FinishConnect(SocketHandle s) {
    int err = 0;
#ifdef _WIN32
    int len = sizeof(err);
    if (getsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) {
        TakeSystemError();
        return false;
    }
    if (err != 0) {
        WSASetLastError(err);
        return false;
    }
#else
    socklen_t len = sizeof(err);
    if (getsockopt(static_cast<int>(s), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        TakeSystemError();
        return false;
    }
    if (err != 0) {
        SetLastNetError(MapErrno(err));
        return false;
    }
#endif
    return true;
}

int RecvSome(SocketHandle s, char* buffer, int length) {
#ifdef _WIN32
    int n = recv(static_cast<SOCKET>(s), buffer, length, 0);
    if (n >= 0) return n;
    // Would-block gives -1 without changing the last error, because it is not a failure. On -2,
    // WSA's last error already holds the cause.
    if (WSAGetLastError() == WSAEWOULDBLOCK) return -1;
    return -2;
#else
    for (;;) {
        ssize_t n = recv(static_cast<int>(s), buffer, static_cast<size_t>(length), 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        TakeSystemError();
        return -2;
    }
#endif
}

int SendSome(SocketHandle s, const char* data, int length) {
#ifdef _WIN32
    int n = send(static_cast<SOCKET>(s), data, length, 0);
    if (n >= 0) return n;
    if (WSAGetLastError() == WSAEWOULDBLOCK) return -1;
    return -2;
#else
    for (;;) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE, which becomes
        // kErrConnReset, instead of raising SIGPIPE.
        ssize_t n = send(static_cast<int>(s), data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        TakeSystemError();
        return -2;
    }
#endif
}

}  // namespace net
}  // namespace velmora
