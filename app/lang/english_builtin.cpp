/*
 * Looks a message key up in the built-in English text, which is parsed once, on the first call,
 * and kept from then on.
 */
#include "lang/english_builtin.h"

#include <vector>

#include "lang/lang_lines.h"

namespace {

struct MessageTable {
    std::vector<std::string> keys, texts;
    MessageTable() { langlines::ReadMessages(langlines::Split(kBuiltInEnglishText), keys, texts); }
};

}  // namespace

bool BuiltInEnglishText(const std::string& key, std::string& text) {
    static const MessageTable english;
    for (size_t i = 0; i < english.keys.size() && i < english.texts.size(); ++i)
        if (english.keys[i] == key) {
            // The first match decides: with an empty text the key counts as missing.
            if (english.texts[i].empty()) return false;
            text = english.texts[i];
            return true;
        }
    return false;
}
