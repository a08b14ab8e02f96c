/*
 * Translates a named command from the library into worker events. The callback copies the record's
 * strings; `im_command_events` finds the name in a table, parses the parameter as JSON and lets
 * the matching case append to one vector, which the callback then posts front to back. Some
 * commands take their conversation from the parameter, others from the channel the record arrived
 * in. Fields that are missing or of the wrong type suppress the event that needs them or select a
 * less specific one; no error is reported.
 */
#include "mirvok-core/realtime/im_commands.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok-core/text_boundary.hpp"
#include "mirvok/json_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {

namespace {

using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;
using Events = std::vector<std::unique_ptr<WorkerEvent>>;

constexpr std::size_t kCallbackIdBytes = 26;
constexpr std::size_t kCallbackTextChars = 200;

enum class Command : std::uint8_t {
    FriendRequest,
    FriendAccept,
    FriendDeleted,
    SyncReminders,
    SyncConversationExtra,
    ChannelUpdate,
    MessageRevoke,
    SyncMessageExtra,
    SyncMessageReaction,
    SyncPinnedMessage,
    PinnedMessageSync,
    ConversationDeleted,
    MessageDeleted,
    UnreadClear,
    MemberUpdate,
    UserAvatarUpdate,
    GroupAvatarUpdate,
    BotCallbackAnswer,
};

// The size is written out: with fewer than 18 rows the rest would be an empty name paired with the
// first enumerator, so an empty command would read as `FriendRequest`.
constexpr std::array<std::pair<std::string_view, Command>, 18> kCommands{{
    {"friendRequest", Command::FriendRequest},
    {"friendAccept", Command::FriendAccept},
    {"friendDeleted", Command::FriendDeleted},
    {"syncReminders", Command::SyncReminders},
    {"syncConversationExtra", Command::SyncConversationExtra},
    {"channelUpdate", Command::ChannelUpdate},
    {"messageRevoke", Command::MessageRevoke},
    {"syncMessageExtra", Command::SyncMessageExtra},
    {"syncMessageReaction", Command::SyncMessageReaction},
    {"syncPinnedMessage", Command::SyncPinnedMessage},
    {"pinnedMessageSync", Command::PinnedMessageSync},
    {"conversationDeleted", Command::ConversationDeleted},
    {"messageDeleted", Command::MessageDeleted},
    {"unreadClear", Command::UnreadClear},
    {"memberUpdate", Command::MemberUpdate},
    {"userAvatarUpdate", Command::UserAvatarUpdate},
    {"groupAvatarUpdate", Command::GroupAvatarUpdate},
    {"botCallbackAnswer", Command::BotCallbackAnswer},
}};

std::optional<Command> command_named(std::string_view name) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    return found == kCommands.end() ? std::nullopt : std::optional<Command>(found->second);
}

template <class Event, class... Args>
void add(Events& events, Args&&... args) {
    events.push_back(std::make_unique<Event>(std::forward<Args>(args)...));
}

// Absent, not a string and empty all come back as nothing, so callers need one check before using
// the text as an id.
std::optional<std::string> non_empty_text(const JsonValue& object, std::string_view key) {
    const auto text = json_as_string(json_member_or_null(object, key));
    return text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt;
}

// The range is tested on the full 64-bit value before narrowing; cast first, 257 would turn into 1
// and pass.
std::optional<std::uint8_t> kind_field(const JsonValue& object, std::string_view key) {
    const auto kind = json_as_u64(json_member_or_null(object, key));
    return kind == 1u || kind == 2u ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*kind))
                                    : std::nullopt;
}

// "channel_id" as non-empty text and "channel_type" as a kind.
std::optional<ConversationKey> named_conversation(const JsonValue& object) {
    auto id = non_empty_text(object, "channel_id");
    const auto kind = kind_field(object, "channel_type");
    if (!id || !kind) {
        return std::nullopt;
    }
    return ConversationKey{std::move(*id), *kind};
}

// An optional "+" and digits only, within 64 bits.
std::optional<std::uint64_t> decimal_u64(std::string_view text) {
    // `from_chars` takes no "+", so one is removed here: "+15" gives 15, while "++15", "-1", "12a"
    // and a bare "+" fail the digit check below.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow shows up only here: 18446744073709551616, one past the 64-bit maximum, passes the
    // digit check but leaves an error code.
    return error == std::errc() && end == text.data() + text.size()
               ? std::optional<std::uint64_t>(value)
               : std::nullopt;
}

// Takes the version as a number or as decimal text, so 7 and "7" both give `AvatarVersionChanged`
// with 7. Zero, absent and unreadable versions, such as "v7", give `AvatarChanged`, which carries
// only the subject.
void avatar_event_from_version(Events& events, ConversationKey subject, const JsonValue& version) {
    std::optional<std::uint64_t> number = json_as_u64(version);
    if (const auto text = json_as_string(version)) {
        number = decimal_u64(*text);
    }
    if (number && *number != 0) {
        add<WorkerEvent::AvatarVersionChanged>(events, std::move(subject), *number);
    } else {
        add<WorkerEvent::AvatarChanged>(events, std::move(subject));
    }
}

void avatar_update(Events& events, const JsonValue& parameter, std::string_view id_key,
                   std::uint8_t kind) {
    if (auto id = non_empty_text(parameter, id_key)) {
        avatar_event_from_version(events, ConversationKey{std::move(*id), kind},
                                  json_member_or_null(parameter, "avatar_version"));
    }
}

void channel_update(Events& events, const JsonValue& parameter) {
    // Added before the parameter is read, so a command with a broken parameter still yields this
    // event.
    add<WorkerEvent::ChannelUpdated>(events);
    if (json_as_u64(json_member_or_null(parameter, "channel_type")) != 2u) {
        return;
    }
    if (auto id = non_empty_text(parameter, "channel_id")) {
        add<WorkerEvent::GroupProfileChanged>(events,
                                              ConversationKey{std::move(*id), kGroupConversation});
    }
}

// For elements (A, 1), (B, 2), (A, 3) this adds two events: A with ids 1 and 3, then B with 2. An
// id listed twice is kept twice.
void messages_deleted(Events& events, const JsonValue& parameter) {
    const JsonValue& messages = json_member_or_null(parameter, "messages");
    if (!messages.is_array()) {
        return;
    }
    // Conversations in the order they first appear, each with its ids in array order.
    std::vector<std::pair<ConversationKey, std::vector<std::string>>> groups;
    for (const JsonValue& element : messages) {
        auto conversation = named_conversation(element);
        auto id = non_empty_text(element, "message_id");
        // One unusable element is skipped; the others still count.
        if (!conversation || !id) {
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == *conversation; });
        if (group == groups.end()) {
            // `emplace` may move the storage, so `group` is taken anew from its result.
            group =
                groups.emplace(groups.end(), std::move(*conversation), std::vector<std::string>{});
        }
        group->second.push_back(std::move(*id));
    }
    for (auto& [conversation, ids] : groups) {
        add<WorkerEvent::MessagesDeleted>(events, std::move(conversation), std::move(ids));
    }
}

// Adds up to two events, the history one ahead of the read state. Both need a conversation and a
// numeric `unread`, even when a snapshot is then used in its place.
void unread_clear(Events& events, const JsonValue& parameter) {
    const auto conversation = named_conversation(parameter);
    const auto unread = json_as_u64(json_member_or_null(parameter, "unread"));
    if (!conversation || !unread) {
        return;
    }
    // Compared as JSON, so only a literal true counts, not 1 or "true". With a usable through seq
    // the event carries it; otherwise it names just the conversation.
    if (json_member_or_null(parameter, "history_cleared") == JsonValue(true)) {
        if (const auto through = payload::json_cleared_through_seq(parameter)) {
            add<WorkerEvent::HistoryCleared>(events, *conversation, *through);
        } else {
            add<WorkerEvent::HistoryStateChanged>(events, *conversation);
        }
    }
    // A snapshot takes precedence over the bare `unread` number, which is passed on when none can
    // be built from the parameter.
    if (const auto snapshot = payload::unread_snapshot_from_json(parameter)) {
        add<WorkerEvent::UnreadSnapshotApplied>(events, *conversation, *snapshot);
    } else {
        add<WorkerEvent::ReadCursorUpdated>(events, *conversation, *unread);
    }
}

void member_update(Events& events, const JsonValue& parameter) {
    auto group_no = non_empty_text(parameter, "group_no");
    if (!group_no) {
        return;
    }
    ConversationKey group{std::move(*group_no), kGroupConversation};
    const auto uid = json_as_string(json_member_or_null(parameter, "uid"));
    const auto until = json_as_u64(json_member_or_null(parameter, "forbidden_expir_time"));
    // Any number passes, 0 included, since the test is for presence. `group` is copied here
    // because the event below, added in either case, moves it away.
    if (uid && until) {
        add<WorkerEvent::GroupMemberMuted>(events, group, std::string(*uid), *until);
    }
    add<WorkerEvent::GroupMemberStateChanged>(events, std::move(group));
}

void bot_callback_answer(Events& events, const JsonValue& parameter) {
    const auto id = json_as_string(json_member_or_null(parameter, "callback_id"));
    const auto text = json_as_string(json_member_or_null(parameter, "text"));
    // The presence tests come before the dereferences they guard. The id must be exactly 26 bytes;
    // the text may be empty and its limit goes by characters, so 200 three-byte characters, 600
    // bytes, still pass.
    if (!id || id->size() != kCallbackIdBytes || !text || utf8::count(*text) > kCallbackTextChars) {
        return;
    }
    add<WorkerEvent::BotAnswerText>(events, std::string(*id), std::string(*text));
}

// The conversation the command came in, when it names one.
std::optional<ConversationKey> record_conversation(const ConversationKey& conversation) {
    // The record's channel type is a byte not checked before this, so kinds other than person and
    // group are turned away along with an empty id.
    if (conversation.channel_id.empty() ||
        (conversation.kind != kPersonConversation && conversation.kind != kGroupConversation)) {
        return std::nullopt;
    }
    return conversation;
}

template <class Event>
void for_record_conversation(Events& events, const ConversationKey& conversation) {
    if (auto key = record_conversation(conversation)) {
        add<Event>(events, std::move(*key));
    }
}

}  // namespace

// Touches no client or context, so it can be run on plain strings. Events come back in posting
// order, and an empty vector means there is nothing to post.
Events im_command_events(std::string_view name, std::string_view parameter_text,
                         const ConversationKey& conversation) {
    Events events;
    const auto command = command_named(name);
    if (!command) {
        return events;
    }
    // A parameter that does not parse reads as null, in which no field is found.
    JsonValue parameter;
    if (auto parsed = parse_json_bytes(std::span(
            reinterpret_cast<const std::uint8_t*>(parameter_text.data()), parameter_text.size()))) {
        parameter = std::move(*parsed);
    }
    // Cases that do not look at the parameter still add their event when it failed to parse.
    // Having no `default` lets the compiler warn when a new enumerator lacks a case.
    switch (*command) {
        case Command::FriendRequest:
            add<WorkerEvent::FriendRequestReceived>(events);
            break;
        case Command::FriendAccept:
        case Command::FriendDeleted:
            add<WorkerEvent::DirectoryChanged>(events);
            break;
        case Command::SyncReminders:
            add<WorkerEvent::RemindersChanged>(events);
            break;
        case Command::SyncConversationExtra:
            add<WorkerEvent::ConversationSyncRequested>(events);
            break;
        case Command::ChannelUpdate:
            channel_update(events, parameter);
            break;
        // These two and the reaction and pinned-message commands ignore the parameter and take the
        // record's channel; without a usable one they add nothing.
        case Command::MessageRevoke:
        case Command::SyncMessageExtra:
            for_record_conversation<WorkerEvent::ConversationRefreshHint>(events, conversation);
            break;
        case Command::SyncMessageReaction:
            for_record_conversation<WorkerEvent::ReactionsSyncRequested>(events, conversation);
            break;
        case Command::SyncPinnedMessage:
        case Command::PinnedMessageSync:
            for_record_conversation<WorkerEvent::PinnedMessagesSyncRequested>(events, conversation);
            break;
        case Command::ConversationDeleted:
            if (auto key = named_conversation(parameter)) {
                add<WorkerEvent::ConversationRemoved>(events, std::move(*key));
            }
            break;
        case Command::MessageDeleted:
            messages_deleted(events, parameter);
            break;
        case Command::UnreadClear:
            unread_clear(events, parameter);
            break;
        case Command::MemberUpdate:
            member_update(events, parameter);
            break;
        // The two avatar commands differ in the field that holds the id and in the kind, which is
        // fixed here and not read from the parameter.
        case Command::UserAvatarUpdate:
            avatar_update(events, parameter, "uid", kPersonConversation);
            break;
        case Command::GroupAvatarUpdate:
            avatar_update(events, parameter, "group_no", kGroupConversation);
            break;
        case Command::BotCallbackAnswer:
            bot_callback_answer(events, parameter);
            break;
    }
    return events;
}

void im_on_command(const qv_cmd_message* command, void* context) noexcept {
    if (command == nullptr) {
        return;
    }
    const ConversationKey conversation{string_from_c_string(command->channel_id),
                                       command->channel_type};
    auto events = im_command_events(string_from_c_string(command->cmd),
                                    string_from_c_string(command->param), conversation);
    // The cast holds because `create_from` registers this callback with an `ImCallbackContext`
    // pointer as its user data. Posting starts only after the whole vector is built.
    auto& target = *static_cast<ImCallbackContext*>(context);
    for (auto& event : events) {
        target.post(std::move(event));
    }
}

}  // namespace mirvok::core
