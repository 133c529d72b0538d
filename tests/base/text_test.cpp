/*
 * Checks the text helpers of base/text.h and the folder helpers of base/fsutil.h: GBK, UTF-8 and
 * UTF-16 conversion, scanning and cutting GBK text by whole characters, splitting and trimming,
 * web address and decimal checks, number formatting, folder listing and appending file bytes. Most
 * tests are tables whose rows all run through the same calls, and each failure is tagged with the
 * row's input. The folder tests build a fresh tree under the temporary folder, check it, and then
 * remove the file before its folders.
 */
#include "base/text.h"
#include "base/fsutil.h"
#include "base/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Strings = std::vector<std::string>;

TEST(TextTest, GbkLiteralsAreCompiledAsGbk) {
    // The source literals equal these bytes only when the compiler's execution character set is
    // GBK. The other tests' Chinese literals depend on this.
    EXPECT_EQ(std::string("中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(std::string("亿万"), "\xD2\xDA\xCD\xF2");
}

TEST(TextTest, ConvertsUtf8GbkAndUtf16) {
    // "上证指数" in UTF-8 becomes its GBK bytes.
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\x8A\xE8\xAF\x81\xE6\x8C\x87\xE6\x95\xB0"), "上证指数");
    // Null and empty input both give an empty string instead of failing.
    EXPECT_EQ(Utf8ToAnsi(nullptr), "");
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(AnsiToUtf8("中文 abc"), "\xE4\xB8\xAD\xE6\x96\x87 abc");

    CUnicodeString u;
    // The return value counts wide units, not input bytes: two Chinese characters and 'a' give 3,
    // although the GBK input is 5 bytes.
    EXPECT_EQ(u.FromMultiByte("中文a", kCodePageGbk), 3);
    EXPECT_EQ(u.GetWide()[0], 0x4E2D);
    EXPECT_EQ(u.GetWide()[1], 0x6587);
    EXPECT_EQ(u.GetWide()[2], 'a');
    // n starts at -1 so the check can see that ToMultiByte wrote the length. The 5 is two bytes
    // for each Chinese character plus one for 'a'.
    int n = -1;
    EXPECT_STREQ(u.ToMultiByte(kCodePageGbk, &n), "中文a");
    EXPECT_EQ(n, 5);
    // The ANSI code page of this program is GBK.
    EXPECT_STREQ(u.ToMultiByte(kCodePageAnsi, &n), "中文a");

    // Broken UTF-8 still gives text, never a crash.
    std::string broken = Utf8ToAnsi("ok\xC3\x28\xFF end");
    // Only the valid text around the bad bytes is checked, because the test does not fix what
    // those bytes become.
    EXPECT_EQ(broken.substr(0, 2), "ok");
    EXPECT_NE(broken.find(" end"), std::string::npos);
}

TEST(TextTest, ScansWholeGbkCharacters) {
    // 0xB0 0x7C is one character whose trail byte is '|'.
    const char text[] = "a\xB0\x7C" "b|c";
    // Offsets are 'a' 0, lead 1, trail 2, 'b' 3, '|' 4. A byte-wise search would stop at 2, but
    // the scan steps over lead and trail as one pair.
    const char* hit = GbkFind(text, "|");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit - text, 4);
    // An empty needle finds nothing, not the start of the text.
    EXPECT_EQ(GbkFind(text, ""), nullptr);
    EXPECT_EQ(GbkCompareNoCase("AbC中", "aBc中"), 0);
    EXPECT_NE(GbkCompareNoCase("\xB0\x41", "\xB0\x61"), 0);  // trail bytes are not letters
    EXPECT_LT(GbkCompareNoCase("abc", "abd"), 0);
    // Cutting never splits a character.
    EXPECT_EQ(GbkSafeLength("ab中文", 3), 2u);
    EXPECT_EQ(GbkSafeLength("ab中文", 4), 4u);
    EXPECT_EQ(GbkSafeLength("ab", 10), 2u);
    EXPECT_EQ(GbkSafeLength("ab\xD6\xD0\xCE", 10), 4u);  // "中" and a lead byte cut from its trail
}

TEST(TextTest, SplitTable) {
    // From the rows, count is the number of separators found, and empty pieces are dropped. For
    // example, "a--b----c" with "--" finds 3 separators, and ";a;" finds 2 but yields one piece.
    struct Case {
        const char* text;
        const char* sep;
        int count;
        Strings pieces;
    } cases[] = {
        {"a;;b", ";", 2, {"a", "b"}},
        {"abc", ";", 0, {"abc"}},
        {";a;", ";", 2, {"a"}},
        {"1|2|3", "|", 2, {"1", "2", "3"}},
        {"l1\r\nl2\r\n", "\r\n", 2, {"l1", "l2"}},
        {"x\xB0\x7Cy|z", "|", 1, {"x\xB0\x7Cy", "z"}},  // the trail byte '|' is not a separator
        {"a--b----c", "--", 3, {"a", "b", "c"}},
        {"abc", "", 0, {"abc"}},  // an empty separator never splits
        {"", ";", 0, {""}},
    };
    for (const Case& c : cases) {
        Strings out;
        EXPECT_EQ(SplitString(c.text, c.sep, out), c.count) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

// The column both holds the result of trimming both ends. The column right holds the result of
// TrimBlanks(text, true), which trims only the right end and keeps leading blanks.
TEST(TextTest, TrimTable) {
    struct Case {
        const char* text;
        const char* both;
        const char* right;
    } cases[] = {
        {"  a b \t\r\n", "a b", "  a b"},
        {"\r\n", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
        {"\t股票 ", "股票", "\t股票"},  // whole GBK characters stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimBlanks(c.text), c.both) << c.text;
        EXPECT_EQ(TrimBlanks(c.text, true), c.right) << c.text;
    }
    std::string line = " key = value\r";
    const char* b = line.data();
    const char* e = b + line.size();
    // The pointer form moves b forward and e back over the existing text without copying. The
    // trailing '\r' counts as a blank.
    TrimBlanks(&b, &e);
    EXPECT_EQ(std::string(b, e), "key = value");
}

// The scheme alone (what the sector lists and WinInet take) and the whole address (links that are
// opened, the site root).
TEST(TextTest, WebAddressTable) {
    const std::string longest = "http://h/" + std::string(2048 - 9, 'a');
    struct Case {
        std::string url;
        size_t scheme;
        bool whole;
    } cases[] = {
        {"http://127.0.0.1/news/1.html", 7, true},
        {"HTTPS://example.test/a?b=1", 8, true},
        {"HtTp://h", 7, true},
        {"https://x", 8, true},
        {"http://", 7, false},
        {"https://", 8, false},
        {"http:///etc/passwd", 7, false},
        {"file:///C:/Windows/notepad.exe", 0, false},
        {"C:\\Windows\\system32\\calc.exe", 0, false},
        {"\\\\server\\share\\run.exe", 0, false},
        {"javascript:alert(1)", 0, false},
        {"ftp://h/", 0, false},
        {"http:/h", 0, false},
        {"http\x1a//h", 0, false},  // only a letter matches in either case
        {"http://a b", 7, false},
        {"http://a\" -nohome", 7, false},
        {"http://a\r\nb", 7, false},
        {"http://a\x7f", 7, false},
        {"", 0, false},
        {" http://lead.blank", 0, false},
        {longest, 7, true},
        {longest + "a", 7, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebSchemeLength(c.url.c_str()), c.scheme) << c.url;
        EXPECT_EQ(IsWebAddress(c.url.c_str()), c.whole) << c.url;
    }
    // Null gives a scheme length of 0 and no address.
    EXPECT_EQ(WebSchemeLength(nullptr), 0u);
    EXPECT_FALSE(IsWebAddress(nullptr));
    // A text with a NUL byte inside is cut there wherever it is used: no address.
    EXPECT_TRUE(IsWebAddress(std::string("http://h/x")));
    EXPECT_FALSE(IsWebAddress(std::string("http://h\0/x", 11)));
}

// Counts and lengths read from replies and settings: digits only, a limit kept.
TEST(TextTest, DecimalTable) {
    // The limit is inclusive: at a limit of 65535, 65535 parses and 65536 fails. The value is
    // checked only on success.
    struct Case {
        std::string text;
        size_t limit;
        bool ok;
        size_t value;
    } cases[] = {
        {"0", 10, true, 0},       {"65535", 65535, true, 65535}, {"65536", 65535, false, 0},
        {"", 10, false, 0},       {"-1", 10, false, 0},          {"+1", 10, false, 0},
        {" 1", 10, false, 0},     {"1 ", 10, false, 0},          {"1.5", 10, false, 0},
        {"0x10", 99, false, 0},   {"99999999999999999999999", 1000, false, 0},
    };
    for (const Case& c : cases) {
        size_t value = 0;
        EXPECT_EQ(ParseDecimal(c.text, c.limit, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_TRUE(IsAllDigits("0123456789"));
    // The NUL inside the three-byte string fails the check, so the string's whole length is
    // examined, not just up to a terminator.
    EXPECT_FALSE(IsAllDigits(std::string("1\0" "2", 3)));
}

TEST(TextTest, FormatTable) {
    struct Case {
        double value;
        const char* expected;
    } amounts[] = {
        {123456789, "1.23亿"}, {12345, "1.23万"}, {10000, "10000"}, {10000.5, "1.00万"},
        {12.5, "12.50"}, {100000000, "10000.00万"}, {7, "7"}, {-12.5, "-12.50"}, {-12345, "-1.23万"},
    };
    // From the rows, only values above 10000 in magnitude get the 万 form with two decimals: 10000
    // stays "10000" and 10000.5 becomes "1.00万". The 亿 form likewise starts above 100000000. Whole
    // values print without decimals, and fractional ones get two.
    for (const auto& c : amounts) EXPECT_EQ(FormatAmount(c.value), c.expected) << c.value;

    EXPECT_EQ(FormatFixed(3.14159, 0), "3");
    EXPECT_EQ(FormatFixed(3.14159, 1), "3.1");
    EXPECT_EQ(FormatFixed(3.14159, 2), "3.14");
    EXPECT_EQ(FormatFixed(3.14159, 4), "3.1416");
    EXPECT_EQ(FormatFixed(3.14159, 6), "3.141590");
    // Only 0 to 6 decimals are honoured. Both 7 and -1 fall back to two decimals.
    EXPECT_EQ(FormatFixed(3.14159, 7), "3.14");
    EXPECT_EQ(FormatFixed(3.14159, -1), "3.14");
    // A fall too small for the decimals is no fall: never "-0.00".
    EXPECT_EQ(FormatFixed(-0.004, 2), "0.00");
    EXPECT_EQ(FormatFixed(-0.0, 2), "0.00");
    EXPECT_EQ(FormatFixed(-0.4, 0), "0");
    // -0.006 rounds to -0.01, which is a real fall, so the sign stays. The sign also stays for
    // -10.004, which rounds to -10.00.
    EXPECT_EQ(FormatFixed(-0.006, 2), "-0.01");
    EXPECT_EQ(FormatFixed(-10.004, 2), "-10.00");
    EXPECT_EQ(StringPrintf("%s-%d", "x", 5), "x-5");
    // The whole 1000-character output comes back uncut.
    EXPECT_EQ(StringPrintf("%s", std::string(1000, 'y').c_str()).size(), 1000u);
}

TEST(TextTest, ListsFilesAndFolders) {
#ifdef _WIN32
    // The temporary path ends in a separator, so the folder name is appended directly, as with
    // testing::TempDir below.
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string root = std::string(tmp) + "velmora_list_test";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "\\sub").c_str(), nullptr);
    std::string file = root + "\\f.txt";
#else
    std::string root = testing::TempDir() + "velmora_list_test";
    mkdir(root.c_str(), 0755);
    mkdir((root + "/sub").c_str(), 0755);
    std::string file = root + "/f.txt";
#endif
    std::ofstream(file) << "x";
    Strings files, folders, both, none;
    EXPECT_TRUE(ListDirectory(root.c_str(), files, kListFiles));
    EXPECT_TRUE(ListDirectory(root.c_str(), folders, kListFolders));
    EXPECT_TRUE(ListDirectory(root.c_str(), both, kListBoth));
    // A missing folder still returns true with an empty list, unlike ListFolder below, which fails
    // for one.
    EXPECT_TRUE(ListDirectory((root + "-missing").c_str(), none, kListBoth));
    EXPECT_EQ(files, Strings{"f.txt"});
    EXPECT_EQ(folders, Strings{"sub"});
    // For the combined listing only the size is checked, so the order of names is not relied on.
    EXPECT_EQ(both.size(), 2u);
    EXPECT_TRUE(none.empty());
    std::remove(file.c_str());
#ifdef _WIN32
    RemoveDirectoryA((root + "\\sub").c_str());
    RemoveDirectoryA(root.c_str());
#else
    rmdir((root + "/sub").c_str());
    rmdir(root.c_str());
#endif
}

TEST(TextTest, ListsAFolderWithSizesAndAppendsFilesByTheListedSize) {
    const char sep = velmora::kPathSep;
    const std::string root = testing::TempDir() + "velmora_folder_test";
    ASSERT_TRUE(velmora::CreateFolder(root.c_str()));
    ASSERT_TRUE(velmora::CreateFolder((root + sep + "sub").c_str()));
    const std::string file = root + sep + "f.dat";
    std::ofstream(file, std::ios::binary) << "abcde";
    std::vector<velmora::FolderEntry> entries;
    EXPECT_TRUE(velmora::ListFolder(root.c_str(), entries));
    // Entries are sorted by name so the checks do not depend on the listing order.
    std::sort(entries.begin(), entries.end(),
              [](const velmora::FolderEntry& a, const velmora::FolderEntry& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "f.dat");
    EXPECT_FALSE(entries[0].folder);
    // The file was written in binary mode, so its size is exactly the 5 bytes written.
    EXPECT_EQ(entries[0].size, 5);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].folder);
    std::vector<velmora::FolderEntry> none;
    EXPECT_FALSE(velmora::ListFolder((root + "-missing").c_str(), none));
    EXPECT_TRUE(none.empty());
    // The size the listing gave, a file that grew or shrank since, one too large, one gone: the
    // bytes really there are appended after what the buffer held, or nothing.
    struct Case {
        // The field expected is the size a listing reported and maxSize is the largest size
        // allowed. The rows show the bytes appended follow the file as it is now. A file or listed
        // size above maxSize, or a missing file, fails and leaves out unchanged.
        const char* what;
        std::string path;
        int64_t expected, maxSize;
        bool ok;
        std::string out;
    } cases[] = {
        {"as listed", file, 5, 100, true, "<abcde"},
        {"grew", file, 2, 100, true, "<abcde"},
        {"shrank", file, 9, 100, true, "<abcde"},
        {"larger than allowed", file, 2, 4, false, "<"},
        {"listed larger than allowed", file, 5, 4, false, "<"},
        {"gone", root + sep + "gone.dat", 5, 100, false, "<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The "<" prefix shows the bytes are appended after what out already held and that a
        // failure leaves it as it was.
        std::string out = "<";
        EXPECT_EQ(velmora::AppendFileBytes(c.path.c_str(), out, c.expected, c.maxSize), c.ok);
        EXPECT_EQ(out, c.out);
    }
    // The file goes first because RemoveDirectoryA and rmdir remove only empty folders.
    velmora::RemoveFile(file.c_str());
#ifdef _WIN32
    RemoveDirectoryA((root + "\\sub").c_str());
    RemoveDirectoryA(root.c_str());
#else
    rmdir((root + "/sub").c_str());
    rmdir(root.c_str());
#endif
}

#ifdef _WIN32
TEST(TextTest, WindowsRunsWithTheChineseCodePage) {
    EXPECT_EQ(GetACP(), 936u);
    // The system's own conversion agrees with ours.
    wchar_t wide[8] = {};
    // A length of -1 includes the terminator: 3 is two characters plus NUL. The way back gives 5,
    // which is two double-byte characters plus NUL.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "上证", -1, wide, 8), 3);
    EXPECT_EQ(wide[0], 0x4E0A);
    EXPECT_EQ(wide[1], 0x8BC1);
    char back[8] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 8, nullptr, nullptr), 5);
    EXPECT_STREQ(back, "上证");
}
#endif

}  // namespace
