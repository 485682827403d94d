#pragma once
// The expression filter editor as a tool: selecting it opens the editor on
// the active image, returning to the previous tool closes it. Its filter
// state outlives the editor.
#include <cstdint>
#include <string>

#include "afs_file.h"
#include "document/udbuffer.h"
#include "tool_manager/tool_base.h"

class TFFactForm;

// What the editor keeps between openings (not in the settings). The slider
// values live in FilterSliderValues, which the runs read.
struct FFStoredState {
    AfsFilter filter;        // texts, names and fields; its sliders are unused
    std::string folder;      // last folder of the load and save dialogs
    int left = -1, top = -1; // the editor's last place; -1: centred
};
extern FFStoredState FFState;

// The stored filter with the live slider values, and the reverse.
AfsFilter StoredFilter();
void StoreFilter(const AfsFilter& filter);

class P_FF_filter : public P_icon {
public:
    P_FF_filter();
    void Click() override;
    void Activate() override;
    void Deactivate(P_icon* next) override;

    // The run on the image has ended: a close that came during it is done now.
    void RunEnded();

    UDBuffer backup;                // the image as it was when the editor opened
    uint8_t FFactPreviewDone = 0;   // the image shows the current filter
    uint8_t restore = 0;            // closing copies the backup back
    UDBuffer* document = nullptr;   // the document the editor works on

private:
    void Open();
    void Close();
    bool closePending_ = false;     // deactivated during a run
    bool reopenPending_ = false;    // activated again during that run
};
extern P_FF_filter FFFilterTool;

// The open editor, or null.
extern TFFactForm* FFactForm;
