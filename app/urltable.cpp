/*
 * Keeps one text per URL position under a lock, filled from built-in defaults, except that the
 * site root lives in the network layer and two positions take the store's file paths. Get and Set
 * reach entries through the one shared table from GetUrlTable, and ApplyUrlConfig overrides the
 * site root and chat page from the INI file. The edition functions turn an edition number into its
 * login script, update request and window caption.
 */
#include "app/urltable.h"

#include "app/ini.h"
#include "app/settings.h"
#include "base/text.h"
#include "base/thread.h"
#include "net/services.h"
#include "store/stockcode.h"

const char kDefaultChatUrl[] = "http://chat.velmora.cn/live/";

namespace {

const char* const kBuiltIn[] = {
    "",  // the site root is kept by the network layer
    "login/login.php?t=",
    "member/index_do.php?fmdo=user&dopost=regnew",
    "member/resetpassword.php",
    "html/gushibobao/",
    "html/jinriniugu/",
    "html/qushiyuce/",
    "html/mingjiadianping/",
    "html/redianbankuai/",
    "html/zhulidongxiang/",
    "html/shujuyanjiu/",
    "html/gupiaozhishi/",
    "plus/rollnews.php",
    "login/login.php",
    "hqdata/makestatusinfo.php",
    "velmora/update.php?id=5",
    "plus/velmora_stocks.php",
    "",
    "company/contact.html",
    kDefaultChatUrl,
    "html/velmoraruanjian",
    "apply",
    "",
    "",
    "data/blank/",
    "",
    "hqdata/",
    "5",
    nullptr,  // the watch-list file, the store's
    nullptr,  // the sector lists' folder, the store's
    "hqdatagzip/day/",
    "hqdatagzip/sday/",
    "hqdatagzip/min/",
    "hqdatagzip/F10/",
    "hqdatagzip/macd/",
    "hqdatagzip/fenbi/",
    "hqdata/calc/",
    "continue.dat",
    "markupsort.dat",
    "pricesort.dat",
    "volumesort.dat",
    "amountsort.dat",
    "volumescale.dat",
    "hqdata/php/",
};

// Ties the array's length to kUrlCount, so a new position without its built-in text fails to
// compile.
static_assert(sizeof kBuiltIn / sizeof kBuiltIn[0] == kUrlCount, "one built-in text for every position");

std::string BuiltIn(int index) {
    // Checked before indexing kBuiltIn, whose entries at these two positions are null and cannot
    // become a std::string.
    if (index == kUrlWatchListFile) return DataFilePath(dataFileWatchList);
    if (index == kUrlGroupFolder) return DataFilePath(dataFileGroups);
    return kBuiltIn[index];
}

}  // namespace

UrlTable::UrlTable() {
    for (int i = 0; i < kUrlCount; ++i) m_entries[i] = BuiltIn(i);
}

std::string UrlTable::Get(int index) const {
    // An index outside 0 to kUrlCount-1 gives an empty string; the site-root entry is never read,
    // the network layer's value is returned instead.
    if (index < 0 || index >= kUrlCount) return std::string();
    if (index == kUrlSiteRoot) return GetSiteRootUrl();
    SingleLock hold(&m_lock);
    return m_entries[index];
}

void UrlTable::Set(int index, const std::string& text) {
    if (index < 0 || index >= kUrlCount) return;
    if (index == kUrlSiteRoot) {
        SetSiteRootUrl(text);
        return;
    }
    SingleLock hold(&m_lock);
    m_entries[index] = text;
}

// Clears the network layer's root, then rebuilds every entry, asking the store for its two paths
// again.
void UrlTable::Reset() {
    SetSiteRootUrl("");
    SingleLock hold(&m_lock);
    for (int i = 0; i < kUrlCount; ++i) m_entries[i] = BuiltIn(i);
}

UrlTable& GetUrlTable() {
    // Built on the first call and shared by every caller afterwards.
    static UrlTable table;
    return table;
}

std::string NormalizeSiteRoot(const std::string& text) {
    std::string url = TrimBlanks(text);
    if (!IsWebAddress(url)) return "";
    // A trimmed address without a closing slash gains one, so relative paths can be appended
    // directly.
    if (url.back() != '/') url += '/';
    return url;
}

void ApplyUrlConfig(const CIni& ini) {
    // An empty or invalid setting leaves the current root in place.
    std::string root = NormalizeSiteRoot(ini.GetString(kGlobalSection, "SiteRoot", ""));
    if (!root.empty()) GetUrlTable().Set(kUrlSiteRoot, root);
    const std::string chat = ini.GetString(kGlobalSection, "ChatUrl", "");
    // A page address: kept as written, without the slash added for roots.
    if (!NormalizeSiteRoot(chat).empty()) GetUrlTable().Set(kUrlChat, TrimBlanks(chat));
}

namespace {

// What each edition selects; any other edition number is the classic one.
struct EditionTexts {
    const char* loginScript;
    const char* updateRequest;
    const char* caption;
};
const EditionTexts kEditions[] = {
    {"login/login.5.php", "velmora/update.php?id=5", "Quorvel股票分析系统 - 经典版"},
    {"login/login.6.php", "velmora/update.php?id=6", "Quorvel股票分析系统 - 智能版"},
    {"login/login.7.php", "velmora/update.php?id=7", "Quorvel股票分析系统 - 机构版"},
};

// Edition 2 picks the second row and 3 the third; 1, 0, negatives and any other number pick the
// first.
const EditionTexts& EditionOf(int edition) { return kEditions[edition == 2 || edition == 3 ? edition - 1 : 0]; }

}  // namespace

const char* LoginScriptForEdition(int edition) { return EditionOf(edition).loginScript; }

const char* UpdateRequestForEdition(int edition) { return EditionOf(edition).updateRequest; }

const char* LoginCaptionForEdition(int edition) { return EditionOf(edition).caption; }
