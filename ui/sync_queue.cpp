/*
 * Passes calls from other threads to the thread that runs RunPending, each as a shared Job whose
 * caller sleeps until it is done.
 */
#include "sync_queue.h"

void TSyncQueue::Synchronize(std::function<void()> call) {
    auto job = std::make_shared<Job>();
    job->call = std::move(call);
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    wake_();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return job->done; });
    if (job->error) std::rethrow_exception(job->error);
}

void TSyncQueue::RunPending() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return;
            job = jobs_.front();
            jobs_.pop_front();
        }
        // The call runs with the mutex released, so other threads can queue more work meanwhile;
        // the loop picks that up too.
        try {
            job->call();
        } catch (...) {
            job->error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            job->done = true;
        }
        finished_.notify_all();
    }
}
