/*
 * Builds the program's stock codes ("plain_market") and parses them back, and derives the relative
 * path, with backslashes, of each file in the data tree from the data-kind table, so writers and
 * readers agree on every location.
 */
#include "store/stockcode.h"

const char kDataFolderName[] = "hqdata";

namespace {

// Longest plain code a code with suffix may carry.
constexpr size_t kMaxPlainCode = 16;

}  // namespace

std::string DataTreePath() { return std::string(kDataFolderName) + "\\"; }

std::string DataFolderPath(bool shanghai, const char* sub) {
    std::string path = DataTreePath() + (shanghai ? "sh\\" : "sz\\");
    // A null or empty sub gives the market folder alone.
    if (sub && *sub) path = path + sub + "\\";
    return path;
}

const char* MarketSuffix(bool shanghai) { return shanghai ? "_1" : "_0"; }

std::string MakeStockCode(const std::string& plain, bool shanghai) { return plain + MarketSuffix(shanghai); }

bool IsPlainCodeText(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

bool SplitStockCode(const std::string& code, std::string* plain, int* market) {
    // At least one character must precede the two-character suffix, so "_1" alone is refused;
    // "600000_1" splits into "600000" and market 1, while "600000_2" is refused.
    if (code.size() < 3 || code[code.size() - 2] != '_') return false;
    char m = code.back();
    if (m != '0' && m != '1') return false;
    std::string p = code.substr(0, code.size() - 2);
    // The 16-character bound keeps a code's file name component short.
    if (p.size() > kMaxPlainCode) return false;
    if (!IsPlainCodeText(p.data(), p.size())) return false;
    *plain = p;
    *market = m - '0';
    return true;
}

bool IsStockCode(const std::string& code) {
    std::string plain;
    int market = 0;
    return SplitStockCode(code, &plain, &market);
}

std::string DataFilePath(DataFileKind kind, bool shanghai, const std::string& code) {
    const DataKind* row = FindDataKind(kind);
    if (!row) return std::string();
    // A row with a folder gives market folder, an optional "SH" or "SZ" prefix, the code and the
    // row's local name; the quotes kind has one fixed file per market; other rows name a file
    // directly under the tree, or "" when they have no local name.
    if (row->folder)
        return DataFolderPath(shanghai, row->folder) + (row->marketPrefix ? (shanghai ? "SH" : "SZ") : "") + code +
               row->local;
    if (kind == dataFileQuotes) return DataTreePath() + (shanghai ? "shse.rpt" : "szse.rpt");
    return row->local ? DataTreePath() + row->local : std::string();
}
