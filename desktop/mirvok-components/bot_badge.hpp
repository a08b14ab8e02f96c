// The "BOT" pill of robot members: it does not shrink, 0.25 rem padded left and right, 0.5 rem
// corners, "BOT" at 11 px (15 px lines, weight 400) in the accent colour over the same colour at
// opacity 0.12. The colour is read at paint time, so a theme change repaints it.
#pragma once

#include <QWidget>

namespace mirvok::components {

inline constexpr double kBotBadgeFillOpacity = 0.12;

class BotBadge final : public QWidget {
  public:
    explicit BotBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

QWidget* bot_badge(QWidget* parent = nullptr);

}  // namespace mirvok::components
