#include "mirvok-core/transport/io_pump.hpp"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <deque>
#include <optional>

namespace mirvok::core::transport {

namespace {

namespace asio = boost::asio;
using boost::system::error_code;

constexpr std::size_t kReaderLead = kFrameCapacity - 8;

// What differs between the kinds: how bytes are read and written, and how the connection is
// dropped. `Carriage` provides read(handler(bool ok, bool is_data)), the bytes of the last read,
// write(frame, handler(bool ok)) and drop().
template <class Carriage>
class Pump final : public IoPump, public std::enable_shared_from_this<Pump<Carriage>> {
  public:
    Pump(const Strand& strand, Carriage carriage, std::shared_ptr<EventQueue> events,
         std::shared_ptr<FrameQueue> frames, const TransportOptions& options,
         std::function<void()> ended)
        : strand_(strand),
          carriage_(std::move(carriage)),
          events_(std::move(events)),
          frames_(std::move(frames)),
          ended_(std::move(ended)),
          first_read_(strand),
          first_read_limit_(options.first_read_limit) {}

    void start() {
        if constexpr (requires { carriage_.gather(std::weak_ptr<void>()); }) {
            carriage_.gather(this->weak_from_this());
        }
        first_read_.expires_after(first_read_limit_);
        first_read_.async_wait([self = this->shared_from_this()](error_code error) {
            if (!error && !self->got_data_) {
                self->end();
            }
        });
        read();
        write_next();
    }

    void stop() override {
        ended_ = nullptr;
        drop();
    }

  private:
    // Runs `step` on the strand later, unless the pump went meanwhile.
    Wake wake(void (Pump::*step)()) {
        std::weak_ptr<Pump> weak = this->shared_from_this();
        return [strand = strand_, weak, step] {
            asio::post(strand, [weak, step] {
                if (const auto self = weak.lock(); self && !self->stopped_) {
                    ((*self).*step)();
                }
            });
        };
    }

    void read() {
        carriage_.read([self = this->shared_from_this()](bool ok, bool is_data) {
            if (self->stopped_) {
                return;
            }
            if (!ok) {
                self->end();
                return;
            }
            if (is_data) {
                self->got_data_ = true;
                self->first_read_.cancel();
                self->cut(self->carriage_.received());
            }
            self->forward();
        });
    }

    void cut(std::span<const std::uint8_t> bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kDataPiece) {
            const auto piece = bytes.subspan(at, std::min(kDataPiece, bytes.size() - at));
            unsent_.emplace_back(Data{{piece.begin(), piece.end()}});
        }
    }

    // Queues the pieces of the last read, then reads on. Each piece the library takes may make
    // it send an acknowledgement, one frame each: so data is held back while the queued events
    // and the frames not yet written reach kReaderLead, which keeps the rest of the frame queue
    // for the library's own sends.
    void forward() {
        while (!unsent_.empty()) {
            const std::size_t unwritten = frames_->size() + (write_busy_ ? 1 : 0);
            if (!events_->fits_below(kReaderLead, unwritten, wake(&Pump::resume_reader))) {
                reader_waiting_ = true;
                return;
            }
            switch (events_->push(unsent_.front(), wake(&Pump::resume_reader))) {
                case EventQueue::Status::done:
                    unsent_.pop_front();
                    break;
                case EventQueue::Status::waiting:
                    reader_waiting_ = true;
                    return;
                case EventQueue::Status::closed:
                    end();
                    return;
            }
        }
        read();
    }

    // A wake-up may be stale (the reader already went on): only a waiting reader resumes.
    void resume_reader() {
        if (reader_waiting_) {
            reader_waiting_ = false;
            forward();
        }
    }

    // Writes the next frame as soon as the previous one is out; a full event queue delays only
    // the reports of written frames, never the writing, so the writer keeps up with the
    // library's sends while the reader fills the queue.
    void write_next() {
        std::optional<Frame> frame;
        switch (frames_->take(frame, wake(&Pump::write_next))) {
            case FrameQueue::Status::done:
                break;
            case FrameQueue::Status::waiting:
                return;
            case FrameQueue::Status::closed:
                end();
                return;
        }
        writing_ = std::move(*frame);
        write_busy_ = true;
        if constexpr (requires { carriage_.hold(true); }) {
            // Frames already queued go out with this one, in one write.
            carriage_.hold(frames_->size() > 0);
        }
        resume_reader();  // one frame fewer waiting
        carriage_.write(writing_, [self = this->shared_from_this()](bool ok) {
            self->write_busy_ = false;
            if (self->stopped_) {
                return;
            }
            if (!ok) {
                self->end();
                return;
            }
            ++self->unreported_;
            self->report_sent();
            if (!self->stopped_) {
                self->resume_reader();
                self->write_next();
            }
        });
    }

    // Queues one SendDone per written frame, in order, as room allows.
    void report_sent() {
        while (unreported_ > 0 && !report_waiting_) {
            TransportEvent done = SendDone{};
            switch (events_->push(done, wake(&Pump::resume_reports))) {
                case EventQueue::Status::done:
                    --unreported_;
                    break;
                case EventQueue::Status::waiting:
                    report_waiting_ = true;
                    return;
                case EventQueue::Status::closed:
                    end();
                    return;
            }
        }
    }

    void resume_reports() {
        report_waiting_ = false;
        report_sent();
    }

    void end() {
        std::function<void()> ended = std::exchange(ended_, nullptr);
        drop();
        if (ended) {
            ended();
        }
    }

    void drop() {
        if (!stopped_) {
            stopped_ = true;
            first_read_.cancel();
            carriage_.drop();
        }
    }

    Strand strand_;
    Carriage carriage_;
    std::shared_ptr<EventQueue> events_;
    std::shared_ptr<FrameQueue> frames_;
    std::function<void()> ended_;
    asio::steady_timer first_read_;
    std::chrono::milliseconds first_read_limit_;
    std::deque<TransportEvent> unsent_;  // pieces of the last read not yet queued
    Frame writing_;
    std::size_t unreported_ = 0;  // frames written whose SendDone is not queued yet
    bool report_waiting_ = false;
    bool write_busy_ = false;
    bool reader_waiting_ = false;  // for room in the event queue, or for the writer
    bool got_data_ = false;
    bool stopped_ = false;
};

class TcpCarriage {
  public:
    explicit TcpCarriage(std::unique_ptr<TcpSocket> socket) : socket_(std::move(socket)) {}

    template <class Handler>
    void read(Handler handler) {
        socket_->async_read_some(asio::buffer(buffer_), [this, handler = std::move(handler)](
                                                            error_code error, std::size_t n) {
            received_ = n;
            handler(!error && n > 0, true);
        });
    }
    std::span<const std::uint8_t> received() const { return {buffer_.data(), received_}; }

    template <class Handler>
    void write(const Frame& frame, Handler handler) {
        asio::async_write(*socket_, asio::buffer(frame),
                          [handler = std::move(handler), size = frame.size()](
                              error_code error, std::size_t n) { handler(!error && n == size); });
    }

    void drop() {
        error_code ignored;
        socket_->shutdown(TcpSocket::shutdown_send, ignored);
        socket_->close(ignored);
    }

  private:
    std::unique_ptr<TcpSocket> socket_;
    std::array<std::uint8_t, kDataPiece> buffer_{};
    std::size_t received_ = 0;
};

// `Owner` holds the stream: a PlainWebSocket, or a SecureConnection with its TLS context.
template <class Owner>
class WebSocketCarriage {
  public:
    explicit WebSocketCarriage(std::unique_ptr<Owner> owner) : owner_(std::move(owner)) {}

    template <class Handler>
    void read(Handler handler) {
        buffer_.clear();
        stream().async_read(buffer_,
                            [this, handler = std::move(handler)](error_code error, std::size_t) {
                                if (error || stream().got_text()) {
                                    handler(false, false);
                                    return;
                                }
                                handler(true, buffer_.size() > 0);
                            });
    }
    std::span<const std::uint8_t> received() const {
        return {static_cast<const std::uint8_t*>(buffer_.data().data()), buffer_.size()};
    }

    template <class Handler>
    void write(const Frame& frame, Handler handler) {
        stream().async_write(
            asio::buffer(frame),
            [handler = std::move(handler)](error_code error, std::size_t) { handler(!error); });
    }

    void gather(std::weak_ptr<void> owner) { stream().next_layer().gather(std::move(owner)); }
    void hold(bool more_follow) { stream().next_layer().hold(more_follow); }

    // No close message of our own: the connection just goes.
    void drop() {
        error_code ignored;
        boost::beast::get_lowest_layer(stream()).close(ignored);
    }

  private:
    auto& stream() {
        if constexpr (std::is_same_v<Owner, SecureConnection>) {
            return owner_->stream;
        } else {
            return *owner_;
        }
    }

    std::unique_ptr<Owner> owner_;
    boost::beast::flat_buffer buffer_;
};

template <class Carriage, class Connection>
std::shared_ptr<IoPump> make_pump(const Strand& strand, Connection connection,
                                  std::shared_ptr<EventQueue> events,
                                  std::shared_ptr<FrameQueue> frames,
                                  const TransportOptions& options, std::function<void()> ended) {
    auto pump =
        std::make_shared<Pump<Carriage>>(strand, Carriage(std::move(connection)), std::move(events),
                                         std::move(frames), options, std::move(ended));
    pump->start();
    return pump;
}

}  // namespace

std::shared_ptr<IoPump> start_pump(const Strand& strand, LineConnection connection,
                                   std::shared_ptr<EventQueue> events,
                                   std::shared_ptr<FrameQueue> frames,
                                   const TransportOptions& options, std::function<void()> ended) {
    return std::visit(
        [&](auto& owned) -> std::shared_ptr<IoPump> {
            using Owned = typename std::decay_t<decltype(owned)>::element_type;
            if constexpr (std::is_same_v<Owned, TcpSocket>) {
                return make_pump<TcpCarriage>(strand, std::move(owned), std::move(events),
                                              std::move(frames), options, std::move(ended));
            } else {
                return make_pump<WebSocketCarriage<Owned>>(strand, std::move(owned),
                                                           std::move(events), std::move(frames),
                                                           options, std::move(ended));
            }
        },
        connection);
}

}  // namespace mirvok::core::transport
