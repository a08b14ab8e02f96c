/*
 * Turns user actions on contacts into JSON requests through `ApiClient` and maps the replies to
 * directory values or one error text. Reads that need friend data go through `sync_friends`, which
 * downloads the whole list again, so nothing is cached here and no state outlives a call. The
 * refresh reads entries and presence from those records and then appends the groups. Saving a
 * remark and building a card both look one friend up in a fresh list. Plain writes drop their
 * reply through `without_value`.
 */
#include "mirvok-core/directory/friends_contacts.hpp"

#include <fmt/core.h>

#include <utility>
#include <variant>

#include "mirvok-core/directory/json_requests.hpp"
#include "mirvok-core/http/group_path_segment.hpp"
#include "mirvok-core/payload/collection_steps.hpp"
#include "mirvok-core/payload/detail.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/preview.hpp"
#include "mirvok/url.hpp"

namespace mirvok::core {
namespace {

using payload::json_member;
using payload::json_member_or_null;
using payload::json_string_field;

// A person's id as one path segment, or `refusal` for a group key or a refused id.
expected<std::string, std::string> person_path_segment(const ConversationKey& key,
                                                       std::string_view refusal) {
    // The kind is tested first because a group key may hold a well-formed id that would otherwise
    // be sent as a user id.
    if (key.kind != kPersonConversation) {
        return unexpected(std::string(refusal));
    }
    return id_path_segment(key.channel_id, refusal);
}

}  // namespace

expected<DirectorySnapshot, std::string> refresh_directory(ApiClient& client,
                                                           const FriendSyncClock& now) {
    auto friends = sync_friends(client, now);
    if (!friends) {
        return unexpected(std::move(friends.error()));
    }
    // `read_directory_entries` turns a value that is not an array into an empty list, so without
    // this test a malformed reply would look like a user without friends.
    if (!friends->is_array()) {
        return unexpected(std::string(kDirectoryFormatText));
    }
    DirectorySnapshot snapshot;
    snapshot.entries = read_directory_entries(*friends, "uid", kPersonConversation);
    // Presence comes from the records already downloaded, so it matches the entries above and
    // costs no further request.
    payload::extend_presence_items(*friends, snapshot.presence,
                                   [](PresenceMap& presence, const JsonValue& record) {
                                       parse_contact_presence(presence, record);
                                   });
    auto groups = fetch_my_groups(client);
    if (!groups) {
        return unexpected(std::move(groups.error()));
    }
    // Appending after the friends keeps the order the snapshot promises: 3 friends and 2 groups
    // fill positions 0 to 2 and 3 to 4.
    for (DirectoryEntry& group : *groups) {
        snapshot.entries.push_back(std::move(group));
    }
    return snapshot;
}

expected<std::optional<FriendCandidate>, std::string> search_user(ApiClient& client,
                                                                  std::string_view keyword) {
    // Encoding keeps the keyword one query value: "a&b" is sent as "a%26b" and cannot start a
    // second parameter.
    auto reply = json_get(client, "user/search?keyword=" + form_urlencode(keyword));
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const JsonValue* data = json_member(*reply, "data");
    // The user's fields may sit in "data" or in the reply itself, while "exist" below is read from
    // the outer reply in both cases.
    const JsonValue& user = data != nullptr && data->is_object() ? *data : *reply;
    std::string uid = json_string_field(user, "uid");
    // {"exist":1,"data":{"uid":"u1"}} gives a candidate; "exist" as 0, "1" or 1.0, or an empty
    // uid, gives the empty optional, which callers must tell apart from an error.
    if (uid.empty() || !member_equals_integer(*reply, "exist", 1)) {
        return std::optional<FriendCandidate>();
    }
    return std::optional<FriendCandidate>(FriendCandidate{
        std::move(uid), json_string_field(user, "name"), json_string_field(user, "vercode")});
}

expected<void, std::string> apply_friend(ApiClient& client, const FriendCandidate& candidate,
                                         std::string_view remark) {
    // The code comes from the "vercode" that `search_user` read; a user found without one is
    // refused here, before a request is made.
    if (candidate.verification.empty()) {
        return unexpected(std::string(kCannotAddUserText));
    }
    JsonValue body = JsonValue::object();
    body["to_uid"] = candidate.uid;
    body["vercode"] = candidate.verification;
    body["remark"] = remark;
    return without_value(json_request(client, "friend/apply", body, kJsonPost));
}

expected<void, std::string> delete_friend(ApiClient& client, const ConversationKey& key) {
    auto segment = person_path_segment(key, kChooseFriendText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return without_value(
        json_request(client, "friends/" + *segment, JsonValue::object(), kJsonDelete));
}

namespace {

// Shared by the blacklist and the saved groups, which differ in path, id member and entry kind.
// Unreadable records are dropped one by one, but a reply that is not an array fails the call
// instead of passing as an empty list.
expected<std::vector<DirectoryEntry>, std::string> fetch_entry_list(ApiClient& client,
                                                                    std::string_view path,
                                                                    std::string_view id_member,
                                                                    std::uint8_t kind) {
    auto reply = json_get(client, path);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    if (!reply->is_array()) {
        return unexpected(std::string(kDirectoryFormatText));
    }
    return read_directory_entries(*reply, id_member, kind);
}

}  // namespace

expected<std::vector<DirectoryEntry>, std::string> fetch_blacklist(ApiClient& client) {
    return fetch_entry_list(client, "user/blacklists", "uid", kPersonConversation);
}

expected<std::vector<DirectoryEntry>, std::string> fetch_my_groups(ApiClient& client) {
    return fetch_entry_list(client, "group/my", "group_no", kGroupConversation);
}

expected<void, std::string> set_user_blacklisted(ApiClient& client, const ConversationKey& key,
                                                 bool add) {
    // Compares the id alone, whatever the kind, so the signed-in user's own id is refused before a
    // path is built.
    if (key.channel_id == client.uid()) {
        return unexpected(std::string(kChooseContactText));
    }
    auto segment = person_path_segment(key, kChooseContactText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    // Both directions share one path; the method decides, POST to block and DELETE to unblock.
    return without_value(json_request(client, "user/blacklist/" + *segment, JsonValue::object(),
                                      add ? kJsonPost : kJsonDelete));
}

// Works in two stages: the PUT stores the remark, then a new synchronisation reads the friend
// back. A failure of the PUT is returned as it is; later failures use texts that say the remark is
// already saved, so the caller does not take them for a lost change.
expected<DirectoryEntry, std::string> set_friend_remark(ApiClient& client,
                                                        const ConversationKey& key,
                                                        std::string_view remark) {
    if (key.kind != kPersonConversation || key.channel_id.empty()) {
        return unexpected(std::string(kChooseFriendText));
    }
    JsonValue body = JsonValue::object();
    body["uid"] = key.channel_id;
    body["remark"] = remark;
    if (auto saved = json_request(client, "friend/remark", body, kJsonPut); !saved) {
        return unexpected(std::move(saved.error()));
    }
    auto friends = sync_friends(client);
    // Covers a failed synchronisation and a result that is not an array; the reason is placed into
    // the "{}" of the text.
    if (!friends || !friends->is_array()) {
        return unexpected(fmt::format(fmt::runtime(kRemarkRefreshFailedText),
                                      friends ? kDirectoryFormatText : friends.error()));
    }
    auto entry = payload::find_entry_for_conversation(
        read_directory_entries(*friends, "uid", kPersonConversation), key,
        [](const DirectoryEntry& e) { return e.key; });
    // Reached when the save succeeded but the new list has no such friend, for instance because
    // the newest record is marked deleted.
    if (!entry) {
        return unexpected(std::string(kRemarkFriendMissingText));
    }
    return std::move(*entry);
}

expected<std::vector<FriendRequest>, std::string> fetch_friend_requests(ApiClient& client) {
    auto reply = json_get(client, "friend/apply?page_index=1&page_size=999");
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    if (!reply->is_array()) {
        return unexpected(std::string(kFriendRequestsFormatText));
    }
    std::vector<FriendRequest> requests;
    for (const JsonValue& record : *reply) {
        // A record that cannot be read is skipped, so the result may be shorter than the reply.
        if (auto request = read_friend_request(record)) {
            requests.push_back(std::move(*request));
        }
    }
    return requests;
}

expected<void, std::string> answer_friend_request(ApiClient& client, const FriendRequest& request,
                                                  bool accept) {
    // The two answers identify the request differently, so `to_uid` is checked on the refusing
    // path alone.
    if (accept) {
        JsonValue body = JsonValue::object();
        body["token"] = request.token;
        return without_value(json_request(client, "friend/sure", body, kJsonPost));
    }
    auto segment = id_path_segment(request.to_uid, kInvalidFriendRequestText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return without_value(
        json_request(client, "friend/refuse/" + *segment, JsonValue::object(), kJsonPut));
}

// Uses the "friend/apply" path of `apply_friend` with the id appended and DELETE as the method.
expected<void, std::string> delete_friend_request(ApiClient& client, std::string_view to_uid) {
    auto segment = id_path_segment(to_uid, kInvalidFriendRequestText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return without_value(
        json_request(client, "friend/apply/" + *segment, JsonValue::object(), kJsonDelete));
}

// Scans the raw records instead of directory entries, because the card needs their "vercode".
expected<ContactCardShare, std::string> build_contact_card(ApiClient& client,
                                                           const ConversationKey& key) {
    if (key.kind != kPersonConversation || key.channel_id.empty()) {
        return unexpected(std::string(kChooseFriendToShareText));
    }
    auto friends = sync_friends(client);
    if (!friends) {
        return unexpected(std::move(friends.error()));
    }
    // Points into `friends`, which therefore has to stay alive and unchanged until the card is
    // filled.
    const JsonValue* found = nullptr;
    if (friends->is_array()) {
        for (const JsonValue& record : *friends) {
            const JsonValue& uid = json_member_or_null(record, "uid");
            // An integer that `json_as_u64` cannot read leaves an empty optional, which does not
            // compare greater than 0, so that record is not hidden.
            const JsonValue& deleted = json_member_or_null(record, "is_deleted");
            // Here every positive mark hides the friend, not only the 1 the list readers skip.
            const bool gone = deleted.is_number_integer() && payload::json_as_u64(deleted) > 0u;
            if (uid.is_string() && uid.get_ref<const std::string&>() == key.channel_id && !gone) {
                found = &record;
                break;
            }
        }
    }
    if (found == nullptr) {
        return unexpected(std::string(kNoCardToShareText));
    }
    JsonValue card = JsonValue::object();
    card["type"] = 7;
    card["uid"] = key.channel_id;
    card["name"] = json_string_field(*found, "name");
    card["vercode"] = json_string_field(*found, "vercode");
    // The finished card goes through the message parser, so it is shared only if it reads back as
    // a contact card with a verification code.
    const auto detail = payload::parse_message_detail(card);
    const auto* contact =
        detail ? std::get_if<MessageDetail::ContactCard>(&detail->value) : nullptr;
    if (contact == nullptr || contact->verification.empty()) {
        return unexpected(std::string(kCardWithoutCodeText));
    }
    // Preview and payload are made from the same `card`, so the two cannot disagree.
    return ContactCardShare{payload::payload_preview_text(card), compact_json_text(card)};
}

}  // namespace mirvok::core
