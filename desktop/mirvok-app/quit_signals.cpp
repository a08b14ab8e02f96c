/*
 * Turns SIGTERM and SIGINT into a callback on the UI loop through a pipe. The handler finds the
 * write end in one process-wide atomic descriptor. A count of instances decides when the handlers
 * are installed and when they are put back.
 */
#include "mirvok-app/quit_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace mirvok::app {
namespace {

std::atomic<int> quit_signal_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The handlers in place before the first instance; the UI thread's only.
int instances = 0;
struct sigaction original_term {};
struct sigaction original_int {};

void on_quit_signal(int) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a quit.
    [[maybe_unused]] const auto written = ::write(quit_signal_fd.load(), &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_ = {-1, -1};
        return;
    }
    quit_signal_fd.store(pipe_[1]);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char bytes[16];
        // Empties the pipe, so several signals that wait together cause one quit; the non-blocking
        // read ends the loop.
        while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        }
        quit_();
    });
    if (instances++ == 0) {
        struct sigaction action {};
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &original_term);
        ::sigaction(SIGINT, &action, &original_int);
    }
}

QuitSignals::~QuitSignals() {
    if (pipe_[0] < 0) {
        return;
    }
    if (--instances == 0) {
        ::sigaction(SIGTERM, &original_term, nullptr);
        ::sigaction(SIGINT, &original_int, nullptr);
    }
    notifier_.reset();
    int mine = pipe_[1];
    // Clears the descriptor only if it is still this instance's, so a newer one keeps its signals.
    // Done before the close, after which the number could be reused.
    quit_signal_fd.compare_exchange_strong(mine, -1);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace mirvok::app
