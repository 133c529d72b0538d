/*
 * Wraps one file opened for reading, a Windows handle or a stdio stream depending on the platform,
 * and takes its size and stamp from the open file rather than from the path. A failed open leaves
 * the handle invalid or null, and every method checks for that.
 */
#include "base/filereader.h"

#include "base/platform.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velmora {

#ifdef _WIN32
FileReader::FileReader(const char* path) {
    // The sharing flags let other programs read, write or delete the file while it is open here; a
    // null or empty path is never opened.
    m_h = path && *path ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                        : INVALID_HANDLE_VALUE;
}
FileReader::~FileReader() {
    if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
}
bool FileReader::IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
int64_t FileReader::Size() const {
    LARGE_INTEGER size;
    // GetFileType turns away pipes and devices, so only disk files report a size.
    if (m_h == INVALID_HANDLE_VALUE || GetFileType(m_h) != FILE_TYPE_DISK || !GetFileSizeEx(m_h, &size)) return -1;
    return size.QuadPart;
}
bool FileReader::Stamp(FileStamp* out) const {
    // Size and write time on their own: GetFileInformationByHandle also asks for the volume's
    // serial number, which costs Wine several times the whole read.
    LARGE_INTEGER size;
    FILETIME written;
    if (!out || m_h == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_h, &size) ||
        !GetFileTime(m_h, nullptr, nullptr, &written))
        return false;
    out->size = size.QuadPart;
    // The units differ by platform: 100-nanosecond FILETIME intervals here, nanoseconds on POSIX.
    out->written = (int64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return true;
}
bool FileReader::Read(char* to, size_t length, size_t* got) {
    DWORD n = 0;
    // One ReadFile asks for at most 0x40000000 bytes, so a larger request comes back short.
    const DWORD ask = length > 0x40000000 ? 0x40000000 : DWORD(length);
    const bool ok = m_h != INVALID_HANDLE_VALUE && ReadFile(m_h, to, ask, &n, nullptr) != 0;
    *got = n;
    return ok;
}
#else
FileReader::FileReader(const char* path) : m_f(path && *path ? std::fopen(path, "rb") : nullptr) {}
FileReader::~FileReader() {
    if (m_f) std::fclose(m_f);
}
bool FileReader::IsOpen() const { return m_f != nullptr; }
int64_t FileReader::Size() const {
    struct stat st;
    if (!m_f || fstat(fileno(m_f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}
bool FileReader::Stamp(FileStamp* out) const {
    struct stat st;
    if (!out || !m_f || fstat(fileno(m_f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out->size = int64_t(st.st_size);
    out->written = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}
bool FileReader::Read(char* to, size_t length, size_t* got) {
    *got = m_f ? std::fread(to, 1, length, m_f) : 0;
    // A short fread without a stream error means the end of the file, not a failure.
    return m_f && (*got > 0 || !std::ferror(m_f));
}
#endif

}  // namespace velmora
