/*
 * Translates stream requests into transport calls and transport return codes back into callbacks.
 * connect and send park their completions in members, and pump later matches each poll_read result
 * with what is waiting. A sent report carries no identity, so the order of pending_sends_ alone
 * ties it to a block. Callbacks may re-enter this object, so each is moved or copied out of its
 * member before it runs.
 */
#include "external_connection.hpp"

#include <limits>
#include <utility>

namespace qv {

namespace {

// Results of poll_read that carry no data; 0 means nothing to report, and n from 2 up means n - 1
// bytes.
constexpr std::int32_t kConnected = 1;
constexpr std::int32_t kSent = -2;

}  // namespace

void ExternalConnection::connect(std::string_view, std::uint16_t, net::ConnectCompletion done) {
    close();  // the transport's close runs before every attempt
    if (transport_.connect(transport_.user_data) == 0) {
        done(false);
        return;
    }
    pending_connect_ = std::move(done);
    open_ = true;
    last_moved_ = std::chrono::steady_clock::now();
}

void ExternalConnection::send(net::ByteSpan bytes, net::SendCompletion done) {
    // The size check keeps the cast to 32 bits in hand_over lossless.
    if (!open_ || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        done(false);
        return;
    }
    // A new block must not overtake held ones, so the transport is tried only when none are held.
    if (held_.empty() && hand_over(bytes)) {
        pending_sends_.push_back(std::move(done));
        return;
    }
    if (pending_sends_.empty()) {
        done(false);
        return;
    }
    // The bytes are copied because the span is valid only during this call.
    held_.push_back({{bytes.begin(), bytes.end()}, std::move(done)});
}

bool ExternalConnection::hand_over(net::ByteSpan bytes) {
    if (transport_.send(transport_.user_data, bytes.data(),
                        static_cast<std::uint32_t>(bytes.size())) == 0) {
        return false;
    }
    last_moved_ = std::chrono::steady_clock::now();
    return true;
}

// With A and B outstanding and C and D held, a report for A lets C go out; if D is then refused,
// it stays held, since B and C still have reports to come.
void ExternalConnection::send_held() {
    while (open_ && !held_.empty()) {
        if (hand_over(held_.front().bytes)) {
            pending_sends_.push_back(std::move(held_.front().done));
            held_.pop_front();
        } else if (!pending_sends_.empty()) {
            return;  // the next completion makes room again
        } else {
            // A completion may close the stream, which empties the list: taken out first.
            net::SendCompletion done = std::move(held_.front().done);
            held_.pop_front();
            done(false);
        }
    }
}

void ExternalConnection::start_reading(net::DataHandler on_data, net::ClosedHandler on_closed) {
    on_data_ = std::move(on_data);
    on_closed_ = std::move(on_closed);
}

void ExternalConnection::close() {
    open_ = false;
    transport_.close(transport_.user_data);
    pending_connect_ = nullptr;
    on_data_ = nullptr;
    on_closed_ = nullptr;
    pending_sends_.clear();
    held_.clear();
}

// Closes, then tells whoever waits: the connect attempt if one is pending, else the reader.
void ExternalConnection::fail() {
    // Both are taken out first because close() would drop them uncalled.
    net::ConnectCompletion connect = std::exchange(pending_connect_, nullptr);
    net::ClosedHandler closed = std::exchange(on_closed_, nullptr);
    close();
    if (connect) {
        connect(false);
    } else if (closed) {
        closed();
    }
}

bool ExternalConnection::pump() {
    bool reported = false;
    // open_ is tested each round because a callback may have closed the stream.
    for (int calls = 0; open_ && calls < kMaxReadsPerPump; ++calls) {
        const std::int32_t result =
            transport_.poll_read(transport_.user_data, read_buffer_.data(), kReadCapacity);
        if (result == 0) {
            break;
        }
        reported = true;
        last_moved_ = std::chrono::steady_clock::now();
        if (result == kConnected && pending_connect_) {
            std::exchange(pending_connect_, nullptr)(true);
        } else if (result == kSent && !pending_sends_.empty()) {
            net::SendCompletion done = std::move(pending_sends_.front());
            pending_sends_.pop_front();
            done(true);
            send_held();
        } else if (result >= 2 && result <= static_cast<std::int32_t>(kReadCapacity) + 1 &&
                   on_data_) {
            // A copy: the handler may close this connection, which drops the stored one.
            const net::DataHandler on_data = on_data_;
            on_data(net::ByteSpan(read_buffer_.data(), static_cast<std::size_t>(result - 1)));
        } else {
            fail();
        }
    }
    return reported;
}

}  // namespace qv
