/*
 * Runs one filter entry point on the active image and stores its result as an undoable change. A
 * menu click reaches RunAdobeFilterCommand, which copies the picture, chooses the area, pushes an
 * undo entry and calls RunFilterPlugIn with the program's own abort, progress and colour
 * callbacks. RunFilterPlugIn loads the module, fills the shared AdobeHost state and makes the
 * selector calls in order with floating-point exceptions masked. The copy serves as the filter's
 * destination and goes back into the document only on success. Since AdobeHost is shared, two runs
 * must not overlap.
 */
#include "adobe_host.h"

#include <xmmintrin.h>

#include <cstdio>
#include <memory>

#include "adobe_plugins.h"
#include "adobe_run.h"
#include "application.h"
#include "document/undo.h"
#include "foreign_call.h"
#include "gradient_caption.h"
#include "holes.h"
#include "lang/lang.h"
#include "palette/colour_dialog.h"
#include "panel.h"
#include "progress_bar.h"
#include "shell/main_form.h"
#include "shell/progress.h"
#include "tool_manager/tool_base.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

namespace {

// x87 control word and MXCSR of the caller; while filter code runs all
// floating-point exceptions are masked, and the caller's state comes back
// whatever happens.
class MaskedFloatingPoint {
public:
    MaskedFloatingPoint() {
        asm volatile("fnstcw %0" : "=m"(x87_));
        mxcsr_ = _mm_getcsr();
        // The low six bits of the control word mask the x87 exceptions: 0x1372 becomes 0x137F,
        // with precision and rounding unchanged.
        const uint16_t masked = x87_ | 0x3F;
        // fldcw itself raises an exception that is pending and unmasked, so the flags are cleared
        // first.
        asm volatile("fnclex\n\tfldcw %0" : : "m"(masked));
        // In MXCSR the mask bits are 0x1F80 and the sticky exception flags 0x3F; the masks are set
        // and the flags cleared.
        _mm_setcsr((mxcsr_ | 0x1F80) & ~0x3Fu);
    }
    ~MaskedFloatingPoint() {
        // Flags the filter left behind must be cleared before the caller's mask returns, or they
        // could trap in code that did nothing wrong.
        asm volatile("fnclex\n\tfldcw %0" : : "m"(x87_));
        _mm_setcsr(mxcsr_);
    }
    MaskedFloatingPoint(const MaskedFloatingPoint&) = delete;
    MaskedFloatingPoint& operator=(const MaskedFloatingPoint&) = delete;

private:
    uint16_t x87_ = 0;
    uint32_t mxcsr_ = 0;
};

struct ModuleDeleter {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

std::wstring Wide(const std::string& text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

AdobePixels PixelsOf(Buffer& b) {
    return AdobePixels{b.pixels, b.stride, b.Width(), b.Height()};
}

// One selector call; false when the filter faulted.
bool CallSelector(const void* entry, int16_t selector, intptr_t& data, int16_t& result, ForeignFault& fault) {
    // Cleared before each call, so a selector that leaves the result alone counts as successful
    // instead of repeating the previous result.
    result = 0;
    return CallForeign(entry, uintptr_t(uint16_t(selector)), reinterpret_cast<uintptr_t>(&AdobeHost.record),
                       reinterpret_cast<uintptr_t>(&data), reinterpret_cast<uintptr_t>(&result), &fault);
}

void Color16(RGBColor16& out, uint32_t colour) {
    // Multiplying by 257 repeats the byte in both halves and keeps the full range: 0x80 becomes
    // 0x8080 and 0xFF becomes 0xFFFF.
    out.red = uint16_t((colour >> 16 & 0xFF) * 257);
    out.green = uint16_t((colour >> 8 & 0xFF) * 257);
    out.blue = uint16_t((colour & 0xFF) * 257);
}

void FilterColorOf(FilterColor& out, uint32_t colour) {
    out[0] = uint8_t(colour >> 16), out[1] = uint8_t(colour >> 8), out[2] = uint8_t(colour), out[3] = 0;
}

}  // namespace

void FillFilterRecord(const Buffer& source, HWND parent, uint32_t background, uint32_t foreground,
                      const Rect& area, uint32_t tagMask) {
    FilterRecord& r = AdobeHost.record;
    // The record is cleared first, so rectangles and other fields of an earlier run cannot leak
    // into this one.
    r = FilterRecord{};
    AdobeHost.platform = PlatformData{};
    AdobeHost.platform.hwnd = reinterpret_cast<intptr_t>(parent);

    const int width = source.Width(), height = source.Height();
    r.abortProc = HostTestAbortProc;
    r.progressProc = HostUpdateProgressProc;
    r.imageSize = Point16{int16_t(height), int16_t(width)};
    r.planes = 3;
    // The area includes its last row and column while the record's rectangle excludes them:
    // columns 0 to 99 become left 0, right 100.
    r.filterRect = Rect16{int16_t(area.top), int16_t(area.left), int16_t(area.bottom + 1), int16_t(area.right + 1)};
    Color16(r.background, background);
    Color16(r.foreground, foreground);
    // The budget is clamped to what the field holds.
    const int64_t space = int64_t(width) * height * 8 + 0x200000;
    // The sum is made in 64 bits so that a large picture cannot overflow before the clamp. A 1000
    // by 1000 image gives 8,000,000 + 2,097,152 = 10,097,152.
    r.maxSpace = int32_t(std::min<int64_t>(space, INT32_MAX));
    r.haveMask = tagMask ? 1 : 0;
    r.autoMask = 1;
    FilterColorOf(r.backColor, background);
    FilterColorOf(r.foreColor, foreground);
    r.hostSig = uint32_t('Q') << 24 | uint32_t('X') << 16 | uint32_t('2') << 8 | uint32_t('0');
    r.imageMode = plugInModeRGBColor;
    r.imageHRes = r.imageVRes = 0x012C0000;
    r.wholeSize = r.imageSize;
    r.platformData = &AdobeHost.platform;
    r.bufferProcs = &HostBufferProcs;
    r.handleProcs = &HostHandleProcs;
    r.imageServicesProcs = &HostImageServicesProcs;
    r.propertyProcs = &HostPropertyProcs;
    r.displayPixels = HostDisplayPixels;
    r.supportsDummyChannels = 1;
    const bool whole = r.filterRect.top == 0 && r.filterRect.left == 0 && r.filterRect.bottom == height &&
                       r.filterRect.right == width;
    // A mask means a selection even if its bounds cover the whole picture; without one, only a
    // rectangle smaller than the image does.
    r.filterCase = int16_t(r.haveMask || !whole ? filterCaseFlatImageWithSelection : filterCaseFlatImageNoSelection);
    r.advanceState = HostAdvanceState;
    r.supportsAbsolute = 1;
    r.getPropertyObsolete = HostGetProperty;
    r.supportsPadding = 1;
    r.samplingSupport = 1;
    r.colorServices = HostColorServices;
}

// Returns 0 on success, 1 when the filter reports a user cancel and -1 for other failures,
// including a module or entry point that cannot be found. A fault inside the filter is thrown as
// EFilterPlugInFault, after the cleanup.
int RunFilterPlugIn(Buffer& source, Buffer& destination, const std::string& reference, FilterAbortProc abort,
                    FilterProgressProc progress, HWND parent, uint32_t background, uint32_t foreground,
                    FilterPickColorProc pickColor, const Rect& area, uint32_t tagMask) {
    const size_t hash = reference.find('#');
    if (hash == std::string::npos) return -1;
    // The handle frees the module on the early returns too; the entry pointer is valid only while
    // it is held.
    ModuleHandle module(LoadLibraryExW(Wide(reference.substr(0, hash)).c_str(), nullptr, 0));
    if (!module) return -1;
    const void* entry = reinterpret_cast<const void*>(GetProcAddress(module.get(), reference.substr(hash + 1).c_str()));
    if (!entry) return -1;

    FillFilterRecord(source, parent, background, foreground, area, tagMask);
    AdobeHost.source = PixelsOf(source);
    AdobeHost.dest = PixelsOf(destination);
    AdobeHost.tagMask = tagMask;
    AdobeHost.abortProc = abort;
    AdobeHost.progressProc = progress;
    AdobeHost.pickColor = pickColor;
    AdobeHost.dibHeader = BITMAPINFOHEADER{};
    AdobeHost.dibHeader.biSize = 40;
    AdobeHost.dibHeader.biPlanes = 1;
    AdobeHost.dibHeader.biBitCount = 24;

    int result = -1;
    ForeignFault fault;
    bool faulted = false;
    {
        // The inner block limits the masking and the handle table to the selector calls; both end
        // before the result is dealt with.
        MaskedFloatingPoint fpu;
        auto handles = std::make_unique<HandleTable>();
        AdobeHost.handles = handles.get();
        // The same variable is passed by address to every selector, so what the filter stores in
        // it during one call is there in the next.
        intptr_t data = 0;
        int16_t r = 0;
        // False means a fault only. An error the filter reports itself is left in r, which the
        // callers test separately.
        const auto call = [&](int16_t selector) {
            if (!CallSelector(entry, selector, data, r, fault)) faulted = true;
            return !faulted;
        };
        const auto area16 = [](const Rect16& x) { return RectHasArea(x); };
        // A loop that runs once, so that break can leave the sequence at any step and still reach
        // the cleanup below.
        do {
            if (!call(filterSelectorParameters) || r != 0) break;
            if (!call(filterSelectorPrepare) || r != 0) break;
            if (!call(filterSelectorStart)) break;
            // Remembered now because Continue overwrites r: Finish is due whenever Start
            // succeeded, even if a later Continue fails.
            const bool started = r == 0;
            FilterRecord& rec = AdobeHost.record;
            // The filter asks for more work by leaving an area in one of these rectangles; when
            // all three are empty or r is an error, the loop ends.
            while (r == 0 && (area16(rec.inRect) || area16(rec.outRect) || area16(rec.maskRect))) {
                HostAdvanceState();
                if (!call(filterSelectorContinue)) break;
            }
            if (faulted) break;
            // Settled before Finish, whose own result is ignored, so an error there does not undo
            // a completed run.
            result = r == 0 ? 0 : r == userCanceledErr ? 1 : -1;
            if (started) {
                int16_t ignored = 0;
                if (!CallSelector(entry, filterSelectorFinish, data, ignored, fault)) faulted = true;
            }
        } while (false);
        // A fault overrides everything, so one in Finish turns a result of 0 into -2 and the
        // output is not used.
        if (faulted) result = -2;
        // Cleared while the table still exists, since the table is destroyed at the end of this
        // block.
        AdobeHost.handles = nullptr;
    }

    if (result == 0) {
        FilterRecord& rec = AdobeHost.record;
        // With the rectangles emptied, the last HostAdvanceState requests no new area. It runs
        // while the module is still loaded.
        rec.inRect = rec.outRect = rec.maskRect = Rect16{0, 0, 0, 0};
        HostAdvanceState();
    }
    // Reached after a fault as well, because the exception is thrown only after the caches and the
    // module are released.
    AdobeHost.caches.ReleaseAll();
    module.reset();

    if (result == -2) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", unsigned(fault.code));
        std::string text = LangText("AdobeFault");
        // The code replaces the first %s, for example with C0000005; a translation without the
        // placeholder is shown unchanged.
        if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, code);
        throw EFilterPlugInFault(text, fault.code);
    }
    return result;
}

// ---- The menu command and the program's own callbacks ------------------------

namespace {

// The main window's hidden box the colour dialog edits for a filter.
TPanel* AdobeColBox() {
    if (!MainForm) return nullptr;
    // Found by name on later calls, so the box is created only once.
    if (auto* box = dynamic_cast<TPanel*>(MainForm->FindComponent("AdobeCol"))) return box;
    auto* box = new TPanel(MainForm);
    box->Name = "AdobeCol";
    box->SetBounds(0, 0, 8, 8);
    box->SetVisible(false);
    box->SetParent(MainForm);
    return box;
}

void InvalidateDocument(UDBuffer* document) {
    // Several windows may show the same document, so the search does not stop at the first match.
    for (int i = 0; i < ImageFormCount; ++i)
        if (TImageForm* form = ImageForms[i]; form && &form->document == document && form->ShowBuf)
            form->ShowBuf->Invalidate();
}

}  // namespace

bool HostTestAbort() {
    // The flag is cleared before waiting messages are handled, so the answer tells whether a stop
    // was requested during this very call.
    OpStopped = false;
    if (TControl* cancel = CurrentProgressTarget().CancelProgressBtn) cancel->Show();
    if (Application) Application->ProcessMessages();
    return OpStopped;
}

void HostUpdateProgress(int32_t done, int32_t total) {
    if (TDSProgress* bar = CurrentProgressTarget().ProgressBar) {
        bar->Show();
        bar->SetPosition(done);
        bar->SetMax(total);
    }
}

uint32_t HostPickColor(uint32_t colour, const char* caption) {
    const std::string text = caption ? std::string(caption) : LangText("SelAdobeCol");
    TPanel* box = AdobeColBox();
    // Without the box or the dialog the filter gets its own colour back unchanged.
    if (!box || !ColorSel) return colour;
    // The box carries the colour both ways: it is set before the dialog and read back afterwards.
    box->SetColor(ColorOfPixel(colour));
    ColorSel->EditColor(box, text);
    return PixelOfColor(box->Color()) & 0xFFFFFF;
}

// A faulting plug-in ends its own run only: it is reported once, the picture
// is as before, and the program goes on.
void AdobeFilterClick(TObject* sender) {
    auto* item = dynamic_cast<TComponent*>(sender);
    if (!item) return;
    try {
        RunAdobeFilterCommand(PlugInRefAt(item->Tag), PlugInNameAt(item->Tag));
    } catch (const EFilterPlugInFault& fault) {
        LangTextBox(fault.what(), LangText("Err"), MB_OK | MB_ICONEXCLAMATION);
    }
}

int RunAdobeFilterCommand(const std::string& reference, const std::string& name) {
    UDBuffer* document = ActiveImage;  // the result goes here whatever becomes active meanwhile
    if (!document || document->Empty()) return -1;

    Buffer backup;
    // On failure nothing has been suspended or pushed yet, so this return does not need finish.
    if (!backup.Alloc({document->Width(), document->Height()})) {
        LangMessageBox("NoMem", "Err", MB_ICONWARNING);
        SelectPreviousTool(true);
        return -1;
    }
    // The copy becomes the filter's destination, so pixels the filter never writes keep their
    // original values when it is copied back.
    backup.Copy(*document, {0, 0}, 0xFFFFFFFFu);
    SuspendTool();

    if (TControl* cancel = CurrentProgressTarget().CancelProgressBtn) cancel->Show();
    SetProgressName("Procin");
    GfxProgressStart();
    // The bar and the Cancel button stay hidden until the filter first reports progress or polls
    // for an abort, when the callbacks show them.
    if (ProgressTarget t = CurrentProgressTarget(); true) {
        if (t.ProgressBar) t.ProgressBar->Hide();
        if (t.CancelProgressBtn) t.CancelProgressBtn->Hide();
    }

    Rect area;
    uint32_t tagMask = 0;
    if (document->outline) {
        area = Rect{document->selLeft, document->selTop, document->selRight, document->selBottom};
        // Being nonzero, this mask also makes FillFilterRecord set haveMask, which reports a
        // selection to the filter.
        tagMask = 0x04000000;
    } else {
        SetClipView();
        // Bounds are inclusive, so a picture 800 wide ends at 799. An empty view clip means the
        // whole picture.
        area = ViewClip.Empty() ? Rect{0, 0, document->Width() - 1, document->Height() - 1} : ViewClip.bounds;
    }

    // Pushed before the filter runs; if that fails, the command stops, since the change could not
    // be undone.
    const bool pushed = PushUndo(*document, name, nullptr, area.left, area.top, area.right, area.bottom);
    // Whatever way the run ends: the undo entry only when pushed, Cancel
    // hidden, progress ended (windows enabled), the tool resumed.
    const auto finish = [&](bool keep) {
        if (pushed && !keep) DropUndo(*document);
        if (TControl* cancel = CurrentProgressTarget().CancelProgressBtn) cancel->Hide();
        ProgressEnd();
        ResumeTool();
    };
    if (!pushed) {
        finish(false);
        return -1;
    }

    int result = -1;
    try {
        const uint32_t back = MainForm ? PixelOfColor(MainForm->BackCol->Color()) & 0xFFFFFF : 0xFFFFFF;
        const uint32_t draw = MainForm ? PixelOfColor(MainForm->DrawCol->Color()) & 0xFFFFFF : 0;
        result = RunFilterPlugIn(*document, backup, reference, HostTestAbort, HostUpdateProgress,
                                 MainForm ? MainForm->Handle() : nullptr, back, draw, HostPickColor, area, tagMask);
    } catch (...) {
        // Any exception needs the same cleanup before it travels on; AdobeFilterClick turns a
        // filter fault into a message.
        ProgressFailed();
        finish(false);
        throw;
    }
    // Cancelled in the filter's own dialog counts as stopped; other failures report no time.
    if (result == 1) OpStopped = true;
    else if (result != 0) ProgressFailed();
    if (result == 0) {
        // What the plug-in wrote at a hole is dropped.
        holes::Restore(backup, *document, holes::Key(document->keyColour));
        // For any other result this copy is skipped and the filter's output disappears with
        // backup.
        document->Copy(backup, {0, 0}, 0xFFFFFFFFu);
        ++document->changes;
        InvalidateDocument(document);
    }
    finish(result == 0);
    return result;
}
