// How many threads of one worker are still running.
//
// The worker's threads are detached and never joined. Each is counted from just before it is
// created until its body has returned and its start values and its copy of the body are gone, so
// once the count reaches zero no thread of that worker still holds a file, a connection or a queue
// end. Tests wait for that before they remove the folders the threads used.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace mirvok::core {

class LiveThreads {
  public:
    // Counts one thread while it is held; move-only.
    class Token {
      public:
        Token() = default;
        explicit Token(std::shared_ptr<LiveThreads> count);
        Token(Token&&) noexcept = default;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { leave(); }

        // Stops counting now; later calls do nothing.
        void leave();

      private:
        std::shared_ptr<LiveThreads> count_;
    };

    std::size_t count() const;
    // True once no counted thread is left; false when the deadline passes first.
    bool wait_until_none(std::chrono::steady_clock::time_point deadline) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable none_left_;
    std::size_t live_ = 0;
};

}  // namespace mirvok::core
