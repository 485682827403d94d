#pragma once

class TMainForm;

// Steps of the shutdown; those whose units are not written yet stand in
// shell_seams.cpp.
namespace shutdown {
bool CloseAllImages();
void DeactivateTool();
void SaveSettingsStep(TMainForm* form);
void DeleteLanguage();
void DeleteComponentGroups();
}  // namespace shutdown
