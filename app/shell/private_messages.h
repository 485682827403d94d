#pragma once
#include <windows.h>

#include <functional>

#include "types.h"

class TMenuItem;

// The main window's private messages, named here once (posted to it, never
// sent, except the component's progress step, whose result carries the cancel
// state). The program uses the names, never the numbers.
namespace privmsg {
constexpr UINT ReshowBrowser = 4155;       // wParam 100: the browser entered another folder
constexpr UINT ComponentFirst = 5493;      // 5493..5501: from a running plug-in component
constexpr UINT ComponentLast = 5501;
constexpr UINT ShowTip = 6478;             // the tip of the day, posted at start-up
constexpr UINT BrowseEffects = 6479;       // lParam: the component group's "Browse" item, or 0
constexpr UINT NewStartupImage = 6480;     // the last image window was destroyed
constexpr UINT CloseStartupImages = 6481;  // a new image window was made
constexpr WPARAM ReshowBrowserCode = 100;
// Components are built apart from the program and post these very numbers.
static_assert(ComponentFirst == 5493 && ComponentLast == 5501);
}  // namespace privmsg

// What the private messages start. Each is a routine of the unit that owns the
// work; the main window holds them so that a test can watch the routing.
struct PrivateMessageActions {
    std::function<void()> ShowTipOfTheDay;
    std::function<void()> ReselectPreviousTool;
    std::function<void(TMenuItem* browseItem)> BrowseCompEffects;
    std::function<void()> MakeStartupBlankWindow;
    std::function<void()> CloseUntouchedStartupWindows;
    std::function<void()> ReshowBrowserForm;
    std::function<void(TMessage& msg)> ComponentMessage;

    // The program's own routines.
    static PrivateMessageActions Program();
};

// Routines of other units the private messages call.
void ShowTipOfTheDay();                           // the tip of the day, modal
void ReselectPreviousTool();                      // the tool manager, preview hidden
void BrowseCompEffects(TMenuItem* browseItem);    // the effect browser of a component group
void ReshowBrowserForm();                         // the thumbnail browser: hide and show again
void HandleComponentMessage(TMessage& msg);       // the plug-in component host
