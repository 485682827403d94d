// File names are UTF-8 throughout the library: a name outside ASCII reaches
// the file system unchanged, on Windows as natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfxfile.h"
#include "tempfolder.h"

namespace {

const char* const kNames[] = {
    "Gr\xC3\xBC\xC3\x9F" "e_\xE7\x94\xBB\xE5\x83\x8F.bmp",  // two- and three-byte characters
    "\xF0\x9F\x8E\xA8 palette.png",                          // a character outside the basic plane
};

TEST(FileNames, ImagesSaveAndLoadUnderNamesOutsideAscii) {
    Buffer image;
    ASSERT_TRUE(image.Alloc({5, 3}));
    for (int i = 0; i < 15; ++i) image.pixels[i] = uint32_t(i) * 0x00111111u % 0x01000000u;
    for (const char* leaf : kNames) {
        SCOPED_TRACE(leaf);
        TempFolder folder;
        const std::string name = folder.File(leaf);
        ASSERT_TRUE(GFXFile::Save(image, name, nullptr, nullptr));
        // The entry carries exactly the name asked for, not a converted one.
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{leaf});

        GFXFileDesc desc;
        ASSERT_TRUE(GFXFile::Test(name, &desc));
        EXPECT_EQ(desc.width, 5);
        EXPECT_EQ(desc.height, 3);
        Buffer loaded;
        ASSERT_TRUE(GFXFile::Load(loaded, name, nullptr, 0, nullptr));
        ASSERT_EQ(loaded.Width(), 5);
        ASSERT_EQ(loaded.Height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(*loaded.At(x, y) & 0x00FFFFFFu, *image.At(x, y)) << x << "," << y;
    }
}

}  // namespace
