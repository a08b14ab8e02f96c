// The workspace's panels and dialogs over the message pane, one slot each, empty while the panel
// is closed. A slot holds only what the workspace's Escape chain and focus rule read of its
// panel; each panel's own view grows its record.
#pragma once

#include <QPlainTextEdit>

#include <memory>
#include <optional>
#include <string>

#include "mirvok-window/chat/forward_dialog_rows.hpp"
#include "mirvok-window/red_packets/packet_form_state.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// The announcement editor: its group, whether a save is in flight, its message line and its
// text box (owned here, laid out by the editor's view).
struct AnnouncementEditorSlot {
    ConversationKey group;
    bool saving = false;
    std::optional<std::string> error;
    std::unique_ptr<QPlainTextEdit> input;
};

struct ForwardDialogSlot {
    std::optional<ConversationKey> destination;
    ForwardSource source;
};

// The message whose detail the panel shows: the conversation open when it opened, a copy of
// the detail and the message's seq (0 when it has none).
struct MessageDetailPanel {
    ConversationKey conversation;
    MessageDetail detail;
    std::uint64_t message_seq = 0;
    bool operator==(const MessageDetailPanel&) const = default;
};

struct OverlaySlots {
    std::optional<AnnouncementEditorSlot> announcement_editor;
    // The conversation the clipboard image goes to.
    std::optional<ConversationKey> clipboard_image_dialog;
    // The conversation whose staged attachment the preview shows.
    std::optional<ConversationKey> attachment_preview;
    std::optional<MessageDetailPanel> message_detail;
    std::optional<RedPacketForm> red_packet_sender;
    // The conversation the attachment menu is open for.
    std::optional<ConversationKey> attachment_menu_for;
    std::optional<ForwardDialogSlot> forward_dialog;
};

}  // namespace mirvok::window
