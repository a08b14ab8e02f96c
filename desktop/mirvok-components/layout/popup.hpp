// The parts of a modal popup: the dimming backdrop, the floating panel, its title bar with the
// close button, the header of secondary windows and the action footer.
//
// The backdrop only dims: it takes no pointer events (WA_TransparentForMouseEvents covers a
// widget's children too, so the panel is not its child but a sibling above it in the same host).
// The backdrop keeps the host's rect, keeps the panel centred at 92 % of the host's width (at most
// the panel's own width) and at most 92 % of its height, or at a top-left corner its owner set,
// and paints the panel's two shadows.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

#include "mirvok-components/button.hpp"
#include "mirvok-components/style.hpp"

namespace mirvok::components {

inline constexpr BoxStyle kFloatingPanel{
    .gap = rem(1),
    .padding = QMargins(rem(1.25), rem(1.25), rem(1.25), rem(1.25)),
    .radius = rem(0.75),
    .border_width = 1,
    .border = Role::Border,
    .fill = Role::SidebarBackground,
    .shadows = {{{0, 10, 15, -3, 26}, {0, 4, 6, -4, 26}}},
    .clip = true,
    .text = TextStyle{.color = Role::Foreground},
};

// Black at alpha 0x55.
inline constexpr QRgb kBackdropDim = 0x55000000;

inline constexpr BoxStyle kPopupTitleBar{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.5),
    .padding = QMargins(0, 0, 0, rem(0.5)),
    .border_width = 1,
    .border_edges = kBottom,
    .border = Role::Border,
    .no_shrink = true,
    .min_height = rem(3),
};

inline constexpr BoxStyle kPopupHeader{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.5),
    .padding = QMargins(rem(1.25), 0, rem(0.75), 0),
    .no_shrink = true,
    .fixed_height = rem(3.5),
};

inline constexpr BoxStyle kActionFooter{
    .direction = Qt::Horizontal,
    .pack_end = true,
    .wrap = true,
    .gap = rem(0.5),
    .padding = QMargins(0, rem(0.5), 0, 0),
    .border_width = 1,
    .border_edges = kTop,
    .border = Role::Border,
    .no_shrink = true,
};

// 14 px on 20 px lines, weight 600.
inline constexpr TextStyle kTitleText{.size_px = 14, .line_px = 20, .weight = 600};

class FloatingPanel : public Box {
  public:
    explicit FloatingPanel(int max_width, QWidget* parent = nullptr);
    int max_width() const { return max_width_; }

  private:
    int max_width_;
};

FloatingPanel* floating_panel(int max_width, QWidget* parent = nullptr);

class PopupBackdrop : public QWidget {
  public:
    // Covers `host` and shows `panel` centred above it; the panel becomes the host's child.
    PopupBackdrop(QWidget* host, FloatingPanel* panel);
    ~PopupBackdrop() override;

    FloatingPanel* panel() const { return panel_; }
    // The panel's top-left corner in the host; none centres it.
    void set_panel_origin(std::optional<QPoint> origin);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void place();

    QPointer<FloatingPanel> panel_;
    std::optional<QPoint> origin_;
};

PopupBackdrop* popup_backdrop(QWidget* host, FloatingPanel* panel);

// A title row; the title grows, may shrink and is elided. Callers append the close button.
Box* popup_title_bar(const QString& title, QWidget* parent = nullptr);

// A 3.5 rem header row with an optional elided title that takes the free width.
Box* popup_header(const std::optional<QString>& title, QWidget* parent = nullptr);

// A round 2.5 rem ghost button with the x mark at 1.25 rem; the text is its tooltip and
// accessible name.
Button* close_icon_button(const QString& id, const QString& tooltip, QWidget* parent = nullptr);

// A row that packs its buttons to the end and wraps.
Box* action_footer(QWidget* parent = nullptr);

}  // namespace mirvok::components
