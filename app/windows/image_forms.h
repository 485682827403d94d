#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "exception.h"

class TForm;
class TImageForm;
class UDBuffer;

// The table of image windows, the active window and document, and the zoom.

constexpr int kMaxImageForms = 32;

extern TImageForm* ImageForms[kMaxImageForms];  // creation order, no gaps
extern int ImageFormCount;
extern TImageForm* ActiveImageForm;
extern UDBuffer* ActiveImage;  // the document of ActiveImageForm
extern int UntitledCount;      // the next "Untitled" number
extern bool NeighboursStale;   // windows moved or sized since the neighbours were found
extern double PreFitZoom;      // the zoom before the fit-to-window key
extern bool CloseCancelled;    // a close was refused or its save did not happen

// The last pointer position over the active view, in view pixels; -1 when
// there is none.
extern int ViewMouseX;
extern int ViewMouseY;

// The image windows in table order.
std::vector<TForm*> ImageFormList();

// Makes a width x height document window and makes it active. An empty name
// gives the document the next Untitled number. Throws EAbort (silent) when
// the table is full or the pixels cannot be had, after telling the user.
void NewImageWindow(int width, int height, const std::string& name);
void ActivateImage(int index);

double GetZoomFactor();
double SetZoomFactor(double z);
int ZoomCode();
void ApplyZoom();
void SizeWindow(TImageForm* form);
// The smallest size that keeps the window's picture area and shows each bar
// docked in it whole; a window smaller than that grows (not when maximised
// or minimised).
SIZE ImageWindowMinimum(TImageForm* form);
void KeepDockedBarsWhole(TImageForm* form);
// The strip's height changed from `before` to `after`: the image windows move
// out of its way, or back after it.
struct WindowBox;
void FollowStripWithImageWindows(const WindowBox& before, const WindowBox& after);
void ToggleFitZoom();

// mode 0: ask the window whether it is minimised; 1 minimised; 2 shown.
void UpdateCaption(TImageForm* form, int mode);
void UpdateCaptionColours();
void DockToolbars(TImageForm* form, bool withMainBars);
void RebuildNeighbours();

// privmsg::NewStartupImage: a new untouched 416 x 312 window after the last one closed.
void MakeStartupBlankWindow();
// privmsg::CloseStartupImages: with more than one window, the untouched start-up windows go.
void CloseUntouchedStartupWindows();
// Asks the windows to close from the last to the first; false as soon as one
// refuses.
bool CloseAllImages();

// What the image windows need from units that come later (the tool manager,
// saving, the language's message boxes). Tests put in their own.
class ImageWindowHost {
public:
    virtual ~ImageWindowHost() = default;
    virtual void SuspendTool();
    virtual void ResumeTool();
    // The tool takes its preview off the view before another picture becomes
    // the one the tools work on.
    virtual void HideToolPreview();
    virtual void SetClipView();
    // The tool's last pointer position is forgotten (outside the picture).
    virtual void ForgetPointer();
    // The instant previews of the component, expression and convolution
    // filter dialogs run again on their next preview.
    virtual void MarkPreviewsStale();
    virtual int ToolCursor();
    // "P", "C" or "R": how the brush takes its colours.
    virtual std::string ColorModeLetter() { return "P"; }
    virtual void ApplyInstantBrush() {}
    // A long operation (load, save, filter) is running; Stop ends it.
    virtual bool OperationRunning();
    virtual void StopOperation();
    // The main window's Save command on the active document; false when the
    // save failed or was cancelled.
    virtual bool SaveActiveImage();
    virtual int LangMessageBox(const std::string& textKey, const std::string& captionKey, unsigned flags);
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);
};
// Installs a host (null: the plain one); returns the previous one.
ImageWindowHost* SetImageWindowHost(ImageWindowHost* host);
ImageWindowHost& CurrentImageWindowHost();
