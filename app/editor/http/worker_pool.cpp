/*
 * Answers exchanges on a fixed set of threads, passing them through queue_ and done_, both guarded
 * by mutex_. submit() queues one, work() takes the first it may, answers it with the lock
 * released, links it into done_ and calls finished_, and takeFinished() then hands it over. While
 * longRunning_ has reached longAtOnce_, long exchanges wait and quick ones behind them go first.
 */
#include "app/editor/http/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace nightdust::app::editor::http {

WorkerPool::WorkerPool(std::size_t workers, std::size_t quickWorkers, std::function<void(Exchange&)> answer,
                       std::function<void()> finished)
    : answer_(std::move(answer)), finished_(std::move(finished)) {
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            if (threads_.empty())
                throw;
            break; // fewer workers than asked for, all the same
        }
    }
    // 8 threads with 2 quick give 6; 2 with 2 give 1, so that long ones still run.
    longAtOnce_ = threads_.size() > quickWorkers ? threads_.size() - quickWorkers : 1;
}

WorkerPool::~WorkerPool() {
    shutdown();
    while (Exchange* exchange = takeFinished()) {
        while (exchange) {
            Exchange* next = exchange->next;
            delete exchange;
            exchange = next;
        }
    }
}

void WorkerPool::submit(std::unique_ptr<Exchange> exchange) {
    {
        const std::lock_guard lock(mutex_);
        // Released only once queued: if push_back() throws, the unique_ptr still frees the
        // exchange.
        queue_.push_back(exchange.get());
        exchange.release();
    }
    wake_.notify_all();
}

Exchange* WorkerPool::takeFinished() {
    const std::lock_guard lock(mutex_);
    return std::exchange(done_, nullptr);
}

void WorkerPool::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, which workers need in order to end. A worker must not call this, as
    // it would join itself.
    for (std::thread& thread : threads_)
        thread.join();
    for (Exchange* exchange : queue_)
        delete exchange;
    queue_.clear();
}

Exchange* WorkerPool::takeNextLocked() {
    const auto at = std::find_if(queue_.begin(), queue_.end(), [this](const Exchange* exchange) {
        return !exchange->mayTakeLong || longRunning_ < longAtOnce_;
    });
    if (at == queue_.end())
        return nullptr;
    Exchange* exchange = *at;
    queue_.erase(at);
    return exchange;
}

void WorkerPool::work() {
    for (;;) {
        Exchange* exchange = nullptr;
        {
            std::unique_lock lock(mutex_);
            // The predicate itself takes the exchange off the queue, under the lock, so no two
            // workers get the same one.
            wake_.wait(lock, [&] { return stopping_ || (exchange = takeNextLocked()) != nullptr; });
            if (stopping_) {
                if (exchange)
                    queue_.push_front(exchange); // dropped with the rest by shutdown()
                return;
            }
            if (exchange->mayTakeLong)
                ++longRunning_;
        }
        answer_(*exchange);
        {
            const std::lock_guard lock(mutex_);
            if (exchange->mayTakeLong)
                --longRunning_;
            // The newest comes first. Once the lock is released, takeFinished() may give the
            // exchange away, so it is not touched after this block.
            exchange->next = done_;
            done_ = exchange;
        }
        // A long one's place is free again.
        wake_.notify_all();
        finished_();
    }
}

} // namespace nightdust::app::editor::http
