// The settings readers on any stored values: registry values of every type
// and size read as each kind of setting through the in-memory registry, and
// the library's INI entries through an in-memory profile.
//
// Input: entries of a name length byte, the name, a type byte, a 16-bit
// little-endian data length and the data. Each entry is also an INI entry
// "name=data" in every section the library reads.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "buffer.h"
#include "libsettings.h"
#include "registry_values.h"
#include "rfont.h"
#include "settings/setting_read.h"
#include "utf8.h"

namespace {

// A text as the system's profile calls hand it over: the line's value. A
// number reads as the system reads one: leading digits, 0 for none.
class MemoryProfile : public ProfileReader {
public:
    std::map<std::string, std::string> values;  // "file|section|key"
    std::string String(const std::string& file, const char* section, const char* key) override {
        const auto it = values.find(file + "|" + section + "|" + key);
        return it == values.end() ? std::string() : it->second;
    }
    int Integer(const std::string& file, const char* section, const char* key, int fallback) override {
        const auto it = values.find(file + "|" + section + "|" + key);
        if (it == values.end()) return fallback;
        long long v = 0;
        const std::string& t = it->second;
        size_t i = 0;
        const bool minus = !t.empty() && t[0] == '-';
        if (minus) ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && v < (1ll << 40); ++i) v = v * 10 + (t[i] - '0');
        return int(uint32_t(uint64_t(minus ? -v : v)));
    }
};

struct Shape {
    SettingType type;
    int lowest, highest;
};
constexpr Shape kShapes[] = {
    {SettingType::Bool, INT_MIN, INT_MAX}, {SettingType::Int, INT_MIN, INT_MAX}, {SettingType::Int, 0, 1},
    {SettingType::Int, 1, INT_MAX},        {SettingType::Int, 0, INT_MAX},       {SettingType::Swatch, 0, 0xFFFFFF},
    {SettingType::String, 0, 0},
};

void CheckRead(const RegistryReader& reg, const std::string& name) {
    for (const Shape& shape : kShapes) {
        const std::optional<SettingValue> v = ReadStoredSetting(reg, name, shape.type, shape.lowest, shape.highest);
        if (!v) continue;
        if (shape.type == SettingType::Bool && !std::holds_alternative<bool>(*v)) std::abort();
        if (shape.type == SettingType::String) {
            const std::string& text = std::get<std::string>(*v);
            if (text.find('\0') != std::string::npos || WideToUtf8(Utf8ToWide(text)) != text) std::abort();
        }
        if (shape.type == SettingType::Int || shape.type == SettingType::Swatch) {
            const int n = std::get<int>(*v);
            if (n < shape.lowest || n > shape.highest) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryRegistry reg;
    MemoryProfile profile;
    std::vector<std::string> names;
    const std::string ini = "C:\\qx.ini";
    size_t at = 0;
    while (at < size) {
        const size_t nameLength = std::min<size_t>(data[at++], size - at);
        const std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        if (size - at < 3) break;
        const uint32_t type = data[at];
        const size_t length = std::min<size_t>(size_t(data[at + 1] | data[at + 2] << 8), size - at - 3);
        at += 3;
        const std::vector<uint8_t> bytes(data + at, data + at + length);
        const std::string text(bytes.begin(), bytes.end());
        at += length;
        reg.Set(name, type, bytes);
        names.push_back(name);
        if (name == "config") profile.values["|RQT|config"] = ini;
        for (const char* section : {"config", "dirs", "RQT"}) profile.values[ini + "|" + section + "|" + name] = text;
        profile.values[ini + "|" + profile.values[ini + "|config|setup"] + ".setup|" + name] = text;
    }
    for (const std::string& name : names) CheckRead(reg, name);
    // Far past the longest text: the stand-in refuses it like the registry.
    reg.Set("long", regvalue::kString, std::vector<uint8_t>(regvalue::kMaxStringBytes + 2, 'a'));
    if (reg.String("long")) std::abort();

    const int x = Buffer::default_x, y = Buffer::default_y;
    Buffer::config_file.clear();
    RFont::path.clear();
    ApplyLibrarySettings(profile, "C:\\Prog\\BIN\\QGFX.dll");
    const std::string fonts = RFont::path;
    if (fonts.empty() || fonts.back() != '\\') std::abort();
    Buffer::default_x = x;
    Buffer::default_y = y;
    return 0;
}
