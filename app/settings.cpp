#include "app/settings.h"

#include "base/base64.h"
#include "base/text.h"

namespace {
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
    p.accessType = ini.GetUInt("ProxyInfo", "AccessType");
    p.proxyType = ini.GetUInt("ProxyInfo", "ProxyType");
    p.address = ReadLimited(ini, "ProxyInfo", "ProxyAddress");
    p.port = ini.GetUInt("ProxyInfo", "ProxyPort");
    p.user = ReadLimited(ini, "ProxyInfo", "ProxyUser");
    p.password = ReadLimited(ini, "ProxyInfo", "ProxyPassWord");
    return p;
}

bool WriteProxySettings(CIni& ini, const ProxySettings& p) {
    // Every key is tried, so that a file that takes some of them holds as much as it can.
    bool ok = ini.WriteInt("ProxyInfo", "AccessType", static_cast<int>(p.accessType)) != FALSE;
    ok &= ini.WriteInt("ProxyInfo", "ProxyType", static_cast<int>(p.proxyType)) != FALSE;
    ok &= ini.WriteInt("ProxyInfo", "ProxyPort", static_cast<int>(p.port)) != FALSE;
    // A host name has no blanks: those around it (a paste brings them) would become part of it.
    ok &= ini.WriteString("ProxyInfo", "ProxyAddress", ProfileText(TrimBlanks(p.address)).c_str()) != FALSE;
    ok &= ini.WriteString("ProxyInfo", "ProxyUser", ProfileText(p.user).c_str()) != FALSE;
    ok &= ini.WriteString("ProxyInfo", "ProxyPassWord", ProfileText(p.password).c_str()) != FALSE;
    return ok;
}

bool ReadSavePassword(const CIni& ini) { return ini.GetString("Global", "SavePassWd", "") != "false"; }

bool WriteSavePassword(CIni& ini, bool save) {
    return ini.WriteString("Global", "SavePassWd", save ? "true" : "false") != FALSE;
}

SavedUser ReadSavedUser(const CIni& ini) {
    SavedUser u;
    // Whole: a value cut to the profile's usual 259 characters would decode to another name.
    u.name = CUrlBase64::Decode(ini.GetString("UserInfo", "Name", "").c_str());
    u.password = CUrlBase64::Decode(ini.GetString("UserInfo", "PassWd", "").c_str());
    return u;
}

bool WriteSavedUser(CIni& ini, const std::string& name, const std::string& password, bool savePassword) {
    std::string encoded = CUrlBase64::EncodeLine(name.data(), name.size(), false);
    bool ok = ini.WriteString("UserInfo", "Name", encoded.c_str()) != FALSE;
    std::string saved = savePassword ? CUrlBase64::EncodeLine(password.data(), password.size(), false) : "";
    ok &= ini.WriteString("UserInfo", "PassWd", saved.c_str()) != FALSE;
    return ok;
}
