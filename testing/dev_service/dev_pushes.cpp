// The development service's change pushes: a recall, an edit, a pin or a reaction tells the other
// members over their open real-time connections, and a deletion for oneself or a bot's answer to
// a callback the account's own connections, as the real service's commands do.
#include <algorithm>
#include <cstdio>
#include <set>

#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {
namespace {

// A command of the service: not kept in any history, numbered by `message_id`.
qv::testing::OutgoingMessage command_message(const std::string& from_uid,
                                             const std::string& channel_id,
                                             std::uint8_t channel_type, std::uint64_t message_id,
                                             const Json& payload) {
    qv::testing::OutgoingMessage command;
    command.from_uid = from_uid;
    command.channel_id = channel_id;
    command.channel_type = channel_type;
    command.message_id = message_id;
    command.message_seq = 0;
    command.not_persisted = true;
    // The JSON is serialised here, so a caller may build one payload and send it on many
    // connections under different ids.
    command.payload = payload.dump();
    return command;
}

}  // namespace

// Matches each delivery against each open connection, so the count is of pushes and not of
// deliveries: a message for an account with two open connections counts 2, one for an account with
// none counts 0 and is not queued for later.
std::size_t DevService::deliver(const std::vector<Delivery>& deliveries) {
    // The list of connections is taken once, before the loops, so all deliveries of a batch go to
    // the same set.
    const auto open = realtime_->open_connections();
    std::size_t delivered = 0;
    for (const Delivery& delivery : deliveries) {
        for (const auto& [to, to_uid] : open) {
            if (to_uid == delivery.to_uid) {
                realtime_->push_message(to, delivery.message);
                ++delivered;
            }
        }
    }
    return delivered;
}

// Two ids are in play: `message_id` is the changed message and travels as text in the payload,
// while the command itself is numbered from `next_push_id_`. Members without an open connection
// get nothing.
void DevService::push_change(const std::string& uid, const std::string& channel_id,
                             std::uint8_t channel_type, std::uint64_t message_id, const char* cmd) {
    const auto open = realtime_->open_connections();
    for (const std::string& member : world_.others_in(uid, channel_id, channel_type)) {
        for (const auto& [index, to_uid] : open) {
            if (to_uid != member) {
                continue;
            }
            // A person conversation is named by its other member, as the receiver names it.
            const std::string named = channel_type == kGroupChannel ? channel_id : uid;
            // The command is built anew for each connection, because each push takes a fresh id: a
            // member with two open connections receives the same change under two command ids. In
            // a one-to-one chat between a and b, a change by a reaches b with `channel_id` a in
            // both the command and its `param`.
            const qv::testing::OutgoingMessage command =
                command_message(uid, named, channel_type, ++next_push_id_,
                                Json{{"cmd", cmd},
                                     {"param", Json{{"channel_id", named},
                                                    {"channel_type", channel_type},
                                                    {"message_id", std::to_string(message_id)}}},
                                     {"type", 99}});
            realtime_->push_message(index, command);
            if (log_) {
                std::fprintf(stderr, "PUSH %s %u:%s to %s\n", cmd,
                             static_cast<unsigned>(channel_type), command.channel_id.c_str(),
                             member.c_str());
            }
        }
    }
}

// The receiver is the account that deleted, so `channel_id` goes out as that account names the
// conversation, without the renaming push_change does for a person conversation. All ids travel in
// one command; an empty list would still send one, with an empty `messages` array.
void DevService::push_deleted(const std::string& uid, const std::string& channel_id,
                              std::uint8_t channel_type, const std::vector<std::string>& ids) {
    // Built once before the loop, since the entries are the same for every connection; only the
    // command's own id differs.
    Json messages = Json::array();
    for (const std::string& id : ids) {
        messages.push_back(
            Json{{"channel_id", channel_id}, {"channel_type", channel_type}, {"message_id", id}});
    }
    for (const auto& [index, to_uid] : realtime_->open_connections()) {
        if (to_uid != uid) {
            continue;
        }
        const qv::testing::OutgoingMessage command = command_message(
            uid, channel_id, channel_type, ++next_push_id_,
            Json{{"cmd", "messageDeleted"}, {"param", Json{{"messages", messages}}}, {"type", 99}});
        realtime_->push_message(index, command);
        if (log_) {
            std::fprintf(stderr, "PUSH messageDeleted %u:%s to %s\n",
                         static_cast<unsigned>(channel_type), channel_id.c_str(), uid.c_str());
        }
    }
}

// The requester is the sender, the channel and the `uid` of the payload at once, so the command
// appears in the conversation with the requester. It reaches just the connections open at this
// moment; nothing here keeps it for an account that signs in later.
void DevService::push_friend_request(const std::string& from_uid, const std::string& to_uid) {
    for (const auto& [index, open_uid] : realtime_->open_connections()) {
        if (open_uid != to_uid) {
            continue;
        }
        const qv::testing::OutgoingMessage command = command_message(
            from_uid, from_uid, 1, ++next_push_id_,
            Json{{"cmd", "friendRequest"}, {"param", Json{{"uid", from_uid}}}, {"type", 99}});
        realtime_->push_message(index, command);
        if (log_) {
            std::fprintf(stderr, "PUSH friendRequest from %s to %s\n", from_uid.c_str(),
                         to_uid.c_str());
        }
    }
}

// Answers the members as they stand at the moment of the call, which makes the list fit for
// push_group_update's `to`. A caller that must also tell somebody a change takes out of the group
// needs to take the list before the change.
std::vector<std::string> DevService::group_audience(const std::string& uid,
                                                    const std::string& group_no) {
    // An account for which the world finds no such group gets an empty audience, so a push to it
    // reaches nobody.
    if (!world_.group(uid, group_no)) {
        return {};
    }
    std::vector<std::string> members = world_.others_in(uid, group_no, kGroupChannel);
    // The account itself is added because others_in answers the members besides it, and its other
    // connections are to be told too.
    members.push_back(uid);
    return members;
}

// Walks the connections and tests each against the set, so a connection is told at most once
// however the recipients were gathered. The payload goes out exactly as given, so the caller
// supplies `cmd`, `param` and `type`.
void DevService::push_command(const std::string& from_uid, const std::string& channel_id,
                              std::uint8_t channel_type, const std::set<std::string>& to,
                              const Json& command) {
    for (const auto& [index, open_uid] : realtime_->open_connections()) {
        if (!to.contains(open_uid)) {
            continue;
        }
        realtime_->push_message(
            index, command_message(from_uid, channel_id, channel_type, ++next_push_id_, command));
        if (log_) {
            // A command without `cmd` is logged with an empty name; the lookup needs `command` to
            // be a JSON object, as value() throws for other kinds.
            std::fprintf(stderr, "PUSH %s %u:%s to %s\n",
                         command.value("cmd", std::string()).c_str(),
                         static_cast<unsigned>(channel_type), channel_id.c_str(), open_uid.c_str());
        }
    }
}

// Turning the list into a set drops duplicates: an account named twice in `to` still gets one push
// for each open connection. The channel is named by `group_no` for every receiver, as a group has
// the same name from all sides.
void DevService::push_group_update(const std::vector<std::string>& to, const std::string& from_uid,
                                   const std::string& group_no, const char* cmd,
                                   const Json& param) {
    push_command(from_uid, group_no, kGroupChannel, std::set<std::string>(to.begin(), to.end()),
                 Json{{"cmd", cmd}, {"param", param}, {"type", 99}});
}

// The command goes to the connections of the account that pressed, in a channel named by that
// account itself. `callback_id` is what ties the answer to its request, so it has to be passed
// through unchanged.
void DevService::push_bot_answer(const std::string& uid, const BotCallback& answer) {
    for (const auto& [index, open_uid] : realtime_->open_connections()) {
        if (open_uid != uid) {
            continue;
        }
        const qv::testing::OutgoingMessage command = command_message(
            uid, uid, 1, ++next_push_id_,
            Json{{"cmd", "botCallbackAnswer"},
                 {"param", Json{{"callback_id", answer.callback_id}, {"text", answer.text}}},
                 {"type", 99}});
        realtime_->push_message(index, command);
        if (log_) {
            std::fprintf(stderr, "PUSH botCallbackAnswer to %s\n", uid.c_str());
        }
    }
}

}  // namespace mirvok::dev
