/*
 * Draws the details feature's current target as a floating panel and keeps it in step through
 * sync(), which compares the wanted state with a copy of what was last built. Equal states keep
 * their widgets and get only height limits and card refreshes; a difference tears the view down
 * and builds it again. Red packets take their own path, because their look also depends on facts
 * from the packet feature and, for the envelope, on the window's size. Buttons call back into the
 * features or the desktop and do not alter the widgets themselves.
 */
#include "mirvok-window/message_details/detail_panel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/flow_layout.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/message_details/details_feature.hpp"
#include "mirvok-window/message_details/forward_card.hpp"
#include "mirvok-window/message_details/location_view.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

namespace {

constexpr int kOpenMapIcon = 7;
constexpr int kRefreshPacketIcon = 18;

constexpr BoxStyle kLocationBody{.gap = rem(0.75)};
constexpr BoxStyle kForwardBody{};
constexpr BoxStyle kLocationButtons{.direction = Qt::Horizontal, .wrap = true, .gap = rem(0.5)};
constexpr components::TextStyle kPlaceName{.weight = 600};
constexpr components::TextStyle kCoordinates{.color = Role::MutedForeground};

// Accepts only a location or a merged forward; std::get throws for anything else. sync() keeps to
// this by closing on details without a view and sending red packets to build_packet().
QString detail_title(const MessageDetail& detail) {
    if (std::holds_alternative<MessageDetail::Location>(detail.value)) {
        return QStringLiteral("位置");
    }
    const auto& forward = std::get<MessageDetail::Forward>(detail.value);
    return QStringLiteral("合并转发 · %1 条消息").arg(forward.total);
}

// Decides whether a panel appears at all. A kind added here also needs a branch in sync() or
// build(), which otherwise treats whatever is not a location as a merged forward.
bool has_view(const MessageDetail& detail) {
    return std::holds_alternative<MessageDetail::Location>(detail.value) ||
           std::holds_alternative<MessageDetail::Forward>(detail.value) ||
           std::holds_alternative<MessageDetail::RedPacket>(detail.value);
}

// The content is resized with the viewport, so it has to fit the panel's width: with the
// horizontal bar off, anything wider would be cut off without a bar to reach it.
QScrollArea* content_scroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("message-detail-content"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(0);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Name and address are optional and leave no empty row when absent; the coordinates line is there
// in every case. The facts are local to this call, so the click handlers keep their own copies of
// the link and the coordinates.
Box* location_body(const MessageDetail::Location& location, const DetailsFeature& details,
                   QWidget* parent) {
    const LocationFacts facts =
        location_facts(location, details.map_marker_url, details.map_coordinate);
    auto* body = new Box(kLocationBody, parent);
    if (facts.name) {
        auto* name = new components::TextBlock(qtext(*facts.name), kPlaceName, body);
        name->setObjectName(QStringLiteral("message-detail-place"));
        body->add(name);
    }
    if (facts.address) {
        auto* address = components::body_text(qtext(*facts.address), body);
        address->setObjectName(QStringLiteral("message-detail-address"));
        body->add(address);
    }
    const QString coordinates = qtext(facts.coordinates);
    auto* line = new components::TextBlock(coordinates, kCoordinates, body);
    line->setObjectName(QStringLiteral("message-detail-coordinates"));
    body->add(line);

    auto* buttons = new Box(kLocationButtons, body);
    auto* map = new Button(ButtonLook::Default, buttons);
    map->setObjectName(QStringLiteral("open-message-map"));
    map->set_icon(components::app_icon_svg(kOpenMapIcon), rem(1));
    components::with_button_text(map, QStringLiteral("在地图中查看"));
    // Without a link the button stays visible but disabled and gets no handler. With one, the link
    // is still tested at the click, so one that does not pass opens nothing.
    map->setEnabled(facts.map_link.has_value());
    if (facts.map_link) {
        QObject::connect(map, &Button::clicked, map, [link = *facts.map_link] {
            if (opens_as_web_link(link)) {
                QDesktopServices::openUrl(QUrl(qtext(link), QUrl::StrictMode));
            }
        });
    }
    buttons->add(map);
    auto* copy = new Button(ButtonLook::Ghost, buttons);
    copy->setObjectName(QStringLiteral("copy-message-coordinates"));
    components::with_button_text(copy, QStringLiteral("复制坐标"));
    QObject::connect(copy, &Button::clicked, copy,
                     [coordinates] { QApplication::clipboard()->setText(coordinates); });
    buttons->add(copy);
    body->add_block(buttons);
    return body;
}

}  // namespace

DetailPanelView::DetailPanelView(WindowServices& services, DetailsFeature& details,
                                 TimelineFeature& timeline, PacketDetailFeature& packets,
                                 QWidget& anchor)
    : QObject(&anchor),
      services_(services),
      details_(details),
      timeline_(timeline),
      packets_(packets),
      anchor_(anchor) {}

// QPointer does not own the backdrop, so it has to be deleted here or it could outlive the view
// that its buttons call.
DetailPanelView::~DetailPanelView() {
    close_view();
}

// Widgets go first, because forward cards point into the messages held by shown_; resetting that
// earlier would leave them dangling for a moment. Safe to repeat: the QPointer is null once the
// backdrop is gone, and deleting null does nothing.
void DetailPanelView::close_view() {
    delete backdrop_.data();
    cards_.clear();
    shown_.reset();
    packet_facts_.reset();
}

// Can be called at any time and as often as needed; with nothing changed it builds nothing.
void DetailPanelView::sync() {
    const MessageDetailPanel* panel = details_.panel();
    if (panel == nullptr || !details_.panel_drawn() || !has_view(panel->detail)) {
        close_view();
        return;
    }
    // The panel covers the anchor's whole top-level window, not just the anchor, and its size
    // limits are taken from that window.
    QWidget& host = *anchor_.window();
    if (std::holds_alternative<MessageDetail::RedPacket>(panel->detail.value)) {
        PacketViewFacts facts = packet_view_facts(packets_, *panel, services_.session_model());
        const int side = envelope_side(host.size());
        // The side counts only for the envelope, whose width and height derive from it. The
        // details face has a fixed width, so resizing the window does not rebuild it or disturb
        // its list.
        if (!backdrop_ || shown_ != *panel || packet_facts_ != facts ||
            (!facts.details && side != packet_side_)) {
            // The same face rebuilt keeps where its list was scrolled to: a page of records
            // arrives below the button that asked for it.
            const bool same_face =
                backdrop_ && shown_ == *panel && packet_facts_->details == facts.details;
            // Must be read before close_view(), which deletes the scroll area along with the
            // backdrop. A switch between envelope and details starts at the top.
            const int scrolled =
                same_face && packet_scroll_ ? packet_scroll_->verticalScrollBar()->value() : 0;
            close_view();
            // Stored after close_view(), which resets both, and before build_packet(), which reads
            // them.
            shown_ = *panel;
            packet_facts_ = std::move(facts);
            packet_side_ = side;
            build_packet(host);
            if (scrolled > 0) {
                // A new scroll area has no range until its layout has run, and a scroll bar clamps
                // its value to the range. Delivering the pending layout requests first lets a
                // position such as 300 be restored instead of ending at 0.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                packet_scroll_->verticalScrollBar()->setValue(scrolled);
            }
        }
        // The facts are set here, either just now or by the build that made the current backdrop.
        // Only the details face needs a limit, as the envelope's height is fixed when it is built.
        if (packet_facts_->details) {
            backdrop_->panel()->setMaximumHeight(
                static_cast<int>(host.height() * kPacketDetailsHeightShare));
        }
        return;
    }
    if (!backdrop_ || shown_ != *panel) {
        close_view();
        shown_ = *panel;
        build(host);
    }
    // Set on every sync so that the panel follows a resized window without a rebuild: a height of
    // 901 gives 720, the fraction being cut off.
    backdrop_->panel()->setMaximumHeight(static_cast<int>(host.height() * kDetailPanelHeightShare));
    for (QWidget* card : cards_) {
        refresh_forward_card(*card);
    }
}

// The close button is added last, after whatever the caller has put in the bar, so callers must
// fill the title before this call. The click only asks the feature to close; the widgets are
// deleted in close_view().
QScrollArea* DetailPanelView::close_and_content(components::FloatingPanel& panel,
                                                components::Box& title) {
    Button* close = components::close_icon_button(QStringLiteral("close-message-detail"),
                                                  QStringLiteral("关闭详情"), &title);
    QObject::connect(close, &Button::clicked, this, [this] { details_.close_message_detail(); });
    title.add(close);
    panel.add_block(&title);
    return content_scroll(&panel);
}

void DetailPanelView::build(QWidget& host) {
    // Refers to the view's own copy rather than the feature's panel, so the cards' pointers into
    // its messages stay valid until close_view().
    const MessageDetail& detail = shown_->detail;
    auto* panel = components::floating_panel(kDetailPanelWidth);
    panel->setObjectName(QStringLiteral("message-detail"));

    Box* title = components::popup_title_bar(detail_title(detail), panel);
    QScrollArea* scroll = close_and_content(*panel, *title);
    if (const auto* location = std::get_if<MessageDetail::Location>(&detail.value)) {
        scroll->setWidget(location_body(*location, details_, scroll));
    } else {
        const auto& forward = std::get<MessageDetail::Forward>(detail.value);
        auto* body = new Box(kForwardBody, scroll);
        const PreviewedMessage message{shown_->conversation, shown_->message_seq};
        for (std::size_t n = 0; n < forward.messages.size(); ++n) {
            QWidget* card =
                render_forward_card(forward.messages[n], n, message, details_, timeline_, body);
            cards_.push_back(card);
            body->add(card);
        }
        // The title counts the total, the cards only what was carried: with a total of 120 and 100
        // messages, the title says 120 and this line says the first 100 are shown.
        if (forward.total > forward.messages.size()) {
            auto* more = components::body_text(
                QStringLiteral("显示前 %1 条").arg(forward.messages.size()), body);
            more->setObjectName(QStringLiteral("message-detail-shown-count"));
            body->add(more);
        }
        scroll->setWidget(body);
    }
    panel->add(scroll, true);
    backdrop_ = components::popup_backdrop(&host, panel);
}

// Needs packet_facts_ and, for the envelope, packet_side_ to be set already. They pick the face:
// details at a fixed width with a refresh button, or the envelope at the side's width.
void DetailPanelView::build_packet(QWidget& host) {
    const PacketViewFacts& facts = *packet_facts_;
    const int width = facts.details ? kPacketDetailsWidth : packet_side_;
    auto* panel = components::floating_panel(width);
    panel->setObjectName(QStringLiteral("message-detail"));
    if (!facts.details) {
        // One and a half times the width in whole numbers: a side of 300 gives 450, and 301 gives
        // 451.
        panel->setFixedHeight(packet_side_ * 3 / 2);
    }
    // The packet's title bar has no rule under it.
    BoxStyle bar_style = components::kPopupTitleBar;
    bar_style.border_width = 0;
    auto* title = new Box(bar_style, panel);
    auto* label = new components::ElidedLabel(facts.title, title);
    label->setObjectName(QStringLiteral("title"));
    label->set_text_style(components::kTitleText);
    title->add(label, true);
    if (facts.details) {
        auto* refresh = new Button(ButtonLook::Ghost, title);
        refresh->setObjectName(QStringLiteral("refresh-red-packet"));
        refresh->set_icon(components::app_icon_svg(kRefreshPacketIcon), rem(1.125));
        refresh->setFixedSize(rem(2.25), rem(2.25));
        refresh->setToolTip(QStringLiteral("刷新详情"));
        refresh->setAccessibleName(QStringLiteral("刷新详情"));
        // Set once at build time; a change of refresh_enabled makes the facts differ, provided
        // their comparison covers it, and sync() then rebuilds the view.
        refresh->setEnabled(facts.refresh_enabled);
        QObject::connect(refresh, &Button::clicked, this, [this] { packets_.refresh(); });
        title->add(refresh);
    }
    QScrollArea* scroll = close_and_content(*panel, *title);
    scroll->setWidget(render_red_packet_view(facts, packets_, scroll));
    // Kept so that the next sync() can read the scroll position before a rebuild; the QPointer
    // turns null when the area is deleted with its backdrop.
    packet_scroll_ = scroll;
    panel->add(scroll, true);
    backdrop_ = components::popup_backdrop(&host, panel);
}

}  // namespace mirvok::window
