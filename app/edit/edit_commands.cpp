// The Edit menu: undo and redo, the clipboard and the selection commands,
// all on the active document.
#include "edit/edit_commands.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "document/udbuffer.h"
#include "document/undo.h"
#include "edit/clipboard_dib.h"
#include "lang/lang.h"
#include "menu.h"
#include "settings/settings.h"
#include "shell/main_form.h"
#include "tool_manager/tool_base.h"
#include "types.h"
#include "windows/image_form.h"
#include "windows/blank_image.h"
#include "windows/image_forms.h"

EditHistory EditHistory::Program() { return EditHistory{&PushUndo, &ExtendUndo, &UndoStep, &RedoStep}; }
EditHistory EditUndo = EditHistory::Program();

namespace {
Rect WholeImage(const UDBuffer& doc) { return Rect{0, 0, doc.Width() - 1, doc.Height() - 1}; }

bool PushWhole(UDBuffer& doc, const char* key) {
    return EditUndo.push(doc, key, nullptr, 0, 0, doc.Width() - 1, doc.Height() - 1);
}

void RepaintActiveView() {
    if (ActiveImageForm == nullptr) return;
    ActiveImageForm->ShowBuf->Invalidate();
    UpdateWindow(ActiveImageForm->ShowBuf->Handle());
}

// The clipboard, open for the main window for one scope.
class OpenedClipboard {
public:
    OpenedClipboard() : open_(OpenClipboard(MainForm ? MainForm->Handle() : nullptr) != FALSE) {}
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_;
};

// A global memory block locked for one scope.
class LockedBlock {
public:
    explicit LockedBlock(HANDLE block)
        : block_(block), bytes_(block ? static_cast<const uint8_t*>(GlobalLock(block)) : nullptr),
          size_(bytes_ ? GlobalSize(block) : 0) {}
    ~LockedBlock() {
        if (bytes_) GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    const uint8_t* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }

private:
    HANDLE block_;
    const uint8_t* bytes_;
    size_t size_;
};

// A movable global block that is freed unless the clipboard took it.
class OwnedGlobal {
public:
    explicit OwnedGlobal(uint64_t bytes)
        : block_(bytes <= SIZE_MAX ? GlobalAlloc(GMEM_MOVEABLE, SIZE_T(bytes)) : nullptr) {}
    ~OwnedGlobal() {
        if (block_) GlobalFree(block_);
    }
    OwnedGlobal(const OwnedGlobal&) = delete;
    OwnedGlobal& operator=(const OwnedGlobal&) = delete;
    HGLOBAL Get() const { return block_; }
    HGLOBAL Release() {
        HGLOBAL b = block_;
        block_ = nullptr;
        return b;
    }
    // Runs fill on the locked bytes.
    template <class Writer>
    void Fill(Writer&& fill) {
        auto* bytes = static_cast<uint8_t*>(GlobalLock(block_));
        fill(bytes);
        GlobalUnlock(block_);
    }

private:
    HGLOBAL block_;
};

UINT TagMarkerFormat() {
    static const UINT format = RegisterClipboardFormatW(L"Quillix.PixelTags");
    return format;
}

// Puts the selection box, or the whole image, on the clipboard. False after
// a failure it has reported; the clipboard then keeps what it held.
bool CopyToClipboard(UDBuffer& doc) {
    const bool selection = doc.outline != nullptr;
    const Rect area = selection ? Rect{doc.selLeft, doc.selTop, doc.selRight, doc.selBottom} : WholeImage(doc);
    OwnedGlobal dib(ClipboardDibBytes(area));
    OwnedGlobal marker(kTagMarkerBytes);
    if (!dib.Get() || !marker.Get()) {
        LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION);
        return false;
    }
    dib.Fill([&](uint8_t* bytes) { WriteClipboardDib(doc, area, selection, bytes); });
    marker.Fill([&](uint8_t* bytes) { WriteTagMarker(area, bytes); });
    OpenedClipboard clipboard;
    // Another program may hold the clipboard open.
    if (!clipboard || !EmptyClipboard() || !SetClipboardData(CF_DIB, dib.Get())) {
        LangMessageBox("ErrClp", "Err", MB_ICONEXCLAMATION);
        return false;
    }
    dib.Release();
    if (SetClipboardData(TagMarkerFormat(), marker.Get())) marker.Release();
    return true;
}

// Fills the whole image, or the selected pixels, with the background colour.
// False when the undo state could not be pushed: nothing is changed then.
bool DeleteArea(UDBuffer& doc, const char* key) {
    const uint32_t c = MainForm ? PixelOfColor(MainForm->BackCol->Color()) & PixelTag::ColorMask : 0;
    if (!PushWhole(doc, key)) return false;
    if (doc.outline) {
        for (int y = doc.selTop; y <= doc.selBottom; ++y) {
            uint32_t* p = doc.At(doc.selLeft, y);
            for (int x = 0; x <= doc.selRight - doc.selLeft; ++x)
                if (p[x] & PixelTag::Selected) p[x] = c | PixelTag::Selected;
        }
        EditUndo.extend(doc, doc.selLeft, doc.selTop, doc.selRight, doc.selBottom);
    } else {
        doc.Buffer::Box(WholeImage(doc), c);
    }
    ++doc.changes;
    ApplyZoom();
    return true;
}

// Decodes the clipboard's bitmap into scratch; reports an unreadable one.
void ReadClipboard(UDBuffer& scratch) {
    OpenedClipboard clipboard;
    HANDLE data = clipboard ? GetClipboardData(CF_DIB) : nullptr;
    LockedBlock dib(data);
    if (!dib.Bytes()) {
        LangMessageBox("ErrClp", "Err", MB_ICONEXCLAMATION);
        return;
    }
    LockedBlock marker(GetClipboardData(TagMarkerFormat()));
    const bool ours = TagMarkerMatches(marker.Bytes(), marker.Size(), dib.Bytes(), dib.Size());
    switch (ReadClipboardDib(dib.Bytes(), dib.Size(), scratch, ours)) {
        case DibReadResult::Read:
        case DibReadResult::Refused: break;  // a refused bitmap pastes nothing, silently
        case DibReadResult::Unreadable: LangMessageBox("ErrClp", "Err", MB_ICONEXCLAMATION); break;
        case DibReadResult::NoMemory: LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION); break;
    }
}

// Pastes the clipboard's bitmap into the active document; interactive pastes
// land at the selection's corner and become the selection. False when the
// undo state could not be pushed: nothing is pasted then.
bool PasteIntoActive(bool interactive) {
    UDBuffer& doc = *ActiveImage;
    UDBuffer scratch;
    SuspendTool();
    if (!PushWhole(doc, "PasteImg")) {
        ResumeTool();
        return false;
    }
    ReadClipboard(scratch);
    if (!scratch.Empty()) {
        int x = 0, y = 0;
        const bool select = interactive && !InstBrush;
        if (interactive) {
            if (doc.outline) {
                x = doc.selLeft;
                y = doc.selTop;
                Deselect(doc, false);
            }
            if (select) {
                // Transparent pixels stay out of the new selection, and out of the paste.
                const int w = scratch.Width();
                for (int row = 0; row < scratch.Height(); ++row) {
                    uint32_t* p = scratch.At(0, row);
                    for (int col = 0; col < w; ++col)
                        if (!(p[col] & PixelTag::Transparent)) p[col] |= PixelTag::Selected;
                }
            }
        }
        const int w = scratch.Width(), h = scratch.Height();
        doc.Copy(scratch, {x, y}, PixelTag::Transparent);
        scratch.Free();
        ++doc.changes;
        if (select) {
            doc.selLeft = x;
            doc.selTop = y;
            doc.selRight = int(std::min<int64_t>(int64_t(x) + w - 1, doc.Width() - 1));
            doc.selBottom = int(std::min<int64_t>(int64_t(y) + h - 1, doc.Height() - 1));
            TraceSelection(doc, true);
            ScaleOutline(doc);
        }
    }
    RepaintActiveView();
    ResumeTool();
    return true;
}

void SetUndoCaption(TMenuItem* item, const char* menuKey, const UndoEntry* newest) {
    if (item == nullptr) return;
    if (newest != nullptr) {
        item->SetCaption(LangText(menuKey) + " " + LangText(newest->key));
        item->SetEnabled(ToolStep == 0);
    } else {
        item->SetCaption(LangText(menuKey));
        item->SetEnabled(false);
    }
}
}  // namespace

void TMainForm::Edit1Click(TObject*) {
    const bool bitmap = IsClipboardFormatAvailable(CF_BITMAP) != FALSE;
    if (auto* paste = Find<TMenuItem>("Paste1")) paste->SetEnabled(bitmap);
    if (auto* pasteAsNew = Find<TMenuItem>("PasteAsNew1")) pasteAsNew->SetEnabled(bitmap);
    SetUndoCaption(Find<TMenuItem>("Undo1"), "UndoMenu", ActiveImage ? ActiveImage->undoList : nullptr);
    SetUndoCaption(Find<TMenuItem>("Redo1"), "RedoMenu", ActiveImage ? ActiveImage->redoList : nullptr);
}

void TMainForm::Undo1Click(TObject*) {
    // A tool between its steps owns the newest state.
    if (ToolStep != 0 || ActiveImage == nullptr) return;
    CloseOpenPopups();
    SuspendTool();
    EditUndo.undo(*ActiveImage, true);
    UpdateCaption(ActiveImageForm, 0);
    ResumeTool();
}

void TMainForm::Redo1Click(TObject*) {
    if (ToolStep != 0 || ActiveImage == nullptr) return;
    CloseOpenPopups();
    SuspendTool();
    EditUndo.redo(*ActiveImage);
    UpdateCaption(ActiveImageForm, 0);
    ResumeTool();
}

void TMainForm::ClearSel1Click(TObject*) {
    if (ActiveImage == nullptr) return;
    SuspendTool();
    Deselect(*ActiveImage, true);
    ResumeTool();
}

void TMainForm::InvertSel1Click(TObject*) {
    if (ActiveImage == nullptr) return;
    UDBuffer& doc = *ActiveImage;
    SuspendTool();
    if (PushWhole(doc, "InvSel")) {
        doc.Bool(3, PixelTag::Selected);
        doc.selLeft = 0;
        doc.selTop = 0;
        doc.selRight = doc.Width() - 1;
        doc.selBottom = doc.Height() - 1;
        TraceSelection(doc, true);
        ScaleOutline(doc);
    }
    ResumeTool();
}

void TMainForm::Copy1Click(TObject* sender) {
    if (ActiveImage == nullptr) return;
    SuspendTool();
    CopyToClipboard(*ActiveImage);
    if (sender) ResumeTool();
}

void TMainForm::Delete1Click(TObject* sender) {
    if (ActiveImage == nullptr) return;
    if (sender) SuspendTool();
    DeleteArea(*ActiveImage, sender ? "DeleteImg" : "CutImg");
    ResumeTool();
}

void TMainForm::Cut1Click(TObject*) {
    if (ActiveImage == nullptr) return;
    // One suspension over both halves; nothing is deleted that did not reach the clipboard.
    SuspendTool();
    if (CopyToClipboard(*ActiveImage)) DeleteArea(*ActiveImage, "CutImg");
    ResumeTool();
}

void TMainForm::Paste1Click(TObject* sender) {
    if (ActiveImage == nullptr) return;
    PasteIntoActive(sender != nullptr);
}

void TMainForm::PasteAsNew1Click(TObject*) {
    const bool maximised = ActiveImageForm && ActiveImageForm->WindowState() == wsMaximized;
    {
        OpenedClipboard clipboard;
        if (!clipboard) return;
        LockedBlock dib(GetClipboardData(CF_DIB));
        int w = 0, h = 0;
        if (!dib.Bytes() || !ClipboardDibSize(dib.Bytes(), dib.Size(), w, h)) {
            // No new window for nothing: the active document is left alone.
            LangMessageBox("ErrClp", "Err", MB_ICONEXCLAMATION);
            return;
        }
        try {
            NewImageWindow(w, h, "");
        } catch (const EAbort&) {
            return;  // told the user already
        }
    }
    if (ActiveImage == nullptr) return;
    // Renaming is for this paste's own state only.
    if (PasteIntoActive(false) && ActiveImage->undoList) ActiveImage->undoList->key = "PasteImgNew";
    PresentNewImageWindow(maximised);
}
