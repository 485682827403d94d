/*
 * Checks how an image becomes the 24-bit bitmap that is drawn on the page. Pack() copies the image
 * into padded rows, Header() describes them to Windows, and DrawPackedImage puts them on a device
 * context. The tests draw into memory pictures, so no printer is needed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/print/fake_printer.h"
#include "buffer.h"
#include "print/print_page.h"

namespace {

// The bytes of a row are rounded up to a multiple of four: 5 pixels are 15 bytes and take 16,
// while 4 pixels are exactly 12.
TEST(PackedRowStride, ThreeBytesAPixelRoundedUpToFour) {
    struct Case {
        int width;
        int64_t stride;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {8, 24}, {0, 0}, {100000, 300000}};
    for (const Case& c : cases) EXPECT_EQ(PackedRowStride(c.width), c.stride) << c.width;
}

TEST(PackedImage, CopiesRowsBottomUpInBlueGreenRedAndLeavesTheImage) {
    // These widths leave 3, 1, 0 and 1 bytes of padding, so rows with and without it are covered.
    for (const Pair<int> size : {Pair<int>{3, 2}, Pair<int>{1, 1}, Pair<int>{4, 3}, Pair<int>{5, 4}}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        Buffer image;
        ASSERT_TRUE(image.Alloc(size));
        FillPattern(image);
        const std::vector<uint32_t> before = Snapshot(image);

        PackedImage packed;
        ASSERT_TRUE(packed.Pack(image));
        EXPECT_EQ(Snapshot(image), before);
        ASSERT_EQ(packed.Width(), size.x);
        ASSERT_EQ(packed.Height(), size.y);
        const int64_t stride = packed.Stride();
        for (int row = 0; row < size.y; ++row) {
            const uint8_t* bytes = packed.Bits() + row * stride;
            // Row 0 holds the lowest line: with a height of 2 it is y = 1.
            const int y = size.y - 1 - row;
            for (int x = 0; x < size.x; ++x) {
                const uint32_t pixel = *image.At(x, y);
                EXPECT_EQ(bytes[3 * x], pixel & 0xFF) << x << ", " << y;
                EXPECT_EQ(bytes[3 * x + 1], (pixel >> 8) & 0xFF) << x << ", " << y;
                EXPECT_EQ(bytes[3 * x + 2], (pixel >> 16) & 0xFF) << x << ", " << y;
            }
            for (int64_t pad = 3 * int64_t(size.x); pad < stride; ++pad) EXPECT_EQ(bytes[pad], 0) << "padding";
        }
        const BITMAPINFOHEADER header = packed.Header();
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, size.x);
        // A positive height tells Windows that the rows run bottom up, in the order checked above.
        EXPECT_EQ(header.biHeight, size.y);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
        // Windows accepts a size of 0 for uncompressed BI_RGB bitmaps.
        EXPECT_EQ(header.biSizeImage, 0u);
    }
}

TEST(PackedImage, AnEmptyImageGivesNothing) {
    Buffer empty;
    PackedImage packed;
    EXPECT_FALSE(packed.Pack(empty));
    EXPECT_TRUE(packed.Empty());
    MemoryPicture sheet(8, 8);
    // Nothing drawn is reported as 0, and the sheet must stay blank.
    EXPECT_EQ(DrawPackedImage(sheet.Dc(), {0, 0, 8, 8}, packed), 0);
    EXPECT_EQ(sheet.InkIn(0, 8), 0);
}

TEST(DrawPackedImage, DrawsTheSourceColoursAtOneToOne) {
    Buffer image;
    ASSERT_TRUE(image.Alloc(Pair<int>{5, 3}));
    FillPattern(image);
    PackedImage packed;
    ASSERT_TRUE(packed.Pack(image));
    MemoryPicture sheet(12, 9);
    ASSERT_TRUE(sheet.Valid());
    const PrintArea area{4, 2, 5, 3};
    // The result is the number of lines drawn. The area is as large as the image, so nothing is
    // scaled and every pixel, inside and outside, can be compared exactly.
    EXPECT_EQ(DrawPackedImage(sheet.Dc(), area, packed), 3);
    for (int y = 0; y < sheet.Height(); ++y)
        for (int x = 0; x < sheet.Width(); ++x) {
            const bool inside = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
            const uint32_t expected = inside ? *image.At(x - area.x, y - area.y) & PixelTag::ColorMask : 0x00FFFFFFu;
            EXPECT_EQ(sheet.At(x, y), expected) << x << ", " << y;
        }
}

}  // namespace
