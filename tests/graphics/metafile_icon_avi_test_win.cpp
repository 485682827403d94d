// Metafiles, icons and AVI frames: fixtures made here with the system's own
// writers (GDI, the AVI file library) or byte by byte.
#include <windows.h>
#include <psapi.h>
#include <vfw.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer.h"
#include "gfxfile.h"
#include "tempfolder.h"
#include "utf8.h"

namespace {

// Builds metafiles, icons and videos, most of them in memory and the videos in a temporary folder,
// then checks how the GFXFile formats recognise, load, save and refuse them. Makers turn GDI
// drawings, hand-packed fields or AVI library calls into bytes; the tests wrap those in a stream
// and pass it to Test, Load, LoadStream or SaveStream. Test answers 1 for loadable data, 0 for
// foreign or damaged data and -1 for a kind it recognises without vouching for the rest. Fixtures
// and expectations share their geometry or fill functions, so a change to a maker needs the same
// change in its Expect helper.
constexpr uint32_t kRed = 0x00FF0000, kBlue = 0x000000FF, kGreen = 0x0000FF00, kWhite = 0x00FFFFFF;

// Walks the linked list of registered formats and gives null when no name is equal. The tests use
// the result unchecked, so the string has to match a registered name exactly.
GFXFile* Named(const std::string& name) {
    for (GFXFile* f = GFXFile::Formats(); f; f = f->next)
        if (f->name == name) return f;
    return nullptr;
}

// Low byte first. Bits above the lower 16 are dropped, which lets callers pass a wider value.
void PutLe16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Low word first, so 0x9AC6CDD7 is stored as D7 CD C6 9A.
void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}

// Draws the test picture: red left half, blue right half of 40 by 30.
void DrawHalves(HDC dc) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    // FillRect leaves out the right and bottom edges, so these cover columns 0 to 19 and 20 to 39
    // without overlap or gap.
    const RECT left{0, 0, 20, 30}, right{20, 0, 40, 30};
    FillRect(dc, &left, red);
    FillRect(dc, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
}

std::vector<uint8_t> MakeEmf() {
    // Integer division gives 1058 by 793. Turned back at 96 per inch that is 39.99 by 29.97, so a
    // reader gets 40 by 30 only by rounding to nearest; cutting off would give 39 by 29.
    const RECT frame{0, 0, 40 * 2540 / 96, 30 * 2540 / 96};  // 0.01 mm at 96 pixels per inch
    // With no file name the metafile stays in memory, and with no reference device GDI takes the
    // display.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    DrawHalves(dc);
    // Closing ends the device context and yields the handle that owns the finished metafile.
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // Called without a buffer it only returns the size needed; the second call copies the bits.
    // The copy is independent of the handle, which is then deleted.
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    return bytes;
}

// The window extent is the one record from which a plain metafile's size can be read. Leaving it
// out gives the metafile that is recognised but has no size to load at.
std::vector<uint8_t> MakeWmf(bool withExtent) {
    HDC dc = CreateMetaFileW(nullptr);
    if (withExtent) {
        // A window extent has effect only in a scalable mapping mode, so the mode has to be
        // recorded before the extent.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 40, 30, nullptr);
    }
    DrawHalves(dc);
    HMETAFILE wmf = CloseMetaFile(dc);
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, UINT(bytes.size()), bytes.data());
    DeleteMetaFile(wmf);
    return bytes;
}

// Puts the 22-byte placeable header before a plain metafile: key, handle, box, units per inch, a
// reserved field and a checksum. The box starts at 0, 0, and its sides are signed 16-bit values,
// so w and h may be at most 32767.
std::vector<uint8_t> Placeable(const std::vector<uint8_t>& wmf, int w, int h, int inch) {
    std::vector<uint8_t> b;
    PutLe32(b, 0x9AC6CDD7u);
    PutLe16(b, 0);
    PutLe16(b, 0);
    PutLe16(b, 0);
    PutLe16(b, uint32_t(w));
    PutLe16(b, uint32_t(h));
    PutLe16(b, uint32_t(inch));
    PutLe32(b, 0);
    uint16_t sum = 0;
    // The checksum is the exclusive or of the ten 16-bit words before it, 20 bytes in all. It has
    // to be taken once they are complete and before the metafile itself is appended.
    for (int i = 0; i < 10; ++i) sum ^= uint16_t(b[size_t(2 * i)] | b[size_t(2 * i + 1)] << 8);
    PutLe16(b, sum);
    b.insert(b.end(), wmf.begin(), wmf.end());
    return b;
}

// A null format leaves the choice to LoadStream. The assertion inside returns from this helper
// only, so after a failed load the caller carries on, and its own size checks then stop it.
void Load(Buffer& image, const std::vector<uint8_t>& bytes, GFXFile* format, int index = 0) {
    TMemoryStream stream(bytes.data(), bytes.size());
    GFXFileDesc desc;
    ASSERT_TRUE(GFXFile::LoadStream(image, &stream, format, nullptr, index, &desc));
}

// Away from the edge between the halves, where scaling may round either way.
void ExpectHalves(Buffer& image) {
    ASSERT_EQ(image.Width(), 40);
    ASSERT_EQ(image.Height(), 30);
    // The whole 32-bit value is compared, so anything left in the top byte fails as well.
    for (Pair<int> p : {Pair<int>{2, 2}, Pair<int>{17, 27}, Pair<int>{10, 15}}) EXPECT_EQ(*image.At(p.x, p.y), kRed);
    for (Pair<int> p : {Pair<int>{23, 2}, Pair<int>{37, 27}, Pair<int>{30, 15}}) EXPECT_EQ(*image.At(p.x, p.y), kBlue);
}

TEST(MetafileFormat, MetafilesMadeByGdiPlayBackAtTheirSize) {
    // The placeable case shows that its header sets the size: 80 * 96 / 192 is 40 and 60 * 96 /
    // 192 is 30.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* format;
    } cases[] = {
        {"enhanced", MakeEmf(), "Enhanced Metafile"},
        {"enhanced read by the old-style object", MakeEmf(), "Windows Metafile"},
        {"plain with a window extent", MakeWmf(true), "Windows Metafile"},
        {"placeable, 80 by 60 units at 192 per inch", Placeable(MakeWmf(true), 80, 60, 192), "Windows Metafile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream(c.bytes.data(), c.bytes.size());
        GFXFileDesc desc;
        ASSERT_EQ(Named(c.format)->Test(&stream, &desc), 1);
        // Test reads from the stream and has to put it back at the start, because a Load on the
        // same stream may follow, as in the tests below.
        EXPECT_EQ(stream.Position(), 0);
        EXPECT_EQ(desc.width, 40);
        EXPECT_EQ(desc.height, 30);
        EXPECT_EQ(desc.bpp, 24);
        EXPECT_EQ(desc.images, 1);
        Buffer image;
        Load(image, c.bytes, Named(c.format));
        ExpectHalves(image);
    }
}

TEST(MetafileFormat, MetafileLargerThanAPictureMayBeIsRefusedByItsSize) {
    // 32767 units at one per inch: 3145632 pixels a side at 96 per inch.
    const std::vector<uint8_t> bytes = Placeable(MakeWmf(true), 32767, 32767, 1);
    // Both ways of loading are tried because the refusal has to leave each buffer as it was: a new
    // one empty, an existing one with its pixels.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "into an existing picture" : "into a new picture");
        Buffer image;
        if (existing) ASSERT_TRUE(image.Alloc({4, 4}));
        TMemoryStream stream(bytes.data(), bytes.size());
        // A plain try block rather than EXPECT_THROW, since the size carried by the exception is
        // checked too. An exception of another type leaves the test and fails it.
        try {
            GFXFile::LoadStream(image, &stream, Named("Windows Metafile"), nullptr, 0, nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const EPictureTooLarge& e) {
            EXPECT_EQ(e.Width(), 3145632);
            EXPECT_EQ(e.Height(), 3145632);
        }
        // The 4 by 4 picture is still there after the refusal, and the new buffer has gained
        // nothing.
        EXPECT_EQ(image.Empty(), !existing);
    }
}

TEST(MetafileFormat, PlainMetafileWithoutExtentIsRecognisedButNotLoadable) {
    const std::vector<uint8_t> bytes = MakeWmf(false);
    TMemoryStream stream(bytes.data(), bytes.size());
    // The header and records are sound but give no size, hence -1 and not 0. Load then has no
    // dimensions to allocate and throws.
    EXPECT_EQ(Named("Windows Metafile")->Test(&stream, nullptr), -1);
    Buffer image;
    EXPECT_THROW(Named("Windows Metafile")->Load(image, &stream, 0, nullptr, nullptr), EInvalidImage);
}

TEST(MetafileFormat, DamagedOrForeignDataIsNoMetafile) {
    std::vector<uint8_t> emf = MakeEmf();
    // The first 100 bytes keep the signature, but the total size stated in the header is now
    // larger than the data.
    std::vector<uint8_t> truncated(emf.begin(), emf.begin() + 100);
    // No data at all, the first two words of a plain metafile header, the cut metafile, and bytes
    // that match no header.
    const std::vector<uint8_t> cases[] = {{}, {1, 0, 9, 0}, truncated, std::vector<uint8_t>(200, 0xFF)};
    for (const auto& bytes : cases) {
        TMemoryStream stream(bytes.data(), bytes.size());
        EXPECT_EQ(Named("Enhanced Metafile")->Test(&stream, nullptr), 0);
        Buffer image;
        EXPECT_THROW(Named("Enhanced Metafile")->Load(image, &stream, 0, nullptr, nullptr), EInvalidImage);
    }
}

TEST(MetafileFormat, SavedMetafilesReadBackAndTheExtensionChoosesTheKind) {
    Buffer source;
    ASSERT_TRUE(source.Alloc({40, 30}));
    // Box includes its far corner, so 0 to 19 is the left half. The Selected tag must not come
    // back from the file: ExpectHalves compares with plain kRed.
    source.Box({0, 0, 19, 29}, kRed | PixelTag::Selected);
    source.Box({20, 0, 39, 29}, kBlue);
    struct Case {
        const char* name;
        bool enhanced;
    } cases[] = {{"picture.emf", true}, {"picture.wmf", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        // No format is passed to SaveStream, so the extension of this name is what decides between
        // the two kinds.
        stream.name = c.name;
        GFXSaveParams params;
        ASSERT_TRUE(GFXFile::SaveStream(source, &stream, nullptr, &params));
        // Guards the reads of the first four bytes below.
        ASSERT_GT(stream.bytes.size(), 40u);
        // The top byte is made unsigned before the shift; 0x9A shifted by 24 as an int would run
        // into the sign bit.
        const uint32_t head = stream.bytes[0] | stream.bytes[1] << 8 | stream.bytes[2] << 16 | uint32_t(stream.bytes[3]) << 24;
        EXPECT_EQ(head, c.enhanced ? uint32_t(EMR_HEADER) : 0x9AC6CDD7u);
        Buffer image;
        // Again without a format, so the saved bytes have to be recognised by themselves.
        Load(image, stream.bytes, nullptr);
        ExpectHalves(image);
    }
}

// An icon of 32-bit images, each filled by fill(x, y) (top-down), opaque.
struct IconSpec {
    int width, height;
    uint32_t (*fill)(int x, int y);
};

// The image data is built first because each directory entry needs its image's size and the offset
// that follows from the sizes before it. A 16 by 16 image takes 40 + 1024 + 64 = 1128 bytes:
// header, pixels and mask.
std::vector<uint8_t> MakeIcon(const std::vector<IconSpec>& images) {
    std::vector<std::vector<uint8_t>> data;
    for (const IconSpec& s : images) {
        std::vector<uint8_t> d;
        PutLe32(d, 40);
        PutLe32(d, uint32_t(s.width));
        // The height in an icon's bitmap header counts the colour rows and the mask rows together,
        // so it is twice the picture's.
        PutLe32(d, uint32_t(s.height * 2));
        PutLe16(d, 1);
        PutLe16(d, 32);
        // The remaining six fields, 24 bytes, complete the 40-byte header; zero compression means
        // plain pixels.
        for (int i = 0; i < 6; ++i) PutLe32(d, 0);
        // A positive height means the bottom row is stored first.
        for (int y = s.height - 1; y >= 0; --y)
            for (int x = 0; x < s.width; ++x) PutLe32(d, s.fill(x, y) | 0xFF000000u);
        // One bit per pixel, padded to four bytes: a width of 16 gives (16 + 31) / 32 * 4 = 4.
        const size_t maskRow = size_t((s.width + 31) / 32 * 4);
        // A clear mask bit keeps the pixel, so the whole image shows.
        d.insert(d.end(), maskRow * size_t(s.height), 0);
        data.push_back(d);
    }
    std::vector<uint8_t> b;
    PutLe16(b, 0);
    PutLe16(b, 1);
    PutLe16(b, uint32_t(images.size()));
    // The first image follows the 6-byte head and one 16-byte entry for each image: offset 22 for
    // one image, 54 for three.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Sizes are single bytes here. A width of 256 would be stored as 0, which is how the icon
        // format writes it.
        b.push_back(uint8_t(images[i].width));
        b.push_back(uint8_t(images[i].height));
        b.push_back(0);
        b.push_back(0);
        PutLe16(b, 1);
        PutLe16(b, 32);
        PutLe32(b, uint32_t(data[i].size()));
        PutLe32(b, offset);
        offset += uint32_t(data[i].size());
    }
    for (const auto& d : data) b.insert(b.end(), d.begin(), d.end());
    return b;
}

// Serves both as fill for MakeIcon and as expectation in ExpectIconOfHalves, so it has to depend
// on the position alone.
uint32_t Halves(int x, int) { return x < 8 ? kRed : kBlue; }
uint32_t AllGreen(int, int) { return kGreen; }

// The icon loads as the 16 x 16 picture of Halves, pixel for pixel.
void ExpectIconOfHalves(const std::vector<uint8_t>& icon) {
    Buffer image;
    Load(image, icon, nullptr);
    ASSERT_EQ(image.Width(), 16);
    ASSERT_EQ(image.Height(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(*image.At(x, y), Halves(x, y)) << x << "," << y;
}

TEST(IconFormat, TheLargestImageOfAnIconLoads) {
    // The largest image is in the middle, so taking the first or the last one fails. The 16 by 8
    // image has the same width, so width alone does not decide either.
    const std::vector<uint8_t> icon = MakeIcon({{8, 8, AllGreen}, {16, 16, Halves}, {16, 8, AllGreen}});
    TMemoryStream stream(icon.data(), icon.size());
    GFXFileDesc desc;
    ASSERT_EQ(Named("Icon")->Test(&stream, &desc), 1);
    EXPECT_EQ(desc.width, 16);
    EXPECT_EQ(desc.height, 16);
    ExpectIconOfHalves(icon);
}

// An icon whose image has a version-5 header, with or without a colour
// profile after its pixels.
std::vector<uint8_t> IconWithVersion5Header(bool profile) {
    std::vector<uint8_t> icon = MakeIcon({{16, 16, Halves}});
    // 22 is the 6-byte head plus the single directory entry, hence also where the image starts.
    std::vector<uint8_t> head(icon.begin(), icon.begin() + 22), image(icon.begin() + 22, icon.end());
    std::vector<uint8_t> v5(image.begin(), image.begin() + 40);
    // The header's own size field; its upper three bytes are already zero.
    v5[0] = 124;
    // Channel masks for red, green, blue and alpha, matching the byte order MakeIcon writes.
    for (uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) PutLe32(v5, mask);
    PutLe32(v5, profile ? 0x4D424544u : 0x73524742u);  // 'MBED' or 'sRGB'
    // The end points (36 bytes) and the three gamma values (12) are unused here. They bring the
    // header to 108 bytes, the length of version 4; the four fields after them make it 124.
    v5.insert(v5.end(), 36 + 12, 0);
    const std::vector<uint8_t> profileBytes(132, 0);
    PutLe32(v5, 4);
    // The profile's offset counts from the start of the header, not of the file: 124 + 1128 - 40 =
    // 1212, just past the mask.
    PutLe32(v5, profile ? uint32_t(124 + image.size() - 40) : 0);
    PutLe32(v5, profile ? uint32_t(profileBytes.size()) : 0);
    PutLe32(v5, 0);
    v5.insert(v5.end(), image.begin() + 40, image.end());
    if (profile) v5.insert(v5.end(), profileBytes.begin(), profileBytes.end());
    // The directory entry has to state the new image size: 1212 bytes, or 1344 with the profile.
    // Both fit in 16 bits, so the upper two bytes stay zero. The image offset, 22, does not
    // change.
    head[14] = uint8_t(v5.size());
    head[15] = uint8_t(v5.size() >> 8);
    head.insert(head.end(), v5.begin(), v5.end());
    return head;
}

// Images with a version-4 or -5 header load as the plain ones do, a colour
// profile after the pixels or not.
TEST(IconFormat, LongerBitmapHeadersAndColourProfilesLoad) {
    struct Case {
        const char* what;
        bool profile;
        bool version4;
    } cases[] = {{"version 5", false, false}, {"version 5 with a profile", true, false}, {"version 4", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> icon = IconWithVersion5Header(c.profile);
        if (c.version4) {  // the last 16 bytes of the header go
            // Works because the version-4 header is the first 108 bytes of version 5. Header size
            // and directory size are both corrected afterwards, or the icon would count as
            // damaged.
            icon.erase(icon.begin() + 22 + 108, icon.begin() + 22 + 124);
            icon[22] = 108;
            icon[14] = uint8_t(icon.size() - 22);
            icon[15] = uint8_t((icon.size() - 22) >> 8);
        }
        // Stops at the first bad case instead of repeating the failure for the later ones.
        ASSERT_NO_FATAL_FAILURE(ExpectIconOfHalves(icon));
    }
}

TEST(IconFormat, DamagedIconsGiveCleanErrors) {
    const std::vector<uint8_t> good = MakeIcon({{16, 16, Halves}});
    // With one entry, bytes 14 to 17 hold the image size and 18 to 21 its offset. Setting byte 21
    // to 0x7F makes the offset 0x7F000016, and setting byte 17 to 0x10 makes the size 0x10000468,
    // both far outside the file.
    struct Case {
        const char* what;
        size_t at;       // byte to change, or the length to cut to when value < 0
        int value;
        bool testFails;  // Test answers 0 (else only Load fails)
    } cases[] = {
        {"no images", 4, 0, true},
        {"cursor type", 2, 2, true},
        {"image offset outside the file", 21, 0x7F, true},
        {"image size past the end", 17, 0x10, true},
        {"cut inside the directory", 10, -1, true},
        {"cut inside the image", 100, -1, true},
        {"image header garbage", 22, 0xEE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.value < 0) bad.resize(c.at);
        else bad[c.at] = uint8_t(c.value);
        // This value marks the case that overwrites the whole 40-byte bitmap header. The directory
        // stays sound, so Test still answers 1 and only Load finds the damage.
        if (c.value == 0xEE) std::memset(bad.data() + 22, 0xEE, 40);
        TMemoryStream stream(bad.data(), bad.size());
        EXPECT_EQ(Named("Icon")->Test(&stream, nullptr), c.testFails ? 0 : 1);
        Buffer image;
        EXPECT_THROW(Named("Icon")->Load(image, &stream, 0, nullptr, nullptr), EInvalidImage);
    }
}

// Red tells the frame, green the column and blue the row, so a wrong frame, a flipped picture or
// swapped channels all show. The largest values, 160, 210 and 200, fit in a byte.
uint32_t FramePixel(int frame, int x, int y) { return uint32_t(frame * 80) << 16 | uint32_t(x * 30) << 8 | uint32_t(y * 40); }

// An uncompressed video of three frames, written by the AVI file library:
// 8 by 6 pixels, or of another size with frames that hold only 8 by 6.
void WriteAvi(const std::string& fileName, int width = 8, int height = 6) {
    // The library has to be started before any other call to it and is ended last, after the
    // stream and then the file are released.
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenW(&file, Utf8ToWide(fileName).c_str(), OF_CREATE | OF_WRITE, nullptr), 0);
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 10;
    // One frame takes 144 bytes. A row of 8 pixels is 24 bytes, already a multiple of four, so no
    // padding is needed.
    info.dwSuggestedBufferSize = 8 * 3 * 6;
    SetRect(&info.rcFrame, 0, 0, width, height);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileCreateStreamW(file, &stream, &info), 0);
    BITMAPINFOHEADER format{};
    format.biSize = sizeof format;
    format.biWidth = width;
    format.biHeight = height;
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biCompression = BI_RGB;
    // Stays at 8 by 6 whatever size is claimed, in step with the bytes really written.
    format.biSizeImage = 8 * 3 * 6;
    // The format has to be set before the first frame is written.
    ASSERT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof format), 0);
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<uint8_t> bits;
        // Bottom row first, as the positive height in the format says, and each pixel as blue,
        // green, red.
        for (int y = 5; y >= 0; --y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t p = FramePixel(frame, x, y);
                bits.push_back(uint8_t(p));
                bits.push_back(uint8_t(p >> 8));
                bits.push_back(uint8_t(p >> 16));
            }
        // Each frame is a key frame, so it can be fetched without those before it.
        ASSERT_EQ(AVIStreamWrite(stream, frame, 1, bits.data(), LONG(bits.size()), AVIIF_KEYFRAME, nullptr, nullptr), 0);
    }
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
}

TEST(AviFormat, FramesOfAnUncompressedVideoLoad) {
    TempFolder folder;
    // An ASCII name: Wine's video library opens no other.
    const std::string name = folder.File("clip.avi");
    WriteAvi(name);
    GFXFileDesc desc;
    ASSERT_TRUE(GFXFile::Test(name, &desc));
    EXPECT_EQ(desc.format, Named("AVI"));
    EXPECT_EQ(desc.width, 8);
    EXPECT_EQ(desc.height, 6);
    EXPECT_EQ(desc.bpp, 24);
    EXPECT_EQ(desc.images, 3);
    {
        TFileStream stream(name, TFileStream::OpenRead);
        // Given only a stream, Test recognises the video but answers -1; size and frame count came
        // from the test by file name above.
        EXPECT_EQ(Named("AVI")->Test(&stream, nullptr), -1);
    }
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        Buffer image;
        ASSERT_TRUE(GFXFile::Load(image, name, nullptr, frame, nullptr));
        ASSERT_EQ(image.Width(), 8);
        ASSERT_EQ(image.Height(), 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(*image.At(x, y), FramePixel(frame, x, y)) << x << "," << y;
    }
}

TEST(AviFormat, AFrameThatDoesNotExistIsAnError) {
    TempFolder folder;
    const std::string name = folder.File("clip.avi");
    WriteAvi(name);
    // Frames 0 to 2 exist: 3 is the first past the end, 5 lies further out and -1 before the
    // start.
    for (int frame : {3, 5, -1}) {
        Buffer image;
        TFileStream stream(name, TFileStream::OpenRead);
        EXPECT_THROW(Named("AVI")->Load(image, &stream, frame, nullptr, nullptr), EInvalidImage) << frame;
    }
}

// The highest commit charge the process has reached. It never falls, so the difference of two
// readings shows by how much the work between them raised the peak.
size_t PeakCommit() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakPagefileUsage : 0;
}

// A frame past the picture limit is refused by its size before the system
// is asked to make it.
TEST(AviFormat, AFramePastThePictureLimitIsRefusedByItsSize) {
    TempFolder folder;
    const std::string name = folder.File("huge.avi");
    // Claims 20000 * 20000 * 3 bytes a frame while the file holds 144, so the fixture itself stays
    // small.
    WriteAvi(name, 20000, 20000);
    GFXFileDesc desc;
    ASSERT_TRUE(GFXFile::Test(name, &desc));
    // Makes sure the claimed size was read, so that the refusal below is about that size.
    ASSERT_EQ(desc.width, 20000);
    Buffer image;
    TFileStream stream(name, TFileStream::OpenRead);
    const size_t peakBefore = PeakCommit();
    EXPECT_THROW(Named("AVI")->Load(image, &stream, 0, nullptr, nullptr), EPictureTooLarge);
    EXPECT_TRUE(image.Empty());
    // The 1.2 GB frame was never made.
    EXPECT_LT(PeakCommit() - peakBefore, size_t(64) << 20);
}

TEST(AviFormat, FramesShorterThanTheirSizeSaysAreDamaged) {
    TempFolder folder;
    const std::string name = folder.File("short.avi");
    // 1000 by 1000 needs 3000000 bytes and the frame has 144. The size is within the limit, so the
    // error has to be EInvalidImage and not EPictureTooLarge.
    WriteAvi(name, 1000, 1000);
    Buffer image;
    TFileStream stream(name, TFileStream::OpenRead);
    EXPECT_THROW(Named("AVI")->Load(image, &stream, 0, nullptr, nullptr), EInvalidImage);
}

TEST(AviFormat, NotAVideoIsRefused) {
    TempFolder folder;
    const std::string name = folder.File("fake.avi");
    {
        TFileStream out(name, TFileStream::Create);
        // The length is given because the text contains zero bytes. The chunk size 4 covers just
        // the "AVI " after it, so the signature is right but no stream follows.
        out.WriteBuffer("RIFF\x04\0\0\0AVI ", 12);
    }
    TFileStream stream(name, TFileStream::OpenRead);
    // Either 0 or -1 will do, as the signature alone may count as recognised; only 1 would be
    // wrong.
    EXPECT_LE(Named("AVI")->Test(&stream, nullptr), 0);
    Buffer image;
    EXPECT_THROW(Named("AVI")->Load(image, &stream, 0, nullptr, nullptr), EInvalidImage);
}

// A pixel heap that gives nothing while it is installed.
class NoPixelMemory {
public:
    // SetPixelHeap hands back the heap it replaces, which is kept for the destructor to restore.
    NoPixelMemory() { previous_ = Buffer::SetPixelHeap({&Refuse, &Release}); }
    ~NoPixelMemory() { Buffer::SetPixelHeap(previous_); }
    NoPixelMemory(const NoPixelMemory&) = delete;
    NoPixelMemory& operator=(const NoPixelMemory&) = delete;

private:
    static void* Refuse(size_t) { return nullptr; }
    // Blocks released now may come from the heap that was replaced, so they go back to that one.
    static void Release(void* block) { previous_.release(block); }
    // Static because the heap functions are plain pointers with no object to refer to. Only one
    // NoPixelMemory may therefore exist at a time: a second would store the refusing heap here.
    static inline PixelHeap previous_{};
};

// The formats the system draws take the out-of-memory path when the image
// cannot be had, rather than reporting success with no pixels; a buffer
// given to them needs no new pixels and still loads.
TEST(SystemDrawnFormats, PixelsThatCannotBeHadAreOutOfMemory) {
    TempFolder folder;
    const std::string avi = folder.File("clip.avi");
    WriteAvi(avi);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: the video file
        const char* format;
        int width, height;
    } cases[] = {
        {"enhanced metafile", MakeEmf(), "Enhanced Metafile", 40, 30},
        {"placeable metafile", Placeable(MakeWmf(true), 80, 60, 192), "Windows Metafile", 40, 30},
        {"icon", MakeIcon({{16, 16, Halves}}), "Icon", 16, 16},
        {"video frame", {}, "AVI", 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each call opens a fresh stream, so the second load starts at the beginning whatever the
        // failed one has read.
        auto load = [&](Buffer& image) {
            if (c.bytes.empty()) {
                TFileStream stream(avi, TFileStream::OpenRead);
                return Named(c.format)->Load(image, &stream, 0, nullptr, nullptr);
            }
            TMemoryStream stream(c.bytes.data(), c.bytes.size());
            return Named(c.format)->Load(image, &stream, 0, nullptr, nullptr);
        };
        Buffer given;
        // Has to come before the heap is replaced, and the size has to equal the picture's, so
        // that loading needs no new pixels.
        ASSERT_TRUE(given.Alloc({c.width, c.height}));
        NoPixelMemory refuse;
        Buffer image;
        EXPECT_THROW(load(image), EOutOfMemory);
        EXPECT_TRUE(image.Empty());
        EXPECT_TRUE(load(given));
        // Even the darkest case passes: pixel 1, 1 of video frame 0 is 0x1E28.
        EXPECT_NE(*given.At(1, 1), 0u);  // drawn: no picture here is black
    }
}

TEST(ReadOnlyFormats, SavingAsIconOrVideoIsRefused) {
    Buffer source;
    ASSERT_TRUE(source.Alloc({4, 4}));
    for (const char* name : {"x.ico", "x.avi"}) {
        TMemoryStream stream;
        stream.name = name;
        GFXSaveParams params;
        EXPECT_THROW(GFXFile::SaveStream(source, &stream, nullptr, &params), EInvalidImage) << name;
        // The refusal has to come before anything is written.
        EXPECT_TRUE(stream.bytes.empty());
    }
}

}  // namespace
