// `PacketFormFeature`: the red-packet sender's operations on the form in the workspace's
// red-packet slot. Opening (the composer's "发送红包") closes the attachment menu, then, for an
// open conversation that the speak rule does not block and with no form open, asks for the
// wallets and opens a fresh form for it ("钱包请求队列繁忙" when the worker refused). Submitting
// runs only for a loaded, idle form with no unresolved send, a wallet, its target still open and
// unblocked: the count (1 for a person), the amount, greeting and password, trimmed, are checked
// (`validate_red_packet_form`); a valid form's password input is emptied before SendRedPacket (1)
// is posted ("发送队列繁忙，请重试" when refused). Wallet answers apply only to a loading form of
// the same generation; a sent packet closes the form, a failed one shows its text and reloads the
// wallets. "刷新" (0) and "我已核对钱包" (2) ask again ("请求队列繁忙" when refused). Closing, and
// Escape, leave a sending form open. The drag moves the panel by its title inside the area, by
// the bounds the panel painted. Requests go through `post_command`, which keeps the status line.
// UI thread.
#pragma once

#include <QPointF>

#include <cstdint>
#include <string>

#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/red_packets/packet_form_state.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class PacketFormFeature {
  public:
    PacketFormFeature(WindowServices& services, WorkspaceFeature& workspace,
                      AttachmentsFeature& attachments)
        : services_(services), workspace_(workspace), attachments_(attachments) {}

    // The open form, or null.
    RedPacketForm* form() const;

    void open_red_packet_form();
    void submit_red_packet();
    void apply_packet_wallets(std::uint64_t generation,
                              expected<core::WalletList, std::string> wallets);
    void apply_red_packet_sent(std::optional<std::string> failure);
    // True when a form was open and has closed; a sending form stays.
    bool close_red_packet_form();
    // Escape pressed inside the panel, or with no widget holding the keyboard, which the
    // workspace's widgets never see: the workspace's Escape chain runs as for a press anywhere
    // else; true when it took the key.
    bool escape_in_panel();

    // The panel's buttons.
    void toggle_packet_mode();
    void choose_next_wallet();
    void reload_packet_wallets();
    void acknowledge_packet_issue();

    // The drag, in window coordinates: a left press on the title, each pointer move with whether
    // the left button is still down, and the release.
    void begin_form_drag(QPointF pointer);
    void drag_form(QPointF pointer, bool left_down);
    void end_form_drag();

    using Claims =
        EventClaims<core::WorkerEventKind::WalletsLoaded, core::WorkerEventKind::RedPacketSent>;
    void on(core::WorkerEvent::WalletsLoaded& event);
    void on(core::WorkerEvent::RedPacketSent& event);

  private:
    // A wallet request with a new generation; the open form follows its acceptance.
    void request_wallets(bool clear_issue);

    WindowServices& services_;
    WorkspaceFeature& workspace_;
    AttachmentsFeature& attachments_;
};

}  // namespace mirvok::window
