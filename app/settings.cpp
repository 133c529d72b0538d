#include "app/settings.h"

#include "base/base64.h"
#include "base/text.h"

const char kGlobalSection[] = "Global";

namespace {
// run.ini's sections and keys, each read and written under this one spelling.
const char kProxyInfo[] = "ProxyInfo", kAccessType[] = "AccessType", kProxyType[] = "ProxyType",
           kProxyAddress[] = "ProxyAddress", kProxyPort[] = "ProxyPort", kProxyUser[] = "ProxyUser",
           kProxyPassword[] = "ProxyPassWord";
const char kSavePassword[] = "SavePassWd";
const char kUserInfo[] = "UserInfo", kUserName[] = "Name", kUserPassword[] = "PassWd";

const DWORD kTextLimit = 260;  // 259 characters and the terminator

std::string ReadLimited(const CIni& ini, const char* section, const char* key) {
    char buf[kTextLimit];
    ini.GetString(section, key, buf, sizeof(buf), "");
    return buf;
}

// A text as the profile keeps it, in quotes when it begins or ends with a blank or a quote, which
// the profile's reading would otherwise take away: a user name or a password is read back as typed.
std::string ProfileText(const std::string& text) {
    if (text.empty()) return text;
    auto kept = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    return kept(text.front()) || kept(text.back()) ? "\"" + text + "\"" : text;
}
}  // namespace

ProxySettings ReadProxySettings(const CIni& ini) {
    ProxySettings p;
    p.accessType = ini.GetUInt(kProxyInfo, kAccessType);
    p.proxyType = ini.GetUInt(kProxyInfo, kProxyType);
    p.address = ReadLimited(ini, kProxyInfo, kProxyAddress);
    p.port = ini.GetUInt(kProxyInfo, kProxyPort);
    p.user = ReadLimited(ini, kProxyInfo, kProxyUser);
    p.password = ReadLimited(ini, kProxyInfo, kProxyPassword);
    return p;
}

bool WriteProxySettings(CIni& ini, const ProxySettings& p) {
    // Every key is tried, so that a file that takes some of them holds as much as it can.
    bool ok = ini.WriteInt(kProxyInfo, kAccessType, static_cast<int>(p.accessType)) != FALSE;
    ok &= ini.WriteInt(kProxyInfo, kProxyType, static_cast<int>(p.proxyType)) != FALSE;
    ok &= ini.WriteInt(kProxyInfo, kProxyPort, static_cast<int>(p.port)) != FALSE;
    // A host name has no blanks: those around it (a paste brings them) would become part of it.
    ok &= ini.WriteString(kProxyInfo, kProxyAddress, ProfileText(TrimBlanks(p.address)).c_str()) != FALSE;
    ok &= ini.WriteString(kProxyInfo, kProxyUser, ProfileText(p.user).c_str()) != FALSE;
    ok &= ini.WriteString(kProxyInfo, kProxyPassword, ProfileText(p.password).c_str()) != FALSE;
    return ok;
}

bool ReadSavePassword(const CIni& ini) { return ini.GetString(kGlobalSection, kSavePassword, "") != "false"; }

bool WriteSavePassword(CIni& ini, bool save) {
    return ini.WriteString(kGlobalSection, kSavePassword, save ? "true" : "false") != FALSE;
}

SavedUser ReadSavedUser(const CIni& ini) {
    SavedUser u;
    // Whole: a value cut to the profile's usual 259 characters would decode to another name.
    u.name = CUrlBase64::Decode(ini.GetString(kUserInfo, kUserName, "").c_str());
    u.password = CUrlBase64::Decode(ini.GetString(kUserInfo, kUserPassword, "").c_str());
    return u;
}

bool WriteSavedUser(CIni& ini, const std::string& name, const std::string& password, bool savePassword) {
    std::string encoded = CUrlBase64::EncodeLine(name.data(), name.size(), false);
    bool ok = ini.WriteString(kUserInfo, kUserName, encoded.c_str()) != FALSE;
    std::string saved = savePassword ? CUrlBase64::EncodeLine(password.data(), password.size(), false) : "";
    ok &= ini.WriteString(kUserInfo, kUserPassword, saved.c_str()) != FALSE;
    return ok;
}
