#pragma once
// A recording host whose pushes on the brush go to the program's undo
// history as well, so that a test can undo a brush change through the tool
// host seam and see what comes back.
#include <string>
#include <utility>

#include "app/tool_support/recording_tool_host.h"
#include "brush_state.h"
#include "document/udbuffer.h"
#include "document/undo.h"
#include "settings/settings.h"

class BrushHistoryHost : public RecordingToolHost {
public:
    using RecordingToolHost::RecordingToolHost;

    bool PushUndo(UDBuffer& document, const std::string& key, Rect area) override {
        if (!RecordingToolHost::PushUndo(document, key, area)) return false;
        return &document != &BrushImage || DocumentUndo.push(document, key.c_str(), area);
    }
};

// The program's undo history for one scope; the brush's states of the scope
// go with it and those found before come back.
class BrushHistoryScope {
public:
    BrushHistoryScope() : hooks_(DocumentUndo) {
        std::swap(undo_, BrushImage.undoList);
        std::swap(redo_, BrushImage.redoList);
        InstallDocumentUndo();
        UndoMem = 1 << 20;
        UndoDisk = 1 << 20;
    }
    ~BrushHistoryScope() {
        while (BrushImage.undoList) DropUndo(BrushImage);
        while (BrushImage.redoList) DropRedo(BrushImage);
        std::swap(undo_, BrushImage.undoList);
        std::swap(redo_, BrushImage.redoList);
        DocumentUndo = hooks_;
    }
    BrushHistoryScope(const BrushHistoryScope&) = delete;
    BrushHistoryScope& operator=(const BrushHistoryScope&) = delete;

private:
    DocumentUndoHooks hooks_;
    UndoEntry* undo_ = nullptr;
    UndoEntry* redo_ = nullptr;
};
