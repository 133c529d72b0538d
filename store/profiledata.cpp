/*
 * Keeps a list of colour schemes with a current index and answers one slot's colour, filling in
 * the built-in schemes when the list is empty. Writes and reads element counts in two bytes, with
 * an escape to four for large counts. Checks a count read from an archive against the length of
 * the file behind it. Provides a growable in-memory file with a position for archives to read and
 * write.
 */
#include "store/profiledata.h"

#include <algorithm>
#include <cstring>

// ---- CColorClassContainer ----

CColorClassContainer::CColorClassContainer() : m_nCurrent(0) {
    // A new container starts with one scheme of the traditional colours and current index 0.
    CColorClass traditional;
    SetTraditionalColors(traditional.m_aColorRef);
    Add(traditional);
}

CColorClassContainer::CColorClassContainer(const CColorClassContainer& other)
    : CSPArray<CColorClass>(other), m_nCurrent(other.m_nCurrent) {}

CColorClassContainer& CColorClassContainer::operator=(const CColorClassContainer& other) {
    CSPArray<CColorClass>::operator=(other);
    m_nCurrent = other.m_nCurrent;
    return *this;
}

void CColorClassContainer::SetBuiltInSchemes() {
    RemoveAll();
    m_nCurrent = 0;
    for (int i = 0; i < kColorSchemeCount; ++i) {
        CColorClass scheme;
        scheme.m_strName = kColorSchemeNames[i];
        SetSchemeColors(i, scheme.m_aColorRef);
        Add(scheme);
    }
}

COLORREF CColorClassContainer::GetColor(int slot) {
    if (GetSize() == 0) SetBuiltInSchemes();
    // A current index outside the list falls back to scheme 0.
    const int scheme = m_nCurrent >= 0 && m_nCurrent < GetSize() ? m_nCurrent : 0;
    if (scheme >= GetSize()) return 0xFFFFFF;
    const CColorRefContainer& colors = GetAt(scheme).m_aColorRef;
    if (slot < 0 || slot >= colors.GetSize()) return 0xFFFFFF;
    // A scheme's colours are 0x00BBGGRR: a byte above them is damage, which GDI would take for a
    // palette index and draw black.
    return colors[slot] & 0xFFFFFFu;
}

// ---- archive counts ----

void WriteArchiveCount(CSPArchive& ar, uint32_t count) {
    // Counts below 0xFFFF take two little-endian bytes, e.g. 300 gives 0x2C 0x01; 0xFFFF is the
    // escape marker, so it and larger counts follow it as a 32-bit int.
    if (count < 0xFFFF) {
        const BYTE b[2] = {BYTE(count), BYTE(count >> 8)};
        ar.Write(b, 2);
        return;
    }
    const BYTE b[2] = {0xFF, 0xFF};
    ar.Write(b, 2);
    ar.WriteInt(int32_t(count));
}

uint32_t ReadArchiveCount(CSPArchive& ar) {
    BYTE b[2] = {0, 0};
    ar.Read(b, 2);
    const uint32_t word = uint32_t(b[0]) | (uint32_t(b[1]) << 8);
    // Any word other than the marker is the count itself.
    if (word != 0xFFFF) return word;
    return uint32_t(ar.ReadInt());
}

long ArchiveFileLength(CSPArchive& ar) {
    CSPFile* file = ar.GetFile();
    // Bytes checked in memory before a save get the same bounds as the file read later.
    if (const CMemArchiveFile* mem = dynamic_cast<const CMemArchiveFile*>(file)) return long(mem->GetBytes().size());
    if (!file || !file->IsOpen()) return -1;
    return file->GetLength();
}

bool CountFits(int64_t count, int64_t minBytes, long fileLength, int64_t maxCount) {
    if (count < 0 || count > maxCount) return false;
    // An unknown length (-1) skips the byte check; otherwise 1000 records of at least 8 bytes need
    // a file of 8000 bytes or more.
    return fileLength < 0 || count * minBytes <= int64_t(fileLength);
}

// ---- CMemArchiveFile ----

long CMemArchiveFile::Seek(long offset, int origin) {
    // Origins 0, 1 and 2 count from the start, the position and the end; any other origin fails.
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_nPos) : origin == 2 ? int64_t(m_bytes.size()) : -1;
    int64_t to = base + offset;
    if (base < 0 || to < 0 || to > int64_t(m_bytes.size())) return -1;
    m_nPos = size_t(to);
    return long(to);
}

UINT CMemArchiveFile::Read(void* buffer, UINT count) {
    // A position at or past the end reads nothing.
    const size_t n = std::min<size_t>(count, m_bytes.size() - std::min(m_nPos, m_bytes.size()));
    if (n) std::memcpy(buffer, m_bytes.data() + m_nPos, n);
    m_nPos += n;
    return UINT(n);
}

UINT CMemArchiveFile::Write(const void* buffer, UINT count) {
    if (!count) return 0;
    // A position beyond the bytes is pulled back to their end, so a write leaves no gap.
    if (m_nPos > m_bytes.size()) m_nPos = m_bytes.size();
    const size_t end = m_nPos + count;
    if (end > m_bytes.size()) m_bytes.resize(end);
    std::memcpy(&m_bytes[m_nPos], buffer, count);
    m_nPos = end;
    return count;
}
