#include "shell/private_messages.h"

void ShowTipOfTheDay() {}                   // the tip form
void ReselectPreviousTool() {}              // the tool manager
void BrowseCompEffects(TMenuItem*) {}       // the thumbnail browser
void ReshowBrowserForm() {}                 // the thumbnail browser
void HandleComponentMessage(TMessage& msg) { msg.Result = 0; }  // the component host
