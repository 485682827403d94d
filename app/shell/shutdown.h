#pragma once

class TMainForm;

// Steps of the shutdown.
namespace shutdown {
bool CloseAllImages();
void DeactivateTool();
void SaveSettingsStep(TMainForm* form);
void DeleteLanguage();
void DeleteComponentGroups();

// A modeless window of the program holds work not yet in the picture: the
// Filter Factory, a component's dialog, the custom filter, the text tool.
bool WorkWindowOpen();
// A dialog or question of the program is up (the main window is disabled),
// or a work window is open: the session must not end under it.
bool UserIsInTheMiddle(TMainForm* form);
// The end of the session: each changed picture, from the last to the
// first, is asked about as Exit asks (Yes saves it); nothing is closed. The
// pictures answered No are remembered with their change mark, so that any
// change after the answer is asked about at the end. False after Cancel or a
// save that failed.
bool AskAboutChangedPictures();
// The end has come: every changed picture that was not answered No in the
// state it is in now is asked about, without Cancel.
void AskAboutUnsettledPictures();
void ForgetSessionEndAnswers();
}  // namespace shutdown
