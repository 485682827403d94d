// Saving never destroys the old file: cancelled, failed and successful saves
// over an existing file.
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_formats.h"
#include "gfxfile.h"
#include "safefile.h"
#include "tempfolder.h"

namespace {

// A test sets this before it saves or loads; StopStep then answers false, which asks the running
// operation to stop. SetUp clears it again.
bool g_stop = false;
bool StopStep(int) { return !g_stop; }
int g_ends = 0;
void CountEnd() { ++g_ends; }

// Takes `room` bytes, then reports the medium full.
class FullDiskStream : public TMemoryStream {
public:
    explicit FullDiskStream(int64_t room) : room_(room) {}
    int64_t Write(const void* buffer, int64_t count) override {
        // A write that does not fit is cut, not refused: with room 5, a write of 12 bytes stores 5
        // and returns 5, and the next one returns 0. The caller has to notice the short count.
        const int64_t n = count < room_ ? count : room_;
        room_ -= n;
        return TMemoryStream::Write(buffer, n);
    }

private:
    int64_t room_;
};

class SavePaths : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before SetProgFunc overwrites them, and in the order of the fields of Set, so that
        // TearDown can hand the same three back.
        saved_ = {GFXFile::PrStart, GFXFile::PrStep, GFXFile::PrEnd};
        GFXFile::SetProgFunc(nullptr, &StopStep, &CountEnd);
        g_stop = false;
        g_ends = 0;
        target_ = folder_.File("picture.qxa");
        old_ = FakeFile("QXA1", 2, 2, 1234);
        TempFolder::Write(target_, old_);
        ASSERT_TRUE(image_.Alloc({40, 30}));
        for (int i = 0; i < 40 * 30; ++i) image_.pixels[i] = uint32_t(i);
    }
    void TearDown() override {
        // ReadOnlyTargetRefused takes the write permission away; it is given back here, while
        // folder_ still exists. The error_code form does not throw on a file system error.
        std::error_code ec;
        std::filesystem::permissions(std::filesystem::path(std::u8string(target_.begin(), target_.end())),
                                     std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        GFXFile::SetProgFunc(saved_.start, saved_.step, saved_.end);
    }
    void ExpectOldFileOnly() {
        EXPECT_EQ(TempFolder::Read(target_), old_);
        // The listing also catches a temporary file left beside the target, which comparing bytes
        // would miss.
        EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"picture.qxa"});
    }

    TempFolder folder_;
    std::string target_;
    std::vector<uint8_t> old_;
    Buffer image_;

private:
    struct Set {
        GFXFile::TProgStart start;
        GFXFile::TProgStep step;
        GFXFile::TProgEnd end;
    } saved_;
};

TEST_F(SavePaths, SuccessReplacesTheOldFile) {
    ASSERT_TRUE(GFXFile::Save(image_, target_, nullptr, nullptr));
    const auto now = TempFolder::Read(target_);
    // Four bytes for each pixel and 12 besides: 4800 + 12 = 4812.
    EXPECT_EQ(now.size(), 12u + 40 * 30 * 4);
    EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"picture.qxa"});
    Buffer back;
    ASSERT_TRUE(GFXFile::Load(back, target_, nullptr, 0, nullptr));
    for (int i = 0; i < 40 * 30; ++i) ASSERT_EQ(back.pixels[i], image_.pixels[i]);
    // One for the save and one for the load.
    EXPECT_EQ(g_ends, 2);
}

TEST_F(SavePaths, CancelledSaveKeepsTheOldFile) {
    g_stop = true;
    EXPECT_FALSE(GFXFile::Save(image_, target_, nullptr, nullptr));
    ExpectOldFileOnly();
    EXPECT_EQ(g_ends, 1);
}

TEST_F(SavePaths, CodecFailureKeepsTheOldFile) {
    Buffer odd;
    ASSERT_TRUE(odd.Alloc({FakeFormat::FailingWidth, 2}));
    EXPECT_THROW(GFXFile::Save(odd, target_, nullptr, nullptr), EInvalidImage);
    ExpectOldFileOnly();
    EXPECT_EQ(g_ends, 1) << "PrEnd after an exception";
}

TEST_F(SavePaths, ReadOnlyTargetRefused) {
    namespace fs = std::filesystem;
    // On POSIX a rename asks for write permission on the folder, not on the file it replaces, so
    // the refusal has to come from looking at the target itself.
    fs::permissions(fs::path(std::u8string(target_.begin(), target_.end())),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(GFXFile::Save(image_, target_, nullptr, nullptr), EFCreateError);
    ExpectOldFileOnly();
}

TEST_F(SavePaths, MissingFolderRefused) {
    EXPECT_THROW(GFXFile::Save(image_, folder_.File("no such folder/p.qxa"), nullptr, nullptr), EFCreateError);
    ExpectOldFileOnly();
}

TEST_F(SavePaths, FullDiskReportedNotSaved) {
    // A whole file takes 4812 bytes, so each room is too small: 5 ends within the first 12 bytes,
    // 12 just after them, 100 among the pixels, and 4800 falls 12 short.
    for (int64_t room : {0, 5, 12, 100, 40 * 30 * 4}) {
        FullDiskStream stream(room);
        stream.name = "full.qxa";
        g_ends = 0;
        EXPECT_THROW(GFXFile::SaveStream(image_, &stream, nullptr, nullptr), EWriteError) << room;
        EXPECT_EQ(g_ends, 1);
    }
    // The same through the safe file: the old file survives a write that fails.
    {
        // Leaving the block without Commit throws the new bytes away: the second entry counted
        // here is gone by the check below.
        SafeSaveFile file(target_);
        EXPECT_EQ(file.Stream()->name, target_);
        file.Stream()->WriteBuffer("partial", 7);
        EXPECT_EQ(folder_.Entries().size(), 2u);
    }
    ExpectOldFileOnly();
}

TEST_F(SavePaths, SafeFileCommit) {
    {
        SafeSaveFile file(target_);
        file.Stream()->WriteBuffer("new data", 8);
        EXPECT_EQ(TempFolder::Read(target_), old_) << "untouched until the commit";
        file.Commit();
    }
    const auto now = TempFolder::Read(target_);
    EXPECT_EQ(std::string(now.begin(), now.end()), "new data");
    EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"picture.qxa"});
    // A new file in the same way.
    const std::string fresh = folder_.File("fresh.bin");
    {
        // There is no old file under this name, so Commit has to create the target, not replace
        // it.
        SafeSaveFile file(fresh);
        file.Stream()->WriteBuffer("x", 1);
        file.Commit();
    }
    EXPECT_EQ(TempFolder::Read(fresh), std::vector<uint8_t>{'x'});
}

}  // namespace
