#pragma once
// The checks made on icon and metafile data before any of it reaches the
// system's calls. Portable: the _win files hand the chosen bytes on.
#include <cstddef>
#include <cstdint>

namespace metafile_parse {

// One image of an icon directory. Width and height bytes of 0 mean 256.
struct IconImage {
    int width = 0, height = 0, bits = 0;
    uint32_t bytes = 0, offset = 0;  // offset from the start of the icon data
};

constexpr size_t kIconHeadBytes = 6, kIconEntryBytes = 16;

// Whether the kIconHeadBytes bytes at head begin an icon directory, and the
// bytes of that directory (head and entries).
bool IsIconHead(const uint8_t* head);
size_t IconDirectoryBytes(const uint8_t* head);

// The image an icon loads as: the most pixels, then the deepest colour, then
// the first listed. `directory` holds the first directoryBytes bytes of an
// icon of fileBytes bytes. False when the data is no icon, the directory is
// not all there, or any entry points outside the file.
bool ChooseIconImage(const uint8_t* directory, size_t directoryBytes, uint64_t fileBytes, IconImage& chosen);

enum class MetafileKind { None, Enhanced, Placeable, Plain };

// What a metafile tells about itself. `records`/`recordBytes` are the part
// handed to the system (the whole enhanced metafile, or the Windows metafile
// after a placeable header). The size is in pixels at 96 per inch; 0 when
// the file gives none.
struct MetafileInfo {
    MetafileKind kind = MetafileKind::None;
    int width = 0, height = 0;
    size_t records = 0, recordBytes = 0;
};

// Sizes past this are not loaded (the picture is refused, not clipped).
constexpr int kMaxMetafileSide = 16384;

MetafileInfo ReadMetafile(const uint8_t* data, size_t size);

// The first SetWindowExt record of a Windows metafile (no placeable header),
// walked record by record; false when the walk meets none, the end record,
// or a record that does not fit.
bool WindowExtent(const uint8_t* data, size_t size, int& width, int& height);

// A length in units at unitsPerInch as pixels at 96 per inch, rounded; 0 for
// a unit of 0 or less.
int PixelsAt96(int64_t units, int64_t unitsPerInch);

inline bool Sized(const MetafileInfo& m) {
    return m.width > 0 && m.height > 0 && m.width <= kMaxMetafileSide && m.height <= kMaxMetafileSide;
}

}  // namespace metafile_parse
