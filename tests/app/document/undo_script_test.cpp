// Random scripts of edits, undos, redos, narrowing, swapping and closing on
// small documents, checked after every step against a plain model of each
// document's pixel history.
#include <random>

#include "app/document/undo_fixture.h"

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    friend bool operator==(const Picture&, const Picture&) = default;
};

struct Model {
    Picture current;
    std::vector<Picture> undo, redo;  // newest last
    // The newest undo state is a stroke's, still open, that saved no pixel:
    // whatever closes it (a push, an undo, a redo) drops it, as a step that
    // changed nothing.
    bool openEmpty = false;
    void CloseOpenEmpty() {
        if (openEmpty) undo.pop_back();
        openEmpty = false;
    }
};

Picture Snap(const Buffer& b) {
    Picture p{b.Width(), b.Height(), {}};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.pixels.push_back(*b.At(x, y));
    return p;
}

class UndoScriptTest : public UndoTest {
protected:
    std::mt19937 rng;
    std::vector<Model> models;
    bool strokes = false;  // edits may also be strokes saved as they paint

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void Open() {
        UDBuffer& d = AddDocument(Pick(1, 12), Pick(1, 10), uint32_t(rng()));
        models.push_back(Model{Snap(d), {}, {}});
    }

    // Paints a random rectangle the way commands do: push, change, narrow.
    void Edit(size_t i) {
        UDBuffer& d = *docs[i];
        Model& m = models[i];
        const int x1 = Pick(-2, d.Width()), x2 = Pick(x1 - 1, d.Width() + 2);
        const int y1 = Pick(-2, d.Height()), y2 = Pick(y1 - 1, d.Height() + 2);
        const int how = Pick(0, strokes ? 4 : 3);
        const std::string key = "E" + std::to_string(rng() % 1000);
        const Picture before = Snap(d);
        const bool whole = how != 0;
        const bool pushed = how == 4 ? PushStrokeUndo(d, key)
                            : whole  ? PushUndo(d, key, nullptr, -1, 0, 0, 0)
                                     : PushUndo(d, key, nullptr, x1, y1, x2, y2);
        const Rect inside = Rect{x1, y1, x2, y2}.Intersect(d.bounds);
        if (!pushed) {
            // Only a rectangle wholly outside the picture is refused here.
            ASSERT_FALSE(whole);
            ASSERT_TRUE(inside.IsEmpty());
            return;
        }
        m.CloseOpenEmpty();
        m.undo.push_back(before);
        m.redo.clear();
        if (how == 4) {
            // Stamps inside the rectangle, each announced; the stroke is
            // narrowed to the rectangle, or left for the next step to seal.
            const int stamps = inside.IsEmpty() ? 0 : Pick(1, 3);
            for (int n = stamps; n > 0; --n) {
                const int sx = Pick(inside.left, inside.right), sy = Pick(inside.top, inside.bottom);
                const Rect stamp{sx, sy, Pick(sx, inside.right), Pick(sy, inside.bottom)};
                ASSERT_TRUE(SaveBeforeChange(d, stamp));
                for (int y = stamp.top; y <= stamp.bottom; ++y)
                    for (int x = stamp.left; x <= stamp.right; ++x) *d.At(x, y) = uint32_t(rng());
            }
            if (Pick(0, 1) == 1) {
                ExtendUndo(d, x1, y1, x2, y2);
                if (inside.IsEmpty()) m.undo.pop_back();
            } else {
                m.openEmpty = stamps == 0;
            }
        } else if (how == 3) {
            // A resize: a new size and new pixels everywhere.
            ASSERT_TRUE(d.Alloc(Pair<int>{Pick(1, 12), Pick(1, 10)}));
            Fill(d, uint32_t(rng()));
        } else {
            for (int y = inside.top; y <= inside.bottom && !inside.IsEmpty(); ++y)
                for (int x = inside.left; x <= inside.right; ++x) *d.At(x, y) = uint32_t(rng());
            if (how == 2) {
                ExtendUndo(d, x1, y1, x2, y2);
                // Narrowed to nothing: the command changed nothing, its state went.
                if (inside.IsEmpty()) m.undo.pop_back();
            }
        }
        m.current = Snap(d);
    }

    void Undo(size_t i) {
        Model& m = models[i];
        m.CloseOpenEmpty();
        const bool done = UndoStep(*docs[i], true);
        ASSERT_EQ(done, !m.undo.empty());
        if (!done) return;
        m.redo.push_back(m.current);
        m.current = m.undo.back();
        m.undo.pop_back();
    }

    void Redo(size_t i) {
        Model& m = models[i];
        m.CloseOpenEmpty();
        const bool done = RedoStep(*docs[i]);
        ASSERT_EQ(done, !m.redo.empty());
        if (!done) return;
        m.undo.push_back(m.current);
        m.current = m.redo.back();
        m.redo.pop_back();
    }

    void Check() {
        ASSERT_EQ(docs.size(), models.size());
        for (size_t i = 0; i < docs.size(); ++i) {
            SCOPED_TRACE("document " + std::to_string(i));
            ASSERT_EQ(Snap(*docs[i]), models[i].current);
            ASSERT_EQ(Count(docs[i]->undoList), int(models[i].undo.size()));
            ASSERT_EQ(Count(docs[i]->redoList), int(models[i].redo.size()));
        }
        ExpectConsistent();
    }
};

TEST_F(UndoScriptTest, EveryStepMatchesThePixelHistoryWithStrokesSavedAsTheyPaint) {
    strokes = true;
    for (uint32_t seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        docs.clear();
        models.clear();
        UndoMem = 1 << 30;
        for (int n = Pick(1, 3); n > 0; --n) Open();
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const size_t i = size_t(Pick(0, int(docs.size()) - 1));
            switch (Pick(0, 8)) {
            case 0: case 1: case 2: case 3: Edit(i); break;
            case 4: case 5: Undo(i); break;
            case 6: Redo(i); break;
            case 7:
                UndoMem = Pick(0, 3);
                MakeMemoryRoom(*docs[i], 0, Pick(0, 1) == 1);
                break;
            case 8:
                if (docs.size() > 1) {
                    docs.erase(docs.begin() + ptrdiff_t(i));
                    models.erase(models.begin() + ptrdiff_t(i));
                } else {
                    Open();
                }
                break;
            }
            if (HasFatalFailure()) return;
            Check();
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(UndoScriptTest, EveryStepMatchesThePixelHistory) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        docs.clear();
        models.clear();
        UndoMem = 1 << 30;
        for (int n = Pick(1, 3); n > 0; --n) Open();
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const size_t i = size_t(Pick(0, int(docs.size()) - 1));
            switch (Pick(0, 9)) {
            case 0: case 1: case 2: Edit(i); break;
            case 3: case 4: Undo(i); break;
            case 5: Redo(i); break;
            case 6:
                // A smaller memory budget: states move to disk to fit it.
                UndoMem = Pick(0, 3);
                MakeMemoryRoom(*docs[i], 0, Pick(0, 1) == 1);
                break;
            case 7: UndoMem = Pick(0, 1) ? 1 << 30 : Pick(0, 4); break;
            case 8:
                if (docs.size() > 1) {
                    docs.erase(docs.begin() + ptrdiff_t(i));
                    models.erase(models.begin() + ptrdiff_t(i));
                } else {
                    Open();
                }
                break;
            case 9: Open(); break;
            }
            if (HasFatalFailure()) return;
            Check();
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
