// Language text after unpacking: the line splitter, the message table and
// every form section with its entries and the text forms of the values
// (numbers and '|' lists), as the program reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lang/lang_text.h"
#include "published_text.h"

namespace {

// Stands in for the system's code page: every byte is its own character.
std::string FromLatin1(const std::string& line) {
    std::string out;
    for (unsigned char c : line) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void CheckValue(const std::string& text) {
    int number = 0;
    if (ReadPublishedInteger(text, number)) {
        int again = 1;
        if (!ReadPublishedInteger(std::to_string(number), again) || again != number) std::abort();
    }
    std::string joined;
    const auto parts = SplitListText(text);
    for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "|" : "") + parts[i];
    if (joined != text && joined + "|" != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto lines = langlines::Split(text, FromLatin1);
    for (const std::string& line : lines)
        if (line.find('\n') != std::string::npos || !langlines::IsUtf8(line)) std::abort();

    std::vector<std::string> keys, texts;
    langlines::ReadMessages(lines, keys, texts);
    if (keys.size() != texts.size() || keys.size() > lines.size()) std::abort();

    // The program looks up a few dozen forms; more sections only slow the run.
    int sections = 0;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] != '[' || ++sections > 32) continue;
        size_t pos = langlines::SectionStart(lines, langlines::Trim(line));
        std::string name, value;
        while (langlines::ReadEntry(lines, pos, name, value)) {
            const langlines::FormEntry entry = langlines::ParseFormEntry(name, value);
            if (entry.selectsComponent && entry.path.size() != 1) std::abort();
            if (!entry.selectsComponent) CheckValue(entry.text);
        }
    }
    return 0;
}
