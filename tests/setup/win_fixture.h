// A private folder and a private registry key for one test, removed afterwards.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common_win.h"
#include "file_ops_win.h"
#include "platform.h"
#include "setup_writer.h"
#include "../../graphics/utf8.h"

namespace setup_test {

// Polls until `done` holds or the limit passes; false on the limit.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A folder of one test's own under the temporary folder. Its name holds the
// process id and is taken only when this object made the folder; it does not
// come from the setup's name generator, which tests seed with fixed numbers.
// So two tests (of this program or of another one in the same Wine prefix)
// never share a folder, and only a folder made here is removed.
class TestFolder {
public:
    TestFolder() {
        static unsigned serial = 0;
        const std::string base = setup::TempFolder() + "qxtest-" + std::to_string(GetCurrentProcessId()) + "-";
        for (int tries = 0; tries < 1000 && !made_; ++tries) {
            path_ = base + std::to_string(++serial);
            made_ = CreateDirectoryW(Utf8ToWide(path_).c_str(), nullptr) != 0;
        }
    }
    ~TestFolder() {
        if (made_) setup::RemoveTree(path_, true, true, nullptr, true);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
    bool made_ = false;
};

inline constexpr char kTestKeyRoot[] = "Software\\QuillixSetupTest";

class TestKey {
public:
    explicit TestKey(const std::string& name) : path_(std::string(kTestKeyRoot) + "\\" + name) {
        setup::DeleteRegistryTree(HKEY_CURRENT_USER, path_);
        RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr);
    }
    ~TestKey() {
        RegCloseKey(key_);
        setup::DeleteRegistryTree(HKEY_CURRENT_USER, path_);
        RegDeleteKeyW(HKEY_CURRENT_USER, Utf8ToWide(kTestKeyRoot).c_str());  // only when empty
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;
    HKEY Key() const { return key_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    HKEY key_ = nullptr;
};

// Sets the platform for one scope.
class PlatformScope {
public:
    explicit PlatformScope(const setup::WindowsPlatform& p) { setup::OverridePlatform(p); }
    ~PlatformScope() { setup::OverridePlatform(std::nullopt); }
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;
};

inline void WriteBytes(const std::string& path, const setup::Bytes& data) {
    HANDLE f = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (!data.empty()) WriteFile(f, data.data(), DWORD(data.size()), &written, nullptr);
    CloseHandle(f);
}

inline std::string ReadText(const std::string& path) {
    HANDLE f = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return "(missing)";
    std::string text(size_t(GetFileSize(f, nullptr)), '\0');
    DWORD got = 0;
    if (!text.empty()) ReadFile(f, text.data(), DWORD(text.size()), &got, nullptr);
    CloseHandle(f);
    return text;
}

} // namespace setup_test
