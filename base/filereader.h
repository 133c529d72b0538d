// A file open for reading, whose size and stamp come from the open file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/fsutil.h"

namespace velmora {

// A file open for reading. Its size and stamp come from the open file: under Wine every call
// naming a path converts the path again.
class FileReader {
public:
    explicit FileReader(const char* path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    bool IsOpen() const;
    // -1 when the file did not open or is not a regular file.
    int64_t Size() const;
    // False when the file did not open or is not a regular file.
    bool Stamp(FileStamp* out) const;
    // Bytes read, 0 at the end; false on a failed read.
    bool Read(char* to, size_t length, size_t* got);

private:
#ifdef _WIN32
    void* m_h;
#else
    std::FILE* m_f;
#endif
};

}  // namespace velmora
