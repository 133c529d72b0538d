// Small file-system calls the store needs: existence tests, folder creation and replacing a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

bool FolderExists(const char* path);
bool FileExists(const char* path);
// True when the folder exists afterwards.
bool CreateFolder(const char* path);
// Size of a regular file, -1 when it is missing.
int64_t GetFileSize(const char* path);
// A regular file's size and last write time (in the system's own unit): a file replaced or
// written again has another stamp.
struct FileStamp {
    int64_t size = -1, written = 0;
    bool operator==(const FileStamp& o) const { return size == o.size && written == o.written; }
};
// False when the file is missing or not a regular file.
bool GetFileStamp(const char* path, FileStamp* out);
// Renames from over to, replacing an existing file in one step. A file that another program holds
// open for a moment is waited for (up to a second) on Windows.
bool ReplaceFileWith(const char* from, const char* to);
// One try of it: false, with held set, when another program holds a file open for a moment and a
// later try may succeed. A caller holding a lock that others wait for lets it go between tries.
bool ReplaceFileOnce(const char* from, const char* to, bool* held);
// The waits between tries at a file another program holds (Windows; elsewhere none): pauses of
// 2 ms growing to 100 ms, a second in all from the first wait.
class HeldFileWait {
public:
    // Waits the next pause; false, without waiting, once the second has passed.
    bool Next();

private:
    bool m_started = false;
    unsigned long m_start = 0;
    unsigned long m_pause = 2;
};
#ifdef _WIN32
// The same rename never replacing a file at to: false, with GetLastError's ERROR_ALREADY_EXISTS or
// ERROR_FILE_EXISTS, when there is one.
bool MoveFileKeeping(const char* from, const char* to);
#endif
bool RemoveFile(const char* path);
// Reads a whole regular file of at most maxSize bytes; false (out empty) when it does not open,
// is larger or a read fails.
bool ReadWholeFile(const char* path, std::string& out, int64_t maxSize);

// One entry of a folder: its name, whether it is a folder, and a file's size as the listing gave it.
struct FolderEntry {
    std::string name;
    bool folder;
    int64_t size;
};
// Every entry of the folder but "." and "..", from one pass over it; false when it does not list.
bool ListFolder(const char* folder, std::vector<FolderEntry>& out);
// Appends the file's bytes to out with one read when the file is the size a listing gave it
// (expected), reading on when it grew; false (out as it was) when it does not open, a read fails
// or it holds more than maxSize bytes.
bool AppendFileBytes(const char* path, std::string& out, int64_t expected, int64_t maxSize);

// The running program's folder with its trailing separator (".\\" or "./" when unknown). GBK
// paths are cut at the last separator that is a whole character.
std::string GetExecutableFolder();

}  // namespace velmora
