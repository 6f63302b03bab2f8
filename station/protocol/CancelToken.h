#pragma once

// Cancelling work that waits on the network. A CancelSource cancels once, from any thread; every
// CancelToken taken from it sees the cancel at once. Socket waits poll the token's descriptor
// beside their sockets (CancelToken::poll), so a wait ends the moment its work is cancelled;
// condition-variable waits take the token's std::stop_token.
//
// Each thread has a current token (none by default). The job model puts a job's token in force on
// the job's worker (CancelScope), and every wait of the protocol layer (the SNMP client's receive,
// the ICMP echo's wait, the probe engine's poll) honours the current token: code running in a job
// gets cancellation without passing a token through every call.

#include <poll.h>

#include <cstddef>
#include <memory>
#include <stop_token>

class CancelToken {
public:
    // A token that is never cancelled.
    CancelToken() = default;

    bool cancelled() const;
    // For std::condition_variable_any::wait(lock, stopToken, predicate).
    std::stop_token stopToken() const;
    // Readable once cancelled; -1 for a token that can never be cancelled (or when the system gave
    // no descriptor: poll then looks at the token every 20 ms).
    int descriptor() const;

    // poll() over `fds` and the token at once: returns what poll returns, or -1 with errno
    // ECANCELED (and every revents cleared) when the token is cancelled before or during the wait.
    int poll(pollfd* fds, std::size_t count, int timeoutMs) const;
    // Sleeps up to `ms`; false when cancelled first (work that repeats every few seconds).
    bool sleepFor(int ms) const;

    struct State;

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class CancelSource {
public:
    CancelSource();
    CancelToken token() const { return CancelToken(state_); }
    // Idempotent, any thread.
    void cancel() const;
    bool cancelled() const;

private:
    std::shared_ptr<CancelToken::State> state_;
};

// The token of the work running on this thread.
const CancelToken& currentCancelToken();

// Makes a token the thread's current token while the scope lives.
class CancelScope {
public:
    explicit CancelScope(CancelToken token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    CancelToken previous_;
};
