// `RealtimeCommand`: what the other worker threads ask of the real-time loop, an owned value of
// 21 variants whose index in `Variant` is the command's number.
//
// Three commands carry the sending end of a one-result reply channel (success or a failure
// text), and the line switch also the receiving end of its commit signal; dropping a command
// releases them, which its waiter reads as no answer. Endpoints carry the sign-in token: the
// printers name the command and never a field.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/core.h>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/records/sign_in.hpp"
#include "mirvok-core/vocabulary/operation_scope.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/unread_snapshot.hpp"
#include "mirvok/url.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// X(number, Name): every command, in number order.
#define MIRVOK_REALTIME_COMMANDS(X) \
    X(0, OpenAccount)               \
    X(1, Connect)                   \
    X(2, ConnectWithApiBase)        \
    X(3, SwitchLine)                \
    X(4, GroupDisbanded)            \
    X(5, GroupLeft)                 \
    X(6, GroupStatusChecked)        \
    X(7, ApplyUnreadSnapshot)       \
    X(8, ApplyReadPosition)         \
    X(9, FlushReadReportsSoon)      \
    X(10, StoreStreamedMessage)     \
    X(11, RetryStreamMessage)       \
    X(12, StreamMessageGone)        \
    X(13, SendText)                 \
    X(14, SetReadReceiptSetting)    \
    X(15, CancelOutboxMessage)      \
    X(16, RetryOutboxMessage)       \
    X(17, ConfirmSubmitted)         \
    X(18, EnqueueMessage)           \
    X(19, EnqueuePrepared)          \
    X(20, SettleUnansweredSends)

// The one answer of a command's reply channel: success or a failure text.
using CommandReply = Sender<expected<void, std::string>>;

struct RealtimeCommand {
    struct OpenAccount {
        std::string server;   // the account's API base URL
        std::string account;  // the user id
    };
    struct Connect {
        ImEndpoint endpoint;
    };
    struct ConnectWithApiBase {
        ImEndpoint endpoint;
        Url api_base;
    };
    struct SwitchLine {
        CommandReply reply;
        Receiver<std::monostate> commit;  // a signal keeps the new line; closing without one
                                          // returns to the previous line
        ImEndpoint endpoint;
        Url api_base;
    };
    struct GroupDisbanded {
        ConversationKey conversation;
    };
    struct GroupLeft {
        ConversationKey conversation;
    };
    struct GroupStatusChecked {
        std::vector<ConversationKey> left;
        std::unordered_set<ConversationKey> confirmed;
        std::uint64_t generation = 0;
    };
    struct ApplyUnreadSnapshot {
        ConversationKey conversation;
        UnreadSnapshot snapshot;
    };
    struct ApplyReadPosition {
        ConversationKey conversation;
        std::uint64_t unread = 0;  // left after the clear
        std::uint32_t read_seq = 0;
    };
    struct FlushReadReportsSoon {};
    struct StoreStreamedMessage {
        ChatMessage message;
    };
    struct RetryStreamMessage {
        ConversationKey conversation;
        std::string message_id;
        std::uint64_t message_seq = 0;
        std::uint64_t attempt = 0;
    };
    struct StreamMessageGone {
        ConversationKey conversation;
        std::string message_id;
    };
    struct SendText {
        ConversationKey conversation;
        std::string text;
    };
    struct SetReadReceiptSetting {
        ConversationKey conversation;
        std::uint8_t enabled = 0;
    };
    struct CancelOutboxMessage {
        ConversationKey conversation;
        std::uint32_t outbox_id = 0;
    };
    struct RetryOutboxMessage {
        ConversationKey conversation;
        std::uint32_t outbox_id = 0;
    };
    struct ConfirmSubmitted {
        CommandReply reply;
        // Each own message of a page with its client message number.
        std::vector<std::pair<ChatMessage, std::string>> messages;
    };
    struct EnqueueMessage {
        CommandReply reply;
        ConversationKey conversation;
        std::string text;
        std::string payload;  // JSON text; may be empty
    };
    struct EnqueuePrepared {
        std::optional<std::uint64_t> attachment_id;
        ConversationKey conversation;
        std::string text;
        std::string payload;   // JSON text
        OperationScope scope;  // the label of a failure
    };
    // A conversation sync of the account, begun at `sync_began` on the process's monotonic
    // clock, was applied with its confirmations: the sends no acknowledgement can answer any
    // more, which it would have confirmed had the service stored them, are failed.
    struct SettleUnansweredSends {
        std::string server;
        std::string account;
        std::chrono::steady_clock::time_point sync_began;
    };

    using Variant =
        std::variant<OpenAccount, Connect, ConnectWithApiBase, SwitchLine, GroupDisbanded,
                     GroupLeft, GroupStatusChecked, ApplyUnreadSnapshot, ApplyReadPosition,
                     FlushReadReportsSoon, StoreStreamedMessage, RetryStreamMessage,
                     StreamMessageGone, SendText, SetReadReceiptSetting, CancelOutboxMessage,
                     RetryOutboxMessage, ConfirmSubmitted, EnqueueMessage, EnqueuePrepared,
                     SettleUnansweredSends>;
    Variant value;

    std::size_t number() const { return value.index(); }
};

inline constexpr std::size_t kRealtimeCommandCount = std::variant_size_v<RealtimeCommand::Variant>;

// "OpenAccount" and so on, by number.
std::string_view command_name(std::size_t number);

// GoogleTest printers: "RealtimeCommand::Connect", never a field.
void PrintTo(const RealtimeCommand& command, std::ostream* os);
#define MIRVOK_COMMAND_PRINTER(number, name) \
    void PrintTo(const RealtimeCommand::name& command, std::ostream* os);
MIRVOK_REALTIME_COMMANDS(MIRVOK_COMMAND_PRINTER)
#undef MIRVOK_COMMAND_PRINTER

}  // namespace mirvok::core

// fmt prints a command as "RealtimeCommand::Connect".
template <>
struct fmt::formatter<mirvok::core::RealtimeCommand> : fmt::formatter<fmt::string_view> {
    template <class Context>
    auto format(const mirvok::core::RealtimeCommand& command, Context& ctx) const {
        return fmt::format_to(ctx.out(), "RealtimeCommand::{}",
                              mirvok::core::command_name(command.number()));
    }
};
