// The records that every part of the desktop program shares for a message's structured extras:
// `MessageDetail` with its seventeen variants and the records inside them.
//
// Records are plain values. The parts that messages copy often and never change (a bot image
// card, the rows of a bot table, the rows of a message's bot keyboard) are held behind a
// thread-safe reference count and are immutable once built, so copies on several threads need no
// lock. Equality compares contents, also through the shared parts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mirvok {

using Bytes = std::vector<std::uint8_t>;

// Width and height in pixels.
struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Dimensions&) const = default;
};

enum class ImageCardAnchor : std::uint8_t { TopLeft, TopRight, Center, BottomLeft, BottomRight };

struct ImageCardText {
    std::string text;
    float x = 0;  // fraction of the card's width
    float y = 0;  // fraction of the card's height
    ImageCardAnchor anchor = ImageCardAnchor::TopLeft;
    std::optional<std::uint16_t> font_size;
    std::optional<std::string> font_color;
    std::optional<std::uint16_t> font_weight;
    bool operator==(const ImageCardText&) const = default;
};

struct BotImageCard {
    ImageCardText title;
    ImageCardText label;
    Dimensions dimensions;
    std::optional<std::string> thumbnail_path;  // media key
    std::optional<Bytes> inline_preview;
    bool operator==(const BotImageCard&) const = default;
};

struct BotTableCell {
    std::string text;
    bool header = false;
    bool operator==(const BotTableCell&) const = default;
};

struct BotButton {
    std::string id;
    std::string text;
    std::optional<std::string> open_user_id;
    bool operator==(const BotButton&) const = default;
};

struct MessageAttachment {
    std::uint16_t kind = 0;  // payload type number of the message the media belongs to
    std::string path;        // media key
    std::optional<std::string> name;
    std::optional<std::string> thumbnail_path;
    std::optional<Bytes> inline_jpeg;
    std::optional<Dimensions> video_dimensions;
    bool operator==(const MessageAttachment&) const = default;
};

struct FriendCandidate {
    std::string uid;
    std::string name;
    std::string verification;
    bool operator==(const FriendCandidate&) const = default;
};

struct ReplyQuote {
    std::string message_id;
    std::uint64_t message_seq = 0;
    std::string from_uid;
    std::string from_name;
    std::string text;
    std::optional<MessageAttachment> attachment;
    bool operator==(const ReplyQuote&) const = default;
};

struct ForwardItem {
    std::string sender;
    std::int64_t timestamp = 0;
    std::string text;
    std::optional<MessageAttachment> attachment;
    std::optional<FriendCandidate> contact;
    bool operator==(const ForwardItem&) const = default;
};

using ButtonRow = std::vector<BotButton>;
using ButtonRows = std::vector<ButtonRow>;
using TableRow = std::vector<BotTableCell>;
using TableRows = std::vector<TableRow>;

// Rows built once and then shared read-only; copying copies a reference.
template <class Row>
class SharedRows {
  public:
    SharedRows() = default;
    explicit SharedRows(std::vector<Row> rows)
        : rows_(std::make_shared<const std::vector<Row>>(std::move(rows))) {}

    const std::vector<Row>& rows() const { return rows_ ? *rows_ : no_rows(); }
    auto begin() const { return rows().begin(); }
    auto end() const { return rows().end(); }
    std::size_t size() const { return rows().size(); }
    bool empty() const { return rows().empty(); }
    const Row& operator[](std::size_t i) const { return rows()[i]; }

    friend bool operator==(const SharedRows& a, const SharedRows& b) {
        return a.rows_ == b.rows_ || a.rows() == b.rows();
    }

  private:
    static const std::vector<Row>& no_rows() {
        static const std::vector<Row> none;
        return none;
    }
    std::shared_ptr<const std::vector<Row>> rows_;
};

using BotTableRows = SharedRows<TableRow>;
using BotKeyboardRows = SharedRows<ButtonRow>;

struct MessageDetail {
    struct BotImageCard {
        std::shared_ptr<const mirvok::BotImageCard> card;  // never null
        friend bool operator==(const BotImageCard& a, const BotImageCard& b) {
            return a.card == b.card || (a.card && b.card && *a.card == *b.card);
        }
    };
    struct BotTable {
        BotTableRows rows;
        bool operator==(const BotTable&) const = default;
    };
    struct PagedBotTable {
        BotTableRows preview;
        std::uint64_t total_rows = 0;
        std::uint64_t header_rows = 0;
        bool operator==(const PagedBotTable&) const = default;
    };
    struct BotKeyboard {
        ButtonRows rows;
        bool operator==(const BotKeyboard&) const = default;
    };
    struct BotReply {
        ReplyQuote quote;
        ButtonRows keyboard;
        bool operator==(const BotReply&) const = default;
    };
    struct BotPhoto {
        std::string caption;
        ButtonRows keyboard;
        std::optional<std::string> thumbnail_path;
        std::optional<Bytes> inline_jpeg;
        bool operator==(const BotPhoto&) const = default;
    };
    struct Reply {
        ReplyQuote quote;
        bool operator==(const Reply&) const = default;
    };
    struct Mentions {
        std::vector<std::string> uids;
        std::vector<std::string> names;
        std::optional<ReplyQuote> reply;
        bool operator==(const Mentions&) const = default;
    };
    struct ImageThumbnail {
        std::string path;  // media key
        bool operator==(const ImageThumbnail&) const = default;
    };
    struct ImagePreview {
        std::optional<std::string> path;
        Bytes jpeg;
        bool operator==(const ImagePreview&) const = default;
    };
    struct VideoPreview {
        std::optional<std::string> cover;
        Dimensions dimensions;
        bool operator==(const VideoPreview&) const = default;
    };
    struct VoiceWaveform {
        Bytes samples;  // one byte a sample
        bool operator==(const VoiceWaveform&) const = default;
    };
    struct ContactCard {
        std::string uid;
        std::string name;
        std::string verification;
        bool operator==(const ContactCard&) const = default;
    };
    struct RedPacket {
        std::string id;
        std::string remark;
        std::string currency;
        std::optional<std::uint8_t> status;
        std::optional<std::int64_t> expires_at_ms;
        bool operator==(const RedPacket&) const = default;
    };
    struct Screenshot {
        std::string actor_uid;
        std::string actor_name;
        bool operator==(const Screenshot&) const = default;
    };
    struct Location {
        double lat = 0;
        double lng = 0;
        std::string title;
        std::string address;
        bool operator==(const Location&) const = default;
    };
    struct Forward {
        std::uint64_t total = 0;
        std::vector<ForwardItem> messages;
        bool operator==(const Forward&) const = default;
    };

    // In the system's order; the index is the variant number.
    using Variant =
        std::variant<BotImageCard, BotTable, PagedBotTable, BotKeyboard, BotReply, BotPhoto, Reply,
                     Mentions, ImageThumbnail, ImagePreview, VideoPreview, VoiceWaveform,
                     ContactCard, RedPacket, Screenshot, Location, Forward>;
    Variant value;

    bool operator==(const MessageDetail&) const = default;
};

}  // namespace mirvok
