#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// Calls that other threads hand to the user-interface thread. The caller
// waits until its call has run there; an exception it raised is raised again
// in the caller's thread.
class TSyncQueue {
public:
    // wake: tells the user-interface thread that work is waiting (posts a message).
    explicit TSyncQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    void Synchronize(std::function<void()> call);
    // Runs every waiting call; on the user-interface thread only.
    void RunPending();

private:
    struct Job {
        std::function<void()> call;
        std::exception_ptr error;
        bool done = false;
    };
    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Job>> jobs_;
};
