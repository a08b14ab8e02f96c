#include "mirvok-components/style.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "mirvok-components/flow_layout.hpp"

namespace mirvok::components {
namespace {

qreal corner(const QRectF& rect, int radius) {
    return std::min<qreal>(radius, std::min(rect.width(), rect.height()) / 2.0);
}

QColor role_color(Role role) {
    return current_theme().color(role);
}

}  // namespace

QFont text_font(const TextStyle& style) {
    return program_font(style.size_px, style.weight);
}

std::optional<QColor> box_fill(const BoxStyle& style, bool hovered, bool selected) {
    std::optional<Role> role;
    if (selected && hovered) {
        role = style.selected_hover_fill ? style.selected_hover_fill : style.selected_fill;
    } else if (selected) {
        role = style.selected_fill;
    } else if (hovered) {
        role = style.hover_fill;
    }
    if (!role) {
        role = style.fill;
    }
    if (role) {
        return role_color(*role);
    }
    if (style.fixed_fill != 0) {
        return QColor::fromRgba(style.fixed_fill);
    }
    return std::nullopt;
}

void paint_shadows(QPainter& painter, const QRectF& rect, const BoxStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Shadow& s : style.shadows) {
        if (s.alpha <= 0) {
            continue;
        }
        const QRectF base =
            rect.translated(s.dx, s.dy).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        // The blur as stacked layers from the outer to the inner edge of its ramp.
        const int steps = std::max(1, s.blur);
        const qreal half = s.blur / 2.0;
        QColor layer(0, 0, 0, std::max(1, s.alpha / steps));
        painter.setBrush(layer);
        for (int i = 0; i < steps; ++i) {
            const qreal grow = half - i * (s.blur / static_cast<qreal>(steps));
            const QRectF r = base.adjusted(-grow, -grow, grow, grow);
            if (r.width() > 0 && r.height() > 0) {
                const qreal radius = std::max<qreal>(0, corner(r, style.radius + grow));
                painter.drawRoundedRect(r, radius, radius);
            }
        }
    }
    painter.restore();
}

void paint_rounded(QPainter& painter, const QRectF& rect, int radius,
                   const std::optional<QColor>& fill, const std::optional<QColor>& border,
                   int border_width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    const qreal r = corner(rect, radius);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(rect, r, r);
    }
    if (border && border_width > 0) {
        const qreal bw = border_width;
        QPen pen(*border, bw);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inner = std::max<qreal>(0, r - bw / 2);
        painter.drawRoundedRect(rect.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), inner, inner);
    }
    painter.restore();
}

void paint_frame(QPainter& painter, const QRectF& rect, const BoxStyle& style, bool hovered,
                 bool selected) {
    const std::optional<QColor> fill = box_fill(style, hovered, selected);
    const bool bordered = style.border && style.border_width > 0;
    if (!bordered || style.border_edges == kAllEdges) {
        paint_rounded(painter, rect, style.radius, fill,
                      bordered ? std::optional<QColor>(role_color(*style.border)) : std::nullopt,
                      style.border_width);
        return;
    }
    paint_rounded(painter, rect, style.radius, fill, std::nullopt, 0);
    const QColor c = role_color(*style.border);
    const qreal bw = style.border_width;
    if (style.border_edges & kTop) {
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), bw), c);
    }
    if (style.border_edges & kBottom) {
        painter.fillRect(QRectF(rect.left(), rect.bottom() - bw, rect.width(), bw), c);
    }
    if (style.border_edges & kLeft) {
        painter.fillRect(QRectF(rect.left(), rect.top(), bw, rect.height()), c);
    }
    if (style.border_edges & kRight) {
        painter.fillRect(QRectF(rect.right() - bw, rect.top(), bw, rect.height()), c);
    }
}

void paint_box(QPainter& painter, const QRectF& rect, const BoxStyle& style, bool hovered,
               bool selected) {
    paint_shadows(painter, rect, style);
    paint_frame(painter, rect, style, hovered, selected);
}

Box::Box(const BoxStyle& style, QWidget* parent) : QWidget(parent), style_(style) {
    QLayout* layout = nullptr;
    if (style.wrap) {
        layout = new FlowLayout(style.pack_end, this);
    } else {
        auto* box = new QBoxLayout(style.direction == Qt::Horizontal ? QBoxLayout::LeftToRight
                                                                     : QBoxLayout::TopToBottom,
                                   this);
        if (style.pack_end) {
            box->addStretch(1);
        }
        layout = box;
    }
    QMargins m = style.padding;
    if (style.border && style.border_width > 0) {
        const int bw = style.border_width;
        m += QMargins(style.border_edges & kLeft ? bw : 0, style.border_edges & kTop ? bw : 0,
                      style.border_edges & kRight ? bw : 0, style.border_edges & kBottom ? bw : 0);
    }
    layout->setContentsMargins(m);
    layout->setSpacing(style.gap);
    if (style.min_height > 0) {
        setMinimumHeight(style.min_height);
    }
    if (style.fixed_height > 0) {
        setFixedHeight(style.fixed_height);
    }
    QSizePolicy policy = sizePolicy();
    if (style.no_shrink) {
        // The minimum is the hint along the parent's main axis; both axes, as we cannot know it.
        policy.setVerticalPolicy(style.fixed_height > 0 ? QSizePolicy::Fixed
                                                        : QSizePolicy::Minimum);
    }
    if (style.min_width == 0) {
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
    }
    setSizePolicy(policy);
    if (style.hover_fill || style.selected_hover_fill) {
        setAttribute(Qt::WA_Hover);
    }
    if (style.text) {
        setFont(text_font(*style.text));
    }
    apply_text_colour();
}

void Box::add(QWidget* child, bool grow) {
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        if (style_.space_between && children_ > 0) {
            box->addStretch(1);
        }
        const Qt::Alignment align =
            style_.centre_cross && !grow
                ? (style_.direction == Qt::Horizontal ? Qt::AlignVCenter : Qt::AlignHCenter)
                : Qt::Alignment();
        box->addWidget(child, grow ? 1 : 0, align);
    } else {
        layout()->addWidget(child);
    }
    ++children_;
}

QSize Box::minimumSizeHint() const {
    QSize hint = QWidget::minimumSizeHint();
    if (style_.min_width >= 0) {
        hint.setWidth(style_.min_width);
    }
    return hint;
}

void Box::add_block(Box* child) {
    add(child, child->box_style().grow);
}

void Box::add_stretch() {
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        box->addStretch(1);
    }
}

void Box::set_selected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

void Box::apply_text_colour() {
    if (!style_.text || !style_.text->color) {
        return;
    }
    QPalette p = palette();
    const QColor c = current_theme().color(*style_.text->color);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, c);
    }
    setPalette(p);
}

bool Box::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        apply_text_colour();
        update();
        return true;
    }
    switch (event->type()) {
        case QEvent::HoverEnter:
            hovered_ = true;
            update();
            break;
        case QEvent::HoverLeave:
            hovered_ = false;
            update();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void Box::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_frame(painter, QRectF(rect()), style_, hovered_, selected_);
}

}  // namespace mirvok::components
