// The installer's common routines on Windows: files, folders, INI files and
// the environment, the standard folders, the registry and shell folders, the
// administrator test, the installer's message box and edge drawing, and COM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace setup {

// Files, folders, INI and environment.
int32_t PathAttributes(const std::string& path);  // -1 when it does not exist
bool FolderExists(const std::string& path);
bool PathExists(const std::string& path);
bool IniKeyExists(const std::string& section, const std::string& key, const std::string& file);
bool WriteIniText(const std::string& section, const std::string& key, const std::string& value,
                  const std::string& file);
std::string EnvText(const std::string& name);
std::string WindowsFolder();
std::string SystemFolder();
std::string TempFolder();  // with a trailing backslash
std::string ShortPathOf(const std::string& path);
std::string ExpandedPath(const std::string& path);  // made absolute
bool OnWindowsNT();
bool HasAdminRights();

// Command line: parameter 0 is the module's file name, then the tokens.
std::vector<std::string> ProcessParams();
int ParamCount();
std::string ParamText(int n);

// Registry.
bool ReadRegistryString(HKEY key, const std::string& name, std::string& value);
bool HasRegistryValue(HKEY key, const std::string& name);
bool DeleteRegistryTree(HKEY root, const std::string& subkey);
// The names of a key's sub-keys; none when it does not open.
std::vector<std::string> SubkeyNames(HKEY root, const std::string& subkey);
// A root stored as 32 bits (e.g. 0x80000002) becomes its predefined handle.
HKEY RootKeyHandle(uint32_t root);
std::string RootKeyName(HKEY root);
std::string ShellFolder(int csidl);
std::string WindowsSettingText(const std::string& name);
inline bool Succeeded(HRESULT code) { return code >= 0; }
inline bool Failed(HRESULT code) { return code < 0; }

// The installer's modal message box and its four kinds.
enum MessageKind { mbInformation = 0, mbConfirmation = 1, mbError = 2, mbCriticalError = 3 };
struct MessageBoxStyle {
    std::string Caption;
    UINT Flags;
};
// The caption and flags a box of the kind gets.
MessageBoxStyle StyleOfMessageBox(MessageKind kind, const std::string& caption, UINT flags);
int SetupMessageBox(const std::string& text, const std::string& caption, MessageKind kind, UINT flags);
// Shows an error that ended the program: caption "Error", stop icon, OK.
void ShowErrorBox(const std::string& text);
std::string ErrorBoxText(const std::string& text);  // with the full stop the box adds

void DrawEdgeStyle(HDC dc, RECT rect, int style);

// COM for the installer's thread, from start-up to the end of the program.
class ComSession {
public:
    ComSession();  // raises Exception "CoInitialize failed"
    ~ComSession();
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;
};

// Closes a registry key when it leaves scope.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY key) : key_(key) {}
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY* Receive() { Close(); return &key_; }
    HKEY Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    void Close() {
        if (key_) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

} // namespace setup
