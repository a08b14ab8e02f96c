/*
 * Turns a worker event into an alert: `incoming_message` finds the message, `alert_target` tests
 * it against the session, and `play_sound_for_incoming_message` plays the sound and builds the
 * notice. The message and the key pass between them as pointers into the event, so they hold only
 * while that event lives. Choosing a sound file is a separate path that shares only `sound` with
 * the alerts.
 */
#include "mirvok-window/incoming_alert.hpp"

#include <algorithm>

#include "mirvok-window/message_sound_player.hpp"
#include "mirvok/data_directory.hpp"

namespace mirvok::window {
namespace {

using core::WorkerEvent;
using K = core::WorkerEventKind;

}  // namespace

const ChatMessage* incoming_message(const WorkerEvent& event) {
    if (event.kind() == K::MessageReceived) {
        return &core::as<WorkerEvent::MessageReceived>(event)->message;
    }
    if (event.kind() == K::PendingMessageConfirmed) {
        return &core::as<WorkerEvent::PendingMessageConfirmed>(event)->message;
    }
    return nullptr;
}

const ConversationKey* alert_target(session::SessionModel& session, const WorkerEvent& event) {
    const ChatMessage* message = incoming_message(event);
    // Until the account id is known, own messages cannot be told from others' messages, so nothing
    // alerts.
    if (message == nullptr || session.own_user_id.empty() ||
        message->sender == session.own_user_id || message->id.empty() ||
        is_notice_content_type(message->content_type)) {
        return nullptr;
    }
    const ConversationKey& conversation = message->conversation;
    if (conversation.kind != kPersonConversation && conversation.kind != kGroupConversation) {
        return nullptr;
    }
    // A seq of 0 passes the read test whatever the cursor, so the cursor is looked up only for
    // a sequenced message.
    if (message->seq != 0) {
        // With a cursor at 40, seq 40 counts as read and stays quiet, while 41 goes on to the next
        // tests.
        if (const auto cursor = session.read_cursors.find(conversation);
            cursor != session.read_cursors.end() && message->seq <= cursor->second) {
            return nullptr;
        }
    }
    const auto& rows = session.conversation_rows;
    // A conversation with no row yet is not treated as muted, so its first message can still
    // alert.
    if (const auto row = std::ranges::find(rows, conversation, &core::ConversationSummary::key);
        row != rows.end() && row->muted) {
        return nullptr;
    }
    // No index means nothing is held to compare with. Seq 0 is left out of the seq test because it
    // marks a message without a sequence and would not identify one.
    if (const session::MessageIndex* index = session.indexed_messages(conversation);
        index != nullptr && (index->ids.contains(message->id) ||
                             (message->seq != 0 && index->seqs.contains(message->seq)))) {
        return nullptr;
    }
    return &conversation;
}

// The prompt captures the parameter, not `services_`, because members are built in declaration
// order and `services_` comes after `sound_prompt`. The services object must outlive this one.
IncomingAlert::IncomingAlert(WindowServices& services, ConversationsFeature& conversations)
    : sound(MessageSound::load(mirvok::data_directory(), make_qt_sound_player())),
      sound_prompt(qt_file_prompt([&services] { return services.dialog_parent(); })),
      services_(services),
      conversations_(conversations) {}

std::optional<NewMessageNotice> IncomingAlert::play_sound_for_incoming_message(
    session::SessionModel& session, const WorkerEvent& event) {
    const ConversationKey* target = alert_target(session, event);
    if (target == nullptr) {
        return std::nullopt;
    }
    if (services_.in_foreground()) {
        if (!session.is_open(*target)) {
            sound.play_throttled(services_.steady_now());
        }
        return std::nullopt;
    }
    // The throttle affects only the sound; the notice below is returned for each alerting event.
    sound.play_throttled(services_.steady_now());
    // Built where it is returned: the strings are copied once, never moved through a temporary.
    return std::optional<NewMessageNotice>(std::in_place, target->channel_id, target->kind,
                                           session.own_user_id, conversations_.notification_token);
}

void IncomingAlert::choose_message_sound_file() {
    if (sound.choosing) {
        return;
    }
    // The check of the path captures nothing, so it touches no window state while it runs off the
    // UI thread. The last callback uses `this`, which is why `tasks_` goes along as its guard.
    start_setting_file_choice(
        tasks_, sound.choosing, sound_prompt,
        QString::fromUtf8(kSoundChooserTitle.data(),
                          static_cast<qsizetype>(kSoundChooserTitle.size())),
        std::string(kSoundChooserFailedText),
        [](const std::filesystem::path& path) -> expected<std::filesystem::path, std::string> {
            if (auto valid = validate_sound_file(path); !valid) {
                return unexpected(std::move(valid).error());
            }
            return path;
        },
        [this](std::optional<expected<std::filesystem::path, std::string>> outcome) {
            sound.apply_chosen_message_sound(std::move(outcome));
            services_.request_render();
        });
    services_.request_render();
}

}  // namespace mirvok::window
