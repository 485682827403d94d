// A palette save of a picture with holes, in the program's own save dialog:
// the file holds the colours of the depth chosen plus the holes' entry, one
// depth deeper where the format has one, read back by ImageMagick pixel by
// pixel.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/files/imagemagick_pictures.h"
#include "app/files/save_dialog_fixture.h"
#include "app/files/unix_command.h"
#include "radio_button.h"
#include "windows/image_forms.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Black and white squares on a transparent ground.
const std::vector<DrawnSquare> kBlackAndWhite = {
    {{4, 4, 27, 40}, "black", 0x000000, 255},
    {{34, 8, 59, 30}, "white", 0xFFFFFF, 255},
};

// A ramp of many colours with holes scattered through it.
std::string RampCommand() {
    return "-size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
           " xc: -sparse-color bilinear '0,0 red " + std::to_string(kWidth - 1) + ",0 blue 0," +
           std::to_string(kHeight - 1) + " lime " + std::to_string(kWidth - 1) + "," + std::to_string(kHeight - 1) +
           " white' -alpha set -channel A -fx '(i+2*j)%5==0 ? 0 : 1' +channel";
}

// The written file's palette as ImageMagick reads it: a PNG's "<colour type>
// <bit depth>", a GIF's number of colour map entries.
std::string PaletteOf(const UnixFolder& dir, const std::string& name, bool png) {
    const std::string command =
        png ? "identify -format '%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig]' " + dir.Unix(name)
            : "identify -verbose " + dir.Unix(name) + " | sed -n 's/^ *Colormap entries: //p' | tr -d '\\n'";
    if (RunUnix(command + " >" + dir.Unix(name + ".palette")) != 0) return "unreadable";
    return ReadBytes(dir.Windows(name + ".palette"));
}

using PaletteSaveHoles = SaveDialogTest;

TEST_F(PaletteSaveHoles, TheColoursOfTheDepthComeBesideTheHolesEntry) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    ASSERT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, kBlackAndWhite) + " PNG32:" + dir.Unix("bw.png")), 0);
    ASSERT_EQ(RunUnix("convert " + RampCommand() + " PNG32:" + dir.Unix("ramp.png")), 0);
    struct Case {
        const char* what;
        const char* source;
        const char* target;
        int depth;  // the button chosen
        bool dither;
        size_t opaque;        // the opaque colours in the file
        bool exact;           // every opaque pixel as it was
        const char* palette;  // as ImageMagick reads it
    } cases[] = {
        {"black and white, monochrome GIF", "bw.png", "bw.gif", MCRB, false, 2, true, "4"},
        {"black and white, monochrome PNG", "bw.png", "bw1.png", MCRB, false, 2, true, "3 2"},
        {"a ramp, monochrome GIF dithered", "ramp.png", "mono.gif", MCRB, true, 2, false, "4"},
        {"a ramp, monochrome PNG dithered", "ramp.png", "mono.png", MCRB, true, 2, false, "3 2"},
        {"a ramp, 16 colours GIF", "ramp.png", "16.gif", B4RB, false, 16, false, "32"},
        {"a ramp, 16 colours PNG dithered", "ramp.png", "16.png", B4RB, true, 16, false, "3 8"},
        // No deeper palette: the holes take one of the 256 entries.
        {"a ramp, 256 colours GIF", "ramp.png", "256.gif", B8RB, false, 255, false, "256"},
        {"a ramp, 256 colours PNG dithered", "ramp.png", "256.png", B8RB, true, 255, false, "3 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Rgba> before = ReadBackWithImageMagick(dir, c.source);
        ASSERT_EQ(before.size(), size_t(kWidth * kHeight));
        OpenFile(dir.Windows(c.source));
        ASSERT_NE(ActiveImage, nullptr);
        ASSERT_TRUE(ActiveImage->keyColour.has_value());
        boxes.clear();
        SaveAs(c.target, dir.Windows(c.target), [&](TSavePlus& f) {
            f.BPPClick(f.DepthButtons[size_t(c.depth)]);
            f.LimitColsCB->SetChecked(false);
            f.LimitColsCBClick(f.LimitColsCB);
            f.Dither->SetChecked(c.dither);
            f.Transparent->SetChecked(true);
        });
        EXPECT_TRUE(boxes.empty());

        const std::vector<Rgba> after = ReadBackWithImageMagick(dir, c.target);
        ASSERT_EQ(after.size(), before.size());
        std::set<uint32_t> opaque;
        int wrongHoles = 0, changed = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if ((before[i].alpha == 0) != (after[i].alpha == 0)) ++wrongHoles;
            if (after[i].alpha == 0) continue;
            EXPECT_EQ(after[i].alpha, 255) << i;
            opaque.insert(after[i].pixel);
            changed += after[i].pixel != before[i].pixel;
        }
        EXPECT_EQ(wrongHoles, 0) << "holes exactly where they were";
        EXPECT_EQ(opaque.size(), c.opaque) << "the opaque colours";
        if (c.exact) {
            EXPECT_EQ(changed, 0);
        }
        EXPECT_EQ(PaletteOf(dir, c.target, std::string(c.target).ends_with(".png")), c.palette);
        CloseAllImageWindows();
    }
}

// A file written so, opened and saved again with Ctrl+S, keeps its depth and
// its pixels: the holes' entry read back is not taken for a colour asked for.
TEST_F(PaletteSaveHoles, AFileSavedAgainKeepsItsDepthAndPixels) {
    UnixFolder dir;
    if (!dir.Ready()) GTEST_SKIP() << "no shell of the machine";
    ASSERT_EQ(RunUnix("convert " + DrawCommand(kWidth, kHeight, kBlackAndWhite) + " PNG32:" + dir.Unix("bw.png")), 0);
    for (const char* target : {"again.gif", "again.png"}) {
        SCOPED_TRACE(target);
        const bool png = std::string(target).ends_with(".png");
        OpenFile(dir.Windows("bw.png"));
        ASSERT_NE(ActiveImage, nullptr);
        SaveAs(target, dir.Windows(target), [](TSavePlus& f) {
            f.BPPClick(f.DepthButtons[MCRB]);
            f.Transparent->SetChecked(true);
        });
        CloseAllImageWindows();
        const std::vector<Rgba> first = ReadBackWithImageMagick(dir, target);
        const std::string palette = PaletteOf(dir, target, png);
        ASSERT_EQ(palette, png ? "3 2" : "4");

        boxes.clear();
        for (int save = 0; save < 2; ++save) {
            OpenFile(dir.Windows(target));
            ASSERT_NE(ActiveImage, nullptr);
            ASSERT_TRUE(ActiveImage->keyColour.has_value());
            ++ActiveImage->changes;
            Click("Save1");
            EXPECT_TRUE(boxes.empty());
            CloseAllImageWindows();
            EXPECT_EQ(PaletteOf(dir, target, png), palette) << "after save " << save;
            const std::vector<Rgba> again = ReadBackWithImageMagick(dir, target);
            ASSERT_EQ(again.size(), first.size());
            int off = 0;
            for (size_t i = 0; i < again.size(); ++i)
                off += again[i].alpha != first[i].alpha || (again[i].alpha != 0 && again[i].pixel != first[i].pixel);
            EXPECT_EQ(off, 0) << "after save " << save;
        }
    }
}

}  // namespace
