/*
 * Turns the library's synchronous calls into traffic with a connection task. `connect` picks the
 * candidate lines, makes a fresh pair of queues and starts the task with their far ends; `send`
 * pushes frames, and `poll_read` takes one event per call and translates it into a number.
 * `used_lines_` outlives the single attempt and makes successive connects rotate through the
 * lines. The free functions at the end only recover the object from the `user` pointer.
 */
#include "mirvok-core/transport/host_transport.hpp"

#include <algorithm>
#include <cstring>

#include "mirvok-core/transport/shared_runtime.hpp"

namespace mirvok::core::transport {

namespace {

constexpr std::int32_t kNothing = 0;
constexpr std::int32_t kConnected = 1;
constexpr std::int32_t kSent = -2;
constexpr std::int32_t kClosed = -1;

// `user` must be the pointer that `transport_record` stored; the cast cannot check it.
HostTransport& of(void* user) {
    return *static_cast<HostTransport*>(user);
}

}  // namespace

HostTransport::HostTransport(std::vector<TransportLine> lines, TransportOptions options)
    : lines_(std::move(lines)), options_(options), doorbell_(Doorbell::create()) {}

HostTransport::~HostTransport() {
    shutdown();
}

std::int32_t HostTransport::connect() {
    shutdown();
    boost::asio::io_context* runtime = shared_runtime();
    // The old attempt is already gone at this point, so a failed connect leaves the transport
    // closed.
    if (runtime == nullptr) {
        return 0;
    }
    // Chosen from the whole list, so that a rotation past the TLS lines cannot reach a plain one.
    const std::vector<TransportLine> usable = usable_lines(lines_);
    std::vector<TransportLine> candidates;
    std::ranges::copy_if(usable, std::back_inserter(candidates),
                         [this](const TransportLine& line) { return !used_lines_.contains(line); });
    // With lines A and B both used, nothing is left over, so the set is emptied and both are
    // candidates again.
    if (candidates.empty()) {
        used_lines_.clear();
        candidates = usable;
    }
    auto [event_sender, event_receiver] = make_line_queue<TransportEvent>(kEventCapacity);
    auto [frame_sender, frame_receiver] = make_line_queue<Frame>(kFrameCapacity);
    incoming_ = std::move(event_receiver);
    outgoing_ = std::move(frame_sender);
    // A new flag for each attempt, so marking this one cannot reach a former task that still holds
    // its own.
    established_ = std::make_shared<std::atomic<bool>>(false);
    task_ = run_io_loop(*runtime, std::move(candidates), std::move(event_sender),
                        std::move(frame_receiver), established_, options_);
    return 1;
}

std::int32_t HostTransport::send(const std::uint8_t* data, std::uint32_t length) {
    // Asked before the copy, so a full queue does not cost an allocation of up to `kLargestFrame`
    // bytes. The result of `push` still decides, as the task may end in between.
    if (!outgoing_ || outgoing_->refuses_push()) {
        return 0;
    }
    if (data == nullptr || length == 0 || length > kLargestFrame) {
        return 0;
    }
    Frame frame(data, data + length);
    return outgoing_->push(frame) == FrameQueue::Status::done ? 1 : 0;
}

std::int32_t HostTransport::poll_read(std::uint8_t* buffer, std::uint32_t capacity) {
    if (!incoming_) {
        return kClosed;
    }
    std::optional<TransportEvent> event;
    EventQueue::Status status = incoming_->take(event);
    // Without a doorbell this is plain polling. An empty `Wake` means an earlier one still waits
    // in the queue, and the answer of the first look stands.
    if (status == EventQueue::Status::waiting && doorbell_) {
        // Nothing: the queue's next change rings, and one since the look above is taken now.
        if (Wake ring = doorbell_->arm()) {
            status = incoming_->take(event, std::move(ring));
            if (status != EventQueue::Status::waiting) {
                doorbell_->disarm();  // the queue did not keep it
            }
        }
    }
    switch (status) {
        case EventQueue::Status::waiting:
            return kNothing;
        case EventQueue::Status::closed:
            // No connection came from this attempt. If A was used and B has just failed, the next
            // connect may try both again.
            if (!current_line_) {
                used_lines_.clear();
            }
            return kClosed;
        case EventQueue::Status::done:
            break;
    }
    if (auto* connected = std::get_if<Connected>(&*event)) {
        // The set gets its copy before the line is moved away below.
        used_lines_.insert(connected->line);
        current_line_ = std::move(connected->line);
        return kConnected;
    }
    if (auto* data = std::get_if<Data>(&*event)) {
        // The event has already left the queue, so asking again with a larger buffer does not
        // bring the data back.
        if (data->bytes.size() > capacity || buffer == nullptr) {
            return kClosed;
        }
        std::memcpy(buffer, data->bytes.data(), data->bytes.size());
        // Shifted by one to keep 0 free for "nothing now": 5 bytes answer 6.
        return static_cast<std::int32_t>(data->bytes.size()) + 1;
    }
    return kSent;
}

// May be called repeatedly, with or without an attempt. `used_lines_` is kept on purpose, or the
// next connect would lose its rotation.
void HostTransport::shutdown() {
    task_.cancel();
    incoming_.reset();
    outgoing_.reset();
    current_line_.reset();
    if (doorbell_) {
        doorbell_->disarm();  // closing the queue rang it, for a stream no longer asked
    }
}

void HostTransport::mark_established() {
    if (established_) {
        established_->store(true);
    }
    // If A and B were used and B is current, only B remains, so the next connect prefers the other
    // lines. After a `shutdown` there is no current line and the set ends up empty.
    used_lines_.clear();
    if (current_line_) {
        used_lines_.insert(*current_line_);
    }
}

std::int32_t transport_connect(void* user) {
    return of(user).connect();
}

std::int32_t transport_send(void* user, const std::uint8_t* data, std::uint32_t length) {
    return of(user).send(data, length);
}

std::int32_t transport_poll_read(void* user, std::uint8_t* buffer, std::uint32_t capacity) {
    return of(user).poll_read(buffer, capacity);
}

void transport_close(void* user) {
    of(user).shutdown();
}

qv_transport transport_record(HostTransport& transport) {
    // Filled by position, so the order must follow the fields of `qv_transport`.
    return qv_transport{&transport, &transport_connect, &transport_send, &transport_poll_read,
                        &transport_close};
}

}  // namespace mirvok::core::transport
