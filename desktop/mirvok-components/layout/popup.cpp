/*
 * Shows a panel over a dimmed host widget and builds the panel's usual parts: title bars, a close
 * button and a footer. PopupBackdrop makes itself and the panel siblings inside the host, watches
 * both through an event filter, and recomputes the panel's geometry in place whenever the host is
 * resized or the panel's layout asks for it. Deleting the backdrop deletes the panel too.
 */
#include "mirvok-components/layout/popup.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"

namespace mirvok::components {

FloatingPanel::FloatingPanel(int max_width, QWidget* parent)
    : Box(kFloatingPanel, parent), max_width_(max_width) {
    setFont(font_fallback_list());
}

FloatingPanel* floating_panel(int max_width, QWidget* parent) {
    return new FloatingPanel(max_width, parent);
}

PopupBackdrop::PopupBackdrop(QWidget* host, FloatingPanel* panel) : QWidget(host), panel_(panel) {
    // Clicks on the dimmed area are not taken here; they go on to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setParent(host);
    host->installEventFilter(this);
    panel->installEventFilter(this);
    // Placed before it is shown, so the panel does not appear at a stale position first; raised
    // last, so it lies above the backdrop.
    place();
    show();
    panel->show();
    panel->raise();
}

PopupBackdrop::~PopupBackdrop() {
    // No more filtering of the host or the panel: the panel's teardown (a focus leaving it) would
    // reach the filter with the panel half destroyed. Hidden first, the focus leaves it whole.
    if (QWidget* host = parentWidget()) {
        host->removeEventFilter(this);
    }
    if (panel_) {
        panel_->removeEventFilter(this);
        panel_->hide();
        delete panel_.data();
    }
}

// Only listens: returning false lets every event go on to its receiver.
bool PopupBackdrop::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == parent() && event->type() == QEvent::Resize) ||
        (watched == panel_ && event->type() == QEvent::LayoutRequest)) {
        place();
    }
    return false;
}

// In a host of 1000 × 600, a panel with a maximum width of 480 that wants a height of 300 gets 480
// × 300 at (260, 150). The caps at 92 percent are 920 and 552, so a panel that wants 700 is cut to
// 552.
void PopupBackdrop::place() {
    const QWidget* host = parentWidget();
    setGeometry(host->rect());
    if (!panel_) {
        return;
    }
    const int width =
        std::min(static_cast<int>(std::floor(host->width() * 0.92)), panel_->max_width());
    // A panel's own height bounds (a fixed share of the window) hold over its content's wish,
    // or the panel would be centred by a height it is not given.
    const int wanted = std::clamp(
        panel_->hasHeightForWidth() ? panel_->heightForWidth(width) : panel_->sizeHint().height(),
        panel_->minimumHeight(), panel_->maximumHeight());
    const int height = std::min(wanted, static_cast<int>(std::floor(host->height() * 0.92)));
    // A set origin is used as it is, without being fitted to the host.
    const QPoint corner =
        origin_.value_or(QPoint((host->width() - width) / 2, (host->height() - height) / 2));
    panel_->setGeometry(corner.x(), corner.y(), width, height);
    // The shadow is painted by the backdrop, so it has to be redrawn when the panel moves.
    update();
}

// An empty origin centres the panel again.
void PopupBackdrop::set_panel_origin(std::optional<QPoint> origin) {
    if (origin_ != origin) {
        origin_ = origin;
        place();
    }
}

// A widget cannot paint outside its own rectangle, so the panel's shadow is drawn here, on top of
// the dimming and around the panel's geometry.
void PopupBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBackdropDim));
    if (panel_ && panel_->isVisible()) {
        paint_shadows(painter, QRectF(panel_->geometry()), panel_->box_style());
    }
}

PopupBackdrop* popup_backdrop(QWidget* host, FloatingPanel* panel) {
    return new PopupBackdrop(host, panel);
}

namespace {

ElidedLabel* title_label(const QString& title) {
    auto* label = new ElidedLabel(title);
    label->setObjectName(QStringLiteral("title"));
    label->set_text_style(kTitleText);
    return label;
}

}  // namespace

Box* popup_title_bar(const QString& title, QWidget* parent) {
    auto* bar = new Box(kPopupTitleBar, parent);
    bar->add(title_label(title), true);
    return bar;
}

Box* popup_header(const std::optional<QString>& title, QWidget* parent) {
    auto* header = new Box(kPopupHeader, parent);
    BoxStyle title_box{.direction = Qt::Horizontal,
                       .centre_cross = true,
                       .grow = true,
                       .min_width = 0,
                       .text = kTitleText};
    auto* box = new Box(title_box);
    box->setObjectName(QStringLiteral("title-box"));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Without a title the box is still added, empty and growing, so the header keeps the same
    // structure.
    if (title) {
        box->add(title_label(*title), true);
    }
    // Growing children are not centred, so the title box takes the row's full height.
    header->add(box, true);
    return header;
}

// Connects no action; the caller has to handle the click. The button shows only an icon, so the
// tooltip also serves as its accessible name.
Button* close_icon_button(const QString& id, const QString& tooltip, QWidget* parent) {
    auto* button = new Button(ButtonLook::Ghost, parent);
    button->setObjectName(id);
    button->setFixedSize(rem(2.5), rem(2.5));
    button->set_radius(kRound);
    button->set_icon(app_icon_svg(3), rem(1.25));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

Box* action_footer(QWidget* parent) {
    return new Box(kActionFooter, parent);
}

}  // namespace mirvok::components
