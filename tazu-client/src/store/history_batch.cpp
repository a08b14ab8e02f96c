#include "store/history_batch.hpp"

#include <optional>
#include <span>

#include "store/message_record.hpp"
#include "store/store.hpp"
#include "store/transaction.hpp"

namespace qv::im::store {
namespace {

bool has_text(const char* text) {
    return text != nullptr && *text != '\0';
}

bool is_valid_boundary(const tazu_history_boundary& boundary) {
    return has_text(boundary.channel_id) && boundary.channel_type != 0 && boundary.through_seq != 0;
}

bool is_confirmed_message(const tazu_message& message) {
    return has_text(message.channel_id) && message.channel_type != 0 &&
           has_text(message.client_msg_no) && message.message_id > 0 && message.message_seq != 0 &&
           message.readed_count >= 0;
}

template <class Item>
std::optional<std::span<const Item>> items_of(const Item* items, std::int32_t count) {
    if (count < 0 || (count > 0 && items == nullptr)) {
        return std::nullopt;
    }
    return count == 0 ? std::span<const Item>() : std::span<const Item>(items, count);
}

bool write_all(MessageRepository& repository, std::span<const tazu_history_boundary> boundaries,
               std::span<const tazu_message> messages, bool projection) {
    for (const tazu_history_boundary& boundary : boundaries) {
        if (!repository.advance_history_boundary({boundary.channel_id, boundary.channel_type},
                                                 boundary.through_seq)) {
            return false;
        }
    }
    MessageRepository::Writer writer = repository.writer();
    for (const tazu_message& message : messages) {
        const MessageRecord record = to_history_record(message);
        if (!(projection ? writer.project(record) : writer.insert_if_new(record, true))) {
            return false;
        }
    }
    return true;
}

}  // namespace

tazu_err apply_history_batch(Store& store, const tazu_history_boundary* boundaries,
                             std::int32_t boundary_count, const tazu_message* messages,
                             std::int32_t message_count, bool projection, bool own_transaction) {
    const auto boundary_items = items_of(boundaries, boundary_count);
    const auto message_items = items_of(messages, message_count);
    if (!boundary_items || !message_items) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    if (boundary_items->empty() && message_items->empty()) {
        return TAZU_OK;
    }
    for (const tazu_history_boundary& boundary : *boundary_items) {
        if (!is_valid_boundary(boundary)) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    for (const tazu_message& message : *message_items) {
        if (!is_confirmed_message(message)) {
            return TAZU_ERR_INVALID_ARGUMENT;
        }
    }
    if (!own_transaction) {
        return write_all(store.messages(), *boundary_items, *message_items, projection)
                   ? TAZU_OK
                   : TAZU_ERR_FAILED;
    }
    ImmediateTransaction transaction(store.database());
    if (!transaction.active() ||
        !write_all(store.messages(), *boundary_items, *message_items, projection) ||
        !transaction.commit()) {
        return TAZU_ERR_FAILED;
    }
    return TAZU_OK;
}

}  // namespace qv::im::store
