#pragma once
// The library's bitmap fonts: one-bit glyphs in "*.rfn" files of the font
// folder, a registry of their faces cached in "fonts.bin", and RFont, which
// selects a face by name and size.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qgfx_api.h"

struct QGFX_API RFontFile {
    const char* name = nullptr;  // without folder
    uint32_t size = 0;
    uint64_t lastWrite = 0;
    uint32_t version = 0;        // the file's version word; upper half 2 = compressed glyphs
};

struct QGFX_API RFontFace {
    const char* name = nullptr;  // shared by all entries of one name
    int32_t groupCount = 0;      // in a name's first entry: entries of that name; else 0
    RFontFile* file = nullptr;
    int32_t offset = 0;          // just after the face's description chunk
    uint8_t height = 0, rowBytes = 0, firstChar = 0, lastChar = 0;
    uint8_t spacing = 0, spaceSize = 0, descByte9 = 0, maxWidth = 0;
    int32_t glyphBytes = 0;      // height * rowBytes
    uint8_t* widths = nullptr;   // loaded on demand, per character firstChar..lastChar
    uint8_t* glyphIndex = nullptr;  // compressed files: image number per character
    uint8_t* bitmaps = nullptr;  // the glyph images
    int32_t refCount = 0;
};

// The faces of a font folder. The library keeps one for the whole process
// (RFont::InitReg); tests and the fuzzer make their own.
class QGFX_API RFontRegistry {
public:
    std::vector<RFontFile> files;
    std::vector<RFontFace> faces;
    bool initialised = false;

    RFontRegistry() = default;
    RFontRegistry(const RFontRegistry&) = delete;
    RFontRegistry& operator=(const RFontRegistry&) = delete;
    ~RFontRegistry();

    // Reads folder + "fonts.bin" when it is sound and matches the folder's
    // "*.rfn" files; otherwise scans the files and writes a new cache.
    // Running out of memory raises EOutOfMemory("RFontInit").
    void Build(const std::string& folder);
    // Takes a cache's contents; false (registry emptied) when they are damaged.
    bool ReadCache(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> CacheBytes() const;
    // Adds the faces of one font file's contents (already listed as files[file]).
    void Parse(const std::vector<uint8_t>& bytes, size_t file);
    // Loads a face's widths and glyphs from the font file's contents; false
    // (nothing loaded) when they are damaged.
    static bool LoadGlyphs(RFontFace& face, const std::vector<uint8_t>& bytes);
    static void Unload(RFontFace& face);

private:
    std::vector<std::unique_ptr<char[]>> texts_;
    std::vector<size_t> faceFile_;  // file index of each face while building
    const char* Keep(const std::string& text);
    void Link();
    void Clear();
};

class QGFX_API RFont {
public:
    static constexpr int32_t FaceValue = 0x8000000;

    int32_t pitch = 1;  // 0 fixed; > 0 proportional with kerning; < 0 without
    int32_t spaceSize = FaceValue;
    int32_t spacing = FaceValue;
    int32_t user = 0;
    RFontFace* face = nullptr;

    static std::string path;  // the font folder, ending in a separator; empty: no fonts
    static const char* GetPath();
    static void InitReg();
    static RFontFace* GetReg();
    static int GetCount();

    RFont() = default;
    RFont(RFont& other);
    RFont& operator=(RFont& other);
    ~RFont();

    std::string GetName() const;
    void SetName(const std::string& name);
    int GetSize() const;
    void SetSize(int size);
    int GetSpacing() const;
    int GetSpaceSize() const;
    void Prepare();
    void Unprepare();

    // Rows, for drawing: the image of character c (null when none).
    const uint8_t* Glyph(int c) const;
    int Width(int c) const;

private:
    void Release();
    void Take(RFontFace* f);
};
