/*
 * Simulates a connection with three flags, for an active attempt, an open stream and a reader, and
 * runs every completion and handler directly inside the call that triggers it. A test usually lets
 * the session connect, completes the attempt, and delivers bytes once reading has started. Closing
 * only clears the flags, so recorded completions can still be called afterwards.
 */
#include "testing/fake_connection.hpp"

namespace qv::testing {

void FakeConnection::connect(std::string_view host, std::uint16_t port,
                             net::ConnectCompletion done) {
    close();
    connects_.push_back({std::string(host), port, std::move(done)});
    attempt_active_ = true;
}

void FakeConnection::send(net::ByteSpan bytes, net::SendCompletion done) {
    if (!open_ || send_mode_ == SendMode::fail) {
        if (done) {
            done(false);
        }
        return;
    }
    // Only bytes sent on an open stream and not set to fail are recorded, including those whose
    // completion is held back.
    sent_.emplace_back(bytes.begin(), bytes.end());
    if (send_mode_ == SendMode::hold) {
        held_.push_back(std::move(done));
    } else if (done) {
        done(true);
    }
}

void FakeConnection::start_reading(net::DataHandler on_data, net::ClosedHandler on_closed) {
    on_data_ = std::move(on_data);
    on_closed_ = std::move(on_closed);
    // On a stream that is not open the handlers are stored, but deliver and peer_close return
    // false.
    reading_ = open_;
}

void FakeConnection::close() {
    open_ = false;
    reading_ = false;
    attempt_active_ = false;
}

void FakeConnection::complete_connect(bool ok) {
    complete_connect_at(connects_.size() - 1, ok);
}

void FakeConnection::complete_connect_at(std::size_t index, bool ok) {
    // Only the latest attempt, and only while it has not been closed, may open the stream;
    // completing an older one just runs its callback.
    if (index + 1 == connects_.size() && attempt_active_) {
        open_ = ok;
    }
    // Copied because the callback may connect again, which can move the elements of connects_
    // while it runs.
    net::ConnectCompletion done = connects_.at(index).done;
    done(ok);
}

bool FakeConnection::deliver(net::ByteSpan bytes) {
    if (!reading_) {
        return false;
    }
    on_data_(bytes);
    return true;
}

bool FakeConnection::peer_close() {
    if (!reading_) {
        return false;
    }
    // Cleared before the handler runs, so the handler may start reading again and a second
    // peer_close reports nothing.
    reading_ = false;
    on_closed_();
    return true;
}

void FakeConnection::complete_held_send(std::size_t index, bool ok) {
    net::SendCompletion done = held_.at(index);
    if (done) {
        done(ok);
    }
}

}  // namespace qv::testing
