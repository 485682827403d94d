/*
 * Routes the main window's private messages to routines of other units through a table of
 * callables, PrivateActions. Program() builds the table with the program's own routines. The two
 * handlers look up the entry for a message and skip the call when it is empty, so a partly filled
 * table works. Both answer 0 in the end, also for a message or code they do not know.
 */
#include "shell/private_messages.h"

#include "windows/image_forms.h"
#include "shell/main_form.h"

// The leading :: is needed: inside this member function the bare names would mean the struct's
// fields, not the global routines.
PrivateMessageActions PrivateMessageActions::Program() {
    PrivateMessageActions a;
    a.ShowTipOfTheDay = ::ShowTipOfTheDay;
    a.ReselectPreviousTool = ::ReselectPreviousTool;
    a.BrowseCompEffects = ::BrowseCompEffects;
    a.MakeStartupBlankWindow = ::MakeStartupBlankWindow;
    a.CloseUntouchedStartupWindows = ::CloseUntouchedStartupWindows;
    a.ReshowBrowserForm = ::ReshowBrowserForm;
    a.ComponentMessage = ::HandleComponentMessage;
    return a;
}

void TMainForm::HandlePrivateMessage(TMessage& msg) {
    switch (msg.Msg) {
    case privmsg::ShowTip:
        // The tip is modal, so the main window must be showing before the call that waits for it.
        Show();
        if (PrivateActions.ShowTipOfTheDay) PrivateActions.ShowTipOfTheDay();
        break;
    case privmsg::BrowseEffects:
        if (PrivateActions.ReselectPreviousTool) PrivateActions.ReselectPreviousTool();
        // LParam carries the menu item's pointer as a number; 0 arrives as a null item, so the
        // routine called must accept null.
        if (PrivateActions.BrowseCompEffects) PrivateActions.BrowseCompEffects(reinterpret_cast<TMenuItem*>(msg.LParam));
        break;
    case privmsg::NewStartupImage:
        // Closing the last window during shutdown must not bring a new one.
        if (!ShuttingDown && PrivateActions.MakeStartupBlankWindow) PrivateActions.MakeStartupBlankWindow();
        break;
    case privmsg::CloseStartupImages:
        if (PrivateActions.CloseUntouchedStartupWindows) PrivateActions.CloseUntouchedStartupWindows();
        break;
    default:
        break;
    }
    msg.Result = 0;
}

void TMainForm::ReshowBrowser(TMessage& msg) {
    if (msg.WParam == privmsg::ReshowBrowserCode && PrivateActions.ReshowBrowserForm) PrivateActions.ReshowBrowserForm();
    msg.Result = 0;
}
