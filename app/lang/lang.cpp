#include "lang/lang.h"

#include <cstdio>
#include <cwctype>
#include <memory>

#include "application.h"
#include "lang/lang_codec.h"
#include "lang/lang_lines.h"
#include "shell/program_folder.h"
#include "settings/settings.h"

TLang* Lang = nullptr;
std::vector<std::wstring>* MessageKeys = nullptr;
std::vector<std::wstring>* MessageTexts = nullptr;
std::vector<std::wstring>* LanguageNames = nullptr;

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenFile(const std::wstring& path, const wchar_t* mode) { return File(_wfopen(path.c_str(), mode), fclose); }

// The unpacked text never outlives the process, also when the program ends
// without its shutdown (an escaping exception, a test program).
struct LangAtExit {
    ~LangAtExit() {
        delete Lang;
        Lang = nullptr;
    }
} langAtExit;

LangMessageBoxFunc& MessageBoxFunc() {
    static LangMessageBoxFunc func;
    return func;
}

// The length word and at most that many bytes after it; the buffer grows
// with what is really there, never with what the length claims.
std::vector<uint8_t> ReadPacked(FILE* f) {
    std::vector<uint8_t> data(4);
    if (fread(data.data(), 1, 4, f) != 4) throw ELangFile("language file: too short");
    const uint64_t n = uint64_t(data[0]) | uint64_t(data[1]) << 8 | uint64_t(data[2]) << 16 | uint64_t(data[3]) << 24;
    uint64_t wanted = n;
    uint8_t chunk[65536];
    while (wanted > 0) {
        const size_t got = fread(chunk, 1, size_t(std::min<uint64_t>(wanted, sizeof chunk)), f);
        if (got == 0) break;
        data.insert(data.end(), chunk, chunk + got);
        wanted -= got;
    }
    return data;
}

// A new empty file in the user's temporary folder; empty when none can be made.
std::wstring NewTempName() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return {};
    wchar_t name[MAX_PATH];
    if (!GetTempFileNameW(folder, L"QXLNG", 0, name)) return {};
    return name;
}

bool WriteWhole(const std::wstring& path, const std::string& text) {
    File f = OpenFile(path, L"w+b");
    if (!f) return false;
    if (!text.empty() && fwrite(text.data(), 1, text.size(), f.get()) != text.size()) return false;
    return fclose(f.release()) == 0;
}

// Keys and texts of the "[Messages]" section; empty lists without one.
void ReadMessages(const std::string& text, std::vector<std::wstring>& keys, std::vector<std::wstring>& texts) {
    keys.clear();
    texts.clear();
    const std::vector<std::wstring> lines = langlines::Split(text);
    size_t i = 0;
    while (i < lines.size() && _wcsicmp(langlines::Trim(lines[i]).c_str(), L"[Messages]") != 0) ++i;
    for (++i; i < lines.size(); ++i) {
        const std::wstring line = langlines::Trim(lines[i]);
        if (line.empty()) continue;
        if (line[0] == L'[') break;
        if (line[0] == L';') continue;
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) {
            keys.emplace_back();
            texts.push_back(langlines::AtToBlank(line));
        } else {
            keys.push_back(langlines::Trim(line.substr(0, eq)));
            texts.push_back(langlines::AtToBlank(langlines::Trim(line.substr(eq + 1))));
        }
    }
}

}  // namespace

TLang::TLang() {
    LanguageNames = new std::vector<std::wstring>;
    MessageKeys = new std::vector<std::wstring>;
    MessageTexts = new std::vector<std::wstring>;
}

TLang::~TLang() {
    if (!TempName.empty()) DeleteFileW(TempName.c_str());
    delete LanguageNames;
    delete MessageKeys;
    delete MessageTexts;
    LanguageNames = MessageKeys = MessageTexts = nullptr;
}

void LoadLanguage() {
    if (Language.empty() || !Lang) return;
    LoadLanguageFile(Lang, Language);
    TranslateForm(Lang, L"[Translations]");
}

// The file is read and unpacked completely before anything is replaced, so a
// missing or damaged file leaves the texts and form sections in force.
void LoadLanguageFile(TLang* lang, const std::wstring& name) {
    std::string text;
    try {
        File f = OpenFile(ProgramFolder() + name + L".lng", L"rb");
        if (!f) throw ELangFile("language file missing");
        const std::vector<uint8_t> packed = ReadPacked(f.get());
        text = LangCodec::Unpack(packed.data(), packed.size());
    } catch (const ELangFile&) {
        LangMessageBox(L"Can't Load Language File", L"Error", MB_ICONEXCLAMATION);
        return;
    } catch (const std::bad_alloc&) {
        LangMessageBox(L"Can't Load Language File", L"Error", MB_ICONEXCLAMATION);
        return;
    }

    const std::wstring tempName = NewTempName();
    if (tempName.empty() || !WriteWhole(tempName, text)) {
        if (!tempName.empty()) DeleteFileW(tempName.c_str());
        LangMessageBox(L"CantSaveLngFile", L"Err", MB_ICONEXCLAMATION);
        return;
    }
    if (!lang->TempName.empty()) DeleteFileW(lang->TempName.c_str());
    lang->TempName = tempName;
    if (MessageKeys && MessageTexts) ReadMessages(text, *MessageKeys, *MessageTexts);
}

void LangText(const std::wstring& key, std::wstring* result) {
    if (MessageKeys && MessageTexts)
        for (size_t i = 0; i < MessageKeys->size() && i < MessageTexts->size(); ++i)
            if ((*MessageKeys)[i] == key) {
                const std::wstring& text = (*MessageTexts)[i];
                *result = text.empty() ? key : text;
                return;
            }
    *result = key;
}

std::wstring LangText(const std::wstring& key) {
    std::wstring text;
    LangText(key, &text);
    return text;
}

std::wstring LangText(const std::string& key) { return LangText(Widen(key)); }

int LangMessageBox(const std::wstring& key, const std::wstring& captionKey, UINT flags) {
    const std::wstring text = LangText(key);
    const std::wstring caption = LangText(captionKey);
    if (MessageBoxFunc()) return MessageBoxFunc()(text, caption, flags);
    if (Application) return Application->MessageBox(text, caption, flags);
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
}

LangMessageBoxFunc SetLangMessageBoxFunc(LangMessageBoxFunc func) {
    LangMessageBoxFunc before = std::move(MessageBoxFunc());
    MessageBoxFunc() = std::move(func);
    return before;
}

void AddLanguageName(const std::wstring& foundFile) {
    if (!LanguageNames) return;
    std::wstring name = foundFile.substr(foundFile.find_last_of(L"\\/:") + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    if (name.empty()) return;
    for (wchar_t& c : name) c = wchar_t(std::towlower(c));
    name[0] = wchar_t(std::towupper(name[0]));
    LanguageNames->push_back(name);
}
