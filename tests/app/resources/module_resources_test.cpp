// The built binaries carry what Windows shows and uses: version information,
// their icon (as drawn in its text table) and the manifest that selects the
// version 6 common controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qx_version.h"
#include "types.h"

namespace {

// One built file and what its resources must hold. Each test of the suite below runs once for
// every entry of kBinaries.
struct Binary {
    const wchar_t* file;
    DWORD type;           // VFT_APP or VFT_DLL
    const char* icon;     // its icon's text table under the sources, or null
    // False means that the file must have no manifest at all, not merely that none is looked for.
    bool manifest;
};

const Binary kBinaries[] = {
    {L"QUILLX.exe", VFT_APP, "app/resources/quillx.icon.txt", true},
    {L"QGFX.dll", VFT_DLL, nullptr, false},
    {L"Setup.exe", VFT_APP, "setup/setup.icon.txt", true},
};

// GetModuleFileNameW returns the length without the closing NUL, so the second resize cuts the
// buffer to the path itself. A null module stands for the running program.
std::wstring ModulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), DWORD(path.size())));
    return path;
}

// The binaries are built into the folder the tests run from.
std::wstring BuiltFile(const wchar_t* name) {
    std::wstring path = ModulePath(nullptr);
    // The + 1 keeps the separator. Without any separator find_last_of gives npos, which wraps to
    // 0, and the bare name is returned.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// Wine by default maps drive Z: to the root of the Unix file system, so a QX_SOURCE_DIR of /src
// gives Z:/src/ and then the relative path. An unset variable counts as empty.
std::string SourcePath(const std::string& relative) {
    const char* root = std::getenv("QX_SOURCE_DIR");
    return std::string("Z:") + (root ? root : "") + "/" + relative;
}

// A module loaded for its resources only.
class ResourceModule {
public:
    // The two flags map the file without running its code or loading the modules it imports, so a
    // program can be opened here like a DLL. A failed load leaves a null handle, which the
    // destructor skips.
    explicit ResourceModule(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceModule() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would hold the same handle and free it a second time.
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;
    HMODULE Handle() const { return module_; }
    // Returns a copy of the resource's bytes, because the memory belongs to the module and goes
    // away with it. The manifest test relies on this: its ResourceModule is a temporary that dies
    // at the end of the statement. A resource that is not found gives an empty string.
    std::string Text(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found) return {};
        const char* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return data ? std::string(data, SizeofResource(module_, found)) : std::string();
    }

private:
    HMODULE module_;
};

std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* key) {
    wchar_t* value = nullptr;
    UINT length = 0;
    // 0409 is US English and 04B0 is code page 1200, Unicode. Strings stored under another
    // language and code page are not found, and the result is then empty.
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return {};
    // The length may count the closing NUL, so wcsnlen stops at the first one; otherwise the
    // comparison with plain text would fail.
    return std::wstring(value, wcsnlen(value, length));
}

// An icon's text table read back as 0xAARRGGBB pixels of its first image.
struct IconTable {
    // Stays 0 until the image line has been read, which is also how the reader knows that no pixel
    // rows have begun.
    int size = 0;
    std::vector<uint32_t> argb;
};

// Reads in two stages. Colour lines fill the map until an image line gives the size; from then on
// each character of a line is one pixel looked up in that map. The colours must therefore come
// before the image. A character without a colour line reads as 0, see-through.
IconTable ReadIconTable(const std::string& path) {
    std::ifstream in(path);
    std::map<char, uint32_t> colours;
    IconTable table;
    std::string line;
    while (std::getline(in, line)) {
        if (table.size && int(table.argb.size()) < table.size * table.size) {
            for (char c : line) table.argb.push_back(colours[c]);
            // Stops once the first image is full, for example at 256 pixels for a size of 16, so
            // later images in the table are not read.
            if (int(table.argb.size()) == table.size * table.size) break;
            continue;
        }
        std::istringstream words(line);
        std::string word, key, value;
        words >> word;
        // A colour such as FF8000 becomes 0xFFFF8000, fully opaque, while "none" becomes 0. The
        // top byte alone thus tells see-through pixels from black ones.
        if (word == "colour" && words >> key >> value)
            colours[key[0]] = value == "none" ? 0 : 0xFF000000u | uint32_t(std::stoul(value, nullptr, 16));
        else if (word == "image")
            words >> table.size;
    }
    return table;
}

// Draws an icon on a plain background and reads the pixels back (0x00RRGGBB).
std::vector<uint32_t> DrawnIcon(HICON icon, int size, uint32_t background) {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so the pixel at x, y lies at y * size + x, as
    // in the icon table.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + size * size, background);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // GDI may hold drawing calls back in a batch; the flush completes them before the bits are
    // read directly.
    GdiFlush();
    std::vector<uint32_t> out(pixels, pixels + size * size);
    // The top byte carries no colour, and drawing may leave something in it that would upset the
    // comparison.
    for (uint32_t& p : out) p &= 0xFFFFFF;
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

class BuiltBinary : public ::testing::TestWithParam<Binary> {};

TEST_P(BuiltBinary, CarriesTheProjectsVersion) {
    const Binary& b = GetParam();
    std::wstring path = BuiltFile(b.file);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << WideToUtf8(path) << " has no version information";
    // VerQueryValueW hands out pointers into this block, so it has to outlive fixed and every
    // string lookup below.
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    // This is the signature that Windows defines for VS_FIXEDFILEINFO; it shows that the pointer
    // really leads to that structure.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, QX_VERSION_MS);
    EXPECT_EQ(fixed->dwFileVersionLS, QX_VERSION_LS);
    EXPECT_EQ(fixed->dwProductVersionMS, QX_VERSION_MS);
    EXPECT_EQ(fixed->dwFileType, b.type);
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), b.file);
    EXPECT_EQ(VersionString(block, L"FileVersion"), Utf8ToWide(QX_VERSION_TEXT));
    EXPECT_EQ(VersionString(block, L"ProductName"), L"Quillix");
    EXPECT_FALSE(VersionString(block, L"FileDescription").empty());
}

TEST_P(BuiltBinary, ShowsTheIconDrawnInItsTable) {
    const Binary& b = GetParam();
    std::wstring path = BuiltFile(b.file);
    // With index -1 and no arrays to fill, the call only returns the number of icons in the file.
    UINT icons = ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
    if (!b.icon) {
        EXPECT_EQ(icons, 0u) << WideToUtf8(b.file);
        return;
    }
    ASSERT_EQ(icons, 1u) << WideToUtf8(b.file);
    IconTable table = ReadIconTable(SourcePath(b.icon));
    ASSERT_EQ(table.size, 16) << b.icon;
    ResourceModule module(path);
    ASSERT_NE(module.Handle(), nullptr);
    // The small image is the table itself; the large one doubles every pixel.
    for (int size : {16, 32}) {
        HICON icon = static_cast<HICON>(LoadImageW(module.Handle(), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        // Drawn on two backgrounds to tell the kinds of pixel apart: an opaque one shows the same
        // colour on both, a see-through one shows white here and black on the other.
        std::vector<uint32_t> onWhite = DrawnIcon(icon, size, 0xFFFFFF);
        std::vector<uint32_t> onBlack = DrawnIcon(icon, size, 0x000000);
        DestroyIcon(icon);
        int scale = size / 16, wrong = 0, transparent = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // At size 32 the scale is 2, so the pixel at x 5, y 3 is compared with table entry
                // 3 / 2 * 16 + 5 / 2 = 18, all in whole numbers.
                uint32_t want = table.argb[size_t(y / scale * 16 + x / scale)];
                size_t i = size_t(y * size + x);
                bool ok = want >> 24 ? onWhite[i] == (want & 0xFFFFFF) && onBlack[i] == onWhite[i]
                                     : onWhite[i] == 0xFFFFFF && onBlack[i] == 0;
                transparent += want >> 24 ? 0 : 1;
                // The count goes up for each wrong pixel, but only the first three are described,
                // so a wholly wrong icon does not flood the log.
                if (!ok && ++wrong <= 3)
                    ADD_FAILURE() << WideToUtf8(b.file) << " " << size << "px at " << x << "," << y << std::hex
                                  << ": table " << want << ", drawn " << onWhite[i] << " / " << onBlack[i];
            }
        EXPECT_EQ(wrong, 0) << size;
        EXPECT_GT(transparent, 0) << "the table has see-through pixels to check";
    }
}

TEST_P(BuiltBinary, ManifestSelectsCommonControlsSix) {
    const Binary& b = GetParam();
    std::wstring path = BuiltFile(b.file);
    // Resource number 1 is where Windows looks for the manifest of a program when it starts it.
    std::string manifest = ResourceModule(path).Text(MAKEINTRESOURCEW(1), RT_MANIFEST);
    if (!b.manifest) {
        EXPECT_TRUE(manifest.empty()) << WideToUtf8(b.file);
        return;
    }
    ASSERT_FALSE(manifest.empty()) << WideToUtf8(b.file) << " has no manifest";
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);

    // The system builds the binary's activation context from the manifest as it
    // does when the program starts; in it comctl32.dll is the one of the common
    // controls 6 assembly. (Wine's copy answers DllGetVersion with 5, and a
    // comctl32 already loaded in this process would hide a redirected load.)
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    ULONG_PTR cookie = 0;
    // The lookup below searches the context active on the calling thread, so the new one has to be
    // active around it and is taken off again straight after.
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    ACTCTX_SECTION_KEYED_DATA found{};
    found.cbSize = sizeof(found);
    bool redirected =
        FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &found);
    DeactivateActCtx(0, cookie);
    std::wstring identity;
    if (redirected) {
        // The roster index says which assembly of the context supplies the DLL; its details are
        // then asked for by that index.
        DWORD index = found.ulAssemblyRosterIndex;
        SIZE_T needed = 0;
        // The first call has no buffer and serves only to learn the size needed.
        QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        if (needed && QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, buffer.data(),
                                   needed, &needed)) {
            auto* info = reinterpret_cast<ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
            // Copied into a string because the text lies inside buffer, which ends with this
            // block.
            if (info->lpAssemblyEncodedAssemblyIdentity) identity = info->lpAssemblyEncodedAssemblyIdentity;
        }
    }
    // Released before the checks, so that a failing ASSERT does not leave the handle open.
    ReleaseActCtx(context);
    ASSERT_TRUE(redirected) << WideToUtf8(b.file) << "'s manifest leaves comctl32.dll to the old library";
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(identity.rfind(L"Microsoft.Windows.Common-Controls,", 0), 0u) << WideToUtf8(identity);
    EXPECT_NE(identity.find(L"version=\"6."), std::wstring::npos) << WideToUtf8(identity);
}

INSTANTIATE_TEST_SUITE_P(Resources, BuiltBinary, ::testing::ValuesIn(kBinaries),
                         [](const ::testing::TestParamInfo<Binary>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: QUILLX.exe runs as QUILLX.
                             std::string name = WideToUtf8(info.param.file);
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
