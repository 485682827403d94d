// Support for the installation and uninstall tests: a host that answers
// every question from a script, the installer's state set up for one test
// and put back afterwards, and the test's own registry key.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install_engine_win.h"
#include "setup_state.h"
#include "../../graphics/utf8.h"
#include "win_fixture.h"

namespace setup_test {

// Registry writes of these tests stay under HKCU\Software\QuillixTests.
class QuillixTestsKey {
public:
    explicit QuillixTestsKey(const std::string& name)
        : path_("Software\\QuillixTests\\" + name + std::to_string(GetCurrentProcessId())) {
        setup::DeleteRegistryTree(HKEY_CURRENT_USER, path_);
    }
    ~QuillixTestsKey() {
        setup::DeleteRegistryTree(HKEY_CURRENT_USER, path_);
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QuillixTests");  // only when empty
    }
    QuillixTestsKey(const QuillixTestsKey&) = delete;
    QuillixTestsKey& operator=(const QuillixTestsKey&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& sub) const { return path_ + "\\" + sub; }

private:
    std::string path_;
};

inline bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The raw value (type and bytes), or nothing.
struct RegValue {
    DWORD Type = 0;
    std::vector<uint8_t> Data;
};
inline std::optional<RegValue> ReadValue(const std::string& path, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RegValue v;
    DWORD size = 0;
    std::optional<RegValue> result;
    std::wstring n = Utf8ToWide(name);
    if (RegQueryValueExW(key, n.c_str(), nullptr, &v.Type, nullptr, &size) == ERROR_SUCCESS) {
        v.Data.resize(size);
        if (RegQueryValueExW(key, n.c_str(), nullptr, &v.Type, v.Data.data(), &size) == ERROR_SUCCESS) result = v;
    }
    RegCloseKey(key);
    return result;
}
inline std::string WideValueText(const RegValue& v) {
    std::wstring w(reinterpret_cast<const wchar_t*>(v.Data.data()), v.Data.size() / sizeof(wchar_t));
    while (!w.empty() && w.back() == 0) w.pop_back();
    return WideToUtf8(w);
}

// Answers from a script: each message box takes the next answer; a box
// nobody expected fails the test and answers Abort.
class ScriptedHost : public setup::InstallHost {
public:
    std::deque<int> Answers;
    std::vector<std::string> Messages, Exceptions, Statuses;
    std::optional<std::string> DiskFolder;  // the answer to the next-disk prompt
    std::vector<int32_t> DisksAsked;
    std::function<void(const std::string&)> OnStatus;
    int64_t Maximum = 0, Position = 0;
    bool GaugeWentBack = false;
    bool Cancel = false;

    void ShowStatus(const std::string& text) override {
        Statuses.push_back(text);
        if (OnStatus) OnStatus(text);
    }
    void ShowFilename(const std::string&) override {}
    void SetGaugeMax(int64_t maximum) override { Maximum = maximum; }
    void SetGaugePosition(int64_t position) override {
        if (position < Position) GaugeWentBack = true;
        Position = position;
    }
    void PumpMessages() override {}
    bool CancelRequested() const override { return Cancel; }
    int Message(const std::string& text, setup::MessageKind, UINT) override {
        Messages.push_back(text);
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected message box: " << text;
            return IDABORT;
        }
        int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowException(const std::string& message) override { Exceptions.push_back(message); }
    std::optional<std::string> AskForDisk(int32_t disk, const std::string&, const std::string&) override {
        DisksAsked.push_back(disk);
        return DiskFolder;
    }
};

// The installer's program-wide state for one test, put back afterwards.
class InstallerScope {
public:
    InstallerScope() : saved_(setup::Installer), platform_(setup::WindowsPlatform{0x0A00, true, true, false}) {
        setup::Installer = setup::SetupState{};
    }
    ~InstallerScope() { setup::Installer = saved_; }
    InstallerScope(const InstallerScope&) = delete;
    InstallerScope& operator=(const InstallerScope&) = delete;

private:
    setup::SetupState saved_;
    PlatformScope platform_;
};

} // namespace setup_test
