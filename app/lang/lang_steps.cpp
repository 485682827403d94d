// The language's steps in start-up, the settings loader and shutdown.
#include "files/tree_scanner.h"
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
    // The scanner hands the files over sorted without regard to case.
    TTreeScanner scanner(nullptr);
    scanner.InitialDirectory = ProgramFolder();
    scanner.FileMask = "*.lng";
    scanner.Recursive = false;
    scanner.OnFileFound = [&scanner](TObject*) { AddLanguageName(scanner.FileFound()); };
    scanner.Scan();
}

}  // namespace startup

namespace shutdown {

void DeleteLanguage() {
    delete Lang;
    Lang = nullptr;
}

}  // namespace shutdown
