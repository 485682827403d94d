#include "thread.h"

#include "application.h"
#include "exception.h"

TThread::TThread(bool createSuspended) {
    handle_ = CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id_);
    if (!handle_) throw EInvalidOperation("The thread could not be made");
    if (!createSuspended) Start();
}

TThread::~TThread() {
    if (handle_) {
        Terminate();
        WaitFor();
        CloseHandle(handle_);
    }
}

void TThread::Start() {
    if (started_) return;
    started_ = true;
    ResumeThread(handle_);
}

void TThread::Terminate() {
    terminated_ = true;
    TerminateRequested();
}

DWORD WINAPI TThread::ThreadProc(void* self) {
    auto* thread = static_cast<TThread*>(self);
    if (!thread->Terminated()) {
        try {
            thread->Execute();
        } catch (...) {
            thread->fatal_ = std::current_exception();
        }
    }
    thread->finished_ = true;
    return 0;
}

void TThread::Synchronize(const std::function<void()>& call) {
    if (GetCurrentThreadId() != id_ || !Application) {
        call();
        return;
    }
    Application->Synchronize(call);
}

void TThread::WaitFor() {
    if (!handle_ || GetCurrentThreadId() == id_) return;
    if (!started_) Start();  // a thread never started ends at once once told to stop
    for (;;) {
        // Clear the "new message" state first, then run what waits: a call
        // queued after this point posts a message that ends the wait below.
        GetQueueStatus(QS_POSTMESSAGE);
        if (Application) Application->CheckSynchronize();
        const DWORD r = Application ? MsgWaitForMultipleObjects(1, &handle_, FALSE, INFINITE, QS_POSTMESSAGE)
                                    : WaitForSingleObject(handle_, INFINITE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return;
    }
}
