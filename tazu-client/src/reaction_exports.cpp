// The exported reaction functions. Every argument and record is checked before any database
// work; the four writing functions call the reaction callback once per record after the write.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "c_arguments.hpp"
#include "export_call.hpp"
#include "store/reaction_repository.hpp"

namespace {

using qv::im::store::call;
using qv::im::store::CallbackSlots;
using qv::im::store::has_text;
using qv::im::store::ReactionCursor;
using qv::im::store::ReactionRecord;
using qv::im::store::text_or_empty;

constexpr std::size_t kMaxEmojiBytes = 64;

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
           reaction.channel_type == channel_type && has_text(reaction.uid) &&
           emoji.size() <= kMaxEmojiBytes && (!emoji.empty() || reaction.deleted != 0);
}

void notify(tazu_store& store, int64_t message_id) {
    qv::im::store::notify(store, &CallbackSlots::reaction, message_id);
}

tazu_err write_batch(tazu_store& store, const std::vector<ReactionRecord>& records,
                     std::optional<ReactionCursor> cursor) {
    if (!store.store.reactions().merge_batch(records, cursor)) {
        return TAZU_ERR_FAILED;
    }
    for (const ReactionRecord& record : records) {
        notify(store, record.message_id);
    }
    return TAZU_OK;
}

}  // namespace

extern "C" {

TAZU_API tazu_err tazu_store_put_reaction(tazu_store* store, const tazu_reaction* reaction) {
    if (reaction == nullptr || reaction->uid == nullptr || reaction->emoji == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        if (!handle.store.reactions().upsert(local_record(*reaction))) {
            return TAZU_ERR_FAILED;
        }
        notify(handle, reaction->message_id);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_put_reactions(tazu_store* store, const tazu_reaction* reactions,
                                           int32_t count) {
    // A count of 0 or less is no reaction.
    const auto list = qv::im::store::list_of(reactions, std::max(count, int32_t{0}));
    if (!list || std::any_of(list->begin(), list->end(), [](const tazu_reaction& r) {
            return r.uid == nullptr || r.emoji == nullptr;
        })) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        std::vector<ReactionRecord> records;
        records.reserve(list->size());
        for (const tazu_reaction& reaction : *list) {
            records.push_back(local_record(reaction));
        }
        return write_batch(handle, records, std::nullopt);
    });
}

TAZU_API tazu_err tazu_store_remove_reaction(tazu_store* store, int64_t message_id, const char* uid,
                                             const char* emoji) {
    if (uid == nullptr || emoji == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        if (!handle.store.reactions().mark_removed(message_id, uid, emoji)) {
            return TAZU_ERR_FAILED;
        }
        notify(handle, message_id);
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_merge_synced_reactions(tazu_store* store, const char* channel_id,
                                                    uint8_t channel_type,
                                                    const tazu_synced_reaction* reactions,
                                                    int32_t count, int64_t cursor) {
    const auto list = qv::im::store::list_of(reactions, count);
    if (!has_text(channel_id) || !is_conversation_type(channel_type) || cursor < 0 || !list ||
        !std::all_of(list->begin(), list->end(), [&](const tazu_synced_reaction& r) {
            return is_valid_synced(r, channel_id, channel_type);
        })) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        std::vector<ReactionRecord> records;
        records.reserve(list->size());
        for (const tazu_synced_reaction& r : *list) {
            records.push_back(ReactionRecord{r.message_id, channel_id, channel_type, r.uid,
                                             std::string(text_or_empty(r.emoji)), r.timestamp,
                                             r.deleted != 0, r.server_seq});
        }
        std::optional<ReactionCursor> position;
        if (cursor > 0) {
            position = ReactionCursor{channel_id, channel_type, cursor};
        }
        return write_batch(handle, records, position);
    });
}

TAZU_API tazu_err tazu_store_list_reactions(tazu_store* store, int64_t message_id,
                                            tazu_reaction_row_fn callback, void* user_data,
                                            int32_t* out_count) {
    if (out_count != nullptr) {
        *out_count = 0;
    }
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto rows = handle.store.reactions().list_active(message_id);
        for (const ReactionRecord& row : rows) {
            const tazu_reaction reaction = qv::im::store::to_tazu_reaction(row);
            if (!qv::im::store::deliver_row(handle, callback, &reaction, user_data)) {
                break;
            }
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
    if (callback == nullptr || message_id <= 0) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto rows = handle.store.reactions().list_synced(message_id);
        if (!rows) {
            return TAZU_ERR_FAILED;
        }
        for (const ReactionRecord& row : *rows) {
            const tazu_reaction base = qv::im::store::to_tazu_reaction(row);
            const tazu_synced_reaction reaction{base.message_id, base.channel_id, base.channel_type,
                                                base.uid,        base.emoji,      base.timestamp,
                                                base.deleted,    row.server_seq};
            if (!qv::im::store::deliver_row(handle, callback, &reaction, user_data)) {
                break;
            }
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
    if (callback == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto rows = handle.store.reactions().summary(message_id);
        std::string& emoji = handle.texts.reaction_summary;
        for (const auto& [text, number] : rows) {
            emoji = text;
            const tazu_reaction_count count{emoji.c_str(), number};
            if (!qv::im::store::deliver_row(handle, callback, &count, user_data)) {
                break;
            }
        }
        if (out_count != nullptr) {
            *out_count = static_cast<int32_t>(rows.size());
        }
        return TAZU_OK;
    });
}

TAZU_API tazu_err tazu_store_reaction_sync_cursor(tazu_store* store, const char* channel_id,
                                                  uint8_t channel_type, int64_t* out_cursor) {
    if (!has_text(channel_id) || !is_conversation_type(channel_type) || out_cursor == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return call(store, [&](tazu_store& handle) {
        const auto cursor = handle.store.reactions().sync_cursor({channel_id, channel_type});
        if (!cursor) {
            return TAZU_ERR_FAILED;
        }
        *out_cursor = *cursor;
        return TAZU_OK;
    });
}

}  // extern "C"
