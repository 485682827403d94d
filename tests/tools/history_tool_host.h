#pragma once
// A recording tool host whose undo states go into the document's real
// history, so that what a tool narrows, drops or reads back of its state is
// what the user's Undo finds.
#include <string>
#include <utility>
#include <vector>

#include "app/tool_support/recording_tool_host.h"
#include "document/undo.h"
#include "lang/lang.h"
#include "tool_manager/option_bar.h"
#include "settings/settings.h"

class HistoryToolHost : public RecordingToolHost {
public:
    HistoryToolHost(int width, int height, double zoomFactor = 1.0)
        : RecordingToolHost(width, height, zoomFactor), undoMem_(UndoMem), undoDisk_(UndoDisk) {
        UndoMem = 1 << 20;
        UndoDisk = 1 << 20;
    }
    ~HistoryToolHost() override {
        while (document.undoList) ::DropUndo(document);
        while (document.redoList) ::DropRedo(document);
        UndoMem = undoMem_;
        UndoDisk = undoDisk_;
    }

    bool PushUndo(UDBuffer& doc, const std::string& key, Rect area) override {
        if (failNextPush) {
            failNextPush = false;
            ++failedPushes;
            return false;
        }
        pushes.push_back(key);
        return ::PushUndo(doc, key, nullptr, area.left, area.top, area.right, area.bottom);
    }
    void RollBackNewest(UDBuffer& doc) override {
        ++rollBacks;
        UndoStep(doc, false);
    }
    void DropRedo(UDBuffer& doc) override {
        ++redoDrops;
        while (doc.redoList) ::DropRedo(doc);
    }

    // The user's Undo of the newest state.
    bool Undo() { return UndoStep(document, true); }
    int UndoStates() const {
        int n = 0;
        for (UndoEntry* e = document.undoList; e; e = e->older) ++n;
        return n;
    }

private:
    int undoMem_, undoDisk_;
};

// Option-bar descriptions of the test's own in the message table for one
// scope (the test programs load no language file); the table goes back after.
class BarTextsScope {
public:
    explicit BarTextsScope(std::vector<std::pair<std::string, std::string>> bars)
        : keysBefore_(MessageKeys), textsBefore_(MessageTexts) {
        for (auto& [key, text] : bars) {
            keys_.push_back(key);
            texts_.push_back(text);
        }
        MessageKeys = &keys_;
        MessageTexts = &texts_;
        OptionCount = 0;
        BarLevel = -1;
    }
    ~BarTextsScope() {
        MessageKeys = keysBefore_;
        MessageTexts = textsBefore_;
        OptionCount = 0;
        BarLevel = -1;
    }
    BarTextsScope(const BarTextsScope&) = delete;
    BarTextsScope& operator=(const BarTextsScope&) = delete;

private:
    std::vector<std::string>* keysBefore_;
    std::vector<std::string>* textsBefore_;
    std::vector<std::string> keys_, texts_;
};
