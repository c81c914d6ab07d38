#pragma once

#include "app/editor/http/http_message.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nightdust::app::editor::http {

// One request on its way: read by the server's thread, answered on a worker, written back by the
// server's thread.
struct Exchange {
    std::uint64_t connection = 0;
    HttpRequest request;
    HttpResponse response;
    bool mayTakeLong = false;
    bool answered = false;    // false: the answer could not be made at all (out of memory)
    Exchange* next = nullptr; // in the list of finished exchanges, which so never allocates
};

// The threads that answer requests, all made at the start, so that none has to be made when memory or
// threads run short. Requests that may take long never hold the last `quickWorkers`, which stay free for
// the quick ones (state, cancel, save) whatever the long ones wait for.
class WorkerPool {
public:
    // `answer` runs on a worker and must not throw; `finished` is called on the worker after each
    // exchange has joined the finished ones. Throws std::system_error when not one thread can be made.
    WorkerPool(std::size_t workers, std::size_t quickWorkers, std::function<void(Exchange&)> answer,
               std::function<void()> finished);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the exchange; throws std::bad_alloc (and keeps nothing) when the queue cannot grow.
    void submit(std::unique_ptr<Exchange> exchange);
    // The exchanges answered since the last call, linked by `next`; the caller owns them.
    Exchange* takeFinished();
    // Ends the workers after the exchanges they are answering; queued ones are dropped.
    void shutdown();

private:
    void work();
    // The first queued exchange a worker may take now, taken off the queue; null when there is none.
    Exchange* takeNextLocked();

    const std::function<void(Exchange&)> answer_;
    const std::function<void()> finished_;
    std::size_t longAtOnce_ = 1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Exchange*> queue_;
    Exchange* done_ = nullptr;
    std::size_t longRunning_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace nightdust::app::editor::http
