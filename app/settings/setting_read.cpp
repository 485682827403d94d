/*
 * Turns one raw registry value into a typed setting, or nothing, so that the caller has a single
 * case for choosing the default.
 */
#include "settings/setting_read.h"

std::optional<SettingValue> ReadStoredSetting(const RegistryReader& reg, const std::string& key, SettingType type,
                                              int lowest, int highest) {
    if (type == SettingType::String) {
        std::optional<std::string> text = reg.String(key);
        if (!text) return std::nullopt;
        return std::move(*text);
    }
    const std::optional<int> number = reg.Integer(key);
    if (!number) return std::nullopt;
    // Returned before the range check, so the bounds don't apply: -1 reads as true.
    if (type == SettingType::Bool) return *number != 0;
    if (*number < lowest || *number > highest) return std::nullopt;
    return *number;
}
