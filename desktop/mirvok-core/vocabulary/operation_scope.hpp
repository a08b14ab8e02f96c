// `OperationScope`: the area a failed worker operation belongs to, one of a closed set of fixed
// lower-case labels that `WorkerEvent::OperationFailed` carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirvok::core {

// X(label, Name): every scope, in label order.
#define MIRVOK_OPERATION_SCOPES(X)                 \
    X("attachment", Attachment)                    \
    X("avatar", Avatar)                            \
    X("blacklist", Blacklist)                      \
    X("bot_click", BotClick)                       \
    X("bot_profile", BotProfile)                   \
    X("cache", Cache)                              \
    X("connect", Connect)                          \
    X("conversation_drafts", ConversationDrafts)   \
    X("conversation_remove", ConversationRemove)   \
    X("conversation_setting", ConversationSetting) \
    X("desktop_update", DesktopUpdate)             \
    X("devices", Devices)                          \
    X("directory", Directory)                      \
    X("directory_refresh", DirectoryRefresh)       \
    X("forward", Forward)                          \
    X("friend_invites", FriendInvites)             \
    X("friend_remark", FriendRemark)               \
    X("group_announcement", GroupAnnouncement)     \
    X("group_avatar", GroupAvatar)                 \
    X("group_invite", GroupInvite)                 \
    X("group_invite_submit", GroupInviteSubmit)    \
    X("group_manage", GroupManage)                 \
    X("group_members", GroupMembers)               \
    X("group_name", GroupName)                     \
    X("group_qr", GroupQr)                         \
    X("group_settings", GroupSettings)             \
    X("history", History)                          \
    X("history_clear", HistoryClear)               \
    X("im_connection", ImConnection)               \
    X("line_switch", LineSwitch)                   \
    X("local_message_search", LocalMessageSearch)  \
    X("login", Login)                              \
    X("logout", Logout)                            \
    X("message_change", MessageChange)             \
    X("message_delete", MessageDelete)             \
    X("message_pin", MessagePin)                   \
    X("message_reaction", MessageReaction)         \
    X("message_search", MessageSearch)             \
    X("outbox_cancel", OutboxCancel)               \
    X("pinned_messages", PinnedMessages)           \
    X("profile", Profile)                          \
    X("profile_name", ProfileName)                 \
    X("profile_qr", ProfileQr)                     \
    X("read", Read)                                \
    X("receipt_setting", ReceiptSetting)           \
    X("red_packet", RedPacket)                     \
    X("reminders", Reminders)                      \
    X("remove_friend", RemoveFriend)               \
    X("saved_groups", SavedGroups)                 \
    X("send", Send)                                \
    X("session", Session)                          \
    X("stream", Stream)                            \
    X("sync", Sync)

// Values follow list position: Attachment is 0, Avatar 1 and so on up to Sync at 52. A scope
// inserted in label order shifts the number of every later one, so a number means the same thing
// only within one build, while the label does not depend on position. One byte leaves room for 256
// scopes.
enum class OperationScope : std::uint8_t {
// Uses just the name of each pair; a name listed twice would fail to compile, since an enumerator
// cannot repeat.
#define MIRVOK_SCOPE_ENUMERATOR(label, name) name,
    MIRVOK_OPERATION_SCOPES(MIRVOK_SCOPE_ENUMERATOR)
#undef MIRVOK_SCOPE_ENUMERATOR
};

// Expands to 0 +1 +1 and so on, one term per entry, giving 53. Because the enumerators start at 0
// without gaps, this is one more than the last value, so an array of this size has a slot for each
// listed scope.
inline constexpr std::size_t kOperationScopeCount = 0
#define MIRVOK_SCOPE_COUNT(label, name) +1
    MIRVOK_OPERATION_SCOPES(MIRVOK_SCOPE_COUNT)
#undef MIRVOK_SCOPE_COUNT
    ;

// The scope's fixed label, as the window and the session state compare it.
constexpr std::string_view label(OperationScope scope) {
    // The cases come from the same list as the enumerators, so a new entry gets its label without
    // an edit here.
    switch (scope) {
// The text is a string literal, so the returned view stays valid for the whole run; GroupQr, for
// example, returns "group_qr".
#define MIRVOK_SCOPE_LABEL(text, name) \
    case OperationScope::name:         \
        return text;
        MIRVOK_OPERATION_SCOPES(MIRVOK_SCOPE_LABEL)
#undef MIRVOK_SCOPE_LABEL
    }
    // Reached only by a value outside the list, such as 53 cast to the enum; the result is then an
    // empty view.
    return {};
}

}  // namespace mirvok::core
