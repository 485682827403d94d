#include "lang/lang.h"

#include <cstdio>
#include <cwctype>
#include <memory>

#include "application.h"
#include "lang/english_builtin.h"
#include "lang/lang_codec.h"
#include "lang/lang_lines.h"
#include "shell/program_folder.h"
#include "settings/settings.h"

TLang* Lang = nullptr;
std::vector<std::string>* MessageKeys = nullptr;
std::vector<std::string>* MessageTexts = nullptr;
std::vector<std::string>* LanguageNames = nullptr;

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenFile(const std::string& path, const char* mode) {
    return File(_wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str()), fclose);
}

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
    if (n > LangCodec::kMaxTextBytes) throw ELangFile("language file: text length out of range");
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
std::string NewTempName() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return {};
    wchar_t name[MAX_PATH];
    if (!GetTempFileNameW(folder, L"QXLNG", 0, name)) return {};
    return WideToUtf8(name);
}

bool WriteWhole(const std::string& path, const std::string& text) {
    File f = OpenFile(path, "w+b");
    if (!f) return false;
    if (!text.empty() && fwrite(text.data(), 1, text.size(), f.get()) != text.size()) return false;
    return fclose(f.release()) == 0;
}

// Keys and texts of the "[Messages]" section; empty lists without one.
void ReadMessages(const std::string& text, std::vector<std::string>& keys, std::vector<std::string>& texts) {
    langlines::ReadMessages(langlines::Split(text), keys, texts);
}

}  // namespace

TLang::TLang() {
    LanguageNames = new std::vector<std::string>;
    MessageKeys = new std::vector<std::string>;
    MessageTexts = new std::vector<std::string>;
}

TLang::~TLang() {
    if (!TempName.empty()) DeleteFileW(Utf8ToWide(TempName).c_str());
    delete LanguageNames;
    delete MessageKeys;
    delete MessageTexts;
    LanguageNames = MessageKeys = MessageTexts = nullptr;
}

void LoadLanguage() {
    if (Language.empty() || !Lang) return;
    LoadLanguageFile(Lang, Language);
    TranslateForm(Lang, "[Translations]");
}

// The file is read and unpacked completely before anything is replaced, so a
// missing or damaged file leaves the texts and form sections in force.
void LoadLanguageFile(TLang* lang, const std::string& name) {
    std::string text;
    const std::string path = ProgramFolder() + name + ".lng";
    // The box names the file that could not be read.
    auto cannotRead = [&] {
        LangTextBox(LangText("Can't Load Language File") + "\r\n\r\n" + path, LangText("Error"), MB_ICONEXCLAMATION);
    };
    try {
        File f = OpenFile(path, "rb");
        if (!f) throw ELangFile("language file missing");
        const std::vector<uint8_t> packed = ReadPacked(f.get());
        text = LangCodec::Unpack(packed.data(), packed.size());
    } catch (const ELangFile&) {
        cannotRead();
        return;
    } catch (const std::bad_alloc&) {
        cannotRead();
        return;
    }

    const std::string tempName = NewTempName();
    if (tempName.empty() || !WriteWhole(tempName, text)) {
        if (!tempName.empty()) DeleteFileW(Utf8ToWide(tempName).c_str());
        LangMessageBox("CantSaveLngFile", "Err", MB_ICONEXCLAMATION);
        return;
    }
    if (!lang->TempName.empty()) DeleteFileW(Utf8ToWide(lang->TempName).c_str());
    lang->TempName = tempName;
    if (MessageKeys && MessageTexts) ReadMessages(text, *MessageKeys, *MessageTexts);
}

// A key the current language lacks (or gives no text) reads the built-in
// English text, and only a key English lacks too shows as it is.
void LangText(const std::string& key, std::string* result) {
    if (MessageKeys && MessageTexts)
        for (size_t i = 0; i < MessageKeys->size() && i < MessageTexts->size(); ++i)
            if ((*MessageKeys)[i] == key) {
                const std::string& text = (*MessageTexts)[i];
                if (!text.empty()) {
                    *result = text;
                    return;
                }
                break;
            }
    std::string english;
    *result = BuiltInEnglishText(key, english) ? english : key;
}

std::string LangText(const std::string& key) {
    std::string text;
    LangText(key, &text);
    return text;
}

int LangMessageBox(const std::string& key, const std::string& captionKey, UINT flags) {
    return LangTextBox(LangText(key), LangText(captionKey), flags);
}

std::string LangTextWith(const std::string& key, const std::string& argument) {
    std::string text = LangText(key);
    // A translation without the place still names it.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    else text += " (" + argument + ")";
    return text;
}

int LangMessageBoxWith(const std::string& key, const std::string& argument, const std::string& captionKey,
                       UINT flags) {
    return LangTextBox(LangTextWith(key, argument), LangText(captionKey), flags);
}

int LangTextBox(const std::string& text, const std::string& caption, UINT flags) {
    if (MessageBoxFunc()) return MessageBoxFunc()(text, caption, flags);
    if (Application) return Application->MessageBox(text, caption, flags);
    return MessageBoxW(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), flags);
}

LangMessageBoxFunc SetLangMessageBoxFunc(LangMessageBoxFunc func) {
    LangMessageBoxFunc before = std::move(MessageBoxFunc());
    MessageBoxFunc() = std::move(func);
    return before;
}

void AddLanguageName(const std::string& foundFile) {
    if (!LanguageNames) return;
    std::string name = foundFile.substr(foundFile.find_last_of("\\/:") + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.empty()) return;
    std::wstring wide = Utf8ToWide(name);
    CharLowerBuffW(wide.data(), DWORD(wide.size()));
    CharUpperBuffW(wide.data(), 1);
    LanguageNames->push_back(WideToUtf8(wide));
}
