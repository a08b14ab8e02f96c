// The store's outbox: enqueue, paged listing, confirm and retry.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "mirvok-core/sdk_store.hpp"
#include "mirvok-core/sdk_store_records.hpp"
#include "mirvok-core/text_boundary.hpp"

namespace mirvok::core {

namespace {

// Upper bound of rows asked for per call. The paging loop does not compare page sizes with it; it
// stops when the cursor stands still.
constexpr std::int32_t kOutboxPage = 256;

std::string code_text(std::string_view prefix, tazu_err code) {
    return std::string(prefix) + " (" + std::to_string(static_cast<int>(code)) + ")";
}

// What the row callback collects; a failure stops collecting and is reported after the call.
struct ListingState {
    // Id of the last row accepted. It is handed to the next list call as the starting point and
    // checked against every new row.
    std::uint32_t cursor = 0;
    std::vector<SdkOutboxEntry> page;
    std::optional<std::string> failure;
};

void read_outbox_item(const tazu_outbox_item* item, void* user_data) {
    auto& state = *static_cast<ListingState*>(user_data);
    // The callback has no way to stop the listing, so the rows after a failure are ignored here
    // and the first failure text is kept.
    if (state.failure || item == nullptr) {
        return;
    }
    // Ids must rise strictly, within a page and across pages, or the paging loop might never end.
    // With the cursor at 7, a row with id 7 or 5 is a failure; as the cursor starts at 0, so is id
    // 0.
    if (item->id <= state.cursor) {
        state.failure = "SDK 待发分页游标未前进";
        return;
    }
    state.cursor = item->id;
    nlohmann::ordered_json content;
    try {
        content = nlohmann::ordered_json::parse(string_from_c_string(item->content_json));
    } catch (const nlohmann::json::exception& error) {
        state.failure = error.what();
        return;
    }
    // Content that is not an object gets the end iterator, so the one test below covers a wrong
    // root, a missing "text" and a "text" that is not a string.
    const auto text = content.is_object() ? content.find("text") : content.end();
    if (text == content.end() || !text->is_string()) {
        state.failure = "SDK 待发正文缺失";
        return;
    }
    std::optional<std::string> wire;
    // Unlike the text, `wire` is optional. The null that outbox_content_json writes for an absent
    // wire is not a string and comes back as no value.
    if (const auto found = content.find("wire"); found != content.end() && found->is_string()) {
        wire = found->get<std::string>();
    }
    state.page.push_back(SdkOutboxEntry{
        .conversation = {string_from_c_string(item->channel_id), item->channel_type},
        .text = text->get<std::string>(),
        .wire = std::move(wire),
        .id = item->id,
        .state = item->state,
    });
}

// Only entries in state 0 qualify. Kind 2 conversations must also be in the filter's list if there
// is one: no list admits them all, an empty list admits none. Other kinds pass whatever the list
// holds.
bool qualifies(const SdkOutboxEntry& entry, const SdkOutboxFilter& filter) {
    if (entry.state != 0) {
        return false;
    }
    if (entry.conversation.kind != 2 || !filter) {
        return true;
    }
    return std::ranges::find(*filter, entry.conversation) != filter->end();
}

}  // namespace

// Shared by enqueue, confirm and retry, so that they report a failing code with the same text.
expected<void, std::string> outbox_operation_result(tazu_err code) {
    if (code != TAZU_OK) {
        return unexpected(code_text("SDK 待发操作失败", code));
    }
    return {};
}

expected<std::uint32_t, std::string> SdkStore::outbox_enqueue(
    const ConversationKey& conversation, std::string_view body,
    std::optional<std::string_view> wire) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    if (!to_c_string(body) || (wire && !to_c_string(*wire))) {
        return unexpected(std::string(kInvalidInputText));
    }
    const auto content = to_c_string(sdk_migration::outbox_content_json(body, wire));
    if (!content) {
        return unexpected(content.error());
    }
    std::uint32_t id = 0;
    const tazu_err result = api_.tazu_outbox_enqueue(store_, channel->c_str(), conversation.kind,
                                                     content->c_str(), &id);
    if (auto done = outbox_operation_result(result); !done) {
        return unexpected(done.error());
    }
    return id;
}

// Without a filter this returns all rows of all pages. With one it returns at most a single entry,
// the first that qualifies, and reads no further pages after finding it.
expected<std::vector<SdkOutboxEntry>, std::string> SdkStore::list_outbox(
    OutboxSelector selector, const SdkOutboxFilter* filter) {
    const auto list =
        selector == OutboxSelector::all ? api_.tazu_outbox_list : api_.tazu_outbox_list_queued;
    ListingState state;
    std::vector<SdkOutboxEntry> collected;
    while (true) {
        const std::uint32_t before = state.cursor;
        state.page.clear();
        const tazu_err result = list(store_, before, kOutboxPage, read_outbox_item, &state);
        if (result != TAZU_OK) {
            return unexpected(code_text("SDK 待发读取失败", result));
        }
        // Tested before the page is used, so one unreadable row fails the listing even if an
        // earlier row of that page would have matched.
        if (state.failure) {
            return unexpected(std::move(*state.failure));
        }
        if (filter != nullptr) {
            const auto first = std::ranges::find_if(
                state.page, [&](const SdkOutboxEntry& entry) { return qualifies(entry, *filter); });
            if (first != state.page.end()) {
                return std::vector<SdkOutboxEntry>{std::move(*first)};
            }
        } else {
            std::ranges::move(state.page, std::back_inserter(collected));
        }
        // Every accepted row moves the cursor, so an unmoved cursor means the page brought
        // nothing. For 300 rows in full pages that takes three calls: 256 rows, 44 rows, then
        // none.
        if (state.cursor == before) {
            return collected;
        }
    }
}

expected<void, std::string> SdkStore::outbox_confirm(std::uint32_t id,
                                                     const ChatMessage& confirmed) {
    const auto record = sdk_migration::build_sdk_message_record(confirmed);
    if (!record) {
        return unexpected(record.error());
    }
    // The view points into `record`, which therefore has to stay in scope until the confirm call
    // returns.
    const tazu_message view = record->view();
    return outbox_operation_result(api_.tazu_outbox_confirm(store_, id, &view));
}

expected<bool, std::string> SdkStore::outbox_retry(std::uint32_t id,
                                                   const ConversationKey& conversation) {
    const auto channel = to_c_string(conversation.channel_id);
    if (!channel) {
        return unexpected(channel.error());
    }
    const tazu_err result = api_.tazu_outbox_retry(store_, id, channel->c_str(), conversation.kind);
    // An entry the store does not find is an ordinary answer, false, and has to be sorted out
    // before the general check turns the code into an error.
    if (result == TAZU_ERR_NOT_FOUND) {
        return false;
    }
    if (auto done = outbox_operation_result(result); !done) {
        return unexpected(done.error());
    }
    return true;
}

}  // namespace mirvok::core
