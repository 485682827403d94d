// The checks on icon directories and metafiles (placeable box, record walk,
// enhanced header) that run before any bytes reach the system: whatever they
// accept must lie inside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "metafile_parse.h"

using namespace metafile_parse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IconImage icon;
    // The directory as the loader reads it: just its own bytes, then the whole file.
    if (size >= kIconHeadBytes && IsIconHead(data)) {
        const size_t directory = IconDirectoryBytes(data);
        if (directory <= size && ChooseIconImage(data, directory, size, icon)) {
            if (uint64_t(icon.offset) + icon.bytes > size || icon.offset < kIconHeadBytes) std::abort();
            if (icon.width < 1 || icon.width > 256 || icon.height < 1 || icon.height > 256) std::abort();
        }
    }
    IconImage whole;
    if (ChooseIconImage(data, size, size, whole) && (whole.offset != icon.offset || whole.bytes != icon.bytes))
        std::abort();

    const MetafileInfo m = ReadMetafile(data, size);
    if (m.kind != MetafileKind::None) {
        if (m.records > size || m.recordBytes > size - m.records) std::abort();
        if (m.width < 0 || m.height < 0) std::abort();
    }
    int w = -1, h = -1;
    if (WindowExtent(data, size, w, h) && (w < 0 || h < 0 || w > 32768 || h > 32768)) std::abort();
    return 0;
}
