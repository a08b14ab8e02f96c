#include "mirvok-window/red_packets/packet_sender_panel.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>

#include <cmath>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-window/chat/escape_to_workspace.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/red_packets/packet_form.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::TextBlock;

namespace {

constexpr BoxStyle kPacketRow{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.5),
    .no_shrink = true,
};

constexpr BoxStyle kPacketColumn{.gap = rem(0.75), .no_shrink = true};

QRectF bounds_in_window(const QWidget& widget) {
    return {QPointF(widget.mapTo(widget.window(), QPoint(0, 0))), QSizeF(widget.size())};
}

// Writes the watched widget's bounds into the cell before each of its paints; bounds that moved
// ask for a sync, as the window's state now holds where the panel was drawn.
class BoundsRecorder final : public QObject {
  public:
    BoundsRecorder(QWidget& watched, BoundsCell cell, WindowServices& services)
        : QObject(&watched), cell_(std::move(cell)), services_(services) {
        watched.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QRectF bounds = bounds_in_window(*static_cast<QWidget*>(watched));
            if (*cell_ != bounds) {
                *cell_ = bounds;
                services_.request_render();
            }
        }
        return false;
    }

  private:
    BoundsCell cell_;
    WindowServices& services_;
};

// The title's drag area: a left press starts the drag, moves carry it (the press holds the
// pointer, so they come here wherever it goes) and the release ends it.
class DragArea final : public QWidget {
  public:
    DragArea(PacketFormFeature& packets, QWidget* parent) : QWidget(parent), packets_(packets) {
        setObjectName(QStringLiteral("packet-sender-drag"));
        setMinimumHeight(rem(3));
        setCursor(Qt::OpenHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        auto* title = new components::ElidedLabel(QStringLiteral("发送红包"), this);
        title->setObjectName(QStringLiteral("title"));
        title->set_text_style(components::kTitleText);
        row->addWidget(title, 1, Qt::AlignVCenter);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            packets_.begin_form_drag(in_window(*event));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        packets_.drag_form(in_window(*event), (event->buttons() & Qt::LeftButton) != 0);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            packets_.end_form_drag();
        }
    }

  private:
    QPointF in_window(const QMouseEvent& event) const {
        return QPointF(mapTo(window(), QPoint(0, 0))) + event.position();
    }

    PacketFormFeature& packets_;
};

Button* packet_button(const char* id, const QString& label, ButtonLook look, QWidget* parent) {
    auto* button = new Button(look, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->set_label(label);
    return button;
}

QString wallet_label(const PacketWallet& wallet) {
    return qtext(wallet.currency_label) + QStringLiteral("  余额 ") + qtext(wallet.balance);
}

}  // namespace

PacketSenderPanel::PacketSenderPanel(WindowServices& services, PacketFormFeature& packets,
                                     QWidget& anchor)
    : QObject(&anchor), services_(services), packets_(packets), anchor_(anchor) {}

PacketSenderPanel::~PacketSenderPanel() {
    close_view();
}

void PacketSenderPanel::close_view() {
    // The inputs belong to the form: taken out before the panel goes, if the form still lives.
    for (QLineEdit* input : {amount_.data(), count_.data(), greeting_.data(), password_.data()}) {
        if (input != nullptr) {
            input->hide();
            input->setParent(nullptr);
        }
    }
    delete backdrop_.data();
    amount_ = count_ = greeting_ = password_ = nullptr;
    drag_area_ = nullptr;
    target_ = error_ = busy_ = nullptr;
    issue_ = empty_ = form_box_ = count_row_ = nullptr;
    wallet_ = mode_ = confirm_ = close_ = nullptr;
}

void PacketSenderPanel::sync() {
    RedPacketForm* form = packets_.form();
    if (form == nullptr) {
        close_view();
        return;
    }
    // A form opened anew has inputs of its own.
    if (!backdrop_ || amount_ != form->amount_input.get()) {
        close_view();
        build(*anchor_.window(), *form);
    }
    const session::SessionModel& session = services_.session_model();
    target_->set_text(QStringLiteral("发送到 ") +
                      qtext(listed_title(session, form->target).value_or(form->target.channel_id)));
    error_->setVisible(form->error.has_value());
    error_->set_text(form->error ? qtext(*form->error) : QString());
    const bool busy = form->busy();
    busy_->setVisible(busy);
    busy_->set_text(form->sending ? QStringLiteral("正在发送红包…")
                                  : QStringLiteral("正在加载钱包…"));
    issue_->setVisible(!busy && form->issue_pending);
    empty_->setVisible(!busy && !form->issue_pending && form->wallets.empty());
    const bool has_wallet = form->selected_wallet < form->wallets.size();
    form_box_->setVisible(has_wallet && !form->issue_pending);
    if (has_wallet) {
        wallet_->set_label(wallet_label(form->wallets[form->selected_wallet]));
    }
    wallet_->setEnabled(!busy && form->wallets.size() > 1);
    count_row_->setVisible(form->target.kind == kGroupConversation);
    mode_->set_label(form->random ? QStringLiteral("拼手气红包") : QStringLiteral("普通红包"));
    mode_->setEnabled(!busy);
    for (QLineEdit* input : {amount_.data(), count_.data(), greeting_.data(), password_.data()}) {
        input->setEnabled(!busy);
    }
    confirm_->setEnabled(!busy);
    close_->setEnabled(!form->sending);
    drag_area_->setCursor(form->dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    std::optional<QPoint> origin;
    if (form->position) {
        const QPointF area = form->area_bounds->value_or(QRectF()).topLeft();
        origin = QPoint(static_cast<int>(std::lround(area.x() + form->position->x())),
                        static_cast<int>(std::lround(area.y() + form->position->y())));
    }
    backdrop_->set_panel_origin(origin);
    QCoreApplication::sendPostedEvents(backdrop_->panel(), QEvent::LayoutRequest);
}

void PacketSenderPanel::build(QWidget& host, RedPacketForm& form) {
    auto* panel = components::floating_panel(kPacketSenderWidth);
    panel->setObjectName(QStringLiteral("red-packet-sender"));

    auto* title = new Box(components::kPopupTitleBar, panel);
    title->setObjectName(QStringLiteral("packet-sender-title"));
    drag_area_ = new DragArea(packets_, title);
    title->add(drag_area_, true);
    close_ = components::close_icon_button(QStringLiteral("close-packet-sender"),
                                           QStringLiteral("关闭"), title);
    QObject::connect(close_, &Button::clicked, this, [this] { packets_.close_red_packet_form(); });
    title->add(close_);
    panel->add_block(title);

    target_ = new TextBlock({}, components::kBodyText, panel);
    target_->setObjectName(QStringLiteral("packet-target"));
    panel->add(target_);
    error_ = new TextBlock({}, components::kBodyText, panel);
    error_->setObjectName(QStringLiteral("packet-error"));
    panel->add(error_);
    busy_ = new TextBlock({}, components::kBodyText, panel);
    busy_->setObjectName(QStringLiteral("packet-busy"));
    panel->add(busy_);

    issue_ = new Box(kPacketColumn, panel);
    issue_->setObjectName(QStringLiteral("packet-issue"));
    issue_->add(new TextBlock(QStringLiteral("上次红包需要核对，请查看钱包流水后再继续"),
                              components::kBodyText, issue_));
    Button* clear_issue = packet_button("clear-packet-issue", QStringLiteral("我已核对钱包"),
                                        ButtonLook::Ghost, issue_);
    QObject::connect(clear_issue, &Button::clicked, this,
                     [this] { packets_.acknowledge_packet_issue(); });
    issue_->add(clear_issue);
    panel->add_block(issue_);

    empty_ = new Box(kPacketColumn, panel);
    empty_->setObjectName(QStringLiteral("packet-no-wallets"));
    empty_->add(new TextBlock(QStringLiteral("没有可用钱包"), components::kBodyText, empty_));
    Button* reload =
        packet_button("reload-packet-wallets", QStringLiteral("刷新"), ButtonLook::Ghost, empty_);
    QObject::connect(reload, &Button::clicked, this, [this] { packets_.reload_packet_wallets(); });
    empty_->add(reload);
    panel->add_block(empty_);

    form_box_ = new Box(kPacketColumn, panel);
    form_box_->setObjectName(QStringLiteral("packet-form"));
    wallet_ = packet_button("packet-wallet", {}, ButtonLook::Ghost, form_box_);
    QObject::connect(wallet_, &Button::clicked, this, [this] { packets_.choose_next_wallet(); });
    form_box_->add(wallet_);
    amount_ = form.amount_input.get();
    count_ = form.count_input.get();
    greeting_ = form.greeting_input.get();
    password_ = form.password_input.get();
    form_box_->add(amount_);
    count_row_ = new Box(kPacketRow, form_box_);
    count_row_->add(count_, true);
    mode_ = packet_button("packet-mode", {}, ButtonLook::Ghost, count_row_);
    QObject::connect(mode_, &Button::clicked, this, [this] { packets_.toggle_packet_mode(); });
    count_row_->add(mode_);
    form_box_->add_block(count_row_);
    form_box_->add(greeting_);
    form_box_->add(password_);
    confirm_ = packet_button("confirm-packet-issue", QStringLiteral("确认发送"),
                             ButtonLook::Emphasised, form_box_);
    QObject::connect(confirm_, &Button::clicked, this, [this] { packets_.submit_red_packet(); });
    form_box_->add(confirm_);
    panel->add_block(form_box_);
    for (QLineEdit* input : {amount_.data(), count_.data(), greeting_.data(), password_.data()}) {
        input->show();
    }

    backdrop_ = components::popup_backdrop(&host, panel);
    new BoundsRecorder(*panel, form.panel_bounds, services_);
    new BoundsRecorder(*backdrop_, form.area_bounds, services_);
    new EscapeToWorkspace(host, *backdrop_, [this] { return packets_.escape_in_panel(); });
}

}  // namespace mirvok::window
