/*
 * Carries update events from the download thread to the window through a bounded channel and a
 * queued wake-up. After an event is sent, the sink's wake function posts a drain to the listener,
 * which empties the channel on its own thread and hands each event to the window. The two sides
 * share the channel and a WakeTarget, whose mutex guards the pointer to the listener. Ending
 * clears that pointer before the receiver is dropped and the listener is scheduled for deletion.
 * The progress text and percentage are worked out here too.
 */
#include "mirvok-window/desktop_installer/update_download.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <memory>
#include <mutex>

#include "mirvok-window/chat_window.hpp"

namespace mirvok::window {
namespace {

constexpr std::size_t kUpdateQueueCapacity = 4;

// 1572864 bytes give "1.5", and anything up to 52428 bytes prints as "0.0". The largest 64-bit
// count needs 16 characters, so the buffer cannot cut the text short.
std::string mebibytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
    return text;
}

class UpdateListener;

// What the download thread wakes: the listener while it lives, nothing after. The thread may
// outlive the listener and the window; a post happens only under the lock, to a live object,
// and Qt drops posts to an object once it is deleted.
struct WakeTarget {
    std::mutex mutex;
    UpdateListener* listener = nullptr;
    // Defined below UpdateListener, because its body calls drain() and needs the complete type.
    void wake();
    void clear() {
        const std::lock_guard lock(mutex);
        listener = nullptr;
    }
};

class UpdateListener final : public QObject {
  public:
    UpdateListener(ChatWindow& window, core::Receiver<core::UpdateDownloadEvent> receiver,
                   std::string user_id, core::UpdateInfo offer, std::shared_ptr<WakeTarget> target)
        // A child of the application, so that it goes with it even if it never ends itself.
        : QObject(QCoreApplication::instance()),
          window_(&window),
          receiver_(std::move(receiver)),
          user_id_(std::move(user_id)),
          offer_(std::move(offer)),
          target_(std::move(target)) {
        target_->listener = this;
    }
    ~UpdateListener() override { target_->clear(); }

    void drain() {
        // One drain may take several events, so a later queued drain can find the channel empty
        // and just return. A drain posted before end() may still run ahead of the deferred
        // deletion; the reset receiver then stops it here.
        while (receiver_) {
            auto next = receiver_->try_receive();
            if (!next) {
                if (next.error() != core::ReceiveError::Empty) {
                    end();
                }
                return;
            }
            if (!window_) {
                end();  // the message goes, an installer file with it
                return;
            }
            // Read before std::move hands the event over, so the test does not depend on a
            // moved-from object.
            const bool final = std::holds_alternative<core::UpdateFinished>(*next);
            const bool go_on =
                window_->apply_update_download_message(std::move(*next), user_id_, offer_);
            if (final || !go_on) {
                end();
                return;
            }
        }
    }

    void end() {
        // Clearing comes first: it waits for a wake() in progress and keeps later ones from
        // posting here. The deletion is deferred because drain() calls this and is still running
        // on the object.
        target_->clear();
        receiver_.reset();
        deleteLater();
    }

  private:
    QPointer<ChatWindow> window_;
    std::optional<core::Receiver<core::UpdateDownloadEvent>> receiver_;
    std::string user_id_;
    core::UpdateInfo offer_;
    std::shared_ptr<WakeTarget> target_;
};

void WakeTarget::wake() {
    const std::lock_guard lock(mutex);
    if (listener != nullptr) {
        // The queued connection runs drain() from the event loop of the listener's thread; a
        // direct call would run it on the download thread. Holding the lock across the post keeps
        // the destructor, which needs the same mutex, from finishing in between.
        QMetaObject::invokeMethod(
            listener, [l = listener] { l->drain(); }, Qt::QueuedConnection);
    }
}

}  // namespace

std::string update_download_text(std::uint64_t received, std::optional<std::uint64_t> total) {
    std::string text = "正在下载 · " + mebibytes(received);
    if (total) {
        text += " / " + mebibytes(*total);
    }
    return text + " MB";
}

std::optional<float> update_download_percentage(std::uint64_t received,
                                                std::optional<std::uint64_t> total) {
    if (!total || *total == 0) {
        return std::nullopt;
    }
    // Doubles keep the product from overflowing 64 bits; 20 of 80 bytes gives 25.
    return static_cast<float>(static_cast<double>(received) * 100.0 / static_cast<double>(*total));
}

UpdateListenerStart listen_for_update_download(ChatWindow& window, std::string user_id,
                                               core::UpdateInfo offer) {
    auto [sender, receiver] = core::make_channel<core::UpdateDownloadEvent>(kUpdateQueueCapacity);
    auto target = std::make_shared<WakeTarget>();
    auto* listener = new UpdateListener(window, std::move(receiver), std::move(user_id),
                                        std::move(offer), target);
    // The sink holds the target and not the listener, so a late wake finds a null pointer and does
    // nothing. The second function holds a QPointer, so calling it after the listener is deleted
    // has no effect either.
    return {core::UpdateDownloadSink{std::move(sender), [target] { target->wake(); }},
            [listener = QPointer<UpdateListener>(listener)] {
                if (listener) {
                    listener->end();
                }
            }};
}

}  // namespace mirvok::window
