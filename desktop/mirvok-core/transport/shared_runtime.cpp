#include "mirvok-core/transport/shared_runtime.hpp"

#include <openssl/ssl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <boost/asio/executor_work_guard.hpp>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace mirvok::core::transport {

namespace {

constexpr int kThreads = 2;

// Never destroyed: the guard keeps the threads from running out of work, so they run until the
// exit handler stops them.
struct Runtime {
    // A concurrency hint of one, though two threads run it: work a handler posts, and the
    // completions one reactor pass finds, stay with the thread at hand instead of waking the
    // other for each, which is most of a burst of frames' wake-ups. A hint only: the scheduler
    // and the reactor still lock.
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{
        context.get_executor()};
    std::array<std::thread, kThreads> threads;
    pid_t owner = ::getpid();
};

std::once_flag built;
Runtime* runtime = nullptr;

Runtime* build() noexcept;

Runtime* built_runtime() {
    std::call_once(built, [] { runtime = build(); });
    return runtime;
}

// A forked child must not join threads it does not have.
void stop_at_exit() {
    Runtime* const stopping = built_runtime();
    if (stopping == nullptr || ::getpid() != stopping->owner) {
        return;
    }
    stopping->context.stop();
    for (std::thread& thread : stopping->threads) {
        thread.join();
    }
}

Runtime* build() noexcept {
    try {
        // OpenSSL registers its exit handler when it initialises, and exit handlers run in the
        // reverse order of their registration: the run time's, registered after it, runs first.
        (void)OPENSSL_init_ssl(0, nullptr);
        auto* const made = new Runtime();
        if (std::atexit(stop_at_exit) != 0) {
            delete made;
            return nullptr;
        }
        boost::asio::io_context* context = &made->context;
        for (int i = 0; i < kThreads; ++i) {
            made->threads[i] = std::thread([context] {
                // Nothing may throw past a thread's edge: a handler that throws is dropped.
                for (;;) {
                    try {
                        context->run();
                        return;
                    } catch (...) {
                    }
                }
            });
            const std::string name = "mirvok-io-" + std::to_string(i);
            ::pthread_setname_np(made->threads[i].native_handle(), name.c_str());
        }
        return made;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

boost::asio::io_context* shared_runtime() {
    Runtime* const built_once = built_runtime();
    return built_once != nullptr ? &built_once->context : nullptr;
}

}  // namespace mirvok::core::transport
