/*
 * Turns property text into an int or into a list of lines. A number that fails to read leaves the
 * caller's variable unchanged.
 */
#include "published_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

bool ReadPublishedInteger(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE from an
    // earlier call must go first.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // A NUL inside the text ends the number early: that is no number.
    if (end == text.c_str() || end != text.c_str() + text.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

std::vector<std::string> SplitListText(const std::string& value) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t bar = value.find('|'); bar != std::string::npos; bar = value.find('|', start)) {
        lines.push_back(value.substr(start, bar - start));
        start = bar + 1;
    }
    // The rest after the last bar counts only when it is not empty: "a||b|" gives "a", "" and "b",
    // and an empty text gives no lines.
    if (start < value.size()) lines.push_back(value.substr(start));
    return lines;
}
