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
    bool HelpCommand(UINT command, ULONG_PTR data);
    // Told the help file's name when a help command finds no file there.
    std::function<void(const std::string& helpFile)> OnHelpMissing;

    // Sees every queued message before it is handled; a message it marks
    // handled does not reach its window.
    std::function<void(MSG& msg, bool& handled)> OnMessage;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    // Called by forms.
    void Minimized() { if (OnMinimize) OnMinimize(this); }
    void ActivateApp(bool active);
    // A window procedure caught an exception; the loop raises it again
    // (a silent abort is dropped).
    static void KeepEscapingException(std::exception_ptr e);

    // Frees a form once the message loop is back outside its handlers.
    void ReleaseForm(TForm* form);
    void ForgetRelease(TForm* form);
    void FreeReleasedForms();

private:
    void FormCreated(TForm* form);
    void EnsureWindow();
    bool ProcessMessage(MSG& msg);
    bool PreviewKey(MSG& msg);
    bool DialogKey(MSG& msg);
    void RaisePending();

    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool active_ = false;
    HWND window_ = nullptr;  // hidden: receives the synchronise wake-ups
    std::thread::id uiThread_;
    DWORD uiThreadId_ = 0;
    std::unique_ptr<TSyncQueue> queue_;
    static std::exception_ptr pending_;
    std::vector<TForm*> releasing_;
};

// The one application object while it exists: the program's entry point
// makes it and tears it down, with its forms, before returning.
extern TApplication* Application;
