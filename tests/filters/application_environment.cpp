#include "application_environment.h"

#include "settings/settings.h"

namespace {

// The undo folder as the program's settings give it: without one, swap
// files would go to whatever the current folder is.
class FiltersEnvironment : public ApplicationEnvironment {
public:
    void SetUp() override {
        ApplicationEnvironment::SetUp();
        if (UndoDir.empty()) UndoDir = SettingsEnvironment::System().tempFolder();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new FiltersEnvironment);

}  // namespace
