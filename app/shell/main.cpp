#include <windows.h>

#include <exception>

#include "application.h"
#include "dialogs/dialog_forms.h"
#include "shell/error_box.h"
#include "shell/main_form.h"
#include "shell/program_folder.h"
#include "shell/startup.h"

namespace {

// The loop ended by an error it could not keep to its command: the changed
// pictures are asked about and the settings saved, as at a normal end. A
// picture the user keeps open takes the program back into the loop.
bool EndAfterFailure() {
    if (!MainForm || MainForm->ShuttingDown) return true;
    try {
        return MainForm->CloseQuery();
    } catch (...) {
        ShowCommandError(std::current_exception());
        return true;
    }
}

}  // namespace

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
        application.OnException = ShowCommandError;
        try {
            Application->SetTitle("Quillix");
            Application->CreateForm(MainForm);
            Application->CreateForm(ColorSel);
            Application->CreateForm(OpenPlus);
            Application->CreateForm(SavePlus);
            StartUp(MainForm);
        } catch (...) {
            // Nothing is open yet, and settings read half are not written back.
            ShowCommandError(std::current_exception());
            return 0;
        }
        for (;;) {
            try {
                Application->Run();
                break;
            } catch (...) {
                ShowCommandError(std::current_exception());
                if (EndAfterFailure()) break;
            }
        }
    }
    return 0;
}
