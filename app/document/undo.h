#pragma once
// The undo and redo history of the documents: states in memory or in swap
// files, the memory and disk budgets, and the steps back and forward.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/touched_tiles.h"
#include "document/udbuffer.h"

constexpr int kBrushStateBytes = 20;

struct UndoEntry {
    UndoEntry* older = nullptr;
    UndoEntry* newer = nullptr;
    bool onDisk = false;
    UDBuffer snapshot;       // the saved pixels (while in memory) and the document's attributes
    std::string swapName;    // full path of the swap file; empty while in memory
    std::string key;         // language key of the description
    int32_t top = 0, left = 0, right = -1, bottom = -1;  // inclusive, document coordinates
    bool whole = false;
    uint8_t brushState[kBrushStateBytes] = {};
    bool redo = false;       // in a redo list: which totals it counts in when its list is released
    // A whole-image state of a stroke still going on: the pixels are saved as
    // the stroke is about to change them, until it is narrowed or sealed.
    std::unique_ptr<TouchedTiles> touched;
    bool redoLossTold = false;  // the user heard that the redo of the step after it was given up
};
static_assert(sizeof(UndoEntry::brushState) == 20, "the brush's attributes are 20 bytes");

// Program-wide totals in KB.
extern int64_t UndoMemTotal, UndoDiskTotal, RedoMemTotal, RedoDiskTotal;

// Saves a rectangle of `image` (the whole image when left is -1) as the
// newest undo state of `owner` (of `image` when null). False after a failure
// it has reported; the redo list is emptied only when the push succeeded.
bool PushUndo(UDBuffer& image, const std::string& key, UDBuffer* owner, int left, int top, int right, int bottom);
// Narrows the newest state to what the command really changed; an empty
// rectangle, or a stroke's state that saved no pixel, drops the state.
void ExtendUndo(UDBuffer& document, int x1, int y1, int x2, int y2);
// A whole-image state for a stroke whose every change is announced with
// SaveBeforeChange: nothing is copied at the push. ExtendUndo leaves the same
// state a whole-image push would.
bool PushStrokeUndo(UDBuffer& document, const std::string& key);
// The pixels of `area` are about to change: a stroke's state saves what it
// has not saved yet. When memory refuses, the state becomes the whole
// picture in a swap file. False when they could not be kept anywhere; the
// change must then not be made.
bool SaveBeforeChange(UDBuffer& document, Rect area);
// A stroke's state that was never narrowed becomes an ordinary whole-image
// state (at the end of a tool's steps, and before anything else changes the
// picture's pixels or size); one that saved no pixel goes. When neither
// memory nor a swap file can hold it, the user is told and the stroke is
// taken back.
void SealStrokeUndo(UDBuffer& document);
// Restores the newest undo state; with makeRedo the current pixels become
// the newest redo state first. False when nothing was restored. A stroke's
// open state is sealed first; if it has to be taken back, that is the step.
bool UndoStep(UDBuffer& document, bool makeRedo);
bool RedoStep(UDBuffer& document);
void ReadUndoImage(UDBuffer& document, Buffer& target, int x1, int y1, int x2, int y2);
void DropUndo(UDBuffer& document);
void DropRedo(UDBuffer& document);
// Every state of every picture's history and of the brush's goes, with its
// swap file: the end of the session, when the process may be ended at once.
void DropEveryState();
// The document's file now holds its current pixels (saved or loaded): no
// state of its history counts as unchanged any more. With the document's
// own count at 0, a step back or forward to exactly these pixels counts as
// unchanged again, and to no other state.
void MarkStatesChanged(UDBuffer& document);
int MakeMemoryRoom(UDBuffer& document, int kb, bool keepNewest);
int MakeDiskRoom(UDBuffer& document, int kb);
void MoveSwapFiles(UDBuffer& document);
// KB of a saved rectangle (inclusive), in 64 bits.
int64_t UndoKB(int left, int top, int right, int bottom);
int64_t UndoKB(const UndoEntry& state);

// Where the history looks outside itself; tests put in their own. An empty
// member keeps the real one.
struct UndoEnvironment {
    std::function<int64_t()> availableMemoryKB;           // physical memory
    std::function<std::vector<UDBuffer*>()> documents;    // image windows in table order, then BrushImage
};
UndoEnvironment SetUndoEnvironment(UndoEnvironment environment);

// Installs the history as the documents' undo (DocumentUndo hooks).
void InstallDocumentUndo();
