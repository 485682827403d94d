#pragma once
// The reading of one stored setting, without the system: the registry is any
// RegistryReader (the real one, or values in memory for tests and fuzzing).
#include <optional>
#include <string>

#include "registry_values.h"
#include "settings/settings.h"

// The value stored under key for a setting of this type, or nullopt (the
// setting takes its default) when it is absent, of another registry type or
// size, or a number outside [lowest, highest]. Bools, ints and swatches are
// 32-bit numbers (a bool is true when not 0), strings text.
std::optional<SettingValue> ReadStoredSetting(const RegistryReader& reg, const std::string& key, SettingType type,
                                              int lowest, int highest);
