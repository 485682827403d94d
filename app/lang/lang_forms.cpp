// Form sections of the current language: "[FormName]" followed by entries
// "Control.Property=value" that replace captions, hints and lists.
#include <cstdio>
#include <memory>

#include "application.h"
#include "lang/lang.h"
#include "lang/lang_lines.h"
#include "published.h"

namespace {

std::string ReadWholeFile(const std::wstring& path, bool& ok) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(path.c_str(), L"rb"), fclose);
    ok = f != nullptr;
    std::string text;
    if (!ok) return text;
    char chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, f.get())) > 0;) text.append(chunk, got);
    return text;
}

TComponent* ApplicationComponent(const std::wstring& name) {
    return Application ? Application->FindComponent(name) : nullptr;
}

// The next entry of the section at lines[pos...]; false at its end.
bool ReadEntry(const std::vector<std::wstring>& lines, size_t& pos, std::wstring& name, std::wstring& value) {
    for (; pos < lines.size(); ++pos) {
        const std::wstring& line = lines[pos];
        if (line.empty() || line[0] == L';') continue;
        if (line[0] == L'[') return false;
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        name = line.substr(0, eq);
        value = langlines::TrimRight(line.substr(eq + 1));
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

void TranslateForm(TLang* lang, const std::wstring& section) {
    if (!lang || lang->TempName.empty()) return;
    bool ok = false;
    const std::vector<std::wstring> lines = langlines::Split(ReadWholeFile(lang->TempName, ok));
    if (!ok) return;
    size_t pos = 0;
    while (pos < lines.size() && langlines::Trim(lines[pos]) != section) ++pos;
    if (pos == lines.size()) return;
    ++pos;
    std::wstring inner = section;
    if (inner.size() >= 2 && inner.front() == L'[' && inner.back() == L']') inner = inner.substr(1, inner.size() - 2);
    lang->Current = ApplicationComponent(inner);
    std::wstring name, value;
    while (ReadEntry(lines, pos, name, value)) ApplyEntry(lang, name, value);
    // Forms come and go between translations: hold no pointer past this one.
    lang->Current = nullptr;
}

void ApplyEntry(TLang* lang, const std::wstring& name, const std::wstring& value) {
    if (!name.empty() && name[0] == L'>') {
        lang->Current = ApplicationComponent(langlines::Trim(value));
        return;
    }
    TComponent* object = lang->Current;
    std::wstring rest = name;
    for (size_t dot = rest.find(L'.'); dot != std::wstring::npos; dot = rest.find(L'.')) {
        const std::wstring part = langlines::Trim(rest.substr(0, dot));
        object = object ? object->FindComponent(part) : nullptr;
        rest = langlines::Trim(rest.substr(dot + 1));
    }
    const std::wstring text = langlines::AtToBlank(value);
    if (object && !text.empty()) SetPublishedProperty(object, langlines::Trim(rest), text);
}
