// The Brush menu: brush undo and redo, making the brush from the image,
// turning it into an image, and the whole-brush transforms. Every command
// that changes the brush pushes a whole-brush state first, so that a refused
// push leaves everything as it was.
#include "brush_menu.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "brush_engine.h"
#include "brush_state.h"
#include "document/undo.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "types.h"
#include "tool_objects.h"
#include "windows/blank_image.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

BrushMenuHistory BrushMenuHistory::Program() { return BrushMenuHistory{&PushUndo, &UndoStep, &RedoStep}; }
BrushMenuHistory BrushMenuUndo = BrushMenuHistory::Program();

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kTransparent = PixelTag::Transparent;


bool PushBrush(const char* key) { return BrushMenuUndo.push(BrushImage, key, nullptr, -1, 0, 0, 0); }

// The brush takes over new pixels; its attributes stay with the document.
void ReplaceBrushPixels(Buffer& pixels) { static_cast<Buffer&>(BrushImage) = std::move(pixels); }

// An image pixel as a brush pixel: the image's own tags go, and an exact
// transparent pixel stays transparent.
uint32_t BrushPixelOf(uint32_t v, uint32_t background) {
    const uint32_t c = BrushPixelOfImage(v);
    return c == background ? kTransparent : c;
}

void SetUndoCaption(TMenuItem* item, const char* menuKey, const UndoEntry* newest) {
    if (item == nullptr) return;
    // A state without a description (a brush opened from a file) is named by the item alone.
    const bool named = newest != nullptr && !newest->key.empty();
    item->SetCaption(named ? LangText(menuKey) + " " + LangText(newest->key) : LangText(menuKey));
    item->SetEnabled(newest != nullptr);
}

// Complete Selection and Transp Background: the selected pixels (without
// those of the background colour when asked) are marked and become the brush.
void BrushFromSelectedPixels(bool leaveOutBackground, const char* key) {
    if (ActiveImage == nullptr) return;
    UDBuffer& doc = *ActiveImage;
    const bool instBrush = InstBrush;
    HideToolPreview();
    if (!BrushMenuUndo.push(doc, "", nullptr, -1, 0, 0, 0)) return;
    const uint32_t background = BackgroundColourPixel();
    const int left = std::max(doc.selLeft, 0), top = std::max(doc.selTop, 0);
    const int right = std::min(doc.selRight, doc.Width() - 1), bottom = std::min(doc.selBottom, doc.Height() - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            uint32_t& p = *doc.At(x, y);
            if ((p & PixelTag::Selected) == 0) continue;
            p &= ~PixelTag::Selected;
            if (!(leaveOutBackground && p == background)) p |= PixelTag::Mark;
        }
    const UndoEntry* before = BrushImage.undoList;
    InstBrush = true;
    BrushFromSelection();
    SelectTool(&PenDiscTool, false, -1);
    InstBrush = instBrush;
    // Only a state the hand-over really pushed is named.
    if (BrushImage.undoList != nullptr && BrushImage.undoList != before) BrushImage.undoList->key = key;
}

void Halve(bool x, bool y, const char* key) {
    if ((x && BrushImage.Width() < 2) || (y && BrushImage.Height() < 2)) return;
    if (!PushBrush(key)) return;
    ScaleBrush(x ? 0.5 : 1.0, y ? 0.5 : 1.0);
    ++BrushImage.changes;
}

void Double(bool x, bool y, const char* key) {
    if ((x && BrushImage.Width() > kMaxDoubledSide) || (y && BrushImage.Height() > kMaxDoubledSide)) return;
    if (!PushBrush(key)) return;
    ScaleBrush(x ? 2.0 : 1.0, y ? 2.0 : 1.0);
    ++BrushImage.changes;
}

// Mirror and the half turn work in place; the quarter turn into a new buffer.
template <class Change>
void TransformBrush(const char* key, Change change) {
    if (BrushImage.Empty()) return;
    ToolSuspension suspended;
    if (!PushBrush(key)) return;
    if (!change()) {
        BrushMenuUndo.undo(BrushImage, false);
        return;
    }
    ++BrushImage.changes;
    ColorizeBrush(false);
}

void SetAnchor(uint8_t anchor) {
    HideToolPreview();
    BrushState.anchor = anchor;
    NotifyToolMove();
}

void SelectBrushTool(P_icon* tool) {
    if (tool != nullptr) SelectTool(tool, true, -1);
}

// A step of the brush's history takes the brush's file name with it, so that
// Brush > Save offers the file the brush that comes back was opened from or
// saved to.
void StepBrush(bool forward) {
    const UndoEntry* state = forward ? BrushImage.redoList : BrushImage.undoList;
    if (state == nullptr) return;
    std::string fileName = state->snapshot.fileName;
    if (forward ? BrushMenuUndo.redo(BrushImage) : BrushMenuUndo.undo(BrushImage, true))
        BrushImage.fileName = std::move(fileName);
}

}  // namespace

void TMainForm::Brush1Click(TObject*) {
    SetUndoCaption(Find<TMenuItem>("UndoBrush1"), "UndoMenu", BrushImage.undoList);
    SetUndoCaption(Find<TMenuItem>("RedoBrush1"), "RedoMenu", BrushImage.redoList);
}

void TMainForm::UndoBrush1Click(TObject*) {
    ToolSuspension suspended;
    StepBrush(false);
}

void TMainForm::RedoBrush1Click(TObject*) {
    ToolSuspension suspended;
    StepBrush(true);
}

void TMainForm::GetAll1Click(TObject*) {
    if (ActiveImage == nullptr) return;
    UDBuffer& doc = *ActiveImage;
    HideToolPreview();
    if (!PushBrush("GetAllBr")) return;
    // Both buffers are had before anything changes: a refusal keeps the old brush.
    Buffer pixels, colored;
    const bool fits = int64_t(doc.Width()) * doc.Height() <= kBrushPixelLimit;
    if (!fits || !pixels.Alloc({doc.Width(), doc.Height()}) || !colored.Alloc({doc.Width(), doc.Height()})) {
        LangMessageBox("BrTooBig", "Err", MB_ICONEXCLAMATION);
        BrushMenuUndo.undo(BrushImage, false);
        NotifyToolMove();
        return;
    }
    const uint32_t background = BackgroundColourPixel();
    for (int y = 0; y < doc.Height(); ++y) {
        const uint32_t* from = doc.At(0, y);
        uint32_t* to = pixels.At(0, y);
        for (int x = 0; x < doc.Width(); ++x) to[x] = BrushPixelOf(from[x], background);
    }
    ReplaceBrushPixels(pixels);
    static_cast<Buffer&>(ColoredBrush) = std::move(colored);
    BrushState.hotX = 0;
    BrushState.hotY = 0;
    BrushState.keyColour = background;
    BrushState.custom = 1;
    BrushState.anchor = 0;
    ++BrushImage.changes;
    SetBrushPaintMode();
    CropBrush();
    SelectTool(&PenDiscTool, false, -1);
}

void TMainForm::GetCompSelClick(TObject*) { BrushFromSelectedPixels(false, "GetCompSelBr"); }
void TMainForm::NoBackgroundClick(TObject*) { BrushFromSelectedPixels(true, "GetSelNoBackBr"); }

void TMainForm::Conv2Image1Click(TObject*) {
    if (BrushImage.Empty()) return;
    ToolSuspension suspended;
    NewWidth = BrushImage.Width();
    NewHeight = BrushImage.Height();
    CreateBlankImage();
    if (ActiveImage == nullptr) return;
    ActiveImage->Copy(BrushImage, {0, 0}, kAll);
    ActiveImage->ChColor(kTransparent, BrushState.keyColour);
    ++ActiveImage->changes;
    if (ActiveImageForm != nullptr) ActiveImageForm->ShowBuf->Invalidate();
}

void TMainForm::Outline1Click(TObject*) {
    if (BrushImage.Empty()) return;
    const uint32_t colour = DrawingColourPixel();
    ToolSuspension suspended;
    const int w = BrushImage.Width() + 2, h = BrushImage.Height() + 2;
    // The enlarged copy the outline is tested on, so it never grows from
    // pixels it has just set.
    Buffer grown;
    if (!grown.Alloc({w, h})) {
        ColorizeBrush(false);
        return;
    }
    grown.Box(grown.bounds, kTransparent);
    grown.Copy(BrushImage, {1, 1}, kAll);
    if (!PushBrush("OutlineBr")) return;
    Buffer pixels;
    if (!pixels.Alloc({w, h})) {
        BrushMenuUndo.undo(BrushImage, false);
        ColorizeBrush(false);
        return;
    }
    pixels.Copy(grown, {0, 0}, kAll);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (*grown.At(x, y) == kTransparent) continue;
            const int nx[4] = {x, x - 1, x, x + 1}, ny[4] = {y - 1, y, y + 1, y};
            for (int i = 0; i < 4; ++i) {
                if (nx[i] < 0 || ny[i] < 0 || nx[i] >= w || ny[i] >= h) continue;
                uint32_t& p = *pixels.At(nx[i], ny[i]);
                if (p == kTransparent) p = colour;
            }
        }
    ReplaceBrushPixels(pixels);
    // The working copy is the enlarged one, so that the crop below measures
    // the anchor on the brush it cuts.
    static_cast<Buffer&>(ColoredBrush) = std::move(grown);
    ++BrushImage.changes;
    // The brush grew by one pixel on every side: the pointer follows the
    // anchor so that the brush keeps its place in the image.
    const uint8_t a = BrushState.anchor;
    const int dx = (a == 1 || a == 4) ? -1 : (a == 2 || a == 3) ? 1 : 0;
    const int dy = (a == 1 || a == 2) ? -1 : (a == 3 || a == 4) ? 1 : 0;
    // The tool is suspended here, which counts the pointer as off the
    // picture: only a pointer that has left the window stays where it is.
    if ((dx || dy) && MouseX != -32768) MoveCursorTo(MouseX + dx, MouseY + dy);
    CropBrush();
    ColorizeBrush(false);
}

void TMainForm::Both1Click(TObject*) { Halve(true, true, "HalveBr"); }
void TMainForm::Width1Click(TObject*) { Halve(true, false, "HalveXBr"); }
void TMainForm::Height1Click(TObject*) { Halve(false, true, "HalveYBr"); }
void TMainForm::Both2Click(TObject*) { Double(true, true, "DoubleBr"); }
void TMainForm::Width2Click(TObject*) { Double(true, false, "DoubleXBr"); }
void TMainForm::Height2Click(TObject*) { Double(false, true, "DoubleYBr"); }

void TMainForm::LefttoRight1Click(TObject*) {
    TransformBrush("MirLRBr", [] {
        for (int y = 0; y < BrushImage.Height(); ++y) {
            uint32_t* row = BrushImage.At(0, y);
            std::reverse(row, row + BrushImage.Width());
        }
        return true;
    });
}

void TMainForm::ToptoBottom1Click(TObject*) {
    TransformBrush("MirTBBr", [] {
        const int w = BrushImage.Width();
        for (int top = 0, bottom = BrushImage.Height() - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(BrushImage.At(0, top), BrushImage.At(0, top) + w, BrushImage.At(0, bottom));
        return true;
    });
}

void TMainForm::N90Degrees1Click(TObject*) {
    TransformBrush("Rot90Br", [] {
        const int w = BrushImage.Width(), h = BrushImage.Height();
        Buffer turned;
        if (!turned.Alloc({h, w})) return false;
        // A quarter turn counter-clockwise: (x, y) lands at (y, w - 1 - x).
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *turned.At(y, w - 1 - x) = *BrushImage.At(x, y);
        ReplaceBrushPixels(turned);
        return true;
    });
}

void TMainForm::N180Degrees1Click(TObject*) {
    TransformBrush("Rot180Br", [] {
        // A half turn reverses the pixels; rows are walked so that a padded
        // row never mixes in.
        const int w = BrushImage.Width();
        for (int top = 0, bottom = BrushImage.Height() - 1; top <= bottom; ++top, --bottom) {
            uint32_t* a = BrushImage.At(0, top);
            uint32_t* b = BrushImage.At(0, bottom);
            if (a == b) {
                std::reverse(a, a + w);
                break;
            }
            std::swap_ranges(a, a + w, b);
            std::reverse(a, a + w);
            std::reverse(b, b + w);
        }
        return true;
    });
}

void TMainForm::Both3Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::Stretch)); }
void TMainForm::Width3Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::StretchX)); }
void TMainForm::Height3Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::StretchY)); }
void TMainForm::AnyAngle1Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::Rotate)); }
void TMainForm::UpandDown1Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::BendUnD)); }
void TMainForm::LeftandRight1Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::BendLnR)); }
void TMainForm::UpandDown2Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::ShearUnD)); }
void TMainForm::LeftandRight2Click(TObject*) { SelectBrushTool(BrushDragTool(BrushDrag::ShearLnR)); }

void TMainForm::DropShadow1Click(TObject*) {
    ToolSuspension suspended;
    ShowDropShadowDialog();
}

void TMainForm::Center1Click(TObject*) { SetAnchor(0); }
void TMainForm::LTCorner1Click(TObject*) { SetAnchor(1); }
void TMainForm::RTCorner1Click(TObject*) { SetAnchor(2); }
void TMainForm::RBCorner1Click(TObject*) { SetAnchor(3); }
void TMainForm::LBCorner1Click(TObject*) { SetAnchor(4); }
