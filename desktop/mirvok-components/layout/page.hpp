// The root of windows and panels, the scrolling page body and the card.
#pragma once

#include <QScrollArea>
#include <QString>

#include "mirvok-components/style.hpp"

namespace mirvok::components {

// Column on `background` in `foreground`, the program font, 13 px on 18 px lines.
inline constexpr BoxStyle kThemedRoot{
    .fill = Role::Background,
    .text = TextStyle{.color = Role::Foreground},
};

inline constexpr BoxStyle kPageBody{
    .gap = rem(1),
    .padding = QMargins(rem(1.25), rem(1.25), rem(1.25), rem(1.25)),
    .grow = true,
};

inline constexpr BoxStyle kCardBox{
    .gap = rem(0.5),
    .padding = QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75)),
    .radius = rem(0.5),
    .border_width = 1,
    .border = Role::Border,
    .fill = Role::SidebarBackground,
    .min_width = 0,
};

Box* themed_root(QWidget* parent = nullptr);
Box* card_box(QWidget* parent = nullptr);

// A growing column that scrolls vertically; children go into `body()`.
class PageBody : public QScrollArea {
  public:
    explicit PageBody(const QString& id, QWidget* parent = nullptr);
    components::Box* body() const { return body_; }

  private:
    components::Box* body_;
};

PageBody* page_body(const QString& id, QWidget* parent = nullptr);

}  // namespace mirvok::components
