#include "mirvok-core/transport/shared_runtime.hpp"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <mutex>
#include <string>
#include <thread>

namespace mirvok::core::transport {

namespace {

constexpr int kThreads = 2;

// Never destroyed: the guard keeps the threads from running out of work, so they never end.
struct Runtime {
    boost::asio::io_context context{kThreads};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{
        context.get_executor()};
};

boost::asio::io_context* build() noexcept {
    try {
        static Runtime* const runtime = new Runtime();
        boost::asio::io_context* context = &runtime->context;
        for (int i = 0; i < kThreads; ++i) {
            std::thread thread([context] {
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
            ::pthread_setname_np(thread.native_handle(), name.c_str());
            thread.detach();
        }
        return context;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

boost::asio::io_context* shared_runtime() {
    static std::once_flag once;
    static boost::asio::io_context* runtime = nullptr;
    std::call_once(once, [] { runtime = build(); });
    return runtime;
}

}  // namespace mirvok::core::transport
