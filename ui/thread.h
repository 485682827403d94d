#pragma once
#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>

// A thread of the program with the class library's synchronise call: Execute
// runs on its own thread; Synchronize runs a call on the user-interface
// thread while the thread waits. WaitFor keeps running those calls while it
// waits, so the user-interface thread can wait for a thread that is inside
// Synchronize without a deadlock.
class TThread {
public:
    explicit TThread(bool createSuspended);
    // Tells the thread to stop and waits for it.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }
    // Waits for the end of Execute; on the user-interface thread it serves
    // the thread's synchronised calls meanwhile.
    void WaitFor();
    // What Execute raised, if anything.
    std::exception_ptr FatalException() const { return fatal_; }

protected:
    virtual void Execute() = 0;
    // A stop was asked for: a thread that sleeps on an event wakes up here.
    virtual void TerminateRequested() {}
    // On the thread's own thread: runs call on the user-interface thread and
    // waits; from any other thread it runs at once.
    void Synchronize(const std::function<void()>& call);

private:
    static DWORD WINAPI ThreadProc(void* self);

    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr fatal_;
};
