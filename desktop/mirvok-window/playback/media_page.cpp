/*
 * Decides from the content type and the leading bytes which page a media item gets and what is
 * served beside it. Animations leave early: their JSON is checked, written out again and placed
 * inside the page, so no separate content goes with them. The other types go through AMR
 * conversion or through sniffing and the MIME lookup, and one that yields no MIME type is refused
 * before a page is built. The bytes move into the result near the end, after the waveform has been
 * read from them.
 */
#include "mirvok-window/playback/media_page.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "mirvok-window/playback/amr_wav.hpp"
#include "mirvok-window/playback/lottie_player.hpp"
#include "mirvok-window/playback/media_page_text.hpp"
#include "mirvok-window/playback/voice_waveform.hpp"
#include "mirvok/json_sink.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::window {

namespace {

constexpr std::string_view kWavMime = "audio/wav";

// The length test counts the offset too, so input that is too short gives false and is not read
// past its end.
bool starts_with_tag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return bytes.size() >= at + tag.size() &&
           std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
}

// "w" or "h": a plain integer token (no sign, fraction or exponent, which the reader keeps as
// an unsigned number) from 1 to 2048.
bool valid_dimension(const JsonValue& animation, const char* name) {
    const auto member = animation.find(name);
    if (member == animation.end() || !member->is_number_unsigned()) {
        return false;
    }
    const auto value = member->get<std::uint64_t>();
    return value >= 1 && value <= 2048;
}

std::string escape_angle_brackets(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (const char c : json) {
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string_view> sniff_media_extension(std::uint16_t content_type,
                                                      std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (content_type == kVoiceContentType) {
        if (starts_with_tag(bytes, 0, "OggS")) {
            return ".ogg";
        }
        if (n >= 12 && starts_with_tag(bytes, 0, "RIFF") && starts_with_tag(bytes, 8, "WAVE")) {
            return ".wav";
        }
        if (starts_with_tag(bytes, 0, "ID3")) {
            return ".mp3";
        }
        if (n >= 2 && bytes[0] == 0xFF) {
            // The mask drops the version and CRC bits and keeps the sync and the two layer bits,
            // which are zero in ADTS: 0xF1 gives 0xF0 and is AAC, while 0xFB gives 0xF2 and falls
            // to the MP3 test.
            if ((bytes[1] & 0xF6) == 0xF0) {
                return ".aac";
            }
            if (bytes[1] >= 0xE0 && (bytes[1] & 0x06) != 0) {
                return ".mp3";
            }
        }
    }
    // A voice clip starting 0xFF without a sync pattern goes on to the containers below, which
    // need at least four bytes.
    if (starts_with_tag(bytes, 0, "\x1A\x45\xDF\xA3")) {
        return ".webm";
    }
    // The four bytes before the tag are the box's size, which varies.
    if (starts_with_tag(bytes, 4, "ftyp")) {
        return content_type == kVoiceContentType ? ".m4a" : ".mp4";
    }
    return std::nullopt;
}

// A pair that does not go together, such as ".ogg" on a type other than voice, has no MIME type.
std::optional<std::string_view> media_mime_type(std::uint16_t content_type,
                                                std::string_view extension) {
    if (extension == ".webm") {
        return content_type == kVoiceContentType ? "audio/webm" : "video/webm";
    }
    if (content_type != kVoiceContentType) {
        return extension == ".mp4" ? std::optional<std::string_view>{"video/mp4"} : std::nullopt;
    }
    constexpr std::pair<std::string_view, std::string_view> kVoiceMimes[] = {
        {".ogg", "audio/ogg"}, {".wav", kWavMime},    {".mp3", "audio/mpeg"},
        {".aac", "audio/aac"}, {".m4a", "audio/mp4"},
    };
    for (const auto& [known, mime] : kVoiceMimes) {
        if (known == extension) {
            return mime;
        }
    }
    return std::nullopt;
}

expected<std::string, std::string_view> checked_lottie_json(std::span<const std::uint8_t> bytes) {
    // Tested first, so an oversized input is never parsed.
    if (bytes.size() > kMaxLottieBytes) {
        return unexpected(kLottieTooLargeText);
    }
    auto animation = parse_json_bytes(bytes);
    if (!animation) {
        return unexpected(kLottieUnreadableText);
    }
    if (!animation->is_object() || !valid_dimension(*animation, "w") ||
        !valid_dimension(*animation, "h")) {
        return unexpected(kLottieSizeText);
    }
    const auto layers = animation->find("layers");
    if (layers == animation->end() || !layers->is_array() || layers->empty() ||
        layers->size() > 128) {
        return unexpected(kLottieLayersText);
    }
    return escape_angle_brackets(compact_json_text(*animation));
}

expected<MediaPage, std::string_view> prepare_media_page(std::uint16_t content_type,
                                                         MediaBytes bytes, MediaStart start) {
    // A null pointer reads as empty input, which matches no container.
    const std::span<const std::uint8_t> input =
        bytes ? std::span<const std::uint8_t>{*bytes} : std::span<const std::uint8_t>{};
    if (content_type == 12 || content_type == 13) {
        auto json = checked_lottie_json(input);
        if (!json) {
            return unexpected(json.error());
        }
        return MediaPage{animation_page_text(lottie_player_script(), *json), std::nullopt,
                         std::nullopt, false};
    }
    const bool voice = content_type == kVoiceContentType;
    std::string_view mime;
    if (voice && has_amr_header(input)) {
        auto wav = amr_to_wav(input);
        if (!wav) {
            return unexpected(wav.error());
        }
        // This can free the vector that input views, so input must not be read from here on.
        bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*wav));
        mime = kWavMime;
    } else {
        const auto extension = sniff_media_extension(content_type, input);
        const auto known = extension ? media_mime_type(content_type, *extension) : std::nullopt;
        if (!known) {
            return unexpected(kUnsupportedContainerText);
        }
        mime = *known;
    }
    MediaPage page;
    if (voice) {
        // Holds for a received WAV and for converted AMR alike.
        if (mime == kWavMime) {
            page.waveform = wav_voice_waveform(*bytes);
        }
        page.page = audio_page_text();
    } else if (content_type == kVideoContentType &&
               (start.seconds != 0 || start.nanoseconds != 0)) {
        // A zero start takes the branch below, because passing a start removes autoplay from the
        // page and leaves playing to its script.
        page.page = video_page_text(start_position_text(start.seconds, start.nanoseconds));
    } else {
        page.page = video_page_text(std::nullopt);
    }
    page.content = MediaContent{mime, std::move(bytes)};
    page.is_video = content_type == kVideoContentType;
    return page;
}

}  // namespace mirvok::window
