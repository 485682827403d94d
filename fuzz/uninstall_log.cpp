// Fuzzes the uninstall log reader the uninstaller trusts: a log is read
// whole and every text of every record is taken out.
#include <cstddef>
#include <cstdint>

#include "uninstall_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace setup;
    try {
        TUndoChanges log = DecodeUninstallLog(data, size);
        size_t total = log.AppId.size() + log.UninstallFolder.size();
        for (const UndoRecord& r : log.Records)
            for (int i = 0; i < 4; ++i) total += r.Text(i).size();
        // Nothing read may come from outside the input.
        if (total > size) __builtin_trap();
    } catch (const EDamagedLog&) {
    }
    return 0;
}
