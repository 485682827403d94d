// Form sections of the current language: "[FormName]" followed by entries
// "Control.Property=value" that replace captions, hints and lists.
#include <cstdio>
#include <memory>

#include "application.h"
#include "lang/lang.h"
#include "lang/lang_lines.h"
#include "published.h"

namespace {

std::string ReadWholeFile(const std::string& path, bool& ok) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(Utf8ToWide(path).c_str(), L"rb"), fclose);
    ok = f != nullptr;
    std::string text;
    if (!ok) return text;
    char chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, f.get())) > 0;) text.append(chunk, got);
    return text;
}

TComponent* ApplicationComponent(const std::string& name) {
    return Application ? Application->FindComponent(name) : nullptr;
}

// The next entry of the section at lines[pos...]; false at its end.
bool ReadEntry(const std::vector<std::string>& lines, size_t& pos, std::string& name, std::string& value) {
    for (; pos < lines.size(); ++pos) {
        const std::string& line = lines[pos];
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') return false;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        name = line.substr(0, eq);
        value = langlines::TrimRight(line.substr(eq + 1));
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

void TranslateForm(TLang* lang, const std::string& section) {
    if (!lang || lang->TempName.empty()) return;
    bool ok = false;
    const std::vector<std::string> lines = langlines::Split(ReadWholeFile(lang->TempName, ok));
    if (!ok) return;
    size_t pos = 0;
    while (pos < lines.size() && langlines::Trim(lines[pos]) != section) ++pos;
    if (pos == lines.size()) return;
    ++pos;
    std::string inner = section;
    if (inner.size() >= 2 && inner.front() == '[' && inner.back() == ']') inner = inner.substr(1, inner.size() - 2);
    lang->Current = ApplicationComponent(inner);
    std::string name, value;
    while (ReadEntry(lines, pos, name, value)) ApplyEntry(lang, name, value);
    // Forms come and go between translations: hold no pointer past this one.
    lang->Current = nullptr;
}

void ApplyEntry(TLang* lang, const std::string& name, const std::string& value) {
    if (!name.empty() && name[0] == '>') {
        lang->Current = ApplicationComponent(langlines::Trim(value));
        return;
    }
    TComponent* object = lang->Current;
    std::string rest = name;
    for (size_t dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.')) {
        const std::string part = langlines::Trim(rest.substr(0, dot));
        object = object ? object->FindComponent(part) : nullptr;
        rest = langlines::Trim(rest.substr(dot + 1));
    }
    const std::string text = langlines::AtToBlank(value);
    if (object && !text.empty()) SetPublishedProperty(object, langlines::Trim(rest), text);
}
