#include "application_environment.h"

namespace {
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}
