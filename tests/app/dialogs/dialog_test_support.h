#pragma once
// What the tests of the small dialogs share: the main window with the English
// language loaded, the remembered dialog positions and the brush put back
// afterwards, and a way to act inside a modal run.
#include <functional>
#include <string>
#include <utility>

#include "app/main_form_fixture.h"
#include "dialogs/info_form.h"
#include "dialogs/new_form.h"
#include "document/udbuffer.h"
#include "lang/lang.h"
#include "shell/program_folder.h"
#include "shell/startup.h"

// Runs an action once the modal loop that starts next is pumping.
class DuringModal {
public:
    explicit DuringModal(std::function<void()> action) {
        Action() = std::move(action);
        ran_ = false;
        SetTimer(nullptr, 0, 10, Fire);
    }
    ~DuringModal() { Action() = nullptr; }
    static bool Ran() { return ran_; }

private:
    static std::function<void()>& Action() {
        static std::function<void()> action;
        return action;
    }
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        ran_ = true;
        if (Action()) Action()();
    }
    static inline bool ran_ = false;
};

// The form of a class that is the active window, if any.
template <class T>
T* ActiveFormOf() {
    return dynamic_cast<T*>(TControl::FromHandle(GetActiveWindow()));
}

class DialogTest : public MainFormTest {
protected:
    void SetUp() override {
        if (ProgramFolder().empty()) SetProgramFolder(CutToProgramFolder(ModuleFileName()));
        std::string savedLanguage = Language;
        Language = "English";
        startup::CreateLanguage();
        Language = savedLanguage;
        static_cast<Buffer&>(savedBrush_) = std::move(static_cast<Buffer&>(BrushImage));
        UntitledCount = 1;
    }
    void TearDown() override {
        static_cast<Buffer&>(BrushImage) = std::move(static_cast<Buffer&>(savedBrush_));
        InfoLeft = infoLeft_, InfoTop = infoTop_, NewLeft = newLeft_, NewTop = newTop_;
        MainFormTest::TearDown();
    }

private:
    int infoLeft_ = InfoLeft, infoTop_ = InfoTop, newLeft_ = NewLeft, newTop_ = NewTop;
    UDBuffer savedBrush_;
};

// Where a dialog of the given outer size opens first: centred in the work area.
inline POINT CentredIn(const RECT& area, int width, int height) {
    return {(area.right - area.left - width) / 2, (area.bottom - area.top - height) / 2};
}
