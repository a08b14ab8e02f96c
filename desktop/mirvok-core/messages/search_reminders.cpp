#include "mirvok-core/messages/search_reminders.hpp"

#include <algorithm>
#include <map>

#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_i64;
using payload::json_as_string;
using payload::json_as_u64;
using payload::json_member_or_null;

bool nonzero_unsigned(const JsonValue& value) {
    return json_as_u64(value).value_or(0) != 0;
}

// Folds one reminder item into `reminders`; false when its version does not advance.
bool apply_reminder_item(const ApiClient& client, const JsonValue& item,
                         const std::vector<std::string>& group_channel_ids,
                         std::uint64_t& last_version,
                         std::map<std::int64_t, ServerReminder>& reminders) {
    const auto version = json_as_u64(json_member_or_null(item, "version"));
    if (!version || *version <= last_version) {
        return false;
    }
    last_version = *version;
    const auto id = json_as_i64(json_member_or_null(item, "id"));
    if (!id || *id < 1) {
        return true;
    }
    const std::string channel_id(
        json_as_string(json_member_or_null(item, "channel_id")).value_or(""));
    const std::uint64_t channel_type =
        json_as_u64(json_member_or_null(item, "channel_type")).value_or(0);
    const bool type_one = json_as_u64(json_member_or_null(item, "reminder_type")) == 1u;
    if (nonzero_unsigned(json_member_or_null(item, "done")) ||
        (type_one &&
         json_as_string(json_member_or_null(item, "publisher")).value_or("") == client.uid())) {
        reminders.erase(*id);
        return true;
    }
    const bool wanted_group =
        channel_type == kGroupConversation &&
        std::ranges::find(group_channel_ids, channel_id) != group_channel_ids.end();
    if (channel_id.empty() || (channel_type != kPersonConversation && !wanted_group)) {
        return true;
    }
    reminders[*id] = ServerReminder{
        .conversation = {channel_id, static_cast<std::uint8_t>(channel_type)},
        .text = std::string(json_as_string(json_member_or_null(item, "text")).value_or("")),
        .id = *id,
        .message_seq = json_as_u64(json_member_or_null(item, "message_seq")).value_or(0),
        .is_locate = nonzero_unsigned(json_member_or_null(item, "is_locate")),
        .type_one = type_one,
    };
    return true;
}

}  // namespace

expected<MessageSearchPage, std::string> search_messages(
    ApiClient& client, const std::optional<ConversationKey>& conversation, std::string_view keyword,
    std::uint32_t page) {
    const std::string_view trimmed = utf8::trim(keyword);
    if (trimmed.empty() || utf8::count(trimmed) > kKeywordMaxChars || page == 0) {
        return unexpected(std::string(kInvalidKeywordText));
    }
    JsonValue body = JsonValue::object();
    body["keyword"] = trimmed;
    body["page"] = page;
    body["limit"] = kSearchPageLimit;
    body["only_message"] = 1;
    body["content_type"] = JsonValue::array();
    if (conversation) {
        body["channel_id"] = conversation->channel_id;
        body["channel_type"] = conversation->kind;
    }
    auto reply = client.post_json("search/global", body);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const JsonValue* listed = payload::json_member(*reply, "messages");
    const JsonValue& hits = listed ? *listed : *reply;
    MessageSearchPage result;
    if (hits.is_null()) {
        return result;
    }
    if (!hits.is_array()) {
        return unexpected(std::string(kSearchFormatText));
    }
    for (const JsonValue& element : hits) {
        if (auto hit = payload::search_hit_from_json(conversation, element)) {
            result.hits.push_back(std::move(*hit));
        }
    }
    const JsonValue& has_more = json_member_or_null(*reply, "has_more");
    result.has_more =
        has_more.is_boolean() ? has_more.get<bool>() : hits.size() >= kSearchPageLimit;
    return result;
}

expected<std::vector<ServerReminder>, std::string> sync_reminders(
    ApiClient& client, const std::vector<std::string>& group_channel_ids) {
    std::map<std::int64_t, ServerReminder> reminders;
    std::uint64_t last_version = 0;
    for (std::size_t pages = 1;; ++pages) {
        JsonValue body = JsonValue::object();
        body["version"] = last_version;
        body["limit"] = kReminderPageLimit;
        body["channel_ids"] = group_channel_ids;
        auto reply = client.post_json("message/reminder/sync", body);
        if (!reply) {
            return unexpected(std::move(reply.error()));
        }
        if (!reply->is_array()) {
            return unexpected(std::string(kReminderFormatText));
        }
        for (const JsonValue& item : *reply) {
            if (!apply_reminder_item(client, item, group_channel_ids, last_version, reminders)) {
                return unexpected(std::string(kReminderVersionText));
            }
        }
        if (reply->size() < kReminderPageLimit) {
            break;
        }
        if (pages >= kReminderMaxPages) {
            return unexpected(std::string(kReminderPagesText));
        }
    }
    std::vector<ServerReminder> result;
    result.reserve(reminders.size());
    for (auto& [id, reminder] : reminders) {
        result.push_back(std::move(reminder));
    }
    return result;
}

expected<void, std::string> complete_reminders(ApiClient& client,
                                               const std::vector<std::int64_t>& ids) {
    for (std::size_t start = 0; start < ids.size(); start += kReminderDoneBatch) {
        const std::size_t end = std::min(ids.size(), start + kReminderDoneBatch);
        JsonValue batch = JsonValue::array();
        for (std::size_t i = start; i < end; ++i) {
            batch.push_back(ids[i]);
        }
        if (auto reply = client.post_json("message/reminder/done", batch); !reply) {
            return unexpected(std::move(reply.error()));
        }
    }
    return {};
}

}  // namespace mirvok::core
