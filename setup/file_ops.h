// The portable halves of the installer's file operations: unique temporary
// names and the "[rename]" section of WININIT.INI.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace setup {

constexpr uint32_t kTempNameRange = 1u << 25;  // five base-32 digits

// The first name after start (wrapping) for which exists() is false: folder
// with a trailing backslash (none for an empty folder), "rv-", five base-32
// digits and the extension. Raises Exception when every name is taken.
std::string MakeTempNameFrom(const std::string& folder, const std::string& extension, uint32_t start,
                             const std::function<bool(const std::string&)>& exists);

// The lines of WININIT.INI with entry ("destination=source") added at the end
// of its "[rename]" section; the section is made when there is none.
std::vector<std::string> WininitWithRename(const std::vector<std::string>& lines, const std::string& entry);

} // namespace setup
