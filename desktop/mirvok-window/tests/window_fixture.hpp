// A main window with its record on a fake worker, the events and helpers the window tests share.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/main_window.hpp"
#include "testing/fake_worker.hpp"
#include "testing/ui_loop.hpp"

namespace mirvok::window::test {

using core::WorkerEvent;
using core::WorkerRequest;
using K = core::WorkerRequestKind;

inline const ConversationKey kPeer{"peer-chat", kPersonConversation};
inline const ConversationKey kGroup{"group-chat", kGroupConversation};
inline constexpr const char* kMe = "me-user";
inline constexpr const char* kOther = "other-user";

inline constexpr std::chrono::milliseconds kNoTick = std::chrono::hours(1);

struct WindowFixture {
    std::shared_ptr<testing::FakeWorkerFactory> fake =
        std::make_shared<testing::FakeWorkerFactory>();
    SharedWorkerFactory factory =
        std::make_shared<const WorkerFactory>([fake = fake] { return (*fake)(); });
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    bool restoring_byte = false;

    // The first record, on the fake's next worker. Its ticks wait an hour: a test slowed by a
    // loaded machine would otherwise count the status tick's connectivity check among the
    // requests it checks (the tick tests set their own intervals).
    ChatWindow& open(bool restoring = false) {
        window->install_chat(std::make_unique<ChatWindow>(*window, factory, restoring,
                                                          TickIntervals{kNoTick, kNoTick}));
        return *window->chat();
    }
    ChatWindow& chat() { return *window->chat(); }
    testing::FakeWorkerRecord& worker() { return fake->last(); }

    void apply(core::EventPtr event) {
        chat().apply_session_event(std::move(event), restoring_byte);
    }

    // Signed in as kMe with the conversations listed in this order.
    void sign_in(std::vector<ConversationKey> listed = {}) {
        chat().session.own_user_id = kMe;
        for (ConversationKey& key : listed) {
            core::ConversationSummary row;
            row.key = std::move(key);
            chat().session.conversation_rows.push_back(std::move(row));
        }
    }
};

inline ChatMessage message(const ConversationKey& conversation, std::string sender,
                           std::uint64_t seq) {
    ChatMessage m;
    m.conversation = conversation;
    m.sender = std::move(sender);
    m.seq = seq;
    m.id = "m" + std::to_string(seq);
    m.text = "text " + std::to_string(seq);
    m.content_type = 1;
    m.sent_at = 1'700'000'000 + static_cast<std::int64_t>(seq);
    return m;
}

inline core::EventPtr received(const ConversationKey& conversation, std::string sender,
                               std::uint64_t seq) {
    return std::make_unique<WorkerEvent::MessageReceived>(
        message(conversation, std::move(sender), seq));
}

// The worker's report of the line's state (a `QV_STATE_*` number).
inline core::EventPtr connection(std::int32_t state) {
    return std::make_unique<WorkerEvent::ConnectionState>(state);
}

// Runs the UI loop until `done` holds or twenty seconds pass; answers `done`. The deadline is
// for a loaded two-core machine, where a background step can take seconds: a check that
// something did not happen turns the loop briefly (`run_briefly`) instead.
inline bool run_until(const std::function<bool()>& done) {
    return testing::turn_ui_loop_until(done, std::chrono::seconds(20));
}

// A few turns of the UI loop, for checks that something did not happen.
// The texts of the "Bot 回复" dialogs open over `window`, oldest first.
inline QStringList bot_reply_texts(const QWidget& window) {
    QStringList texts;
    for (const QDialog* dialog : window.findChildren<QDialog*>(QStringLiteral("message-dialog"),
                                                               Qt::FindDirectChildrenOnly)) {
        if (dialog->windowTitle() == QStringLiteral("Bot 回复")) {
            texts << dialog->findChild<QLabel*>(QStringLiteral("message-dialog-text"))->text();
        }
    }
    return texts;
}

inline void run_briefly() {
    testing::turn_ui_loop_until([] { return false; }, std::chrono::milliseconds(100));
}

// A time zone for the test's span, restored after it; "CST-8" needs no zone files.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

}  // namespace mirvok::window::test
