#pragma once
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "component.h"
#include "sync_queue.h"

class TForm;

// The application object: title, main form, the message loop with key
// preview and menu shortcuts, modal loops, the synchronise queue, message
// boxes and the exception box. Forms belong to it and are destroyed with it,
// last made first.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    std::string HelpFile;

    TForm* MainForm() const { return mainForm_; }

    // Makes a form owned by the application; the first becomes the main form.
    // The reference is set before the form's OnCreate runs.
    template <typename T>
    void CreateForm(T*& ref) {
        ref = new T(this);
        if (!mainForm_) mainForm_ = ref;
        FormCreated(ref);
    }

    // Runs the message loop until the main form closes (or Terminate).
    void Run();
    // Handles one message, waiting for one when none is there.
    void HandleMessage();
    // Handles every waiting message, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Runs call on the user-interface thread; from that thread it runs at once.
    void Synchronize(std::function<void()> call);
    // Runs the calls other threads are waiting on; on the user-interface thread.
    void CheckSynchronize() { queue_->RunPending(); }

    int MessageBox(const std::string& text, const std::string& caption, UINT flags);
    // The exception box.
    void ShowException(const std::exception& e);
    // An error that ended a handler: shown (by OnException when set, else by
    // the exception box), a silent abort dropped. The loop goes on after it.
    void HandleException(std::exception_ptr e);
    std::function<void(std::exception_ptr e)> OnException;
    bool HelpCommand(UINT command, ULONG_PTR data);
    // Told the help file's name when a help command finds no file there.
    std::function<void(const std::string& helpFile)> OnHelpMissing;

    // Sees every queued message before it is handled; a message it marks
    // handled does not reach its window.
    std::function<void(MSG& msg, bool& handled)> OnMessage;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    // The window that takes the keyboard focus from one that hides, goes or
    // is disabled while it holds it (`leaving`): the form around a control,
    // when shown and enabled; else what OnFocusHome names; else the main
    // form. Null when none of them is shown and enabled.
    HWND FocusHome(HWND leaving);
    std::function<HWND()> OnFocusHome;

    // Called by forms.
    void Minimized() { if (OnMinimize) OnMinimize(this); }
    void ActivateApp(bool active);
    // A window procedure caught an exception; the loop shows it once it is
    // back outside the system's frames (a silent abort is dropped).
    static void KeepEscapingException(std::exception_ptr e);

    // Frees a form once the message loop is back outside its handlers.
    void ReleaseForm(TForm* form);
    void ForgetRelease(TForm* form);
    void FreeReleasedForms();
    // Frees one released form now, for a caller that knows none of the
    // form's handlers is running; nothing when it was not released.
    void FreeReleasedForm(TForm* form);

private:
    void FormCreated(TForm* form);
    void EnsureWindow();
    bool ProcessMessage(MSG& msg);
    bool PreviewKey(MSG& msg);
    bool DialogKey(MSG& msg);
    bool MainMenuKey(const MSG& msg);
    void ShowPending();
    HWND MessageBoxOwner();

    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool active_ = false;
    HWND window_ = nullptr;  // hidden: receives the synchronise wake-ups
    std::thread::id uiThread_;
    DWORD uiThreadId_ = 0;
    std::unique_ptr<TSyncQueue> queue_;
    static std::exception_ptr pending_;
    static bool showing_;  // an error box is up: what fails under it is the same failure
    std::vector<TForm*> releasing_;
};

// The one application object while it exists: the program's entry point
// makes it and tears it down, with its forms, before returning.
extern TApplication* Application;
