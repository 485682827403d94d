// The library's attach routine: reads its private settings through WIN.INI.
#include <windows.h>

#include <string>

#include "libsettings.h"

namespace {

class WindowsProfile : public ProfileReader {
public:
    std::string String(const std::string& file, const char* section, const char* key, size_t maxLength) override {
        char text[261] = {};
        const DWORD size = DWORD(maxLength + 1 < sizeof text ? maxLength + 1 : sizeof text);
        if (file.empty())
            GetProfileStringA(section, key, "", text, size);
        else
            GetPrivateProfileStringA(section, key, "", text, size, file.c_str());
        return text;
    }
    int Integer(const std::string& file, const char* section, const char* key, int fallback) override {
        return int(GetPrivateProfileIntA(section, key, fallback, file.c_str()));
    }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        char name[MAX_PATH + 1] = {};
        const DWORD n = GetModuleFileNameA(module, name, MAX_PATH);
        WindowsProfile profile;
        ApplyLibrarySettings(profile, n > 0 && n < MAX_PATH ? std::string(name, n) : std::string());
    }
    return TRUE;
}
