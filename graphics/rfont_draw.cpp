// RFont: selecting faces of the process-wide registry, and drawing.
//
// Without a face or its glyphs, text goes to the system-font operations in a
// default font; the native build has no system fonts, so there it draws
// nothing and measures (0, 0).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "buffer.h"
#include "libsettings.h"
#include "rfont.h"
#ifdef _WIN32
#include <windows.h>
#endif

std::string RFont::path;

namespace {

// The registry is constructed on the first call, so code that runs during static initialisation
// elsewhere can reach it too.
RFontRegistry& Registry() {
    static RFontRegistry registry;
    return registry;
}

// Orders names byte by byte with only a to z folded to upper case. Bytes from 0x80 up are compared
// unsigned and unfolded, so non-ASCII letters match only in the same case.
int Compare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        auto up = [](char c) { return uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c); };
        if (up(*a) != up(*b)) return up(*a) < up(*b) ? -1 : 1;
        if (!*a) return 0;
    }
}

// Entries of one name share the pointer, so the first test usually settles it without walking the
// text.
bool SameName(const RFontFace& a, const RFontFace& b) { return a.name == b.name || Compare(a.name, b.name) == 0; }

#ifdef _WIN32
// A stock object belongs to Windows and needs no DeleteObject, so the handle can be kept for good.
HFONT__* DefaultFont() {
    static HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return font;
}
#endif

// Column after the rightmost ink of row r (0 when empty or outside).
int Last(const RFont& f, int c, int r) {
    // Bit 0 of a row byte is its leftmost pixel: column 10 is bit 2 of byte 1.
    const uint8_t* g = f.Glyph(c);
    // Walk also asks for the rows just above and below the glyph; these count as empty.
    if (!g || r < 0 || r >= f.face->height) return 0;
    for (int x = f.Width(c) - 1; x >= 0; --x)
        if (g[r * f.face->rowBytes + x / 8] >> (x % 8) & 1) return x + 1;
    return 0;
}
// Column of the leftmost ink of row r (8 * rowBytes when empty).
int First(const RFont& f, int c, int r) {
    const uint8_t* g = f.Glyph(c);
    const int w = f.Width(c);
    for (int x = 0; g && x < w; ++x)
        if (g[r * f.face->rowBytes + x / 8] >> (x % 8) & 1) return x;
    // Walk subtracts this value, so a row without ink in the next glyph demands no distance.
    return 8 * f.face->rowBytes;
}

bool InRange(const RFontFace* f, int c) { return c >= f->firstChar && c <= f->lastChar; }

// The advance of each byte of the text, as OutText walks it.
template <typename Visit>
int Walk(RFont& font, const std::string& text, Visit visit) {
    // Needs the widths loaded, and for kerning the bitmaps too, so callers run Prepare first. The
    // visitor gets each non-space byte with its offset from the start of the text, including bytes
    // the face has no glyph for.
    const RFontFace* f = font.face;
    const int spacing = font.GetSpacing(), space = font.GetSpaceSize();
    int x = 0, carry = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = uint8_t(text[i]);
        int advance;
        if (c == ' ') {
            advance = space;
            carry = 0;
        } else {
            visit(x, c);
            const int next = i + 1 < text.size() ? uint8_t(text[i + 1]) : -1;
            if (font.pitch == 0) {
                // In fixed pitch each byte fills one cell of the space size, even a character
                // outside the face.
                advance = space;
            } else if (!InRange(f, c)) {
                advance = 0;
            } else if (font.pitch > 0 && next >= 0 && next != ' ' && InRange(f, next)) {
                const int wa = font.Width(c), wb = font.Width(next);
                // The floor for the kerned advance: the next glyph must not end left of this one's
                // right edge, and must not slip under the glyph before this one, whose overhang is
                // in carry. The row loop then raises k until the ink of neighbouring rows,
                // diagonals included, no longer overlaps.
                int k = std::max({wa - wb - spacing, carry, 0});
                for (int r = 0; r < f->height; ++r)
                    k = std::max(k, std::max({Last(font, c, r - 1), Last(font, c, r), Last(font, c, r + 1)}) - First(font, next, r));
                // The part of this glyph that reaches past the start of the next, before spacing.
                // With wa = 6 and k = 4 the next glyph starts 2 columns early, so its own kerned
                // advance must be at least 2.
                carry = wa - k;
                advance = k;
            } else {
                advance = font.Width(c);
                carry = 0;
            }
        }
        x += advance + spacing;
    }
    // Spacing stands between characters only, so the one added after the last is taken off again.
    // Unkerned widths 6 and 5 with spacing 1 give 7, then 13, and the result 12.
    return text.empty() ? 0 : x - spacing;
}

}  // namespace

const char* RFont::GetPath() {
    LoadLibrarySettings();
    return path.c_str();
}
void RFont::InitReg() {
    LoadLibrarySettings();
    Registry().Build(path);
}
RFontFace* RFont::GetReg() { return Registry().faces.empty() ? nullptr : Registry().faces.data(); }
int RFont::GetCount() { return int(Registry().faces.size()); }

RFont::RFont(RFont& other) { *this = other; }
// Both fonts end up sharing one face, with its reference count raised. The self test matters
// because Release could otherwise drop the last reference and unload the glyphs.
RFont& RFont::operator=(RFont& other) {
    if (this == &other) return *this;
    RFontFace* f = other.face;
    Release();
    Take(f);
    pitch = other.pitch;
    spaceSize = other.spaceSize;
    spacing = other.spacing;
    user = other.user;
    return *this;
}
RFont::~RFont() { Release(); }

void RFont::Take(RFontFace* f) {
    face = f;
    if (face) ++face->refCount;
}
// The last font to let go of a face unloads its glyphs; the face itself stays in the registry.
void RFont::Release() {
    if (face && --face->refCount <= 0) {
        face->refCount = 0;
        RFontRegistry::Unload(*face);
    }
    face = nullptr;
}

std::string RFont::GetName() const { return face ? face->name : ""; }
int RFont::GetSize() const { return face ? face->height : 0; }
// FaceValue means "as the face says"; any other value, 0 and negatives included, overrides the
// face.
int RFont::GetSpacing() const { return spacing != FaceValue ? spacing : face ? face->spacing : 0; }
int RFont::GetSpaceSize() const { return spaceSize != FaceValue ? spaceSize : face ? face->spaceSize : 0; }

// Keeps the current size as nearly as the new name allows. An unknown name leaves the font without
// a face.
void RFont::SetName(const std::string& name) {
    InitReg();
    if (face && Compare(face->name, name.c_str()) == 0) return;
    // Read before Release, because without a face the size is 0.
    const int size = GetSize();
    Release();
    std::vector<RFontFace>& faces = Registry().faces;
    // A name's first entry holds the count of its entries, so the search jumps from name to name;
    // the max keeps it moving when a count is 0.
    size_t i = 0;
    while (i < faces.size() && Compare(faces[i].name, name.c_str()) != 0) i += size_t(std::max(faces[i].groupCount, 1));
    if (i >= faces.size()) return;
    // The nearest height wins and a tie keeps the earlier entry: from heights 8, 10 and 14, an old
    // size of 12 selects 10. Without an old size the name's first entry is taken.
    size_t best = i;
    if (size != 0)
        for (size_t j = i + 1; j < i + size_t(faces[i].groupCount); ++j)
            if (std::abs(faces[j].height - size) < std::abs(faces[best].height - size)) best = j;
    Take(&faces[best]);
}

// Steps through neighbouring entries of the same name while they come closer to the size, which
// relies on their heights ascending. A tie goes to the lower entry in both directions: with
// heights 10 and 14, size 12 ends at 10 from either side.
void RFont::SetSize(int size) {
    if (!face) return;
    std::vector<RFontFace>& faces = Registry().faces;
    // Faces are addressed by pointer into the registry's vector, so it must not reallocate while a
    // font holds one.
    size_t i = size_t(face - faces.data());
    if (size < face->height) {
        while (i > 0 && SameName(faces[i - 1], faces[i]) && std::abs(faces[i - 1].height - size) <= std::abs(faces[i].height - size)) --i;
    } else {
        while (i + 1 < faces.size() && SameName(faces[i + 1], faces[i]) && std::abs(faces[i + 1].height - size) < std::abs(faces[i].height - size)) ++i;
    }
    // Releasing an unchanged face could unload its glyphs for nothing.
    if (&faces[i] != face) {
        Release();
        Take(&faces[i]);
    }
}

// Cheap once the glyphs are loaded, so each drawing call can start with it. Failure is not
// reported here: callers test widths or bitmaps afterwards, and the next call tries again.
void RFont::Prepare() {
    if (!face || face->bitmaps || !face->file) return;
    std::string file = path + face->file->name;
    // The name is UTF-8; going through u8string keeps Windows from reading it in the ANSI code
    // page.
    std::ifstream in(std::filesystem::path(std::u8string(file.begin(), file.end())), std::ios::binary);
    if (!in) return;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    RFontRegistry::LoadGlyphs(*face, bytes);
}

// Acts on the shared face, so other fonts using it lose their glyphs too until their next Prepare.
// The selection and the reference count stay.
void RFont::Unprepare() {
    if (face) RFontRegistry::Unload(*face);
}

int RFont::Width(int c) const {
    return face && face->widths && InRange(face, c) ? face->widths[c - face->firstChar] : 0;
}

const uint8_t* RFont::Glyph(int c) const {
    if (!face || !face->bitmaps || !InRange(face, c) || Width(c) == 0) return nullptr;
    const int i = c - face->firstChar;
    // In compressed files characters can share an image, so the number comes from the index.
    // Otherwise it is the position in the range: with firstChar 32, character 65 is image 33, at
    // byte 792 when glyphBytes is 24.
    const size_t image = face->glyphIndex ? face->glyphIndex[i] : size_t(i);
    return face->bitmaps + image * size_t(face->glyphBytes);
}

void Buffer::OutChar(RFont& font, Pair<int> at, int c, uint32_t colour) {
    font.Prepare();
    if (!font.face || !font.face->bitmaps) {
#ifdef _WIN32
        OutText(DefaultFont(), at, std::string(1, char(c)), colour);
#endif
        return;
    }
    const RFontFace& f = *font.face;
    if (!InRange(&f, c) || Empty()) return;
    const int w = font.Width(c);
    // Centres the glyph in its fixed cell: width 5 in a cell of 8 starts 1 pixel in. A glyph wider
    // than the cell gets a negative shift and sticks out on both sides.
    if (font.pitch == 0) at.x += (font.GetSpaceSize() - w) >> 1;
    const uint8_t* g = font.Glyph(c);
    if (!g) return;
    // Clips to the inclusive bounds up front, in 64 bits so that a position near the int limit
    // cannot overflow. Only set bits are painted; the background shows through the rest.
    const int64_t x0 = std::max<int64_t>(at.x, bounds.left), x1 = std::min<int64_t>(int64_t(at.x) + w - 1, bounds.right);
    const int64_t y0 = std::max<int64_t>(at.y, bounds.top), y1 = std::min<int64_t>(int64_t(at.y) + f.height - 1, bounds.bottom);
    for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* row = g + (y - at.y) * f.rowBytes;
        for (int64_t x = x0; x <= x1; ++x) {
            const int64_t gx = x - at.x;
            if (row[gx / 8] >> (gx % 8) & 1) *At(int(x), int(y)) = colour;
        }
    }
}

void Buffer::OutText(RFont& font, Pair<int> at, const std::string& text, uint32_t colour) {
    font.Prepare();
    if (!font.face || !font.face->widths) {
#ifdef _WIN32
        OutText(DefaultFont(), at, text, colour);
#endif
        return;
    }
    // OutChar calls Prepare again for each character, which returns at once here if the bitmaps
    // are loaded.
    Walk(font, text, [&](int x, int c) { OutChar(font, {int(at.x + x), at.y}, c, colour); });
}

Pair<int> Buffer::GetTextExtent(RFont& font, const std::string& text) {
    font.Prepare();
    if (!font.face || !font.face->widths) {
#ifdef _WIN32
        return GetTextExtent(DefaultFont(), text);
#else
        return {0, 0};
#endif
    }
    // The same Walk as OutText, so the measured width matches the drawn advances, kerning
    // included. An empty text measures 0 wide but still has the face's height.
    return {Walk(font, text, [](int, int) {}), font.face->height};
}
