/*
 * Decides by the session's own message list whether a reminder's target is already loaded, which
 * settles when its reminders are completed.
 */
#include <algorithm>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/located/located_feature.hpp"

namespace mirvok::window {

void LocatedFeature::jump_to_message_seq(const ConversationKey& conversation, std::uint64_t seq) {
    if (seq == 0 || !is_open(conversation) ||
        reminder_locate_target == LocatedTarget{conversation, seq}) {
        return;
    }
    const session::MessageListView view =
        services_.session_model().conversation_messages(conversation);
    const bool loaded =
        std::ranges::any_of(view, [&](const ChatMessage& m) { return m.seq == seq; });
    if (!loaded) {
        // Stored before the context is opened, so that whatever the opening call does already
        // finds the target.
        reminder_locate_target = LocatedTarget{conversation, seq};
    }
    open_message_context(conversation, seq, false);
    if (loaded) {
        complete_reminders_for_message(conversation, seq);
    }
    services_.request_render();
}

}  // namespace mirvok::window
