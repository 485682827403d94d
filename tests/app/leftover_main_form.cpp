// A test that makes the main window without the fixture leaves it behind;
// it is freed here, after the last test, while the program is still whole,
// rather than by the application object among the static destructors.
#include <gtest/gtest.h>

#include "app/main_form_fixture.h"

namespace {

class LeftoverMainForm : public ::testing::Environment {
public:
    void TearDown() override {
        CloseAllImageWindows();
        delete MainForm;
    }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new LeftoverMainForm);

}  // namespace
