// Feeds arbitrary JSON to the server record readers, the forward preparation and the media URL
// rebasing. Readers must never fail loudly; a forward text stays within its limit; rebasing a
// payload a second time changes nothing.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mirvok-core/payload/media_rebase.hpp"
#include "mirvok-core/payload/outgoing.hpp"
#include "mirvok-core/payload/server_records.hpp"
#include "mirvok/json_text.hpp"

namespace {

namespace payload = mirvok::core::payload;

constexpr std::string_view kBase = "https://api.example.com/v1";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = mirvok::parse_json_bytes({data, size});
    if (!value) {
        return 0;
    }
    const mirvok::ConversationKey group{"g", 2};
    (void)payload::parse_reaction_record(*value, "1");
    (void)payload::parse_channel_reaction(0, group, *value);
    (void)payload::unread_snapshot_from_json(*value);
    (void)payload::json_cleared_through_seq(*value);
    (void)payload::search_hit_from_json(std::nullopt, *value);
    (void)payload::search_hit_from_json(group, *value);
    (void)payload::credential_string_field(*value, "token");
    if (value->is_array()) {
        const std::span<const mirvok::JsonValue> list(
            value->get_ref<const mirvok::JsonValue::array_t&>());
        for (const auto& entry : list) {
            (void)payload::pinned_message_from_json(list, entry);
        }
    }

    if (const auto forward = payload::build_forward_payload(*value, kBase)) {
        if (const auto text = payload::forward_payload_text(*forward)) {
            if (text->second.size() > payload::kForwardTextLimit) {
                __builtin_trap();
            }
        }
    }
    mirvok::JsonValue once = *value;
    payload::rebase_payload_media_urls(once, kBase, payload::kRebaseDepth);
    mirvok::JsonValue twice = once;
    payload::rebase_payload_media_urls(twice, kBase, payload::kRebaseDepth);
    if (!(twice == once)) {
        __builtin_trap();
    }
    return 0;
}
