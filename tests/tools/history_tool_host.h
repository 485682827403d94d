#pragma once
// A recording tool host whose undo states go into the program's real history
// as well as into the record, so that what a tool narrows, drops, rolls back
// or reads back of its state is what the user's Undo finds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/tool_support/recording_tool_host.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "settings/settings.h"

// The program's undo history for one scope: its hooks installed, room for
// the tests' states, and the brush's history of its own; the hooks, the
// limits and the brush's states found before come back afterwards.
class UndoHistoryScope {
public:
    UndoHistoryScope() : hooks_(DocumentUndo), undoMem_(UndoMem), undoDisk_(UndoDisk) {
        std::swap(brushUndo_, BrushImage.undoList);
        std::swap(brushRedo_, BrushImage.redoList);
        InstallDocumentUndo();
        UndoMem = 1 << 20;
        UndoDisk = 1 << 20;
    }
    ~UndoHistoryScope() {
        while (BrushImage.undoList) DropUndo(BrushImage);
        while (BrushImage.redoList) DropRedo(BrushImage);
        std::swap(brushUndo_, BrushImage.undoList);
        std::swap(brushRedo_, BrushImage.redoList);
        UndoMem = undoMem_;
        UndoDisk = undoDisk_;
        DocumentUndo = hooks_;
    }
    UndoHistoryScope(const UndoHistoryScope&) = delete;
    UndoHistoryScope& operator=(const UndoHistoryScope&) = delete;

private:
    DocumentUndoHooks hooks_;
    int undoMem_, undoDisk_;
    UndoEntry* brushUndo_ = nullptr;
    UndoEntry* brushRedo_ = nullptr;
};

class HistoryToolHost : public RecordingToolHost {
public:
    // What of the document a push saves: the area the tool names, or the
    // whole image whatever the tool names; AsItPaints also gives a tool that
    // announces its changes the program's stroke state, saved as it paints.
    enum class Saves { Area, WholeImage, AsItPaints };

    HistoryToolHost(int width, int height, Saves saves = Saves::Area)
        : RecordingToolHost(width, height), saves_(saves) {}
    ~HistoryToolHost() override {
        while (document.undoList) ::DropUndo(document);
        while (document.redoList) ::DropRedo(document);
    }

    // Recorded (and failed when the test asks) as by the recording host,
    // then pushed for real.
    bool PushUndo(UDBuffer& doc, const std::string& key, Rect area) override {
        if (!RecordingToolHost::PushUndo(doc, key, area)) return false;
        if (saves_ != Saves::Area) return ::PushUndo(doc, key, nullptr, -1, -1, -1, -1);
        return ::PushUndo(doc, key, nullptr, area.left, area.top, area.right, area.bottom);
    }
    bool PushStrokeUndo(UDBuffer& doc, const std::string& key) override {
        if (saves_ != Saves::AsItPaints) return ToolHost::PushStrokeUndo(doc, key);
        if (!RecordingToolHost::PushUndo(doc, key, doc.bounds)) return false;
        return ::PushStrokeUndo(doc, key);
    }
    void EndStrokeUndo(UDBuffer& doc) override { ::SealStrokeUndo(doc); }
    // As the program's hook: the newest state comes back without a redo
    // state, and every redo state goes.
    void RollBackNewest(UDBuffer& doc) override {
        ++rollBacks;
        if (!undoStates.empty()) undoStates.pop_back();
        ::UndoStep(doc, false);
        while (doc.redoList) ::DropRedo(doc);
    }
    void DropRedo(UDBuffer& doc) override {
        ++redoDrops;
        while (doc.redoList) ::DropRedo(doc);
    }

    // The user's Undo of the newest state.
    bool Undo() { return ::UndoStep(document, true); }
    // One state of the real history with its pixels.
    struct KeptState {
        Rect area;
        bool whole = false;
        std::vector<uint32_t> pixels;
        friend bool operator==(const KeptState&, const KeptState&) = default;
    };
    // The real history's states of finished steps, newest first: a head
    // still whole belongs to steps that have not narrowed it yet.
    std::vector<KeptState> FinishedStates() const {
        std::vector<KeptState> out;
        for (UndoEntry* e = document.undoList; e != nullptr; e = e->older) {
            if (e == document.undoList && e->whole) continue;
            KeptState k{Rect{e->left, e->top, e->right, e->bottom}, e->whole, {}};
            EXPECT_FALSE(e->onDisk);
            EXPECT_EQ(e->touched, nullptr) << "every finished stroke's state is narrowed";
            for (int y = e->snapshot.bounds.top; y <= e->snapshot.bounds.bottom && !e->snapshot.Empty(); ++y)
                for (int x = e->snapshot.bounds.left; x <= e->snapshot.bounds.right; ++x)
                    k.pixels.push_back(*e->snapshot.At(x, y));
            out.push_back(k);
        }
        return out;
    }
    // The states in the document's real history.
    int UndoStates() const {
        int n = 0;
        for (UndoEntry* e = document.undoList; e; e = e->older) ++n;
        return n;
    }

private:
    UndoHistoryScope history_;
    Saves saves_;
};
