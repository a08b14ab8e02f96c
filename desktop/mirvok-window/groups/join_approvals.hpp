// Join approvals: inside a group invitation notice (a message carrying an `invite_no`) the owner
// or an admin of the group first loads the invitation's details, then approves it.
//
// `JoinApprovals` keys everything by the pair (group, invitation number): the details as the
// service sent them (dropped when another conversation opens), the pairs approved during this run
// (kept) and the pairs with a request outstanding (at most one each). `join_review_look` is what
// the notice shows for the signed-in role: nothing without a number, outside a group or for
// anybody but an owner (1) or admin (2); else "group-review-{seq}" labelled, first match wins,
// "已通过" (approved here or by the details' status), "正在审批…"/"正在加载…" while a request is
// out (with and without details), "确认通过邀请"/"查看邀请" otherwise; disabled unless idle. With
// details, above it: the inviter, " 邀请 " and the invitees joined with "、", then the remark when
// not empty. Those texts come from outside and are painted as plain text.
//
// `JoinReviewPart` paints that look under the notice pill, centred: the lines in the muted text
// colour, then the button, which spins while busy. UI thread only.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mirvok-core/records/directory.hpp"
#include "mirvok/chat_message.hpp"

class QPainter;

namespace mirvok::window {

struct RowElement;

struct InvitePair {
    ConversationKey group;
    std::string invite_no;

    friend bool operator<(const InvitePair& a, const InvitePair& b) {
        return std::tie(a.group.kind, a.group.channel_id, a.invite_no) <
               std::tie(b.group.kind, b.group.channel_id, b.invite_no);
    }
    friend bool operator==(const InvitePair& a, const InvitePair& b) {
        return a.group == b.group && a.invite_no == b.invite_no;
    }
};

struct JoinApprovals {
    std::map<InvitePair, core::GroupInviteDetails> details;
    std::set<InvitePair> approved;
    std::set<InvitePair> pending;

    // A group left or dissolved: its pairs go from all three.
    void forget_group(const ConversationKey& group);
};

inline constexpr std::string_view kReviewApprovedText = "已通过";
inline constexpr std::string_view kReviewApprovingText = "正在审批…";
inline constexpr std::string_view kReviewLoadingText = "正在加载…";
inline constexpr std::string_view kReviewConfirmText = "确认通过邀请";
inline constexpr std::string_view kReviewLoadText = "查看邀请";

struct JoinReviewLook {
    QString id;
    std::string_view label;
    bool disabled = false;
    bool busy = false;
    std::vector<std::string> lines;  // the invitation, then the remark
    bool operator==(const JoinReviewLook&) const = default;
};

// The invitation's pair, when the message carries a number in a group.
std::optional<InvitePair> invite_pair(const ChatMessage& message);

std::optional<JoinReviewLook> join_review_look(const JoinApprovals& approvals,
                                               const ChatMessage& message, std::uint8_t my_role);

// The invitation notice the group's management page locates: among the group's confirmed
// messages, newest first, the first with a number and a sequence whose pair is neither approved
// during this run nor by its loaded details; its sequence.
std::optional<std::uint64_t> pending_invite_notice(const JoinApprovals& approvals,
                                                   std::span<const ChatMessage> confirmed);

class JoinReviewPart {
  public:
    JoinReviewPart(JoinReviewLook look, bool dark);

    // Lays the part out for `width`; returns its height.
    int lay_out(int width);
    // `rect`: where it goes in the item, as wide as the item's inner width.
    void paint(QPainter& painter, const QRect& rect, qint64 spinner_ms) const;
    void elements(const QRect& rect, std::vector<RowElement>& out) const;
    // The button while it spins.
    std::optional<QRect> spinner_rect(const QRect& rect) const;
    const JoinReviewLook& look() const { return look_; }

  private:
    QRect button_rect(const QRect& rect) const;

    JoinReviewLook look_;
    bool dark_;
    QFont line_font_;
    QFont button_font_;
    std::vector<QString> lines_;
    int lines_height_ = 0;
    int button_width_ = 0;
};

}  // namespace mirvok::window
