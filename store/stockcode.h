// Stock codes as the program spells them, "600000_1": the plain code, '_' and the market digit
// (1 Shanghai, 0 Shenzhen); and the place of every file of the data tree beside the program. The
// writers of downloads and the readers of the store both take their paths from here, so a file
// is always read from where it was written.
#pragma once

#include <string>

#include "store/datakind.h"

// The data tree's folder beneath the program folder.
extern const char kDataFolderName[];
// The tree's folder relative to the program folder, with its trailing backslash.
std::string DataTreePath();
// A market's folder relative to the program folder ("hqdata\\sh\\"), or with sub one of its
// folders ("hqdata\\sh\\day\\"); both end in a backslash.
std::string DataFolderPath(bool shanghai, const char* sub = nullptr);

// "_1" for Shanghai, "_0" otherwise.
const char* MarketSuffix(bool shanghai);
// plain followed by its market's suffix.
std::string MakeStockCode(const std::string& plain, bool shanghai);
// Whether the n characters at p are letters and digits only, as a plain code's are (a code names
// data files).
bool IsPlainCodeText(const char* p, size_t n);
// Splits a code with its market suffix into the plain code and the market digit; false (nothing
// written) unless it is 1 to 16 letters and digits then "_0" or "_1".
bool SplitStockCode(const std::string& code, std::string* plain, int* market);
// Whether SplitStockCode takes the code.
bool IsStockCode(const std::string& code);

// The file's path relative to the program folder, with backslashes ("hqdata\\sh\\day\\SH600000_1.day"),
// by the kind's row; "" for an unknown kind or one the service names (sector members). The code goes in as given: the caller has checked that it can name a
// file (IsSafeCode, SplitStockCode).
std::string DataFilePath(DataFileKind kind, bool shanghai = true, const std::string& code = std::string());
