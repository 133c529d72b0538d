/*
 * Keeps the selected skin's name, folder and theme file path in file-level state, reads that theme
 * file once per selection, and turns its values into colours, numbers, flags and full file paths.
 * LoadSkin fills the state on its first call, and every theme reader calls it first, so the
 * default skin is used when nothing was chosen. DestroySkinManager drops the manager so that the
 * next LoadSkin selects again. ReadThemeValue converts a marked UTF-8 or UTF-16 file to GBK before
 * any lookup, and ReadThemeFrameParams gathers the frame settings through the same readers, with
 * their bounds applied.
 */
#include "skin/skinmanager.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/fsutil.h"
#include "base/log.h"
#include "base/profile.h"
#include "base/text.h"

namespace {

// Its presence is what makes LoadSkin return early, so the name, folder and path below change only
// while it is empty.
std::unique_ptr<CSkinManager> g_manager;
std::string g_skinName = "Default";
std::string g_skinFolder;
std::string g_themePath;

// False also when the path does not exist, because the attribute query then fails.
bool IsDirectory(const std::string& path) {
    DWORD a = ::GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Index of the last backslash that is a whole character (not a GBK trail byte), or npos.
size_t LastBackslash(const std::string& s) {
    size_t last = std::string::npos;
    // Steps one whole character at a time, so a double-byte character whose second byte equals the
    // backslash byte is passed over and not taken for a separator.
    for (size_t i = 0; i < s.size();) {
        size_t n = GbkCharLength(s.c_str() + i);
        // A zero length ends the walk, whether at the terminator or at a byte GbkCharLength does
        // not accept.
        if (n == 0) break;
        if (n == 1 && s[i] == '\\') last = i;
        i += n;
    }
    return last;
}

// The theme's text in GBK. An editor may save it as UTF-16 with its mark ("Unicode"), or put a
// mark before UTF-8: read as it lies, the mark hides the first section and the zero bytes every
// key. A text its mark does not describe is refused in one log line: the theme's defaults stand.
std::string ThemeText(const std::string& bytes, const std::string& path) {
    // The empty text it returns makes every lookup miss, so each reader falls back to its own
    // default.
    auto refuse = [&](const char* why) {
        LogError("LoadSkin", "%s: %s; the theme's defaults are used", path.c_str(), why);
        return std::string();
    };
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        const std::string text = bytes.substr(3);
        // A zero byte is refused because the conversion below is given c_str() and would stop
        // there.
        if (text.find('\0') != std::string::npos || !IsUtf8(text.data(), text.size()))
            return refuse("marked as UTF-8 but is not");
        return Utf8ToAnsi(text.c_str());
    }
    const bool little = bytes.compare(0, 2, "\xFF\xFE") == 0;
    // Text without either UTF-16 mark is taken to be GBK already and returned unchanged.
    if (!little && bytes.compare(0, 2, "\xFE\xFF") != 0) return bytes;
    // An even size also keeps bytes[i + 1] inside the string in the loop below.
    if (bytes.size() % 2 != 0) return refuse("UTF-16 cut inside a character");
    std::vector<WideChar> wide;
    // Starts after the two-byte mark; for example FF FE 41 00 gives the unit 0x0041, and FE FF 00
    // 41 gives the same unit.
    for (size_t i = 2; i < bytes.size(); i += 2) {
        const unsigned first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        wide.push_back(static_cast<WideChar>(little ? first | second << 8 : first << 8 | second));
        if (wide.back() == 0) return refuse("UTF-16 holding a zero character");
    }
    CUnicodeString text;
    text.SetWide(wide.data(), static_cast<int>(wide.size()));
    int length = 0;
    const char* gbk = text.ToMultiByte(kCodePageGbk, &length);
    if (!gbk) return refuse("UTF-16 that does not convert to GBK");
    // The length reported by the conversion is used, not a search for a terminator.
    return std::string(gbk, static_cast<size_t>(length));
}

// The theme file's text, read once per selected skin: the frame asks it some thirty values
// while it is made, and each profile call reads the file again.
std::string g_themeText;
// A separate flag is used because an unreadable or refused file also leaves the text empty, and it
// must not be read again on every lookup.
bool g_themeRead = false;

std::string ReadThemeValue(const char* section, const char* key) {
    // Makes sure g_themePath is set; once a manager exists this call changes nothing.
    LoadSkin(nullptr);
    if (!g_themeRead) {
        std::string bytes;
        g_themeText.clear();
        // Reads at most 1 << 20 bytes. When the read fails the text stays empty, and the flag is
        // still set so the failure is not retried.
        if (velmora::ReadWholeFile(g_themePath.c_str(), bytes, 1 << 20)) g_themeText = ThemeText(bytes, g_themePath);
        g_themeRead = true;
    }
    std::string value;
    // The value starts empty, and every reader takes an empty result as a missing key.
    profile::LookUp(g_themeText, section, key, &value);
    return value;
}

}  // namespace

CSkinManager* LoadSkin(const char* name) {
    if (g_manager) return g_manager.get();
    // On allocation failure nothing is selected and nullptr is returned, so a later call tries
    // again.
    g_manager.reset(new (std::nothrow) CSkinManager());
    if (!g_manager) return nullptr;
    // A null or empty name selects "Default".
    g_skinName = (name && *name) ? name : "Default";
    g_skinFolder = ResolveSkinFolder(GetModuleDirectory(), g_skinName);
    g_themePath = g_skinFolder + "\\theme.ini";
    // The new skin's theme file is read at its first lookup.
    g_themeRead = false;
    return g_manager.get();
}

void DestroySkinManager() {
    g_manager.reset();
    // Cleared as well, so a skin selected after this reads its own theme file rather than the
    // cached text.
    g_themeRead = false;
}

const std::string& GetSkinName() { return g_skinName; }
const std::string& GetSkinFolder() { return g_skinFolder; }
const std::string& GetThemePath() { return g_themePath; }

std::string GetSkinFilePath(const char* file) {
    if (g_skinFolder.empty()) LoadSkin(nullptr);  // nothing selected yet: the default skin
    // A null file name yields the folder followed by a lone backslash.
    return g_skinFolder + "\\" + (file ? file : "");
}

std::string GetModuleDirectory() { return velmora::GetExecutableFolder(); }

std::string GetParentDirectory(const std::string& path) {
    // Anything shorter than four characters, such as a drive root like "C:\", comes back
    // unchanged, as does any path that is not an existing directory.
    if (path.size() < 4 || !IsDirectory(path)) return path;
    std::string s = path;
    // The trailing separator is dropped first: "D:\App\Bin\" becomes "D:\App\Bin", whose last
    // backslash is at index 6, so the result is "D:\App\".
    if (LastBackslash(s) == s.size() - 1) s.erase(s.size() - 1);
    size_t slash = LastBackslash(s);
    if (slash == std::string::npos) return path;
    return s.substr(0, slash + 1);
}

std::string ResolveSkinFolder(const std::string& moduleDir, const std::string& name) {
    // moduleDir ends in a backslash. From "D:\App\Bin\" this tries "D:\App\Bin\Skin\Default" and
    // then "D:\App\Skin\Default". The second path is returned even when it does not exist either.
    std::string folder = moduleDir + "Skin\\" + name;
    if (!Exists(folder)) folder = GetParentDirectory(moduleDir) + "Skin\\" + name;
    return folder;
}

// Reads up to three comma-separated decimal parts, and any part not given stays 0. Each part keeps
// only its low 8 bits, so "300,-1,20" gives RGB(44, 255, 20) and "12" gives RGB(12, 0, 0).
COLORREF ParseThemeColor(const char* text) {
    int parts[3] = {0, 0, 0};
    const char* p = text ? text : "";
    for (int i = 0; i < 3 && *p; ++i) {
        const char* end = strchr(p, ',');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        char part[20];
        size_t take = len < sizeof(part) - 1 ? len : sizeof(part) - 1;  // a component has at most 19 characters
        memcpy(part, p, take);
        part[take] = '\0';
        parts[i] = atoi(part) & 0xFF;
        // No further comma means no further parts.
        if (!end) break;
        p = end + 1;
    }
    return RGB(parts[0], parts[1], parts[2]);
}

bool ParseThemeNumber(const char* text, UINT* value) {
    char cut[65];
    // Only the first 64 characters are examined.
    lstrcpynA(cut, text ? text : "", sizeof(cut));
    const char* p = cut;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    // A negative count or position is a broken theme, not a huge number.
    if (!isdigit((unsigned char)*p)) return false;
    errno = 0;
    unsigned long v = strtoul(p, nullptr, 10);
    if (errno == ERANGE || v > kThemeNumberMax) v = kThemeNumberMax;
    *value = (UINT)v;
    return true;
}

// Only null or empty text gives the default. "true" or "yes" in any case gives 1, and any other
// text gives 1 only when it begins with a non-zero integer, so "false", "no" or "on" give 0.
int ParseBool(const char* text, int defaultValue) {
    if (!text || !*text) return defaultValue;
    char cut[65];
    lstrcpynA(cut, text, sizeof(cut));
    if (lstrcmpiA(cut, "true") == 0 || lstrcmpiA(cut, "yes") == 0) return 1;
    char* end = nullptr;
    long v = strtol(cut, &end, 10);
    return (end != cut && v != 0) ? 1 : 0;
}

COLORREF GetThemeColor(const char* section, const char* key, COLORREF defaultValue) {
    std::string v = ReadThemeValue(section, key);
    return v.empty() ? defaultValue : ParseThemeColor(v.c_str());
}

UINT GetThemeInt(const char* section, const char* key, UINT defaultValue) {
    std::string v = ReadThemeValue(section, key);
    UINT n = 0;
    // Text that is not a valid number falls back to the default, just like a missing key.
    if (v.empty() || !ParseThemeNumber(v.c_str(), &n)) return defaultValue;
    return n;
}

int GetThemeBool(const char* section, const char* key, int defaultValue) {
    std::string v = ReadThemeValue(section, key);
    return v.empty() ? defaultValue : ParseBool(v.c_str(), defaultValue);
}

std::string GetThemeFilePath(const char* section, const char* key, const char* defaultName) {
    std::string v = ReadThemeValue(section, key);
    if (v.empty()) v = defaultName ? defaultName : "";
    if (v.empty()) return std::string();
    // Longer names are cut below 260 bytes at the length GbkSafeLength allows.
    if (v.size() > 259) v.resize(GbkSafeLength(v.c_str(), 259));
    return GetSkinFilePath(v.c_str());
}

int GetThemeFilePath(const char* section, const char* key, char* buffer, int size, const char* defaultName) {
    std::string path = GetThemeFilePath(section, key, defaultName);
    // The buffer must hold the path plus its terminating zero; otherwise 0 is returned and the
    // buffer is not written.
    if (path.empty() || !buffer || size <= 0 || path.size() + 1 > (size_t)size) return 0;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return (int)path.size();
}

// Worked examples: length 100, head 30, tail 20 gives 30 and 80. Length 40 with the same head and
// tail gives 30 and 31. Length 30, head 30, tail 5 gives 30 and 30.
void SplitBorderImage(int length, int head, int tail, int* headEnd, int* tailStart) {
    if (length < 0) length = 0;
    if (head < 0) head = 0;
    if (tail < 0) tail = 0;
    if (head > length) head = length;
    int start = length - tail;
    if (head >= start) start = head + 1;
    if (start > length) start = length;
    if (start < head) start = head;
    *headEnd = head;
    *tailStart = start;
}

void ReadThemeFrameParams(ThemeFrameParams* p) {
    // Each key falls back to its own default on its own, so a partial theme mixes its values with
    // these defaults.
    p->colorMask = GetThemeColor("General", "ColorMask", RGB(255, 0, 255));
    p->textShift = GetThemeInt("General", "TextShift", 30);
    p->textShiftVert = GetThemeInt("General", "TextShiftVert", 0);
    p->enableTransparency = GetThemeBool("General", "EnableTransparency", 1);
    p->title = GetThemeFilePath("FrameParams", "Title");
    p->leftBorder = GetThemeFilePath("FrameParams", "LeftBorder");
    p->rightBorder = GetThemeFilePath("FrameParams", "RightBorder");
    p->bottomBorder = GetThemeFilePath("FrameParams", "BottomBorder");
    p->topTopHeight = GetThemeInt("FrameParams", "TopTopHeight", 0);
    p->topBotHeight = GetThemeInt("FrameParams", "TopBotHeight", 0);
    p->leftTopHeight = GetThemeInt("FrameParams", "LeftTopHeight", 0);
    p->leftBotHeight = GetThemeInt("FrameParams", "LeftBotHeight", 0);
    p->rightTopHeight = GetThemeInt("FrameParams", "RightTopHeight", 0);
    p->rightBotHeight = GetThemeInt("FrameParams", "RightBotHeight", 0);
    p->bottomTopHeight = GetThemeInt("FrameParams", "BottomTopHeight", 0);
    p->bottomBotHeight = GetThemeInt("FrameParams", "BottomBotHeight", 0);
    // Every button image is cut into this many frames: zero would divide by zero.
    p->buttonImgCount = GetThemeInt("FrameParams", "ButtonImgCount", 0);
    if (p->buttonImgCount == 0) p->buttonImgCount = 1;
    p->textColorActive = GetThemeColor("FrameParams", "TextColorActive", RGB(21, 66, 139));
    p->textColorInactive = GetThemeColor("FrameParams", "TextColorInactive", RGB(160, 160, 160));
    UINT count = GetThemeInt("FrameParams", "ButtonCount", 0);
    // The cap is applied before the loop, so sections FrameButton0 to FrameButton15 at most are
    // read.
    if (count > kMaxFrameButtons) count = kMaxFrameButtons;
    p->buttons.clear();
    for (UINT i = 0; i < count; ++i) {
        char section[32];
        snprintf(section, sizeof(section), "FrameButton%u", i);
        ThemeFrameButton b;
        b.type = GetThemeInt(section, "Type", 0);
        if (b.type > 2) continue;  // unknown kinds are skipped
        b.image = GetThemeFilePath(section, "ButtonImage");
        if (b.image.empty()) continue;  // a section that is missing or names no picture
        // The coordinates are read only for buttons that survived both checks above.
        b.x = GetThemeInt(section, "XCoord", 0);
        b.y = GetThemeInt(section, "YCoord", 0);
        p->buttons.push_back(b);
    }
}

// The member is cleared even when CloseHandle fails, so a second call returns 0 instead of closing
// the same value again.
BOOL CHandleHolder::CloseHandleMember() {
    if (!m_hHandle) return 0;
    BOOL ok = ::CloseHandle(m_hHandle);
    m_hHandle = nullptr;
    return ok;
}
