/*
 * Serves HTTP on the loopback address from one thread that waits in epoll, while worker threads
 * make the answers. A connection's head is read and admitted, then its body; the whole request
 * goes to the pool as an Exchange, and the answer is written when it comes back. After that the
 * connection waits for its next head, or lingers briefly and closes. Workers wake the loop through
 * an eventfd and leave the connections to it. bind() must succeed before run(), and stop() ends
 * the loop.
 */
#include "app/editor/http/http_server.h"

#include "app/editor/http/request_reader.h"
#include "app/editor/http/worker_pool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nightdust::app::editor::http {

namespace {

using Clock = std::chrono::steady_clock;

// Keys in epoll for the two descriptors that are not connections. Connection numbers start at 2
// (nextId_), so they cannot collide with these.
constexpr std::uint64_t LISTENER = 0;
constexpr std::uint64_t WAKE = 1;
constexpr std::size_t READ_BYTES = 16 * 1024;
// Reads of one connection in a row before the others get their turn.
constexpr int READS_IN_A_ROW = 4;
// Also the timeout of epoll_wait, so deadlines are checked even when nothing arrives.
constexpr auto SWEEP_EVERY = std::chrono::milliseconds(100);

// The answer when memory is short even for making an answer: nothing to allocate.
constexpr std::string_view OUT_OF_MEMORY_ANSWER =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 69\r\n"
    "Connection: close\r\n\r\n{\"error\": \"out of memory; try again, or a smaller preview or render\"}";
// The length in the constant is written by hand, so the compiler checks it; the 4 is the blank
// line's "\r\n\r\n", which is not part of the body.
static_assert(OUT_OF_MEMORY_ANSWER.size() - OUT_OF_MEMORY_ANSWER.find("\r\n\r\n") - 4 == 69);

constexpr std::string_view CONTINUE_ANSWER = "HTTP/1.1 100 Continue\r\n\r\n";

enum class Phase {
    Head,      // waiting for a request's head (a new connection, or one kept after its answer)
    Body,      // the head is admitted; reading the body
    Working,   // a worker answers it; nothing is read meanwhile
    Answering, // writing the answer
    Lingering, // refused: the answer is written, what still comes is read and dropped
};

// Owns its socket: destroying the object closes the descriptor, so it cannot be copied.
struct Connection {
    Connection(int socket, std::uint64_t number, const HttpLimits& limits)
        : fd(socket), id(number), reader(limits) {}
    ~Connection() { ::close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
    // Stands for the connection in epoll events and exchanges. The system reuses descriptors but
    // these numbers are not reused, so a late event or answer finds nothing rather than another
    // client.
    const std::uint64_t id;
    RequestReader reader;
    Phase phase = Phase::Head;
    // When the wait for the current head began; dropLongestWaiting() compares these.
    Clock::time_point since;
    Clock::time_point deadline;
    std::string outHead;
    std::string outBody;
    // Views memory owned elsewhere, so the strings must stay unchanged while bytes are left to
    // send.
    std::string_view unsent; // of outHead, then of outBody; or of a constant answer
    bool bodyNext = false;   // outBody is still to go
    bool closeAfter = false;
    // Set by closeLater(). The object lives on until closeFinished(), so callers can still use
    // their reference.
    bool closing = false;
    std::size_t lingered = 0;
    // The mask epoll currently holds, which lets watch() skip needless system calls.
    std::uint32_t events = 0;
};

// 5000 ms gives "5 s", 1500 ms gives "1500 ms".
std::string seconds(std::chrono::milliseconds time) {
    const auto count = time.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

} // namespace

// The state of one run(). Apart from answer() and wake(), its methods run on the thread that
// called run(), which is why the connections need no lock.
class HttpServer::Loop {
public:
    explicit Loop(HttpServer& server)
        : server_(server), limits_(server.limits_), handlers_(server.handlers_),
          pool_(
              limits_.workers, limits_.quickWorkers, [this](Exchange& e) { answer(e); }, [this] { wake(); }) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0)
            throw std::system_error(errno, std::generic_category(), "epoll");
        add(server_.listener_, LISTENER, EPOLLIN);
        add(server_.wake_, WAKE, EPOLLIN);
    }
    ~Loop() {
        // Workers first: an answer being made refers to nothing here, but its connection goes with us.
        pool_.shutdown();
        connections_.clear();
        ::close(epoll_);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void run() {
        epoll_event events[64];
        Clock::time_point lastSweep = Clock::now();
        while (!server_.stopping_) {
            // On a failure such as EINTR, n is -1: no event is handled, but the sweep and the
            // closing still take place.
            const int n = ::epoll_wait(epoll_, events, 64, static_cast<int>(SWEEP_EVERY.count()));
            // One reading of the clock serves the whole round; deadlines set while handling its
            // events count from here.
            now_ = Clock::now();
            for (int i = 0; i < n; ++i)
                handle(events[i].data.u64, events[i].events);
            if (now_ - lastSweep >= SWEEP_EVERY) {
                sweep();
                lastSweep = now_;
            }
            // Comes after the events and the sweep, when no handler holds a reference to a
            // connection any more.
            closeFinished();
        }
    }

private:
    void add(int fd, std::uint64_t id, std::uint32_t events) {
        epoll_event event{};
        // Without EPOLLET, epoll reports a descriptor for as long as it is ready, so readFrom()
        // and acceptNew() may stop before everything is taken.
        event.events = events;
        event.data.u64 = id;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0)
            throw std::system_error(errno, std::generic_category(), "epoll_ctl");
    }

    void watch(Connection& c, std::uint32_t events) {
        if (c.events == events)
            return;
        epoll_event event{};
        event.events = events;
        event.data.u64 = c.id;
        // A connection whose mask cannot be changed would wait for the wrong events, so it is
        // closed instead.
        if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event) == 0)
            c.events = events;
        else
            closeLater(c);
    }

    // On a worker.
    void answer(Exchange& exchange) {
        // No exception reaches the pool: a failure becomes answered = false, for which
        // deliverFinished() sends the constant 503.
        try {
            exchange.response = handlers_.answer(exchange.request);
            exchange.answered = true;
        } catch (...) {
            exchange.answered = false;
        }
    }

    // On a worker, or from stop().
    void wake() {
        // Several wakes before the loop reads add up in the eventfd's counter and cause one event,
        // which is enough because deliverFinished() walks the whole chain.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(server_.wake_, &one, sizeof one);
    }

    void handle(std::uint64_t id, std::uint32_t events) {
        if (id == LISTENER) {
            acceptNew();
            return;
        }
        if (id == WAKE) {
            // Reading resets the counter, which would otherwise keep waking the loop. It comes
            // before the finished work is taken, so a wake arriving in between causes another
            // round and is not lost.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(server_.wake_, &count, sizeof count);
            deliverFinished();
            return;
        }
        // The connection may be gone: an accept earlier in the same batch can have dropped it to
        // make room.
        const auto found = connections_.find(id);
        if (found == connections_.end())
            return;
        Connection& c = *found->second;
        try {
            // Input goes before a hang-up, so bytes sent before the client left are still read.
            // epoll reports EPOLLHUP and EPOLLERR even for an empty mask, which is how a
            // connection in the Working phase gets closed when its client goes away.
            if ((events & EPOLLIN) &&
                (c.phase == Phase::Head || c.phase == Phase::Body || c.phase == Phase::Lingering))
                readFrom(c);
            else if ((events & EPOLLOUT) && c.phase == Phase::Answering)
                writeTo(c);
            else if (events & (EPOLLHUP | EPOLLERR))
                closeLater(c);
        } catch (...) {
            // Out of memory, most likely: this connection is told so and ends; the others go on.
            answerWithout(c);
        }
    }

    void acceptNew() {
        // At most 64 in a row, so that a burst of new clients does not hold up the others; the
        // next round takes the rest.
        for (int i = 0; i < 64 && accepting_; ++i) {
            const int fd = ::accept4(server_.listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    if (dropLongestWaiting())
                        continue;
                    pauseAccepting();
                }
                return;
            }
            // With the limit at 1000 and 1000 connections open, one waiting for a head makes room;
            // if there is none, the new client is closed at once.
            if (connections_.size() >= limits_.connections && !dropLongestWaiting()) {
                ::close(fd);
                continue;
            }
            int yes = 1;
            // An answer goes out as one write; without this a kept connection's next answer waits for
            // the client's delayed acknowledgement of the last one.
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::unique_ptr<Connection> connection;
            // Until the Connection exists nothing owns the socket, so this handler must close it;
            // afterwards the destructor does.
            try {
                connection = std::make_unique<Connection>(fd, nextId_, limits_);
            } catch (...) {
                ::close(fd);
                continue;
            }
            const std::uint64_t id = nextId_++;
            startHead(*connection);
            try {
                add(fd, id, EPOLLIN);
                connection->events = EPOLLIN;
                connections_.emplace(id, std::move(connection));
            } catch (...) {
                // The connection closes its socket as it goes, which also takes it out of epoll.
            }
        }
    }

    // With an empty mask the listener is not reported. Otherwise a client left in the queue would
    // end each epoll_wait at once while no descriptor is free. sweep() turns it on again.
    void pauseAccepting() {
        epoll_event event{};
        event.data.u64 = LISTENER;
        if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, server_.listener_, &event) == 0)
            accepting_ = false;
    }

    void resumeAccepting() {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = LISTENER;
        if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, server_.listener_, &event) == 0)
            accepting_ = true;
    }

    // Closes the connection that has waited longest for a request's head: it holds no work, and it may
    // never have shown a token. False when every connection is busy with an admitted request.
    bool dropLongestWaiting() {
        Connection* longest = nullptr;
        for (const auto& [id, c] : connections_)
            if (c->phase == Phase::Head && !c->closing && (!longest || c->since < longest->since))
                longest = c.get();
        if (!longest)
            return false;
        // Erased at once, not marked, because acceptNew() needs the descriptor or the place now
        // and holds no reference to a connection.
        connections_.erase(longest->id);
        return true;
    }

    void startHead(Connection& c) {
        c.phase = Phase::Head;
        c.since = now_;
        c.deadline = now_ + limits_.headTime;
    }

    void readFrom(Connection& c) {
        char buffer[READ_BYTES];
        for (int reads = 0; reads < READS_IN_A_ROW && !c.closing; ++reads) {
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            // The client has ended its stream, so a request still incomplete can no longer become
            // whole.
            if (got == 0) {
                closeLater(c);
                return;
            }
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    closeLater(c);
                return;
            }
            const auto bytes = static_cast<std::size_t>(got);
            if (c.phase == Phase::Lingering) {
                c.lingered += bytes;
                if (c.lingered > limits_.lingerBytes)
                    closeLater(c);
                continue;
            }
            advance(c, c.reader.take(std::string_view(buffer, bytes)));
            // Once a request is whole or refused, reading stops here; further bytes stay in the
            // socket until a later phase reads them.
            if (c.phase != Phase::Head && c.phase != Phase::Body)
                return;
        }
    }

    void advance(Connection& c, RequestReader::Step step) {
        switch (step) {
        case RequestReader::Step::More:
            return;
        case RequestReader::Step::HeadRead: {
            c.phase = Phase::Body;
            c.deadline = now_ + limits_.bodyTime;
            // Admission is decided on the head alone, before a 100 Continue invites the client to
            // send the body.
            if (std::optional<HttpResponse> refused = handlers_.admit(c.reader.request())) {
                answerWith(c, std::move(*refused), false);
                return;
            }
            if (c.reader.expectsContinue())
                ::send(c.fd, CONTINUE_ANSWER.data(), CONTINUE_ANSWER.size(), MSG_NOSIGNAL);
            // The body may have come in the same read as the head, and no event would announce
            // those bytes again, so the reader is asked to go on with what it holds.
            advance(c, c.reader.take({}));
            return;
        }
        case RequestReader::Step::Whole: {
            auto exchange = std::make_unique<Exchange>();
            exchange->connection = c.id;
            exchange->request = std::move(c.reader.request());
            // Must be asked before submit(), which takes the exchange away.
            exchange->mayTakeLong = handlers_.mayTakeLong(exchange->request);
            pool_.submit(std::move(exchange));
            // A worker may finish before this line runs, but its answer is delivered later by this
            // same thread, so the phase is set in time.
            c.phase = Phase::Working;
            // Nothing is read while the worker is busy: a request sent early waits in the socket's
            // buffer.
            watch(c, 0);
            return;
        }
        case RequestReader::Step::Refused:
            refuse(c, c.reader.refusal().status, c.reader.refusal().message);
            return;
        }
    }

    // A refusal ends the connection, since the rest of the refused request may still be on its way
    // and could be taken for a new one.
    void refuse(Connection& c, int status, const std::string& message) {
        answerWith(c, handlers_.refusal(status, message), false);
    }

    // The body goes out as it is, after the head: a large preview is not copied.
    void answerWith(Connection& c, HttpResponse&& response, bool keepAlive) {
        try {
            // Made first, because it counts the body that the next line moves out of `response`.
            c.outHead = responseHead(response, handlers_.defaultHeaders, keepAlive);
            c.outBody = std::move(response.body);
            c.unsent = c.outHead;
            c.bodyNext = true;
            c.closeAfter = !keepAlive;
        } catch (const std::bad_alloc&) {
            answerWithout(c);
            return;
        }
        c.phase = Phase::Answering;
        c.deadline = now_ + limits_.answerTime;
        writeTo(c);
    }

    // The answer that needs no memory.
    void answerWithout(Connection& c) {
        // Swapping with an empty string releases the memory, where clear() may keep the capacity.
        std::string().swap(c.outHead);
        std::string().swap(c.outBody);
        c.bodyNext = false;
        c.unsent = OUT_OF_MEMORY_ANSWER;
        c.closeAfter = true;
        c.phase = Phase::Answering;
        c.deadline = now_ + limits_.answerTime;
        writeTo(c);
    }

    void writeTo(Connection& c) {
        for (;;) {
            // The head is out, so the body is next. An empty body leaves `unsent` empty, and the
            // loop ends just below.
            if (c.unsent.empty() && c.bodyNext) {
                c.bodyNext = false;
                c.unsent = c.outBody;
            }
            if (c.unsent.empty())
                break;
            // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise
            // SIGPIPE, which by default ends the process.
            const ssize_t sent = ::send(c.fd, c.unsent.data(), c.unsent.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                // If 150 bytes of a 200-byte head were taken, the view keeps the last 50. When the
                // socket is full, the next EPOLLOUT resumes from there.
                c.unsent.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                watch(c, EPOLLOUT);
            else
                closeLater(c);
            return;
        }
        answered(c);
    }

    void answered(Connection& c) {
        std::string().swap(c.outHead);
        std::string().swap(c.outBody);
        if (c.closeAfter) {
            // The client gets the answer, not a reset, while it still sends what was refused.
            ::shutdown(c.fd, SHUT_WR);
            c.phase = Phase::Lingering;
            c.deadline = now_ + limits_.lingerTime;
            c.lingered = 0;
            watch(c, EPOLLIN);
            return;
        }
        c.reader.next();
        // The new phase and the watch come before advance(), which may move the connection
        // straight on to Working and stop its events again.
        startHead(c);
        watch(c, EPOLLIN);
        // A request that came right behind this one.
        if (c.reader.started())
            advance(c, c.reader.take({}));
    }

    void deliverFinished() {
        Exchange* exchange = pool_.takeFinished();
        while (exchange) {
            // Owned from here on, so the exchange is freed on each way out of this round; `next`
            // is read before that happens.
            std::unique_ptr<Exchange> owned(exchange);
            exchange = exchange->next;
            const auto found = connections_.find(owned->connection);
            if (found == connections_.end())
                continue; // the client went away meanwhile
            Connection& c = *found->second;
            try {
                if (owned->answered)
                    answerWith(c, std::move(owned->response), c.reader.keepAlive());
                else
                    answerWithout(c);
            } catch (...) {
                answerWithout(c);
            }
        }
    }

    void sweep() {
        if (!accepting_)
            resumeAccepting();
        // Nothing called in this loop adds or erases connections, since closeLater() only marks
        // them, so the iteration stays valid.
        for (const auto& [id, connection] : connections_) {
            Connection& c = *connection;
            // Working has no time limit here: how long an answer takes is up to its handler.
            if (c.closing || c.phase == Phase::Working || now_ < c.deadline)
                continue;
            try {
                // A 408 needs a request that has begun. A kept connection that has sent nothing
                // since its last answer is simply closed.
                if (c.phase == Phase::Head && c.reader.started())
                    refuse(c, 408,
                           "the request's head did not come whole within " + seconds(limits_.headTime));
                else if (c.phase == Phase::Body)
                    refuse(c, 408,
                           "the request's body did not come whole within " + seconds(limits_.bodyTime));
                else
                    closeLater(c); // idle, or a client that does not take its answer
            } catch (...) {
                closeLater(c);
            }
        }
    }

    void closeLater(Connection& c) {
        if (c.closing)
            return;
        // Set before the push, so that a failed push_back still leaves a mark to find, and a
        // second call does not list the number twice.
        c.closing = true;
        try {
            closing_.push_back(c.id);
        } catch (...) {
            // Found by closeFinished's sweep of the flags instead.
            closingMissed_ = true;
        }
    }

    void closeFinished() {
        for (const std::uint64_t id : closing_)
            connections_.erase(id);
        closing_.clear();
        // A number that could not be listed is found by its flag; looking through all connections
        // allocates nothing.
        if (closingMissed_) {
            std::erase_if(connections_, [](const auto& entry) { return entry.second->closing; });
            closingMissed_ = false;
        }
    }

    HttpServer& server_;
    const HttpLimits& limits_;
    const HttpHandlers& handlers_;
    int epoll_ = -1;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::vector<std::uint64_t> closing_;
    bool closingMissed_ = false;
    std::uint64_t nextId_ = 2;
    bool accepting_ = true;
    Clock::time_point now_ = Clock::now();
    // Declared last, so that what its callbacks use is set before it is constructed.
    WorkerPool pool_;
};

HttpServer::HttpServer(HttpLimits limits, HttpHandlers handlers)
    : limits_(limits), handlers_(std::move(handlers)) {
    // Made here and not in run(), so that stop() has something to write to before the loop exists.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

HttpServer::~HttpServer() {
    if (listener_ >= 0)
        ::close(listener_);
    ::close(wake_);
}

int HttpServer::bind(int port) {
    // Non-blocking, because acceptNew() goes on until accept4() has nothing left; a blocking
    // listener would halt the loop there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Reuse of a port whose last connections linger, but no sharing with another listener (no
    // SO_REUSEPORT), which would split the page's requests between two editors.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname() replaces the port asked for with the one in use: for port 0 the system might
    // pick 40123, and that is returned.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    // An earlier listener is closed only now that the new one works, so a failed bind() leaves it
    // in place.
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = fd;
    return ntohs(address.sin_port);
}

void HttpServer::run() {
    // Covers a stop() that came first. The flag is not cleared here, so a later run() returns at
    // once too.
    if (stopping_ || listener_ < 0)
        return;
    Loop loop(*this);
    loop.run();
}

void HttpServer::stop() {
    // The flag goes before the write: a loop woken first could find it unset and wait again.
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

} // namespace nightdust::app::editor::http
