/*
 * Keeps the client's single settings object in memory and moves it to and from a versioned binary
 * file. Load(path) reads the file into a scratch Loaded, and Take copies that into the members
 * only when every part read cleanly; a file that fails is set aside and the defaults stay. Save
 * stores the members into memory with Store and reads those bytes back with Read, under the load's
 * bounds, before it writes anything. Store and Read must list the members in the same order. Every
 * change of the base date or gap threshold goes to the store through PublishStoreSettings, and
 * m_listLock guards the three indicator lists; the *Locked helpers expect that lock to be held
 * already.
 */
#include "analysis/stprofile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "analysis/techtable.h"
#include "analysis/techuser.h"
#include "base/fsutil.h"
#include "base/log.h"
#include "base/savefile.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/timestamp.h"
#include "store/database.h"
#include "store/filecheck.h"
#include "store/records.h"
#include "store/storeenv.h"

namespace {

const char kMagic[] = "VOZIZE";
// Fallbacks for the seven column day counts, in column order; a stored value of 0 or below gives
// the entry at the same index.
const int kDefaultColumnDays[7] = {1, 1, 1, 5, 5, 5, 720};
const int32_t kDefaultPriceDate = 20050630;
// Lists whose entries take in memory no more than their bytes in the file: the file size bounds them.
const int64_t kMaxIdEntries = CStProfile::kMaxFileSize / 4;
const int64_t kMaxAlarmRecords = CStProfile::kMaxFileSize / int64_t(sizeof(_alarm_cond_t));

// The count comes first, then each id as a 32-bit int. ReadIdList expects exactly this layout.
void WriteIdList(CSPArchive& ar, const CSPDWordArray& ids) {
    ar.WriteInt(ids.GetSize());
    for (int i = 0; i < ids.GetSize(); ++i) ar.WriteInt(int32_t(ids[i]));
}

// The count is checked against the file length and a cap before SetSize allocates. A damaged count
// of two billion therefore fails here instead of reserving memory. Each read value goes into ids,
// but the caller gets true only when the archive never failed.
bool ReadIdList(CSPArchive& ar, CSPDWordArray& ids, long fileLength) {
    const int32_t n = ar.ReadInt();
    if (ar.IsFailed() || !CountFits(n, 4, fileLength, kMaxIdEntries)) return false;
    if (!ids.SetSize(n)) return false;
    for (int i = 0; i < n; ++i) ids[i] = DWORD(ar.ReadInt());
    return !ar.IsFailed();
}

bool ReadString(CSPArchive& ar, std::string& out) { return ar.ReadString(out) && !ar.IsFailed(); }

// The texts are the user's (code page 936); stderr natively shows UTF-8.
void LogProfileText(const char* where, const std::string& text) {
#ifdef _WIN32
    LogError(where, "%s", text.c_str());
#else
    LogError(where, "%s", AnsiToUtf8(text.c_str()).c_str());
#endif
}

// The last part of a path, after the last separator that starts a character (a GBK trail byte
// may be 0x5C).
std::string FileNameOf(const std::string& path) {
    // start is the index just past the last separator found; it stays 0 for a bare name.
    size_t start = 0;
    for (size_t i = 0; i < path.size();) {
        const size_t len = GbkCharLength(path.c_str() + i);
        // A zero length stops the walk so a broken byte cannot loop forever. The name is then
        // taken from the last separator seen before it.
        if (len == 0) break;
        // Only a one-byte character can be a separator. For example, "data\\profile.dat.bad" gives
        // "profile.dat.bad".
        if (len == 1 && (path[i] == '\\' || path[i] == '/')) start = i + 1;
        i += len;
    }
    return path.substr(start);
}

// A gap threshold below 1 % would count every fall of an open as an ex-rights gap, one above 100 %
// none: such a value is damaged, not the user's.
int RepairedMainDataType(int v) { return v >= 1 && v <= 100 ? v : kDefaultGapThresholdPercent; }
// The base date is a calendar day, YYYYMMDD, from the first market data on, that a time of the
// store holds: a month 13, a 30 February, a negative number or the year 9999 is damaged, not the
// user's.
int RepairedBaseDate(int v) {
    CTimeStamp day;
    // The round trip through GetDateNumber rejects any value that FromDate accepts but does not
    // give back unchanged.
    const bool real = v > 0 && day.FromDate(uint32_t(v)) && day.GetDateNumber() == v;
    // For example, 20050630 passes if its time is not before kFirstRecordTime. A value of 0 fails
    // the first test and gives kDefaultExrightBaseDate.
    return real && day.GetTime() >= kFirstRecordTime ? v : kDefaultExrightBaseDate;
}

// The colour schemes and the current one's index.
bool ReadColorClasses(CSPArchive& ar, CColorClassContainer& colors, long length) {
    // Emptied first, so a read that fails part way leaves only what was read into the scratch
    // container, never mixed with old entries.
    colors.RemoveAll();
    const int32_t current = ar.ReadInt();
    const int32_t classes = ar.ReadInt();
    // Each class takes at least 3 bytes in the file, so the file length bounds the class count as
    // well as kMaxColorClasses does.
    if (ar.IsFailed() || !CountFits(classes, 3, length, CStProfile::kMaxColorClasses)) return false;
    for (int i = 0; i < classes; ++i) {
        CColorClass c;
        if (!ReadString(ar, c.m_strName)) return false;
        const uint32_t n = ReadArchiveCount(ar);
        if (ar.IsFailed() || !CountFits(n, 4, length, kMaxIdEntries)) return false;
        c.m_aColorRef.SetSize(int(n));
        for (uint32_t k = 0; k < n; ++k) c.m_aColorRef[int(k)] = COLORREF(uint32_t(ar.ReadInt()));
        if (ar.IsFailed()) return false;
        colors.Add(c);
    }
    // The current index is applied after all classes are added, so it refers to the list just
    // read.
    colors.SetCurrent(current);
    return true;
}

}  // namespace

// Holds one whole read stream. A read that fails part way leaves the profile untouched because
// nothing here reaches the members until Take.
struct CStProfile::Loaded {
    bool hasVersion = false;
    uint32_t version = 0;
    CColorClassContainer colors;
    Extras extras;
    int32_t mainDataType = 0;
    CIndexContainer indexes;
    int32_t days[7] = {};
    CSPDWordArray shown, second, all;
    int32_t exrightMode = 0, priceMode = 0, baseDate = 0;
    // Owned by the unique_ptr and so freed with the Loaded.
    std::unique_ptr<CTechSet> tech{new CTechSet};
    CAlarmCondContainer alarms;
};

CStProfile::CStProfile()
    : m_nVersion(0), m_nMainDataType(kDefaultGapThresholdPercent), m_bUseSecond(0), m_nExrightMode(exrightNone),
      m_nPriceMode(priceClose), m_nBaseDate(kDefaultExrightBaseDate), m_nShownCalls(0), m_nSecondCalls(0),
      m_bSaid(false) {
    // A value of -1 makes every column getter fall back to kDefaultColumnDays.
    for (int i = 0; i < 7; ++i) m_anColumnDays[i] = -1;
    m_extras.date7 = kDefaultPriceDate;
    // The store gets the default base date and threshold before any load happens.
    PublishStoreSettings();
}

CStProfile::~CStProfile() { m_aIndex.RemoveAll(); }

void CStProfile::SetDefaults() {
    m_nVersion = 0;
    // Assigns fresh containers, so every colour class, text and extra list is dropped.
    m_aColorClass = CColorClassContainer();
    m_extras = Extras();
    m_nMainDataType = kDefaultGapThresholdPercent;
    m_aIndex.RemoveAll();
    for (int i = 0; i < 7; ++i) m_anColumnDays[i] = -1;
    {
        // The lists are copied out by other threads, so they are emptied only under m_listLock.
        // The alarm container uses its own Lock and Unlock below.
        SingleLock lock(&m_listLock);
        m_anShowTechs.RemoveAll();
        m_anSecondTechs.RemoveAll();
        m_anAllTechs.RemoveAll();
    }
    m_nExrightMode = exrightNone;
    m_nPriceMode = priceClose;
    m_nBaseDate = kDefaultExrightBaseDate;
    // Every indicator gets its default parameters back, and Clear resets what it holds.
    for (int i = 0; i < CTechSet::kMembers; ++i) {
        m_techSet.GetMember(i)->SetDefaultParameters();
        m_techSet.GetMember(i)->Clear();
    }
    m_aAlarmCond.Lock();
    m_aAlarmCond.RemoveAll();
    m_aAlarmCond.Unlock();
    PublishStoreSettings();
}

void CStProfile::PublishStoreSettings() {
    SetExrightSettings(RepairedBaseDate(m_nBaseDate), RepairedMainDataType(m_nMainDataType));
}

// ---- files ----

std::string CStProfile::GetWorkDirectory() const { return GetProgramFolder(); }
std::string CStProfile::GetDomainFile() const { return JoinStorePath(GetProgramFolder(), "history\\domain.dat"); }
std::string CStProfile::GetGroupFile() const { return JoinStorePath(GetProgramFolder(), "group.dat"); }
std::string CStProfile::GetProfileFile() { return JoinStorePath(GetProgramFolder(), "profile.dat"); }

// The message is always updated for GetLoadMessage, but only the first call logs it. A later good
// Load sets m_bSaid back, so the next problem is logged again.
void CStProfile::SayOnce(const std::string& text) {
    m_strLoadMessage = text;
    if (m_bSaid) return;
    m_bSaid = true;
    LogProfileText("CStProfile::Load", text);
}

CStProfile::LoadResult CStProfile::Load(const std::string& path) {
    // A negative size is taken as a missing file: the defaults are reported, and nothing is set
    // aside.
    const int64_t size = velmora::GetFileSize(path.c_str());
    if (size < 0) {
        SetDefaults();
        SayOnce("设置文件不存在，使用默认设置。");
        return loadMissing;
    }
    bool ok = false;
    // A file over kMaxFileSize is never opened and is treated as damaged, just like one that fails
    // to read.
    if (size <= kMaxFileSize) {
        CSPFile file;
        // Open refuses a file shorter than 4 bytes.
        if (file.Open(path.c_str(), CSPFile::modeRead) == 1) {
            CSPArchive ar(&file, CSPArchive::load);
            ok = Serialize(ar);
            ar.Close();
            file.Close();
        }
    }
    if (!ok) {
        SetDefaults();
        // The file may hold the settings of a newer client or bytes the user can still rescue:
        // it goes aside before any save can write the defaults over it.
        std::string aside;
        // When the file is set aside, m_strDamagedPath is cleared because nothing remains at path
        // to protect. When it is not, path is remembered so Save will not write the defaults over
        // it.
        if (SetAsideAsBad(path, &aside)) {
            m_strDamagedPath.clear();
            SayOnce("设置文件已损坏，使用默认设置。原来的设置文件已另存为“" + FileNameOf(aside) + "”。");
        } else {
            m_strDamagedPath = path;
            SayOnce("设置文件已损坏，使用默认设置。原来的设置文件未能另存，退出时不会覆盖它。");
        }
        return loadDamaged;
    }
    // A good load clears the earlier messages and re-arms SayOnce.
    m_strDamagedPath.clear();
    m_strLoadMessage.clear();
    m_bSaid = false;
    return loadOk;
}

std::string CStProfile::ToBytes() {
    CMemArchiveFile file;
    {
        CSPArchive ar(&file, CSPArchive::store);
        Store(ar);
        ar.Close();
        // An empty string signals a failed store; Save reports it as partRest.
        if (ar.IsFailed()) return std::string();
    }
    return file.GetBytes();
}

// Turns the part where the read-back check stopped into the reason shown in GetSaveMessage. For
// example, stopping in partColors names the kMaxColorClasses limit.
std::string CStProfile::RefusalText(ReadPart part) {
    char text[128];
    switch (part) {
    case partColors: std::snprintf(text, sizeof text, "配色方案太多（最多%d套）", kMaxColorClasses); break;
    case partTexts: std::snprintf(text, sizeof text, "保存的文本太多（最多%d条）", kMaxStoredTexts); break;
    case partIndexes: std::snprintf(text, sizeof text, "用户指标太多（最多%d个）", kMaxUserIndexes); break;
    case partIndicators:
        std::snprintf(text, sizeof text, "指标参数的天数太多（每个指标最多%d个）", CParamTech::kMaxStoredDays);
        break;
    default: std::snprintf(text, sizeof text, "设置内容无法读回"); break;
    }
    return text;
}

bool CStProfile::Save(const std::string& path) {
    m_strSaveMessage.clear();
    const std::string bytes = ToBytes();
    std::string refused;
    // The checks run in order: a failed store, then the size limit, then the read-back; only the
    // first reason found is kept.
    if (bytes.empty()) {
        refused = RefusalText(partRest);
    } else if (bytes.size() > size_t(kMaxFileSize)) {
        refused = "设置太大（最多16 MB）";
    } else {
        // Read back under the bounds of a load: what would not load at the next start is not written.
        CMemArchiveFile file(bytes);
        CSPArchive ar(&file, CSPArchive::load);
        // check starts from defaults, and Read copies only the current values into it, so the
        // check never changes the members.
        Loaded check;
        ReadPart part = partHead;
        if (!Read(ar, check, part)) refused = RefusalText(part);
    }
    // A damaged file that could not be set aside at the load is not written over: set aside now, or kept.
    if (refused.empty() && !m_strDamagedPath.empty() && m_strDamagedPath == path) {
        // If the damaged file has gone, it cannot be overwritten, so the guard is dropped.
        if (velmora::FileExists(path.c_str()) && !SetAsideAsBad(path, nullptr))
            refused = "损坏的设置文件未能另存";
        else
            m_strDamagedPath.clear();
    }
    // Runs only when every earlier check passed. On any refusal the old file is left as it was and
    // the reason is logged.
    if (refused.empty() && !SaveFileReplacing(path, bytes.data(), bytes.size()))
        refused = "设置文件未能写入";
    if (refused.empty()) return true;
    m_strSaveMessage = "设置未保存：" + refused + "，原来的设置文件保留不变。";
    LogProfileText("CStProfile::Save", m_strSaveMessage);
    return false;
}

// ---- the serialised form ----

bool CStProfile::Serialize(CSPArchive& ar) {
    if (ar.IsLoading()) return Load(ar);
    Store(ar);
    return !ar.IsFailed();
}

void CStProfile::Store(CSPArchive& ar) {
    // The six magic bytes and the version open the stream; Read refuses anything else before
    // reading further.
    ar.Write(kMagic, 6);
    ar.WriteInt(int32_t(kVersion));

    ar.WriteInt(m_aColorClass.GetCurrent());
    ar.WriteInt(m_aColorClass.GetSize());
    for (int i = 0; i < m_aColorClass.GetSize(); ++i) {
        const CColorClass& c = m_aColorClass[i];
        ar.WriteString(c.m_strName);
        WriteArchiveCount(ar, uint32_t(c.m_aColorRef.GetSize()));
        for (int k = 0; k < c.m_aColorRef.GetSize(); ++k) ar.WriteInt(int32_t(c.m_aColorRef[k]));
    }

    WriteArchiveCount(ar, uint32_t(m_extras.texts.GetSize()));
    for (int i = 0; i < m_extras.texts.GetSize(); ++i) ar.WriteString(m_extras.texts[i]);
    ar.WriteString(m_extras.text1);
    ar.WriteInt(m_extras.number1);
    ar.WriteString(m_extras.text2);
    ar.WriteString(m_extras.text3);
    ar.WriteString(m_extras.text4);
    ar.WriteInt(m_nMainDataType);
    WriteIdList(ar, m_extras.list1);
    WriteIdList(ar, m_extras.list2);

    // The user indexes write their own block, and Read reads it back through the same Serialize.
    m_aIndex.Serialize(ar);

    for (int32_t days : m_anColumnDays) ar.WriteInt(days);
    ar.WriteInt(m_extras.number2);
    {
        // The lists are copied to the stream under m_listLock, so a download thread cannot change
        // them in the middle of a write.
        SingleLock lock(&m_listLock);
        WriteIdList(ar, m_anShowTechs);
        WriteIdList(ar, m_anSecondTechs);
        WriteIdList(ar, m_anAllTechs);
    }
    ar.WriteInt(m_nExrightMode);
    ar.WriteInt(m_nPriceMode);
    ar.WriteInt(m_nBaseDate);

    m_techSet.Serialize(ar);

    ar.WriteString(m_extras.text5);
    ar.WriteInt(m_extras.number5);
    ar.WriteInt(m_extras.number6);
    m_aAlarmCond.Lock();
    WriteArchiveCount(ar, uint32_t(m_aAlarmCond.GetSize()));
    // The alarm records are written as raw struct bytes, so the file layout follows sizeof and the
    // layout of _alarm_cond_t.
    if (m_aAlarmCond.GetSize() > 0)
        ar.Write(m_aAlarmCond.GetData(), UINT(m_aAlarmCond.GetSize()) * UINT(sizeof(_alarm_cond_t)));
    m_aAlarmCond.Unlock();
    // The last field of the stream; Read takes it only from versions 0x20050630 on.
    ar.WriteInt(m_extras.date7);
}

// Reads the whole stream into in; members a version does not carry start from the current values.
bool CStProfile::Read(CSPArchive& ar, Loaded& in, ReadPart& part) {
    part = partHead;
    char magic[8] = {0};
    // magic has eight zeroed bytes, so the six read bytes always end in a terminator for strcmp.
    if (!ar.ReadLine(magic, 6) || std::strcmp(magic, kMagic) != 0) return false;
    in.version = uint32_t(ar.ReadInt());
    if (ar.IsFailed()) return false;
    // From here the version is known even if a later part fails, so Load can record it.
    in.hasVersion = true;
    // A file from a newer client is refused, and Load sets it aside instead of reading fields it
    // does not know.
    if (in.version > kVersion) return false;
    const long length = ArchiveFileLength(ar);

    part = partColors;
    if (!ReadColorClasses(ar, in.colors, length)) return false;

    part = partTexts;
    Extras& extras = in.extras;
    // Extras start from the current values, so fields an older version lacks keep what the profile
    // holds.
    extras = m_extras;
    const uint32_t texts = ReadArchiveCount(ar);
    if (ar.IsFailed() || !CountFits(texts, 1, length, kMaxStoredTexts)) return false;
    // Sized once: growing a step at a time copies a long list over and over.
    if (!extras.texts.SetSize(int(texts))) return false;
    for (uint32_t i = 0; i < texts; ++i)
        if (!ReadString(ar, extras.texts[int(i)])) return false;
    part = partRest;
    if (!ReadString(ar, extras.text1)) return false;
    extras.number1 = ar.ReadInt();
    if (!ReadString(ar, extras.text2) || !ReadString(ar, extras.text3) || !ReadString(ar, extras.text4)) return false;
    in.mainDataType = ar.ReadInt();
    if (!ReadIdList(ar, extras.list1, length) || !ReadIdList(ar, extras.list2, length)) return false;

    part = partIndexes;
    if (!in.indexes.Serialize(ar)) return false;

    part = partRest;
    // The seven day counts are read without a check here. The getters apply the fallback when they
    // are used.
    for (int32_t& d : in.days) d = ar.ReadInt();
    extras.number2 = ar.ReadInt();
    if (!ReadIdList(ar, in.shown, length) || !ReadIdList(ar, in.second, length) || !ReadIdList(ar, in.all, length))
        return false;
    in.exrightMode = ar.ReadInt();
    in.priceMode = ar.ReadInt();
    in.baseDate = ar.ReadInt();
    if (ar.IsFailed()) return false;

    // Parameters the block does not carry keep their current values.
    part = partIndicators;
    // Copied before the block is read, so an indicator whose parameters the block lacks keeps its
    // current ones instead of the defaults.
    for (int i = 0; i < CTechSet::kMembers; ++i) in.tech->GetMember(i)->CopyParameters(*m_techSet.GetMember(i));
    if (!in.tech->Serialize(ar)) return false;

    part = partRest;
    // Versions compare as BCD dates: a stream from 0x20040710 or later carries text5 and number5.
    if (in.version >= 0x20040710) {
        if (!ReadString(ar, extras.text5)) return false;
        extras.number5 = ar.ReadInt();
    }
    if (in.version >= 0x20040803) {
        // The stored value is read to keep the stream position, then replaced with 60, as the
        // Extras declaration says.
        extras.number6 = ar.ReadInt();
        extras.number6 = 60;
    }
    m_aAlarmCond.Lock();
    // Versions before 0x20040903 carry no alarm records, so the current ones are kept.
    in.alarms = m_aAlarmCond;
    m_aAlarmCond.Unlock();
    if (in.version >= 0x20040903) {
        const uint32_t n = ReadArchiveCount(ar);
        // The count is bounded by the record size and the file length before SetSize allocates.
        if (ar.IsFailed() || !CountFits(n, int64_t(sizeof(_alarm_cond_t)), length, kMaxAlarmRecords)) return false;
        in.alarms.SetSize(int(n));
        if (n > 0) ar.Read(in.alarms.GetData(), n * UINT(sizeof(_alarm_cond_t)));
    }
    if (in.version >= 0x20050630) extras.date7 = ar.ReadInt();
    return !ar.IsFailed();
}

// Applies a fully read stream to the members. PublishStoreSettings runs at the end so the store
// sees the loaded base date and threshold.
void CStProfile::Take(Loaded& in) {
    m_aColorClass = in.colors;
    m_extras = in.extras;
    m_nMainDataType = in.mainDataType;
    m_aIndex = in.indexes;
    // Whole-array copy; both arrays hold seven int32_t.
    std::memcpy(m_anColumnDays, in.days, sizeof in.days);
    {
        SingleLock lock(&m_listLock);
        m_anShowTechs = in.shown;
        m_anSecondTechs = in.second;
        m_anAllTechs = in.all;
    }
    m_nExrightMode = in.exrightMode;
    m_nPriceMode = in.priceMode;
    m_nBaseDate = in.baseDate;
    for (int i = 0; i < CTechSet::kMembers; ++i) m_techSet.GetMember(i)->CopyParameters(*in.tech->GetMember(i));
    m_aAlarmCond.Lock();
    m_aAlarmCond = in.alarms;
    m_aAlarmCond.Unlock();
    PublishStoreSettings();
}

bool CStProfile::Load(CSPArchive& ar) {
    Loaded in;
    ReadPart part = partHead;
    const bool ok = Read(ar, in, part);
    // The version is kept even when a later part failed, so GetVersion can report a newer file's
    // version.
    if (in.hasVersion) m_nVersion = in.version;
    // Nothing changes unless the whole stream was good.
    if (ok) Take(in);
    return ok;
}

// ---- settings ----

int CStProfile::GetMainDataType() {
    // A damaged value is fixed on first read and handed to the store. For example, 0 or 150
    // becomes kDefaultGapThresholdPercent.
    if (RepairedMainDataType(m_nMainDataType) != m_nMainDataType) {
        m_nMainDataType = kDefaultGapThresholdPercent;
        PublishStoreSettings();
    }
    return m_nMainDataType;
}

void CStProfile::SetMainDataType(int value) {
    // No range check here; GetMainDataType repairs the value later, while PublishStoreSettings
    // repairs it only in what it hands down.
    m_nMainDataType = value;
    PublishStoreSettings();
}

int CStProfile::GetBaseDate() {
    if (RepairedBaseDate(m_nBaseDate) != m_nBaseDate) {
        m_nBaseDate = kDefaultExrightBaseDate;
        PublishStoreSettings();
    }
    return m_nBaseDate;
}

void CStProfile::SetBaseDate(int date) {
    m_nBaseDate = date;
    PublishStoreSettings();
}

int CStProfile::GetExrightMode() {
    // Values outside 1 to 3 are written back, so the next read returns the same value without
    // repeating the check.
    if (m_nExrightMode < 1 || m_nExrightMode > 3) m_nExrightMode = exrightNone;
    return m_nExrightMode;
}

void CStProfile::SetExrightMode(int mode) { m_nExrightMode = mode; }

int CStProfile::GetPriceMode() {
    if (m_nPriceMode < 1 || m_nPriceMode > 3) m_nPriceMode = priceClose;
    return m_nPriceMode;
}

void CStProfile::SetPriceMode(int mode) { m_nPriceMode = mode; }

int CStProfile::GetDiffDays() const { return m_anColumnDays[0] > 0 ? m_anColumnDays[0] : kDefaultColumnDays[0]; }
int CStProfile::GetDiffPercentDays() const { return m_anColumnDays[1] > 0 ? m_anColumnDays[1] : kDefaultColumnDays[1]; }
int CStProfile::GetScopeDays() const { return m_anColumnDays[2] > 0 ? m_anColumnDays[2] : kDefaultColumnDays[2]; }
int CStProfile::GetChangeHandDays() const { return m_anColumnDays[3] > 0 ? m_anColumnDays[3] : kDefaultColumnDays[3]; }
int CStProfile::GetRatioVolumeDays() const { return m_anColumnDays[4] > 0 ? m_anColumnDays[4] : kDefaultColumnDays[4]; }
int CStProfile::GetRSDays() const { return m_anColumnDays[5] > 0 ? m_anColumnDays[5] : kDefaultColumnDays[5]; }
// For example, the stored -1 of the defaults gives 720, while a stored 30 is returned as it is.
int CStProfile::GetYieldAverageDays() const {
    return m_anColumnDays[6] > 0 ? m_anColumnDays[6] : kDefaultColumnDays[6];
}

// ---- stock cursor ----

namespace {
CStockContainer& Container(bool second) { return second ? GetStockContainer2() : GetStockContainer(); }
}  // namespace

int CStProfile::SetCurrentStockByIndex(int index, bool useSecond) {
    // The flag outlives the call: every later Get*Stock reads from the container chosen here.
    m_bUseSecond = useSecond ? 1 : 0;
    return Container(m_bUseSecond != 0).SetCurrentStockIndex(index);
}

int CStProfile::SetCurrentStock(const char* code, bool useSecond) {
    m_bUseSecond = useSecond ? 1 : 0;
    return Container(m_bUseSecond != 0).SetCurrentStock(code);
}

int CStProfile::GetCurrentStock(CStockInfo* info) { return Container(m_bUseSecond != 0).GetCurrentStock(info); }
int CStProfile::GetPrevStock(CStockInfo* info) { return Container(m_bUseSecond != 0).GetPrevStock(info); }
int CStProfile::GetNextStock(CStockInfo* info) { return Container(m_bUseSecond != 0).GetNextStock(info); }
int CStProfile::GetPrevStocks(std::vector<CStockInfo>& out, int n) {
    return Container(m_bUseSecond != 0).GetPrevStocks(out, n);
}
int CStProfile::GetNextStocks(std::vector<CStockInfo>& out, int n) {
    return Container(m_bUseSecond != 0).GetNextStocks(out, n);
}

// ---- indicator lists ----

void CStProfile::SetDefaultIndicatorsLocked(CSPDWordArray& target) {
    // Rebuilt from scratch: ids 1 to kLastBuiltInIndicatorId first, then one id per plugin,
    // starting at kTechUserIdBase.
    m_anAllTechs.RemoveAll();
    // By id, not in the rows' (the block's) order.
    for (int id = 1; id <= kLastBuiltInIndicatorId; ++id) m_anAllTechs.Add(DWORD(id));
    const int plugins = TechUserGetCount();
    for (int i = 0; i < plugins; ++i) m_anAllTechs.Add(DWORD(kTechUserIdBase + i));
    // Two defaults go into target: 12, then the first plugin when there is one, or 9 otherwise.
    target.RemoveAll();
    target.Add(12);
    target.Add(plugins > 0 ? DWORD(kTechUserIdBase) : DWORD(9));
}

void CStProfile::SetDefaultIndicators(CSPDWordArray& target) {
    SingleLock lock(&m_listLock);
    SetDefaultIndicatorsLocked(target);
}

namespace {
// Walks from the end, dropping ids the list may not hold and repeats of an earlier entry.
void CleanList(CSPDWordArray& ids, bool overlays) {
    // Walking from the end means RemoveAt(i) shifts only entries already visited. The first copy
    // of an id is kept, so [3, 5, 3] becomes [3, 5].
    for (int i = ids.GetSize() - 1; i >= 0; --i) {
        const DWORD id = ids[i];
        bool drop = IsOverlayIndicator(int(id)) != overlays;
        for (int j = 0; !drop && j < i; ++j) drop = ids[j] == id;
        if (drop) ids.RemoveAt(i);
    }
}

int FindFromEnd(const CSPDWordArray& ids, DWORD id) {
    for (int i = ids.GetSize() - 1; i >= 0; --i)
        if (ids[i] == id) return i;
    return -1;
}
}  // namespace

void CStProfile::CleanShownLocked() {
    // Only the first request of the process fills an empty list; one emptied later stays empty.
    if (m_nShownCalls++ == 0 && m_anShowTechs.GetSize() == 0) SetDefaultIndicatorsLocked(m_anShowTechs);
    CleanList(m_anShowTechs, false);
}

void CStProfile::CleanSecondLocked() {
    // The same first-call rule applies; the default overlay is id 1.
    if (m_nSecondCalls++ == 0 && m_anSecondTechs.GetSize() == 0) m_anSecondTechs.Add(1);
    CleanList(m_anSecondTechs, true);
}

CSPDWordArray CStProfile::GetShownIndicators() {
    SingleLock lock(&m_listLock);
    CleanShownLocked();
    return m_anShowTechs;
}

void CStProfile::SetShownIndicators(const CSPDWordArray& ids) {
    SingleLock lock(&m_listLock);
    m_anShowTechs = ids;
}

CSPDWordArray CStProfile::GetSecondIndicatorList() {
    SingleLock lock(&m_listLock);
    CleanSecondLocked();
    return m_anSecondTechs;
}

void CStProfile::SetSecondIndicatorList(const CSPDWordArray& ids) {
    SingleLock lock(&m_listLock);
    m_anSecondTechs = ids;
}

CSPDWordArray CStProfile::GetAllIndicators() {
    SingleLock lock(&m_listLock);
    return m_anAllTechs;
}

void CStProfile::SetAllIndicators(const CSPDWordArray& ids) {
    SingleLock lock(&m_listLock);
    m_anAllTechs = ids;
}

void CStProfile::ToggleIndicator(int id) {
    SingleLock lock(&m_listLock);
    const DWORD d = DWORD(id);
    // Overlays belong to the second list and sub-pane indicators to the shown list. Each list is
    // cleaned first, so FindFromEnd sees no repeats.
    if (IsOverlayIndicator(id)) {
        CleanSecondLocked();
        CSPDWordArray& list = m_anSecondTechs;
        const int at = FindFromEnd(list, d);
        if (at >= 0) {
            list.RemoveAt(at);
            list.Add(d);
        } else if (list.GetSize() > 0) {
            // For a new overlay, the first entry is replaced, not added, so the count of overlays
            // stays the same.
            list[0] = d;
        } else {
            list.Add(d);
        }
        return;
    }
    CleanShownLocked();
    CSPDWordArray& list = m_anShowTechs;
    const int at = FindFromEnd(list, d);
    if (at >= 0) {
        list.RemoveAt(at);
        list.Add(d);
    } else if (list.GetSize() >= 2) {
        // For example, with [12, 9] shown, 20 gives [12, 20] and 12 gives [9, 12]. A list of fewer
        // than two just grows.
        list[list.GetSize() - 1] = d;
    } else {
        list.Add(d);
    }
}

CStProfile& GetProfile() {
    // A function-local static is built on the first call and once only, even when threads call at
    // the same time.
    static CStProfile profile;
    return profile;
}
