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
void LoadSettingsStep(TMainForm* form);                  // 1
// Step 4 of the settings loader: makes Lang and loads the language.
void CreateLanguage();
void SetHelpFile();                                      // 2
void CreateAboutPanel();                                 // 3
void ReadWorkArea();                                     // 4
void SetStripWidth(TMainForm* form);                     // 5, 6
void ComputeCaptionHeight();                             // 7
void ShowSplash();                                       // 8
void ReadCaptionColors();                                // 9
void InstallProgressCallbacks();                         // 10
void CreateTextFont();                                   // 11
void RegisterTools(TMainForm* form);                     // 13
void SetUpPaletteBar(TMainForm* form);                   // 14
void ScanComponents(TMainForm* form);                    // 15
void ScanAdobePlugIns(TMainForm* form);                  // 16
int LastToolGroupIndex();                                // read by 17
void LayOutToolPanel(TMainForm* form);                   // 17
void ApplyFlatButtons(TMainForm* form);                  // 18
void RestoreToolbars(TMainForm* form);                   // 19
void HideOptionBars(TMainForm* form);                    // 20
void ShowStandardBar(TMainForm* form);                   // 21
void ShowMaximized(TMainForm* form);                     // 22
// 23: opens the named files in order, stopping at the first that fails, or
// makes the untouched 416 x 312 window; true when an image window exists.
bool OpenStartupImages(TMainForm* form, int firstArgument);
void ApplyZoomAndDock(TMainForm* form);                  // 24, needs an image window
// Loads one named file into a new window through the common loader; 0 when
// it succeeded.
int LoadStartupImage(const std::wstring& fileName);
void ApplyInstantBrush();                                // 25
void SetNewImageSize(TMainForm* form);                   // 26
void SelectStartTool(TMainForm* form);                   // 27, needs an image window
void ResetBrush();                                       // 28
void DisableScanWithoutTwain(TMainForm* form);           // 29
void SetRecentFilesLength(TMainForm* form);              // 30
void FillLanguageList(TMainForm* form);                  // 31
void CloseSplash();                                      // 32
void PostTipOfTheDay(TMainForm* form);                   // 33
}  // namespace startup
