// What clicks, 50-move strokes and the undo of those strokes cost with the
// freehand pen and a 13 x 13 brush, through the mouse dispatch and the real
// undo history, at several picture sizes. Each row compares a size with the
// smallest picture (416 x 312), so the ratio is how much the picture's size
// adds; the note gives the cost per megapixel. The rows marked "whole-picture
// push" keep the whole picture at the press, as commands do, beside the
// state saved as the brush paints. Run under Wine by bench/run.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support_win.h"
#include "bench_table.h"
#include "brush_engine.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "input/mouse_dispatch.h"
#include "pens.h"
#include "settings/settings.h"
#include "tool_manager/tool_base.h"
#include "utf8.h"

namespace {

constexpr int kBrush = 13;
constexpr int kMoves = 50;

// A picture without a window whose states go into the real history; with
// `whole` a stroke's state keeps the whole picture at the press.
class HistoryHost : public BenchHost {
public:
    HistoryHost(int width, int height, bool whole) : BenchHost(width, height), whole_(whole) {}
    bool PushUndo(UDBuffer& doc, const std::string& key, Rect area) override {
        return ::PushUndo(doc, key, nullptr, area.left, area.top, area.right, area.bottom);
    }
    bool PushStrokeUndo(UDBuffer& doc, const std::string& key) override {
        return whole_ ? ToolHost::PushStrokeUndo(doc, key) : ::PushStrokeUndo(doc, key);
    }
    void EndStrokeUndo(UDBuffer& doc) override { SealStrokeUndo(doc); }
    void RollBackNewest(UDBuffer& doc) override { UndoStep(doc, false); }
    void DropRedo(UDBuffer& doc) override {
        while (doc.redoList) ::DropRedo(doc);
    }

private:
    bool whole_;
};

struct Picture {
    int w, h;
    bool whole;
    std::unique_ptr<HistoryHost> host;

    double Megapixels() const { return double(w) * h / 1e6; }
    std::string Name() const { return std::to_string(w) + " x " + std::to_string(h); }
};

void Install(Picture& p) {
    SetToolHost(p.host.get());
    CurrentTool = &PenContTool;
    ToolStep = 0;
    MouseHeld = 0;
}

// Each timed run does this many clicks, strokes or undos, at places of their
// own, so that each paints on white.
constexpr int kRepeats = 20;

// The history of the picture emptied and the painted middle white again, so
// that every run starts alike.
void Forget(Picture& p) {
    UDBuffer& d = p.host->document;
    while (d.undoList) DropUndo(d);
    while (d.redoList) DropRedo(d);
    d.Buffer::Box(Rect{p.w / 2 - 200, p.h / 2 - 150, p.w / 2 + 200, p.h / 2 + 150}.Intersect(d.bounds), 0xFFFFFF);
}

// Press and release near the middle of the picture.
void Click(Picture& p) {
    Install(p);
    for (int i = 0; i < kRepeats; ++i) {
        mousedispatch::Press(mouseshift::Left, p.w / 2 - 100 + 40 * (i % 6), p.h / 2 - 100 + 40 * (i / 6));
        mousedispatch::Release();
    }
}

// Press, 50 moves of 3 pixels to the right and 2 down, release.
void Stroke(Picture& p) {
    Install(p);
    for (int s = 0; s < kRepeats; ++s) {
        const int x = p.w / 2 - 150 + 10 * s, y = p.h / 2 - 100 + 5 * s;
        mousedispatch::Press(mouseshift::Left, x, y);
        for (int i = 1; i <= kMoves; ++i) mousedispatch::Move(mouseshift::Left, x + 3 * i, y + 2 * i);
        mousedispatch::Release();
    }
}

void Undo(Picture& p) {
    Install(p);
    for (int i = 0; i < kRepeats; ++i) UndoStep(p.host->document, true);
}

std::string PerMegapixel(const Turns& t, const Picture& p, const char* what) {
    char note[96];
    std::snprintf(note, sizeof note, "%.3f us per %s per megapixel", 1000 * t.Ours().min / kRepeats / p.Megapixels(),
                  what);
    return note;
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    UndoDir = WideToUtf8(temp);
    UndoMem = 1 << 21;  // 2 GB: every state stays in memory
    UndoDisk = 1 << 21;
    Clipping = false;
    InstallDocumentUndo();

    const bool quick = std::getenv("QX_BENCH_QUICK") != nullptr;
    std::vector<Picture> pictures;
    pictures.push_back({416, 312, false, nullptr});
    pictures.push_back({2000, 1500, false, nullptr});
    pictures.push_back({quick ? 3000 : 8000, quick ? 2000 : 6000, false, nullptr});
    pictures.push_back({pictures.back().w, pictures.back().h, true, nullptr});
    for (Picture& p : pictures) {
        p.host = std::make_unique<HistoryHost>(p.w, p.h, p.whole);
        if (!p.host->document.Alloc({p.w, p.h})) {
            std::printf("no memory for the picture\n");
            return 1;
        }
        p.host->document.Buffer::Box(p.host->document.bounds, 0xFFFFFF);
    }
    if (!BrushImage.Alloc({kBrush, kBrush})) return 1;
    for (int y = 0; y < kBrush; ++y)
        for (int x = 0; x < kBrush; ++x) {
            const int dx = x - kBrush / 2, dy = y - kBrush / 2;
            *BrushImage.At(x, y) = dx * dx + dy * dy <= 36 ? 0x000080u : PixelTag::Transparent;
        }
    BrushState.custom = 1;
    BrushState.mode = 0;
    ColorizeBrush(false);

    Picture& small = pictures[0];
    struct Work {
        const char* what;
        const char* one;
        void (*run)(Picture&);
        void (*before)(Picture&);
    } work[] = {
        {"20 clicks", "click", &Click, &Forget},
        {"20 strokes of 50 moves", "stroke", &Stroke, &Forget},
        {"undo of 20 strokes", "undo", &Undo, [](Picture& p) {
             Forget(p);
             Stroke(p);
         }},
    };
    for (const Work& w : work) {
        for (size_t i = 1; i < pictures.size(); ++i) {
            Picture& p = pictures[i];
            const Turns t = TakeTurns([&] { w.run(p); }, [&] { w.run(small); }, [&] { w.before(p); },
                                      [&] { w.before(small); });
            TableRow("painting",
                     std::string(w.what) + ", 13 x 13 pen, " + p.Name() + (p.whole ? ", whole-picture push" : ""),
                     (p.whole ? "saved as it paints at " : "the same at ") + small.Name(), t, PerMegapixel(t, p, w.one));
            Forget(p);
            Forget(small);
        }
    }
    SetToolHost(nullptr);
    return 0;
}
