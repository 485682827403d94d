// Bitmap font registry, cache and glyph loading.
//
// Everything read from a font file or from "fonts.bin" is checked: chunk
// lengths against the data, character ranges (first <= last), heights and row
// sizes (not 0), widths (at most the row's bits), name steps and file indices
// of the cache, and the order of its faces. A cache that fails any check is
// rebuilt from the font files. The cache holds name steps and file indices,
// never pointers. Damaged glyph data (a code table needing more than six
// levels, codes that lead nowhere, a bit stream ending before the glyph area is
// decided) leaves the face without glyphs, so text falls back to the system font.
#include "rfont.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "stream.h"

namespace {

// Keeps a sorted table of the bitmap font faces in a folder and decodes their glyphs when asked.
// Build takes the table from the cache if its file list matches the folder; otherwise it runs
// Parse on each font file, then Link, and writes CacheBytes back. LoadGlyphs later fills a single
// face from its file's bytes, starting at the offset Parse recorded, and Unload frees those
// arrays. The faces point into files and into the kept name texts, so Link may run only once files
// has its final size, and Clear drops everything together.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// Chunk lengths are stored high byte first, but the version word and all numbers of the cache are
// low byte first.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
// This order sorts the faces and is checked again when the cache is read, so changing it makes
// existing caches fail or groups break up. Only ASCII letters are folded; other bytes compare as
// unsigned values.
int CompareNames(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = uint8_t(Upper(*a)), y = uint8_t(Upper(*b));
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// The format number is the upper half of the version word: 0x00020000 is compressed.
bool Compressed(uint32_t version) { return int16_t(version >> 16) == 2; }

// One chunk of a font file.
struct Chunk {
    // The fifth byte stays zero, so the id is also a terminated string.
    char id[5] = {};
    size_t data = 0;    // where its data starts
    size_t length = 0;  // cut to the end of the file
};

// Reads the chunk at `at`; false at the end of the data.
bool NextChunk(const std::vector<uint8_t>& bytes, size_t at, Chunk& chunk) {
    // The first test keeps the subtraction from wrapping when a caller has stepped beyond the
    // data.
    if (at > bytes.size() || bytes.size() - at < 8) return false;
    std::memcpy(chunk.id, bytes.data() + at, 4);
    chunk.data = at + 8;
    // In a file of 100 bytes, a chunk at 80 that claims 50 has its data at 88 and a length of 12.
    // Each chunk takes at least its 8 header bytes, so a walk over the file ends.
    chunk.length = std::min<uint64_t>(Be32(bytes.data() + at + 4), bytes.size() - chunk.data);
    return true;
}

// Five 32-bit words per file; per face four words, eight single bytes, the glyph size and four
// zero words. CacheBytes and ReadCache must both follow these sizes.
constexpr size_t kFileRecord = 20, kFaceRecord = 44;
constexpr int kMaxLevels = 6;

// The compressed glyph code: up to six levels of 256 entries.
class GlyphCode {
public:
    // Builds the table from data at `at`; returns the position after it, or 0 when damaged.
    size_t Build(const uint8_t* data, size_t size, size_t at) {
        auto byte = [&](uint8_t& v) {
            if (at >= size) return false;
            v = data[at++];
            return true;
        };
        levels_ = 1;
        std::fill(&table_[0][0], &table_[0][0] + kMaxLevels * 256, kUnset);
        uint8_t first = 0;
        if (!byte(first)) return 0;
        // A leading zero means a single symbol that takes no bits. Decode still ends with such a
        // table, because each symbol moves its position forward by at least one.
        if (first == 0) {
            uint8_t symbol = 0;
            if (!byte(symbol)) return 0;
            for (int i = 0; i < 256; ++i) table_[0][i] = Entry(0, symbol);
            return at;
        }
        // u is the next free slot of the level's 256, and length is the code length now being
        // filled. One count byte follows for each length, then that many symbols.
        int level = 0, u = 0, length = first;
        while (u < 256) {
            // Slots are left but the codes no longer fit in eight bits. The k leading bits shared
            // by the remaining slots are consumed, and the rest of the code is looked up one level
            // down. With u = 254, k is 7, u becomes 0 and length becomes 2, so a nine-bit code is
            // split into 7 and 2.
            if (length > 8) {
                int k = 1;
                for (int bit = 6; bit >= 0 && (u >> bit & 1); --bit) ++k;
                // A negative entry tells Decode how many bits to skip before the next level.
                for (int i = u; i < 256; ++i) table_[level][i] = int16_t(-k);
                if (++level >= kMaxLevels) return 0;
                levels_ = level + 1;
                u = (u << k) & 255;
                length = 9 - k;
                continue;
            }
            uint8_t count = 0;
            if (!byte(count)) return 0;
            // A code shorter than eight bits owns each slot that begins with it: length 3 fills 32
            // slots.
            const int span = 1 << (8 - length);
            for (int n = 0; n < count; ++n) {
                uint8_t symbol = 0;
                // More codes than the level has room for make the table damaged.
                if (!byte(symbol) || u + span > 256) return 0;
                for (int i = 0; i < span; ++i) table_[level][u + i] = Entry(length, symbol);
                u += span;
            }
            ++length;
        }
        return at;
    }

    // Decodes runs into area (cleared by the caller); false when damaged.
    bool Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& area) const {
        const uint64_t bits = uint64_t(size) * 8, total = uint64_t(area.size()) * 8;
        uint64_t used = 0;
        // A symbol below 255 skips that many clear bits and sets the next one, so starting at -1
        // lets symbol 0 set bit 0. Symbol 255 moves on by 255 and sets nothing, which extends a
        // gap: 300 clear bits are 255 and then 45, and bit 300 is set.
        int64_t position = -1;
        for (;;) {
            int level = 0;
            int16_t entry;
            for (;;) {
                // The window only looks ahead; used advances by the bits the entry really takes.
                entry = table_[level][Window(data, size, used)];
                if (entry == kUnset) return false;
                if (entry >= 0) break;
                used += uint64_t(-entry);
                if (++level >= levels_) return false;
            }
            used += uint64_t(entry >> 8);
            // Window supplies zeros past the end, so a code completed by them is detected only
            // here.
            if (used > bits) return false;
            const int symbol = entry & 0xFF;
            position += symbol == 255 ? 255 : symbol + 1;
            // Passing the end of the area is the only successful way out; a stream that stops
            // earlier is refused.
            if (uint64_t(position) >= total) return true;
            // Pixels fill each byte from the low bit up, unlike the code bits, which are read from
            // the high bit down.
            if (symbol != 255) area[size_t(position / 8)] |= uint8_t(1u << (position % 8));
        }
    }

private:
    // Cannot be mistaken for a step to the next level, since those entries lie between -1 and -8.
    static constexpr int16_t kUnset = INT16_MIN;
    // The length sits above the symbol: length 3 with symbol 65 gives 833. Lengths stay at 8 or
    // below, so an entry is not negative.
    static int16_t Entry(int length, int symbol) { return int16_t(length << 8 | symbol); }
    // The next eight bits, most significant first; zeros past the end.
    static int Window(const uint8_t* data, size_t size, uint64_t bit) {
        int w = 0;
        for (int i = 0; i < 8; ++i, ++bit) {
            const uint64_t byte = bit / 8;
            const int b = byte < size ? (data[byte] >> (7 - bit % 8)) & 1 : 0;
            w = w << 1 | b;
        }
        return w;
    }
    int16_t table_[kMaxLevels][256];
    int levels_ = 1;
};

std::vector<uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // An unreadable file gives no bytes, which Parse ignores and ReadCache refuses.
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path FromUtf8(const std::string& text) {
    // Going through char8_t makes the path read the text as UTF-8 whatever the system's narrow
    // encoding is.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// What the folder says about a font file now, compared with what the cache recorded.
struct Listed {
    std::string name;
    uint32_t size;
    uint64_t lastWrite;
};

std::vector<Listed> FontFilesIn(const std::string& folder) {
    std::vector<Listed> found;
    std::error_code ec;
    // A folder that cannot be opened gives an end iterator here, and so an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(FromUtf8(folder), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::u8string leaf = entry.path().filename().u8string();
        std::string name(leaf.begin(), leaf.end());
        if (name.size() < 4 || CompareNames(name.c_str() + name.size() - 4, ".rfn") != 0) continue;
        const uintmax_t size = entry.file_size(ec);
        // The cache has 32 bits for a size, so larger files are left out.
        if (ec || size >= (uintmax_t(1) << 32)) continue;
        const auto time = entry.last_write_time(ec);
        // The time is a raw tick count of the file clock, used only to test for equality.
        found.push_back({name, uint32_t(size), uint64_t(time.time_since_epoch().count())});
    }
    return found;
}

}  // namespace

RFontRegistry::~RFontRegistry() { Clear(); }

// Each text has its own heap block, so the returned pointer survives growth of texts_ and stays
// valid until Clear.
const char* RFontRegistry::Keep(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    texts_.push_back(std::move(copy));
    return texts_.back().get();
}

void RFontRegistry::Clear() {
    // The glyph arrays are raw pointers that the faces do not free themselves, so they must go
    // before the vector is emptied.
    for (RFontFace& f : faces) Unload(f);
    files.clear();
    faces.clear();
    faceFile_.clear();
    texts_.clear();
}

// Turns file indices into pointers and sets the group counts.
void RFontRegistry::Link() {
    // The pointers lead into the files vector; adding a file afterwards could leave them dangling.
    for (size_t i = 0; i < faces.size(); ++i) faces[i].file = &files[faceFile_[i]];
    // Faces of one name are adjacent. The first carries the group's size and the others 0, so
    // three heights of one name give 3, 0, 0.
    for (size_t i = 0; i < faces.size();) {
        size_t end = i + 1;
        while (end < faces.size() && CompareNames(faces[end].name, faces[i].name) == 0) faces[end++].groupCount = 0;
        faces[i].groupCount = int32_t(end - i);
        i = end;
    }
}

void RFontRegistry::Parse(const std::vector<uint8_t>& bytes, size_t file) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "FONT", 4) != 0) return;
    const int32_t length = int32_t(Be32(bytes.data() + 4));
    const uint32_t version = Le32(bytes.data() + 8);
    // A refused file keeps its place in files without any face, so it still counts when the cache
    // is compared with the folder.
    if (length <= 0 || int16_t(version >> 16) > 2) return;
    files[file].version = version;
    const char* name = nullptr;
    int64_t total = 0;
    Chunk chunk;
    for (size_t at = 12; total < length && NextChunk(bytes, at, chunk); at = chunk.data + chunk.length) {
        // The declared length is added, not the cut one, because the header's total is measured in
        // declared lengths.
        total += 8 + int64_t(Be32(bytes.data() + at + 4));
        if (!std::memcmp(chunk.id, "NAME", 4) && !name) {
            std::string text(reinterpret_cast<const char*>(bytes.data() + chunk.data), chunk.length);
            // The name ends at its first NUL, however long the chunk is.
            text.resize(std::strlen(text.c_str()));
            name = Keep(text);
        } else if (!std::memcmp(chunk.id, "DESC", 4) && name && chunk.length >= 10) {
            const uint8_t* d = bytes.data() + chunk.data;
            if (d[0] == 0 || d[1] == 0 || d[2] > d[3]) continue;  // no glyphs could be drawn from it
            // The offset is stored as a signed 32-bit number, so a position beyond that cannot be
            // recorded.
            if (chunk.data + chunk.length > size_t(INT32_MAX)) break;
            RFontFace face;
            face.height = d[0];
            face.rowBytes = d[1];
            face.firstChar = d[2];
            face.lastChar = d[3];
            face.spacing = d[4];
            face.spaceSize = d[5];
            face.descByte9 = d[9];
            // LoadGlyphs starts looking for widths and bitmaps right after this description: with
            // data at 38 and length 10, that is 48.
            face.offset = int32_t(chunk.data + chunk.length);
            face.glyphBytes = int32_t(face.height) * face.rowBytes;
            face.name = name;
            size_t i = 0;
            while (i < faces.size() && CompareNames(faces[i].name, name) < 0) ++i;
            // The whole group shares the spelling first met, since the cache stores one name per
            // group.
            if (i < faces.size() && CompareNames(faces[i].name, name) == 0) face.name = faces[i].name;
            while (i < faces.size() && CompareNames(faces[i].name, name) == 0 && faces[i].height < face.height) ++i;
            faces.insert(faces.begin() + ptrdiff_t(i), face);
            // faceFile_ runs parallel to faces, so both need the same insertion.
            faceFile_.insert(faceFile_.begin() + ptrdiff_t(i), file);
        }
    }
}

// Link must have run before this, because group counts and file pointers are read here.
std::vector<uint8_t> RFontRegistry::CacheBytes() const {
    std::vector<uint8_t> out;
    PutLe32(out, uint32_t(files.size()));
    size_t block = 0;
    for (const RFontFile& f : files) block += std::strlen(f.name) + 1;
    for (size_t i = 0; i < files.size(); ++i) {
        // The first record's step holds the size of the whole name block, later ones the length of
        // the previous name with its NUL. For A.RFN and BC.RFN the steps are 13 and 6.
        PutLe32(out, uint32_t(i == 0 ? block : std::strlen(files[i - 1].name) + 1));
        PutLe32(out, files[i].size);
        PutLe32(out, uint32_t(files[i].lastWrite));
        PutLe32(out, uint32_t(files[i].lastWrite >> 32));
        PutLe32(out, files[i].version);
    }
    for (const RFontFile& f : files) out.insert(out.end(), f.name, f.name + std::strlen(f.name) + 1);
    PutLe32(out, uint32_t(faces.size()));
    block = 0;
    for (const RFontFace& f : faces)
        if (f.groupCount) block += std::strlen(f.name) + 1;
    const char* previous = nullptr;
    for (size_t i = 0; i < faces.size(); ++i) {
        const RFontFace& f = faces[i];
        uint32_t step = 0;
        // Only the first face of a group has a name in the block; the others write a step of 0.
        if (f.groupCount) step = uint32_t(previous ? std::strlen(previous) + 1 : block);
        if (f.groupCount) previous = f.name;
        PutLe32(out, step);
        PutLe32(out, uint32_t(f.groupCount));
        // The pointer is turned back into an index, which stays meaningful in another run.
        PutLe32(out, uint32_t(f.file - files.data()));
        PutLe32(out, uint32_t(f.offset));
        for (uint8_t b : {f.height, f.rowBytes, f.firstChar, f.lastChar, f.spacing, f.spaceSize, f.descByte9, f.maxWidth})
            out.push_back(b);
        PutLe32(out, uint32_t(f.glyphBytes));
        for (int n = 0; n < 4; ++n) PutLe32(out, 0);  // loaded on demand; never pointers
    }
    for (const RFontFace& f : faces)
        if (f.groupCount) out.insert(out.end(), f.name, f.name + std::strlen(f.name) + 1);
    return out;
}

bool RFontRegistry::ReadCache(const std::vector<uint8_t>& bytes) {
    Clear();
    size_t at = 0;
    // at does not pass the end of the bytes, so the subtraction cannot wrap; each read is preceded
    // by this test.
    auto need = [&](uint64_t n) { return n <= bytes.size() - at; };
    // A block of NUL-terminated names walked by steps; false when a step leaves it.
    auto names = [&](const std::vector<uint32_t>& steps, size_t blockSize, std::vector<const char*>& out) {
        if (!need(blockSize)) return false;
        const char* block = reinterpret_cast<const char*>(bytes.data() + at);
        uint64_t offset = 0;
        bool first = true;
        uint64_t previousLength = 0;
        for (uint32_t step : steps) {
            if (!first) {
                // Each step is exactly the previous name with its NUL: no gaps.
                if (step != previousLength) return false;
                offset += step;
            }
            first = false;
            if (offset >= blockSize) return false;
            const char* end = static_cast<const char*>(std::memchr(block + offset, 0, blockSize - size_t(offset)));
            if (!end) return false;
            out.push_back(Keep(std::string(block + offset, end)));
            previousLength = uint64_t(end - (block + offset)) + 1;
        }
        // The names must use up the block exactly, or the following records would be read from the
        // wrong place.
        if (offset + previousLength != blockSize) return false;
        at += blockSize;
        return true;
    };
    if (!need(4)) return false;
    const uint32_t fileCount = Le32(bytes.data());
    at = 4;
    // The product is formed in 64 bits and checked before the resize, so a damaged count cannot
    // wrap or cause a huge allocation.
    if (!need(uint64_t(fileCount) * kFileRecord)) return false;
    std::vector<uint32_t> steps;
    files.resize(fileCount);
    for (RFontFile& f : files) {
        const uint8_t* r = bytes.data() + at;
        steps.push_back(Le32(r));
        f.size = Le32(r + 4);
        f.lastWrite = Le32(r + 8) | uint64_t(Le32(r + 12)) << 32;
        f.version = Le32(r + 16);
        at += kFileRecord;
    }
    std::vector<const char*> fileNames;
    if (fileCount) {
        // The first step is the block size and not a distance, so the walk gets 0 in its place.
        std::vector<uint32_t> walk{0};
        walk.insert(walk.end(), steps.begin() + 1, steps.end());
        if (!names(walk, steps[0], fileNames)) return Clear(), false;
    }
    for (size_t i = 0; i < files.size(); ++i) files[i].name = fileNames[i];
    if (!need(4)) return Clear(), false;
    const uint32_t faceCount = Le32(bytes.data() + at);
    at += 4;
    if (!need(uint64_t(faceCount) * kFaceRecord)) return Clear(), false;
    faces.resize(faceCount);
    faceFile_.resize(faceCount);
    steps.clear();
    uint32_t blockSize = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        RFontFace& f = faces[i];
        const uint8_t* r = bytes.data() + at;
        const uint32_t step = Le32(r);
        f.groupCount = int32_t(Le32(r + 4));
        faceFile_[i] = Le32(r + 8);
        f.offset = int32_t(Le32(r + 12));
        f.height = r[16], f.rowBytes = r[17], f.firstChar = r[18], f.lastChar = r[19];
        f.spacing = r[20], f.spaceSize = r[21], f.descByte9 = r[22], f.maxWidth = r[23];
        f.glyphBytes = int32_t(Le32(r + 24));
        // Load-on-demand fields are never stored; a cache holding anything
        // there (such as pointers of an older writer) is not trusted.
        const bool storedPointers = Le32(r + 28) | Le32(r + 32) | Le32(r + 36) | Le32(r + 40);
        at += kFaceRecord;
        // Offsets below 12 would point into the file header. The glyph size must agree with height
        // and row bytes, as LoadGlyphs sizes its memory by it. The first face must begin a group,
        // since otherwise it would have no name.
        if (storedPointers || (f.groupCount == 0 && step != 0) || faceFile_[i] >= fileCount || f.offset < 12 || uint32_t(f.offset) > files[faceFile_[i]].size ||
            f.height == 0 || f.rowBytes == 0 || f.firstChar > f.lastChar || f.glyphBytes != f.height * f.rowBytes ||
            f.groupCount < 0 || (i == 0 && f.groupCount == 0))
            return Clear(), false;
        if (f.groupCount) {
            // As with the files, the first group's step is the size of the name block.
            if (steps.empty()) blockSize = step;
            steps.push_back(steps.empty() ? 0 : step);
        }
    }
    std::vector<const char*> faceNames;
    if (!steps.empty() && !names(steps, blockSize, faceNames)) return Clear(), false;
    // Leftover bytes mean that the counts and the contents disagree.
    if (at != bytes.size()) return Clear(), false;
    size_t group = 0;
    for (size_t i = 0; i < faces.size();) {
        const int32_t count = faces[i].groupCount;
        // i is at the start of a group here, so a count of zero is an error, as is a group
        // reaching beyond the last face.
        if (count <= 0 || uint64_t(i) + uint64_t(count) > faces.size()) return Clear(), false;
        // Names must rise strictly, so one name cannot form two groups that Link would merge.
        if (group > 0 && CompareNames(faceNames[group - 1], faceNames[group]) >= 0) return Clear(), false;
        for (size_t j = i; j < i + size_t(count); ++j) {
            if ((j > i && faces[j].groupCount != 0) || (j > i && faces[j].height < faces[j - 1].height))
                return Clear(), false;
            faces[j].name = faceNames[group];
        }
        ++group;
        i += size_t(count);
    }
    Link();
    return true;
}

void RFontRegistry::Build(const std::string& folder) {
    // The folder is used as a plain prefix, so it must end with its separator. Once a build has
    // succeeded, later calls do nothing.
    if (initialised || folder.empty()) return;
    try {
        const std::filesystem::path cacheFile = FromUtf8(folder + "fonts.bin");
        const std::vector<Listed> found = FontFilesIn(folder);
        // Equal counts plus a match for each file found also rule out cached files that have since
        // been deleted.
        bool valid = ReadCache(ReadFile(cacheFile)) && files.size() == found.size();
        for (size_t i = 0; valid && i < found.size(); ++i) {
            valid = std::any_of(files.begin(), files.end(), [&](const RFontFile& f) {
                return CompareNames(f.name, found[i].name.c_str()) == 0 && f.size == found[i].size &&
                       f.lastWrite == found[i].lastWrite;
            });
        }
        if (!valid) {
            Clear();
            files.reserve(found.size());
            // The version starts at 0 and is set by Parse if the file's header is accepted.
            for (const Listed& l : found) files.push_back({Keep(l.name), l.size, l.lastWrite, 0});
            for (size_t i = 0; i < files.size(); ++i) Parse(ReadFile(FromUtf8(folder + files[i].name)), i);
            Link();
            const std::vector<uint8_t> bytes = CacheBytes();
            std::ofstream out(cacheFile, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            out.close();
            // A partly written cache is removed. The registry in memory is complete anyway, so a
            // read-only folder only costs a new scan next time.
            if (!out) {
                std::error_code ec;
                std::filesystem::remove(cacheFile, ec);
            }
        }
        initialised = true;
    } catch (const std::bad_alloc&) {
        // initialised is still false, so a later call can try again from an empty registry.
        Clear();
        throw EOutOfMemory("RFontInit");
    }
}

void RFontRegistry::Unload(RFontFace& face) {
    delete[] face.widths;
    delete[] face.glyphIndex;
    delete[] face.bitmaps;
    // Null pointers mark the face as not loaded and make a second Unload harmless.
    face.widths = face.glyphIndex = face.bitmaps = nullptr;
}

bool RFontRegistry::LoadGlyphs(RFontFace& face, const std::vector<uint8_t>& bytes) {
    // bitmaps alone marks a loaded face and is set last. Arrays left by an attempt that broke off
    // are freed on the next line.
    if (face.bitmaps) return true;
    Unload(face);
    const size_t n = size_t(face.lastChar) - face.firstChar + 1;
    const bool compressed = face.file && Compressed(face.file->version);
    std::vector<uint8_t> widths, index;
    size_t glyphs = 0;
    bool haveWidths = false;
    Chunk chunk;
    for (size_t at = size_t(std::max(face.offset, 0)); NextChunk(bytes, at, chunk); at = chunk.data + chunk.length) {
        const uint8_t* d = bytes.data() + chunk.data;
        if (!std::memcmp(chunk.id, "WDTH", 4)) {
            widths.assign(n, 0);
            // Characters beyond the end of a short width chunk keep width 0.
            std::copy_n(d, std::min(n, chunk.length), widths.begin());
            for (uint8_t w : widths)
                if (w > face.rowBytes * 8) return false;
            index.assign(n, 0);
            glyphs = 0;
            for (size_t i = 0; i < n; ++i) {
                // The index counts the glyphs stored before this character. Compressed files store
                // none for width 0, so widths 5, 0, 7 give indices 0, 1, 1 and two glyphs. There
                // are at most 256 characters, so it fits a byte.
                index[i] = uint8_t(glyphs);
                if (!compressed || widths[i]) ++glyphs;
            }
            haveWidths = true;
        } else if (!std::memcmp(chunk.id, "DATA", 4)) {
            // The widths decide how many glyphs the bitmap data holds, so they have to come first.
            if (!haveWidths) return false;
            // The area must start cleared, because Decode only sets bits.
            std::vector<uint8_t> area(glyphs * size_t(face.glyphBytes), 0);
            if (!compressed) {
                if (chunk.length < area.size()) return false;
                std::copy_n(d, area.size(), area.begin());
            } else {
                GlyphCode code;
                // A valid code table takes at least two bytes, so 0 can stand for failure.
                const size_t start = code.Build(d, chunk.length, 0);
                if (!start || !code.Decode(d + start, chunk.length - start, area)) return false;
                // Each row is stored as its difference from the row above, running on from one
                // glyph into the next. The loop must go upwards, since it needs the row above
                // already restored: 0x18, 0x00, 0x24 with one byte per row become 0x18, 0x18,
                // 0x3C.
                for (size_t i = face.rowBytes; i < area.size(); ++i) area[i] ^= area[i - face.rowBytes];
            }
            // The face is changed only after all checks have passed, so damaged data leaves it
            // without glyphs.
            face.widths = new uint8_t[n];
            std::copy(widths.begin(), widths.end(), face.widths);
            // An uncompressed face keeps a null glyphIndex, as there each character has its own
            // glyph in order.
            if (compressed) {
                face.glyphIndex = new uint8_t[n];
                std::copy(index.begin(), index.end(), face.glyphIndex);
            }
            face.bitmaps = new uint8_t[std::max<size_t>(area.size(), 1)];
            std::copy(area.begin(), area.end(), face.bitmaps);
            // A maximum width that is already set, for example from the cache, is kept.
            if (!face.maxWidth) face.maxWidth = *std::max_element(widths.begin(), widths.end());
            return true;
        }
    }
    return false;
}
