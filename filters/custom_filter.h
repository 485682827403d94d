#pragma once
// The custom convolution filter as a dialog tool: Activate takes a snapshot of
// the active document and opens TCFilterForm; leaving the tool puts the
// snapshot back or, after Ok, keeps the result with the snapshot as its undo
// state.
#include <array>
#include <cstdint>
#include <string>

#include "convolution.h"
#include "document/udbuffer.h"
#include "tool_manager/tool_base.h"

class TCFilterForm;
class TEdit;

class P_custom_filter : public P_icon {
public:
    P_custom_filter();

    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    // 1 while the image shows the result of the current parameters.
    uint8_t CFilterPreviewDone = 0;
    // 1 while leaving the tool must put the snapshot back.
    uint8_t restore = 0;
    // The snapshot taken at Activate, with the document's attributes.
    UDBuffer backup;

    // Filters one row of the run's area from the snapshot into the document.
    // The area and the matrix are fixed by BeginRun.
    struct RunArea {
        int left = 0, top = 0, right = -1, bottom = -1;
        // The rows the progress bar spans (the visible or whole picture).
        int progressTop = 0, progressBottom = -1;
        bool selectedOnly = false;
    };
    RunArea BeginRun(const Convolution& convolution);
    // The holes of the picture the snapshot was taken of.
    holes::Key HoleKey() const { return document_ ? holes::Key(document_->keyColour) : holes::Key(); }
    void FilterRow(int y);
    // True while Deactivate waits for the running filter to end its row.
    bool LeavePending() const { return leavePending_; }
    // The end of a run: a leave asked for during it is carried out now.
    void EndRun();

private:
    void Leave();
    const Convolution* convolution_ = nullptr;
    RunArea area_;
    UDBuffer* document_ = nullptr;
    bool running_ = false;
    bool leavePending_ = false;
};

extern P_custom_filter CustomFilterTool;

// The filter's globals; not kept in the settings.
extern KernelValues KernelMemory;
extern int32_t CFilterFormLeft, CFilterFormTop;
extern std::string CFilterFolder;
extern uint8_t CFilterClipping;
extern std::array<TEdit*, kKernelCells> KernelCells;
extern TCFilterForm* CFilterForm;
