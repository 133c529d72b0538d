// The raw-socket HTTP client against the fixture service and against scripted byte-level servers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#endif

#include "base/inflate.h"
#include "net/socket.h"
#include "net/http.h"
#include "fixture_suite.h"
#include "test_servers.h"
#include "wait.h"

using velmora_test::FixtureProcess;
using velmora_test::ScriptServer;
namespace vn = velmora::net;

namespace {

#ifdef __linux__
// Whether the thread tid of this process is asleep (state S in its stat line).
bool ThreadSleeps(long tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}
#endif

// The fixture's static body: every byte value, NULs included.
std::string StaticBody(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        size_t k = i % 65536;
        out[i] = static_cast<char>((k * 7 + (k >> 8)) & 0xFF);
    }
    return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Inflated(const std::string& body) {
    unsigned char* out = nullptr;
    size_t length = 0;
    std::string text;
    if (InflateBuffer(body.data(), body.size(), &out, &length, true) == 0) text.assign(reinterpret_cast<char*>(out), length);
    std::free(out);
    return text;
}

ScriptServer::Script Reply(const std::string& bytes) { return {{bytes, 0}}; }

class HttpTest : public velmora_test::FixtureSuite<5> {
protected:
    void SetUp() override {
        http.SetTimeout(5000);
        http.SetDeadline(60000);
    }

    CHTTP http;
};

TEST(HttpParseUrl, SplitsUserHostPortAndPath) {
    struct Case {
        const char* url;
        bool ok;
        const char *host, *user, *password;
        int port;
        const char* path;
    } cases[] = {
        {"http://joe:secret@example.com:8080/a/b.txt", true, "example.com", "joe", "secret", 8080, "/a/b.txt"},
        {"http://example.com", true, "example.com", "", "", 80, "/"},
        {"http://example.com/", true, "example.com", "", "", 80, "/"},
        {"http://joe@example.com/x", true, "example.com", "joe", "", 80, "/x"},
        {"http://example.com/a@b/c", true, "example.com", "", "", 80, "/a@b/c"},
        {"http://127.0.0.1:18081/hqdata/x?a=1:2", true, "127.0.0.1", "", "", 18081, "/hqdata/x?a=1:2"},
        {"example.com/a", false, "", "", "", 80, ""},
        {"http://example.com:/a", false, "example.com", "", "", 80, ""},
        {"http://example.com:99999/a", false, "example.com", "", "", 80, ""},
        {"http:///a", false, "", "", "", 80, ""},
    };
    for (const Case& c : cases) {
        std::string host, user, password, path;
        int port = 0;
        EXPECT_EQ(c.ok, CHTTP::ParseUrl(c.url, host, user, password, port, path)) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(c.host, host) << c.url;
        EXPECT_EQ(c.user, user) << c.url;
        EXPECT_EQ(c.password, password) << c.url;
        EXPECT_EQ(c.port, port) << c.url;
        EXPECT_EQ(c.path, path) << c.url;
    }
    std::string host, user, password, path;
    int port;
    EXPECT_TRUE(CHTTP::ParseUrl("http://" + std::string(127, 'h') + "/", host, user, password, port, path));
    EXPECT_FALSE(CHTTP::ParseUrl("http://" + std::string(128, 'h') + "/", host, user, password, port, path));
}

TEST_F(HttpTest, EachFramingDeliversBodiesWhole) {
    NeedFixture();
    const char* framings[] = {"framing=length", "framing=chunked", "framing=close", "framing=chunked&chunk=1",
                              "framing=chunked&chunk=3&split=1", "framing=length&split=1", "framing=close&split=5"};
    const size_t sizes[] = {0, 5, 70000, 5 * 1024 * 1024};
    for (const char* framing : framings) {
        bool piecewise = std::strstr(framing, "chunk=") || std::strstr(framing, "split=");
        for (size_t size : sizes) {
            if (piecewise && size > 70000) continue;  // tiny pieces: large bodies would only cost time
            if (std::strstr(framing, "split=") && size > 5) continue;
            std::string body = "stale";
            std::string url = Url("/__static/" + std::to_string(size) + "?" + framing);
            ASSERT_TRUE(http.Get(url, body)) << url << " error " << http.GetError();
            ASSERT_EQ(size, body.size()) << url;
            EXPECT_TRUE(body == StaticBody(size)) << url;
        }
    }
    // Pieces written one byte at a time still make a whole chunked body.
    std::string body;
    ASSERT_TRUE(http.Get(Url("/__static/300?framing=chunked&chunk=7&split=1"), body));
    EXPECT_TRUE(body == StaticBody(300));
}

TEST_F(HttpTest, RequestBytesAndHeaderOrderAreExact) {
    NeedFixture();
    http.SetUserAgent("Pirandel");
    http.SetCookie("sid=1");
    http.SetExtraHeaders("Accept-Encoding: gzip, deflate");
    std::string body;
    // CR and LF inside the URL are dropped; the credentials go out without line feeds.
    std::string user(40, 'u'), password(30, 'p');
    std::string url = "http://" + user + ":" + password + "@127.0.0.1:" + std::to_string(s_fixture->Port()) +
                      "/__stat\r\nic/3?a=\n1";
    ASSERT_TRUE(http.Get(url, body));
    std::string credentials = user + ":" + password;
    std::string expected = "GET /__static/3?a=1 HTTP/1.1\r\n"
                           "Accept: */*\r\n"
                           "Connection: close\r\n"
                           "Host: 127.0.0.1:" + std::to_string(s_fixture->Port()) + "\r\n"
                           "User-Agent: Pirandel\r\n"
                           "Cookie: sid=1\r\n"
                           "Accept-Encoding: gzip, deflate\r\n"
                           "Authorization: Basic dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dTpwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHA=\r\n"
                           "\r\n";
    EXPECT_EQ(expected, Control("last"));

    ScriptServer server;
    ASSERT_TRUE(server.Start({Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}));
    CHTTP post;
    post.SetUserAgent("Pirandel");
    std::string form = "u=1&p=2";
    ASSERT_EQ(200, post.Request("POST", server.Url("/login"), &form));
    ASSERT_TRUE(post.ReadBody(body));
    EXPECT_EQ("ok", body);
    server.Stop();
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("POST /login HTTP/1.1\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
              "User-Agent: Pirandel\r\n"
              "Content-Length: 7\r\n"
              "\r\n"
              "u=1&p=2",
              server.Requests()[0]);
}

TEST_F(HttpTest, FollowsEachRedirectKind) {
    NeedFixture();
    for (const char* code : {"301", "302", "303", "307"}) {
        for (const char* loc : {"abs", "rel"}) {
            std::string body;
            std::string url = Url(std::string("/__static/1000?redirect=") + code + "&loc=" + loc);
            ASSERT_TRUE(http.Get(url, body)) << url << " error " << http.GetError();
            EXPECT_TRUE(body == StaticBody(1000)) << url;
            EXPECT_EQ(Url("/__static/1000"), http.GetCurrentUrl()) << url;
        }
    }
    std::string body;
    EXPECT_TRUE(http.Get(Url("/__static/10?redirect=302&loc=rel&hops=5"), body));
    EXPECT_FALSE(http.Get(Url("/__static/10?redirect=302&loc=rel&hops=6"), body));
    EXPECT_EQ(0, http.Request("GET", Url("/__static/10?redirect=301&loop=1&hops=1"), nullptr));
    EXPECT_EQ(0, http.Request("GET", Url("/__static/10?redirect=302&mode=nolocation"), nullptr));
    // A POST follows 301 and 303 (as a GET without body) but not 302 or 307.
    std::string form = "a=1";
    EXPECT_EQ(302, http.Request("POST", Url("/__static/10?redirect=302"), &form));
    EXPECT_EQ(307, http.Request("POST", Url("/__static/10?redirect=307"), &form));
    ASSERT_EQ(200, http.Request("POST", Url("/__static/10?redirect=303"), &form));
    http.Close();
    std::string last = Control("last");
    EXPECT_EQ(0u, last.find("GET /__static/10 HTTP/1.1\r\n")) << last;
    EXPECT_EQ(std::string::npos, last.find("Content-Length")) << last;
}

TEST_F(HttpTest, RedirectResendsOnlyTheCallersHeaders) {
    ScriptServer server;
    std::string moved = "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 5\r\nX-Reply: 1\r\n\r\nmoved";
    ASSERT_TRUE(server.Start({Reply(moved), Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone")}));
    http.SetExtraHeaders("Accept-Encoding: gzip, deflate\r\n");
    std::string body;
    ASSERT_TRUE(http.Get(server.Url("/first"), body));
    EXPECT_EQ("done", body);
    server.Stop();
    auto requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0u, requests[1].find("GET /next HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, requests[1].find("\r\nAccept-Encoding: gzip, deflate\r\n\r\n"));
    EXPECT_EQ(std::string::npos, requests[1].find("Content-Length"));
    EXPECT_EQ(std::string::npos, requests[1].find("X-Reply"));
    EXPECT_NE(std::string::npos, http.GetHeaderText().find("Content-Length: 4"));
}

TEST_F(HttpTest, RedirectTargets) {
    struct Case {
        const char* location;
        const char* nextRequest;  // null: not followed, the request fails
    } cases[] = {
        {"Location: /b/c?d=1", "GET /b/c?d=1 HTTP/1.1\r\n"},
        {"location:   sibling", "GET /dir/sibling HTTP/1.1\r\n"},
        {"Location: HTTP://127.0.0.1:{PORT}/abs", "GET /abs HTTP/1.1\r\n"},
        {"Location: https://127.0.0.1:{PORT}/secure", nullptr},
        {"Location: ftp://127.0.0.1:{PORT}/file", nullptr},
        {"Location: ", nullptr},
    };
    for (const Case& c : cases) {
        ScriptServer server;
        ASSERT_TRUE(server.Start({Reply("HTTP/1.1 302 Found\r\n" + std::string(c.location) + "\r\nContent-Length: 0\r\n\r\n"),
                                  Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}));
        std::string body;
        bool ok = http.Get(server.Url("/dir/first"), body);
        server.Stop();
        auto requests = server.Requests();
        EXPECT_EQ(c.nextRequest != nullptr, ok) << c.location;
        ASSERT_EQ(c.nextRequest ? 2u : 1u, requests.size()) << c.location;
        if (c.nextRequest) {
            EXPECT_EQ(0u, requests[1].find(c.nextRequest)) << requests[1];
        }
    }
}

TEST_F(HttpTest, ErrorStatusesAndOddBodies) {
    NeedFixture();
    std::string body;
    EXPECT_EQ(404, http.Request("GET", Url("/__static/10?mode=404"), nullptr));
    EXPECT_EQ(500, http.Request("GET", Url("/__static/10?mode=500"), nullptr));
    EXPECT_EQ(404, http.Request("GET", Url("/no/such/file"), nullptr));
    EXPECT_FALSE(http.Get(Url("/__static/10?mode=500"), body));
    EXPECT_TRUE(body.empty());
    body = "x";
    EXPECT_TRUE(http.Get(Url("/__static/10?mode=empty"), body));
    EXPECT_TRUE(body.empty());
    EXPECT_TRUE(http.Get(Url("/__static/10?mode=garbage&size=777&framing=chunked"), body));
    EXPECT_EQ(777u, body.size());
    EXPECT_TRUE(http.Get(Url("/__static/3000?slow=2&split=300"), body));
    EXPECT_TRUE(body == StaticBody(3000));
}

TEST_F(HttpTest, BrokenRepliesFailCleanly) {
    NeedFixture();
    std::string body = "x";
    EXPECT_FALSE(http.Get(Url("/__static/100000?mode=cut"), body));  // closed mid-body
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(vn::kErrConnReset, http.GetError());
    EXPECT_EQ(0, http.Request("GET", Url("/__static/10?mode=bighead&kb=70"), nullptr));
    EXPECT_EQ(vn::kErrMessageSize, http.GetError());
    EXPECT_TRUE(http.Get(Url("/__static/10?mode=bighead&kb=60"), body));  // big but within 64 KB
    EXPECT_EQ(0, http.Request("GET", Url("/__static/10?mode=badversion"), nullptr));
    EXPECT_EQ(0, http.Request("GET", Url("/__static/10?mode=reset"), nullptr));

    struct Case {
        const char* name;
        std::string reply;
        int error;
    } cases[] = {
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", vn::kErrConnReset},
        {"size line without digits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", vn::kErrInvalid},
        {"huge chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffff\r\nabc", vn::kErrMessageSize},
        {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", vn::kErrInvalid},
        {"chunked cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", vn::kErrConnReset},
        {"length beyond the cap", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", vn::kErrMessageSize},
        {"no status line", "garbage", vn::kErrConnReset},
        {"closed at once", "", vn::kErrConnReset},
        {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: text/plain\r\nX-Pad: ab",
         vn::kErrConnReset},
    };
    for (const Case& c : cases) {
        ScriptServer server;
        ASSERT_TRUE(server.Start({Reply(c.reply)}));
        body = "x";
        EXPECT_FALSE(http.Get(server.Url("/"), body)) << c.name;
        EXPECT_TRUE(body.empty()) << c.name;
        EXPECT_EQ(c.error, http.GetError()) << c.name;
    }
    // A reply that ends at the status line has no headers and no body: read until the close.
    ScriptServer bare;
    ASSERT_TRUE(bare.Start({Reply("HTTP/1.0 200 OK\r\n")}));
    EXPECT_TRUE(http.Get(bare.Url("/"), body));
    EXPECT_TRUE(body.empty());
}

TEST_F(HttpTest, HeadAcceptsAnyVersion) {
    ScriptServer server;
    ASSERT_TRUE(server.Start({Reply("ICY 200 OK\r\nX: 1\r\n\r\n")}));
    EXPECT_EQ(200, http.Request("HEAD", server.Url("/"), nullptr));
    http.Close();
    EXPECT_EQ(0, http.Request("GET", server.Url("/"), nullptr));
}

TEST_F(HttpTest, BodiesAboveTheCapFail) {
    NeedFixture();
    http.SetMaxBody(4096);
    for (const char* framing : {"framing=length", "framing=chunked", "framing=close"}) {
        std::string body;
        EXPECT_TRUE(http.Get(Url(std::string("/__static/4096?") + framing), body)) << framing;
        EXPECT_FALSE(http.Get(Url(std::string("/__static/4097?") + framing), body)) << framing;
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(vn::kErrMessageSize, http.GetError()) << framing;
    }
}

TEST_F(HttpTest, ConnectFailures) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, http.Request("GET", "http://127.0.0.1:" + std::to_string(velmora_test::UnusedPort()) + "/", nullptr));
    EXPECT_EQ(vn::kErrConnRefused, http.GetError());
    EXPECT_EQ(0, http.Request("GET", "http://no-such-host.invalid/", nullptr));
    EXPECT_EQ(vn::kErrHostNotFound, http.GetError());
    EXPECT_EQ(0, http.Request("GET", "http://" + std::string(128, 'a') + "/", nullptr));
    EXPECT_EQ(0, http.Request("GET", "no scheme", nullptr));
    EXPECT_LT(Seconds(start), 10.0);
}

// A name server that does not answer: the request's deadline and a cancel bound the wait as they
// bound a silent service. A name found is kept, and not asked for again by the next request.
std::mutex g_nameServerLock;
std::condition_variable g_nameServerWakes;
bool g_nameServerSpeaks = false;  // under the lock
std::atomic<int> g_lookups{0};
void LetTheNameServerSpeak(bool speaks) {
    std::lock_guard<std::mutex> hold(g_nameServerLock);
    g_nameServerSpeaks = speaks;
    g_nameServerWakes.notify_all();
}
// Silent until the test lets it answer (or a minute has passed), then "not found".
bool SilentLookup(const std::string&, std::string&) {
    ++g_lookups;
    std::unique_lock<std::mutex> hold(g_nameServerLock);
    g_nameServerWakes.wait_for(hold, std::chrono::seconds(60), [] { return g_nameServerSpeaks; });
    return false;
}
bool LoopbackLookup(const std::string&, std::string& address) {
    ++g_lookups;
    address = "127.0.0.1";
    return true;
}

TEST_F(HttpTest, ASilentNameServerIsBoundedByTheDeadlineAndACancel) {
    struct LookupBack {
        ~LookupBack() {
            LetTheNameServerSpeak(true);  // the lookups left waiting end
            CDNSNameCache::SetLookup(nullptr);
        }
    } back;
    LetTheNameServerSpeak(false);
    g_lookups = 0;
    CDNSNameCache::SetLookup(&SilentLookup);
    http.SetTimeout(200);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, http.Request("GET", "http://quiet.names.test/", nullptr));
    EXPECT_EQ(vn::kErrTimedOut, http.GetError());
    EXPECT_LT(Seconds(start), 10.0);
    // A second request waits for the lookup under way: one thread a name, not one a request.
    EXPECT_EQ(0, http.Request("GET", "http://quiet.names.test/", nullptr));
    EXPECT_EQ(vn::kErrTimedOut, http.GetError());
    EXPECT_EQ(g_lookups, 1);

    http.SetTimeout(60000);
    CDNSNameCache::SetLookup(&SilentLookup);  // a lookup of its own
    g_lookups = 0;
    std::thread canceller([&] {
        EXPECT_TRUE(velmora_test::WaitUntil([] { return g_lookups > 0; }, velmora_test::kProgramStepMs, 5));
        http.Cancel();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, http.Request("GET", "http://quiet.names.test/", nullptr));
    canceller.join();
    EXPECT_EQ(vn::kErrInterrupted, http.GetError());
    EXPECT_LT(Seconds(start), 30.0);
    http.ResetCancel();

    CDNSNameCache::SetLookup(&LoopbackLookup);
    g_lookups = 0;
    ScriptServer server;
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    ASSERT_TRUE(server.Start({Reply(ok), Reply(ok)}));
    const std::string url = "http://service.names.test:" + std::to_string(server.Port()) + "/";
    std::string body;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(http.Get(url, body)) << i;
        EXPECT_EQ(body, "ok");
    }
    EXPECT_EQ(g_lookups, 1);
    // An address that refuses the connection is asked for again by the next request.
    const std::string refused = "http://service.names.test:" + std::to_string(velmora_test::UnusedPort()) + "/";
    EXPECT_FALSE(http.Get(refused, body));
    EXPECT_EQ(g_lookups, 1);
    EXPECT_FALSE(http.Get(refused, body));
    EXPECT_EQ(g_lookups, 2);
}

TEST_F(HttpTest, SilentServerTimesOut) {
    NeedFixture();
    http.SetTimeout(200);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, http.Request("GET", Url("/__static/10?mode=silent&hold=5000"), nullptr));
    EXPECT_EQ(vn::kErrTimedOut, http.GetError());
    EXPECT_LT(Seconds(start), 3.0);
    EXPECT_EQ(vn::kNoSocket, http.GetSocket());
}

TEST_F(HttpTest, OneDeadlineBoundsATricklingReply) {
    ScriptServer::Script trickle = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 0}};
    for (int i = 0; i < 100; ++i) trickle.push_back({"x", 30});
    ScriptServer server;
    ASSERT_TRUE(server.Start({trickle}));
    http.SetTimeout(1000);
    http.SetDeadline(300);
    std::string body;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(http.Get(server.Url("/"), body));
    EXPECT_EQ(vn::kErrTimedOut, http.GetError());
    EXPECT_LT(Seconds(start), 2.0);
}

TEST_F(HttpTest, CancelEndsARequestFromAnotherThread) {
    NeedFixture();
    http.SetTimeout(20000);
    const std::string path = "/__static/10?mode=silent&hold=20000&cancelled=" + std::to_string(std::rand());
    std::thread canceller([&] {
        EXPECT_TRUE(WaitForRequest(path));  // the request is under way
        http.Cancel();
    });
    auto start = std::chrono::steady_clock::now();
    int status = http.Request("GET", Url(path), nullptr);
    canceller.join();
    EXPECT_EQ(0, status);
    EXPECT_EQ(vn::kErrInterrupted, http.GetError());
    EXPECT_LT(Seconds(start), 5.0);
    std::string body;
    EXPECT_FALSE(http.Get(Url("/__static/10"), body));  // stays cancelled
    http.ResetCancel();
    EXPECT_TRUE(http.Get(Url("/__static/10"), body));
}

// A wait on a socket that stays silent sleeps until its deadline, woken by nothing (no polling:
// a held request costs nothing while the service is silent), and a cancel from another thread
// ends a wait without a deadline.
TEST(SocketWait, SleepsUntilTheDeadlineOrACancel) {
    ScriptServer server;  // answers nothing until a request arrives, and none is sent
    ASSERT_TRUE(server.Start({Reply("")}));
    vn::SocketHandle s = vn::OpenTcpSocket();
    ASSERT_NE(vn::kNoSocket, s);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    vn::CancelSignal cancel;
    int started = vn::StartConnect(s, loopback, server.Port());
    if (started == 0) started = vn::WaitSocket(s, true, vn::Deadline(5000), &cancel);
    ASSERT_EQ(1, started);
#ifdef __linux__
    rusage before, after;
    getrusage(RUSAGE_THREAD, &before);
#endif
    EXPECT_EQ(0, vn::WaitSocket(s, false, vn::Deadline(600), &cancel));
    EXPECT_EQ(vn::kErrTimedOut, vn::GetLastNetError());
#ifdef __linux__
    getrusage(RUSAGE_THREAD, &after);
    // Slices of 20 ms would wake the thread some 30 times.
    EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 5);
#endif
    // The cancel comes once this thread is asleep in the wait (where the system shows it); a cancel
    // before the wait would end it as well, but would not show that a cancel wakes it.
    std::atomic<bool> waiting{false};
#ifdef __linux__
    const long waiter = syscall(SYS_gettid);
#endif
    std::thread canceller([&] {
        EXPECT_TRUE(velmora_test::WaitUntil([&] { return waiting.load(); }));
#ifdef __linux__
        EXPECT_TRUE(velmora_test::WaitUntil([&] { return ThreadSleeps(waiter); }));
#endif
        cancel.Set();
    });
    auto start = std::chrono::steady_clock::now();
    waiting = true;
    EXPECT_EQ(-1, vn::WaitSocket(s, false, vn::Deadline(), &cancel));
    EXPECT_EQ(vn::kErrInterrupted, vn::GetLastNetError());
    canceller.join();
    EXPECT_LT(Seconds(start), 5.0);
    EXPECT_EQ(-1, vn::WaitSocket(s, false, vn::Deadline(), &cancel));  // stays cancelled
    cancel.Reset();
    EXPECT_EQ(0, vn::WaitSocket(s, false, vn::Deadline(50), &cancel));
    vn::CloseSocket(s);
}

TEST_F(HttpTest, FixtureServesTheClientsFiles) {
    NeedFixture();
    std::string body;
    http.SetUserAgent("Pirandel");
    ASSERT_TRUE(http.Get(Url("/login/login.5.php?id=5&u=dXNlcg--&p=cGFzcw--"), body));
    EXPECT_EQ(0u, body.find("T|")) << body;
    EXPECT_NE(std::string::npos, body.find("|127.0.0.1:" + std::to_string(s_fixture->Port()))) << body;
    http.SetExtraHeaders("Accept-Encoding: gzip, deflate\r\n");
    ASSERT_TRUE(http.Get(Url("/hqdatagzip/codelist/codelist.ldt"), body));
    ASSERT_TRUE(HasGzipMagic(body.data(), body.size()));
    std::string codes = Inflated(body);
    EXPECT_EQ(0u, codes.size() % 68);
    EXPECT_GE(codes.size() / 68, 300u);
    EXPECT_EQ(std::string("SH\0\0" "1A0001", 10), codes.substr(0, 10));
    ASSERT_TRUE(http.Get(Url("/hqdatagzip/min/sh/600000.min"), body));
    EXPECT_EQ(8314u, Inflated(body).size());
    ASSERT_TRUE(http.Get(Url("/hqdatagzip/sday/SZ399001.ldy"), body));
    EXPECT_GT(Inflated(body).size() / 32, 2000u);
    http.SetExtraHeaders("");
    ASSERT_TRUE(http.Get(Url("/hqdatagzip/fenbi/sh600000.fbs"), body));
    EXPECT_FALSE(HasGzipMagic(body.data(), body.size()));
    EXPECT_EQ(0u, body.size() % 20);
}

}  // namespace
