/*
 * Runs the Crop2 command on small generated pictures and compares the result pixel by pixel. Each
 * test makes a picture, usually tags a patterned selection in it, takes a copy of the pixels where
 * the source must stay as it was, and then clicks the command. The outcome is read from the shared
 * globals ActiveImage, ActiveImageForm and ImageFormCount, since a successful crop opens a new
 * window and makes it the active one. A source reference must therefore be taken before the click.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/shell/shell_command_fixture.h"
#include "types.h"
#include "document/udbuffer.h"
#include "windows/image_form.h"

namespace {

constexpr uint32_t kBackground = 0x123456;

class Crop : public ShellCommandTest {
protected:
    void SetUp() override {
        ShellCommandTest::SetUp();
        form->BackCol->SetColor(ColorOfPixel(kBackground));
    }
    // A picture whose every pixel differs, one pixel marked transparent.
    UDBuffer& NewPicture(int w, int h) {
        NewImageWindow(w, h, "");
        UDBuffer& doc = *ActiveImage;
        // The pixel at (5, 4) becomes 0x050480. Bit 0x80 is set in each pixel and clear in
        // kBackground, whose low byte is 0x56, so a copied pixel can't be mistaken for a filled
        // one.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *doc.At(x, y) = uint32_t(x) << 16 | uint32_t(y) << 8 | 0x80;
        *doc.At(7, 6) |= PixelTag::Transparent;
        doc.changes = 1;
        return doc;
    }
    // Selects the pixels of the box for which x + y is not a multiple of 3.
    static bool Chosen(int x, int y) { return (x + y) % 3 != 0; }
    static void Select(UDBuffer& doc, Rect box) {
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                if (Chosen(x, y)) *doc.At(x, y) |= PixelTag::Selected;
        // The box edges are inclusive, as in the loops above. The bounds are set before
        // TraceSelection is called to build the outline.
        doc.selLeft = box.left, doc.selTop = box.top, doc.selRight = box.right, doc.selBottom = box.bottom;
        TraceSelection(doc, false);
        ASSERT_NE(doc.outline, nullptr);
    }
    static std::vector<uint32_t> Pixels(const Buffer& b) {
        std::vector<uint32_t> v;
        // Copies row by row through At, so it relies on pixels being adjacent within a row but not
        // on one row following another in memory.
        for (int y = 0; y < b.Height(); ++y) v.insert(v.end(), b.At(0, y), b.At(0, y) + b.Width());
        return v;
    }
};

TEST_F(Crop, KeepsTheSelectedPixelsOfTheBoxAndFillsTheRestWithTheBackground) {
    UDBuffer& source = NewPicture(40, 30);
    const Rect box{5, 4, 14, 23};  // 10 x 20
    Select(source, box);
    // Taken after Select, so the copy carries the Selected tags that the comparison below has to
    // mask out.
    const std::vector<uint32_t> before = Pixels(source);
    TImageForm* sourceForm = ActiveImageForm;
    Click("Crop2");
    ASSERT_EQ(ImageFormCount, 2);
    ASSERT_NE(ActiveImageForm, sourceForm);
    UDBuffer& crop = *ActiveImage;
    ASSERT_EQ(crop.Width(), 10);
    ASSERT_EQ(crop.Height(), 20);
    EXPECT_EQ(crop.changes, 1);
    EXPECT_EQ(crop.outline, nullptr) << "the new image has no selection";
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) {
            const int sx = x + box.left, sy = y + box.top;
            // Crop pixel (0, 0) is source (5, 4): the sum 9 is a multiple of 3, so background is
            // wanted. Crop pixel (1, 0) is source (6, 4): the sum is 10, so 0x060480 is wanted,
            // without its Selected tag. The 40 is the source's width.
            const uint32_t want = Chosen(sx, sy) ? before[size_t(sy) * 40 + sx] & ~PixelTag::Selected : kBackground;
            ASSERT_EQ(*crop.At(x, y), want) << x << "," << y;
        }
    // Crop (2, 2) is source (7, 6), the pixel NewPicture marks; 7 + 6 = 13, so it belongs to the
    // selection.
    EXPECT_NE(*crop.At(2, 2) & PixelTag::Transparent, 0u) << "other tag bits come along";
    EXPECT_EQ(Pixels(source), before) << "the source is untouched";
}

TEST_F(Crop, OfTheUntouchedStartUpWindowGivesTheBackgroundOnly) {
    UDBuffer& source = NewPicture(20, 20);
    source.changes = 0;
    // With no changes and this flag set, even the selected pixels come out as background. The size
    // still follows the box: 9 - 2 + 1 = 8 by 6 - 3 + 1 = 4.
    source.startupBlank = 1;
    Select(source, Rect{2, 3, 9, 6});
    Click("Crop2");
    ASSERT_EQ(ImageFormCount, 2);
    UDBuffer& crop = *ActiveImage;
    ASSERT_EQ(crop.Width(), 8);
    ASSERT_EQ(crop.Height(), 4);
    for (uint32_t p : Pixels(crop)) ASSERT_EQ(p, kBackground);
}

TEST_F(Crop, WithoutASelectionDoesNothing) {
    UDBuffer& source = NewPicture(12, 12);
    const std::vector<uint32_t> before = Pixels(source);
    Click("Crop2");
    EXPECT_EQ(ImageFormCount, 1);
    EXPECT_EQ(Pixels(source), before);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Crop, AtTheWindowLimitReportsAndChangesNothing) {
    UDBuffer& source = NewPicture(16, 16);
    Select(source, Rect{1, 1, 10, 12});
    TImageForm* sourceForm = ActiveImageForm;
    while (ImageFormCount < kMaxImageForms) NewImageWindow(2, 2, "");
    // The windows just opened took over as the active image, so the source has to be activated
    // again before the command can act on it.
    ActivateImage(0);
    ASSERT_EQ(ActiveImageForm, sourceForm);
    const std::vector<uint32_t> before = Pixels(source);
    const int changes = source.changes;
    Click("Crop2");
    EXPECT_EQ(ImageFormCount, kMaxImageForms);
    EXPECT_EQ(ActiveImageForm, sourceForm);
    EXPECT_EQ(Pixels(source), before);
    EXPECT_EQ(source.changes, changes);
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("NoMem")});
}

}  // namespace
