// The window-free logic of the client shell: URL table, run.ini, the login reply and the
// client side of the update.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/ini.h"
#include "app/login.h"
#include "app/loginflow.h"
#include "app/settings.h"
#include "base/text.h"
#include "app/update.h"
#include "app/urltable.h"
#include "base/seams.h"
#include "net/services.h"
#include "test_files.h"

namespace {

// The serial makes each name unique within a process and the pid makes it unique across processes.
// In process 4242, for example, the third call with "urls.ini" gives "velmora-app-4242-2-urls.ini"
// in the temp folder.
std::string TempPath(const char* name) {
    static int serial = 0;
    // The process id too: the suites of other builds may run the same test at the same time.
#ifdef _WIN32
    char dir[MAX_PATH];
    // The returned folder ends in a backslash, so the name is appended directly, just as after
    // "/tmp/".
    GetTempPathA(sizeof(dir), dir);
    std::string base = dir;
    const unsigned long pid = GetCurrentProcessId();
#else
    std::string base = "/tmp/";
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return base + "velmora-app-" + std::to_string(pid) + "-" + std::to_string(serial++) + "-" + name;
}

// Binary mode returns the bytes unchanged, and a file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True when the file opens for reading.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// ---- URL table ---------------------------------------------------------------------------

TEST(UrlTable, EntriesEditionsAndConfiguredRoots) {
    // Reset first so that a site root or chat address applied by an earlier test does not leak in.
    // The index kUrlCount yields an empty string. Edition 2 maps to update id 6, and an unknown
    // edition such as 9 falls back to id 5.
    ResetUrlTable();
    EXPECT_EQ(GetSiteRoot() + GetUrl(kUrlRegister), std::string(kDefaultSiteRootUrl) + "member/index_do.php?fmdo=user&dopost=regnew");
    EXPECT_EQ(GetUrl(kUrlResetPassword), "member/resetpassword.php");
    EXPECT_EQ(GetUrl(kUrlClientId), "5");
    EXPECT_EQ(GetUrl(28), "hqdata\\usrstock.dat");
    EXPECT_EQ(GetUrl(43), "hqdata/php/");
    EXPECT_EQ(GetUrl(kUrlCount), "");
    EXPECT_STREQ(LoginScriptForEdition(1), "login/login.5.php");
    EXPECT_STREQ(LoginScriptForEdition(2), "login/login.6.php");
    EXPECT_STREQ(LoginScriptForEdition(3), "login/login.7.php");
    EXPECT_STREQ(UpdateRequestForEdition(2), "velmora/update.php?id=6");
    EXPECT_STREQ(UpdateRequestForEdition(9), "velmora/update.php?id=5");
    EXPECT_STREQ(LoginCaptionForEdition(1), "Quorvel股票分析系统 - 经典版");

    struct Case {
        const char* in;
        const char* out;
    } roots[] = {{"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
                 {" HTTP://host/sub/ \r\n", "HTTP://host/sub/"},
                 {"https://h", "https://h/"},
                 {"ftp://h/", ""},
                 {"127.0.0.1:80/", ""},
                 {"http:///path", ""},
                 {"http://a b/", ""},
                 {"http://h/\"x", ""},
                 {"http://h/\x7f", ""},
                 {"", ""}};
    // A valid root gains a trailing slash, loses surrounding blanks and line ends, and keeps the
    // case of its scheme. It must be http or https with a host. A space, a quote or a DEL byte
    // refuses it, giving an empty string.
    for (const Case& c : roots) EXPECT_EQ(NormalizeSiteRoot(c.in), c.out) << c.in;
    // A NUL byte inside would cut every address made from the root at it: no root.
    EXPECT_EQ(NormalizeSiteRoot(std::string("http://h\0/x", 11)), "");

    // ApplyUrlConfig takes SiteRoot and ChatUrl from the Global section. An unusable SiteRoot
    // leaves the root already applied, and ResetUrlTable restores the default.
    std::string path = TempPath("urls.ini");
    CIni ini(path);
    ini.WriteString("Global", "SiteRoot", "http://127.0.0.1:18080");
    ini.WriteString("Global", "ChatUrl", "http://chat.example/room.html");
    ApplyUrlConfig(ini);
    EXPECT_EQ(GetSiteRoot(), "http://127.0.0.1:18080/");
    EXPECT_EQ(GetUrl(kUrlChat), "http://chat.example/room.html");
    ini.WriteString("Global", "SiteRoot", "not a url");  // keeps what it had
    ApplyUrlConfig(ini);
    EXPECT_EQ(GetSiteRoot(), "http://127.0.0.1:18080/");
    ResetUrlTable();
    EXPECT_EQ(GetSiteRoot(), kDefaultSiteRootUrl);
    std::remove(path.c_str());
}

// ---- run.ini -----------------------------------------------------------------------------

TEST(Ini, GrowingReadTakesWholeLongValues) {
    std::string value(1500, 'x');
    int calls = 0;
    // The callback acts like a profile read: it copies at most size - 1 characters plus a
    // terminator and returns the count. A count of size - 1 means the value may be cut, so
    // ReadGrowing asks again with 512 more. For 1500 characters, 512 gives 511 (full), 1024 gives
    // 1023 (full) and 1536 gives all 1500, so three calls.
    std::string got = CIni::ReadGrowing([&](char* buf, DWORD size) {
        ++calls;
        DWORD n = static_cast<DWORD>(value.size() < size - 1 ? value.size() : size - 1);
        std::copy(value.begin(), value.begin() + n, buf);
        buf[n] = 0;
        return n;
    });
    EXPECT_EQ(got, value);
    EXPECT_EQ(calls, 3);  // 512, 1024, 1536

    std::string path = TempPath("long.ini");
    CIni ini(path);
    std::string longText(2000, 'v');
    ASSERT_TRUE(ini.WriteString("S", "K", longText.c_str()));
    EXPECT_EQ(ini.GetString("S", "K"), longText);
    char small[8];
    // An eight-byte buffer takes seven characters and the terminator, and the count returned is
    // seven, not the value's full 2000.
    EXPECT_EQ(ini.GetString("S", "K", small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "vvvvvvv");
    // A null section name yields the default.
    EXPECT_EQ(ini.GetString(nullptr, "K", "dflt"), "dflt");
    EXPECT_EQ(ini.GetString("S", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.GetString("s", "k"), longText);  // names are compared without case
    std::remove(path.c_str());
}

TEST(Ini, ValuesOfAnyLengthComeBackWhole) {
    auto text = [](size_t n) {
        std::string value;
        // Values cycle through twelve characters, among them the base64 characters "+", "/" and
        // "=".
        for (size_t i = 0; i < n; ++i) value += "ABCxyz019+/="[i % 12];
        return value;
    };
    std::string path = TempPath("whole.ini");
    CIni ini(path);
    ini.WriteString("Global", "SavePassWd", "true");
    // Around the 512-character steps of the growing read.
    for (size_t n : {259u, 260u, 511u, 512u, 513u, 1023u, 1024u, 5000u}) {
        std::string value = text(n);
        ASSERT_TRUE(ini.WriteString("UserInfo", "Name", value.c_str())) << n;
        EXPECT_EQ(ini.GetString("UserInfo", "Name"), value) << n;
        // Another section's key is checked after every write, so a long value never spills into a
        // neighbour or drops it.
        EXPECT_EQ(ini.GetString("Global", "SavePassWd"), "true") << n;
    }
    // A default longer than the file.
    EXPECT_EQ(ini.GetString("UserInfo", "None", std::string(3000, 'd').c_str()), std::string(3000, 'd'));

    // A megabyte, as an editor or another program leaves it (Wine's profile writer drops values
    // of 64 KB and more), between other sections.
    const std::string big = text(1u << 20);
    // The file is written raw, bypassing WriteString, so the read must cope with a value it never
    // wrote and still find the keys after it.
    velmora_test::WriteTestFile(path, "[Global]\r\nSavePassWd=false\r\n[UserInfo]\r\nName=" + big +
                                          "\r\nPassWd=cHc=\r\n[ProxyInfo]\r\nAccessType=1\r\n");
    std::string back = ini.GetString("UserInfo", "Name");
    EXPECT_EQ(back.size(), big.size());
    EXPECT_TRUE(back == big);  // not printed: a megabyte
    EXPECT_EQ(ini.GetString("UserInfo", "PassWd"), "cHc=");
    EXPECT_EQ(ini.GetUInt("ProxyInfo", "AccessType"), 1u);
    std::remove(path.c_str());
}

TEST(Ini, WritersAtOnceKeepEachOthersKeys) {
    // Two objects on one file, as the login dialog and the frame hold, writing from two threads:
    // each write keeps what the other wrote.
    std::string path = TempPath("writers.ini");
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([w, path] {
            CIni ini(path);
            for (int i = 0; i < 40; ++i) {
                const std::string key = "K" + std::to_string(w) + "_" + std::to_string(i);
                EXPECT_TRUE(ini.WriteString(w ? "One" : "Zero", key.c_str(), std::to_string(i).c_str())) << key;
            }
        });
    // After both threads join, all 80 keys must be present: 40 in "Zero" and 40 in "One".
    for (std::thread& t : writers) t.join();
    CIni ini(path);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(ini.GetString(w ? "One" : "Zero", ("K" + std::to_string(w) + "_" + std::to_string(i)).c_str()),
                      std::to_string(i))
                << w << " " << i;
    std::remove(path.c_str());
}

#ifdef _WIN32
// The profile calls rewrite the whole file at a write: a run.ini they cannot read is copied aside
// first, whole, so that its site root and saved user can still be had back from it.
TEST(RunIni, AFileThatDoesNotReadIsCopiedAsideBeforeAWrite) {
    // One readable text is written in several encodings. The UTF-16 form is the 0xFF 0xFE mark
    // followed by each character as its byte and a zero byte.
    const std::string text = "[Global]\r\nSiteRoot=http://site.example/\r\n[UserInfo]\r\nName=YWJj\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    struct Case {
        const char* name;
        std::string bytes;
        bool aside;
    } cases[] = {
        {"UTF-16 without its mark", utf16.substr(2), true},
        {"zeros inside", "[Global]\r\nSiteRoot=x\r\n" + std::string(64, '\0') + "[UserInfo]\r\nName=YWJj\r\n", true},
        {"UTF-16 with its mark", utf16, false},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, false},
        {"text", text, false},
        {"cut short", text.substr(0, 30), false},
    };
    // Each file gets two writes. An unreadable file's ".bad" copy must match its original bytes
    // exactly, and no ".bad2" may appear, so the second write copies nothing again. Every form,
    // damaged or not, then reads back "false".
    for (const Case& c : cases) {
        const std::string path = TempPath("damaged.ini"), copy = path + ".bad";
        velmora_test::WriteTestFile(path, c.bytes);
        CIni ini(path);
        EXPECT_TRUE(ini.WriteString("Global", "SavePassWd", "true")) << c.name;
        EXPECT_TRUE(ini.WriteString("Global", "SavePassWd", "false")) << c.name;
        EXPECT_EQ(GetFileAttributesA(copy.c_str()) != INVALID_FILE_ATTRIBUTES, c.aside) << c.name;
        if (c.aside) {
            EXPECT_TRUE(velmora_test::ReadTestFile(copy) == c.bytes) << c.name;
        }
        EXPECT_EQ(GetFileAttributesA((copy + "2").c_str()), INVALID_FILE_ATTRIBUTES) << c.name << ": copied twice";
        EXPECT_EQ(ini.GetString("Global", "SavePassWd"), "false") << c.name;
        for (const std::string& p : {path, copy}) std::remove(p.c_str());
    }
}
#endif

// Only the exact text "false" turns saving off. A missing key, an empty value and each other text
// here, even "FALSE" or "0", leave it on.
TEST(RunIni, SavePasswordRule) {
    std::string path = TempPath("save.ini");
    CIni ini(path);
    EXPECT_TRUE(ReadSavePassword(ini));  // fresh installation
    struct Case {
        const char* text;
        bool on;
    } cases[] = {{"false", false}, {"true", true}, {"", true}, {"FALSE", true}, {"no", true}, {"0", true}};
    for (const Case& c : cases) {
        ini.WriteString("Global", "SavePassWd", c.text);
        EXPECT_EQ(ReadSavePassword(ini), c.on) << c.text;
    }
    WriteSavePassword(ini, false);
    EXPECT_EQ(ini.GetString("Global", "SavePassWd"), "false");
    std::remove(path.c_str());
}

TEST(RunIni, UserNameAndPasswordInBase64) {
    std::string path = TempPath("user.ini");
    CIni ini(path);
    // A file that does not exist yet gives an empty name and password.
    SavedUser none = ReadSavedUser(ini);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.password, "");
    const std::string name = "股民 user+/=";
    EXPECT_TRUE(WriteSavedUser(ini, name, "p@ss word", true));
    EXPECT_TRUE(WriteSavePassword(ini, true));
    // The password is kept in base64: "p@ss word" is stored as "cEBzcyB3b3Jk".
    EXPECT_EQ(ini.GetString("UserInfo", "PassWd"), "cEBzcyB3b3Jk");
    SavedUser u = ReadSavedUser(ini);
    EXPECT_EQ(u.name, name);
    EXPECT_EQ(u.password, "p@ss word");
    // Saving with false clears the password to an empty value, so the default "x" is not returned,
    // but the name is kept.
    WriteSavedUser(ini, name, "p@ss word", false);
    EXPECT_EQ(ini.GetString("UserInfo", "PassWd", "x"), "");
    EXPECT_EQ(ReadSavedUser(ini).name, name);

    // Longer than 194 characters, the base64 form passes the profile's usual 259: still whole.
    for (size_t n : {194u, 195u, 256u, 600u}) {
        std::string longName, longPassword(n, 'p');
        // Every third byte, starting with the first, is 0xB9, mixing high bytes with ASCII.
        for (size_t i = 0; i < n; ++i) longName += i % 3 ? 'n' : '\xb9';  // GBK and ASCII bytes
        WriteSavedUser(ini, longName, longPassword, true);
        SavedUser back = ReadSavedUser(ini);
        EXPECT_EQ(back.name, longName) << n;
        EXPECT_EQ(back.password, longPassword) << n;
    }
    std::remove(path.c_str());

    // Where no file can be written, the caller hears of it.
    CIni nowhere(TempPath("no-such-folder") + "/run.ini");
    EXPECT_FALSE(WriteSavedUser(nowhere, name, "p@ss word", true));
    EXPECT_FALSE(WriteSavePassword(nowhere, true));
}

TEST(RunIni, ProxySettingsRoundTripEveryKey) {
    std::string path = TempPath("proxy.ini");
    CIni ini(path);
    // A missing section reads as zeros.
    ProxySettings fresh = ReadProxySettings(ini);
    EXPECT_EQ(fresh.accessType, 0u);
    EXPECT_EQ(fresh.port, 0u);
    ProxySettings p;
    p.accessType = 3;
    p.proxyType = 2;
    p.port = 1080;
    // Address, user and password carry blanks, a tab and non-ASCII text, to show which fields are
    // trimmed.
    p.address = " proxy.local  ";
    p.user = "代理 user\t";
    p.password = "secret ";
    EXPECT_TRUE(WriteProxySettings(ini, p));
    EXPECT_EQ(ini.GetString("ProxyInfo", "AccessType"), "3");
    EXPECT_EQ(ini.GetString("ProxyInfo", "ProxyPort"), "1080");
    ProxySettings q = ReadProxySettings(ini);
    EXPECT_EQ(q.accessType, 3u);
    EXPECT_EQ(q.proxyType, 2u);
    EXPECT_EQ(q.port, 1080u);
    EXPECT_EQ(q.address, "proxy.local");  // a host name without the blanks around it
    EXPECT_EQ(q.user, "代理 user\t");       // a name and a password as typed
    EXPECT_EQ(q.password, "secret ");
    // A port that is not a number reads back as 0.
    ini.WriteString("ProxyInfo", "ProxyPort", "abc");
    EXPECT_EQ(ReadProxySettings(ini).port, 0u);
    // Texts the profile's reading would change (blanks around, enclosing quotes) read back as
    // they were typed.
    for (const char* text : {" alice", "pw ", "\"s3cret\"", "'pw'", "a\"b", "\"", "  "}) {
        // Each text is set as both user and password and must come back unchanged.
        p.user = p.password = text;
        EXPECT_TRUE(WriteProxySettings(ini, p));
        EXPECT_EQ(ReadProxySettings(ini).user, text) << text;
        EXPECT_EQ(ReadProxySettings(ini).password, text) << text;
    }
    std::remove(path.c_str());
}

// ---- Login -------------------------------------------------------------------------------

TEST(Login, ReplyTable) {
    // Fields are split on "|": a flag, the server time, the market-open value, the version and the
    // data host. The flag must be an uppercase "T" or "F". An empty version takes a filled-in
    // value, an open value of "x" reads as 1, a sixth field is ignored and a trailing line end is
    // trimmed. A reply is refused when it has fewer than five fields, when its time is 0, not a
    // number or beyond 32 bits, or when its host is empty or blank or holds "/", "@" or a port
    // above 65535.
    struct Case {
        const char* body;
        bool ok;
        uint32_t time;
        int open;
        int version;
        const char* host;
    } cases[] = {
        {"T|1293500000|0|20101228|data.host", true, 1293500000u, 0, 20101228, "data.host"},
        {"T|1293500000|0|20110101|data.host", true, 1293500000u, 0, 20110101, "data.host"},
        {"F|1293500000|1||127.0.0.1:18081", true, 1293500000u, 1, 20101228, "127.0.0.1:18081"},
        {"T|1293500000|x|20101228|h|extra", true, 1293500000u, 1, 20101228, "h"},
        {"T|1293500000|0|20101228|host.cn\r\n", true, 1293500000u, 0, 20101228, "host.cn"},
        {"T|1293500000|0|20101228", false, 0, 0, 0, ""},
        {"X|1293500000|0|20101228|h", false, 0, 0, 0, ""},
        {"t|1293500000|0|20101228|h", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        // Never a zero or unreadable time, never an empty or odd host.
        {"T|0|0|20101228|h", false, 0, 0, 0, ""},
        {"T|abc|0|20101228|h", false, 0, 0, 0, ""},
        {"T||0|20101228|h", false, 0, 0, 0, ""},
        {"T|99999999999|0|20101228|h", false, 0, 0, 0, ""},
        {"T|1293500000|0|20101228|", false, 0, 0, 0, ""},
        {"T|1293500000|0|20101228|  ", false, 0, 0, 0, ""},
        {"T|1293500000|0|20101228|h/x", false, 0, 0, 0, ""},
        {"T|1293500000|0|20101228|h:99999", false, 0, 0, 0, ""},
        {"T|1293500000|0|20101228|user@h", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        LoginReply r;
        // Preset so that a refusal can be seen to leave the reply untouched.
        r.serverTime = 7;
        bool ok = ParseLoginReply(c.body, &r);
        EXPECT_EQ(ok, c.ok) << c.body;
        if (ok) {
            EXPECT_EQ(r.serverTime, c.time) << c.body;
            EXPECT_EQ(r.marketOpen, c.open) << c.body;
            EXPECT_EQ(r.version, c.version) << c.body;
            EXPECT_EQ(r.dataHost, c.host) << c.body;
        } else {
            EXPECT_EQ(r.serverTime, 7u) << "a refused reply changes nothing: " << c.body;
        }
    }
    // The version the table fills in needs no update; one above it does.
    EXPECT_FALSE(NeedsUpdate(20101228));
    EXPECT_TRUE(NeedsUpdate(20101229));
}

TEST(Login, UrlCarriesUrlFormBase64WithoutLineBreaks) {
    // Three 0xFF bytes encode as "////", which the URL form writes as "____".
    std::string longName(100, '\xff');  // base64 of 0xFF bytes is full of "/"
    std::string url = BuildLoginUrl("http://h/", "login/login.5.php", "5", longName, ">>>");
    EXPECT_EQ(url.find('\n'), std::string::npos);
    // The first 31 characters are the root, the script, "?id=" and the third argument, "5".
    EXPECT_EQ(url.substr(0, 31), "http://h/login/login.5.php?id=5");
    EXPECT_NE(url.find("&u=____"), std::string::npos);
    // ">>>" encodes as "Pj4+" in standard base64, and the URL form writes the "+" as "!".
    EXPECT_NE(url.find("&p=Pj4!"), std::string::npos);
    std::string query = url.substr(url.find("&u="));
    EXPECT_EQ(query.find_first_of("+/ ", 0), std::string::npos);
    // Searching from index 3 skips the "=" of "&u=", so the first "=" found must belong to "&p=".
    // The name therefore carries no padding.
    EXPECT_EQ(query.find('=', 3), query.find("&p=") + 2);
    // Space, "&" and "=" become percent escapes, and each byte of a non-ASCII character is escaped
    // on its own.
    EXPECT_EQ(EscapeUrlText("a b&c=股"), "a%20b%26c%3D%B9%C9");
}

// A failing fetch is tried three times in all, and attempts reports how many tries were made.
TEST(Login, AtMostThreeAttempts) {
    int calls = 0;
    LoginReply r;
    int attempts = 0;
    EXPECT_FALSE(RequestLogin([&](const std::string&, std::string*) { ++calls; return false; }, "u", &r, &attempts));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(attempts, 3);
    calls = 0;
    // Success on the second call stops the retries, and an empty version field is accepted here
    // too.
    EXPECT_TRUE(RequestLogin(
        [&](const std::string&, std::string* body) {
            if (++calls < 2) return false;
            *body = "T|1293500000|0||h";
            return true;
        },
        "u", &r, &attempts));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r.dataHost, "h");
}

// ---- Update (client side) ----------------------------------------------------------------

class RecordingView : public ILoginView {
public:
    std::vector<std::string> statuses, messages;
    int finished = 0;
    int resumed = 0;
    bool stop = false;
    void SetStatusText(const char* t) override { statuses.push_back(t); }
    void FinishDialog(int code) override { finished = code; }
    void ResumeLogin() override { ++resumed; }
    int Message(const char* text, const char*, UINT) override {
        messages.push_back(text);
        return IDOK;
    }
    bool IsStopRequested() const override { return stop; }
};

// Installs a hook that records each launch's file and parameters and reports success. The
// destructor puts back the hook it replaced, so each use leaves launching as it found it.
struct LaunchRecord {
    std::vector<std::pair<std::string, std::string>> calls;
    LaunchHook old;
    LaunchRecord() {
        old = SetLaunchHook([this](const char* f, const char* p) {
            calls.emplace_back(f, p);
            return true;
        });
    }
    ~LaunchRecord() { SetLaunchHook(old); }
};

// Writes little-endian, and Put32 puts the low half first.
void Put16(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}

// The headers of a 32-bit Windows program of that size: "MZ", e_lfanew 0x80, "PE\0\0", i386,
// an optional header of 0xE0 bytes and two sections whose raw data ends exactly at the end.
const size_t kPe = 0x80, kSections = kPe + 4 + 20 + 0xE0;
// For size 10241, .data runs from 0x1400 for 10241 - 5120 = 5121 bytes, ending exactly at the last
// byte.
std::string Image(size_t size) {
    std::string s(size, '\0');
    s[0] = 'M';
    s[1] = 'Z';
    Put32(s, 0x3C, kPe);
    s.replace(kPe, 4, std::string("PE\0\0", 4));
    Put16(s, kPe + 4, 0x14C);
    Put16(s, kPe + 6, 2);
    Put16(s, kPe + 20, 0xE0);
    Put32(s, kSections + 16, 0x1000);            // .text: 0x400 .. 0x1400
    Put32(s, kSections + 20, 0x400);
    Put32(s, kSections + 40 + 16, uint32_t(size - 0x1400));  // .data: up to the end
    Put32(s, kSections + 40 + 20, 0x1400);
    return s;
}

// The smallest image accepted is 10241 bytes, and one of 10240 is refused.
TEST(Update, OnlyAWholeExecutableIsHandedToTheUpdater) {
    ResetUrlTable();
    std::string exe = TempPath("Velmora Client.exe");
    struct Case {
        std::string body;
        bool fetched;
        bool handed;
    } cases[] = {
        {Image(10241), true, true},
        {Image(10240), true, false},         // too small: never a restart loop
        {"PK" + Image(20000).substr(2), true, false},  // not an executable
        {Image(20000).substr(0, 19999), true, false},  // cut by one byte
        {Image(20000), false, false},        // download failed
    };
    // Each case gets its own LaunchRecord, so the hook is restored after it.
    for (const Case& c : cases) {
        LaunchRecord launches;
        RecordingView view;
        std::string asked;
        bool handed = RunUpdate(
            view,
            [&](const std::string& url, std::string* body) {
                asked = url;
                *body = c.body;
                return c.fetched;
            },
            exe, "C:\\V\\Update.exe");
        EXPECT_EQ(handed, c.handed);
        // Every case asks the default root for update id 5, because ResetUrlTable cleared any
        // configured root.
        EXPECT_EQ(asked, std::string(kDefaultSiteRootUrl) + "velmora/update.php?id=5");
        EXPECT_EQ(GetUrl(kUrlUpdate), "velmora/update.php?id=5");
        // When the image is handed over, the body sits in "<exe>.new", the updater is launched
        // once with the client's path as its parameter, and the dialog finishes with code 2 after
        // one restart message.
        if (c.handed) {
            EXPECT_EQ(ReadFile(exe + ".new"), c.body);
            ASSERT_EQ(launches.calls.size(), 1u);
            EXPECT_EQ(launches.calls[0].first, "C:\\V\\Update.exe");
            EXPECT_EQ(launches.calls[0].second, exe);  // the full path, unquoted
            EXPECT_EQ(view.finished, 2);
            EXPECT_EQ(view.messages, std::vector<std::string>{"新版本下载完成，软件需要重新启动!"});
            EXPECT_EQ(view.statuses.back(), "开始下载更新....");
        } else {
            EXPECT_FALSE(Exists(exe + ".new"));
            EXPECT_TRUE(launches.calls.empty());
            EXPECT_EQ(view.finished, 0);  // the dialog stays open
            EXPECT_EQ(view.resumed, 1);   // and is handed back to the user
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0], UpdateFailedMessage(kDefaultSiteRootUrl));
        }
        // Whatever the outcome, no ".new.tmp" is left behind.
        EXPECT_FALSE(Exists(exe + ".new.tmp"));
        std::remove((exe + ".new").c_str());
    }
}

// Update.exe missing, or kept from starting (a virus scanner, a policy): the client must not say
// it restarts and then vanish with nothing started; it says so and keeps the dialog open.
TEST(Update, AnUpdaterThatDoesNotStartIsReported) {
    ResetUrlTable();
    std::string exe = TempPath("Velmora Client.exe");
    // SetLaunchHook returns the previous hook, which is put back once RunUpdate returns.
    LaunchHook old = SetLaunchHook([](const char*, const char*) { return false; });
    RecordingView view;
    bool handed = RunUpdate(
        view,
        [&](const std::string&, std::string* body) {
            *body = Image(20000);
            return true;
        },
        exe, "C:\\V\\Update.exe");
    SetLaunchHook(old);
    EXPECT_FALSE(handed);
    EXPECT_EQ(view.finished, 0);
    EXPECT_EQ(view.resumed, 1);
    EXPECT_EQ(view.messages, std::vector<std::string>{UpdaterFailedMessage(kDefaultSiteRootUrl)});
    EXPECT_FALSE(Exists(exe + ".new"));  // nothing left that no updater will take
    std::remove((exe + ".new").c_str());
}

TEST(Update, ClientImageRule) {
    const std::string whole = Image(30000);
    // Copies the whole image and overwrites one field, either 32 or 16 bits wide.
    auto with = [&](size_t at, uint32_t value, bool wide) {
        std::string s = whole;
        if (wide) Put32(s, at, value);
        else Put16(s, at, value);
        return s;
    };
    // The fixture's stand-in: "MZ", a DOS stub and "PE" somewhere, no image headers.
    std::string stub = "MZ" + std::string(24000, '\x90') + "PE";
    // Each broken case changes one field so that a signature, the machine or an offset or size no
    // longer fits the data. The wrapping cases pick values whose sum with a header size would wrap
    // in 32 bits, and these must still be refused.
    struct Case {
        const char* what;
        std::string body;
        bool whole;
    } cases[] = {
        {"whole", whole, true},
        {"with trailing bytes", whole + "overlay", true},
        {"at the smallest size", Image(10241), true},
        {"too small", Image(10240), false},
        {"cut by one byte", whole.substr(0, whole.size() - 1), false},
        {"cut after the headers", whole.substr(0, 0x1400), false},
        {"a DOS stub", stub, false},
        {"no MZ", "ZM" + whole.substr(2), false},
        {"no PE signature", with(kPe, 0x00004550 | 0x01000000, true), false},
        {"64-bit machine", with(kPe + 4, 0x8664, false), false},
        {"e_lfanew past the end", with(0x3C, uint32_t(whole.size() - 10), true), false},
        {"e_lfanew wrapping", with(0x3C, 0xFFFFFFF0u, true), false},
        {"no sections", with(kPe + 6, 0, false), false},
        {"section table past the end", with(kPe + 6, 0xFFFF, false), false},
        {"optional header past the end", with(kPe + 20, 0xFFFF, false), false},
        {"raw data past the end", with(kSections + 40 + 16, uint32_t(whole.size()), true), false},
        {"raw data wrapping", with(kSections + 20, 0xFFFFFF00u, true), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsClientImage(c.body.data(), c.body.size()), c.whole) << c.what;
    // Two bytes are refused, and so is a null pointer with size 0.
    EXPECT_FALSE(IsClientImage("MZ", 2));
    EXPECT_FALSE(IsClientImage(nullptr, 0));
    // UpdateFileFor appends ".new" to the full path, spaces included.
    EXPECT_EQ(UpdateFileFor("C:\\a b\\V.exe"), "C:\\a b\\V.exe.new");
}

}  // namespace
