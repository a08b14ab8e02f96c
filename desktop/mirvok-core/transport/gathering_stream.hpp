// A stream layer under a WebSocket that, once `gather` was called, takes the messages written
// while an earlier write is still on its way and sends them together as the next write: a burst
// of small frames then costs one TLS record and one system call instead of one each. The bytes
// and their order are unchanged.
//
// Before `gather` every call passes straight through. After it, a write completes as soon as its
// bytes are taken, unless more than kGatherLimit bytes wait behind the write on its way: then it
// completes when that write went out. While the writer says more messages follow at once
// (`hold(true)`), taken bytes wait for the next write made without it, or for kGatherLimit.
// A failed write fails every later one with its error.
// `owner` is kept alive while taken bytes are on their way, so the stream outlives its writes.
// A teardown (after a close handshake) starts once the taken bytes went out. Use on one strand.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mirvok::core::transport {

template <class Next>
class GatheringStream {
  public:
    using next_layer_type = Next;
    using executor_type = typename Next::executor_type;
    inline static constexpr std::size_t kGatherLimit = 65536;

    template <class... Args>
    explicit GatheringStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    void gather(std::weak_ptr<void> owner) { owner_ = std::move(owner); }
    void hold(bool more_follow) { holding_ = more_follow; }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler) {
        const std::shared_ptr<void> owner = owner_.lock();
        if (!owner) {
            next_.async_write_some(buffers, std::forward<Handler>(handler));
            return;
        }
        auto complete = [executor = get_executor(), handler = std::forward<Handler>(handler)](
                            boost::system::error_code error, std::size_t taken) mutable {
            boost::asio::post(executor,
                              boost::beast::bind_front_handler(std::move(handler), error, taken));
        };
        if (failed_) {
            complete(failed_, 0);
            return;
        }
        const std::size_t size = boost::asio::buffer_size(buffers);
        const std::size_t at = waiting_.size();
        waiting_.resize(at + size);
        boost::asio::buffer_copy(boost::asio::buffer(waiting_.data() + at, size), buffers);
        if (!sending_ && (!holding_ || waiting_.size() >= kGatherLimit)) {
            send_waiting(owner);
        }
        if (waiting_.size() <= kGatherLimit) {
            complete({}, size);
        } else {
            held_ = [complete = std::move(complete),
                     size](boost::system::error_code error) mutable { complete(error, size); };
        }
    }

    // Runs `then` once nothing taken is still to be written.
    void after_sent(std::move_only_function<void()> then) {
        if (sending_) {
            after_sent_ = std::move(then);
        } else {
            then();
        }
    }

  private:
    void send_waiting(std::shared_ptr<void> owner) {
        sending_ = true;
        sent_.swap(waiting_);
        waiting_.clear();
        boost::asio::async_write(
            next_, boost::asio::buffer(sent_),
            [this, owner = std::move(owner)](boost::system::error_code error, std::size_t) {
                sending_ = false;
                if (error) {
                    failed_ = error;
                    waiting_.clear();
                } else if (!waiting_.empty()) {
                    send_waiting(owner);
                }
                if (held_) {
                    std::exchange(held_, nullptr)(failed_);
                }
                if (!sending_ && after_sent_) {
                    std::exchange(after_sent_, nullptr)();
                }
            });
    }

    Next next_;
    std::weak_ptr<void> owner_;
    std::vector<std::uint8_t> waiting_;  // taken, not yet handed to the next layer
    std::vector<std::uint8_t> sent_;     // on its way
    bool sending_ = false;
    bool holding_ = false;
    boost::system::error_code failed_;
    std::move_only_function<void(boost::system::error_code)> held_;
    std::move_only_function<void()> after_sent_;
};

// Found by the WebSocket layer when it ends a connection after a close handshake.
template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, GatheringStream<Next>& stream,
                    Handler&& handler) {
    stream.after_sent([role, &stream, handler = std::forward<Handler>(handler)]() mutable {
        using boost::beast::async_teardown;
        using boost::beast::websocket::async_teardown;
        async_teardown(role, stream.next_layer(), std::move(handler));
    });
}

}  // namespace mirvok::core::transport
