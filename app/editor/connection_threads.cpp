/*
 * Runs queued jobs on threads that wait for more work between jobs. The queue, idle count and stop
 * flag are shared under one mutex.
 */
#include "app/editor/connection_threads.h"

#include <system_error>

namespace nightdust::app::editor {

void ConnectionThreads::enqueue(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // With one idle thread, a second waiting job starts another thread.
        if (jobs_.size() > idle_ && threads_.size() < maxThreads_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // No thread to be had: the job waits for one that is.
            }
        }
    }
    wake_.notify_one();
}

void ConnectionThreads::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, which the workers need in order to finish.
    for (std::thread& thread : threads_)
        thread.join();
}

void ConnectionThreads::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            // Stopping alone doesn't end a worker: jobs still queued are run first.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace nightdust::app::editor
