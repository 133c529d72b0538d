/*
 * Saves a file by writing a uniquely named temporary beside it, flushing it to disk, and renaming
 * it over the target. TemporaryName and IsTemporaryName share one name pattern, which lets
 * RemoveLeftoverTemporaries find and delete temporaries that a killed process left behind. A
 * damaged file is kept under "<path>.bad", ".bad2" and so on, either by moving it (SetAsideAsBad)
 * or by copying its bytes (CopyAsideAsBad). BadCopyName builds these names and IsSetAsideName
 * recognises them.
 */
#include "base/savefile.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <vector>

#include "base/fsutil.h"
#include "base/platform.h"
#include "base/text.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Shared by all threads; fetch_add gives each call its own number.
std::atomic<unsigned> g_serial{0};

// Unique per process and call, so two threads saving the same target never share a temporary.
std::string TemporaryName(const std::string& path) {
#ifdef _WIN32
    unsigned long pid = GetCurrentProcessId();
#else
    unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    // Example: path "a.day", process 0x1f4 and serial 3 give "a.day.1f4-3.tmp".
    return StringPrintf("%s.%lx-%x.tmp", path.c_str(), pid, g_serial.fetch_add(1));
}

// "<target>.<hex>-<hex>.tmp"
bool IsTemporaryName(const std::string& name) {
    const size_t n = name.size();
    // Works back from ".tmp" to the previous dot. The part between must be hex digits, one dash
    // and more hex digits, non-empty on each side, and something must come before the dot.
    // "a.day.1f4-3.tmp" passes; ".1f4-3.tmp" and "a.1f4-.tmp" do not.
    if (n < 8 || name.compare(n - 4, 4, ".tmp") != 0) return false;
    size_t dot = name.rfind('.', n - 5);
    if (dot == std::string::npos || dot == 0) return false;
    std::string mid = name.substr(dot + 1, n - 4 - dot - 1);
    size_t dash = mid.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == mid.size()) return false;
    for (size_t i = 0; i < mid.size(); ++i)
        if (i != dash && !std::isxdigit(static_cast<unsigned char>(mid[i]))) return false;
    return true;
}

// Far more copies than anyone keeps; past them the file stays where it is.
const int kMostBadCopies = 1000;

// The n-th name (from 1) a damaged file is kept under beside its own: ".bad", ".bad2", ...
std::string BadCopyName(const std::string& path, int n) {
    return path + ".bad" + (n > 1 ? std::to_string(n) : std::string());
}

}  // namespace

std::string TemporaryFileFor(const std::string& path) { return TemporaryName(path); }

bool CopyAsideAsBad(const std::string& path, const std::string& bytes, std::string* aside) {
    // Names are tried in order: ".bad", ".bad2", and so on. A folder under a name is skipped, a
    // file with the same bytes ends the search as already kept, and a file with other bytes is
    // skipped.
    for (int n = 1; n <= kMostBadCopies; ++n) {
        const std::string name = BadCopyName(path, n);
        if (velmora::FolderExists(name.c_str())) continue;
        if (velmora::FileExists(name.c_str())) {
            // Kept already: a file that stays unreadable is copied once, not at every write.
            std::string kept;
            // Reading at most one byte more than bytes holds means a larger copy fails the read
            // and counts as different without being read whole.
            if (velmora::ReadWholeFile(name.c_str(), kept, int64_t(bytes.size()) + 1) && kept == bytes) {
                if (aside) *aside = name;
                return true;
            }
            continue;
        }
        std::string temp;
        // The copy is written under a temporary name first, so the .bad name never holds a partial
        // copy.
        if (!WriteTemporaryFor(name, bytes.data(), bytes.size(), &temp)) return false;
#ifdef _WIN32
        // Without MOVEFILE_REPLACE_EXISTING: a copy that appeared meanwhile is not replaced.
        if (!velmora::MoveFileKeeping(temp.c_str(), name.c_str())) {
            const DWORD error = GetLastError();
            velmora::RemoveFile(temp.c_str());
            // Another writer took this name between the check and the move, so the next number is
            // tried.
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
            return false;
        }
#else
        // On other systems the move is ReplaceFileWith, and its failure ends the search instead of
        // trying the next name.
        if (!velmora::ReplaceFileWith(temp.c_str(), name.c_str())) {
            velmora::RemoveFile(temp.c_str());
            return false;
        }
#endif
        if (aside) *aside = name;
        return true;
    }
    return false;
}

bool SetAsideAsBad(const std::string& path, std::string* aside) {
    // A missing file is reported as failure, with nothing moved.
    if (!velmora::FileExists(path.c_str())) return false;
    for (int n = 1; n <= kMostBadCopies; ++n) {
        const std::string name = BadCopyName(path, n);
        // Unlike CopyAsideAsBad, any existing file under a name is passed over without comparing
        // bytes, so each successful call takes a new name.
        if (velmora::FileExists(name.c_str()) || velmora::FolderExists(name.c_str())) continue;
#ifdef _WIN32
        // Without MOVEFILE_REPLACE_EXISTING: a copy that appeared meanwhile is not replaced.
        if (!velmora::MoveFileKeeping(path.c_str(), name.c_str())) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
            return false;
        }
#else
        if (!velmora::ReplaceFileWith(path.c_str(), name.c_str())) return false;
#endif
        if (aside) *aside = name;
        return true;
    }
    return false;
}

bool IsSetAsideName(const std::string& name) {
    // Only the last ".bad" counts, and it may be followed by nothing or by digits: "x.day.bad2"
    // passes, while "x.day.bad2a" and ".bad" alone do not.
    const size_t at = name.rfind(".bad");
    if (at == std::string::npos || at == 0) return false;
    for (size_t i = at + 4; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

namespace {

// folder ends in a separator (a GBK name's last byte may look like one, so it is never tested).
int SweepTemporaries(const std::string& folder) {
    int removed = 0;
    std::vector<std::string> names;
    // Files and subfolders are listed in separate passes; the recursion below descends into every
    // subfolder, to any depth.
    ListDirectory(folder.c_str(), names, kListFiles);
    for (const std::string& name : names)
        if (IsTemporaryName(name) && velmora::RemoveFile((folder + name).c_str())) ++removed;
    names.clear();
    // A folder that cannot be listed yields no names, so it adds nothing instead of failing the
    // sweep.
    ListDirectory(folder.c_str(), names, kListFolders);
    for (const std::string& name : names) removed += SweepTemporaries(folder + name + velmora::kPathSep);
    return removed;
}

}  // namespace

int RemoveLeftoverTemporaries(const std::string& folder) {
    // An empty folder name sweeps nothing, rather than the bare separator that folder + kPathSep
    // would give.
    return folder.empty() ? 0 : SweepTemporaries(folder + velmora::kPathSep);
}

bool WriteTemporaryFor(const std::string& path, const void* data, size_t size, std::string* written) {
    // A null data pointer is accepted only when size is 0.
    if (path.empty() || (size > 0 && !data)) return false;
    std::string temp = TemporaryName(path);
#ifdef _WIN32
    // Share mode 0 keeps other openers out while the temporary is written; CREATE_ALWAYS replaces
    // any file already under that name.
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (ok && left > 0) {
        // Writes go in pieces of at most 0x100000 bytes (1 MiB) so each length fits WriteFile's
        // DWORD; a short write ends the loop as a failure.
        DWORD piece = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
        DWORD written = 0;
        ok = WriteFile(h, p, piece, &written, nullptr) && written == piece;
        p += piece;
        left -= piece;
    }
    // The bytes are flushed to disk before the file is handed on for renaming, and a failed flush
    // or close counts as a failed write.
    if (ok) ok = FlushFileBuffers(h) != 0;
    if (!CloseHandle(h)) ok = false;
#else
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fflush(f) != 0) ok = false;
    // fflush only empties the C library's buffer; fsync then asks the system to put the bytes on
    // disk.
    if (ok && fsync(fileno(f)) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
#endif
    // Any failure removes the partial temporary, so none is left behind.
    if (!ok) {
        velmora::RemoveFile(temp.c_str());
        return false;
    }
    if (written) *written = temp;
    return true;
}

bool SaveFileReplacing(const std::string& path, const void* data, size_t size) {
    std::string temp;
    if (!WriteTemporaryFor(path, data, size, &temp)) return false;
    // ReplaceFileWith waits for a briefly held target on Windows. If it still fails, the temporary
    // is removed and the target stays as it was.
    if (velmora::ReplaceFileWith(temp.c_str(), path.c_str())) return true;
    velmora::RemoveFile(temp.c_str());
    return false;
}
