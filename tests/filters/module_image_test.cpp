// The plug-in scan reads module headers and export names from bytes that may
// be damaged: names are found in sound modules, and a damaged directory asks
// for no more work than its own size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "module_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v with the low byte first, the order PE fields use, and drops the
// rest. Both bytes must already exist in b.
void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// An x64 module of one section at 0x1000 holding an export directory with
// the given names, as it lies on disk; the fields of `change` then alter it.
struct ModuleFile {
    static constexpr uint32_t kHeaders = 0x200, kSection = 0x1000;
    // The optional header starts after 64 bytes of DOS header, 4 of signature and 20 of file
    // header, at 88. Its 240 bytes put the section table at 328.
    static constexpr size_t kOptional = 64 + 4 + 20, kSectionTable = kOptional + 240;
    Bytes bytes;
    size_t directory = kHeaders;  // file offset of the export directory
    uint32_t directorySize = 0;

    // The section is built first because the headers need its size. It holds the 40-byte
    // directory, one 4-byte address for each name, then the strings. With the test's three names
    // the table is at 0x1028, the strings start at 0x1034 and PluginMain, after the 12 bytes of
    // ENTRYPOINT1 and its zero, is at 0x1040.
    explicit ModuleFile(const std::vector<std::string>& names, uint16_t sections = 1) {
        Bytes data(40, 0);
        const uint32_t count = uint32_t(names.size());
        const uint32_t nameTable = kSection + 40, strings = nameTable + 4 * count;
        Put32(data, 24, count);
        Put32(data, 32, nameTable);
        Bytes text;
        for (const std::string& n : names) {
            data.resize(data.size() + 4);
            Put32(data, data.size() - 4, strings + uint32_t(text.size()));
            text.insert(text.end(), n.begin(), n.end());
            text.push_back(0);
        }
        data.insert(data.end(), text.begin(), text.end());
        // Taken before the padding, so it covers just the directory, the table and the strings: 40
        // + 12 + 28 = 80 bytes for the test's names.
        directorySize = uint32_t(data.size());
        // Rounds up to a multiple of 0x200, so 80 bytes become 512.
        data.resize((data.size() + 0x1FF) & ~size_t(0x1FF));

        bytes.assign(kHeaders, 0);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        Put32(bytes, 60, 64);
        std::memcpy(&bytes[64], "PE\0\0", 4);
        Put16(bytes, 68, 0x8664);
        // Only this count follows the argument; one section header is written whatever its value.
        Put16(bytes, 70, sections);
        Put16(bytes, 84, 240);
        Put16(bytes, kOptional, 0x20B);
        Put32(bytes, kOptional + 56, kSection + uint32_t(data.size()));
        Put32(bytes, kOptional + 60, kHeaders);
        Put32(bytes, kOptional + 108, 16);
        Put32(bytes, kOptional + 112, kSection);
        Put32(bytes, kOptional + 116, directorySize);
        // Address 0x1000 maps to file offset 0x200, so the name table at 0x1028 lies at byte 0x228
        // of the file.
        Put32(bytes, kSectionTable + 12, kSection);
        Put32(bytes, kSectionTable + 16, uint32_t(data.size()));
        Put32(bytes, kSectionTable + 20, kHeaders);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
};

struct Probe {
    bool is64 = false;
    bool found = false;
    uint64_t checks = 0;  // how often the view asked whether bytes may be read
};

Probe Look(const Bytes& file, const std::string& name) {
    Probe p;
    const uint8_t* base = file.data();
    const uint64_t size = file.size();
    // Comparing n with the bytes left after the offset avoids adding the two, a sum that could
    // wrap for a damaged field and pass.
    const ModuleImage image(base, false, size, [&](const uint8_t* at, uint64_t n) {
        ++p.checks;
        return at >= base && uint64_t(at - base) <= size && n <= size - uint64_t(at - base);
    });
    p.is64 = image.Is64Bit();
    // Drops the checks made while the headers were read, so the count covers the Exports call
    // alone.
    p.checks = 0;
    p.found = image.Exports(name);
    return p;
}

TEST(ModuleImage, ExportNamesOfSoundAndDamagedModules) {
    const std::vector<std::string> names = {"ENTRYPOINT1", "PluginMain", "Zeta"};
    struct Case {
        const char* what;
        ModuleFile module;
        void (*change)(ModuleFile&);
        const char* name;
        bool is64, found;
    } cases[] = {
        {"a sound module names its entry", ModuleFile(names), nullptr, "PluginMain", true, true},
        {"the last name too", ModuleFile(names), nullptr, "Zeta", true, true},
        {"a name it lacks", ModuleFile(names), nullptr, "PluginMai", true, false},
        {"a longer name it lacks", ModuleFile(names), nullptr, "PluginMainX", true, false},
        {"a count of four billion names in a small directory", ModuleFile(names),
         [](ModuleFile& m) { Put32(m.bytes, m.directory + 24, 0xFFFFFFFF); }, "Nothing", true, false},
        {"a name table outside the directory", ModuleFile(names),
         [](ModuleFile& m) { Put32(m.bytes, m.directory + 32, 0x10); }, "PluginMain", true, false},
        {"a directory larger than the file", ModuleFile(names),
         [](ModuleFile& m) { Put32(m.bytes, ModuleFile::kOptional + 116, 0x7FFFFFFF); }, "PluginMain", true, false},
        {"a module for another machine", ModuleFile(names),
         [](ModuleFile& m) { Put16(m.bytes, 68, 0x14C); }, "PluginMain", false, false},
        {"more sections than a loader takes", ModuleFile(names, 97), nullptr, "PluginMain", false, false},
        {"no MZ", ModuleFile(names), [](ModuleFile& m) { m.bytes[0] = 'X'; }, "PluginMain", false, false},
        {"the file ends in the headers", ModuleFile(names), [](ModuleFile& m) { m.bytes.resize(100); },
         "PluginMain", false, false},
    };
    // Taken by reference, as change alters the case's own module before Look reads it.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.change) c.change(c.module);
        const Probe p = Look(c.module.bytes, c.name);
        EXPECT_EQ(p.is64, c.is64);
        EXPECT_EQ(p.found, c.found);
        // The directory, then a name address and a name for each name at most.
        EXPECT_LE(p.checks, 1 + 2 * names.size());
    }
}

}  // namespace
