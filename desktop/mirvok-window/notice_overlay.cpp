/*
 * Stacks each notice as a label in a column and gives it its own timer. Showing or expiring a
 * notice changes the column's height, so both paths end in a new placement, or in hiding the
 * overlay once the column is empty.
 */
#include "mirvok-window/notice_overlay.hpp"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "mirvok-components/style.hpp"

namespace mirvok::window {

NoticeOverlay::NoticeOverlay(QWidget* host) : QWidget(host), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("window-notices"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(components::rem(0.5));
    hide();
}

void NoticeOverlay::show_notice(const QString& text) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral(
        "background: rgba(17, 24, 39, 220); color: white; border-radius: 6px; padding: 6px 12px;"));
    column_->addWidget(label);
    QPointer<QLabel> shown(label);
    // Deleted at once rather than later, because the label leaves the layout only when it is
    // destroyed and the count below must no longer include it.
    QTimer::singleShot(kNoticeLifetime, this, [this, shown] {
        if (shown) {
            delete shown.data();
        }
        if (column_->count() == 0) {
            hide();
        } else {
            place();
        }
    });
    show();
    raise();
    place();
}

QStringList NoticeOverlay::texts() const {
    QStringList out;
    for (int i = 0; i < column_->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(column_->itemAt(i)->widget())) {
            out.push_back(label->text());
        }
    }
    return out;
}

void NoticeOverlay::place() {
    QWidget* host = parentWidget();
    if (host == nullptr) {
        return;
    }
    // With a host 300 wide, rem(1) at 16 and rem(20) at 320, this gives min(268, 320) = 268.
    const int width = std::min(host->width() - 2 * components::rem(1), components::rem(20));
    const QSize wanted(std::max(width, 1), column_->sizeHint().height());
    // Wrapped text can need more height than the size hint; without height-for-width the layout
    // answers -1 and the hint wins.
    const int height = std::max(column_->heightForWidth(wanted.width()), wanted.height());
    setGeometry((host->width() - wanted.width()) / 2,
                host->height() - height - components::rem(1.5), wanted.width(), height);
}

}  // namespace mirvok::window
