/*
 * Checks the picture view and the scroll box around it against real windows: a borderless form is
 * created and shown, messages are sent or regions invalidated, and the outcome is read back from
 * screen pixels, counters and properties. ViewHost and ScrollHost build those windows, and Pump
 * delivers what is queued so that a check sees a settled state. Painting is judged by copying the
 * window into an offscreen bitmap and comparing it with fixed colours or a separately scaled
 * reference. Several settings belong to the view's class and are shared by every test in the
 * process, so tests that change them hold a GlobalsGuard. Buffers and blitters are lent to the
 * view and detached before they go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "view/event_scroll_box.h"
#include "form.h"
#include "view/view_control.h"
#include "view_test_support.h"

namespace {

// Magenta in the low 24 bits, so that a pixel never written cannot pass for the black or white
// that the tests expect. The top byte is dropped in comparisons.
constexpr uint32_t kFill = 0x00FF00FFu;

// Dispatches what is queued and returns without waiting for more. Windows keeps offering WM_PAINT
// for as long as a window has an invalid region, so this loop ends only if the paint handlers
// validate what they are asked to paint.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A shown form holding one view; the form owns and frees it.
struct ViewHost {
    std::unique_ptr<TForm> form;
    TBuffer* view = nullptr;
    int paints = 0;

    // The form is 20 pixels larger than the view each way, so the view is not clipped. The first
    // paints are delivered here, before the test body starts, so a test that counts paints must
    // compare with the count it finds and not with zero.
    ViewHost(int width, int height) : form(std::make_unique<TForm>(nullptr)) {
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, width + 20, height + 20);
        view = new TBuffer(form.get());
        view->Name = "ShowBuf";
        view->SetBounds(0, 0, width, height);
        view->SetParent(form.get());
        // The handler keeps the address of this ViewHost, so the object must stay where it was
        // made. A test may replace the handler, after which paints stops counting.
        view->OnPaint = [this](TObject*) { ++paints; };
        form->Show();
        UpdateWindow(form->Handle());
        Pump();
    }
    HWND Window() { return view->Handle(); }
    // Paints whatever is invalid now.
    void Update() {
        // Paints what is already invalid and adds nothing to it. Tests use this to prove that a
        // call invalidated the view by itself; Repaint forces the whole view instead.
        UpdateWindow(Window());
        Pump();
    }
    void Repaint() {
        InvalidateRect(Window(), nullptr, FALSE);
        Update();
    }
    bool Invalid() {
        RECT r;
        // FALSE asks Windows not to erase, and querying the update region does not validate it, so
        // the answer can be asked repeatedly. The rectangle itself is not used.
        return GetUpdateRect(Window(), &r, FALSE) != FALSE;
    }
    // The control's pixels as the screen has them.
    void Capture(OffscreenDc& out) {
        // GDI may hold drawing calls in a batch; they are flushed first so that the copy contains
        // them. The size of the target decides how much is copied, starting at the view's top left
        // corner.
        GdiFlush();
        HDC dc = GetDC(Window());
        BitBlt(out.Dc(), 0, 0, out.Width(), out.Height(), dc, 0, 0, SRCCOPY);
        ReleaseDC(Window(), dc);
    }
};

// Class-wide settings put back after a test that changes them.
struct GlobalsGuard {
    // The values are saved when the guard is made, so it must be declared before the first change.
    // The destructor also runs when an ASSERT leaves the test early.
    bool icm = TBuffer::GlobalICM, gamma = TBuffer::GlobalGammaCorr, patch = TBuffer::StretchPatch;
    int32_t r = TBuffer::GlobalGammaRed, g = TBuffer::GlobalGammaGreen, b = TBuffer::GlobalGammaBlue;
    ~GlobalsGuard() {
        TBuffer::GlobalICM = icm;
        TBuffer::GlobalGammaCorr = gamma;
        TBuffer::StretchPatch = patch;
        TBuffer::GlobalGammaRed = r;
        TBuffer::GlobalGammaGreen = g;
        TBuffer::GlobalGammaBlue = b;
    }
};

TEST(ViewControl, StartValues) {
    GlobalsGuard guard;
    // Three different values, none of them the one set at load, show that a new view copies the
    // class-wide gammas channel by channel. They are 16.16 fixed point: 1.0, 1.5 and 2.5.
    TBuffer::GlobalGammaRed = 0x10000;
    TBuffer::GlobalGammaGreen = 0x18000;
    TBuffer::GlobalGammaBlue = 0x28000;
    TBuffer view(nullptr);
    EXPECT_EQ(view.buffer, nullptr);
    EXPECT_EQ(view.Zoom(), 1);
    EXPECT_TRUE(view.Refresh);
    EXPECT_FALSE(view.ICM);
    EXPECT_TRUE(view.UseGlobalICM);
    EXPECT_FALSE(view.GammaCorr);
    EXPECT_TRUE(view.UseGlobalGammaCorr);
    EXPECT_EQ(view.GammaRed, 0x10000);
    EXPECT_EQ(view.GammaGreen, 0x18000);
    EXPECT_EQ(view.GammaBlue, 0x28000);
    // 40 bytes is the size of the plain BITMAPINFOHEADER, which the longer V4 header begins with.
    // The long form has 108 bytes.
    EXPECT_EQ(view.header.bV4Size, 40u);
    EXPECT_EQ(view.header.bV4Planes, 1);
    EXPECT_EQ(view.header.bV4BitCount, 32);
    EXPECT_EQ(view.header.bV4V4Compression, DWORD(BI_RGB));
    EXPECT_EQ(view.header.bV4CSType, 0u);
}

// Other modules find the view's methods and settings in the program by name.
TEST(ViewControl, ExportedByName) {
    // A null name means the running executable, so the symbols must be exported from the test
    // program itself. The names are mangled and include the parameter types: the first is
    // TBuffer::SetZoom(int), and changing that parameter would change the name and break the
    // lookup.
    HMODULE program = GetModuleHandleW(nullptr);
    for (const char* name : {"_ZN7TBuffer7SetZoomEi", "_ZN7TBuffer9SetBufferEP6Buffer", "_ZN7TBuffer12StretchPatchE",
                             "_ZN7TBuffer9GlobalICME", "_ZN7TBuffer9ciexyzRedE", "_ZN7TBufferC1EP10TComponent"})
        EXPECT_NE(GetProcAddress(program, name), nullptr) << name;
}

TEST(ViewControl, ClassWideSettingsAtLoad) {
    // No guard and no setup here: the values are those from program start, which holds only while
    // the tests that change them put them back. 0x23333 is 2.2 in 16.16 fixed point (144179 /
    // 65536).
    EXPECT_FALSE(TBuffer::GlobalICM);
    EXPECT_FALSE(TBuffer::GlobalGammaCorr);
    EXPECT_EQ(TBuffer::GlobalGammaRed, 0x23333);
    EXPECT_EQ(TBuffer::GlobalGammaGreen, 0x23333);
    EXPECT_EQ(TBuffer::GlobalGammaBlue, 0x23333);
    EXPECT_EQ(TBuffer::StretchPatchMin, 4);
    EXPECT_EQ(TBuffer::StretchPatchMax, 4);
    struct Case {
        const CIEXYZ& value;
        double x, y, z;
    } cases[] = {{TBuffer::ciexyzRed, 0.64, 0.33, 0.03},
                 {TBuffer::ciexyzGreen, 0.30, 0.60, 0.10},
                 {TBuffer::ciexyzBlue, 0.15, 0.06, 0.79}};
    for (const Case& c : cases) {
        // CIEXYZ holds 2.30 fixed point, so dividing by 2^30 gives the coordinate. One unit is
        // about 0.93e-9, hence the tolerance of 1e-9.
        EXPECT_NEAR(c.value.ciexyzX / double(1 << 30), c.x, 1e-9);
        EXPECT_NEAR(c.value.ciexyzY / double(1 << 30), c.y, 1e-9);
        EXPECT_NEAR(c.value.ciexyzZ / double(1 << 30), c.z, 1e-9);
    }
}

TEST(ViewControl, ZoomAndBufferInvalidateOnlyWhenTheyChange) {
    ViewHost host(40, 30);
    Buffer a, b;
    ASSERT_TRUE(a.Alloc(Pair<int>{40, 30}));
    ASSERT_TRUE(b.Alloc(Pair<int>{40, 30}));
    // A zoom packs the numerator in the low word and the denominator in the high word. It is
    // stored reduced, and as a plain integer when the denominator is 1: 4/2 becomes 2, and 6/8
    // becomes 3/4. The comparison is made on the reduced value, so 6/8 after 3/4 invalidates
    // nothing. The steps build on each other and cannot be reordered.
    struct Step {
        int zoom;  // 0: attach a buffer instead
        Buffer* buffer;
        int stored;
        bool invalidates;
    } steps[] = {
        {4 + 65536 * 2, nullptr, 2, true}, {2, nullptr, 2, false},  {1 + 65536, nullptr, 1, true},
        {3 + 65536 * 4, nullptr, 3 + 65536 * 4, true}, {6 + 65536 * 8, nullptr, 3 + 65536 * 4, false},
        {0, &a, 3 + 65536 * 4, true},      {0, &a, 3 + 65536 * 4, false}, {0, &b, 3 + 65536 * 4, true},
        {0, nullptr, 3 + 65536 * 4, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        // Clears what earlier steps left invalid, so that Invalid answers for this step alone.
        ValidateRect(host.Window(), nullptr);
        if (s.zoom != 0) host.view->SetZoom(s.zoom);
        else host.view->SetBuffer(s.buffer);
        EXPECT_EQ(host.view->Zoom(), s.stored) << "step " << i;
        EXPECT_EQ(host.Invalid(), s.invalidates) << "step " << i;
        ++i;
    }
    // The buffers were declared after the host and are destroyed before it, so the view must not
    // be left pointing at one.
    host.view->SetBuffer(nullptr);
}

TEST(ViewControl, WithoutBufferShowsBlackBoxWithWhiteFrameAndCross) {
    ViewHost host(40, 30);
    const int before = host.paints;
    host.Repaint();
    EXPECT_GT(host.paints, before);
    OffscreenDc shot(40, 30, kFill);
    host.Capture(shot);
    // The first five probes lie on the frame. The next four, one pixel inside the corners, are
    // white because the diagonals of the cross run through them. The rest are black points clear
    // of both: at x = 10 a diagonal is near y = 7, well below the probe at y = 3.
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[] = {{0, 0, 0xFFFFFF},  {20, 0, 0xFFFFFF}, {39, 15, 0xFFFFFF}, {20, 29, 0xFFFFFF},
                  {0, 15, 0xFFFFFF}, {1, 1, 0xFFFFFF},  {38, 1, 0xFFFFFF},  {38, 28, 0xFFFFFF},
                  {1, 28, 0xFFFFFF}, {10, 3, 0},        {3, 15, 0},         {36, 15, 0},
                  {20, 4, 0},        {20, 25, 0}};
    for (const Probe& p : probes) EXPECT_EQ(shot.Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

TEST(ViewControl, PaintsTheBufferAtItsZoomThenFiresOnPaint) {
    GlobalsGuard guard;
    struct Case {
        int n, d;
        bool patch;
    } cases[] = {{1, 1, false}, {2, 1, false}, {1, 2, false}, {3, 1, true}, {2, 3, true}, {3, 2, false}};
    for (const Case& c : cases) {
        TBuffer::StretchPatch = c.patch;
        Buffer source;
        // The source is a multiple of the denominator, so the scaled size is whole: at 2/3 it is
        // 72 x 54 and the view 48 x 36.
        ASSERT_TRUE(source.Alloc(Pair<int>{24 * c.d, 18 * c.d}));
        FillTiles(source, c.d, 77);
        const int w = source.Width() * c.n / c.d, h = source.Height() * c.n / c.d;
        ViewHost host(w, h);
        Buffer ref;
        ASSERT_TRUE(ref.Alloc(Pair<int>{w, h}));
        ref.Scale(source, Pair<int>{w, h}, Pair<int>{0, 0}, 0xFFFFFFFFu, 0);
        // OnPaint runs after the image is on the screen: it sees its pixels.
        uint32_t seenInOnPaint = 0;
        // Replaces the counting handler. Reading the canvas inside the event proves the order: if
        // OnPaint fired before the image was drawn, the pixel would not yet be the expected one.
        host.view->OnPaint = [&](TObject*) {
            seenInOnPaint = GetPixel(host.view->Canvas.Handle(), 0, 0);
        };
        host.view->SetBuffer(&source);
        host.view->SetZoom(c.n + 65536 * c.d);
        host.Repaint();
        const uint32_t first = *ref.At(0, 0) & 0xFFFFFFu;
        // GetPixel returns a COLORREF with red in the low byte, while the buffer has blue there,
        // so red and blue are swapped before comparing: 0x112233 is expected as 0x332211.
        EXPECT_EQ(seenInOnPaint, ((first & 0xFF) << 16) | (first & 0xFF00) | (first >> 16)) << c.n << "/" << c.d;
        OffscreenDc shot(w, h, kFill);
        host.Capture(shot);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wrong += shot.Pixel(x, y) != (*ref.At(x, y) & 0xFFFFFFu);
        EXPECT_EQ(wrong, 0) << c.n << "/" << c.d;
        host.view->SetBuffer(nullptr);
    }
}

// A patch (a preview) is painted over the picture at every zoom, exactly
// where its bounds say, letting the picture through its transparent pixels;
// hidden, it goes whole. The picture itself is never touched.
TEST(ViewControl, PatchesShowOverThePictureAtEveryZoomAndGoWhole) {
    GlobalsGuard guard;
    constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;
    constexpr uint32_t T = PixelTag::Transparent;
    // Quarters of 4 x 4 pixels, so that every zoom's blocks are one colour.
    auto patchColour = [&](int x, int y) -> uint32_t {
        if (x < 8 || x > 15 || y < 8 || y > 15) return T;
        const bool right = x >= 12, lower = y >= 12;
        if (!lower) return right ? T : kRed;
        return right ? kRed : kBlue;
    };
    struct Case {
        int n, d;
        bool preScaled;
    } cases[] = {{1, 1, false}, {2, 1, false}, {3, 1, true}, {1, 2, false}, {1, 2, true}, {3, 4, false}, {1, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.d) + (c.preScaled ? " pre-scaled" : ""));
        TBuffer::StretchPatch = c.preScaled;
        Buffer picture;
        ASSERT_TRUE(picture.Alloc(Pair<int>{40, 32}));
        picture.Box(picture.bounds, kWhite);
        // 40 and 32 both divide by 4, so no zoom in the table leaves a fraction: 3/4 gives 30 x 24
        // and 1/4 gives 10 x 8.
        const int w = 40 * c.n / c.d, h = 32 * c.n / c.d;
        ViewHost host(w, h);
        host.view->SetBuffer(&picture);
        host.view->SetZoom(c.n + 65536 * c.d);
        Buffer patch;
        ASSERT_TRUE(patch.Alloc(Pair<int>{8, 8}));
        // Moves the 8 x 8 patch to its place in the picture without changing its size. From here
        // on At takes picture coordinates, so the fill below runs from 8 to 15.
        patch.bounds = Rect{8, 8, 15, 15};
        for (int y = 8; y <= 15; ++y)
            for (int x = 8; x <= 15; ++x) *patch.At(x, y) = patchColour(x, y);
        std::vector<Buffer> patches;
        patches.push_back(std::move(patch));
        host.view->ShowPatches(std::move(patches));
        EXPECT_TRUE(host.Invalid()) << "showing invalidates";
        host.Update();

        // The view at the middle of every image pixel's block.
        auto viewPixel = [&](const OffscreenDc& shot, int x, int y) {
            // This is (x + 1/2) * n / d in whole numbers. At 3/1, x = 8 gives 17 * 3 / 2 = 25, the
            // middle of the block 24..26. At 1/2, x = 8 and x = 9 both give 4, the one view pixel
            // they share.
            return shot.Pixel(int((2 * x + 1) * c.n / (2 * c.d)), int((2 * y + 1) * c.n / (2 * c.d)));
        };
        OffscreenDc shot(w, h, 0);
        host.Capture(shot);
        int wrong = 0;
        // Covers the patch and a border of four image pixels around it, so paint that spills over
        // the edge is found too.
        for (int y = 4; y < 20; ++y)
            for (int x = 4; x < 20; ++x) {
                const uint32_t p = patchColour(x, y), expected = p == T ? kWhite : p;
                wrong += viewPixel(shot, x, y) != expected;
                EXPECT_EQ(host.view->ShownPixel(x, y), expected) << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(*picture.At(x, y), kWhite) << "the picture at " << x << "," << y;

        // The update that follows paints just what is invalid, so hiding must itself invalidate
        // the whole area the patch covered. The capture then checks every view pixel, not one per
        // block, to catch a leftover row or column at an edge.
        host.view->HidePatches();
        EXPECT_TRUE(host.view->Patches().empty());
        host.Update();
        OffscreenDc after(w, h, 0);
        host.Capture(after);
        int left = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) left += after.Pixel(x, y) != kWhite;
        EXPECT_EQ(left, 0) << "view pixels of the hidden patch";
        host.view->SetBuffer(nullptr);
    }
}

TEST(ViewControl, RefreshOffOnlyValidates) {
    Buffer source;
    ASSERT_TRUE(source.Alloc(Pair<int>{20, 20}));
    ViewHost host(20, 20);
    host.view->SetBuffer(&source);
    host.Update();
    host.view->Refresh = false;
    const int before = host.paints;
    InvalidateRect(host.Window(), nullptr, FALSE);
    // With Refresh off the paint message must still validate the region although nothing is drawn
    // and OnPaint does not fire. Otherwise Windows would go on sending WM_PAINT and Pump would not
    // return.
    host.Update();
    EXPECT_EQ(host.paints, before);
    EXPECT_FALSE(host.Invalid());
    host.view->Refresh = true;
    host.Repaint();
    EXPECT_GT(host.paints, before);
    host.view->SetBuffer(nullptr);
}

TEST(ViewControl, ColourManagementHeader) {
    GlobalsGuard guard;
    // For colour management and for gamma alike, the class-wide switch counts when the matching
    // UseGlobal flag is set, and the view's own switch otherwise. The long header needs both
    // results to be true. In the first case the view's own ICM is on but the global one is used
    // and is off, so the header stays at 40 bytes; in the fifth both own switches decide and the
    // own gamma 0x18000 appears.
    struct Case {
        bool globalIcm, useGlobalIcm, icm;
        bool globalGamma, useGlobalGamma, gamma;
        DWORD size;
        DWORD gammaRed;  // checked when the header is the long one
    } cases[] = {
        {false, true, true, true, true, true, 40, 0},
        {true, true, false, false, true, true, 40, 0},
        {true, true, false, true, true, false, 108, 0x23333},
        {false, false, true, true, true, false, 108, 0x23333},
        {false, false, true, false, false, true, 108, 0x18000},
        {false, false, true, true, false, false, 40, 0},
    };
    Buffer source;
    ASSERT_TRUE(source.Alloc(Pair<int>{16, 16}));
    FillTiles(source, 1, 3);
    int i = 0;
    for (const Case& c : cases) {
        TBuffer::GlobalICM = c.globalIcm;
        TBuffer::GlobalGammaCorr = c.globalGamma;
        ViewHost host(16, 16);
        TBuffer& v = *host.view;
        v.UseGlobalICM = c.useGlobalIcm;
        v.ICM = c.icm;
        v.UseGlobalGammaCorr = c.useGlobalGamma;
        v.GammaCorr = c.gamma;
        // Only red gets a value of its own; green and blue keep what the constructor gave them,
        // and the checks below read them back from the view.
        v.GammaRed = 0x18000;
        v.SetBuffer(&source);
        // A forced paint comes before the header is read, so that the settings made after the form
        // was first shown are in it.
        host.Repaint();
        EXPECT_EQ(v.header.bV4Size, c.size) << "case " << i;
        if (c.size == 108) {
            EXPECT_EQ(v.header.bV4GammaRed, c.gammaRed) << "case " << i;
            EXPECT_EQ(v.header.bV4GammaGreen, c.useGlobalGamma ? 0x23333u : DWORD(v.GammaGreen)) << "case " << i;
            EXPECT_EQ(v.header.bV4GammaBlue, c.useGlobalGamma ? 0x23333u : DWORD(v.GammaBlue)) << "case " << i;
            EXPECT_EQ(v.header.bV4Endpoints.ciexyzRed.ciexyzX, TBuffer::ciexyzRed.ciexyzX);
            EXPECT_EQ(v.header.bV4Endpoints.ciexyzBlue.ciexyzZ, TBuffer::ciexyzBlue.ciexyzZ);
        }
        EXPECT_EQ(v.header.bV4V4Compression, DWORD(BI_RGB)) << "case " << i;
        EXPECT_EQ(v.header.bV4CSType, 0u) << "case " << i;
        v.SetBuffer(nullptr);
        ++i;
    }
}

// The update region's rectangles are painted one by one up to ten; more
// are painted as their bounding box.
TEST(ViewControl, UpdateRegionOfElevenRectanglesIsPaintedAsItsBoundingBox) {
    Buffer source;
    ASSERT_TRUE(source.Alloc(Pair<int>{120, 80}));
    FillTiles(source, 1, 8);
    for (int pieces : {3, 10, 11}) {
        ViewHost host(120, 80);
        RecordingBlitter blitter;
        host.view->SetBlitter(&blitter);
        host.view->SetBuffer(&source);
        // Attaching the buffer invalidates the whole view. That paint is delivered and its calls
        // are dropped, so the count covers just the pieces below.
        host.Update();
        blitter.calls.clear();
        for (int i = 0; i < pieces; ++i) {
            // Each piece is 5 x 3 pixels, 10 further right and 6 further down than the last. No
            // two touch or share a row, so Windows cannot merge them and the region has exactly as
            // many rectangles as pieces.
            RECT r{2 + i * 10, 3 + i * 6, 7 + i * 10, 6 + i * 6};
            InvalidateRect(host.Window(), &r, FALSE);
        }
        host.Update();
        if (pieces <= 10) {
            EXPECT_EQ(blitter.calls.size(), size_t(pieces));
        } else {
            ASSERT_EQ(blitter.calls.size(), 1u);
            const BlitCall& c = blitter.calls[0];
            EXPECT_EQ(c.x, 2);
            EXPECT_EQ(c.y, 3);
            // With 11 pieces the last one ends at x = 107 and y = 66, so the box from (2, 3) is
            // 105 wide and 63 high.
            EXPECT_EQ(c.width, 2 + (pieces - 1) * 10 + 5 - 2);
            EXPECT_EQ(c.height, (pieces - 1) * 6 + 3);
        }
        // The blitter is destroyed before the host, so the view has to let go of it first.
        host.view->SetBlitter(nullptr);
        host.view->SetBuffer(nullptr);
    }
}

TEST(ViewControl, BackgroundIsNeverErased) {
    ViewHost host(20, 20);
    OffscreenDc dc(20, 20, kFill);
    // The result 1 tells Windows that the background is dealt with, while the unchanged pixels
    // show that nothing was drawn. This avoids a flash of background before the image is painted.
    EXPECT_EQ(host.view->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.Dc())), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(dc.Pixel(x, y), kFill & 0xFFFFFFu);
}

TEST(ViewControl, PointerEnteringAndLeaving) {
    ViewHost host(20, 20);
    std::vector<std::pair<UINT, LPARAM>> atParent;
    for (UINT m : {CM_MOUSEENTER, CM_MOUSELEAVE})
        host.form->HandleMessageNumber(m, [&atParent](TMessage& msg) { atParent.push_back({msg.Msg, msg.LParam}); });
    // Without handlers the notices go to the parent, naming the control.
    host.view->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    // A second move inside the view must not count as entering again, so two moves and a leave
    // give two notices. Perform hands the messages straight to the control, and the real pointer
    // plays no part.
    host.view->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(4, 3));
    host.view->Perform(WM_MOUSELEAVE);
    ASSERT_EQ(atParent.size(), 2u);
    EXPECT_EQ(atParent[0].first, CM_MOUSEENTER);
    EXPECT_EQ(atParent[1].first, CM_MOUSELEAVE);
    EXPECT_EQ(atParent[0].second, reinterpret_cast<LPARAM>(host.view));
    // With handlers the control fires them instead.
    int entered = 0, left = 0;
    host.view->OnMouseEnter = [&](TObject* s) { entered += s == host.view; };
    host.view->OnMouseLeave = [&](TObject* s) { left += s == host.view; };
    // After the leave above, the next move is an entry again. The parent's count staying at two
    // shows that a handler takes the place of the notice.
    host.view->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    host.view->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    host.view->Perform(WM_MOUSELEAVE);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(atParent.size(), 2u);
}

// A scroll box of 100 x 80 client pixels holding a 300 x 200 view.
struct ScrollHost {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TEventScrollBox* box = nullptr;
    TBuffer* view = nullptr;
    int horz = 0, vert = 0;
    // The bar's position as read inside the event, to tell whether the box had already moved when
    // the event fired.
    int positionSeen = -1;

    ScrollHost() {
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 200, 200);
        box = new TEventScrollBox(form.get());
        box->Name = "MaxSize";
        box->SetBorderStyle(sbbNone);
        // With automatic ranges off, the ranges are what the test sets. Without a border, the
        // client area is the full 100 x 80 until a bar appears.
        box->SetAutoScroll(false);
        box->SetBounds(0, 0, 100, 80);
        box->SetParent(form.get());
        view = new TBuffer(box);
        view->SetBounds(0, 0, 300, 200);
        view->SetParent(box);
        box->OnScrollHorz = [this](TObject*) { ++horz, positionSeen = box->HorzScrollBar.Position(); };
        box->OnScrollVert = [this](TObject*) { ++vert, positionSeen = box->VertScrollBar.Position(); };
        form->Show();
        Pump();
    }
};

TEST(EventScrollBox, RangesShowBarsAndPositionsMoveTheChildren) {
    ScrollHost h;
    TEventScrollBox& box = *h.box;
    EXPECT_EQ(box.ClientWidth(), 100);
    box.HorzScrollBar.SetRange(300);
    box.VertScrollBar.SetRange(200);
    EXPECT_TRUE(box.HorzScrollBar.IsScrollBarVisible());
    EXPECT_TRUE(box.VertScrollBar.IsScrollBarVisible());
    EXPECT_TRUE(GetWindowLongPtrW(box.Handle(), GWL_STYLE) & WS_HSCROLL);
    EXPECT_LT(box.ClientWidth(), 100);
    EXPECT_LT(box.ClientHeight(), 80);
    // Measured after both ranges are set, because each bar takes room from the other direction. If
    // a bar were 17 pixels thick, the client width would be 83 and the largest position 217.
    const int maxX = 300 - box.ClientWidth(), maxY = 200 - box.ClientHeight();
    EXPECT_EQ(box.HorzScrollBar.MaxPosition(), maxX);
    struct Case {
        int set;
        int position;
    } cases[] = {{50, 50}, {0, 0}, {-5, 0}, {100000, maxX}, {maxX - 1, maxX - 1}};
    // Positions are clamped to 0..maxX. The view moves the opposite way, so its Left is the
    // negated position, and the native scroll bar has to agree.
    for (const Case& c : cases) {
        box.HorzScrollBar.SetPosition(c.set);
        EXPECT_EQ(box.HorzScrollBar.Position(), c.position) << c.set;
        EXPECT_EQ(h.view->Left(), -c.position) << c.set;
        EXPECT_EQ(GetScrollPos(box.Handle(), SB_HORZ), c.position) << c.set;
    }
    box.VertScrollBar.SetPosition(1000);
    EXPECT_EQ(h.view->Top(), -maxY);
    // Scrolling by program fires no event.
    EXPECT_EQ(h.horz + h.vert, 0);
    // A range within the client area hides the bar and scrolls back.
    box.HorzScrollBar.SetRange(50);
    EXPECT_EQ(box.HorzScrollBar.Position(), 0);
    EXPECT_EQ(h.view->Left(), 0);
    EXPECT_FALSE(box.HorzScrollBar.IsScrollBarVisible());
    EXPECT_FALSE(GetWindowLongPtrW(box.Handle(), GWL_STYLE) & WS_HSCROLL);
}

TEST(EventScrollBox, ScrollMessagesMoveThenFireTheirEvent) {
    ScrollHost h;
    TEventScrollBox& box = *h.box;
    box.HorzScrollBar.SetRange(300);
    box.VertScrollBar.SetRange(200);
    const int page = box.ClientWidth(), maxX = box.HorzScrollBar.MaxPosition();
    const int inc = box.HorzScrollBar.Increment;
    // A line is the bar's Increment and a page is the client width. Moves stop at the ends: a page
    // down from maxX - 2 lands on maxX. The event fires once per message even when nothing moves,
    // as with SB_LINEUP at 0 and SB_ENDSCROLL.
    struct Case {
        WORD code;
        int from, to;
    } cases[] = {{SB_LINEDOWN, 0, inc},         {SB_LINEUP, inc, 0},         {SB_LINEUP, 0, 0},
                 {SB_PAGEDOWN, 10, 10 + page},   {SB_PAGEUP, 10 + page, 10}, {SB_BOTTOM, 3, maxX},
                 {SB_TOP, maxX, 0},              {SB_PAGEDOWN, maxX - 2, maxX}, {SB_ENDSCROLL, 7, 7}};
    for (const Case& c : cases) {
        box.HorzScrollBar.SetPosition(c.from);
        const int before = h.horz;
        // -1 is no valid position, so a value left from the previous case cannot satisfy the
        // check.
        h.positionSeen = -1;
        box.Perform(WM_HSCROLL, MAKEWPARAM(c.code, 0));
        EXPECT_EQ(box.HorzScrollBar.Position(), c.to) << c.code;
        EXPECT_EQ(h.view->Left(), -c.to) << c.code;
        EXPECT_EQ(h.horz, before + 1) << c.code;
        EXPECT_EQ(h.positionSeen, c.to) << c.code << ": the event came before the move";
    }
    // Without tracking, dragging the thumb does not scroll.
    box.HorzScrollBar.SetPosition(20);
    box.Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 90));
    EXPECT_EQ(box.HorzScrollBar.Position(), 20);
    EXPECT_EQ(h.vert, 0);
    box.Perform(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0));
    EXPECT_EQ(h.vert, 1);
    EXPECT_EQ(box.VertScrollBar.Position(), box.VertScrollBar.Increment);
    EXPECT_EQ(h.view->Top(), -box.VertScrollBar.Increment);
}

// The owner centres its view in OnResize; a bar that comes or goes changes
// the client area and must lay out again.
TEST(EventScrollBox, BarComingOrGoingRunsOnResize) {
    ScrollHost h;
    TEventScrollBox& box = *h.box;
    std::vector<std::pair<int, int>> clients;
    // The handler changes the vertical range, which can bring up the other bar and so call the
    // handler again from within itself. The view is 200 high in a box of 80, so d is negative here
    // and the range becomes 200.
    box.OnResize = [&](TObject*) {
        clients.push_back({box.ClientWidth(), box.ClientHeight()});
        // Centre vertically, or scroll when the view is taller.
        const int d = (box.ClientHeight() - h.view->Height()) / 2;
        box.VertScrollBar.SetRange(d >= 0 ? 0 : h.view->Height());
    };
    // 300 brings the bar and 50 removes it, so both run OnResize. 310 and 40 change the range but
    // not whether the bar shows, so the client area stays and the handler must not run.
    struct Step {
        int range;
        bool resized;
    } steps[] = {{300, true}, {310, false}, {50, true}, {40, false}};
    for (const Step& s : steps) {
        clients.clear();
        box.HorzScrollBar.SetRange(s.range);
        EXPECT_EQ(!clients.empty(), s.resized) << s.range;
        if (!clients.empty()) {
            // The last call must have seen the final client area, or the owner's layout would be
            // based on an outdated size.
            EXPECT_EQ(clients.back().first, box.ClientWidth()) << s.range;
            EXPECT_EQ(clients.back().second, box.ClientHeight()) << s.range;
        }
        // Bounds the nested calls: the two bars must settle and not keep switching each other on
        // and off.
        EXPECT_LT(clients.size(), 6u) << s.range;
    }
}

TEST(EventScrollBox, AutoScrollRangesFollowTheChildren) {
    ScrollHost h;
    h.box->SetAutoScroll(true);
    EXPECT_EQ(h.box->HorzScrollBar.Range(), 300);
    EXPECT_EQ(h.box->VertScrollBar.Range(), 200);
    h.box->HorzScrollBar.SetPosition(40);
    h.view->SetWidth(360);
    h.box->UpdateScrollBars();
    // The view now has its Left at -40, so its right edge is at 320 in client coordinates. The
    // range must add the scroll position back to reach 360, and the position is kept.
    EXPECT_EQ(h.box->HorzScrollBar.Range(), 360);
    EXPECT_EQ(h.box->HorzScrollBar.Position(), 40);
}

}  // namespace
