// Fuzzes the setup data reader: "SETUP.0" as a whole, then the file data it
// locates in the bytes that follow it, read as one "/SL" file (the seeds are
// "SETUP.0" followed by "SETUP.1").
#include <cstddef>
#include <cstdint>

#include "disk_data.h"
#include "setup_data.h"
#include "setup_errors.h"
#include "setup_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace setup;
    MemoryStream stream(data, size);
    SetupData setup;
    try {
        LoadSetupData(stream, {0x0A00, true, true, false}, setup);
    } catch (const Exception&) {
        return 0;
    }
    MemoryStream sl(data, size);
    DataSource source;
    source.SlFile = &sl;
    source.DiskDataOffset = int64_t(stream.Position());
    for (size_t i = 0; i < setup.Files.size() && i < 8; ++i) {
        try {
            ExtractFileData(source, setup.Files[i], setup.Locations[i],
                            [](const uint8_t*, size_t n) { return n; });
        } catch (const Exception&) {
        }
    }
    return 0;
}
