// The red packet's view in the message detail panel, in two faces drawn from the packet detail.
// The envelope ("红包"): a square-ish panel of side min(0.92 × width, 360, 0.88 × height × 2/3)
// and 1.5 × side high; a card, red only for "待领取", with "由 {} 发送", the greeting, the 52 px
// spinner keeping its phase from the opening, the status ("正在领取…", "正在查询红包…", a stored
// "已领取", the loaded label, else "暂不可领取") and, expired, "到期时间 {}"; the claim button
// ("打开红包" / "确认领取到钱包"), the error with "刷新红包", and "查看领取详情". The details
// ("红包详情"): 420 px wide, at most 0.85 × height, the refresh button in the title bar; the
// greeting, the amount (own claim first, else the total) with its label and status, the busy
// row or the error and the claim button ("领取红包" / "确认领取到钱包"), and the claim records
// ("已领取 {claimed} / {total} 个", one row each, "暂无领取记录", the claims' error, their
// loading hint and "查看更多领取记录" / "重试加载领取记录" while more are listed and nothing is
// in flight or armed). Texts from the service are plain text. UI thread.
#pragma once

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "mirvok-window/chat/overlay_slots.hpp"
#include "mirvok-window/red_packets/packet_detail.hpp"

class QWidget;

namespace mirvok::session {
struct SessionModel;
}

namespace mirvok::components {
class Box;
}

namespace mirvok::window {

inline constexpr int kPacketDetailsWidth = 420;
inline constexpr double kPacketDetailsHeightShare = 0.85;

// One claim record's row: "我" for the account, else the listed name, else the uid; the claim
// time as shown (a text that is no time as stored); the amount, a blank and the currency.
struct ClaimRowFacts {
    QString claimer;
    QString time;
    QString amount;
    bool operator==(const ClaimRowFacts&) const = default;
};
ClaimRowFacts render_red_packet_claim_row(const core::RedPacketClaim& claim,
                                          const session::SessionModel& session,
                                          const QString& currency);

// What the view shows, worked out once per sync.
struct PacketViewFacts {
    bool details = false;
    QString title;
    QString greeting;
    // The envelope.
    std::optional<QString> sender_line;
    QString status;
    std::optional<QString> expiry_line;
    bool red = false;
    bool show_claims_enabled = false;
    // Both faces.
    bool claim_shown = false;
    QString claim_label;
    std::optional<QString> error;
    // The details.
    bool refresh_enabled = false;
    bool loaded = false;
    QString amount_label;
    QString amount;
    QString info_status;
    std::optional<QString> busy;
    QString claimed_count;
    bool no_records = false;
    std::vector<ClaimRowFacts> rows;
    std::optional<QString> claims_error;
    bool claims_loading = false;
    bool more_shown = false;
    QString more_label;
    bool operator==(const PacketViewFacts&) const = default;
};
PacketViewFacts packet_view_facts(const PacketDetailFeature& packets,
                                  const MessageDetailPanel& panel,
                                  const session::SessionModel& session);

// The envelope's side for a window of `size`.
int envelope_side(QSize size);

// The face's body, its buttons bound to the packet detail's operations.
components::Box* render_red_packet_view(const PacketViewFacts& facts, PacketDetailFeature& packets,
                                        QWidget* parent);

}  // namespace mirvok::window
