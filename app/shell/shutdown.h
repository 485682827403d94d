#pragma once

class TMainForm;

// Steps of the shutdown whose work belongs to units not written yet; each
// unit that brings the work takes its step over.
namespace shutdown {
bool CloseAllImages();
void DeactivateTool();
void SaveSettingsStep(TMainForm* form);
void DeleteLanguage();
void DeleteComponentGroups();
}  // namespace shutdown
