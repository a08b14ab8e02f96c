// The line of reaction chips under a message: one chip per emoji, in byte order of the emoji,
// counting others' synced reactions and mine (a pending toggle stands over my synced one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-session/session_model.hpp"
#include "mirvok-window/message_flow/row_parts.hpp"

namespace mirvok::window {

struct ReactionCount {
    std::string emoji;
    std::uint64_t count = 0;
    bool mine = false;
    bool operator==(const ReactionCount&) const = default;
};

// Only for a confirmed message of a one-to-one or group conversation with a reaction table.
std::vector<ReactionCount> reaction_counts(const ChatMessage& message,
                                           const session::SessionModel& session);

// The chips wrap onto further lines, 0.25 rem apart; mine is outlined in the mention colour.
class ReactionChipsPart final : public ElementPart {
  public:
    // Chips are named "reaction-count-{seq}-{emoji}" with their hover text.
    ReactionChipsPart(std::vector<ReactionCount> chips, std::uint64_t seq, std::size_t row_index,
                      bool dark);
    // The emoji of a chip's element id, if it is one of this part's.
    std::optional<std::string> emoji_of(const QString& id) const;

    QSize measure(int max_width) const override;
    void paint(QPainter& painter, const QRect& rect,
               const components::PartContext& context) const override;
    void elements(const QRect& rect, std::vector<RowElement>& out) const override;

  private:
    std::vector<QRect> chip_rects(int max_width) const;
    std::vector<ReactionCount> chips_;
    std::vector<QString> labels_;
    std::uint64_t seq_;
    bool dark_;
    QFont font_;
};

}  // namespace mirvok::window
