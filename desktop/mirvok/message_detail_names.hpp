// The names the JSON form of message details uses for the variants and the anchors, in the
// records' order; shared by the writer and the reader.
//
// Each variant's name is its type's own name. The table lists them in the order the stored form
// knows; the checks below fail the build when the variant gains, loses or reorders an alternative
// without the table following.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <variant>

#include "mirvok/message_detail.hpp"

namespace mirvok::codec {

inline constexpr std::array<std::string_view, 17> kVariantNames = {
    "BotImageCard", "BotTable",  "PagedBotTable",  "BotKeyboard",  "BotReply",     "BotPhoto",
    "Reply",        "Mentions",  "ImageThumbnail", "ImagePreview", "VideoPreview", "VoiceWaveform",
    "ContactCard",  "RedPacket", "Screenshot",     "Location",     "Forward"};

// The name of variant `V`, spelt as its type.
template <class V>
inline constexpr std::string_view kVariantName = {};
#define MIRVOK_VARIANT_NAME(V) \
    template <>                \
    inline constexpr std::string_view kVariantName<MessageDetail::V> = #V;
MIRVOK_VARIANT_NAME(BotImageCard)
MIRVOK_VARIANT_NAME(BotTable)
MIRVOK_VARIANT_NAME(PagedBotTable)
MIRVOK_VARIANT_NAME(BotKeyboard)
MIRVOK_VARIANT_NAME(BotReply)
MIRVOK_VARIANT_NAME(BotPhoto)
MIRVOK_VARIANT_NAME(Reply)
MIRVOK_VARIANT_NAME(Mentions)
MIRVOK_VARIANT_NAME(ImageThumbnail)
MIRVOK_VARIANT_NAME(ImagePreview)
MIRVOK_VARIANT_NAME(VideoPreview)
MIRVOK_VARIANT_NAME(VoiceWaveform)
MIRVOK_VARIANT_NAME(ContactCard)
MIRVOK_VARIANT_NAME(RedPacket)
MIRVOK_VARIANT_NAME(Screenshot)
MIRVOK_VARIANT_NAME(Location)
MIRVOK_VARIANT_NAME(Forward)
#undef MIRVOK_VARIANT_NAME

template <std::size_t... I>
constexpr bool names_follow_variant(std::index_sequence<I...>) {
    return ((kVariantNames[I] ==
             kVariantName<std::variant_alternative_t<I, MessageDetail::Variant>>)&&...);
}
static_assert(kVariantNames.size() == std::variant_size_v<MessageDetail::Variant>,
              "one name for each variant");
static_assert(names_follow_variant(std::make_index_sequence<kVariantNames.size()>{}),
              "the names in the variant's order");

inline constexpr std::array<std::string_view, 5> kAnchorNames = {"top_left", "top_right", "center",
                                                                 "bottom_left", "bottom_right"};
static_assert(kAnchorNames.size() == static_cast<std::size_t>(ImageCardAnchor::BottomRight) + 1,
              "one name for each anchor");

}  // namespace mirvok::codec
