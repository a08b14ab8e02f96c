/*
 * Builds a line edit with a leading magnifier and a child button that clears it. The button's
 * visibility follows textChanged, and its position is worked out again on each resize. The
 * magnifier's colour is fixed in its pixmap, so a theme change has to make a new one.
 */
#include "mirvok-components/form/search_input.hpp"

#include <QAction>
#include <QEvent>
#include <QIcon>

#include "mirvok-components/button.hpp"
#include "mirvok-components/icons.hpp"

namespace mirvok::components {
namespace {

constexpr int kClearSide = 24;
constexpr int kClearGap = 4;

}  // namespace

SearchInput::SearchInput(const QString& clear_id, const QString& clear_text, QWidget* parent)
    : QLineEdit(parent), clear_(new Button(ButtonLook::Ghost, this)) {
    setFont(font_fallback_list());
    setClearButtonEnabled(false);
    // Reserves 28 px on the right, so that typed text does not run under the button.
    setTextMargins(0, 0, kClearSide + kClearGap, 0);
    set_magnifier();

    clear_->setObjectName(clear_id);
    clear_->setFixedSize(kClearSide, kClearSide);
    clear_->set_icon(app_icon_svg(3), rem(1));
    clear_->setToolTip(clear_text);
    clear_->setAccessibleName(clear_text);
    // Clicking or tabbing does not move the focus to the button.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setCursor(Qt::ArrowCursor);
    // The field starts empty; from here on textChanged decides, also for text set by code.
    clear_->setVisible(false);
    QObject::connect(this, &QLineEdit::textChanged, clear_,
                     [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] {
        clear();
        setFocus(Qt::OtherFocusReason);
    });
}

void SearchInput::set_magnifier() {
    const QIcon icon(icon_pixmap(app_icon_svg(21), current_theme().color(Role::MutedForeground),
                                 rem(1), devicePixelRatioF()));
    // The action is added once and later only gets a new icon; adding it again would show a second
    // magnifier.
    if (magnifier_ == nullptr) {
        magnifier_ = addAction(icon, QLineEdit::LeadingPosition);
    } else {
        magnifier_->setIcon(icon);
    }
}

bool SearchInput::event(QEvent* event) {
    if (event->type() == theme_change_event()) {
        set_magnifier();
        update();
        return true;
    }
    return QLineEdit::event(event);
}

void SearchInput::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    place_clear_button();
}

// In a field 200 wide and 32 high the button lands at x 172, y 4.
void SearchInput::place_clear_button() {
    clear_->move(width() - kClearSide - kClearGap, (height() - kClearSide) / 2);
}

SearchInput* search_input(const QString& clear_id, const QString& clear_text, QWidget* parent) {
    return new SearchInput(clear_id, clear_text, parent);
}

}  // namespace mirvok::components
