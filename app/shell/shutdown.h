#pragma once

class TMainForm;

// Steps of the shutdown.
namespace shutdown {
bool CloseAllImages();
void DeactivateTool();
void SaveSettingsStep(TMainForm* form);
void DeleteLanguage();
void DeleteComponentGroups();
}  // namespace shutdown
