/*
 * Turns chat display settings into record bytes and back, and works out which settings a
 * conversation shows. Saving goes from the encoder through the path check to write_settings_file;
 * loading goes from the capped read to the decoder, which settles the record layout and leaves the
 * background bytes to parse_chat_background_choice. The writer and that parser must agree: a
 * stored background carries no tag, so reading tells the forms apart by length, text or PNG
 * signature. Merging with the account's default is a separate step on settings already read.
 */
#include "mirvok-window/chat_background/display_settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "mirvok-core/digest.hpp"
#include "mirvok-core/media/file_read.hpp"
#include "mirvok-core/media/image_header.hpp"
#include "mirvok-window/image_decoding.hpp"
#include "mirvok-window/settings/settings_file.hpp"

namespace mirvok::window {

namespace {

// Must stay four bytes long: the decoder compares it with the first four bytes and expects the
// version right behind it.
constexpr std::string_view kMagic = "QVBG";
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::string_view kFolder = "chat-backgrounds";
constexpr std::string_view kDefaultsFolder = "defaults";

// A view, not a copy: the bytes must outlive the text.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The unsigned reading of a hexadecimal number: an optional "+", then at least one digit. Six
// bytes of ASCII at most, so the value always fits.
std::optional<std::uint32_t> parse_hex(std::string_view digits) {
    // A "+" takes the place of a digit: "+2B2F3" reads as 0x02B2F3.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones up by four bits: "2B" gives 2, then 2 * 16 + 11 = 43.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::optional<ChatBackgroundChoice> parse_picture(std::span<const std::uint8_t> bytes) {
    // The limited decode runs first, so a picture it refuses for the pixel budget does not reach
    // the plain read below.
    if (!decode_image_limited(bytes, kStoredBackgroundPixelBudget, false)) {
        return std::nullopt;
    }
    core::media::ContentReader source(bytes);
    QImage picture = source.reader().read();
    if (picture.isNull()) {
        return std::nullopt;
    }
    // This QByteArray constructor copies the bytes, so the choice stays valid after the caller's
    // file buffer is gone.
    return ImageBackground{QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size())),
                           std::move(picture)};
}

// The part both record versions share. The avatar flag is not checked here: the decoder passes a
// byte it has found to be 0 or 1, or a fixed 1.
std::optional<ChatDisplaySettings> versioned(std::uint8_t fit, std::uint8_t opacity,
                                             std::uint8_t avatars,
                                             std::span<const std::uint8_t> background) {
    // Must come before the cast below: 3 is the last BackgroundFitMode, so a fit of 4 would name
    // no mode.
    if (fit > 3 || opacity > 100) {
        return std::nullopt;
    }
    auto choice = parse_chat_background_choice(background);
    if (!choice) {
        return std::nullopt;
    }
    return ChatDisplaySettings{std::move(*choice), avatars, static_cast<BackgroundFitMode>(fit),
                               opacity};
}

// A hexadecimal digest has no separators or dots, so whatever characters an id holds, it stays a
// single file name.
std::filesystem::path digest_name(std::string_view bytes) {
    return core::sha256_hex(bytes);
}

}  // namespace

QByteArray stored_background_form(const ChatBackgroundChoice& choice) {
    struct Form {
        QByteArray operator()(const DefaultBackground&) const { return "default"; }
        QByteArray operator()(const PresetBackground&) const { return "preset"; }
        QByteArray operator()(const NoBackground&) const { return "none"; }
        QByteArray operator()(const ColorBackground& colour) const {
            // The mask keeps the form at seven characters, the length the parser expects of a
            // colour: 0x12B2F3A is written as "#2B2F3A".
            return QByteArray::fromStdString(fmt::format("#{:06X}", colour.rgb & 0xFFFFFFu));
        }
        QByteArray operator()(const ImageBackground& image) const { return image.png; }
    };
    return std::visit(Form{}, choice);
}

std::optional<ChatBackgroundChoice> parse_chat_background_choice(
    std::span<const std::uint8_t> bytes) {
    const std::string_view text = as_text(bytes);
    // The three words and the colours have fixed lengths, so the length picks the candidates. A
    // mismatch at 4, 6 or 7 bytes ends the search at once, since the PNG signature alone needs 8.
    switch (bytes.size()) {
        case 4:
            if (text == "none") {
                return NoBackground{};
            }
            return std::nullopt;
        case 6:
            if (text == "preset") {
                return PresetBackground{};
            }
            return std::nullopt;
        case 7:
            if (text == "default") {
                return DefaultBackground{};
            }
            if (text.starts_with('#')) {
                // Any non-ASCII byte fails the digit test, valid UTF-8 or not.
                if (const auto rgb = parse_hex(text.substr(1))) {
                    return ColorBackground{*rgb};
                }
            }
            return std::nullopt;
        default:
            break;
    }
    // The length test guards std::equal, which reads eight bytes from the start. Pictures in other
    // formats end up as invalid.
    if (bytes.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        return parse_picture(bytes);
    }
    return std::nullopt;
}

// The header takes eight bytes, and the decoder finds the background at that offset. No
// background, fit 0, opacity 20 and avatars shown give "QVBG", 02 00 14 01, "none": 12 bytes.
// Values are written unchecked; an opacity above 100 or a flag above 1 makes a record that the
// decoder rejects.
std::vector<std::uint8_t> encode_chat_background_record(const ChatDisplaySettings& settings) {
    const QByteArray background = stored_background_form(settings.background_choice);
    std::vector<std::uint8_t> record;
    record.reserve(8 + static_cast<std::size_t>(background.size()));
    record.insert(record.end(), kMagic.begin(), kMagic.end());
    record.push_back(2);
    record.push_back(static_cast<std::uint8_t>(settings.fit_mode));
    record.push_back(settings.opacity);
    record.push_back(settings.show_group_avatars);
    record.insert(record.end(), background.begin(), background.end());
    return record;
}

std::optional<ChatDisplaySettings> decode_chat_background_record(
    std::span<const std::uint8_t> bytes) {
    // Five bytes, not four, so that the version byte can be read in both tests below.
    const bool magic = bytes.size() >= 5 && as_text(bytes.first(4)) == kMagic;
    // The size is tested before the bytes are indexed. A version 2 record with a flag above 1
    // falls through to the legacy reading, where its magic matches neither a word nor the PNG
    // signature, so it is rejected.
    if (magic && bytes.size() >= 8 && bytes[4] == 2 && bytes[7] <= 1) {
        return versioned(bytes[5], bytes[6], bytes[7], bytes.subspan(8));
    }
    // The header is one byte shorter here, so the background starts at 7; the missing flag is read
    // as avatars shown.
    if (magic && bytes.size() >= 7 && bytes[4] == 1) {
        return versioned(bytes[5], bytes[6], 1, bytes.subspan(7));
    }
    auto choice = parse_chat_background_choice(bytes);
    if (!choice) {
        return std::nullopt;
    }
    // The legacy file holds no other settings, so they get the values of a conversation without a
    // record.
    return ChatDisplaySettings{std::move(*choice), 1, BackgroundFitMode::Fill, 20};
}

std::optional<std::filesystem::path> chat_background_path(
    const std::optional<std::filesystem::path>& data_directory, std::string_view user_id,
    const ConversationKey& conversation) {
    if (!data_directory) {
        return std::nullopt;
    }
    // The length in front marks where the user id ends, so another split of the same characters
    // between user and conversation gives another digest. A 300-byte id starts with 2C 01 and six
    // zero bytes. Changing the order or width of these fields renames every record, and saved
    // settings would no longer be found.
    std::string input;
    std::uint64_t length = user_id.size();
    for (int i = 0; i < 8; ++i) {
        input.push_back(static_cast<char>(length & 0xFF));
        length >>= 8;
    }
    input.append(user_id);
    input.push_back(static_cast<char>(conversation.kind));
    input.append(conversation.channel_id);
    return *data_directory / kFolder / digest_name(input);
}

std::optional<std::filesystem::path> default_chat_background_path(
    const std::optional<std::filesystem::path>& data_directory, std::string_view user_id) {
    if (!data_directory) {
        return std::nullopt;
    }
    // One field needs no length in front; the subfolder keeps defaults apart from conversation
    // records.
    return *data_directory / kFolder / kDefaultsFolder / digest_name(user_id);
}

expected<std::vector<std::uint8_t>, std::string> read_background_file(
    const std::filesystem::path& path) {
    // One byte more than the cap is allowed, so that a file of exactly 10,485,760 bytes passes
    // while a longer one shows itself by the extra byte.
    auto bytes = core::media::read_regular_file(path, kMaxBackgroundFileBytes + 1);
    if (!bytes) {
        // A FIFO, device, folder or link is refused before it could block a thread.
        if (bytes.error().step == core::media::FileReadStep::NotRegular) {
            return unexpected(core::media::errno_text(EINVAL));
        }
        return unexpected(std::move(bytes.error().text));
    }
    if (bytes->size() > kMaxBackgroundFileBytes) {
        return unexpected(std::string(kBackgroundTooLargeText));
    }
    return std::move(*bytes);
}

std::optional<ChatDisplaySettings> read_chat_background_record(const std::filesystem::path& path) {
    const auto bytes = read_background_file(path);
    if (!bytes) {
        return std::nullopt;
    }
    return decode_chat_background_record(*bytes);
}

expected<void, std::string> write_chat_background_file(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = path.parent_path();
    // A bare "name" has no folder, and "folder/" has no file name; both are refused before
    // anything is written.
    if (folder.empty() || !path.has_filename()) {
        return unexpected(std::string(kNoSettingsFolderText));
    }
    return write_settings_file(path, as_text(bytes));
}

expected<void, std::string> save_chat_background_record(const std::filesystem::path& path,
                                                        const ChatDisplaySettings& settings) {
    // The encoded temporary lives until the call returns, so the span into it stays valid during
    // the write.
    return write_chat_background_file(path, encode_chat_background_record(settings));
}

ChatDisplaySettings effective_chat_display_settings(
    const ChatDisplaySettings& stored, const std::optional<ChatDisplaySettings>& account_default) {
    if (!std::holds_alternative<DefaultBackground>(stored.background_choice)) {
        return stored;
    }
    const ChatDisplaySettings base =
        account_default ? *account_default : absent_default_chat_display_settings();
    // A conversation that follows the default with opacity 70 and avatars hidden, under a default
    // of 40, shows 40 with avatars hidden: its own fit and opacity are ignored.
    return {base.background_choice, stored.show_group_avatars, base.fit_mode, base.opacity};
}

// Expects merged settings: a choice that still follows the default counts as not dark. Opacity
// plays no part.
bool chat_background_is_dark(const ChatDisplaySettings& effective) {
    const auto& choice = effective.background_choice;
    if (std::holds_alternative<PresetBackground>(choice) ||
        std::holds_alternative<ImageBackground>(choice)) {
        return true;
    }
    const auto* colour = std::get_if<ColorBackground>(&choice);
    // An exact match: any other colour counts as light, even 0x000000.
    return colour != nullptr && colour->rgb == 0x2B2F3A;
}

}  // namespace mirvok::window
