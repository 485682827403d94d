// The language's steps in start-up, the settings loader and shutdown.
#include "lang/lang.h"
#include "shell/grid_bar.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "shell/shutdown.h"
#include "shell/startup.h"

namespace startup {

void CreateLanguage() {
    delete Lang;
    Lang = new TLang;
    LoadLanguage();
    if (MainForm) FitGridBarTexts(*MainForm);
}

void FillLanguageList(TMainForm*) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Utf8ToWide(ProgramFolder() + "*.lng").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) AddLanguageName(WideToUtf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace startup

namespace shutdown {

void DeleteLanguage() {
    delete Lang;
    Lang = nullptr;
}

}  // namespace shutdown
