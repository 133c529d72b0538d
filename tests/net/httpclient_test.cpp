// HttpClient (transport choice, proxy settings, failures) and the process-wide network objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "captured_log.h"
#include "net/download.h"
#include "net/httpclient.h"
#include "net/services.h"
#include "fixture_suite.h"
#include "test_servers.h"

using velmora_test::FixtureProcess;
using velmora_test::RawExchange;
using velmora_test::ScriptServer;

namespace {

// Expected body for a /__static/<n> request, since every download of that path is compared against
// it. Each byte depends only on its index modulo 65536, so the pattern repeats every 64 KiB and a
// shifted, dropped or duplicated piece shows up as a mismatch.
std::string StaticBody(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        size_t k = i % 65536;
        // Worked values: i=1 gives k=1 and byte 7; i=256 gives k=256, 1792+1=1793, and 1793 & 0xFF
        // = 1; i=65537 gives byte 7 again, like i=1.
        out[i] = static_cast<char>((k * 7 + (k >> 8)) & 0xFF);
    }
    return out;
}

// An empty stream gives an empty string without reading GetData, so failed downloads can be
// compared as strings too.
std::string Contents(const CMemoryStream& s) {
    return s.GetSize() > 0 ? std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetSize()))
                           : std::string();
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Suite that runs against the shared fixture server; Url, Control and WaitForRequest used below
// come from the base.
class ClientTest : public velmora_test::FixtureSuite<3> {
protected:
    void SetUp() override {
        // The fixture must be up before any Control call. Clearing its request log makes the
        // counts later read back with Control("log") cover only this test's requests.
        NeedFixture();
        Control("clear");
    }

    // Requests that must end by their limits, and one that must not be cut off, on the client as
    // it is set up (direct, or through the fixture as a proxy).
    void CheckTimeLimits(HttpClient& client, const std::string& origin) {
        // Each case sets a wait limit and an overall deadline, says whether the download must
        // succeed, and gives a bound in seconds on wall time. The silent cases get a 700 ms wait
        // against a 30 s deadline, so only the wait can end them within 4 s. The trickling cases
        // get a 2000 ms wait but a 1500 ms deadline, so the deadline is the tighter limit. "slow
        // but steady" gets 8000 ms and must still deliver all 3000 bytes.
        struct Case {
            const char* name;
            std::string url;
            int waitMs, deadlineMs;
            bool ok;
            double within;  // seconds
        } cases[] = {
            {"silent service", Url("/__static/10?mode=silent&hold=20000"), 700, 30000, false, 4.0},
            {"silent origin", origin, 700, 30000, false, 4.0},
            {"trickling body", Url("/__static/3000?slow=400&split=100"), 2000, 1500, false, 4.5},
            {"trickling head", Url("/__static/10?mode=bighead&kb=30&slow=400&split=1000"), 2000, 1500, false, 4.5},
            {"slow but steady", Url("/__static/3000?slow=60&split=300"), 2000, 8000, true, 6.0},
        };
        for (const Case& c : cases) {
            client.SetTimeouts(c.waitMs, c.deadlineMs);
            CMemoryStream stream;
            // Five stale bytes go in first. A failure must leave the stream at size 0, and a
            // success must replace them, not append to them.
            stream.Write("stale", 5);
            auto t0 = std::chrono::steady_clock::now();
            bool ok = client.Download(c.url.c_str(), &stream, nullptr, 16384, nullptr);
            double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_EQ(ok, c.ok) << c.name;
            EXPECT_LT(took, c.within) << c.name;
            if (c.ok) {
                EXPECT_EQ(Contents(stream), StaticBody(3000)) << c.name;
            } else {
                EXPECT_EQ(stream.GetSize(), 0) << c.name;
            }
        }
        // Restores the limits a fresh client is treated as having, so the client is not left bound
        // by the last case's 2000/8000 ms.
        client.SetTimeouts(0, HttpClient::kDefaultDeadlineMs);
    }
};
}  // namespace

// Types 1 and 2 give a "socks=" prefix and type 3 gives "http="; any other type, such as 0 or 7,
// gives bare host:port. An empty or null host gives an empty string whatever the type.
TEST(HttpClientProxy, MakeProxyStringTable) {
    struct Case {
        int type;
        const char* host;
        int port;
        const char* want;
    } cases[] = {
        {1, "10.0.0.1", 1080, "socks=10.0.0.1:1080"}, {2, "proxy.example", 1081, "socks=proxy.example:1081"},
        {3, "10.0.0.2", 8080, "http=10.0.0.2:8080"},  {0, "10.0.0.3", 3128, "10.0.0.3:3128"},
        {7, "10.0.0.4", 80, "10.0.0.4:80"},           {3, "", 8080, ""},
        {3, nullptr, 8080, ""},
    };
    // A null host is printed as "null" because streaming a null char* into the failure message is
    // undefined.
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::MakeProxyString(c.type, c.host, c.port), c.want) << c.type << " " << (c.host ? c.host : "null");
}

TEST(HttpClientProxy, SetProxyTable) {
    HttpClient client;
    // A new client starts with access type 1 and no proxy host.
    EXPECT_EQ(client.GetAccessType(), 1);
    EXPECT_EQ(client.GetProxyHost(), "");

    // SetProxy takes the access type, proxy type, host, port, user and password, and returns 1
    // when the settings are taken.
    EXPECT_EQ(client.SetProxy(3, 3, "10.1.1.1", 8080, "user", "pw"), 1);
    EXPECT_EQ(client.GetAccessType(), 3);
    EXPECT_EQ(client.GetProxyType(), 3);
    EXPECT_EQ(client.GetProxyHost(), "10.1.1.1");
    EXPECT_EQ(client.GetProxyPort(), 8080);
    EXPECT_EQ(client.GetProxyUser(), "user");
    EXPECT_EQ(client.GetProxyPassword(), "pw");

    // Back to direct: the old proxy no longer chooses the transport.
    EXPECT_EQ(client.SetProxy(1, 0, "ignored", 1, "x", "y"), 1);
    // Access type 1 keeps none of the host, user or password passed with it, so nothing stale can
    // later pick WinInet.
    EXPECT_EQ(client.GetAccessType(), 1);
    EXPECT_EQ(client.GetProxyHost(), "");
    EXPECT_EQ(client.GetProxyUser(), "");
    EXPECT_EQ(client.GetProxyPassword(), "");
    EXPECT_FALSE(client.UsesWinInet());

    EXPECT_EQ(client.SetProxy(3, 1, "10.1.1.2", 1080, nullptr, nullptr), 1);
    // Access type 0 with a null host clears the host left by the call before.
    EXPECT_EQ(client.SetProxy(0, 0, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(client.GetAccessType(), 0);
    EXPECT_EQ(client.GetProxyHost(), "");

    // A named proxy without a host falls back to the system's settings.
    EXPECT_EQ(client.SetProxy(3, 3, "", 8080, "u", "p"), 0);
    // The call returns 0, the access type drops to 0, and the proxy type 3 is still recorded.
    EXPECT_EQ(client.GetAccessType(), 0);
    EXPECT_EQ(client.GetProxyType(), 3);
    EXPECT_EQ(client.GetProxyHost(), "");

    // Unknown types change nothing.
    client.SetProxy(3, 2, "10.1.1.3", 1080, "", "");
    EXPECT_EQ(client.SetProxy(2, 3, "other", 1, "", ""), 0);
    EXPECT_EQ(client.SetProxy(-1, 3, "other", 1, "", ""), 0);
    EXPECT_EQ(client.GetAccessType(), 3);
    EXPECT_EQ(client.GetProxyType(), 2);
    EXPECT_EQ(client.GetProxyHost(), "10.1.1.3");
    EXPECT_EQ(client.GetProxyPort(), 1080);
}

TEST_F(ClientTest, WithoutProxyHostTheFixtureSeesADirectRequest) {
    HttpClient client;
    // With no proxy host the raw socket path is used, so the fixture must log the request as not
    // proxied.
    client.SetProxy(0, 0, nullptr, 0, nullptr, nullptr);  // access type says "system settings"
    EXPECT_FALSE(client.UsesWinInet());
    CMemoryStream stream;
    char buffer[128];
    // The 128-byte caller buffer is smaller than the 300-byte body, so the body cannot arrive in
    // one buffer-full.
    ASSERT_TRUE(client.Download(Url("/__static/300?x=1").c_str(), &stream, buffer, sizeof(buffer), nullptr));
    EXPECT_EQ(Contents(stream), StaticBody(300));
    std::string log = Control("log");
    // The path with its query must appear exactly once: one request, with no retry.
    EXPECT_EQ(Count(log, "\"path\": \"/__static/300?x=1\""), 1u) << log;
    EXPECT_EQ(Count(log, "\"proxy\": false"), 1u) << log;
    EXPECT_NE(log.find("[\"User-Agent\", \"Pirandel\"]"), std::string::npos) << log;
}

TEST_F(ClientTest, LineBreaksAreStrippedAndHeadersSent) {
    HttpClient client;
    CMemoryStream stream;
    // CR LF inside the path and a trailing LF; the logged path shows all three removed, giving
    // "/__static/64?b=1".
    std::string url = Url("/__static/\r\n64?b=1\n");
    // The extra header line is sent as given and logged split into its name and value.
    ASSERT_TRUE(client.Download(url.c_str(), &stream, nullptr, 0, "Accept-Encoding: gzip, deflate"));
    EXPECT_EQ(Contents(stream), StaticBody(64));
    std::string log = Control("log");
    EXPECT_NE(log.find("\"path\": \"/__static/64?b=1\""), std::string::npos) << log;
    EXPECT_NE(log.find("[\"Accept-Encoding\", \"gzip, deflate\"]"), std::string::npos) << log;
}

TEST_F(ClientTest, FailuresReturnFalseWithAnEmptyStream) {
    ScriptServer cut;
    // The scripted reply announces 1000 bytes but carries only the 12 of "partial body", so a
    // short body must count as failure.
    ASSERT_TRUE(cut.Start({{{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial body", 0}}}));
    // Covered in order: 404, 500, a length-framed body cut short, a chunked body cut short, a
    // reset connection, a redirect with no Location, the scripted short body, a port with nothing
    // listening, an unparsable URL and an empty one.
    const std::string urls[] = {
        Url("/__static/500?mode=404"),
        Url("/__static/500?mode=500"),
        Url("/__static/100000?mode=cut"),
        Url("/__static/100000?mode=cut&framing=chunked"),
        Url("/__static/100?mode=reset"),
        Url("/__static/100?redirect=302&mode=nolocation"),
        cut.Url("/x"),
        "http://127.0.0.1:" + std::to_string(velmora_test::UnusedPort()) + "/",
        "not a url",
        "",
    };
    // One client serves every failure, so no failure may leave state that spoils the next call.
    HttpClient client;
    for (const std::string& url : urls) {
        CMemoryStream stream;
        stream.Write("stale", 5);
        char buffer[256];
        EXPECT_FALSE(client.Download(url.c_str(), &stream, buffer, sizeof(buffer), nullptr)) << url;
        EXPECT_EQ(stream.GetSize(), 0) << url;
    }
    CMemoryStream stream;
    // A null URL or a null stream is refused outright with false.
    EXPECT_FALSE(client.Download(nullptr, &stream, nullptr, 0, nullptr));
    EXPECT_FALSE(client.Download(Url("/__static/1").c_str(), nullptr, nullptr, 0, nullptr));
}

namespace {

// Log sink whose context is the caller's vector of strings; each line is appended in order.
void TakeLine(const char* line, void* lines) { static_cast<std::vector<std::string>*>(lines)->push_back(line); }

}  // namespace

TEST_F(ClientTest, AFailureLeavesALogLineWithItsUrlAndACancelNone) {
    std::vector<std::string> lines;
    void* previousContext = nullptr;
    // SetLogSink returns the old sink and writes its context to previousContext, so both can be
    // put back below.
    LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
    HttpClient client;
    CMemoryStream stream;
    // A URL no other case fails: a failure is said once while it keeps failing the same way.
    const std::string missing = Url("/__static/500?mode=404&said=1");
    EXPECT_FALSE(client.Download(missing.c_str(), &stream, nullptr, 0, nullptr));
    // A success adds no line.
    EXPECT_TRUE(client.Download(Url("/__static/10").c_str(), &stream, nullptr, 0, nullptr));
    client.Cancel();
    // After Cancel the next download fails without logging, so the only line is the 404's.
    EXPECT_FALSE(client.Download(Url("/__static/10").c_str(), &stream, nullptr, 0, nullptr));
    // The sink is restored before any ASSERT can return early; otherwise it would still point at
    // the local vector after the test ends.
    SetLogSink(previous, previousContext);
    ASSERT_EQ(lines.size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with check, so any detail after the prefix is allowed.
    EXPECT_EQ(lines[0].rfind("HttpClient::Download: " + missing + ": no whole 200 reply", 0), 0u) << lines[0];
}

// A share whose files answer 404 is asked again at every refresh, all day: the log says a URL's
// failure once while it keeps failing that way, and again once it fails otherwise or came through.
TEST_F(ClientTest, AFailureRepeatedIsSaidOnceUntilItChangesOrTheUrlComesThrough) {
    // Each reply closes its connection and carries an explicit Content-Length, so every step is
    // one whole exchange.
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string failed = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    struct Step {
        const char* path;
        // The reply is held by reference so the checks below can tell its kind by address
        // (&s.reply == &ok) and not by comparing text.
        const std::string& reply;
        bool said;
    } steps[] = {
        {"/sh/min/600000.min", notFound, true},   {"/sh/min/600000.min", notFound, false},
        {"/sh/tick/600000.tck", notFound, true},  {"/sh/min/600000.min", notFound, false},
        {"/sh/tick/600000.tck", notFound, false}, {"/sh/min/600000.min", notFound, false},
        {"/sh/min/600000.min", failed, true},     {"/sh/min/600000.min", failed, false},
        {"/sh/min/600000.min", ok, false},        {"/sh/min/600000.min", notFound, true},
        {"/sh/min/600000.min", notFound, false},
    };
    std::vector<ScriptServer::Script> scripts;
    // One script per step, in step order, so the server's replies follow the table.
    for (const Step& s : steps) scripts.push_back({{s.reply, 0}});
    // Raw sockets; through WinInet too where a proxy host chooses it (the server answers as the proxy).
#ifdef _WIN32
    const bool transports[] = {false, true};
#else
    const bool transports[] = {false};
#endif
    // Each transport pass gets its own server and client, because the scripts are used up by one
    // pass.
    for (bool wininet : transports) {
        SCOPED_TRACE(wininet ? "WinInet" : "raw sockets");
        ScriptServer server;
        ASSERT_TRUE(server.Start(scripts));
        HttpClient client;
        if (wininet) {
            // The scripted server's own port is given as an HTTP proxy, so WinInet sends its
            // requests there and receives the same scripted replies.
            ASSERT_EQ(client.SetProxy(3, HttpClient::kProxyHttp, "127.0.0.1", server.Port(), "", ""), 1);
        }
        for (const Step& s : steps) {
            const std::string url = server.Url(s.path);
            // Collects only the lines logged during this one step.
            velmora_test::CapturedLog log;
            CMemoryStream stream;
            // Download must succeed only for the 200 reply.
            EXPECT_EQ(client.Download(url.c_str(), &stream, nullptr, 0, nullptr), &s.reply == &ok) << s.path;
            std::vector<std::string> lines = log.Lines();
            const std::string head = "HttpClient::Download: " + url + ": no whole 200 reply";
            if (!s.said) {
                EXPECT_TRUE(lines.empty()) << s.path << ": " << (lines.empty() ? "" : lines[0]);
                continue;
            }
            if (wininet) {
                // The status first, as WinInet's line has always said it, then the client's own.
                ASSERT_EQ(lines.size(), 2u) << s.path;
                const char* status = &s.reply == &notFound ? "404" : "500";
                EXPECT_EQ(lines[0], "WinInetGet: " + url + ": status " + status + " refused");
                EXPECT_EQ(lines[1], head + " through WinInet");
            } else {
                ASSERT_EQ(lines.size(), 1u) << s.path;
                const char* text = &s.reply == &notFound ? "Not Found" : "Internal Server Error";
                // On raw sockets a single line carries the socket error and the server's status
                // text in quotes.
                EXPECT_EQ(lines[0].rfind(head + " (socket error ", 0), 0u) << lines[0];
                EXPECT_NE(lines[0].find(std::string("status text \"") + text + "\")"), std::string::npos) << lines[0];
            }
        }
    }
}

TEST_F(ClientTest, TimeLimitsBoundEveryRequest) {
    ScriptServer silent;  // accepts, reads the request, never answers
    ASSERT_TRUE(silent.Start({{{"", 0}}}, true));
    HttpClient client;
    // The silent server's URL is used for the "silent origin" case.
    CheckTimeLimits(client, silent.Url("/x"));
}

TEST_F(ClientTest, LargeBodiesGoStraightIntoTheStream) {
    HttpClient client;
    for (const char* framing : {"framing=length", "framing=chunked", "framing=close"}) {
        CMemoryStream stream;
        ASSERT_TRUE(client.Download(Url(std::string("/__static/5000000?") + framing).c_str(), &stream, nullptr, 0,
                                    nullptr))
            << framing;
        // EXPECT_TRUE on == keeps a mismatch from printing two 5 MB strings.
        EXPECT_TRUE(Contents(stream) == StaticBody(5000000)) << framing;
    }
    // An announced length is room made once, not a growing buffer copied into the stream.
    CMemoryStream stream;
    ASSERT_TRUE(client.Download(Url("/__static/5000000").c_str(), &stream, nullptr, 0, nullptr));
    // The bound allows at most one granule of capacity beyond the 5,000,000 announced bytes.
    EXPECT_LT(stream.GetCapacity(), 5000000 + CMemoryStream::kGranule);
}

TEST_F(ClientTest, CallsOnOneInstanceRunOneAfterTheOther) {
    HttpClient shared, other;
    // A fetch counts as good only if it succeeds with exactly the 10 bytes asked for.
    auto fetch = [](HttpClient* c, std::string url, bool* ok) {
        CMemoryStream s;
        *ok = c->Download(url.c_str(), &s, nullptr, 0, nullptr) && s.GetSize() == 10;
    };
    auto timed = [&](HttpClient* a, HttpClient* b) {
        bool ok1 = false, ok2 = false;
        auto t0 = std::chrono::steady_clock::now();
        // Both requests carry a 400 ms delay and differ in their query, so they are two separate
        // requests.
        std::thread t1(fetch, a, Url("/__static/10?delay=400&n=1"), &ok1);
        std::thread t2(fetch, b, Url("/__static/10?delay=400&n=2"), &ok2);
        t1.join();
        t2.join();
        EXPECT_TRUE(ok1 && ok2);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    // On one instance the two calls must run back to back: about 2 × 400 ms, allowing 10 ms of
    // slack.
    EXPECT_GE(timed(&shared, &shared), 0.79);
    // On two instances they overlap, which shows the first bound comes from the client and not
    // from the fixture.
    EXPECT_LT(timed(&shared, &other), 0.79);
}

TEST_F(ClientTest, CancelEndsADownloadUntilReset) {
    HttpClient client;
    bool ok = true;
    auto t0 = std::chrono::steady_clock::now();
    // A random query value lets WaitForRequest match this request and not an earlier one.
    const std::string path = "/__static/10?mode=silent&hold=8000&cancelled=" + std::to_string(std::rand());
    std::thread t([&] {
        CMemoryStream s;
        ok = client.Download(Url(path).c_str(), &s, nullptr, 0, nullptr);
    });
    // Cancel is called only once the fixture has seen the request, so it ends a download that is
    // under way.
    EXPECT_TRUE(WaitForRequest(path));  // the download under way
    client.Cancel();
    t.join();
    EXPECT_FALSE(ok);
    // Well under the 8000 ms hold, so Cancel, not the server, ended the wait.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 4.0);
    CMemoryStream s;
    // The cancel stays in force for later calls until ResetCancel.
    EXPECT_FALSE(client.Download(Url("/__static/10").c_str(), &s, nullptr, 0, nullptr));
    client.ResetCancel();
    EXPECT_TRUE(client.Download(Url("/__static/10").c_str(), &s, nullptr, 0, nullptr));
}

#ifdef _WIN32
// Through WinInet and the fixture in its proxy mode, which serves its own address itself.
TEST_F(ClientTest, HttpProxyGoesThroughWinInetOnce) {
    HttpClient client;
    // Access 3 with proxy type 3 and a host selects WinInet.
    ASSERT_EQ(client.SetProxy(3, 3, "127.0.0.1", s_fixture->Port(), nullptr, nullptr), 1);
    EXPECT_TRUE(client.UsesWinInet());
    std::string small, large;
    // The same body is read with a 128-byte buffer and a 16384-byte buffer; both must match each
    // other and StaticBody(70000).
    for (int chunk : {128, 16384}) {
        std::vector<char> buffer(static_cast<size_t>(chunk));
        CMemoryStream stream;
        ASSERT_TRUE(client.Download(Url("/__static/70000?p=1").c_str(), &stream, buffer.data(), chunk, nullptr)) << chunk;
        (chunk == 128 ? small : large) = Contents(stream);
    }
    EXPECT_EQ(small, StaticBody(70000));
    EXPECT_EQ(large, small);
    std::string log = Control("log");
    // Two downloads must make exactly two proxied requests and no direct ones.
    EXPECT_EQ(Count(log, "\"proxy\": true"), 2u) << log;  // one request per download
    EXPECT_EQ(Count(log, "\"proxy\": false"), 0u) << log;
    EXPECT_NE(log.find("Pirandel"), std::string::npos) << log;

    Control("clear");
    CMemoryStream stream;
    stream.Write("stale", 5);
    // A 404 through the proxy fails, empties the stale stream and is requested only once.
    EXPECT_FALSE(client.Download(Url("/__static/10?mode=404").c_str(), &stream, nullptr, 0, nullptr));
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(Count(Control("log"), "\"proxy\": true"), 1u);

    // Back to direct: the fixture sees a plain request again.
    Control("clear");
    // Access type 1 drops the proxy, so raw sockets carry the next request.
    client.SetProxy(1, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(client.UsesWinInet());
    ASSERT_TRUE(client.Download(Url("/__static/10").c_str(), &stream, nullptr, 0, nullptr));
    EXPECT_EQ(Count(Control("log"), "\"proxy\": false"), 1u);
}

// A proxy that asks for credentials (407): those given to SetProxy get the body through it; none or
// wrong ones fail promptly, with the proxy's status for the caller to tell the user.
TEST_F(ClientTest, ProxyThatAsksForCredentialsTakesTheUsersOnes) {
    // The fixture now asks for proxy credentials; %20 in the query decodes to the space in "px
    // pass".
    Control("set?proxyauth=pxuser:px%20pass");
    struct Case {
        const char* user;
        const char* password;
        bool ok;
        int status;
    } cases[] = {
        {"pxuser", "px pass", true, 200},
        {"pxuser", "wrong", false, 407},
        {"", "", false, 407},
    };
    // The counter makes each case's URL distinct.
    int round = 0;
    for (const Case& c : cases) {
        HttpClient client;
        ASSERT_EQ(client.SetProxy(3, 3, "127.0.0.1", s_fixture->Port(), c.user, c.password), 1);
        CMemoryStream stream;
        stream.Write("stale", 5);
        // Starts at -1 so the check shows Download wrote the proxy's status through the last
        // argument: 200 on success and 407 on both refusals.
        int status = -1;
        auto t0 = std::chrono::steady_clock::now();
        // A target of its own each time: Wine keeps what a proxy asked for per target.
        std::string url = Url("/__static/3000?auth=" + std::to_string(round++));
        bool ok = client.Download(url.c_str(), &stream, nullptr, 0, nullptr, &status);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(ok, c.ok) << c.user << "/" << c.password;
        EXPECT_EQ(status, c.status) << c.user << "/" << c.password;
        // A refusal must end promptly and not wait out the time limits.
        EXPECT_LT(took, 5.0) << c.user << "/" << c.password;
        EXPECT_TRUE(ok ? Contents(stream) == StaticBody(3000) : stream.GetSize() == 0) << c.user;
    }
    // Turns the credential demand off so later tests are not asked for it.
    Control("set?proxyauth=");
}

// Through the proxy a body is checked against its announced length, and a large one arrives whole.
TEST_F(ClientTest, ProxyChecksTheAnnouncedLength) {
    HttpClient client;
    ASSERT_EQ(client.SetProxy(3, 3, "127.0.0.1", s_fixture->Port(), nullptr, nullptr), 1);
    for (int chunk : {128, 16384}) {
        CMemoryStream stream;
        stream.Write("stale", 5);
        // Through the proxy a length-framed body cut short must fail and empty the stale stream,
        // with either buffer size.
        EXPECT_FALSE(client.Download(Url("/__static/100000?mode=cut").c_str(), &stream, nullptr, chunk, nullptr))
            << chunk;
        EXPECT_EQ(stream.GetSize(), 0) << chunk;
        // The query differs per buffer size, so each size makes its own request.
        ASSERT_TRUE(client.Download(Url("/__static/3000000?q=" + std::to_string(chunk)).c_str(), &stream, nullptr,
                                    chunk, nullptr))
            << chunk;
        EXPECT_TRUE(Contents(stream) == StaticBody(3000000)) << chunk;
        ASSERT_TRUE(client.Download(Url("/__static/70000?framing=chunked&c=" + std::to_string(chunk)).c_str(), &stream,
                                    nullptr, chunk, nullptr))
            << chunk;
        EXPECT_TRUE(Contents(stream) == StaticBody(70000)) << chunk;
    }
    // WinInet takes a chunked body apart itself; what it makes of one cut short is shown here.
    CMemoryStream stream;
    // The outcome is only printed; the stream is checked for emptiness only if the call failed.
    bool ok = client.Download(Url("/__static/100000?mode=cut&framing=chunked").c_str(), &stream, nullptr, 0, nullptr);
    std::printf("chunked body cut short through WinInet: %s, %ld bytes kept\n", ok ? "taken as whole" : "failed",
                stream.GetSize());
    if (!ok) {
        EXPECT_EQ(stream.GetSize(), 0);
    }
}

// A silent service, a silent origin behind the proxy and trickling replies end by their limits.
TEST_F(ClientTest, ProxyRequestsAreBoundedInTime) {
    ScriptServer silent;
    // Reused as the silent origin that the proxy forwards to.
    ASSERT_TRUE(silent.Start({{{"", 0}}}, true));
    HttpClient client;
    ASSERT_EQ(client.SetProxy(3, 3, "127.0.0.1", s_fixture->Port(), nullptr, nullptr), 1);
    CheckTimeLimits(client, silent.Url("/x"));
    // At least one request reached the origin, so the silent-origin case was ended by the client's
    // limits and not by a proxy error.
    EXPECT_GE(silent.Requests().size(), 1u);  // the proxy did reach the silent origin

    // Cancel ends a request that WinInet still waits on, long before its limits.
    client.SetTimeouts(20000, 60000);
    bool ok = true;
    auto t0 = std::chrono::steady_clock::now();
    const std::string path = "/__static/10?mode=silent&hold=20000&c=" + std::to_string(std::rand());
    std::thread t([&] {
        CMemoryStream s;
        ok = client.Download(Url(path).c_str(), &s, nullptr, 0, nullptr);
    });
    EXPECT_TRUE(WaitForRequest(Url(path)));  // under way: the proxy logs the whole address
    client.Cancel();
    t.join();
    EXPECT_FALSE(ok);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0);
}

TEST_F(ClientTest, ProxyFailuresDoNotThrow) {
    HttpClient client;
    // Nothing listens on the proxy port. The user and password exercise credential handling on a
    // dead proxy.
    client.SetProxy(3, 3, "127.0.0.1", velmora_test::UnusedPort(), "user", "secret");
    CMemoryStream stream;
    // A target no earlier test reached: Wine keeps connections per target across sessions.
    // Wine's WinInet may also fall back to a direct connection when the proxy is dead, so only a
    // failure is checked for its empty stream; either way nothing throws.
    std::string target = "http://127.0.0.2:" + std::to_string(s_fixture->Port()) + "/__static/10";
    if (!client.Download(target.c_str(), &stream, nullptr, 0, nullptr)) {
        EXPECT_EQ(stream.GetSize(), 0);
    }
    // A non-HTTP scheme must fail with either transport.
    EXPECT_FALSE(client.Download("ftp://127.0.0.1/x", &stream, nullptr, 0, nullptr));
}

// What WinInet does with a SOCKS proxy: a scripted server stands in for it and records the
// first bytes it gets. The result is printed; the call must only end without throwing.
TEST_F(ClientTest, SocksProxyIsReportedAndDoesNotThrow) {
    ScriptServer socks;
    ASSERT_TRUE(socks.Start({{{"", 0}}}));
    HttpClient client;
    // Proxy type 2 is one of the two types MakeProxyString turns into "socks=".
    client.SetProxy(3, 2, "127.0.0.1", socks.Port(), nullptr, nullptr);
    CMemoryStream stream;
    bool ok = client.Download(Url("/__static/10").c_str(), &stream, nullptr, 0, nullptr);
    std::vector<std::string> seen = socks.Requests();
    std::string log = Control("log");
    std::string first = seen.empty() ? std::string() : seen[0].substr(0, 40);
    std::string hex;
    // Hex output keeps binary handshake bytes readable in the printed line.
    for (unsigned char c : first) hex += StringPrintf("%02x", c);
    std::printf("SOCKS through WinInet: result %d, proxy saw %u connection(s) [%s], fixture saw %u direct request(s)\n",
                ok ? 1 : 0, static_cast<unsigned>(seen.size()), hex.c_str(),
                static_cast<unsigned>(Count(log, "\"proxy\": false")));
    if (!ok) {
        EXPECT_EQ(stream.GetSize(), 0);
    }
}
#endif

TEST(NetServices, RootUrls) {
    // An unset host gives the default data server host.
    EXPECT_EQ(GetServerRootUrl(), std::string("http://") + kDefaultDataServerHost + "/");
    // A trailing CR LF is stripped, leaving "data.example:8080".
    SetDataServerHost("data.example:8080\r\n");
    EXPECT_EQ(GetServerRootUrl(), "http://data.example:8080/");
    EXPECT_EQ(GetDataServerHost(), "data.example:8080");
    // An empty host restores the default.
    SetDataServerHost("");
    EXPECT_EQ(GetServerRootUrl(), std::string("http://") + kDefaultDataServerHost + "/");

    EXPECT_EQ(GetSiteRootUrl(), kDefaultSiteRootUrl);
    // Surrounding spaces are trimmed and a trailing '/' is added; a URL already ending in '/'
    // keeps a single one.
    SetSiteRootUrl(" http://site.example/velmora ");
    EXPECT_EQ(GetSiteRootUrl(), "http://site.example/velmora/");
    SetSiteRootUrl("http://site.example/");
    EXPECT_EQ(GetSiteRootUrl(), "http://site.example/");
    SetSiteRootUrl("");
    EXPECT_EQ(GetSiteRootUrl(), kDefaultSiteRootUrl);
}

TEST(NetServices, HostIsSafeToSetWhileRead) {
    std::atomic<bool> stop{false};
    SetDataServerHost("a.example");
    // Each read must be one of the whole values ever set; a mix of two would fail the assert.
    std::thread reader([&] {
        while (!stop) {
            std::string url = GetServerRootUrl();
            // Whole values only, never a torn one.
            ASSERT_TRUE(url == "http://a.example/" || url == "http://bb.example:81/" ||
                        url == std::string("http://") + kDefaultDataServerHost + "/")
                << url;
        }
    });
    // 2000 alternating writes race the reader.
    for (int i = 0; i < 2000; ++i) SetDataServerHost(i % 2 ? "a.example" : "bb.example:81");
    // The atomic flag lets the reader see the stop once the writes are done.
    stop = true;
    reader.join();
    // Restores the default host for the tests that follow.
    SetDataServerHost("");
}

TEST(NetServices, ObjectsAreCreatedOnFirstUseAndFreed) {
    // GetHttpClient creates the client on first use and then returns the same pointer.
    HttpClient* client = GetHttpClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(GetHttpClient(), client);
    FreeHttpClient();
    // A second free is harmless; the next GetHttpClient creates a new client.
    FreeHttpClient();
    ASSERT_NE(GetHttpClient(), nullptr);
    FreeHttpClient();

    DownloadManager* manager = GetDownloadManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetDownloadManager(), manager);
    EXPECT_TRUE(manager->IsStarted());
    EXPECT_EQ(manager->GetWorkerLimit(), DownloadManager::DefaultWorkerCount());
    // Workers start only once a task waits, so none exist yet.
    EXPECT_EQ(manager->GetWorkerCount(), 0);  // none until a task waits
    // Freeing stops the manager and empties the process-wide queue.
    for (int i = 0; i < 30; ++i)
        GetTaskQueue().AddTask("http://127.0.0.1:" + std::to_string(velmora_test::UnusedPort()) + "/" + std::to_string(i),
                               "", "", nullptr, nullptr, false, false, false);
    // Freeing with 30 queued tasks to dead ports must stop the manager and leave the process-wide
    // queue empty; a second free is harmless.
    FreeDownloadManager();
    EXPECT_TRUE(GetTaskQueue().IsEmpty());
    EXPECT_EQ(GetTaskQueue().GetCount(), 0);
    FreeDownloadManager();
}
