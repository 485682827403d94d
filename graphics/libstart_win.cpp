// The library's private settings through WIN.INI, read on first use: the
// loader lock is not held then, and no length is fixed.
#include <windows.h>

#include <string>

#include "libsettings.h"
#include "utf8.h"

namespace {

// The profile calls report a cut value by filling the buffer to one (or, for
// a list, two) below its size; the buffer then grows until the value fits.
class WindowsProfile : public ProfileReader {
public:
    std::string String(const std::string& file, const char* section, const char* key) override {
        const std::wstring wideFile = Utf8ToWide(file), wideSection = Utf8ToWide(section), wideKey = Utf8ToWide(key);
        std::wstring text(256, L'\0');
        for (;;) {
            const DWORD size = DWORD(text.size());
            const DWORD n = file.empty()
                                ? GetProfileStringW(wideSection.c_str(), wideKey.c_str(), L"", text.data(), size)
                                : GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), L"", text.data(),
                                                           size, wideFile.c_str());
            if (n + 2 < size || size >= (1u << 24)) {
                text.resize(n);
                return WideToUtf8(text);
            }
            text.resize(text.size() * 2);
        }
    }
    int Integer(const std::string& file, const char* section, const char* key, int fallback) override {
        return int(GetPrivateProfileIntW(Utf8ToWide(section).c_str(), Utf8ToWide(key).c_str(), fallback,
                                         Utf8ToWide(file).c_str()));
    }
};

// The file of the module that holds this code: QGFX.dll, or the program
// that links the library statically.
std::string OwnModulePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModulePath), &module))
        return std::string();
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, name.data(), DWORD(name.size()));
        if (n == 0) return std::string();
        if (n < name.size()) {
            name.resize(n);
            return WideToUtf8(name);
        }
        if (name.size() >= 32768) return std::string();
        name.resize(name.size() * 2);
    }
}

}  // namespace

void LoadLibrarySettings() {
    // A function-local static: the first caller reads, any other waits for it.
    static const bool loaded = [] {
        WindowsProfile profile;
        ApplyLibrarySettings(profile, OwnModulePath());
        return true;
    }();
    (void)loaded;
}
