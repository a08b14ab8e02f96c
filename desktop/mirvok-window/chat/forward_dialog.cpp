/*
 * Shows the forward dialog as a view of ForwardFeature: sync compares the feature's dialog slot
 * with what is on screen and builds, refreshes or removes the popup. Clicks on rows and buttons
 * only call the feature, and the result becomes visible at a later sync. The destination rows are
 * a snapshot taken in sync, and the list's callbacks read that snapshot by index, so it has to be
 * replaced before the list is rebound.
 */
#include "mirvok-window/chat/forward_dialog.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/chat/forward_dialog_feature.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

namespace {

constexpr int kForwardIcon = 8;
using components::kCheckIcon;
constexpr int kForwardRowPx = 56;       // 3.5 rem
constexpr int kForwardRowGapPx = 4;     // 0.25 rem
constexpr int kForwardListMaxPx = 256;  // 16 rem

constexpr BoxStyle kSummaryBox{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.75),
    .padding = QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75)),
    .radius = rem(0.5),
    .fill = Role::MutedBackground,
    .no_shrink = true,
};

constexpr components::TextStyle kSummaryText{.weight = 600};
constexpr components::TextStyle kSendToLabel{.color = Role::MutedForeground};

// One destination: the avatar, the selectable name and, when chosen, the check on the list-hover
// fill. The name takes the press for its selection; a release inside it is a click on the row.
class RecipientRow final : public QWidget {
  public:
    // The gap to the next row is the bottom margin inside the widget, because the list knows a
    // single row height: 56 + 4 = 60 px.
    RecipientRow(ForwardDialogView& dialog, const AvatarCache& avatars, QWidget* parent)
        : QWidget(parent), dialog_(dialog) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(rem(0.75), 0, rem(0.75), kForwardRowGapPx);
        row->setSpacing(rem(0.75));
        avatar_ = new AvatarView(avatars, kAvatarRem, this);
        row->addWidget(avatar_, 0, Qt::AlignVCenter);
        name_ = components::selectable_text(QStringLiteral("forward-recipient-name"), {}, this);
        // The label handles the mouse itself for text selection, so its releases would not reach
        // the row's own handlers; the filter sees them first.
        name_->installEventFilter(this);
        row->addWidget(name_, 1, Qt::AlignVCenter);
        check_ = components::app_icon_sized(kCheckIcon, 1.0, this);
        check_->setObjectName(QStringLiteral("forward-recipient-check"));
        check_->set_color_role(Role::PrimaryBackground);
        check_->hide();
        row->addWidget(check_, 0, Qt::AlignVCenter);
    }

    // The same widget can be bound again to another recipient, so everything that depends on the
    // recipient is set here. The name and tooltip are compared first to avoid needless change
    // events.
    void bind(std::size_t index, const ForwardRecipient& recipient, bool chosen, bool blocked) {
        index_ = index;
        const QString id = forward_row_id(recipient.key);
        if (objectName() != id) {
            setObjectName(id);
        }
        const QString name = qtext(recipient.name);
        name_->set_text(name);
        if (toolTip() != name) {
            setToolTip(name);
            setAccessibleName(name);
        }
        avatar_->set_avatar(recipient.key, recipient.name);
        check_->setVisible(chosen);
        chosen_ = chosen;
        // A disabled row receives no mouse events, and the filter on the name and the hover fill
        // test isEnabled() themselves, so a blocked destination cannot be chosen.
        setEnabled(!blocked);
        update();
    }
    bool chosen() const { return chosen_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const bool hover = isEnabled() && underMouse();
        if (!chosen_ && !hover) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill stops 4 px above the bottom edge, leaving the gap between neighbouring rows
        // unpainted.
        components::paint_rounded(
            painter, QRectF(0, 0, width(), height() - kForwardRowGapPx), rem(0.375),
            components::current_theme().color(Role::ListHoverBackground), std::nullopt, 0);
    }
    // The base class is not called because it would ignore the event; by accepting the press the
    // row also gets the matching release.
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton;
    }
    // Counts as a click only if the left button went down on this row and comes up inside it;
    // dragging off the row cancels it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool click = pressed_ && event->button() == Qt::LeftButton &&
                           rect().contains(event->position().toPoint());
        pressed_ = false;
        if (click) {
            dialog_.row_clicked(index_);
        }
    }
    // The position is relative to the label, hence its rect and not the row's. The event is passed
    // on in each case, so the label can still finish its selection.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == name_ && event->type() == QEvent::MouseButtonRelease && isEnabled()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                name_->rect().contains(mouse->position().toPoint())) {
                dialog_.row_clicked(index_);
            }
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    ForwardDialogView& dialog_;
    AvatarView* avatar_ = nullptr;
    components::SelectableLabel* name_ = nullptr;
    components::IconView* check_ = nullptr;
    std::size_t index_ = 0;
    bool chosen_ = false;
    bool pressed_ = false;
};

Button* footer_button(const char* id, const QString& label, ButtonLook look, QWidget* parent) {
    auto* button = new Button(look, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(label);
    return button;
}

}  // namespace

// The anchor owns this view as its QObject parent.
ForwardDialogView::ForwardDialogView(WindowServices& services, ForwardFeature& forward,
                                     QWidget& anchor)
    : QObject(&anchor), services_(services), forward_(forward), anchor_(anchor) {}

// The popup is built on the anchor's window and is not a child of this object, so it has to be
// removed explicitly.
ForwardDialogView::~ForwardDialogView() {
    close_view();
}

// The raw pointers refer to widgets inside the backdrop's panel and would dangle once it is
// deleted, so they are cleared together. Calling this with nothing open is harmless.
void ForwardDialogView::close_view() {
    delete backdrop_.data();
    shown_.reset();
    rows_.clear();
    list_ = nullptr;
    loading_ = nullptr;
    empty_ = nullptr;
    confirm_ = nullptr;
}

// The popup is rebuilt only when it is gone or the source differs, since the title, the summary
// and the confirm label are fixed in build. A new destination or recipient list just refills the
// rows.
void ForwardDialogView::sync() {
    const ForwardDialogSlot* dialog = forward_.dialog();
    if (dialog == nullptr) {
        close_view();
        return;
    }
    if (!backdrop_ || shown_ != dialog->source) {
        close_view();
        build(*anchor_.window(), dialog->source);
        shown_ = dialog->source;
    }
    // Set before rebind(), because bind_row reads both members.
    destination_ = dialog->destination;
    rows_ = forward_.recipient_rows();
    const bool empty = rows_.empty();
    // The loading hint appears only while there is nothing to list; recipients already known are
    // shown even if the directory is still loading. Of list, hint and empty text, exactly one is
    // visible.
    const bool loading = empty && forward_.directory_loading();
    list_->setVisible(!empty);
    loading_->setVisible(loading);
    empty_->setVisible(empty && !loading);
    // The list is as tall as its rows up to the limit: three rows give 180 px, while five would
    // need 300 and are held at 256, so the rest scrolls.
    list_->setFixedHeight(std::min<int>(
        kForwardListMaxPx, static_cast<int>(rows_.size()) * (kForwardRowPx + kForwardRowGapPx)));
    list_->set_row_count(rows_.size());
    list_->rebind();
    confirm_->setEnabled(destination_.has_value());
    // The panel takes its new height and place now, not a loop turn later: what the window
    // shows after this sync (and reports to its tests) is where the rows stand.
    QCoreApplication::sendPostedEvents(backdrop_->panel(), QEvent::LayoutRequest);
}

// An index past the snapshot leaves the row as it was. The cast holds because the list's factory
// creates nothing but RecipientRow. With no destination chosen, the empty optional equals no key,
// so no row is checked.
void ForwardDialogView::bind_row(QWidget& row, std::size_t index) {
    if (index >= rows_.size()) {
        return;
    }
    const ForwardRecipient& recipient = rows_[index];
    static_cast<RecipientRow&>(row).bind(index, recipient, destination_ == recipient.key,
                                         forward_.destination_block(recipient.key).has_value());
}

// Releasing the mouse after dragging over a name also arrives here; the selection test keeps that
// from choosing the row.
void ForwardDialogView::row_clicked(std::size_t index) {
    if (!components::text_selection::is_empty(&anchor_) || index >= rows_.size()) {
        return;
    }
    // A copy: choosing renders, and a sync replaces the rows.
    const ConversationKey key = rows_[index].key;
    forward_.choose_destination(key);
}

// Leaves the list, the hint and the empty text all in the panel; the calling sync then sets which
// one shows. The close and cancel buttons only tell the feature, and the popup goes when sync
// finds no dialog.
void ForwardDialogView::build(QWidget& host, const ForwardSource& source) {
    const bool card = shares_contact_card(source);
    auto* panel = components::floating_panel(kForwardDialogWidth);
    panel->setObjectName(QStringLiteral("forward-dialog"));

    Box* title = components::popup_title_bar(
        card ? QStringLiteral("分享名片") : QStringLiteral("转发消息"), panel);
    Button* close = components::close_icon_button(QStringLiteral("close-forward"),
                                                  QStringLiteral("关闭"), title);
    QObject::connect(close, &Button::clicked, this, [this] { forward_.close_forward(); });
    title->add(close);
    panel->add_block(title);

    auto* summary = new Box(kSummaryBox, panel);
    // A contact card is summarised with the person's avatar, any other source with the forward
    // icon.
    if (const auto* shared = std::get_if<SharedContactCard>(&source)) {
        summary->add(
            avatar_element(services_.avatars(), shared->person, shared->name, kAvatarRem, summary));
    } else {
        components::IconView* icon = components::app_icon_sized(kForwardIcon, 1.25, summary);
        icon->set_color_role(Role::MutedForeground);
        summary->add(icon);
    }
    components::SelectableLabel* text = components::selectable_text(
        QStringLiteral("forward-summary"), qtext(forward_summary(source)), summary);
    text->setFont(components::text_font(kSummaryText));
    summary->add(text, true);
    panel->add_block(summary);

    panel->add(new components::TextBlock(QStringLiteral("发送到"), kSendToLabel, panel));

    list_ = new UniformList(
        kForwardRowPx + kForwardRowGapPx,
        [this] { return new RecipientRow(*this, services_.avatars(), nullptr); },
        [this](QWidget& row, std::size_t index) { bind_row(row, index); }, panel);
    list_->setObjectName(QStringLiteral("forward-destinations"));
    list_->setFrameShape(QFrame::NoFrame);
    panel->add(list_);
    loading_ = components::loading_hint(QStringLiteral("正在加载联系人…"), panel);
    loading_->setObjectName(QStringLiteral("forward-destinations-loading"));
    panel->add_block(loading_);
    empty_ = components::muted_text(QStringLiteral("没有可转发的会话"), panel);
    empty_->setObjectName(QStringLiteral("forward-destinations-empty"));
    panel->add(empty_);

    Box* footer = components::action_footer(panel);
    Button* cancel =
        footer_button("cancel-forward", QStringLiteral("取消"), ButtonLook::Ghost, footer);
    QObject::connect(cancel, &Button::clicked, this, [this] { forward_.close_forward(); });
    footer->add(cancel);
    confirm_ =
        footer_button("confirm-forward", card ? QStringLiteral("分享") : QStringLiteral("转发"),
                      ButtonLook::Emphasised, footer);
    QObject::connect(confirm_, &Button::clicked, this, [this] { forward_.confirm_forward(); });
    footer->add(confirm_);
    panel->add_block(footer);

    // Comes last, when the panel has all its blocks; from here on backdrop_ is the handle through
    // which the whole popup is removed.
    backdrop_ = components::popup_backdrop(&host, panel);
}

}  // namespace mirvok::window
