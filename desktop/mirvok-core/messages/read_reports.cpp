/*
 * Moves read marks from a queue to the service and takes them off only once they are sent.
 * Queueing, flushing and dropping each look for the account store first and fall back to the
 * client's in-memory queue. That queue is a list of conversations plus an index from key to list
 * position, and the two must change together. A flush copies a batch, sends it through
 * `report_read` and then removes exactly those ids.
 */
#include "mirvok-core/messages/read_reports.hpp"

#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/payload/list_checks.hpp"
#include "mirvok-core/payload/message_id.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::core {
namespace {

// These conditions can pass by themselves, so a 503 is worth another try later, while a 404 would
// most likely repeat.
bool retryable_report_status(std::uint16_t status) {
    return status == 408 || status == 429 || is_server_error_status(status);
}

ConversationKey batch_key(const ReadReportBatch& batch) {
    return ConversationKey{batch.channel_id, static_cast<std::uint8_t>(batch.channel_type)};
}

expected<void, RetryableError> flush_from_store(ApiClient& client, SdkStore& store) {
    auto batch = store.next_read_reports();
    if (!batch) {
        return unexpected(final_error(batch.error()));
    }
    // No batch means nothing is waiting, which counts as success.
    if (!*batch) {
        return {};
    }
    const ConversationKey key = batch_key(**batch);
    if (auto sent = report_read(client, key, (*batch)->message_ids); !sent) {
        return sent;
    }
    // Removal follows the send, so a failed request leaves the batch stored. If the removal itself
    // fails, the marks have been reported but may still be queued, and the error is marked final.
    if (auto cancelled = store.cancel_read_reports(key, (*batch)->message_ids); !cancelled) {
        return unexpected(final_error(cancelled.error()));
    }
    return {};
}

expected<void, RetryableError> flush_from_memory(ApiClient& client) {
    ConversationKey key;
    std::vector<std::int64_t> ids;
    {
        // The block ends this use of the queue before the request goes out, which is why key and
        // ids are copied out of it.
        const auto queue = client.pending_read_reports().use();
        if (queue->entries.empty()) {
            return {};
        }
        // Served or not, the entry goes to the back, so one stuck conversation never blocks
        // the others.
        queue->entries.splice(queue->entries.end(), queue->entries, queue->entries.begin());
        // `splice` relinks the list node without invalidating iterators, so the position stored in
        // `index` still points at this entry.
        const PendingReadReport& entry = queue->entries.back();
        key = entry.key;
        auto end = entry.ids.begin();
        // With 250 ids queued, successive turns of this conversation take 100, 100 and 50.
        std::advance(end, std::min(entry.ids.size(), kReadReportBatchLimit));
        ids.assign(entry.ids.begin(), end);
    }
    if (auto sent = report_read(client, key, ids); !sent) {
        return sent;
    }
    const auto queue = client.pending_read_reports().use();
    // Nothing is held across the request, so the entry is looked up afresh; if it has gone, there
    // is nothing left to remove.
    const auto found = queue->index.find(key);
    if (found == queue->index.end()) {
        return {};
    }
    // Only the sent ids go, so the rest of a larger entry waits for its next turn.
    for (const std::int64_t id : ids) {
        found->second->ids.erase(id);
    }
    if (found->second->ids.empty()) {
        // The list node is erased through `found`, so the index entry has to go second. An empty
        // entry must not stay, or a later flush would send a request without ids.
        queue->entries.erase(found->second);
        queue->index.erase(found);
    }
    return {};
}

}  // namespace

expected<void, RetryableError> report_read(ApiClient& client, const ConversationKey& key,
                                           std::span<const std::int64_t> ids) {
    JsonValue body = JsonValue::object();
    body["channel_id"] = key.channel_id;
    body["channel_type"] = key.kind;
    JsonValue texts = JsonValue::array();
    for (const std::int64_t id : ids) {
        texts.push_back(std::to_string(id));
    }
    body["message_ids"] = std::move(texts);
    const auto response =
        client.request_json("message/readed", body, kJsonPost, kDefaultRequestTimeoutMs);
    if (!response) {
        // Without a response there is no status to judge, so the error's `network` flag decides
        // whether a retry may help.
        return unexpected(RetryableError{response.error().message, response.error().network});
    }
    if (response->status >= 200 && response->status <= 299) {
        return {};
    }
    return unexpected(RetryableError{fmt::format(kReadReportHttpText, response->status),
                                     retryable_report_status(response->status)});
}

expected<bool, std::string> queue_read_reports(ApiClient& client, const ConversationKey& key,
                                               const std::vector<std::string>& ids,
                                               std::uint32_t fallback_seq) {
    if (ids.empty()) {
        return false;
    }
    // Parsing finishes before either queue is touched, so a bad text leaves both as they were.
    auto parsed = payload::check_each(
        ids, [](const std::string& text) { return payload::parse_message_id_item(text); });
    if (!parsed) {
        return unexpected(std::move(parsed.error()));
    }
    if (SdkStore* store = client.account_store()) {
        return store->enqueue_read_reports(key, *parsed, fallback_seq);
    }
    // Only the in-memory queue needs this check here; with a store the key is passed on as it is.
    if (key.channel_id.empty() || key.kind == 0) {
        return unexpected(std::string(kInvalidConversationKeyText));
    }
    const auto queue = client.pending_read_reports().use();
    auto found = queue->index.find(key);
    if (found == queue->index.end()) {
        queue->entries.push_back(PendingReadReport{key, {}});
        // The new entry was just appended, so the position before `end()` is its own. List
        // iterators stay valid while other entries come and go.
        found = queue->index.emplace(key, std::prev(queue->entries.end())).first;
    }
    // Ids form a set: adding 7 and 9 to 5 and 7 leaves 5, 7 and 9, so a repeated mark is reported
    // once.
    found->second->ids.insert(parsed->begin(), parsed->end());
    return true;
}

expected<void, RetryableError> flush_read_reports(ApiClient& client) {
    if (SdkStore* store = client.account_store()) {
        return flush_from_store(client, *store);
    }
    return flush_from_memory(client);
}

expected<void, std::string> drop_read_reports(ApiClient& client, const ConversationKey& key,
                                              const std::optional<std::vector<std::string>>& ids) {
    std::vector<std::int64_t> parsed;
    if (ids) {
        for (const std::string& text : *ids) {
            if (const auto id = payload::positive_message_id(text)) {
                parsed.push_back(*id);
            }
        }
        // A list such as {"abc"} ends here. Further down an empty `parsed` stands for a call
        // without ids, which clears the whole conversation.
        if (parsed.empty()) {
            return {};
        }
    }
    if (SdkStore* store = client.account_store()) {
        return store->cancel_read_reports(key, parsed);
    }
    const auto queue = client.pending_read_reports().use();
    const auto found = queue->index.find(key);
    if (found == queue->index.end()) {
        return {};
    }
    for (const std::int64_t id : parsed) {
        found->second->ids.erase(id);
    }
    // Without ids the loop above removed nothing, and the entry goes whatever it still holds.
    if (!ids || found->second->ids.empty()) {
        queue->entries.erase(found->second);
        queue->index.erase(found);
    }
    return {};
}

expected<bool, std::string> fetch_read_receipt_setting(ApiClient& client, std::string_view uid) {
    auto reply = fetch_user_record(client, uid);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    const auto receipt = payload::json_as_u64(payload::json_member_or_null(*reply, "receipt"));
    // A missing or non-integer "receipt" holds no value and compares unequal to 1, so it reads as
    // off.
    return receipt == 1u;
}

}  // namespace mirvok::core
