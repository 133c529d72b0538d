#include <gtest/gtest.h>

#include <string>

#include "base/filereader.h"
#include "base/fsutil.h"
#include "file_fixture.h"

namespace {

using FileReaderTest = ScratchFiles;

// The stamp of the open file is the one its path gives: the store's readers and the panel's
// look at a stock's files remember verdicts under it.
TEST_F(FileReaderTest, StampAndBytesOfTheOpenFile) {
    const std::string path = Path("reader.bin");
    const std::string bytes(70000, 'x');
    Put(path, bytes);
    velmora::FileReader f(path.c_str());
    ASSERT_TRUE(f.IsOpen());
    velmora::FileStamp opened, named;
    ASSERT_TRUE(f.Stamp(&opened));
    ASSERT_TRUE(velmora::GetFileStamp(path.c_str(), &named));
    EXPECT_TRUE(opened == named);
    EXPECT_EQ(opened.size, int64_t(bytes.size()));
    EXPECT_EQ(f.Size(), int64_t(bytes.size()));
    std::string got(bytes.size() + 10, '\0');
    size_t n = 0, total = 0;
    while (f.Read(&got[total], got.size() - total, &n) && n > 0) total += n;
    EXPECT_EQ(got.substr(0, total), bytes);
    EXPECT_TRUE(f.Read(&got[0], got.size(), &n));
    EXPECT_EQ(n, 0u) << "at the end";
}

TEST_F(FileReaderTest, MissingFileOrFolderGivesNoStamp) {
    for (const std::string& path : {Path("missing.bin"), testing::TempDir(), std::string()}) {
        velmora::FileReader f(path.c_str());
        velmora::FileStamp stamp;
        EXPECT_FALSE(f.IsOpen() && f.Stamp(&stamp)) << path;
        EXPECT_EQ(f.Size(), -1) << path;
    }
}

}  // namespace
