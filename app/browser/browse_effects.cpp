// The effect browser's worker: each component of a group run with its preset
// values over a thumbnail of the active image.
#include <cmath>

#include "browser/browse_thread.h"
#include "buffer.h"
#include "comp_call.h"
#include "comp_table.h"
#include "comp_tools.h"
#include "tool_manager/tool_base.h"
#include "types.h"
#include "windows/image_forms.h"

// The base gets an empty folder and no cache, so effect thumbnails are made afresh each time and
// the idle clean-up returns at once.
TBrowseEffectThread::TBrowseEffectThread(int firstComponent, BrowseCells& cells, BrowseList& list,
                                         bool createSuspended)
    : TBrowseThread(std::string(), cells, list, nullptr, createSuspended), firstComponent_(firstComponent) {}

// The thread is stopped here and not just in the base destructor, because by then the MakeThumb
// override would be gone.
TBrowseEffectThread::~TBrowseEffectThread() {
    Terminate();
    WaitFor();
}

namespace {
// ComponentTool current while a thumbnail is made; the tool before comes back.
class CurrentToolSwap {
public:
    explicit CurrentToolSwap(P_icon* tool) : before_(CurrentTool) { CurrentTool = tool; }
    ~CurrentToolSwap() { CurrentTool = before_; }
    P_icon* Before() const { return before_; }

private:
    P_icon* before_;
};
}  // namespace

// Reached from Step through PlaceCell, inside Synchronize. It returns 0 on every path, so
// PlaceCell goes by whether the picture is empty.
int TBrowseEffectThread::MakeThumb(Buffer& picture, const std::string& fileName, std::string& label,
                                   std::string& hint) {
    picture.Free();
    label.clear();
    hint.clear();
    // Item i of the list stands for component firstComponent_ + i, and Step raises next after this
    // call: 40 and 3 give component 43.
    const int index = firstComponent_ + next;
    if (index < 0 || index >= CompCount || index >= MaxComponents || !ActiveImage || ActiveImage->Empty()) return 0;

    CurrentToolSwap swap(&ComponentTool);
    CurComponent = index;
    ComponentTool.CompIndex = index;
    ComponentTool.CompImage.Alloc(*ActiveImage, Rect::Unbounded(), true);
    CompPreviewEnabled = 1;
    ComponentTool.CompFinalRun = 1;
    ComponentTool.CompHasDialog = 0;

    QXCDSTR& comp = CompTable[size_t(index)];
    comp.module = LoadLibraryW(Utf8ToWide(fileName).c_str());
    if (!comp.module) return 0;
    comp.process = reinterpret_cast<QxcProcessFn>(reinterpret_cast<void*>(GetProcAddress(comp.module, "QXCPROCESS")));
    if (comp.process) {
        const ThumbSize t = FitThumb(ActiveImage->Width(), ActiveImage->Height());
        Buffer source;
        if (t.width > 0 && t.height > 0 && source.Alloc({t.width, t.height}) && picture.Alloc({t.width, t.height})) {
            // Scaling comes first, so the component works on at most 120 x 90 pixels. After the
            // copy, pixels it leaves alone show the plain image, and so does the whole thumbnail
            // when the start call returns zero.
            source.Scale(*ActiveImage, {t.width, t.height}, {0, 0}, 0xFFFFFFFFu, -1);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x) *picture.At(x, y) = *source.At(x, y);
            CompHostRecord.source = source.pixels;
            CompHostRecord.dest = picture.pixels;
            CompHostRecord.width = t.width;
            CompHostRecord.height = t.height;
            CompHostRecord.left = 0;
            CompHostRecord.top = 0;
            // The right and bottom edges are inclusive: a width of 120 gives 119.
            CompHostRecord.right = t.width - 1;
            CompHostRecord.bottom = t.height - 1;
            CompHostRecord.selectionOnly = 0;
            CompHostRecord.progress = 0;
            CompHostRecord.preview = 1;
            if (CallCompProcess(QXC_START)) {
                SendCompParams(comp.defaults.data());
                CallCompProcess(QXC_PROCESS);
            }
            // source dies with this block and picture belongs to the cell, so the record must not
            // keep their addresses.
            CompHostRecord.source = nullptr;
            CompHostRecord.dest = nullptr;
        }
    }
    // Set even when QXCPROCESS was not found, so the cell still has its name.
    label = CompDescText(comp.name);
    ComponentTool.CompFinalRun = 1;
    // The browser's own activation: the dialog, the open-images table and the
    // stored values stay as they are.
    CompDeactivateForBrowser = true;
    try {
        ComponentTool.Deactivate(swap.Before());
    } catch (...) {
        // Cleared before the rethrow, or later deactivations would still count as the browser's.
        CompDeactivateForBrowser = false;
        throw;
    }
    CompDeactivateForBrowser = false;
    return 0;
}
