// Form sections of the current language: "[FormName]" followed by entries
// "Control.Property=value" that replace captions, hints and lists.
#include <cstdio>
#include <memory>

#include "application.h"
#include "lang/english_builtin.h"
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

}  // namespace

// Without a language text (none could be read) the built-in English one
// serves, so the forms look as they do with English.lng.
void TranslateForm(TLang* lang, const std::string& section) {
    if (!lang) return;
    bool ok = false;
    std::vector<std::string> lines;
    if (!lang->TempName.empty()) lines = langlines::Split(ReadWholeFile(lang->TempName, ok));
    if (!ok) lines = langlines::Split(kBuiltInEnglishText);
    size_t pos = langlines::SectionStart(lines, section);
    if (pos == lines.size()) return;
    std::string inner = section;
    if (inner.size() >= 2 && inner.front() == '[' && inner.back() == ']') inner = inner.substr(1, inner.size() - 2);
    lang->Current = ApplicationComponent(inner);
    std::string name, value;
    while (langlines::ReadEntry(lines, pos, name, value)) ApplyEntry(lang, name, value);
    // Forms come and go between translations: hold no pointer past this one.
    lang->Current = nullptr;
}

void ApplyEntry(TLang* lang, const std::string& name, const std::string& value) {
    const langlines::FormEntry entry = langlines::ParseFormEntry(name, value);
    if (entry.selectsComponent) {
        lang->Current = ApplicationComponent(entry.path.front());
        return;
    }
    TComponent* object = lang->Current;
    for (const std::string& part : entry.path) object = object ? object->FindComponent(part) : nullptr;
    if (object && !entry.text.empty()) SetPublishedProperty(object, entry.property, entry.text);
}
