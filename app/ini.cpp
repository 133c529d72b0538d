#include "app/ini.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fsutil.h"
#include "base/profile.h"
#include "base/savefile.h"
#include "base/text.h"

#ifndef _WIN32
#include <mutex>
#include <sstream>
#endif

namespace {
const DWORD kStep = 512;
const DWORD kLimit = 16u * 1024u * 1024u;  // no setting is that long; stop growing there
}  // namespace

std::string CIni::ReadGrowing(const std::function<DWORD(char*, DWORD)>& read, DWORD firstSize) {
    std::vector<char> buf;
    if (firstSize < kStep) firstSize = kStep;
    if (firstSize > kLimit) firstSize = kLimit;
    for (DWORD size = firstSize;; size += kStep) {
        buf.assign(size, '\0');
        DWORD n = read(buf.data(), size);
        if (n > size - 1) n = size - 1;
        if (n + 1 < size || size >= kLimit) return std::string(buf.data(), n);
    }
}

std::string CIni::GetString(const char* section, const char* key, const char* defaultValue) const {
    if (!section || !key) return defaultValue ? defaultValue : "";
#ifndef _WIN32
    std::string value;
    return LookUp(section, key, &value) ? value : std::string(defaultValue ? defaultValue : "");
#else
    // Every read goes through the whole file: read once, with room for the longest value the
    // file (or the default) can give. Only a file that grew meanwhile needs a second look.
    int64_t fileSize = velmora::GetFileSize(m_path.c_str());
    size_t room = (fileSize > 0 ? static_cast<size_t>(fileSize) : 0) + (defaultValue ? std::strlen(defaultValue) : 0) + 2;
    DWORD first = room < kLimit ? static_cast<DWORD>(room) : kLimit;
    return ReadGrowing([&](char* b, DWORD n) { return RawRead(section, key, defaultValue, b, n); }, first);
#endif
}

DWORD CIni::GetString(const char* section, const char* key, char* buffer, DWORD size,
                      const char* defaultValue) const {
    if (!buffer || size == 0) return 0;
    std::string v = GetString(section, key, defaultValue);
    DWORD n = static_cast<DWORD>(v.size() < size - 1 ? v.size() : size - 1);
    std::memcpy(buffer, v.data(), n);
    buffer[n] = '\0';
    return n;
}

UINT CIni::GetUInt(const char* section, const char* key) const {
    std::string v = GetString(section, key, "");
    const char* p = v.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return 0;
    return static_cast<UINT>(std::strtoul(p, nullptr, 10));
}

BOOL CIni::WriteInt(const char* section, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return WriteString(section, key, text);
}

#ifdef _WIN32

DWORD CIni::RawRead(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size) const {
    return ::GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", buffer, size, m_path.c_str());
}

namespace {

// The profile calls rewrite the whole file at every write, dropping what they could not read: a file
// with zero bytes in it but no UTF-16 mark (UTF-16 without its mark, a disk's damage) is first copied
// aside whole, never over an earlier copy, and once.
void CopyAsideIfUnreadable(const std::string& path) {
    std::string bytes;
    if (!velmora::ReadWholeFile(path.c_str(), bytes, kLimit * 4ll) || bytes.find('\0') == std::string::npos) return;
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return;
    CopyAsideAsBad(path, bytes, nullptr);
}

}  // namespace

BOOL CIni::WriteString(const char* section, const char* key, const char* value) {
    if (!section || !key) return FALSE;
    CopyAsideIfUnreadable(m_path);
    return ::WritePrivateProfileStringA(section, key, value ? value : "", m_path.c_str());
}

#else

// The profile format as the Windows calls read it, parsed by the shared reader. Lines are looked
// at in place: a long value is copied once.
namespace {

using profile::IsSection;
using profile::SameName;
using profile::Span;
using profile::SplitPair;
using profile::Trim;

Span LineOf(const std::string& s) { return Span{s.data(), s.size()}; }

// False when the file is there but does not read: written back, it would lose every other key.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
    std::string text;
    if (!velmora::ReadWholeFile(path.c_str(), text, kLimit * 4ll)) return velmora::GetFileSize(path.c_str()) < 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
    return true;
}

// Writers of this process take turns, each reading the file the last one left.
std::mutex g_writeLock;

}  // namespace

bool CIni::LookUp(const char* section, const char* key, std::string* value) const {
    std::string text;
    if (!velmora::ReadWholeFile(m_path.c_str(), text, kLimit * 4ll)) return false;
    return profile::LookUp(text, section, key, value);
}

BOOL CIni::WriteString(const char* section, const char* key, const char* value) {
    if (!section || !key) return FALSE;
    std::lock_guard<std::mutex> turn(g_writeLock);
    std::vector<std::string> lines;
    if (!ReadLines(m_path, &lines)) return FALSE;
    std::string entry = std::string(key) + "=" + (value ? value : "");
    int sectionLine = -1, end = static_cast<int>(lines.size());
    bool done = false;
    for (int i = 0; i < static_cast<int>(lines.size()) && !done; ++i) {
        Span name, k, v;
        if (IsSection(LineOf(lines[i]), &name)) {
            if (sectionLine >= 0) {
                end = i;
                break;
            }
            if (SameName(name, section)) sectionLine = i;
            continue;
        }
        if (sectionLine >= 0 && SplitPair(LineOf(lines[i]), &k, &v) && SameName(k, key)) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (sectionLine < 0) {
            lines.push_back(std::string("[") + section + "]");
            lines.push_back(entry);
        } else {
            // After the section's last non-blank line.
            int at = end;
            while (at > sectionLine + 1 && Trim(LineOf(lines[at - 1])).n == 0) --at;
            lines.insert(lines.begin() + at, entry);
        }
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return SaveFileReplacing(m_path, text.data(), text.size()) ? TRUE : FALSE;
}

#endif
