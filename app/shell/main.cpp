#include <windows.h>

#include <exception>

#include "application.h"
#include "dialogs/dialog_forms.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "shell/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    HDC desktop = GetDC(GetDesktopWindow());
    int bitsPerPixel = GetDeviceCaps(desktop, BITSPIXEL);
    ReleaseDC(GetDesktopWindow(), desktop);
    if (bitsPerPixel < 15) {
        MessageBoxW(nullptr, L"First switch to HiColor or True Color display mode", L"Quillix", MB_ICONWARNING);
        return 0;
    }
    SetProgramFolder(CutToProgramFolder(ModuleFileName()));
    {
        // The forms are torn down with the application object, last made
        // first, before this function returns.
        TApplication application;
        try {
            Application->SetTitle("Quillix");
            Application->CreateForm(MainForm);
            Application->CreateForm(ColorSel);
            Application->CreateForm(OpenPlus);
            Application->CreateForm(SavePlus);
            StartUp(MainForm);
            Application->Run();
        } catch (const std::exception& e) {
            Application->ShowException(e);
        }
    }
    return 0;
}
