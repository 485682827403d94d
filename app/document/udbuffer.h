#pragma once
// The image document: pixels, file binding, save settings, selection and the
// heads of its undo history.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "buffer.h"
#include "gfxfile.h"
#include "document/change_count.h"
#include "document/guide_drawing.h"
#include "document/save_choices.h"
#include "document/selection_outline.h"

struct UndoEntry;  // an undo or redo state (the undo unit)

class UDBuffer : public Buffer {
public:
    UDBuffer();
    ~UDBuffer();
    UDBuffer(const UDBuffer&) = delete;
    UDBuffer& operator=(const UDBuffer&) = delete;

    uint8_t noFile = 0;       // set by whoever makes the document
    ChangeCount changes;      // set by whoever makes the document; 0 = unchanged
    uint8_t startupBlank = 0;
    std::string fileName;
    SaveChoices saveChoices;     // per format: set by the loader and Save As
    int32_t imageIndex = 0;      // set by the loader
    int32_t untitledNumber = 0;  // set by the new-window operation
    GFXSaveParams saveParams;    // bits per pixel 24, the rest 0
    // The colour that is transparent in the picture's file, which no other
    // pixel had at load; saved as transparent instead of the background
    // colour. None when the file has no transparency.
    std::optional<uint32_t> keyColour;
    uint8_t partialAlpha = 0;  // the file had half-transparent pixels; they are opaque here
    // The file had more than 8 bits per sample; the picture holds the high 8.
    // Cleared once the user agreed to write it at 8 bits, or it was saved.
    uint8_t deepSamples = 0;
    std::unique_ptr<uint8_t[]> palette;  // 768 bytes of red, green, blue, or null
    std::unique_ptr<SelectionOutline> outline;      // image coordinates; null = no selection
    std::unique_ptr<SelectionOutline> viewOutline;  // at the current zoom, in view pixels
    int32_t selLeft = 0x10000;
    int32_t selRight = -1;
    int32_t selTop = 0x10000;
    int32_t selBottom = -1;
    UndoEntry* undoList = nullptr;  // newest first; owned, released through DocumentUndo
    int32_t undoMemKB = 0;
    int32_t undoDiskKB = 0;
    UndoEntry* redoList = nullptr;
    int32_t redoMemKB = 0;
    int32_t redoDiskKB = 0;

    SelectionBox Box() const { return SelectionBox{selLeft, selRight, selTop, selBottom}; }
    void ResetBox();
    bool HasSelectionBox() const { return selLeft <= selRight && selTop <= selBottom; }
};

// What the undo unit lends the documents. Until it installs these, documents
// hold no undo states; a list left behind then is not ours to free.
struct DocumentUndoHooks {
    void (*releaseList)(UndoEntry*& head) = nullptr;  // frees a list with all it owns
    // Pushes an undo state of the document; false when it could not.
    bool (*push)(UDBuffer& document, const char* descriptionKey, Rect area) = nullptr;
    // Undoes the newest state without making a redo state (a tool's
    // unfinished steps), and drops every redo state.
    void (*rollBackNewest)(UDBuffer& document) = nullptr;
    void (*dropRedo)(UDBuffer& document) = nullptr;
    // A whole-image state saved as the stroke goes (SaveBeforeChange), and
    // its end: a state never narrowed becomes an ordinary one.
    bool (*pushStroke)(UDBuffer& document, const char* descriptionKey) = nullptr;
    void (*sealStroke)(UDBuffer& document) = nullptr;
};
extern DocumentUndoHooks DocumentUndo;

// What the document operations need from the windows around them. The image
// windows install their own host; the plain one knows the main window's
// activity timer, the hourglass and the language, and no views.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    virtual float ZoomFactor();                // of the active image window
    virtual void InvalidateActiveView();       // the active image window's view
    virtual void InvalidateImageRect(int x1, int y1, int x2, int y2);  // image coordinates
    // Draws the marching ants of a document on the view of its window, if it
    // has one (through the canvas overload of DrawMarchingAnts).
    virtual void DrawAntsOnView(UDBuffer& document, bool advance);
    virtual void SetActivityTimer(bool on);    // the main window's ActivityTimer
    virtual void SetHourglass(bool on);
    // "ErrLoadImg" for a preview that was read only partly: true on Yes.
    virtual bool ConfirmPartialPreview();
};
// Installs a host (null puts the plain one back); returns the previous one.
DocumentHost* SetDocumentHost(DocumentHost* host);
DocumentHost& CurrentDocumentHost();

// Where DrawMarchingAnts paints: a device context whose (0, 0) is view pixel
// origin, and the visible part of the view (scroll position and client size).
struct AntsCanvas {
    struct HDC__* dc = nullptr;
    Pair<int> origin;
    Pair<int> scroll;
    Pair<int> clientSize;
};

// The global work documents.
extern UDBuffer ViewClip;      // the visible part of the active document
extern UDBuffer BrushImage;    // the current brush
extern UDBuffer ColoredBrush;  // its working copy in the current colours
extern UDBuffer PreviewImage;  // the image last loaded for the open dialog's preview
extern UDBuffer PreviewThumb;  // its scaled copy

// The preview hand-over shared by the open dialog and the loader.
extern GFXtra32 PreviewExtra;  // read with PreviewImage
extern int PreviewResult;      // its load result: 0 whole, otherwise partly read
extern uint8_t PreviewReady;   // 1 while PreviewImage may be taken over

// Dash phase of the marching ants, 0..11, shared by all documents.
extern int MarchingAntsPhase;

void CopyAttributes(UDBuffer& target, const UDBuffer& source);
std::string DisplayName(const UDBuffer& document);

// Hands PreviewImage to target; false when the user refused a partly read
// preview (target unchanged). PreviewImage is emptied in both cases.
bool TakeOverPreview(UDBuffer& target, GFXtra32& extra);

void TraceSelection(UDBuffer& document, bool showHourglass);
void ScaleOutline(UDBuffer& document);
void DrawMarchingAnts(UDBuffer& document, bool advance);
void DrawMarchingAnts(UDBuffer& document, bool advance, const AntsCanvas& canvas);
void Deselect(UDBuffer& document, bool withUndo);

// A dotted guide curve whose arrow head is invalidated on the active view.
void DottedCurve(Buffer& buffer, int x0, int y0, int xc, int yc, int x2, int y2, float spacing, int arrow);
