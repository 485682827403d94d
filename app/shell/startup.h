#pragma once
#include <string>
#include <vector>

class TMainForm;
class TFont;

extern TFont* TextFont;

// Runs once between the making of the forms and the message loop.
void StartUp(TMainForm* form);

// The steps of StartUp, one function each, in order.
namespace startup {
void LoadSettingsStep(TMainForm* form);
// Makes Lang and loads the language; the settings loader calls it as soon
// as the language is known.
void CreateLanguage();
void SetHelpFile();
void CreateAboutPanel();
void ReadWorkArea();
void SetStripWidth(TMainForm* form);
void ComputeCaptionHeight();
void ShowSplash();
void ReadCaptionColors();
void InstallProgressCallbacks();
void CreateTextFont();
void RegisterTools(TMainForm* form);
void SetUpPaletteBar(TMainForm* form);
void ScanComponents(TMainForm* form);
void ScanAdobePlugIns(TMainForm* form);
// Read when the tool panel is laid out.
int LastToolGroupIndex();
void LayOutToolPanel(TMainForm* form);
void ApplyFlatButtons(TMainForm* form);
void RestoreToolbars(TMainForm* form);
void HideOptionBars(TMainForm* form);
void ShowStandardBar(TMainForm* form);
// Once the strip has its size: the strip on a present monitor, the floating
// bars inside the work area and clear of its menu.
void KeepWindowsOnScreen(TMainForm* form);
void ShowMaximized(TMainForm* form);
// Opens the named files in order, stopping at the first that fails, or
// makes the untouched 416 x 312 window; true when an image window exists.
bool OpenStartupImages(TMainForm* form, int firstArgument);
void ApplyZoomAndDock(TMainForm* form);                  // needs an image window
// Loads one named file into a new window through the common loader; 0 when
// it succeeded.
int LoadStartupImage(const std::string& fileName);
void ApplyInstantBrush();
void SetNewImageSize(TMainForm* form);
void SelectStartTool(TMainForm* form);                   // needs an image window
void ResetBrush();
void DisableScanWithoutTwain(TMainForm* form);
void SetRecentFilesLength(TMainForm* form);
void FillLanguageList(TMainForm* form);
void CloseSplash();
void PostTipOfTheDay(TMainForm* form);
}  // namespace startup
