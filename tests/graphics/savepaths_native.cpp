// A disk that fills up during a real save: the file-size limit of the process
// makes the write fail part-way, as a full disk does.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "fake_formats.h"
#include "gfxfile.h"
#include "tempfolder.h"

namespace {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_;
    void (*previous_)(int);
};

TEST(SavePathsNative, FullDiskDuringSaveKeepsTheOldFile) {
    TempFolder folder;
    const std::string target = folder.File("big.qxa");
    const auto old = FakeFile("QXA1", 3, 3, 77);
    TempFolder::Write(target, old);
    Buffer image;
    ASSERT_TRUE(image.Alloc({300, 200}));
    for (int i = 0; i < 300 * 200; ++i) image.pixels[i] = uint32_t(i);
    {
        FileSizeLimit limit(10000);
        EXPECT_THROW(GFXFile::Save(image, target, nullptr, nullptr), EWriteError);
    }
    EXPECT_EQ(TempFolder::Read(target), old);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"big.qxa"});
}

}  // namespace
