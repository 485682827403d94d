/* The log a test component keeps: included once by each logging component. */
#include <string.h>

#include "comp_test_log.h"

/* LogCall records a component's calls in a ring that a test reads through CompTestLog; being
   static, the log is separate for each source that includes it. */
static CompLog compLog;

__declspec(dllexport) CompLog* CompTestLog(void) { return &compLog; }

static void LogCall(void* data, int32_t code) {
    CompLogEntry* entry = &compLog.entries[compLog.count % COMP_LOG_ENTRIES];
    /* Clears what an older call left in this slot, as only the fields for this code are filled. */
    memset(entry, 0, sizeof *entry);
    entry->code = code;
    if (data && (code == QXC_START || code == QXC_PROCESS)) {
        const CompHost* host = (const CompHost*)data;
        entry->host = *host;
        if (host->images) {
            int i;
            for (i = 0; i < 8; ++i) entry->images[i] = host->images[i];
        }
    } else if (data && code == QXC_PARAMS) {
        memcpy(entry->params, data, QXC_PARAM_BLOCK);
    } else if (data && code == QXC_BUTTON) {
        entry->button = *(const int32_t*)data;
    } else if (data && code == QXC_CLICK) {
        entry->click = *(const CompClick*)data;
    }
    /* Raised last, so the first call lands in entry 0 and the 65th reuses it. */
    ++compLog.count;
}
