// The test program's application object, and the main window a test without
// the fixture may leave behind: freed after the last test, while the program
// is still whole, before the application goes.
#include "application_environment.h"

#include "app/main_form_fixture.h"

namespace {

class AppEnvironment : public ApplicationEnvironment {
public:
    void TearDown() override {
        CloseAllImageWindows();
        delete MainForm;
        ApplicationEnvironment::TearDown();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
