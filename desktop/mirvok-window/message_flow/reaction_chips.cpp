/*
 * Turns a message's reaction state into one counted chip per emoji, then measures, paints and
 * names those chips. reaction_counts merges what others reacted with my own choice, and the part
 * receives the result and builds a label for each entry at the same index. Measuring, painting and
 * reporting elements all go through chip_rects, so the places that answer the pointer match what
 * is drawn as long as they get the same width. An element id leads back to its emoji through
 * emoji_of.
 */
#include "mirvok-window/message_flow/reaction_chips.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>

#include "mirvok-components/theme.hpp"
#include "mirvok-window/message_flow/delivery_state.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"

namespace mirvok::window {
namespace {
constexpr int kChipGap = 4;  // 0.25 rem
constexpr int kChipHeight = 22;
constexpr int kChipPadX = 8;
}  // namespace

// My reaction is kept apart from the others until any pending toggle has been applied, so it is
// counted once at most. With two others on A, my synced reaction on B and a pending toggle to A,
// the result is A with count 3 and mine set, and no B.
std::vector<ReactionCount> reaction_counts(const ChatMessage& m,
                                           const session::SessionModel& session) {
    const auto table = session.reaction_states.find(m.conversation);
    if (m.seq == 0 || m.id.empty() || !is_chat_conversation(m.conversation) ||
        table == session.reaction_states.end()) {
        return {};
    }
    const session::ReactionState& state = table->second;
    std::map<std::string, ReactionCount> counts;
    std::optional<std::string> mine;
    // Other users' entries go straight into the counts, where a new emoji starts from 0.
    if (const auto synced = state.by_message.find(m.id); synced != state.by_message.end()) {
        for (const auto& [user, emoji] : synced->second) {
            if (user == session.own_user_id) {
                mine = emoji;
            } else {
                ++counts[emoji].count;
            }
        }
    }
    if (const auto toggle = state.pending_toggles.find(m.id);
        toggle != state.pending_toggles.end()) {
        mine = toggle->second;
    }
    if (mine) {
        ReactionCount& c = counts[*mine];
        ++c.count;
        c.mine = true;
    }
    std::vector<ReactionCount> out;
    for (auto& [emoji, c] : counts) {
        // The map key cannot be moved from, so the emoji is copied into the entry before the entry
        // itself is moved out.
        c.emoji = emoji;
        out.push_back(std::move(c));
    }
    return out;
}

ReactionChipsPart::ReactionChipsPart(std::vector<ReactionCount> chips, std::uint64_t seq,
                                     std::size_t row_index, bool dark)
    : ElementPart(QStringLiteral("message-reactions-%1").arg(row_index)),
      chips_(std::move(chips)),
      seq_(seq),
      dark_(dark),
      font_(components::program_font(12, 400)) {
    // Labels are built from chips_, because the parameter has already been moved from. They stay
    // parallel to chips_, and the later loops index both with the same number.
    for (const ReactionCount& c : chips_) {
        labels_.push_back(QString::fromStdString(c.emoji) + QLatin1Char(' ') +
                          QString::number(c.count));
    }
}

// Places chips left to right and wraps when the next one would pass max_width. Three 40 px chips
// in 100 px start at x 0 and 44, and the third would end at 128, so it goes to x 0, y 26.
std::vector<QRect> ReactionChipsPart::chip_rects(int max_width) const {
    const QFontMetrics metrics(font_);
    std::vector<QRect> rects;
    int x = 0, y = 0;
    for (const QString& label : labels_) {
        const int w = metrics.horizontalAdvance(label) + 2 * kChipPadX;
        // The x > 0 test keeps a chip wider than the whole line on the current line instead of
        // leaving an empty one above it.
        if (x > 0 && x + w > max_width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        rects.emplace_back(x, y, w, kChipHeight);
        x += w + kChipGap;
    }
    return rects;
}

QSize ReactionChipsPart::measure(int max_width) const {
    int w = 0, h = 0;
    for (const QRect& r : chip_rects(max_width)) {
        // QRect::right() and bottom() name the last pixel inside, hence the + 1 to get an extent.
        // Without chips the height stays 0.
        w = std::max(w, r.right() + 1);
        h = std::max(h, r.bottom() + 1);
    }
    return {std::min(w, std::max(0, max_width)), h};
}

void ReactionChipsPart::paint(QPainter& painter, const QRect& rect,
                              const components::PartContext& context) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font_);
    // The measured width is that of the widest line, so wrapping again at that width breaks the
    // lines at the same chips.
    const std::vector<QRect> rects = chip_rects(rect.width());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // The half pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
        // inside the chip.
        const QRectF r = QRectF(rects[i].translated(rect.topLeft())).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath chip;
        chip.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.fillPath(chip, muted_surface_color(dark_));
        if (chips_[i].mine) {
            painter.setPen(QPen(read_mark_color(dark_), 1));
            painter.drawPath(chip);
        }
        painter.setPen(context.text);
        painter.drawText(r, Qt::AlignCenter, labels_[i]);
    }
    painter.restore();
}

void ReactionChipsPart::elements(const QRect& rect, std::vector<RowElement>& out) const {
    const std::vector<QRect> rects = chip_rects(rect.width());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QString emoji = QString::fromStdString(chips_[i].emoji);
        out.push_back(
            {QStringLiteral("reaction-count-%1-").arg(seq_) + emoji,
             rects[i].translated(rect.topLeft()),
             (chips_[i].mine ? QStringLiteral("取消回应 ") : QStringLiteral("用表情回应 ")) +
                 emoji});
    }
}

// Compares whole ids rather than cutting off the prefix, so an id with another sequence, or with
// an emoji that has no chip here, gives nothing.
std::optional<std::string> ReactionChipsPart::emoji_of(const QString& id) const {
    const QString prefix = QStringLiteral("reaction-count-%1-").arg(seq_);
    for (const ReactionCount& c : chips_) {
        if (id == prefix + QString::fromStdString(c.emoji)) {
            return c.emoji;
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::window
