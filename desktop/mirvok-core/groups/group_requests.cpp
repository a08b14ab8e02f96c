/*
 * Reads and changes groups through the JSON request helpers, turning a `ConversationKey` into an
 * encoded path segment before a request about an existing group goes out. Member lists are the
 * involved part: an incremental synchronisation by version runs first, and when its error says the
 * group is too large, numbered pages are read instead, with the group's blacklist merged in for an
 * owner or administrator. Name, settings and role come from one group record that
 * `read_group_profile` interprets. Numeric action and change codes are mapped to enums with a
 * fallback, so an unknown number still selects a defined request.
 */
#include "mirvok-core/groups/group_requests.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-core/directory/directory.hpp"
#include "mirvok-core/directory/json_requests.hpp"
#include "mirvok-core/http/group_path_segment.hpp"
#include "mirvok-core/http/rest_texts.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member;
using payload::json_member_or_null;
using payload::json_string_field;

constexpr std::uint16_t kNotFoundStatus = 404;

// Keeps the lowest bit alone and sends it as a number, not a boolean: 1 and 3 give 1, 0 and 2 give
// 0.
JsonValue switch_body(std::string_view member, std::uint8_t value) {
    JsonValue body = JsonValue::object();
    body[std::string(member)] = value & 1u;
    return body;
}

// PUT "groups/{segment}" with one text member.
expected<void, std::string> put_group_text(ApiClient& client, std::string_view segment,
                                           std::string_view member, std::string_view text) {
    JsonValue body = JsonValue::object();
    body[std::string(member)] = text;
    return without_value(json_request(client, "groups/" + std::string(segment), body, kJsonPut));
}

// GET "groups/{id}" after the group check.
expected<JsonValue, std::string> fetch_group_record(ApiClient& client, const ConversationKey& key) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return json_get(client, "groups/" + *segment);
}

// A non-blank text kept as received.
std::optional<std::string> non_blank_text(const JsonValue& value) {
    const auto text = json_as_string(value);
    // Blankness decides whether the text counts, but nothing is trimmed: " Team " comes back with
    // its spaces.
    if (!text || utf8::is_blank(*text)) {
        return std::nullopt;
    }
    return std::string(*text);
}

// The role of the signed-in user's entry (unknown while it is suspended); none without one.
std::optional<std::uint8_t> listed_own_role(const std::vector<DirectoryEntry>& members,
                                            std::string_view own_uid) {
    const auto it = std::ranges::find(
        members, own_uid,
        [](const DirectoryEntry& e) -> const std::string& { return e.key.channel_id; });
    if (it == members.end()) {
        return std::nullopt;
    }
    // A suspended user still yields a value. `list_members_paged` relies on that: an unknown role
    // is taken as the answer, while an empty optional makes it ask for the profile.
    return it->suspended ? kGroupRoleUnknown : it->role;
}

// The incremental synchronisation, sorted by uid.
expected<std::vector<DirectoryEntry>, std::string> sync_members(ApiClient& client,
                                                                std::string_view segment,
                                                                const MemberSyncClock& now) {
    // The budget covers all pages together, measured on the caller's clock.
    const auto start = now();
    std::uint64_t cursor = 0;
    MemberMap members;
    for (;;) {
        // Checked before each request, so a request already running is not cut short by it.
        if (now() - start >= kMemberSyncBudget) {
            return unexpected(std::string(kMemberSyncTimeoutText));
        }
        auto page = json_get(client, group_sub_path(segment, "membersync?limit=100&version=" +
                                                                 std::to_string(cursor)));
        if (!page) {
            return unexpected(std::move(page.error()));
        }
        if (!page->is_array()) {
            return unexpected(std::string(kMemberSyncFormatText));
        }
        const auto& records = page->get_ref<const JsonValue::array_t&>();
        // Applied before the short-page test, because the last page also carries changes.
        apply_member_sync_page(members, records);
        // Fewer records than a full page means nothing follows. The raw count is used, deletions
        // included, and `kMemberPageSize` has to agree with the limit=100 in the path.
        if (records.size() < kMemberPageSize) {
            break;
        }
        // The next request starts at the highest version of this page: versions 5, 9 and 7 after
        // cursor 0 lead to version=9. Records without an integer version add nothing.
        std::uint64_t highest = 0;
        for (const JsonValue& record : records) {
            const JsonValue& version = json_member_or_null(record, "version");
            if (version.is_number_integer()) {
                highest = std::max(highest, json_as_u64(version).value_or(0));
            }
        }
        // A full page that does not move the cursor would be requested again with the same version
        // until the budget ran out.
        if (highest <= cursor) {
            return unexpected(std::string(kMemberSyncStuckText));
        }
        cursor = highest;
    }
    // The hash map has no dependable order, so the entries are moved out and sorted; `members` is
    // not read again after this.
    std::vector<DirectoryEntry> sorted;
    sorted.reserve(members.size());
    for (auto& [uid, entry] : members) {
        sorted.push_back(std::move(entry));
    }
    // Ids compare as plain strings, so "u10" comes before "u2".
    std::ranges::sort(
        sorted, {}, [](const DirectoryEntry& e) -> const std::string& { return e.key.channel_id; });
    return sorted;
}

// Adds to the caller's `list` page by page. On an error the pages merged so far remain in it, and
// the caller discards them. The loop also ends, with success, once `kMemberPageLimit` pages are
// read.
expected<void, std::string> list_member_pages(ApiClient& client, std::string_view segment,
                                              MemberList& list) {
    for (std::uint32_t page = 1; page <= kMemberPageLimit; ++page) {
        auto reply = json_get(
            client, group_sub_path(segment, "members?limit=100&page=" + std::to_string(page)));
        if (!reply) {
            return unexpected(std::move(reply.error()));
        }
        // The records may come under "members" or as the reply itself, so {"members":[...]} and a
        // bare [...] are both accepted.
        const JsonValue* members = json_member(*reply, "members");
        const JsonValue& records = members != nullptr ? *members : *reply;
        if (!records.is_array()) {
            return unexpected(std::string(kDirectoryFormatText));
        }
        // Counts the records as received, not the entries read from them. A page of 100 records
        // with 3 marked deleted gives 97 entries; counting those would end the listing too early.
        const std::size_t count =
            std::max(members != nullptr && members->is_array() ? members->size() : 0,
                     reply->is_array() ? reply->size() : 0);
        // Merging by id means a member who shows up again on a later page gets newer data and not
        // a second row.
        merge_directory_entries(list, read_directory_entries(records, "uid", kPersonConversation));
        if (count < kMemberPageSize) {
            break;
        }
    }
    return {};
}

// The group's blacklist, page by page; none when the service has no blacklist for it (a 404).
expected<std::vector<DirectoryEntry>, std::string> fetch_blacklisted_members(
    ApiClient& client, std::string_view segment) {
    std::vector<DirectoryEntry> collected;
    std::uint64_t cursor = 0;
    for (;;) {
        // Sent without `json_get`, because that helper hides the status and a 404 has to be told
        // apart from other failures.
        auto response = client.request_json(
            group_sub_path(segment, "blacklist?after=" + std::to_string(cursor)), std::nullopt,
            kJsonPost, kDefaultRequestTimeoutMs);
        if (!response) {
            return unexpected(std::move(response.error().message));
        }
        // Must come before `parse_json_response`, which takes the response over.
        if (response->status == kNotFoundStatus) {
            return std::vector<DirectoryEntry>();
        }
        auto reply = parse_json_response(std::move(*response));
        if (!reply) {
            return unexpected(std::move(reply.error()));
        }
        const JsonValue& members = json_member_or_null(*reply, "members");
        if (!members.is_array()) {
            return unexpected(std::string(kDirectoryFormatText));
        }
        for (DirectoryEntry& entry : read_directory_entries(members, "uid", kPersonConversation)) {
            collected.push_back(std::move(entry));
        }
        // A "next" that is absent, not an integer, unreadable or 0 marks the last page.
        const JsonValue& next_member = json_member_or_null(*reply, "next");
        const std::uint64_t next =
            next_member.is_number_integer() ? json_as_u64(next_member).value_or(0) : 0;
        if (next == 0) {
            return collected;
        }
        // The cursor has to grow: after 40, a "next" of 40 or 12 is an error. This loop has no
        // time budget, so repeated cursors would otherwise keep it running.
        if (next <= cursor) {
            return unexpected(std::string(kBlacklistCursorStuckText));
        }
        cursor = next;
    }
}

// Runs in a fixed order: the member pages, then the user's own role, then the blacklist if that
// role allows it. An error in any step fails the whole list.
expected<GroupMemberList, std::string> list_members_paged(ApiClient& client,
                                                          const ConversationKey& key,
                                                          std::string_view segment) {
    MemberList list;
    if (auto listed = list_member_pages(client, segment, list); !listed) {
        return unexpected(std::move(listed.error()));
    }
    std::uint8_t my_role = kGroupRoleUnknown;
    // The pages already read normally answer the role; the extra profile request is made when the
    // user is not among them.
    if (const auto listed = listed_own_role(list.entries, client.uid())) {
        my_role = *listed;
    } else {
        auto profile = fetch_group_profile(client, key);
        if (!profile) {
            return unexpected(std::move(profile.error()));
        }
        my_role = profile->self_blacklisted ? kGroupRoleUnknown : profile->role;
    }
    // Other roles skip the blacklist request and get the plain member list.
    if (my_role == kGroupRoleOwner || my_role == kGroupRoleAdministrator) {
        auto blacklisted = fetch_blacklisted_members(client, segment);
        if (!blacklisted) {
            return unexpected(std::move(blacklisted.error()));
        }
        // Merged last, so for an id already listed the blacklist's data replaces the earlier data
        // at the same position, and ids not yet listed go to the end.
        merge_directory_entries(list, std::move(*blacklisted));
    }
    return GroupMemberList{std::move(list.entries), my_role};
}

}  // namespace

GroupSettings GroupProfile::settings() const {
    // The values are matched by position, so their order must follow the fields of
    // `GroupSettings`; two swapped flags of the same type would still compile.
    return GroupSettings{
        notice,           mute_until, members_may_pin, saved, all_muted, invite_needs_approval,
        self_blacklisted, role,       disbanded,       quit};
}

// Does not fail: a member that is missing or of the wrong type leaves its field at a neutral
// value. Disbanded and quit are read first because they decide which of the later fields are
// filled.
GroupProfile read_group_profile(const JsonValue& reply) {
    GroupProfile profile;
    profile.disbanded = member_equals_integer(reply, "status", 2);
    profile.quit = member_equals_integer(reply, "quit", 1);
    // For a group that is gone, notice and role keep their defaults even if the reply still
    // carries them.
    const bool gone = profile.disbanded || profile.quit;
    if (!gone) {
        profile.notice = json_string_field(reply, "notice");
    }
    const JsonValue& mute = json_member_or_null(reply, "forbidden_expir_time");
    profile.mute_until = mute.is_number_integer() ? json_as_u64(mute).value_or(0) : 0;
    profile.members_may_pin = member_equals_integer(reply, "allow_member_pinned_message", 1);
    profile.saved = member_equals_integer(reply, "save", 1);
    profile.all_muted = member_equals_integer(reply, "forbidden", 1);
    profile.invite_needs_approval = member_equals_integer(reply, "invite", 1);
    profile.self_blacklisted = member_equals_integer(reply, "member_status", 2);
    if (!gone && !json_member_or_null(reply, "role").is_null()) {
        // An integer 1 is the owner and 2 an administrator; any other value that is not null is a
        // plain member, so 0, 3 and the text "1" all give member. A missing or null role never
        // gets here and keeps the default.
        profile.role = member_equals_integer(reply, "role", 1)   ? kGroupRoleOwner
                       : member_equals_integer(reply, "role", 2) ? kGroupRoleAdministrator
                                                                 : kGroupRoleMember;
    }
    // Tests `disbanded` and not `gone`, so a group the user has quit still shows its name.
    if (!profile.disbanded) {
        profile.name = non_blank_text(json_member_or_null(reply, "name"));
    }
    return profile;
}

// The range test comes before the cast, so 0 or 9 becomes `SavedGroup` and cannot turn into
// leaving or disbanding.
GroupActionKind group_action_kind(std::uint8_t value) {
    return value >= 1 && value <= 4 ? static_cast<GroupActionKind>(value)
                                    : GroupActionKind::SavedGroup;
}

// Values above 1 become `Revoke`, so an unknown number cannot appoint a manager or hand over the
// group.
ManagerChange manager_change(std::uint8_t value) {
    return value <= 1 ? static_cast<ManagerChange>(value) : ManagerChange::Revoke;
}

expected<DirectoryEntry, std::string> create_group(ApiClient& client, std::string_view name,
                                                   std::span<const std::string> member_uids) {
    if (utf8::is_blank(name) || member_uids.empty()) {
        return unexpected(std::string(kCreateGroupInputText));
    }
    JsonValue body = JsonValue::object();
    body["name"] = name;
    body["members"] = json_text_array(member_uids);
    auto reply = json_request(client, "group/create", body, kJsonPost);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    // The number is the group's id in later requests, so a reply without it counts as a failure
    // even though the request itself succeeded.
    std::string group_no = json_string_field(*reply, "group_no");
    if (group_no.empty()) {
        return unexpected(std::string(kCreatedGroupWithoutNumberText));
    }
    // Best effort: the group exists either way, only missing from the saved list.
    if (const auto segment = encode_path_segment(group_no)) {
        (void)json_request(client, group_sub_path(*segment, "setting"), switch_body("save", 1),
                           kJsonPut);
    }
    // Built from the input and the new number without reading the group again. `group_no` is moved
    // here, after the path segment above has used it.
    DirectoryEntry entry;
    entry.key = ConversationKey{std::move(group_no), kGroupConversation};
    entry.name = std::string(name);
    entry.role = kGroupRoleOwner;
    return entry;
}

expected<void, std::string> rename_group(ApiClient& client, const ConversationKey& key,
                                         std::string_view name) {
    // A wrong kind, a blank name and a refused id all report the same text.
    if (key.kind != kGroupConversation || utf8::is_blank(name)) {
        return unexpected(std::string(kRenameGroupInputText));
    }
    auto segment = id_path_segment(key.channel_id, kRenameGroupInputText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return put_group_text(client, *segment, "name", name);
}

expected<void, std::string> update_group_notice(ApiClient& client, const ConversationKey& key,
                                                std::string_view notice) {
    // The length is taken with `utf8::count`, as `size()` would give 6 for the two characters of
    // "你好". A notice exactly at the limit is accepted.
    if (utf8::count(notice) > kGroupNoticeMaxChars) {
        return unexpected(std::string(kNoticeTooLongText));
    }
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    return put_group_text(client, *segment, "notice", notice);
}

expected<void, std::string> group_action(ApiClient& client, const ConversationKey& key,
                                         std::uint8_t kind, std::uint8_t value) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    // Only the muting path uses `on`; the two settings pass `value` to `switch_body`, which
    // applies the same lowest-bit rule, and leaving or disbanding ignores it.
    const bool on = (value & 1u) != 0;
    switch (group_action_kind(kind)) {
        case GroupActionKind::MuteAll:
            return without_value(
                json_request(client, group_sub_path(*segment, on ? "forbidden/1" : "forbidden/0"),
                             JsonValue::object(), kJsonPost));
        case GroupActionKind::InviteApproval:
            return without_value(json_request(client, group_sub_path(*segment, "setting"),
                                              switch_body("invite", value), kJsonPut));
        case GroupActionKind::Leave:
            return without_value(json_request(client, group_sub_path(*segment, "exit"),
                                              JsonValue::object(), kJsonPost));
        case GroupActionKind::Disband:
            return without_value(json_request(client, group_sub_path(*segment, "disband"),
                                              JsonValue::object(), kJsonDelete));
        // Leaves the switch for the request below, which also serves the unknown kinds that
        // `group_action_kind` maps here.
        case GroupActionKind::SavedGroup:
            break;
    }
    return without_value(json_request(client, group_sub_path(*segment, "setting"),
                                      switch_body("save", value), kJsonPut));
}

expected<std::string, std::string> fetch_group_name(ApiClient& client, const ConversationKey& key) {
    auto reply = fetch_group_record(client, key);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    // Tested before the name, so a disbanded group is reported as such even when its record still
    // has a name.
    if (member_equals_integer(*reply, "status", 2)) {
        return unexpected(std::string(kGroupDisbandedText));
    }
    auto name = non_blank_text(json_member_or_null(*reply, "name"));
    if (!name) {
        return unexpected(std::string(kGroupWithoutNameText));
    }
    return std::move(*name);
}

expected<GroupProfile, std::string> fetch_group_profile(ApiClient& client,
                                                        const ConversationKey& key) {
    auto reply = fetch_group_record(client, key);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return read_group_profile(*reply);
}

expected<GroupSettings, std::string> fetch_group_settings(ApiClient& client,
                                                          const ConversationKey& key) {
    auto profile = fetch_group_profile(client, key);
    if (!profile) {
        return unexpected(std::move(profile.error()));
    }
    return profile->settings();
}

// Tries the incremental synchronisation first and falls back to the numbered pages for one
// particular refusal. The two results differ in order: sorted by uid here, in order of first
// arrival there.
expected<GroupMemberList, std::string> fetch_group_members(ApiClient& client,
                                                           const ConversationKey& key,
                                                           const MemberSyncClock& now) {
    auto segment = group_path_segment(key);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    auto synced = sync_members(client, *segment, now);
    if (!synced) {
        // Errors arrive as text alone, so the refusal is recognised by the phrase it contains;
        // other errors end the call.
        if (synced.error().find(kGroupTooLargeToSyncText) != std::string::npos) {
            return list_members_paged(client, key, *segment);
        }
        return unexpected(std::move(synced.error()));
    }
    // Must be read before `synced` is moved into the result. A user who is not listed gets the
    // unknown role, with no profile request on this path.
    const std::uint8_t my_role = listed_own_role(*synced, client.uid()).value_or(kGroupRoleUnknown);
    return GroupMemberList{std::move(*synced), my_role};
}

expected<void, std::string> change_group_members(ApiClient& client, const ConversationKey& key,
                                                 std::span<const std::string> uids, bool remove) {
    if (uids.empty() || key.kind != kGroupConversation) {
        return unexpected(std::string(kChooseGroupAndMemberText));
    }
    auto segment = id_path_segment(key.channel_id, kChooseGroupAndMemberText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    JsonValue body = JsonValue::object();
    body["members"] = json_text_array(uids);
    // Adding and removing send the same body, such as {"members":["u1","u2"]}, by POST; the path
    // carries the direction.
    return without_value(json_request(
        client, group_sub_path(*segment, remove ? "members_delete" : "members"), body, kJsonPost));
}

expected<void, std::string> change_group_manager(ApiClient& client, const ConversationKey& key,
                                                 std::string_view uid, std::uint8_t change) {
    if (key.kind != kGroupConversation || uid.empty()) {
        return unexpected(std::string(kChooseGroupAndMemberText));
    }
    auto segment = id_path_segment(key.channel_id, kChooseGroupAndMemberText);
    if (!segment) {
        return unexpected(std::move(segment.error()));
    }
    const std::string base = "groups/" + *segment;
    const ManagerChange chosen = manager_change(change);
    // A transfer names the new owner in the path, so this uid has to pass the segment check as
    // well, unlike the uid sent in a body below.
    if (chosen == ManagerChange::TransferOwnership) {
        auto member = id_path_segment(uid, kChooseGroupAndMemberText);
        if (!member) {
            return unexpected(std::move(member.error()));
        }
        return without_value(
            json_request(client, base + "/transfer/" + *member, JsonValue::object(), kJsonPost));
    }
    // The body is a bare array such as ["u1"], and the method tells appointing (POST) from
    // revoking (DELETE).
    JsonValue body = JsonValue::array();
    body.push_back(uid);
    return without_value(json_request(client, base + "/managers", body,
                                      chosen == ManagerChange::Appoint ? kJsonPost : kJsonDelete));
}

}  // namespace mirvok::core
