// The outbox (table `outbox`): messages waiting to be sent, each queued (0), in flight (1) or
// failed (2). Every transition is one guarded statement that names the item and its required
// state, so of two handles moving one item only one succeeds and the other finds no item in
// that state. Confirming deletes the in-flight item and stores the confirmed message in one
// transaction; importing takes over an older outbox's items, each number only once ever.
//
// Failures are not_found (no such item in the state the operation accepts) or failed (a
// transaction is then rolled back). Arguments arrive checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/channel_key.hpp"
#include "store/message_record.hpp"
#include "store/result.hpp"

namespace qv::im::store {

class Database;
class MessageRepository;

namespace outbox {

struct Item {
    std::uint32_t id = 0;
    std::string channel_id;
    std::uint8_t channel_type = 1;
    std::string content_json;
    std::uint8_t state = 0;  // 0 queued, 1 in flight, 2 failed
};

// A client message number with this beginning marks a message carried over from the desktop
// program's own cache; the live message replaces it later.
inline constexpr std::string_view kImportedClientNoPrefix = "desktop-cache:";

enum class Transition {
    claim,    // queued -> in flight
    release,  // in flight -> queued
    fail,     // queued or in flight -> failed
    cancel,   // queued or failed -> deleted
};

// The new item's number.
Result<std::uint32_t> enqueue(Database& database, ChannelKey channel,
                              std::string_view content_json);
Result<> transition(Database& database, Transition transition, std::uint32_t id);
// Claims a queued item and gives it a wire number (32 lowercase hex characters) unless it has
// one already; the wire number.
Result<std::string> claim_with_client_no(Database& database, std::uint32_t id);
Result<> fail_queued_channel(Database& database, ChannelKey channel);
// failed -> queued for an item of `channel`; the wire number is dropped.
Result<> retry(Database& database, std::uint32_t id, ChannelKey channel);
Result<> confirm(Database& database, MessageRepository& messages, std::uint32_t id,
                 const MessageRecord& message);
// The in-flight item of the channel sent under `wire`.
Result<std::uint32_t> find_submitted(Database& database, ChannelKey channel, std::string_view wire);
Result<> import(Database& database, std::span<const Item> items);

// Items numbered above `after_id`, in number order; nothing on failure.
std::optional<std::vector<Item>> list(Database& database, std::uint32_t after_id,
                                      std::int32_t limit, bool queued_only);
// Group channels with queued items, in byte order; nothing on failure.
std::optional<std::vector<std::string>> queued_group_channels(Database& database);

}  // namespace outbox
}  // namespace qv::im::store
