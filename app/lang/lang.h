#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class TComponent;

// The current language: its file unpacked into a temporary text file, from
// which forms read their sections, and its message table in memory.
class TLang {
public:
    TLang();
    ~TLang();
    TLang(const TLang&) = delete;
    TLang& operator=(const TLang&) = delete;

    std::string TempName;          // the unpacked text; empty before the first load
    TComponent* Current = nullptr;  // what the entries being read apply to
};

extern TLang* Lang;

// Made by TLang's constructor, freed by its destructor.
extern std::vector<std::string>* MessageKeys;    // keys of "[Messages]", in file order
extern std::vector<std::string>* MessageTexts;   // their texts, same index
extern std::vector<std::string>* LanguageNames;  // the language files of the program folder

// Loads the language named by the setting Language (nothing when it is
// empty) and applies its "[Translations]" section.
void LoadLanguage();
// Unpacks program folder + name + ".lng" and fills the message table. A file
// that is missing or damaged (the box names it), or a temporary file that
// cannot be written, is reported and changes nothing.
void LoadLanguageFile(TLang* lang, const std::string& name);

// Applies a section ("[FormName]") of the current language to the form of
// that name and to whatever its ">" entries address; of the built-in English
// text when no language text could be read.
void TranslateForm(TLang* lang, const std::string& section);
// One "name=value" entry of a section: '>' switches to the application's
// component named by the value; "A.B.Prop" walks owned components by name.
void ApplyEntry(TLang* lang, const std::string& name, const std::string& value);

// The text of a message key in the current language; the built-in English
// text when the language lacks it or gives it no text; the key itself only
// when English lacks it too.
void LangText(const std::string& key, std::string* result);
std::string LangText(const std::string& key);

// A message box with the texts of both keys; returns the button pressed.
int LangMessageBox(const std::string& key, const std::string& captionKey, UINT flags);
// The text of a key whose "%s" stands for a name or number (a file, a
// folder, a size); a text without "%s" gets the argument in brackets after it.
std::string LangTextWith(const std::string& key, const std::string& argument);
int LangMessageBoxWith(const std::string& key, const std::string& argument, const std::string& captionKey,
                       UINT flags);
// Where LangMessageBox shows its box; tests put a recorder here. An empty
// function restores the application's message box. Returns the one before.
// The same box with texts already made (a message built of several keys).
int LangTextBox(const std::string& text, const std::string& caption, UINT flags);
using LangMessageBoxFunc = std::function<int(const std::string& text, const std::string& caption, UINT flags)>;
LangMessageBoxFunc SetLangMessageBoxFunc(LangMessageBoxFunc func);

// A found "*.lng" file: "ENGLISH.LNG" adds "English" to LanguageNames.
void AddLanguageName(const std::string& foundFile);
