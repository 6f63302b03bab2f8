/*
 * Joins a std::stop_source and an eventfd in one shared state, so a single cancel reaches both
 * code that asks a flag and code blocked in poll(). CancelSource::cancel sets the flag, then makes
 * the descriptor readable; CancelToken::poll waits on that descriptor beside the caller's own, and
 * sleepFor is a poll without sockets. CancelScope swaps the thread-local token that
 * currentCancelToken returns.
 */
#include "protocol/CancelToken.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

struct CancelToken::State {
    std::stop_source source;
    // Never read: once written it stays readable for every wait.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

thread_local CancelToken current;

int cancelledWait(pollfd* fds, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        fds[i].revents = 0;
    errno = ECANCELED;
    return -1;
}

} // namespace

bool CancelToken::cancelled() const
{
    return state_ && state_->source.stop_requested();
}

std::stop_token CancelToken::stopToken() const
{
    return state_ ? state_->source.get_token() : std::stop_token();
}

int CancelToken::descriptor() const
{
    return state_ ? state_->fd : -1;
}

int CancelToken::poll(pollfd* fds, std::size_t count, int timeoutMs) const
{
    if (!state_)
        return ::poll(fds, count, timeoutMs);
    if (cancelled())
        return cancelledWait(fds, count);
    if (state_->fd < 0) {
        // No descriptor to wait on: the wait looks at the token between short slices.
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int slice = 20;
            if (timeoutMs >= 0) {
                // Rounded up: with 0.4 ms left the slice is 1 ms, where rounding down would give 0
                // and spin until the deadline. A timeout of 50 ms runs as slices of about 20, 20
                // and 10.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                slice = static_cast<int>(std::clamp<long long>(left, 0, 20));
            }
            const int ready = ::poll(fds, count, slice);
            if (ready != 0)
                return ready;
            if (cancelled())
                return cancelledWait(fds, count);
            if (timeoutMs >= 0 && Clock::now() >= deadline)
                return 0;
        }
    }
    std::vector<pollfd> all(fds, fds + count);
    all.push_back(pollfd {state_->fd, POLLIN, 0});
    int ready = ::poll(all.data(), all.size(), timeoutMs);
    if (ready < 0)
        return ready;
    // A cancel wins over sockets that became ready in the same wait. Past this test the token's
    // entry has no events, so ready counts the caller's entries alone and can be returned
    // unchanged.
    if (all.back().revents != 0 || cancelled())
        return cancelledWait(fds, count);
    for (std::size_t i = 0; i < count; ++i)
        fds[i].revents = all[i].revents;
    return ready;
}

bool CancelToken::sleepFor(int ms) const
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return !cancelled();
        // A wait broken by a signal (EINTR) goes round again with the time that is left.
        if (poll(nullptr, 0, static_cast<int>(left)) < 0 && errno == ECANCELED)
            return false;
    }
}

CancelSource::CancelSource() : state_(std::make_shared<CancelToken::State>()) {}

void CancelSource::cancel() const
{
    // True for the first call alone, so the descriptor is written once. The flag is set before the
    // write, so a waiter woken by the descriptor already finds cancelled() true.
    if (!state_->source.request_stop())
        return;
    if (state_->fd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(state_->fd, &one, sizeof one);
    }
}

bool CancelSource::cancelled() const
{
    return state_->source.stop_requested();
}

const CancelToken& currentCancelToken()
{
    return current;
}

// Scopes must end in reverse order, on the thread that made them, since each puts back the
// thread-local token it found.
CancelScope::CancelScope(CancelToken token) : previous_(std::move(current))
{
    current = std::move(token);
}

CancelScope::~CancelScope()
{
    current = std::move(previous_);
}
