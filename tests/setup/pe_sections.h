// The sections of a 64-bit Windows module read from its bytes, for the tests
// that look at what the build ships.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace setup_test {

struct PeSection {
    std::string Name;  // a long name ("/4") read from the module's string table
    std::string Bytes;
};

// Nothing when the bytes are no 64-bit module or their headers run past the end.
inline std::optional<std::vector<PeSection>> PeSectionsOf(const std::string& image) {
    auto at = [&](size_t offset, size_t size) -> const char* {
        return offset <= image.size() && size <= image.size() - offset ? image.data() + offset : nullptr;
    };
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (!at(0, sizeof dos)) return std::nullopt;
    std::memcpy(&dos, image.data(), sizeof dos);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || !at(size_t(dos.e_lfanew), sizeof nt)) return std::nullopt;
    std::memcpy(&nt, at(size_t(dos.e_lfanew), sizeof nt), sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return std::nullopt;
    const size_t table = size_t(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                         nt.FileHeader.SizeOfOptionalHeader;
    // Long section names live in the string table after the symbols.
    const size_t strings = size_t(nt.FileHeader.PointerToSymbolTable) + size_t(nt.FileHeader.NumberOfSymbols) * 18;
    std::vector<PeSection> sections;
    for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER s;
        const char* p = at(table + i * sizeof s, sizeof s);
        if (!p) return std::nullopt;
        std::memcpy(&s, p, sizeof s);
        PeSection section;
        section.Name.assign(reinterpret_cast<const char*>(s.Name), strnlen(reinterpret_cast<const char*>(s.Name), 8));
        if (section.Name.size() > 1 && section.Name[0] == '/' && nt.FileHeader.PointerToSymbolTable != 0) {
            size_t offset = strings + size_t(std::strtoul(section.Name.c_str() + 1, nullptr, 10));
            if (const char* text = at(offset, 1)) section.Name.assign(text, strnlen(text, image.size() - offset));
        }
        const size_t size = std::min<size_t>(s.SizeOfRawData, s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData);
        if (const char* bytes = at(s.PointerToRawData, size)) section.Bytes.assign(bytes, size);
        sections.push_back(std::move(section));
    }
    return sections;
}

// The names of the module's debug sections: those a debugger reads, none of
// which the program needs to run. A short name starting with "/" whose string
// table is gone still counts.
inline std::vector<std::string> DebugSectionsOf(const std::string& image) {
    std::vector<std::string> names;
    if (auto sections = PeSectionsOf(image))
        for (const PeSection& s : *sections)
            if (s.Name.rfind(".debug", 0) == 0 || s.Name.rfind(".zdebug", 0) == 0 || s.Name.rfind("/", 0) == 0)
                names.push_back(s.Name);
    return names;
}

inline bool IsModuleName(const std::string& name) {
    auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        if (name.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != tail[i]) return false;
        return true;
    };
    return endsWith(".exe") || endsWith(".dll");
}

}  // namespace setup_test
