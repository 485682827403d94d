// The brace constants ("{app}", "{sys}", "{%PATH}", ...) through which setup
// entries name folders (portable: the folders and the environment are given).
#pragma once

#include <array>
#include <functional>
#include <string>

namespace setup {

// The folders the installation refers to, worked out at start-up.
struct SetupFolders {
    std::string SourceDir, TempDir, AppDir, WinDir, SysDir, SysDrive, ProgFilesDir, ComFilesDir, FontsDir;
    std::string GroupName;
    // desktop, Start menu, Programs, StartUp, SendTo, Fonts
    std::array<std::string, 6> UserFolders, SharedFolders;
};

using EnvironmentReader = std::function<std::string(const std::string& name)>;

// Replaces every brace constant; raises Exception "Internal error C100" for an
// unknown constant or one whose value is empty.
std::string ResolveBraces(const std::string& text, const SetupFolders& folders, const EnvironmentReader& env);

} // namespace setup
