/*
 * Carries one attempt from the race of its candidate lines, through a single winner, to teardown.
 * Control passes from start() through race() and attempt_finished() to win(), which hands both
 * queues to the pump. Failure, the pump's end, the watchdog and cancellation all lead to end().
 * The members have no lock and rely on everything after construction running on the strand.
 * Pending callbacks keep the task alive, while the starter's handle holds it only weakly.
 */
#include "mirvok-core/transport/run_io_loop.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "mirvok-core/transport/connect_line.hpp"
#include "mirvok-core/transport/io_pump.hpp"

namespace mirvok::core::transport {

namespace asio = boost::asio;

class IoTask : public std::enable_shared_from_this<IoTask> {
  public:
    IoTask(asio::io_context& runtime, std::vector<TransportLine> candidates,
           Sender<TransportEvent> events, Receiver<Frame> frames,
           std::shared_ptr<const std::atomic<bool>> established, const TransportOptions& options)
        : strand_(asio::make_strand(runtime)),
          candidates_(std::move(candidates)),
          events_(std::move(events)),
          frames_(std::move(frames)),
          established_(std::move(established)),
          options_(options),
          watchdog_(strand_) {}

    const Strand& strand() const { return strand_; }

    void start() { race(candidates_); }

    void end() {
        if (ended_) {
            return;
        }
        // Set before the teardown, so an attempt reporting later returns before it indexes the
        // cleared list.
        ended_ = true;
        for (auto& attempt : attempts_) {
            if (attempt) {
                attempt->cancel();
            }
        }
        attempts_.clear();
        watchdog_.cancel();
        // The pump's callback owns this task and the task owns the pump: stop() clears the
        // callback, which breaks that cycle.
        if (pump_) {
            pump_->stop();
            pump_.reset();
        }
        events_.reset();
        frames_.reset();
    }

  private:
    void race(const std::vector<TransportLine>& lines) {
        attempts_.clear();
        racing_ = lines.size();
        if (racing_ == 0) {
            end();
            return;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The callback must not run before connect_line returns, because attempt_finished
            // indexes the slot this push_back creates.
            attempts_.push_back(
                connect_line(strand_, lines[i], i, options_,
                             [self = shared_from_this(), i](std::optional<ConnectedLine> won) {
                                 self->attempt_finished(i, std::move(won));
                             }));
        }
    }

    void attempt_finished(std::size_t index, std::optional<ConnectedLine> won) {
        if (ended_) {
            return;
        }
        // Emptying the slot first makes win() cancel only the other attempts. With three lines,
        // two failures take racing_ from 3 to 1 and the race goes on; a third failure makes it 0
        // and ends the task.
        attempts_[index].reset();
        --racing_;
        if (won) {
            win(std::move(*won));
        } else if (racing_ == 0) {
            end();
        }
    }

    void win(ConnectedLine won) {
        for (auto& attempt : attempts_) {
            if (attempt) {
                attempt->cancel();
            }
        }
        attempts_.clear();
        // Queued before the pump starts, so it precedes every Data event.
        TransportEvent connected = Connected{won.line};
        // The queue is new, so only a closed queue refuses this.
        if (events_->push(connected) != EventQueue::Status::done) {
            end();
            return;
        }
        pump_ = start_pump(strand_, std::move(won.connection), events_.queue(), frames_.queue(),
                           options_, [self = shared_from_this()] { self->end(); });
        watchdog_.expires_after(options_.session_limit);
        // Cancelling the timer completes this wait with an error, so the flag is read only on a
        // real expiry.
        watchdog_.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (!error && !self->established_->load()) {
                self->end();
            }
        });
    }

    Strand strand_;
    std::vector<TransportLine> candidates_;
    Sender<TransportEvent> events_;
    Receiver<Frame> frames_;
    std::shared_ptr<const std::atomic<bool>> established_;
    TransportOptions options_;
    asio::steady_timer watchdog_;
    std::vector<std::shared_ptr<LineAttempt>> attempts_;
    std::size_t racing_ = 0;
    std::shared_ptr<IoPump> pump_;
    bool ended_ = false;
};

void TaskHandle::cancel() {
    // The exchange empties the handle, so a second cancel does nothing; nor does one after the
    // task is gone.
    if (const auto task = std::exchange(task_, {}).lock()) {
        asio::post(task->strand(), [task] { task->end(); });
    }
}

TaskHandle run_io_loop(asio::io_context& runtime, std::vector<TransportLine> candidates,
                       Sender<TransportEvent> events, Receiver<Frame> frames,
                       std::shared_ptr<const std::atomic<bool>> established,
                       const TransportOptions& options) {
    auto task = std::make_shared<IoTask>(runtime, std::move(candidates), std::move(events),
                                         std::move(frames), std::move(established), options);
    // Until it runs, this posted handler is the task's only owner.
    asio::post(task->strand(), [task] { task->start(); });
    return TaskHandle(task);
}

}  // namespace mirvok::core::transport
