/*
 * Builds the request URLs for the trend diagnosis and the stock pools, and turns their UTF-8
 * replies into GBK text and records. Input is checked in layers: the whole body for UTF-8 and
 * control bytes, then each tab-separated field for its charset and content. Only after conversion
 * are the GBK byte lengths checked. ParseStockPool splits the body into lines, passes each to
 * ParsePoolLine and counts the lines that fail.
 */
#include "app/advice.h"

#include <cstdio>

#include "base/base64.h"
#include "base/text.h"
#include "store/stockcode.h"

const char kTrendUnclearText[] = "该股趋势不明，请谨慎操作！";
const char kPatternUnclearText[] = "该股趋势不明，请谨慎操作!";
const char kIndexRefusalText[] = "不能对指数进行诊断!";

namespace {

// Fields between tab characters, empty ones kept (so that a missing field never shifts the rest).
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

bool IsAlnumText(const std::string& s) { return IsPlainCodeText(s.data(), s.size()); }

// One line as a record; false when it is none.
bool ParsePoolLine(const std::string& line, StockPoolRecord* r) {
    if (!IsUtf8(line.data(), line.size())) return false;
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 4) return false;
    r->market = TrimBlanks(f[0]);
    r->code = TrimBlanks(f[1]);
    std::string name = TrimBlanks(f[2]);
    std::string date = TrimBlanks(f[3]);
    if (r->market.empty() || r->market.size() > 4 || !IsAlnumText(r->market)) return false;
    if (r->code.empty() || r->code.size() > kStockPoolCodeLimit || !IsAlnumText(r->code)) return false;
    if (name.empty() || HasControlBytes(name, false) || HasControlBytes(date, false)) return false;
    r->name = Utf8ToAnsi(name.c_str());
    r->date = Utf8ToAnsi(date.c_str());
    // The length bounds apply to GBK bytes, after conversion. A common Chinese character is 3
    // bytes in UTF-8 but 2 in GBK, so checking before conversion would count differently. The date
    // may be empty; the name may not.
    if (r->name.empty() || r->name.size() > kStockPoolNameLimit || r->date.size() > kStockPoolDateLimit)
        return false;
    return true;
}

}  // namespace

std::string TrendRequestUrl(const std::string& siteRoot, const std::string& plainCode) {
    return siteRoot + "plus/stock_trend.php?code=" + plainCode;
}

bool ParseTrendReply(const std::string& body, std::string* text) {
    text->clear();
    std::string trimmed = TrimBlanks(body);
    if (trimmed.empty() || !IsUtf8(trimmed.data(), trimmed.size()) || HasControlBytes(trimmed, true)) return false;
    // A page of markup (a busy or failing server's) is no verdict: its tags are not for the user.
    if (trimmed[0] == '<') return false;
    std::string gbk = Utf8ToAnsi(trimmed.c_str());
    if (gbk.empty()) return false;
    // Cut at kTrendTextLimit bytes by GbkSafeLength, so a two-byte character that straddles the
    // limit does not leave half a character behind.
    gbk.resize(GbkSafeLength(gbk.c_str(), kTrendTextLimit));
    *text = gbk;
    return true;
}

bool IsStockPoolKind(int kind) { return kind >= 1 && kind <= 4; }

const char* StockPoolTitle(int kind) {
    switch (kind) {
    case 1: return "智能短线选股池";
    case 2: return "经典短线股票池";
    case 3: return "智能波段股票池";
    case 4: return "经典波段股票池";
    default: return "无法获得股票池数据";
    }
}

const char* StockPoolNote(int kind) {
    // Kinds 1 and 3 get the first note; 2, 4 and any other value get the second.
    return kind == 1 || kind == 3 ? "计算机智能选出，供有经验股民参考" : "每个交易日16:00-17:00选出，供下一交易日操作";
}

std::string StockPoolRequestUrl(const std::string& siteRoot, const std::string& stockPoolPath, int kind,
                                uint32_t now) {
    char plain[64];
    // Example: kind 2 and now 12345 give "1\t5\t2\t12345", n = 11. The longest possible text fits
    // easily in 64 bytes.
    int n = std::snprintf(plain, sizeof(plain), "%d\t5\t%d\t%u", 1, kind, static_cast<unsigned>(now));
    // One line: a line feed inside a URL would end the request line.
    return siteRoot + stockPoolPath + "?id=" + CUrlBase64::EncodeLine(plain, static_cast<size_t>(n), true);
}

void ParseStockPool(const std::string& body, StockPoolReply* out) {
    *out = StockPoolReply();
    // A short body yields no records and a zero rejected count.
    if (body.size() <= 10) return;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(start, end - start);
        start = end + 1;
        // Both "\r\n" and a bare "\n" end a line; blank lines are neither records nor rejected.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (TrimBlanks(line).empty()) continue;
        StockPoolRecord r;
        // Once kStockPoolMaxRecords rows are kept, every further non-blank line counts as
        // rejected.
        if (out->records.size() >= kStockPoolMaxRecords || !ParsePoolLine(line, &r)) {
            ++out->rejected;
            continue;
        }
        out->records.push_back(std::move(r));
    }
}

std::string StockPoolOpenCode(const StockPoolRecord& record) {
    // Example: "600000" in market "sh" becomes an 8-character code and is kept; a 5-character code
    // gives 7 characters and an empty result.
    std::string code = MakeStockCode(record.code, record.market == "sh");
    return code.size() > 7 ? code : std::string();
}
