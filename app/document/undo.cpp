#include "document/undo.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "brush_engine.h"
#include "document/undo_swap.h"
#include "lang/lang.h"
#include "settings/settings.h"
#include "utf8.h"
#include "windows/image_form.h"
#include "windows/image_forms.h"

int64_t UndoMemTotal = 0, UndoDiskTotal = 0, RedoMemTotal = 0, RedoDiskTotal = 0;

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

UndoEnvironment& Environment() {
    static UndoEnvironment environment;
    return environment;
}

int64_t AvailableMemoryKB() {
    if (Environment().availableMemoryKB) return Environment().availableMemoryKB();
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return int64_t(status.ullAvailPhys / 1024);
}

std::vector<UDBuffer*> Documents() {
    if (Environment().documents) return Environment().documents();
    std::vector<UDBuffer*> list;
    for (int i = 0; i < ImageFormCount; ++i)
        if (ImageForms[i] != nullptr) list.push_back(&ImageForms[i]->document);
    list.push_back(&BrushImage);
    return list;
}

// One budget rule: "UndoMem" and "UndoDisk" cover every state, undo and redo
// alike, because making room moves redo states first and a move must lower
// the figure it is compared with.
int64_t MemoryInUse() { return UndoMemTotal + RedoMemTotal; }
int64_t DiskInUse() { return UndoDiskTotal + RedoDiskTotal; }

// A list of a document with the counters that go with it.
struct List {
    UndoEntry*& head;
    int32_t& memKB;
    int32_t& diskKB;
    int64_t& memTotal;
    int64_t& diskTotal;
    bool redo;
};

List UndoList(UDBuffer& d) { return List{d.undoList, d.undoMemKB, d.undoDiskKB, UndoMemTotal, UndoDiskTotal, false}; }
List RedoList(UDBuffer& d) { return List{d.redoList, d.redoMemKB, d.redoDiskKB, RedoMemTotal, RedoDiskTotal, true}; }

void Count(List list, const UndoEntry& e, int sign) {
    const int64_t kb = UndoKB(e) * sign;
    if (e.onDisk) {
        list.diskKB = int32_t(list.diskKB + kb);
        list.diskTotal += kb;
    } else {
        list.memKB = int32_t(list.memKB + kb);
        list.memTotal += kb;
    }
}

void Destroy(UndoEntry* e) {
    if (e->onDisk) undo_swap::DeleteSwapFile(e->swapName);
    delete e;
}

void LinkHead(List list, UndoEntry* e) {
    e->newer = nullptr;
    e->older = list.head;
    if (list.head != nullptr) list.head->newer = e;
    list.head = e;
    e->redo = list.redo;
    Count(list, *e, +1);
}

void Unlink(List list, UndoEntry* e) {
    Count(list, *e, -1);
    if (e->newer != nullptr) e->newer->older = e->older;
    else list.head = e->older;
    if (e->older != nullptr) e->older->newer = e->newer;
    e->older = e->newer = nullptr;
}

UndoEntry* Oldest(UndoEntry* head) {
    while (head != nullptr && head->older != nullptr) head = head->older;
    return head;
}

// The oldest state of a list that is (not) on disk.
UndoEntry* OldestWhere(UndoEntry* head, bool onDisk) {
    for (UndoEntry* e = Oldest(head); e != nullptr; e = e->newer)
        if (e->onDisk == onDisk) return e;
    return nullptr;
}

int ClampKB(int64_t kb) { return int(std::clamp<int64_t>(kb, 0, INT_MAX)); }

// Writes the pixels of a state held in memory to a swap file; false, with
// the state as it was, when the file cannot be written.
bool MoveToSwap(List list, UndoEntry& e) {
    std::string path;
    if (!undo_swap::WriteUndoSwapFile(e.snapshot, e.snapshot.bounds, path)) return false;
    Count(list, e, -1);
    e.onDisk = true;
    e.swapName = path;
    e.snapshot.Free();
    Count(list, e, +1);
    return true;
}

int64_t MoveOldestToSwap(List list, bool keepNewest) {
    UndoEntry* e = OldestWhere(list.head, false);
    if (e == nullptr || (keepNewest && e == list.head)) return 0;
    const int64_t kb = UndoKB(*e);
    if (kb + DiskInUse() > UndoDisk) return 0;
    return MoveToSwap(list, *e) ? kb : 0;
}

int64_t DropOldestSwapped(List list, bool keepNewest) {
    UndoEntry* e = OldestWhere(list.head, true);
    if (e == nullptr || (keepNewest && e == list.head)) return 0;
    const int64_t kb = UndoKB(*e);
    Unlink(list, e);
    Destroy(e);
    return kb;
}

using RoomStep = int64_t (*)(List, bool);

// Whether the working document's own states may give way (move to disk, or
// go) for room. A step back or forward leaves the walk the user is on as it
// is: only the other documents and the brush give way to it, so that the
// room the restored state leaves is there for its opposite.
enum class OwnStates { MayGo, Stay };

// Frees `need` KB with `step`: the other documents first (in table order,
// then the brush, one state at a time and from the first again), redo
// states before undo states, then `doc` itself unless its states stay.
int64_t GiveWay(UDBuffer& doc, int64_t need, bool keepNewest, RoomStep step, OwnStates own = OwnStates::MayGo) {
    while (need > 0) {
        int64_t moved = 0;
        for (UDBuffer* other : Documents()) {
            if (other == &doc) continue;
            moved = step(RedoList(*other), false);
            if (moved == 0) moved = step(UndoList(*other), false);
            if (moved > 0) break;
        }
        if (moved == 0) break;
        need -= moved;
    }
    while (need > 0 && own == OwnStates::MayGo) {
        int64_t moved = step(RedoList(doc), keepNewest);
        if (moved == 0) moved = step(UndoList(doc), keepNewest);
        if (moved == 0) break;
        need -= moved;
    }
    return std::max<int64_t>(need, 0);
}

// Why a state could not be kept.
enum class NotKept { NoMemory, DiskFull, SwapUnwritable };

// KB free on the disk of the undo folder; -1 when the system cannot say.
int64_t FreeUndoDiskKB() {
    ULARGE_INTEGER free{};
    if (UndoDir.empty() || !GetDiskFreeSpaceExW(Utf8ToWide(UndoDir).c_str(), &free, nullptr, nullptr)) return -1;
    return int64_t(free.QuadPart / 1024);
}

// Writes `area` of `source` to a new swap file for `doc`. A disk that is full
// gives room the way the disk budget does, the oldest swapped states first,
// for what the file lacks by the disk's own figure, or for the whole file
// when that figure claims there is room (a network or removable drive may
// report stale free space, and a short write counts as full). States worth
// more than the file never go for it, and a drop that gives the disk no room
// ends the tries: a disk that still refuses will not take it for more.
bool WriteSwapMakingRoom(UDBuffer& doc, const UDBuffer& source, Rect area, std::string& path, NotKept& why,
                         OwnStates own = OwnStates::MayGo) {
    const int64_t fileKB = undo_swap::SwapFileKB(area);
    int64_t mayDrop = fileKB;
    for (;;) {
        bool full = false;
        if (undo_swap::WriteUndoSwapFile(source, area, path, &full)) return true;
        if (!full) {
            why = NotKept::SwapUnwritable;
            return false;
        }
        why = NotKept::DiskFull;
        const int64_t freeBefore = FreeUndoDiskKB();
        const int64_t lacking = freeBefore >= 0 && freeBefore < fileKB ? fileKB - freeBefore : fileKB;
        const int64_t need = std::min(lacking, mayDrop);
        if (need <= 0) return false;
        const int64_t inUse = DiskInUse();
        GiveWay(doc, need, true, &DropOldestSwapped, own);
        const int64_t dropped = inUse - DiskInUse();
        if (dropped <= 0) return false;  // nothing could go
        mayDrop -= dropped;
        const int64_t freeAfter = FreeUndoDiskKB();
        if (freeBefore >= 0 && freeAfter >= 0 && freeAfter <= freeBefore) return false;
    }
}

int MemoryRoom(UDBuffer& document, int kb, bool keepNewest, OwnStates own) {
    const int64_t free = std::min<int64_t>(AvailableMemoryKB(), int64_t(UndoMem) - MemoryInUse());
    return ClampKB(GiveWay(document, int64_t(kb) - free, keepNewest, &MoveOldestToSwap, own));
}

int DiskRoom(UDBuffer& document, int kb, OwnStates own) {
    const int64_t need = int64_t(kb) - (int64_t(UndoDisk) - DiskInUse());
    return ClampKB(GiveWay(document, need, true, &DropOldestSwapped, own));
}

// True when the new state is to go to a swap file.
bool MakeRoom(UDBuffer& image, int64_t kb, OwnStates own) {
    const int missing = MemoryRoom(image, ClampKB(kb), true, own);
    if (missing == 0) return false;
    if (DiskRoom(image, missing, own) > 0) return true;  // budgets exceeded: no other place is left
    if (MemoryRoom(image, ClampKB(kb), true, own) == 0) return false;
    DiskRoom(image, ClampKB(kb), own);
    return true;
}

std::unique_ptr<UndoEntry> MakeUndoEntry(UDBuffer& image, Rect area, bool whole, NotKept& why,
                                         OwnStates own = OwnStates::MayGo) {
    why = NotKept::NoMemory;
    if (whole) area = Rect{0, 0, image.Width() - 1, image.Height() - 1};
    if (area.IsEmpty() || image.Empty()) return nullptr;
    std::unique_ptr<UndoEntry> e(new (std::nothrow) UndoEntry);
    if (!e) return nullptr;
    const bool onDisk = MakeRoom(image, UndoKB(area.left, area.top, area.right, area.bottom), own);
    bool saved = false;
    if (!onDisk && e->snapshot.Alloc(Pair<int>{int(area.Width()), int(area.Height())})) {
        e->snapshot.Copy(image, Pair<int>{-area.left, -area.top}, kAll);
        saved = true;
    }
    // Memory the budget promised may still be refused: a swap file keeps the
    // edit undoable all the same.
    if (!saved) {
        e->snapshot.Free();
        if (!WriteSwapMakingRoom(image, image, area, e->swapName, why, own)) return nullptr;
        e->onDisk = true;
    }
    CopyAttributes(e->snapshot, image);
    e->left = area.left;
    e->top = area.top;
    e->right = area.right;
    e->bottom = area.bottom;
    e->whole = whole;
    return e;
}

int StateWidth(const UndoEntry& e) { return e.right - e.left + 1; }
int StateHeight(const UndoEntry& e) { return e.bottom - e.top + 1; }

void ReportNoMem() { LangMessageBox("NoMem", "Err", MB_ICONEXCLAMATION); }

// A message box runs a message loop, and an end of the session handled in it
// drops every state. True when `e` is still the newest state of the list
// whose head is `head` once `tell` has shown its box.
template <class Tell>
bool StillThereAfter(UndoEntry* const& head, const UndoEntry* e, Tell tell) {
    tell();
    return e != nullptr && head == e;
}

// A text of the language with the undo folder in place of its "%s".
void ReportWithUndoFolder(const std::string& key) {
    LangMessageBoxWith(key, UndoDir, "Err", MB_ICONEXCLAMATION);
}

void ReportNotKept(NotKept why) {
    if (why == NotKept::DiskFull) ReportWithUndoFolder("UndoDiskFull");
    else if (why == NotKept::SwapUnwritable) ReportWithUndoFolder("UndoSwapFailed");
    else ReportNoMem();
}

// The saved pixels of a swap-file state, read before anything changes.
enum class Load { Ready, NoMemory, Unreadable };

Load LoadState(const UndoEntry& e, Buffer& loaded) {
    if (!e.onDisk) return Load::Ready;
    if (undo_swap::ReadSwapFile(e.swapName, StateWidth(e), StateHeight(e), loaded)) return Load::Ready;
    // Tell a failed allocation from a damaged or missing file.
    Buffer probe;
    if (!probe.Alloc(Pair<int>{StateWidth(e), StateHeight(e)})) return Load::NoMemory;
    return Load::Unreadable;
}

// What belongs to the pixels comes back with them: the selection box and
// whether they are what was saved. The file the picture is bound to does not:
// a step back must not choose where the next Save writes.
void RestorePixelAttributes(UDBuffer& d, const UDBuffer& state) {
    d.changes = state.changes;
    d.selLeft = state.selLeft;
    d.selRight = state.selRight;
    d.selTop = state.selTop;
    d.selBottom = state.selBottom;
}

void Restore(UDBuffer& d, UndoEntry& e, Buffer& loaded) {
    Buffer& source = e.onDisk ? loaded : static_cast<Buffer&>(e.snapshot);
    if (e.touched) {
        // A stroke taken back before it was narrowed: only what it touched.
        e.touched->Overlay(d, Pair<int>{0, 0});
    } else if (e.whole) {
        // The state dies after this, so its pixels are handed over, not copied.
        static_cast<Buffer&>(d) = std::move(source);
        if (&d == ActiveImage) CurrentDocumentHost().InvalidateActiveView();
    } else {
        d.Copy(source, Pair<int>{e.left, e.top}, kAll);
    }
    RestorePixelAttributes(d, e.snapshot);
}

// The part of the picture a restore of `e` may have changed; the whole
// picture when its pixels were replaced.
Rect RestoredArea(const UndoEntry& e) {
    if (e.touched) return e.touched->Extent();
    if (e.whole) return Rect::Unbounded();
    return Rect{e.left, e.top, e.right, e.bottom};
}

// `area` is what the restore changed; the view is laid out again only when
// the picture's pixels were replaced, since only then can its size differ.
void AfterRestore(UDBuffer& d, Rect area) {
    if (&d == ActiveImage) {
        DocumentHost& host = CurrentDocumentHost();
        bool viewRepainted = false;
        if (!InstBrush) {
            const bool hadOutline = d.outline != nullptr;
            TraceSelection(d, true);
            // The ants may run anywhere on the view: it all repaints with them.
            if (hadOutline || d.outline != nullptr) {
                ScaleOutline(d);
                viewRepainted = true;
            } else {
                host.SetActivityTimer(true);  // as ScaleOutline leaves it
            }
        }
        if (area == Rect::Unbounded())
            ApplyZoom();
        else if (!viewRepainted && !area.IsEmpty())
            host.InvalidateImageRect(area.left, area.top, area.right, area.bottom);
    }
    if (&d == &BrushImage) RestoreBrushAfterUndo();
}

void ReportRedoGivenUp(NotKept why) {
    if (why == NotKept::DiskFull) ReportWithUndoFolder("RedoDiskFull");
    else if (why == NotKept::SwapUnwritable) ReportWithUndoFolder("RedoSwapFailed");
    else LangMessageBox("RedoNoMem", "Err", MB_ICONEXCLAMATION);
}

// --- the open state of a stroke

bool IsStrokeState(const UndoEntry* e) { return e != nullptr && e->touched != nullptr; }

// For its lifetime the picture shows what the press found: the saved tiles
// and the pixels they cover change places, and change back at its end. It
// asks for no memory, so a state can be written from the picture when
// memory is what is short. A picture no longer of the tiles' size cannot
// show it (`Shown` is false) and is left as it is.
class PictureAsPressFound {
public:
    PictureAsPressFound(Buffer& picture, TouchedTiles& tiles)
        : picture_(picture), tiles_(tiles), shown_(tiles_.Exchange(picture_)) {}
    ~PictureAsPressFound() {
        if (shown_) tiles_.Exchange(picture_);
    }
    PictureAsPressFound(const PictureAsPressFound&) = delete;
    PictureAsPressFound& operator=(const PictureAsPressFound&) = delete;
    bool Shown() const { return shown_; }

private:
    Buffer& picture_;
    TouchedTiles& tiles_;
    const bool shown_;
};

// The press's pixels of `area` copied into the state's own block; false
// when the block is refused.
bool KeepStrokeInMemory(UDBuffer& doc, UndoEntry& e, Rect area) {
    if (!e.snapshot.Alloc(Pair<int>{int(area.Width()), int(area.Height())})) return false;
    e.snapshot.Copy(doc, Pair<int>{-area.left, -area.top}, kAll);
    e.touched->Overlay(e.snapshot, Pair<int>{-area.left, -area.top});
    return true;
}

// The press's pixels of `area` written to a swap file straight from the
// picture and the tiles; false, with `why`, when no file could hold them.
bool KeepStrokeOnDisk(UDBuffer& doc, UndoEntry& e, Rect area, NotKept& why) {
    std::string path;
    {
        PictureAsPressFound before(doc, *e.touched);
        if (!before.Shown() || !WriteSwapMakingRoom(doc, doc, area, path, why)) return false;
    }
    e.snapshot.Free();
    e.onDisk = true;
    e.swapName = path;
    return true;
}

// Closes the open state `e` of a stroke (the newest of doc's undo list):
// from now on it is an ordinary state of `area`, the whole picture when
// `whole`, holding the pixels the press found there. It goes where the
// budgets say. Memory that is refused sends it to a swap file; a swap file
// that cannot be written keeps it in memory beyond the budget, unless
// memory was refused already (`memoryRefused`: a small block was just
// refused, so the whole picture is not asked of memory). False, with `why`,
// when neither could hold it: the state is then still open.
bool CloseStrokeState(UDBuffer& doc, UndoEntry& e, Rect area, bool whole, bool memoryRefused, NotKept& why) {
    why = NotKept::NoMemory;
    List list = UndoList(doc);
    Count(list, e, -1);  // its tiles go as it closes: they do not count against the room made for it
    const int64_t kb = UndoKB(area.left, area.top, area.right, area.bottom);
    bool toDisk = true;
    if (memoryRefused) MakeDiskRoom(doc, ClampKB(kb));
    else toDisk = MakeRoom(doc, kb, OwnStates::MayGo);
    const bool kept = (!toDisk && KeepStrokeInMemory(doc, e, area)) || KeepStrokeOnDisk(doc, e, area, why) ||
                      (toDisk && !memoryRefused && KeepStrokeInMemory(doc, e, area));
    if (kept) {
        e.touched.reset();
        e.left = area.left;
        e.top = area.top;
        e.right = area.right;
        e.bottom = area.bottom;
        e.whole = whole;
    }
    Count(list, e, +1);
    return kept;
}

// Neither memory nor a swap file can hold the state of a stroke that is on
// screen: the user is told what is short, then the stroke is taken back,
// since a change that cannot be undone is not made.
void TakeBackStroke(UDBuffer& doc, NotKept why) {
    UndoEntry* e = doc.undoList;
    const char* key = why == NotKept::DiskFull ? "StrokeNoRoom" : "StrokeNoSwap";
    if (!StillThereAfter(doc.undoList, e, [key] { ReportWithUndoFolder(key); }) || !IsStrokeState(e)) return;
    const Rect area = e->touched->Extent();
    e->touched->Overlay(doc, Pair<int>{0, 0});
    DropUndo(doc);
    if (&doc == ActiveImage && !area.IsEmpty())
        CurrentDocumentHost().InvalidateImageRect(area.left, area.top, area.right, area.bottom);
}

enum class Sealed { NoStroke, Dropped, Kept, TakenBack };

// Closes an open stroke state at the head of doc's undo list as a state of
// the whole picture. A stroke that has changed nothing leaves nothing.
Sealed SealOpenStroke(UDBuffer& doc) {
    UndoEntry* e = doc.undoList;
    if (!IsStrokeState(e)) return Sealed::NoStroke;
    // The picture was replaced under the open state: the pixels the press
    // found outside the tiles are gone, and a state made of anything else
    // would restore garbage.
    const bool replaced = doc.Width() != StateWidth(*e) || doc.Height() != StateHeight(*e);
    if (e->touched->Empty() || replaced) {
        DropUndo(doc);
        return Sealed::Dropped;
    }
    NotKept why;
    if (CloseStrokeState(doc, *e, Rect{0, 0, StateWidth(*e) - 1, StateHeight(*e) - 1}, true, false, why))
        return Sealed::Kept;
    TakeBackStroke(doc, why);
    return Sealed::TakenBack;
}

// --- undo and redo steps

// Reads a swap-file state's pixels before anything changes. False when the
// step cannot go on; a state whose file is lost is dropped.
bool LoadForStep(List from, UndoEntry* e, Buffer& loaded) {
    switch (LoadState(*e, loaded)) {
    case Load::Ready:
        return true;
    case Load::NoMemory:
        ReportNoMem();
        return false;
    case Load::Unreadable:
        // The document stays as it is, and the state, which can never be
        // restored, goes.
        if (StillThereAfter(from.head, e, [] { LangMessageBox("UndoLost", "Err", MB_ICONEXCLAMATION); })) {
            Unlink(from, e);
            Destroy(e);
        }
        return false;
    }
    return false;
}

// While the opposite of a step is made, the state the step restores takes
// no room: its pixels, read back already, become its own block and its swap
// file goes, so that the opposite state may take the room it leaves. It
// counts again, in memory, when this ends.
class RoomOfRestoredState {
public:
    RoomOfRestoredState(List list, UndoEntry& e, Buffer& loaded) : list_(list), e_(e) {
        Count(list_, e_, -1);
        if (!e_.onDisk) return;
        static_cast<Buffer&>(e_.snapshot) = std::move(loaded);
        undo_swap::DeleteSwapFile(e_.swapName);
        e_.swapName.clear();
        e_.onDisk = false;
    }
    ~RoomOfRestoredState() { Count(list_, e_, +1); }
    RoomOfRestoredState(const RoomOfRestoredState&) = delete;
    RoomOfRestoredState& operator=(const RoomOfRestoredState&) = delete;

private:
    List list_;
    UndoEntry& e_;
};

// Before `e`, the newest state of `from`, is restored, the current pixels of
// its rectangle become the newest state of `to`. No state of either list
// gives way to it. False when the step must not go on (a redo without room
// for its undo state, or `e` gone while the user was told). An undo without
// room for its redo state goes on: the redo list is given up
// (`redoGivenUp`), and the user hears of it once for a run of such steps.
bool KeepOpposite(UDBuffer& d, List from, UndoEntry& e, Buffer& loaded, List to, bool& redoGivenUp) {
    NotKept why;
    const bool wasOnDisk = e.onDisk;
    std::unique_ptr<UndoEntry> r;
    {
        RoomOfRestoredState room(from, e, loaded);
        r = MakeUndoEntry(d, Rect{e.left, e.top, e.right, e.bottom}, e.whole, why, OwnStates::Stay);
    }
    if (r) {
        r->key = e.key;
        std::memcpy(r->brushState, &BrushState, sizeof r->brushState);
        LinkHead(to, r.release());
        return true;
    }
    if (to.redo) {
        // The newer redo states would no longer fit the picture.
        while (to.head != nullptr) {
            UndoEntry* newer = to.head;
            Unlink(to, newer);
            Destroy(newer);
        }
        if (!e.redoLossTold && !StillThereAfter(from.head, &e, [why] { ReportRedoGivenUp(why); })) return false;
        redoGivenUp = true;
        return true;
    }
    // Nothing is redone; the state goes back to its file where it can.
    if (wasOnDisk) MoveToSwap(from, e);
    ReportNotKept(why);
    return false;
}

// Puts the saved pixels of `e` into the document and drops the state.
void RestoreState(UDBuffer& d, List from, UndoEntry* e, Buffer& loaded) {
    const Rect area = RestoredArea(*e);
    Restore(d, *e, loaded);
    if (&d == &BrushImage) std::memcpy(&BrushState, e->brushState, sizeof BrushState);
    AfterRestore(d, area);
    Unlink(from, e);
    Destroy(e);
}

// Restores the newest state of `from`; with `opposite` (a user's undo or
// redo) the current pixels first become the newest state of `to`. True when
// the step was made.
bool Step(UDBuffer& d, List from, List to, bool opposite) {
    // A stroke still open is closed first, so that what is restored and what
    // is kept match the picture; a stroke taken back for want of room was
    // the one step.
    if (opposite && SealOpenStroke(d) == Sealed::TakenBack) return true;
    UndoEntry* e = from.head;
    if (e == nullptr) return false;
    Buffer loaded;
    if (!LoadForStep(from, e, loaded)) return false;
    bool redoGivenUp = false;
    if (opposite && !KeepOpposite(d, from, *e, loaded, to, redoGivenUp)) return false;
    RestoreState(d, from, e, loaded);
    if (redoGivenUp && from.head != nullptr) from.head->redoLossTold = true;
    return true;
}

void ReleaseList(UndoEntry*& head) {
    while (head != nullptr) {
        UndoEntry* e = head;
        head = e->older;
        const int64_t kb = UndoKB(*e);
        if (e->redo) (e->onDisk ? RedoDiskTotal : RedoMemTotal) -= kb;
        else (e->onDisk ? UndoDiskTotal : UndoMemTotal) -= kb;
        Destroy(e);
    }
}

void MoveList(List list) {
    for (UndoEntry* e = list.head; e != nullptr; e = e->older) {
        if (!e->onDisk) continue;
        const size_t slash = e->swapName.find_last_of("\\/");
        const std::string target = UndoDir + e->swapName.substr(slash == std::string::npos ? 0 : slash + 1);
        if (target == e->swapName) continue;
        // A state whose file cannot move stays where it is: its history is kept.
        if (undo_swap::MoveSwapFile(e->swapName, target)) e->swapName = target;
    }
}

}  // namespace

int64_t UndoKB(int left, int top, int right, int bottom) {
    if (left > right || top > bottom) return 0;
    const uint64_t pixels = uint64_t(int64_t(right) - left + 1) * uint64_t(int64_t(bottom) - top + 1);
    return int64_t((pixels * 4 + 1023) / 1024);
}

int64_t UndoKB(const UndoEntry& state) {
    if (state.touched) return state.touched->KB();
    return UndoKB(state.left, state.top, state.right, state.bottom);
}

UndoEnvironment SetUndoEnvironment(UndoEnvironment environment) {
    UndoEnvironment previous = Environment();
    Environment() = std::move(environment);
    return previous;
}

bool PushUndo(UDBuffer& image, const std::string& key, UDBuffer* owner, int left, int top, int right, int bottom) {
    UDBuffer& o = owner != nullptr ? *owner : image;
    const bool whole = left == -1;
    Rect area{std::max(left, 0), std::max(top, 0), std::min(right, image.Width() - 1),
              std::min(bottom, image.Height() - 1)};
    // Nothing of the image can change: there is nothing to keep, and the
    // command has nothing to do.
    if (!whole && area.IsEmpty()) return false;
    // A stroke's state keeps up with the picture only while the stroke goes on.
    SealStrokeUndo(o);
    if (&o != &image) SealStrokeUndo(image);
    NotKept why;
    std::unique_ptr<UndoEntry> e = MakeUndoEntry(image, area, whole, why);
    if (!e) {
        ReportNotKept(why);
        return false;
    }
    while (o.redoList != nullptr) DropRedo(o);
    e->key = key;
    if (&image == &BrushImage) std::memcpy(e->brushState, &BrushState, sizeof e->brushState);
    LinkHead(UndoList(o), e.release());
    return true;
}

void ExtendUndo(UDBuffer& document, int x1, int y1, int x2, int y2) {
    UndoEntry* e = document.undoList;
    if (e == nullptr) return;
    const int w = StateWidth(*e), h = StateHeight(*e);
    if (IsStrokeState(e)) {
        // The same rectangle a whole-image state would keep, made now from
        // the saved tiles and the pixels the stroke never touched.
        const Rect area{std::max(x1, 0), std::max(y1, 0), std::min(x2, w - 1), std::min(y2, h - 1)};
        // No tile saved: the stroke changed no pixel, and leaves no state.
        NotKept why;
        if (area.IsEmpty() || e->touched->Empty()) DropUndo(document);
        else if (!CloseStrokeState(document, *e, area, false, false, why)) TakeBackStroke(document, why);
        return;
    }
    // Into the saved pixels' own coordinates, so that a state narrowed before
    // is narrowed again to the intersection.
    const Rect inSaved = Rect{std::max(x1 - e->left, 0), std::max(y1 - e->top, 0), std::min(x2 - e->left, w - 1),
                              std::min(y2 - e->top, h - 1)};
    if (inSaved.IsEmpty()) {
        DropUndo(document);  // the command changed nothing
        return;
    }
    List list = UndoList(document);
    if (inSaved.Width() != w || inSaved.Height() != h) {
        if (e->onDisk) {
            std::string path;
            if (!undo_swap::CopySwapRect(e->swapName, w, h, inSaved, path)) return;
            undo_swap::DeleteSwapFile(e->swapName);
            e->swapName = path;
        } else {
            Buffer part;
            if (!part.Alloc(Pair<int>{int(inSaved.Width()), int(inSaved.Height())})) return;
            part.Copy(e->snapshot, Pair<int>{-inSaved.left, -inSaved.top}, kAll);
            static_cast<Buffer&>(e->snapshot) = std::move(part);
        }
    }
    Count(list, *e, -1);
    e->whole = false;
    const int left = e->left, top = e->top;
    e->left = left + inSaved.left;
    e->top = top + inSaved.top;
    e->right = left + inSaved.right;
    e->bottom = top + inSaved.bottom;
    Count(list, *e, +1);
}

bool UndoStep(UDBuffer& document, bool makeRedo) {
    return Step(document, UndoList(document), RedoList(document), makeRedo);
}

bool RedoStep(UDBuffer& document) { return Step(document, RedoList(document), UndoList(document), true); }

void ReadUndoImage(UDBuffer& document, Buffer& target, int x1, int y1, int x2, int y2) {
    UndoEntry* e = document.undoList;
    if (e == nullptr) return;
    if (!target.Alloc(Pair<int>{x2 - x1 + 1, y2 - y1 + 1})) return;
    const Pair<int> at{e->left - x1, e->top - y1};
    if (IsStrokeState(e)) {
        // What the stroke has not touched is still as the press found it.
        target.Copy(document, at, kAll);
        e->touched->Overlay(target, at);
    } else if (e->onDisk) {
        const int w = StateWidth(*e), h = StateHeight(*e);
        undo_swap::ReadSwapRect(e->swapName, w, h, Rect{0, 0, w - 1, h - 1}, target, at);
    } else {
        target.Copy(e->snapshot, at, kAll);
    }
}

void DropUndo(UDBuffer& document) {
    UndoEntry* e = document.undoList;
    if (e == nullptr) return;
    Unlink(UndoList(document), e);
    Destroy(e);
}

void DropRedo(UDBuffer& document) {
    UndoEntry* e = document.redoList;
    if (e == nullptr) return;
    Unlink(RedoList(document), e);
    Destroy(e);
}

void DropEveryState() {
    for (UDBuffer* document : Documents()) {
        while (document->undoList != nullptr) DropUndo(*document);
        while (document->redoList != nullptr) DropRedo(*document);
    }
}

void MarkStatesChanged(UDBuffer& document) {
    // A state that counted as unchanged showed what the file held before.
    for (UndoEntry* head : {document.undoList, document.redoList})
        for (UndoEntry* e = head; e != nullptr; e = e->older)
            if (e->snapshot.changes == 0) e->snapshot.changes = 1;
}

int MakeMemoryRoom(UDBuffer& document, int kb, bool keepNewest) {
    return MemoryRoom(document, kb, keepNewest, OwnStates::MayGo);
}

int MakeDiskRoom(UDBuffer& document, int kb) { return DiskRoom(document, kb, OwnStates::MayGo); }

bool PushStrokeUndo(UDBuffer& document, const std::string& key) {
    SealStrokeUndo(document);
    if (document.Empty()) return false;
    std::unique_ptr<UndoEntry> e(new (std::nothrow) UndoEntry);
    if (e) e->touched.reset(new (std::nothrow) TouchedTiles);
    // Without the small index of tiles a stroke is kept the plain way.
    if (!e || !e->touched || !e->touched->Start(Pair<int>{document.Width(), document.Height()}))
        return PushUndo(document, key, nullptr, -1, 0, 0, 0);
    CopyAttributes(e->snapshot, document);
    e->left = 0;
    e->top = 0;
    e->right = document.Width() - 1;
    e->bottom = document.Height() - 1;
    e->whole = true;
    while (document.redoList != nullptr) DropRedo(document);
    e->key = key;
    if (&document == &BrushImage) std::memcpy(e->brushState, &BrushState, sizeof e->brushState);
    LinkHead(UndoList(document), e.release());
    return true;
}

bool SaveBeforeChange(UDBuffer& document, Rect area) {
    UndoEntry* e = document.undoList;
    if (!IsStrokeState(e)) return true;
    List list = UndoList(document);
    Count(list, *e, -1);
    const bool saved = e->touched->Save(document, area);
    Count(list, *e, +1);
    if (saved) return true;
    // Memory refused one tile: the state becomes the whole picture in a swap
    // file, written from the picture and the tiles, without asking memory
    // for the whole picture.
    NotKept why;
    if (CloseStrokeState(document, *e, Rect{0, 0, StateWidth(*e) - 1, StateHeight(*e) - 1}, true, true, why))
        return true;
    // The change is refused and the stroke stays undoable as far as it went.
    if (!e->touched->refusalTold &&
        StillThereAfter(document.undoList, e, [] { ReportWithUndoFolder("StrokeStopped"); }))
        e->touched->refusalTold = true;
    return false;
}

void SealStrokeUndo(UDBuffer& document) { SealOpenStroke(document); }

void MoveSwapFiles(UDBuffer& document) {
    MoveList(UndoList(document));
    MoveList(RedoList(document));
}

void InstallDocumentUndo() {
    DocumentUndo.push = [](UDBuffer& document, const char* key, Rect area) {
        return PushUndo(document, key != nullptr ? key : "", nullptr, area.left, area.top, area.right, area.bottom);
    };
    DocumentUndo.releaseList = &ReleaseList;
    DocumentUndo.pushStroke = [](UDBuffer& document, const char* key) {
        return PushStrokeUndo(document, key != nullptr ? key : "");
    };
    DocumentUndo.sealStroke = &SealStrokeUndo;
    DocumentUndo.rollBackNewest = [](UDBuffer& document) {
        UndoStep(document, false);
        while (document.redoList != nullptr) DropRedo(document);
    };
    DocumentUndo.dropRedo = [](UDBuffer& document) {
        while (document.redoList != nullptr) DropRedo(document);
    };
}
