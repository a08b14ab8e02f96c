// The names the JSON form of message details uses for the variants and the anchors, in the
// records' order; shared by the writer and the reader.
#pragma once

#include <array>
#include <string_view>

namespace mirvok::codec {

inline constexpr std::array<std::string_view, 17> kVariantNames = {
    "BotImageCard", "BotTable",  "PagedBotTable",  "BotKeyboard",  "BotReply",     "BotPhoto",
    "Reply",        "Mentions",  "ImageThumbnail", "ImagePreview", "VideoPreview", "VoiceWaveform",
    "ContactCard",  "RedPacket", "Screenshot",     "Location",     "Forward"};

inline constexpr std::array<std::string_view, 5> kAnchorNames = {"top_left", "top_right", "center",
                                                                 "bottom_left", "bottom_right"};

}  // namespace mirvok::codec
