/*
 * Creates the link object in process, sets its properties through IShellLinkW, then asks the same
 * object for IPersistFile and saves it under the link's file name. Texts arrive as UTF-8 and are
 * widened for each call. Both references are released on every way out, the exceptions included.
 */
#include "shell_link_win.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include "setup_errors.h"
#include "../graphics/utf8.h"

namespace setup {

namespace {
// Releases a COM interface when it leaves scope.
template <typename T>
class ComRef {
public:
    ~ComRef() {
        // The pointer is still null when the call that should fill it failed.
        if (p_) p_->Release();
    }
    T** Receive() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};
} // namespace

void CreateShellLink(const std::string& linkFile, const std::string& description, const std::string& target,
                     bool minimised, int iconIndex, const std::string& iconFile, const std::string& workingFolder,
                     const std::string& arguments) {
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Receive()))))
        throw Exception("CoCreateInstance failed");
    link->SetPath(Utf8ToWide(target).c_str());
    link->SetArguments(Utf8ToWide(arguments).c_str());
    if (!workingFolder.empty()) link->SetWorkingDirectory(Utf8ToWide(workingFolder).c_str());
    // The index counts only together with an icon file; without one the link is given no icon of
    // its own.
    if (!iconFile.empty()) link->SetIconLocation(Utf8ToWide(iconFile).c_str(), iconIndex);
    if (minimised) link->SetShowCmd(SW_SHOWMINNOACTIVE);
    link->SetDescription(Utf8ToWide(description).c_str());

    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Receive()))))
        throw Exception("IShellLink::QueryInterface failed");
    HRESULT saved = file->Save(Utf8ToWide(linkFile).c_str(), TRUE);
    if (FAILED(saved)) {
        char code[16];
        // Ten characters such as 0x80070005 and the closing zero fit in the 16.
        snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(saved));
        throw Exception("IPersistFile::Save failed; code " + std::string(code));
    }
}

} // namespace setup
