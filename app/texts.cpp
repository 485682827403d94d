/*
 * Looks keys up in a fixed table, built on the first call and unchanged afterwards.
 */
#include "texts.h"

#include <map>

#include "types.h"

std::wstring LangText(const std::string& key) {
    static const std::map<std::string, std::wstring> english = {
        {"HelpFile", L"QUILLX.HLP"},
    };
    auto it = english.find(key);
    return it != english.end() ? it->second : Widen(key);
}
