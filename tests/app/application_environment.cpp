// The test program's application object, and the main window a test without
// the fixture may leave behind: freed after the last test, while the program
// is still whole, before the application goes.
#include "application_environment.h"

#include "app/main_form_fixture.h"
#include "settings/settings.h"

namespace {

class AppEnvironment : public ApplicationEnvironment {
public:
    // The undo folder as the program's settings give it, the temporary
    // folder: without one, swap files would go to the current folder, which
    // a file dialog may have left on a folder that is gone.
    void SetUp() override {
        ApplicationEnvironment::SetUp();
        if (UndoDir.empty()) UndoDir = SettingsEnvironment::System().tempFolder();
    }
    void TearDown() override {
        CloseAllImageWindows();
        delete MainForm;
        ApplicationEnvironment::TearDown();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
