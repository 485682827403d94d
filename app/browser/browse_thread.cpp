/*
 * Runs the worker that fills the browser's cells, one item per Step. The form stores a visible
 * range and sets an event; Step notices the change, frees the cells that have scrolled out and
 * then places the items from first to last, and Execute sleeps when none is left. Cells, list and
 * cursor are touched inside Synchronize. The derived class's MakeThumb supplies the picture; for
 * images it tries the thumbnail cache before decoding the file.
 */
#include "browser/browse_thread.h"

#include <sys/stat.h>

#include <cmath>

#include "buffer.h"
#include "holes.h"
#include "types.h"
#include "browser/thumb_cache.h"
#include "document/udbuffer.h"
#include "files/image_io.h"
#include "lang/lang.h"

namespace {
// Both ends travel in one atomic value, so a reader cannot mix two scroll positions. The casts to
// uint32_t keep a last of -1 from spreading its sign over first.
uint64_t PackRange(int first, int last) { return uint64_t(uint32_t(first)) << 32 | uint32_t(last); }
}  // namespace

TBrowseThread::TBrowseThread(const std::string& folder_, BrowseCells& cells, BrowseList& list, ThumbCache* cache,
                             bool createSuspended)
    : TThread(true), folder(folder_), cells_(cells), list_(list), cache_(cache), range_(PackRange(-1, -1)) {
    // The thread is created suspended, so the event exists before Execute can wait on it. It
    // resets itself after one wait, and a signal sent while Step is working is kept until then.
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!createSuspended) Start();
}

TBrowseThread::~TBrowseThread() {
    Terminate();
    WaitFor();
    if (wake_) CloseHandle(wake_);
}

void TBrowseThread::SetVisibleRange(int first, int last) {
    // Stored before the event is set, so the woken thread reads the new range.
    range_.store(PackRange(first, last));
    if (wake_) SetEvent(wake_);
}

VisibleRange TBrowseThread::Range() const {
    const uint64_t r = range_.load();
    return {int32_t(uint32_t(r >> 32)), int32_t(uint32_t(r))};
}

void TBrowseThread::TerminateRequested() {
    // Execute waits without a time limit and would not see the request otherwise.
    if (wake_) SetEvent(wake_);
}

bool TBrowseThread::Step() {
    const VisibleRange r = Range();
    if (r.first != seenFirst || r.last != seenLast) {
        seenFirst = r.first;
        seenLast = r.last;
        // Starts over at the first visible item; those still in a cell are skipped below, so just
        // the newly shown ones are made.
        next = seenFirst;
        if (!Terminated()) Synchronize([this] { FreeCells(); });
        return true;
    }
    if (next > seenLast || next < 0) return false;
    // A range may reach past the list: with 5 items and the range 0 to 15, MoveCursor returns null
    // from 5 on and nothing is placed.
    if (!Terminated()) Synchronize([this] {
        for (int c = 0; c < cells_.CellCount(); ++c)
            if (cells_.CellTag(c) == next) return;
        cell = -1;
        for (int c = 0; c < cells_.CellCount() && cell < 0; ++c)
            if (cells_.CellTag(c) == -1) cell = c;
        if (cell < 0) return;  // no free cell: the item is left out
        cursor_ = BrowseList::MoveCursor(list_, cursor_, next);
        if (cursor_) PlaceItem();
    });
    // Raised after the synchronised call, because the effect worker's MakeThumb reads next to find
    // its component.
    ++next;
    return true;
}

void TBrowseThread::FreeCells() {
    for (int c = 0; c < cells_.CellCount(); ++c) {
        const int tag = cells_.CellTag(c);
        // Going from items 0 to 11 to items 4 to 15 frees the cells of 0 to 3 and leaves the
        // others.
        if (tag != -1 && (tag < seenFirst || tag > seenLast)) cells_.FreeCell(c);
    }
}

void TBrowseThread::PlaceItem() { cells_.PlaceCell(cell, *cursor_, *this); }

// Runs once per worker and on its own thread, not inside Synchronize. Mode 0 asks only whether the
// path exists.
void TBrowseThread::IdleCleanUp() {
    if (idleDone) return;
    idleDone = 1;
    if (!cache_) return;
    cache_->CleanUp([](const std::string& path) { return _waccess(Utf8ToWide(path).c_str(), 0) == 0; });
}

ThumbCacheEntry* TBrowseThread::FindCacheEntry(const std::string&, int&) { return nullptr; }

void TBrowseThread::Execute() {
    while (!Terminated()) {
        if (Step()) continue;
        // The clean-up waits until the first rows are shown.
        if (seenLast >= 0) IdleCleanUp();
        if (!Terminated()) WaitForSingleObject(wake_, INFINITE);
    }
}

TBrowseImageThread::~TBrowseImageThread() {
    Terminate();
    WaitFor();
}

ThumbCacheEntry* TBrowseImageThread::FindCacheEntry(const std::string& name, int& slot) {
    return Cache() ? Cache()->Find(name, slot) : nullptr;
}

int TBrowseImageThread::MakeThumb(Buffer& picture, const std::string& path, std::string& label, std::string& hint) {
    struct _stat64 st {};
    // When this fails, the cache is neither read nor written for the file, and the hint works with
    // a size of 0.
    const bool statted = _wstat64(Utf8ToWide(path).c_str(), &st) == 0;
    const uint32_t time = statted ? uint32_t(uint64_t(st.st_mtime)) : 0;
    const uint32_t size = statted ? uint32_t(uint64_t(st.st_size)) : 0;
    const std::string key = ThumbKey(path);
    // Set before anything can fail, so an unreadable file still shows its name.
    label = key;
    picture.Free();

    ThumbCache* cache = Cache();
    CachedThumb cached;
    if (cache && cache->HasFile() && statted && cache->Lookup(key, time, size, cached)) {
        // A cached entry without pixels is a hit too: the hint is given and the picture stays
        // empty.
        if (cached.width > 0 && cached.height > 0) {
            if (!picture.Alloc({cached.width, cached.height})) return kLoadFailed;
            for (int y = 0; y < cached.height; ++y)
                for (int x = 0; x < cached.width; ++x)
                    *picture.At(x, y) = cached.pixels[size_t(y) * size_t(cached.width) + size_t(x)];
        }
        hint = ThumbHint(cached.pictureWidth, cached.pictureHeight, st.st_size, LangText("Pixels"),
                         LangText("KBytes"));
        return kLoaded;
    }

    // The second image only of a file that holds several (an animation's
    // first frame is often blank); a one-image file its only one.
    GFXFileDesc desc;
    int index = 0;
    try {
        if (GFXFile::Test(path, &desc) && desc.images >= 2) index = 1;
    } catch (...) {
        index = 0;
    }
    UDBuffer document;
    const int result = LoadImageFile(&document, path, index, true);
    // Damaged and partly read files go on with what was decoded, and end as kLoaded so that
    // PlaceCell keeps the picture.
    if (result != kLoaded && result != kLoadDamaged && result != kLoadReadError) return result;
    if (document.Empty()) return kLoadFailed;
    const ThumbSize t = FitThumb(document.Width(), document.Height());
    if (t.width > 0 && t.height > 0) {
        if (!picture.Alloc({t.width, t.height})) return kLoadFailed;
        // A thumbnail shows holes as paper; scaled with holes counted as
        // absent, so no key colour runs into the edges.
        if (document.keyColour)
            holes::Resample(picture, document, holes::Key(document.keyColour), holes::Paper);
        else
            picture.Scale(document, {t.width, t.height}, {0, 0}, 0xFFFFFFFFu, -1);
    }
    // The document's own size is stored beside the thumbnail's, since a later hit builds the hint
    // without decoding the file.
    if (cache && cache->HasFile() && statted)
        cache->Store(key, time, size, t.width, t.height, document.Width(), document.Height(),
                     picture.Empty() ? nullptr : picture.pixels, picture.Empty() ? 0 : picture.stride);
    hint = ThumbHint(document.Width(), document.Height(), st.st_size, LangText("Pixels"), LangText("KBytes"));
    return kLoaded;
}
