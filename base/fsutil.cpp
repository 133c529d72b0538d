#include "base/fsutil.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "base/log.h"
#include "base/platform.h"
#include "base/text.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#endif

namespace velmora {

#ifdef _WIN32
bool FolderExists(const char* path) {
    if (!path || !*path) return false;
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool FileExists(const char* path) {
    if (!path || !*path) return false;
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool CreateFolder(const char* path) {
    if (FolderExists(path)) return true;
    if (!path || !*path) return false;
    CreateDirectoryA(path, nullptr);
    return FolderExists(path);
}
int64_t GetFileSize(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &d)) return -1;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}
bool GetFileStamp(const char* path, FileStamp* out) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!path || !out || !GetFileAttributesExA(path, GetFileExInfoStandard, &d)) return false;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    out->size = (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    out->written = (int64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
    return true;
}
namespace {

// One rename; false with *held set when the failure is another program holding a file open for a
// moment (a sharing or lock violation, or access denied where no folder or read-only file is in
// the way, which never lets go). GetLastError stays the rename's.
bool MoveFileOnce(const char* from, const char* to, DWORD flags, bool* held) {
    *held = false;
    if (MoveFileExA(from, to, flags)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        *held = true;
    } else if (error == ERROR_ACCESS_DENIED) {
        const DWORD a = GetFileAttributesA(to);
        *held = a == INVALID_FILE_ATTRIBUTES || !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    }
    SetLastError(error);
    return false;
}

// Another program reading the file (a virus scanner, an indexer, a backup, a second look by the
// user) makes a rename fail while it holds the file open. It lets go within moments, so the rename
// is tried again before the caller hears of the failure.
bool MoveFileWaiting(const char* from, const char* to, DWORD flags) {
    HeldFileWait wait;
    for (bool held = false;;) {
        if (MoveFileOnce(from, to, flags, &held)) return true;
        const DWORD error = GetLastError();
        if (!held || !wait.Next()) return false;
        SetLastError(error);
    }
}

}  // namespace

bool HeldFileWait::Next() {
    const DWORD now = GetTickCount();
    if (!m_started) {
        m_started = true;
        m_start = now;
    }
    if (now - m_start >= 1000) return false;
    Sleep(m_pause);
    m_pause = m_pause < 64 ? m_pause * 2 : 100;
    return true;
}

bool ReplaceFileWith(const char* from, const char* to) {
    return MoveFileWaiting(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
bool ReplaceFileOnce(const char* from, const char* to, bool* held) {
    return MoveFileOnce(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, held);
}
bool MoveFileKeeping(const char* from, const char* to) { return MoveFileWaiting(from, to, MOVEFILE_WRITE_THROUGH); }
bool RemoveFile(const char* path) { return path && DeleteFileA(path) != 0; }
#else
bool FolderExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
bool FileExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
bool CreateFolder(const char* path) {
    if (FolderExists(path)) return true;
    if (!path || !*path) return false;
    mkdir(path, 0777);
    return FolderExists(path);
}
int64_t GetFileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}
bool GetFileStamp(const char* path, FileStamp* out) {
    struct stat st;
    if (!path || !out || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out->size = int64_t(st.st_size);
    out->written = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}
bool HeldFileWait::Next() { return false; }
bool ReplaceFileWith(const char* from, const char* to) { return std::rename(from, to) == 0; }
bool ReplaceFileOnce(const char* from, const char* to, bool* held) {
    *held = false;
    return std::rename(from, to) == 0;
}
bool RemoveFile(const char* path) { return path && unlink(path) == 0; }
#endif

namespace {

// One open file for ReadWholeFile. On Windows the handle itself gives the size: under Wine every
// call naming a path converts it again, and sector member files are read by the hundred.
class ReadHandle {
public:
    explicit ReadHandle(const char* path) {
#ifdef _WIN32
        m_h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
#else
        m_f = std::fopen(path, "rb");
#endif
    }
    bool IsOpen() const {
#ifdef _WIN32
        return m_h != INVALID_HANDLE_VALUE;
#else
        return m_f != nullptr;
#endif
    }
    ~ReadHandle() {
#ifdef _WIN32
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
#else
        if (m_f) std::fclose(m_f);
#endif
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;

    // -1 when the file did not open or is not a regular file.
    int64_t Size() const {
#ifdef _WIN32
        LARGE_INTEGER size;
        if (m_h == INVALID_HANDLE_VALUE || GetFileType(m_h) != FILE_TYPE_DISK || !GetFileSizeEx(m_h, &size)) return -1;
        return size.QuadPart;
#else
        struct stat st;
        if (!m_f || fstat(fileno(m_f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return int64_t(st.st_size);
#endif
    }
    // Bytes read, 0 at the end; false on a failed read.
    bool Read(char* to, size_t length, size_t* got) {
#ifdef _WIN32
        DWORD n = 0;
        const DWORD ask = length > 0x40000000 ? 0x40000000 : DWORD(length);
        const bool ok = ReadFile(m_h, to, ask, &n, nullptr) != 0;
        *got = n;
        return ok;
#else
        *got = std::fread(to, 1, length, m_f);
        return *got > 0 || !std::ferror(m_f);
#endif
    }

private:
#ifdef _WIN32
    HANDLE m_h = INVALID_HANDLE_VALUE;
#else
    FILE* m_f = nullptr;
#endif
};

}  // namespace

bool ReadWholeFile(const char* path, std::string& out, int64_t maxSize) {
    out.clear();
    if (!path || !*path) return false;
    ReadHandle f(path);
    int64_t size = f.Size();
    if (size < 0 || size > maxSize) return false;
    // Read to the end whatever the size said, so that a file changed meanwhile gives only the
    // bytes really read.
    std::string data;
    size_t got = 0;
    bool ok = true;
    try {
        data.resize(size_t(size) + 1);
        for (;;) {
            if (got == data.size()) {
                if (int64_t(data.size()) > maxSize) { ok = false; break; }
                data.resize(data.size() * 2);
            }
            size_t n = 0;
            ok = f.Read(&data[got], data.size() - got, &n);
            got += n;
            if (!ok || n == 0) break;
        }
    } catch (const std::exception&) {
        // Memory a 32-bit process cannot have fails the read, not the program.
        LogCaughtException("ReadWholeFile", path);
        ok = false;
    }
    if (!ok || int64_t(got) > maxSize) return false;
    data.resize(got);
    out.swap(data);
    return true;
}

bool ListFolder(const char* folder, std::vector<FolderEntry>& out) {
    if (!folder || !*folder) return false;
    std::string pattern(folder);
#ifdef _WIN32
    if (pattern.back() != '\\') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
        const bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out.push_back({fd.cFileName, isDir, isDir ? 0 : (int64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow});
    } while (FindNextFileA(h, &fd));
    FindClose(h);
#else
    DIR* d = opendir(folder);
    if (!d) return false;
    if (pattern.back() != '/') pattern += '/';
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (stat((pattern + e->d_name).c_str(), &st) != 0) continue;
        const bool isDir = S_ISDIR(st.st_mode);
        out.push_back({e->d_name, isDir, isDir ? 0 : int64_t(st.st_size)});
    }
    closedir(d);
#endif
    return true;
}

bool AppendFileBytes(const char* path, std::string& out, int64_t expected, int64_t maxSize) {
    if (!path || !*path || expected < 0 || expected > maxSize) return false;
    ReadHandle f(path);
    if (!f.IsOpen()) return false;
    const size_t start = out.size();
    bool ok = true;
    try {
        // One byte more than expected: a read that fills it tells of a file that grew.
        size_t want = size_t(expected) + 1, got = 0;
        out.resize(start + want);
        for (;;) {
            size_t n = 0;
            ok = f.Read(&out[start + got], want - got, &n);
            got += n;
            if (!ok || n == 0 || got < want) break;
            if (int64_t(want) > maxSize) { ok = false; break; }
            want *= 2;
            out.resize(start + want);
        }
        if (ok && int64_t(got) > maxSize) ok = false;
        out.resize(ok ? start + got : start);
    } catch (const std::exception&) {
        LogCaughtException("AppendFileBytes", path);
        out.resize(start);
        ok = false;
    }
    return ok;
}

std::string GetExecutableFolder() {
    char path[4096] = {0};
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path) - 1);
    if (n == 0 || n >= sizeof(path) - 1) return std::string(".\\");
#else
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return std::string("./");
    path[n] = 0;
#endif
    std::string s(path);
    // The last separator that starts a character (a GBK trail byte may be 0x5C).
    size_t cut = std::string::npos;
    for (size_t i = 0; i < s.size();) {
        size_t len = GbkCharLength(s.c_str() + i);
        if (len == 0) break;
        if (len == 1 && (s[i] == '\\' || s[i] == '/')) cut = i;
        i += len;
    }
    if (cut == std::string::npos) return std::string(1, '.') + kPathSep;
    return s.substr(0, cut + 1);
}

}  // namespace velmora
