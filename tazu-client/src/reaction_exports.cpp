// The exported reaction functions. Every argument and record is checked before any database
// work; the four writing functions call the reaction callback once per record after the write.
#include <optional>
#include <string_view>
#include <vector>

#include "export_guard.hpp"
#include "store/reaction_repository.hpp"
#include "store_handle.hpp"

namespace {

using qv::im::store::guarded;
using qv::im::store::ReactionCursor;
using qv::im::store::ReactionRecord;

constexpr std::size_t kMaxEmojiBytes = 64;

std::string_view text_or_empty(const char* text) {
    return text == nullptr ? std::string_view{} : std::string_view{text};
}

bool is_conversation_type(uint8_t channel_type) {
    return channel_type == 1 || channel_type == 2;
}

ReactionRecord local_record(const tazu_reaction& reaction) {
    return ReactionRecord{reaction.message_id,   std::string(text_or_empty(reaction.channel_id)),
                          reaction.channel_type, reaction.uid,
                          reaction.emoji,        reaction.timestamp,
                          reaction.deleted != 0, 0};
}

// A synced record of the conversation that the service may have sent.
bool is_valid_synced(const tazu_synced_reaction& reaction, std::string_view channel_id,
                     uint8_t channel_type) {
    const std::string_view emoji = text_or_empty(reaction.emoji);
    return reaction.message_id > 0 && reaction.server_seq > 0 &&
           text_or_empty(reaction.channel_id) == channel_id &&
           reaction.channel_type == channel_type && !text_or_empty(reaction.uid).empty() &&
           emoji.size() <= kMaxEmojiBytes && (!emoji.empty() || reaction.deleted != 0);
}

void notify(tazu_store* store, int64_t message_id) {
    const auto slot = store->store.callbacks().reaction;
    if (slot.function != nullptr) {
        slot.function(message_id, slot.user_data);
    }
}

tazu_err write_batch(tazu_store* store, const std::vector<ReactionRecord>& records,
                     std::optional<ReactionCursor> cursor) {
    if (!store->store.reactions().merge_batch(records, cursor)) {
        return TAZU_ERR_FAILED;
    }
    for (const ReactionRecord& record : records) {
        notify(store, record.message_id);
    }
    return TAZU_OK;
}

tazu_reaction to_tazu_reaction(const ReactionRecord& record) {
    return tazu_reaction{record.message_id,
                         record.channel_id.c_str(),
                         record.channel_type,
                         record.uid.c_str(),
                         record.emoji.c_str(),
                         record.timestamp,
                         static_cast<uint8_t>(record.deleted ? 1 : 0)};
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_put_reaction(tazu_store* store, const tazu_reaction* reaction) {
    if (store == nullptr || reaction == nullptr || reaction->uid == nullptr ||
        reaction->emoji == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        if (!store->store.reactions().upsert(local_record(*reaction))) {
            return TAZU_ERR_FAILED;
        }
        notify(store, reaction->message_id);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_reactions(tazu_store* store, const tazu_reaction* reactions,
                                           int32_t count) {
    if (store == nullptr || (reactions == nullptr && count > 0)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (reactions[i].uid == nullptr || reactions[i].emoji == nullptr) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        std::vector<ReactionRecord> records;
        for (int32_t i = 0; i < count; ++i) {
            records.push_back(local_record(reactions[i]));
        }
        return write_batch(store, records, std::nullopt);
    });
}

TAZU_API tazu_err tazu_store_remove_reaction(tazu_store* store, int64_t message_id, const char* uid,
                                             const char* emoji) {
    if (store == nullptr || uid == nullptr || emoji == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        if (!store->store.reactions().mark_removed(message_id, uid, emoji)) {
            return TAZU_ERR_FAILED;
        }
        notify(store, message_id);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_merge_synced_reactions(tazu_store* store, const char* channel_id,
                                                    uint8_t channel_type,
                                                    const tazu_synced_reaction* reactions,
                                                    int32_t count, int64_t cursor) {
    if (store == nullptr || channel_id == nullptr || *channel_id == '\0' ||
        !is_conversation_type(channel_type) || cursor < 0 || count < 0 ||
        (reactions == nullptr && count > 0)) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!is_valid_synced(reactions[i], channel_id, channel_type)) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        std::vector<ReactionRecord> records;
        records.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const tazu_synced_reaction& r = reactions[i];
            records.push_back(ReactionRecord{r.message_id, channel_id, channel_type, r.uid,
                                             std::string(text_or_empty(r.emoji)), r.timestamp,
                                             r.deleted != 0, r.server_seq});
        }
        std::optional<ReactionCursor> position;
        if (cursor > 0) {
            position = ReactionCursor{channel_id, channel_type, cursor};
        }
        return write_batch(store, records, position);
    });
}

TAZU_API tazu_err tazu_store_list_reactions(tazu_store* store, int64_t message_id,
                                            tazu_reaction_row_fn callback, void* user_data,
                                            int32_t* out_count) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto rows = store->store.reactions().list_active(message_id);
        for (const ReactionRecord& row : rows) {
            const tazu_reaction reaction = to_tazu_reaction(row);
            callback(&reaction, user_data);
        }
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_list_synced_reactions(tazu_store* store, int64_t message_id,
                                                   tazu_synced_reaction_row_fn callback,
                                                   void* user_data) {
    if (store == nullptr || callback == nullptr || message_id <= 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto rows = store->store.reactions().list_synced(message_id);
        if (!rows) {
            return TAZU_ERR_FAILED;
        }
        for (const ReactionRecord& row : *rows) {
            const tazu_reaction base = to_tazu_reaction(row);
            const tazu_synced_reaction reaction{base.message_id, base.channel_id, base.channel_type,
                                                base.uid,        base.emoji,      base.timestamp,
                                                base.deleted,    row.server_seq};
            callback(&reaction, user_data);
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_reaction_summary(tazu_store* store, int64_t message_id,
                                              tazu_reaction_count_fn callback, void* user_data,
                                              int32_t* out_count) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (store == nullptr || callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto rows = store->store.reactions().summary(message_id);
        std::string& emoji = store->store.result_texts().reaction_summary;
        for (const auto& [text, number] : rows) {
            emoji = text;
            const tazu_reaction_count count{emoji.c_str(), number};
            callback(&count, user_data);
        }
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_reaction_sync_cursor(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type, int64_t* out_cursor) {
    if (store == nullptr || channel_id == nullptr || *channel_id == '\0' ||
        !is_conversation_type(channel_type) || out_cursor == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return guarded(TAZU_ERR_FAILED, [&] {
        const auto cursor = store->store.reactions().sync_cursor({channel_id, channel_type});
        if (!cursor) {
            return TAZU_ERR_FAILED;
        }
        *out_cursor = *cursor;
        return TAZU_OK;
    });
}

}  // extern "C"
