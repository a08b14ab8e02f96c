/*
 * Turns the approval state of an invitation into the look of its notice, then measures and paints
 * that look. invite_pair gives the key under which details, approvals and requests are found.
 * join_review_look reads the three sets without changing them, so a new state needs a new look and
 * a new JoinReviewPart. In the part, lay_out must run before the other geometry is used, because
 * painting, elements and spinner take the button's place from the sizes it stored.
 */
#include "mirvok-window/groups/join_approvals.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "mirvok-components/theme.hpp"
#include "mirvok-window/message_flow/bot_keyboard.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/message_flow/row_parts.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

namespace {

constexpr int kLineGap = 2;
constexpr int kButtonGap = 4;
constexpr int kButtonHeight = 28;
constexpr int kButtonPadX = 12;
constexpr int kSpinnerRoom = 18;
// Shared by lay_out and paint, so that the measured height matches the drawn lines.
constexpr int kWrap = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;

}  // namespace

// `details` is a map and is matched by its entries' keys; the two sets hold the pairs themselves.
void JoinApprovals::forget_group(const ConversationKey& group) {
    const auto of_group = [&](const InvitePair& pair) { return pair.group == group; };
    std::erase_if(details, [&](const auto& entry) { return of_group(entry.first); });
    std::erase_if(approved, of_group);
    std::erase_if(pending, of_group);
}

std::optional<InvitePair> invite_pair(const ChatMessage& message) {
    if (!message.group_invite || message.conversation.kind != kGroupConversation) {
        return std::nullopt;
    }
    return InvitePair{message.conversation, *message.group_invite};
}

std::optional<JoinReviewLook> join_review_look(const JoinApprovals& approvals,
                                               const ChatMessage& message, std::uint8_t my_role) {
    const std::optional<InvitePair> pair = invite_pair(message);
    if (!pair || (my_role != core::kGroupRoleOwner && my_role != core::kGroupRoleAdministrator)) {
        return std::nullopt;
    }
    const auto found = approvals.details.find(*pair);
    const core::GroupInviteDetails* details =
        found == approvals.details.end() ? nullptr : &found->second;
    JoinReviewLook look;
    look.id = QStringLiteral("group-review-") + QString::number(message.seq);
    // Approval is tested before the pending request, so a pair in both states reads as approved
    // and does not spin.
    if (approvals.approved.contains(*pair) || (details && details->approved)) {
        look.label = kReviewApprovedText;
        look.disabled = true;
    } else if (approvals.pending.contains(*pair)) {
        look.label = details ? kReviewApprovingText : kReviewLoadingText;
        look.disabled = true;
        look.busy = true;
    } else {
        look.label = details ? kReviewConfirmText : kReviewLoadText;
    }
    if (details) {
        std::string line = details->inviter_name + " 邀请 ";
        // Inviter "Ann" with invitees "Bob" and "Cy" gives "Ann 邀请 Bob、Cy".
        for (std::size_t i = 0; i < details->invitees.size(); ++i) {
            line += (i == 0 ? "" : "、") + details->invitees[i];
        }
        look.lines.push_back(std::move(line));
        if (!details->remark.empty()) {
            look.lines.push_back(details->remark);
        }
    }
    return look;
}

// A pair without loaded details counts as open, since nothing shows it approved. With sequences 5,
// 8 and 9, where 9 is approved and 8 has no details, the result is 8.
std::optional<std::uint64_t> pending_invite_notice(const JoinApprovals& approvals,
                                                   std::span<const ChatMessage> confirmed) {
    for (auto it = confirmed.rbegin(); it != confirmed.rend(); ++it) {
        const std::optional<InvitePair> pair = invite_pair(*it);
        if (!pair || it->seq == 0 || approvals.approved.contains(*pair)) {
            continue;
        }
        const auto found = approvals.details.find(*pair);
        if (found == approvals.details.end() || !found->second.approved) {
            return it->seq;
        }
    }
    return std::nullopt;
}

JoinReviewPart::JoinReviewPart(JoinReviewLook look, bool dark)
    : look_(std::move(look)),
      dark_(dark),
      line_font_(components::program_font(11, 400)),
      button_font_(components::program_font(12, 400)) {
    for (const std::string& line : look_.lines) {
        lines_.push_back(qtext(line));
    }
}

// The boxes are 1 << 20 high, so only the width limits the wrapping, and a width below 1 is raised
// to 1. One line measured at 15 px gives 15 + 2 for the text and 17 + 4 + 28 = 49 in all; without
// lines the part is 32 high.
int JoinReviewPart::lay_out(int width) {
    const QFontMetrics metrics(line_font_);
    lines_height_ = 0;
    for (const QString& line : lines_) {
        lines_height_ +=
            metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), kWrap, line).height() +
            kLineGap;
    }
    const int text = QFontMetrics(button_font_).horizontalAdvance(qtext(look_.label));
    // A label 60 px wide needs 60 + 24 = 84, or 102 with the spinner, and is cut to the available
    // width if that is less.
    button_width_ =
        std::min(std::max(1, width), text + 2 * kButtonPadX + (look_.busy ? kSpinnerRoom : 0));
    return lines_height_ + kButtonGap + kButtonHeight;
}

// Valid for the width last given to lay_out. A 102 px button in a 200 px rectangle starts 49 px
// from its left edge.
QRect JoinReviewPart::button_rect(const QRect& rect) const {
    return QRect(rect.x() + (rect.width() - button_width_) / 2,
                 rect.y() + lines_height_ + kButtonGap, button_width_, kButtonHeight);
}

void JoinReviewPart::paint(QPainter& painter, const QRect& rect, qint64 spinner_ms) const {
    painter.save();
    painter.setFont(line_font_);
    painter.setPen(muted_text_color(dark_));
    const QFontMetrics metrics(line_font_);
    int y = rect.y();
    for (const QString& line : lines_) {
        const QRect box(rect.x(), y, rect.width(), 1 << 20);
        const QRect used = metrics.boundingRect(box, kWrap, line);
        painter.drawText(QRect(rect.x(), y, rect.width(), used.height()), kWrap, line);
        // The same step as in lay_out, so the last line ends above the button; a change here has
        // to be made there too.
        y += used.height() + kLineGap;
    }
    painter.setFont(button_font_);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the approved look fades. A busy button is disabled as well but keeps full opacity for
    // its spinner.
    painter.setOpacity(look_.disabled && !look_.busy ? 0.6 : 1.0);
    paint_row_button(painter, button_rect(rect), qtext(look_.label), look_.busy, dark_, spinner_ms);
    painter.restore();
}

// The id carries the message's sequence, which tells the buttons of several notices apart.
void JoinReviewPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    out.push_back({look_.id, button_rect(rect), {}});
}

std::optional<QRect> JoinReviewPart::spinner_rect(const QRect& rect) const {
    return look_.busy ? std::optional(button_rect(rect)) : std::nullopt;
}

}  // namespace mirvok::window
