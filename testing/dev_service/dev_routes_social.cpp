// The development service's routes of friends, the personal blacklist, groups and their members,
// pinned messages and reactions, answered from the world; and the table bot's callbacks.
#include <algorithm>
#include <cstdio>

#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {
namespace {

using testing::RestReply;

// The most reactions one sync returns, whatever limit the request asks for.
constexpr std::size_t kMaxReactionPage = 100;

// Turns the world's answer into a reply: its JSON with 200, or the status and message of its
// refusal. Changes without a result of their own go through change_reply instead.
RestReply answer_of(const Answer<Json>& answer) {
    return answer ? json_reply(200, *answer)
                  : error_reply(answer.error().status, answer.error().message);
}

// The message id a pin or a reaction names, as the core sends it: decimal text.
std::uint64_t message_id(const Json& body) {
    // A plain JSON number is taken as well as decimal text: 42 and "42" both give 42. Text that is
    // no number, or a missing key, gives 0, and the world is then asked about message 0.
    const auto it = body.find("message_id");
    if (it != body.end() && it->is_number_unsigned()) {
        return it->get<std::uint64_t>();
    }
    return parse_number(text(body, "message_id")).value_or(0);
}

}  // namespace

// Tests the routes in turn and gives nothing when none fits, so that answer_signed_in can go on to
// the invitations. The branches share one order: change the world first, push to the open
// connections only if it accepted, and then answer with the result of the change.
std::optional<RestReply> DevService::answer_social(const std::string& uid, const Route& at,
                                                   const Json& body) {
    const auto& parts = at.parts;
    // Friends and the personal blacklist.
    if (at.is("GET", {"friend", "apply"})) {
        return json_reply(200, world_.friend_requests(uid));
    }
    if (at.is("POST", {"friend", "apply"})) {
        const std::string to_uid = text(body, "to_uid");
        const Change applied =
            world_.apply_friend(uid, to_uid, text(body, "vercode"), text(body, "remark"));
        // A refused request is not pushed, so the other side hears only of requests that the world
        // has kept.
        if (applied) {
            push_friend_request(uid, to_uid);
        }
        return change_reply(applied);
    }
    if (at.is("POST", {"friend", "sure"})) {
        return change_reply(world_.accept_friend(uid, text(body, "token")));
    }
    if (at.is("PUT", {"friend", "refuse", "*"})) {
        return change_reply(world_.refuse_friend(uid, parts[2]));
    }
    if (at.is("DELETE", {"friend", "apply", "*"})) {
        return change_reply(world_.delete_friend_request(uid, parts[2]));
    }
    if (at.is("DELETE", {"friends", "*"})) {
        return change_reply(world_.unfriend(uid, parts[1]));
    }
    if (at.is("PUT", {"friend", "remark"})) {
        return change_reply(world_.set_remark(uid, text(body, "uid"), text(body, "remark")));
    }
    if (at.is("GET", {"user", "blacklists"})) {
        return json_reply(200, world_.blacklist(uid));
    }
    // One branch serves both directions: POST puts the uid on the list and DELETE takes it off.
    if (at.is("POST", {"user", "blacklist", "*"}) || at.is("DELETE", {"user", "blacklist", "*"})) {
        return change_reply(world_.set_blacklisted(uid, parts[2], at.method == "POST"));
    }

    // Groups.
    if (at.is("POST", {"group", "create"})) {
        return answer_of(world_.create_group(uid, text(body, "name"), texts(body, "members")));
    }
    // A change of the group itself tells its members "channelUpdate", a member leaving tells
    // them "memberUpdate"; both after the world took the change.
    const auto told = [&](const Change& change, const char* cmd, Json param) {
        // The audience is worked out here, after the change. A route whose change alters who
        // should hear of it has to collect the audience beforehand, as "exit" does.
        if (change) {
            push_group_update(group_audience(uid, parts[1]), uid, parts[1], cmd, param);
        }
        return change_reply(change);
    };
    // The size test keeps parts[1] from being read on a shorter path; the routes that call this
    // have at least two parts.
    const auto channel_update = [&] {
        return Json{{"channel_id", parts.size() > 1 ? parts[1] : ""},
                    {"channel_type", kGroupChannel}};
    };
    // A PUT with a notice and no name has already been taken by answer_group_notice. What arrives
    // here has a name, with or without a notice, or has neither.
    if (at.is("PUT", {"groups", "*"})) {
        std::optional<std::string> name;
        std::optional<std::string> notice;
        // A key that is absent leaves its optional unset, while one that is present with empty
        // text sets it to empty. The world can thus tell "not mentioned" from "set to nothing".
        if (body.contains("name")) {
            name = text(body, "name");
        }
        if (body.contains("notice")) {
            notice = text(body, "notice");
        }
        return told(world_.update_group(uid, parts[1], name, notice), "channelUpdate",
                    channel_update());
    }
    if (at.is("PUT", {"groups", "*", "setting"})) {
        // The same body goes to two places: the group's own settings and then the caller's
        // settings for the conversation. A refusal by the first ends the request before the second
        // is touched, and "channelUpdate" is pushed once, after both.
        if (auto changed = world_.group_setting(uid, parts[1], body); !changed) {
            return change_reply(changed);
        }
        return told(world_.set_conversation_setting(uid, parts[1], kGroupChannel, body),
                    "channelUpdate", channel_update());
    }
    // Only "1" as the last part mutes the group; any other value lifts the mute.
    if (at.is("POST", {"groups", "*", "forbidden", "*"})) {
        return told(world_.mute_group(uid, parts[1], parts[3] == "1"), "channelUpdate",
                    channel_update());
    }
    if (at.is("POST", {"groups", "*", "exit"})) {
        // The members as they were before the change are told.
        const std::vector<std::string> audience = group_audience(uid, parts[1]);
        const Change left = world_.leave_group(uid, parts[1]);
        if (left) {
            push_group_update(audience, uid, parts[1], "memberUpdate",
                              Json{{"group_no", parts[1]}, {"uid", uid}});
        }
        return change_reply(left);
    }
    if (at.is("DELETE", {"groups", "*", "disband"})) {
        return told(world_.disband_group(uid, parts[1]), "channelUpdate", channel_update());
    }
    if (at.is("GET", {"groups", "*", "blacklist"})) {
        return answer_of(world_.group_blacklist(uid, parts[1]));
    }
    // Pinned messages and reactions.
    const auto kind = chat_kind(number(body, "channel_type"));
    // Both values are read once for the routes below. kind is empty when the channel type is not
    // one that chat_kind takes, so each route has to test it before using *kind.
    const std::string channel_id = text(body, "channel_id");
    if (at.is("POST", {"message", "pinned", "sync"})) {
        return kind ? answer_of(world_.pins(uid, channel_id, *kind))
                    : error_reply(400, "请求格式错误");
    }
    if (at.is("POST", {"message", "pinned"})) {
        if (!kind) {
            return error_reply(400, "请求格式错误");
        }
        const Change pinned = world_.toggle_pin(uid, channel_id, *kind, message_id(body));
        // The push names the message and the kind of sync only. It goes out for pinning and
        // unpinning alike, since the route is a toggle.
        if (pinned) {
            push_change(uid, channel_id, *kind, message_id(body), "syncPinnedMessage");
        }
        return change_reply(pinned);
    }
    if (at.is("POST", {"reactions"})) {
        const std::string emoji = text(body, "emoji");
        // An empty emoji is refused here together with an unknown channel type, before the world
        // is asked.
        if (!kind || emoji.empty()) {
            return error_reply(400, "请求格式错误");
        }
        const Change toggled =
            world_.toggle_reaction(uid, channel_id, *kind, message_id(body), emoji);
        if (toggled) {
            push_change(uid, channel_id, *kind, message_id(body), "syncMessageReaction");
        }
        return change_reply(toggled);
    }
    if (at.is("POST", {"reaction", "sync"})) {
        // The limit is held between 1 and 100: a request for 0 gets 1, one for 500 gets 100, and
        // one that names none gets 100.
        return kind ? answer_of(
                          world_.reactions(uid, channel_id, *kind, number(body, "seq"),
                                           std::clamp<std::uint64_t>(number(body, "limit", 100), 1,
                                                                     kMaxReactionPage)))
                    : error_reply(400, "请求格式错误");
    }
    // A press is answered with its callback id; the bot's text follows over the real-time link.
    if (at.is("POST", {"bots", "callback"})) {
        const std::string button = text(body, "button_id");
        if (log_) {
            std::fprintf(stderr, "BOT CALLBACK %s %s\n", uid.c_str(), button.c_str());
        }
        // The press is logged before this test, so a refused one shows in the log too.
        if (!kind) {
            return error_reply(400, "请求格式错误");
        }
        // With a hold file configured, the answer waits for as long as that file exists, up to the
        // deadline; an empty path skips the wait.
        if (!bot_callback_hold_.empty()) {
            // Short of the client's five-second limit, so that the press is still answered.
            wait_while_file_exists(bot_callback_hold_,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(4));
        }
        const auto answer = world_.bot_callback(uid, channel_id, *kind, message_id(body), button);
        if (!answer) {
            return error_reply(answer.error().status, answer.error().message);
        }
        // The world's answer is used twice: its content is pushed to the caller's connections, and
        // its callback id goes into the reply.
        push_bot_answer(uid, *answer);
        return json_reply(200, Json{{"callback_id", answer->callback_id}});
    }
    return std::nullopt;
}

}  // namespace mirvok::dev
