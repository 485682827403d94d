/*
 * Runs the document operations on small buffers with a recording host in place of the windows, and
 * compares both the resulting state and the exact order of the host calls. The fixture installs
 * that host before each of its tests, and afterwards puts the old one back and empties the undo
 * hooks. Selection tests build up in steps: pixels, then selection bits and box, then
 * TraceSelection for the image outline, then ScaleOutline for the view outline. The preview
 * images, the ants phase and the lists filled by the hooks are globals, so tests set or clear them
 * before relying on them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "lang/lang.h"
#include "document/udbuffer.h"

namespace {

// Records what the document operations ask of the windows.
class RecordingHost : public DocumentHost {
public:
    // Set this before tracing and scaling; at 2.0 the view outline comes out at twice the image
    // size.
    float zoom = 1.0f;
    bool confirm = true;
    // Tests compare this list as a whole, so an extra, absent or reordered call fails. They clear
    // it after their preparation to drop the calls made by the set-up steps.
    std::vector<std::string> calls;

    // Not recorded, so the expected lists do not depend on how often the zoom is asked for.
    float ZoomFactor() override { return zoom; }
    void InvalidateActiveView() override { calls.push_back("invalidate"); }
    void InvalidateImageRect(int l, int t, int r, int b) override {
        calls.push_back("rect " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
                        std::to_string(b));
    }
    void DrawAntsOnView(UDBuffer&, bool advance) override { calls.push_back(advance ? "ants+" : "ants"); }
    void SetActivityTimer(bool on) override { calls.push_back(on ? "timer on" : "timer off"); }
    void SetHourglass(bool on) override { calls.push_back(on ? "hourglass" : "default cursor"); }
    // The question is logged as well as answered, so a test can tell "not asked" from "asked and
    // agreed".
    bool ConfirmPartialPreview() override {
        calls.push_back("ask");
        return confirm;
    }
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetDocumentHost(&host); }
    void TearDown() override {
        SetDocumentHost(previous_);
        // The hooks are global and would otherwise carry over into the next test's buffers.
        DocumentUndo = DocumentUndoHooks{};
    }
    RecordingHost host;

private:
    DocumentHost* previous_ = nullptr;
};

// Gives each pixel its own value: (0, 0) holds exactly 0x00203040, and in a 3 x 3 document (1, 2)
// adds 1 + 2 * 3 = 7. The top byte stays zero at the sizes used here. The function returns void
// because the ASSERT macros need that, and a failed one leaves only this helper, not the calling
// test.
void MakeDocument(UDBuffer& d, int w, int h) {
    ASSERT_TRUE(d.Alloc(Pair<int>{w, h}));
    ASSERT_FALSE(d.Empty());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *d.At(x, y) = 0x00203040u + uint32_t(x + y * w);
}

// Right and bottom are inclusive, so Rect{5, 5, 6, 6} marks four pixels. Only bits and box are
// set; no outline exists until TraceSelection runs.
void SelectRect(UDBuffer& d, Rect r) {
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) *d.At(x, y) |= PixelTag::Selected;
    // The box of a new document starts at 0x10000 and -1, so the first rectangle replaces it
    // entirely and later ones widen it.
    d.selLeft = std::min(d.selLeft, r.left);
    d.selRight = std::max(d.selRight, r.right);
    d.selTop = std::min(d.selTop, r.top);
    d.selBottom = std::max(d.selBottom, r.bottom);
}

// True if a pixel within the bounds has at least one of the given bits, not necessarily all of
// them.
bool AnyPixelWith(const Buffer& b, uint32_t bits) {
    for (int y = b.bounds.top; y <= b.bounds.bottom; ++y)
        for (int x = b.bounds.left; x <= b.bounds.right; ++x)
            if (*b.At(x, y) & bits) return true;
    return false;
}

std::vector<uint8_t> Bytes(const SelectionOutline& c) { return {c.Data(), c.Data() + c.Size()}; }

TEST_F(DocumentTest, NewDocumentHasTheStartValues) {
    UDBuffer d;
    EXPECT_TRUE(d.Empty());
    EXPECT_EQ(d.startupBlank, 0);
    EXPECT_TRUE(d.fileName.empty());
    EXPECT_EQ(d.saveParams.bpp, 24);
    EXPECT_FALSE(d.saveParams.grey);
    EXPECT_EQ(d.saveParams.quality, 0);
    EXPECT_EQ(d.saveParams.colours, 0);
    EXPECT_EQ(d.saveParams.format, nullptr);
    EXPECT_EQ(d.palette, nullptr);
    EXPECT_EQ(d.outline, nullptr);
    EXPECT_EQ(d.viewOutline, nullptr);
    // An inverted box, with left beyond right and top beyond bottom, means that nothing is
    // selected.
    EXPECT_EQ(d.selLeft, 0x10000);
    EXPECT_EQ(d.selRight, -1);
    EXPECT_EQ(d.selTop, 0x10000);
    EXPECT_EQ(d.selBottom, -1);
    EXPECT_EQ(d.undoList, nullptr);
    EXPECT_EQ(d.redoList, nullptr);
    EXPECT_EQ(d.undoMemKB + d.undoDiskKB + d.redoMemKB + d.redoDiskKB, 0);
}

// An address that only serves as a recognisable value, such as 0x2000 for 2. Nothing may
// dereference it, so a test must hand it to a fake hook or clear it before the document goes.
UndoEntry* FakeState(int n) { return reinterpret_cast<UndoEntry*>(uintptr_t(0x1000 * n)); }
std::vector<uintptr_t> g_released;

TEST_F(DocumentTest, DestructorHandsRedoThenUndoListToTheUndoUnit) {
    g_released.clear();
    // The head comes by reference, so the hook can null the document's pointer as it takes the
    // list over.
    DocumentUndo.releaseList = [](UndoEntry*& head) {
        g_released.push_back(reinterpret_cast<uintptr_t>(head));
        head = nullptr;
    };
    {
        // The inner block ends the document's life before the check below, so the hook has run by
        // then.
        UDBuffer d;
        d.undoList = FakeState(1);
        d.redoList = FakeState(2);
        d.palette.reset(new uint8_t[768]);
        MakeDocument(d, 3, 3);
    }
    EXPECT_EQ(g_released, (std::vector<uintptr_t>{0x2000, 0x1000}));
}

TEST_F(DocumentTest, CopyAttributesCopiesOnlyTheFileAndBoxFields) {
    UDBuffer source, target;
    source.noFile = 1;
    source.changes = 7;
    source.fileName = "C:\\pics\\a.bmp";
    source.imageIndex = 3;
    source.selLeft = 1;
    source.selRight = 2;
    source.selTop = 3;
    source.selBottom = 4;
    // The fields from here on differ from the target's, so a copy that took too much would show in
    // the last three checks.
    source.startupBlank = 1;
    source.untitledNumber = 9;
    source.saveParams.bpp = 8;
    target.untitledNumber = 5;
    CopyAttributes(target, source);
    EXPECT_EQ(target.noFile, 1);
    EXPECT_EQ(target.changes, 7);
    EXPECT_EQ(target.fileName, source.fileName);
    EXPECT_EQ(target.imageIndex, 3);
    EXPECT_EQ(std::vector<int>({target.selLeft, target.selRight, target.selTop, target.selBottom}),
              std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(target.startupBlank, 0);
    EXPECT_EQ(target.untitledNumber, 5);
    EXPECT_EQ(target.saveParams.bpp, 24);
}

TEST_F(DocumentTest, DisplayName) {
    UDBuffer d;
    d.untitledNumber = 12;
    // The expected text goes through LangText too, so the check holds in whichever language is
    // loaded.
    EXPECT_EQ(DisplayName(d), LangText("Untitled") + " 12");
    d.fileName = "C:\\pics\\photo.png";
    EXPECT_EQ(DisplayName(d), "C:\\pics\\photo.png");
}

TEST_F(DocumentTest, TraceThenScaleBuildsBothChains) {
    UDBuffer d;
    MakeDocument(d, 12, 12);
    SelectRect(d, Rect{5, 5, 6, 6});
    host.zoom = 2.0f;
    TraceSelection(d, true);
    ASSERT_NE(d.outline, nullptr);
    EXPECT_EQ(d.viewOutline, nullptr);
    // Works from the outline just traced; tracing alone leaves the view outline null.
    ScaleOutline(d);
    ASSERT_NE(d.viewOutline, nullptr);
    const std::vector<uint8_t> image = {5, 0, 0, 0, 5, 0, 0, 0, 0x21, 0x41, 0x61, 0x01, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<uint8_t> view = {10, 0, 0, 0, 10, 0, 0, 0, 0x23, 0x43, 0x63, 0x03, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(*d.outline), image);
    EXPECT_EQ(Bytes(*d.viewOutline), view);
    // The record of both calls together. The timer is stopped twice but started only once, at the
    // very end, when the view outline is in place. The hourglass pair appears here, where tracing
    // is called with true, and not in the next test, which passes false.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"timer off", "hourglass", "default cursor", "timer off",
                                                    "invalidate", "timer on"}));
    // Tracing must leave no mark bits behind in the pixels.
    EXPECT_FALSE(AnyPixelWith(d, PixelTag::Mark));
}

TEST_F(DocumentTest, TraceWithoutSelectionDropsBothChains) {
    UDBuffer d;
    MakeDocument(d, 8, 8);
    SelectRect(d, Rect{1, 1, 2, 2});
    TraceSelection(d, false);
    ScaleOutline(d);
    ASSERT_NE(d.viewOutline, nullptr);
    // Only the pixel bits change here, not the box fields, so the trace has to notice the empty
    // selection from the pixels.
    d.Bool(1, ~PixelTag::Selected);  // a command clears the selection bits
    host.calls.clear();
    TraceSelection(d, false);
    EXPECT_EQ(d.outline, nullptr);
    EXPECT_EQ(d.viewOutline, nullptr);
    // Scaling without an outline must be harmless and must not bring the view outline back.
    ScaleOutline(d);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"timer off", "invalidate", "timer on"}));
}

std::vector<std::string> g_pushes;

// The result is a template argument because a plain function cannot capture it; both instances
// have the same type, so a case can choose between them. The recorded rectangle reads left, top,
// right, bottom.
template <bool Result>
bool RecordPush(UDBuffer&, const char* key, Rect r) {
    g_pushes.push_back(std::string(key) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                       std::to_string(r.right) + " " + std::to_string(r.bottom));
    return Result;
}

TEST_F(DocumentTest, DeselectResetsTheBoxAndClearsTheSelection) {
    struct Case {
        const char* what;
        bool withUndo;
        bool undoUnit;
        bool pushSucceeds;
        std::vector<std::string> pushes;
    } cases[] = {
        {"without undo", false, true, true, {}},
        {"with undo", true, true, true, {"DelSel 2 3 5 6"}},
        {"failed push still deselects", true, true, false, {"DelSel 2 3 5 6"}},
        {"no undo unit yet", true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pushes.clear();
        // Starts each case without hooks, so the case without an undo unit finds the push hook
        // empty and Deselect has to cope with that.
        DocumentUndo = DocumentUndoHooks{};
        if (c.undoUnit) {
            DocumentUndo.push = c.pushSucceeds ? &RecordPush<true> : &RecordPush<false>;
        }
        UDBuffer d;
        MakeDocument(d, 10, 10);
        SelectRect(d, Rect{2, 3, 5, 6});
        TraceSelection(d, false);
        ScaleOutline(d);
        host.calls.clear();
        // The push receives the selection box, 2 3 5 6, so it has to be read before it is reset.
        // Its result changes nothing: a failed push ends in the same deselected state.
        Deselect(d, c.withUndo);
        EXPECT_EQ(g_pushes, c.pushes);
        EXPECT_EQ(d.outline, nullptr);
        EXPECT_EQ(d.viewOutline, nullptr);
        EXPECT_FALSE(AnyPixelWith(d, PixelTag::Selected));
        EXPECT_EQ(std::vector<int>({d.selLeft, d.selRight, d.selTop, d.selBottom}),
                  std::vector<int>({0x10000, -1, 0x10000, -1}));
        EXPECT_EQ(*d.At(0, 0) & PixelTag::ColorMask, 0x00203040u) << "colours stay";
        EXPECT_EQ(host.calls, (std::vector<std::string>{"timer off", "timer on", "invalidate"}));
    }
}

TEST_F(DocumentTest, DeselectWithoutOutlineDoesNothing) {
    UDBuffer d;
    MakeDocument(d, 4, 4);
    SelectRect(d, Rect{1, 1, 1, 1});  // bits set, outline not traced
    // The outline decides, not the bits: without one, Deselect returns before it touches the
    // pixels, the box or the host.
    Deselect(d, true);
    EXPECT_TRUE(AnyPixelWith(d, PixelTag::Selected));
    EXPECT_EQ(d.selLeft, 1);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(DocumentTest, TakeOverPreview) {
    struct Case {
        const char* what;
        // Zero stands for a completely read preview and skips the question; the other values used
        // here, 1 and 3, lead to it. The first case answers No to show that the answer is not
        // consulted.
        int result;
        bool answer;
        bool taken;
        std::vector<std::string> calls;
    } cases[] = {
        {"whole preview", 0, false, true, {}},
        {"partly read, Yes", 1, true, true, {"ask"}},
        {"partly read, No", 3, false, false, {"ask"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        host.confirm = c.answer;

        // Filled anew for each case, because taking over empties the global preview whether or not
        // it is accepted.
        MakeDocument(PreviewImage, 6, 5);
        // Kept to prove that the pixels are moved: the target must end up with this very pointer,
        // as with the palette below.
        uint32_t* previewPixels = PreviewImage.pixels;
        PreviewImage.fileName = "C:\\pics\\p.gif";
        PreviewImage.noFile = 0;
        PreviewImage.changes = 0;
        PreviewImage.imageIndex = 2;
        PreviewImage.untitledNumber = 0;
        PreviewImage.palette.reset(new uint8_t[768]);
        uint8_t* previewPalette = PreviewImage.palette.get();
        PreviewImage.saveParams.bpp = 8;
        PreviewImage.saveParams.interlaced = true;
        MakeDocument(PreviewThumb, 2, 2);
        PreviewReady = 1;
        PreviewResult = c.result;
        PreviewExtra = GFXtra32{3, 4, 0x123, 0x456};

        UDBuffer target;
        MakeDocument(target, 3, 3);
        // These values differ from the preview's, so the checks show whether a field was taken
        // over or kept.
        target.noFile = 1;
        target.changes = 4;
        target.untitledNumber = 7;
        SelectRect(target, Rect{0, 0, 1, 1});
        TraceSelection(target, false);
        target.undoList = FakeState(5);
        GFXtra32 extra{};

        // Drops what TraceSelection recorded, leaving only the calls of the takeover.
        host.calls.clear();
        EXPECT_EQ(TakeOverPreview(target, extra), c.taken);
        EXPECT_EQ(host.calls, c.calls);
        if (c.taken) {
            EXPECT_EQ(target.pixels, previewPixels);
            EXPECT_EQ(target.Width(), 6);
            EXPECT_EQ(target.own, 0) << "the target owns the pixels now";
            EXPECT_EQ(target.fileName, "C:\\pics\\p.gif");
            EXPECT_EQ(target.noFile, 0);
            EXPECT_EQ(target.changes, 0);
            EXPECT_EQ(target.imageIndex, 2);
            EXPECT_EQ(target.untitledNumber, 0);
            EXPECT_EQ(target.palette.get(), previewPalette);
            EXPECT_EQ(target.saveParams.bpp, 8);
            EXPECT_TRUE(target.saveParams.interlaced);
            EXPECT_EQ(target.outline, nullptr);
            EXPECT_EQ(target.selLeft, 0x10000);
            EXPECT_EQ(extra.x, 3);
            EXPECT_EQ(extra.background, 0x456u);
        } else {
            // After a No the target keeps its size, change count and outline, and the caller's
            // extra data stays zero.
            EXPECT_EQ(target.Width(), 3);
            EXPECT_EQ(target.changes, 4);
            EXPECT_NE(target.outline, nullptr);
            EXPECT_EQ(extra.background, 0u);
        }
        EXPECT_EQ(target.undoList, FakeState(5)) << "the undo list stays";
        // Removes the made-up address before the target's destructor could hand it on.
        target.undoList = nullptr;
        EXPECT_TRUE(PreviewImage.Empty());
        EXPECT_TRUE(PreviewImage.fileName.empty());
        EXPECT_EQ(PreviewImage.palette, nullptr);
        EXPECT_EQ(PreviewImage.saveParams.bpp, 24);
        EXPECT_TRUE(PreviewThumb.Empty());
        EXPECT_EQ(PreviewReady, 0);
    }
}

// A 32-bit DIB section to draw the ants on.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        // A negative height makes the rows run from the top down, so that At can index them as y *
        // w + x. At 32 bits a pixel the rows need no padding.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        // Grey is neither of the two ant colours, so a pixel that still has it was not drawn on.
        for (int i = 0; i < w * h; ++i) bits_[i] = 0x808080;
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected into a device context, so the old object
        // goes back first.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    uint32_t At(int x, int y) const {
        // GDI may hold drawing calls back in a batch; they must be finished before the bits are
        // read directly.
        GdiFlush();
        return bits_[y * w_ + x] & 0xFFFFFF;
    }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    // This memory belongs to the bitmap and is valid only until the bitmap is deleted.
    uint32_t* bits_ = nullptr;
};

TEST_F(DocumentTest, MarchingAntsOnACanvas) {
    UDBuffer d;
    MakeDocument(d, 8, 8);
    SelectRect(d, Rect{0, 0, 5, 5});
    host.zoom = 2.0f;  // a 12 x 12 square in view pixels
    TraceSelection(d, false);
    ScaleOutline(d);
    MarchingAntsPhase = 0;

    // Along the outline black and white dots are 6 apart, so the pattern repeats every 12. At
    // phase 0 the top edge has black at 0, white at 6 and black at 12; phase 1 moves each dot back
    // by one, to 5 and 11. With the origin at view x 4, those same dots land on canvas x 5 - 4 = 1
    // and 11 - 4 = 7.
    struct Case {
        const char* what;
        bool advance;
        Pair<int> origin, scroll;
        std::vector<std::tuple<int, int, uint32_t>> canvasPixels;  // in canvas coordinates
        // The phase carries over from case to case, so their order matters: the third draws with
        // the phase 1 that the second left.
        int phaseAfter;
    } cases[] = {
        {"phase 0", false, {0, 0}, {0, 0},
         {{0, 0, 0}, {6, 0, 0xFFFFFF}, {12, 0, 0}, {12, 6, 0xFFFFFF}, {3, 0, 0x808080}}, 0},
        {"advance to phase 1", true, {0, 0}, {0, 0}, {{5, 0, 0xFFFFFF}, {11, 0, 0}, {12, 5, 0xFFFFFF}}, 1},
        {"canvas origin at view (4, 0)", false, {4, 0}, {4, 0}, {{1, 0, 0xFFFFFF}, {7, 0, 0}, {0, 0, 0x808080}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh canvas for each case, so that no dots of the case before remain.
        Canvas canvas(20, 20);
        DrawMarchingAnts(d, c.advance, AntsCanvas{reinterpret_cast<HDC__*>(canvas.dc()), c.origin, c.scroll, {16, 16}});
        EXPECT_EQ(MarchingAntsPhase, c.phaseAfter);
        for (auto [x, y, colour] : c.canvasPixels) EXPECT_EQ(canvas.At(x, y), colour) << x << ", " << y;
    }

    MarchingAntsPhase = 11;
    Canvas canvas(4, 4);
    DrawMarchingAnts(d, true, AntsCanvas{reinterpret_cast<HDC__*>(canvas.dc()), {0, 0}, {0, 0}, {4, 4}});
    EXPECT_EQ(MarchingAntsPhase, 0) << "the phase wraps at 12";

    host.calls.clear();
    // Without a canvas the drawing is passed to the host, together with the advance flag.
    DrawMarchingAnts(d, true);
    EXPECT_EQ(host.calls, std::vector<std::string>{"ants+"});
    Deselect(d, false);
    host.calls.clear();
    DrawMarchingAnts(d, true);
    EXPECT_TRUE(host.calls.empty()) << "nothing to draw without a view outline";
    MarchingAntsPhase = 0;
}

TEST_F(DocumentTest, DottedCurveInvalidatesItsArrowHeadsOnTheActiveView) {
    Buffer b;
    ASSERT_TRUE(b.Alloc(Pair<int>{40, 24}));
    // A mask of 0 clears every bit, so the curve is drawn on blank pixels.
    b.Bool(1, 0);
    DottedCurve(b, 2, 10, 18, 10, 34, 10, 1.0f, 1);
    // One rectangle for each half of the arrow head, below and above the curve's line at y 10;
    // both contain its end at (34, 10).
    EXPECT_EQ(host.calls, (std::vector<std::string>{"rect 29 10 35 14", "rect 29 7 35 11"}));
}

}  // namespace

namespace {

// Uses no fixture, because it needs the built-in host that a null pointer selects. It therefore
// has to put back the host and the message box function itself.
TEST(DocumentPlainHost, PartlyReadPreviewAsksThroughTheLanguageMessageBox) {
    DocumentHost* previous = SetDocumentHost(nullptr);
    std::vector<std::string> asked;
    UINT flags = 0;
    // The replacement answers No without showing a box. It refers to local variables, so it must
    // be removed before this test returns.
    LangMessageBoxFunc old = SetLangMessageBoxFunc([&](const std::string& text, const std::string& caption, UINT f) {
        asked = {text, caption};
        flags = f;
        return IDNO;
    });
    ASSERT_TRUE(PreviewImage.Alloc(Pair<int>{2, 2}));
    PreviewResult = 1;
    PreviewReady = 1;
    UDBuffer target;
    GFXtra32 extra{};
    EXPECT_FALSE(TakeOverPreview(target, extra));
    SetLangMessageBoxFunc(old);
    SetDocumentHost(previous);
    // The result code is a global that later takeovers read, so it goes back to zero, a completely
    // read preview.
    PreviewResult = 0;
    EXPECT_EQ(asked, (std::vector<std::string>{LangText("ErrLoadImg"), LangText("Err")}));
    EXPECT_EQ(flags, UINT(MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_TRUE(target.Empty());
    EXPECT_TRUE(PreviewImage.Empty());
    EXPECT_EQ(PreviewReady, 0);
}

}  // namespace
