/*
 * Draws the context held in `LocatedFeature::context`; the widgets keep only a copy of the list
 * they last built. The inline page and the popup wrap the same body, whose `sync` picks the
 * loading hint, the failure text or the list from the context's state and rebuilds the blocks only
 * when the messages or the target differ. User actions run the other way: the back button, the
 * close button and Escape change the feature and request a render. The popup also creates and
 * destroys its widgets inside its own `sync`, depending on whether a context that is not inline
 * exists.
 */
#include "mirvok-window/located/located_view.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "mirvok-window/message_flow/attachment_card_view.hpp"
#include "mirvok-window/message_flow/message_scans.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

namespace {

constexpr int kLocatedBackIcon = 28;  // the chevron pointing left
constexpr int kLocatedPopupWidth = 680;
constexpr std::uint16_t kFileContentType = 8;  // its card is the save button

// The message's attachment as the timeline shows it, opened as a click on its row's card opens it.
AttachmentCardView* located_attachment(TimelineFeature& timeline, const ChatMessage& m,
                                       QWidget* parent) {
    // An empty result means there is nothing to draw as a card; the block then gets only its text
    // lines.
    std::optional<AttachmentInputs> inputs = attachment_inputs(m, std::nullopt);
    if (!inputs) {
        return nullptr;
    }
    return new AttachmentCardView(
        std::move(*inputs),
        [&timeline] {
            // The timeline's callback is looked up at each call, so one set after the card was
            // built is still used. The timeline is held by reference and must outlive the card.
            return timeline.attachment_sources ? timeline.attachment_sources()
                                               : AttachmentSources{};
        },
        [&timeline, m] {
            // `m` is the handler's own copy, because the context's list can be replaced while the
            // card still exists. A file without a save handler falls through to the general click,
            // and with neither handler set the click does nothing.
            if (m.content_type == kFileContentType && timeline.file_save_clicked) {
                timeline.file_save_clicked(m);
            } else if (timeline.attachment_clicked) {
                timeline.attachment_clicked(m);
            }
        },
        timeline.card_pixmaps.get(), parent);
}

components::Box* located_block(const session::SessionModel& session, TimelineFeature& timeline,
                               const ChatMessage& m, bool target, QWidget* parent) {
    using components::Role;
    auto* block = new components::Box(
        components::BoxStyle{
            .gap = components::rem(0.25),
            .padding = QMargins(components::rem(0.5), components::rem(0.5), components::rem(0.5),
                                components::rem(0.5)),
            .radius = components::rem(0.375),
            .fill = target ? std::optional<Role>(Role::MutedBackground) : std::nullopt},
        parent);
    std::string author = sender_display_name(session, m);
    if (target) {
        author = "原消息 · " + author;
    }
    auto* author_line = components::selectable_text_named_id(
        QStringLiteral("context-author"), static_cast<int>(m.seq), qtext(author), block);
    author_line->setFont(components::program_font(13, 600));
    block->add(author_line);
    block->add(components::body_text(qtext(m.text), block));
    if (m.edited) {
        block->add(new components::TextBlock(
            QStringLiteral("编辑"),
            components::TextStyle{.size_px = 11, .line_px = 15, .color = Role::MutedForeground},
            block));
    }
    if (AttachmentCardView* card = located_attachment(timeline, m, block)) {
        block->add(card);
    }
    return block;
}

}  // namespace

LocatedView::LocatedView(WindowServices& services, LocatedFeature& located, QWidget* parent)
    : Box(components::BoxStyle{}, parent) {
    setObjectName(QStringLiteral("inline-message-context"));
    auto* header = new components::Box(
        components::BoxStyle{.direction = Qt::Horizontal,
                             .centre_cross = true,
                             .gap = components::rem(0.5),
                             .padding = QMargins(components::rem(1), components::rem(0.5),
                                                 components::rem(1), components::rem(0.5)),
                             .border_width = 1,
                             .border_edges = components::kBottom,
                             .border = components::Role::Border},
        this);
    components::Button* back = header_icon_button("close-inline-message-context", kLocatedBackIcon,
                                                  "返回聊天记录", header);
    back->setAccessibleDescription(QStringLiteral("返回聊天"));
    // The view is the receiver, so the connection ends with it; `services` and `located` are
    // references and must outlive the view.
    QObject::connect(back, &QAbstractButton::clicked, this, [&services, &located] {
        located.return_to_conversation();
        services.request_render();
    });
    header->add(back);
    auto* title = new components::TextBlock(QString::fromUtf8(kLocatedTitle),
                                            components::TextStyle{.weight = 600}, header);
    header->add(title, true);
    add(header);
    body_ = new LocatedBody(services, located, this);
    add(body_, true);
}

// The hint, the failure text and the scroll area are created once and stay for the body's life;
// `sync` only switches which of them is visible.
LocatedBody::LocatedBody(WindowServices& services, LocatedFeature& located, QWidget* parent)
    : Box(components::BoxStyle{}, parent), services_(services), located_(located) {
    loading_ = components::loading_hint(QString::fromUtf8(kLocatedLoadingText), this);
    add(loading_);
    failure_ = components::body_text(QString(), this);
    failure_->setObjectName(QStringLiteral("located-message-failure"));
    add(failure_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("located-message-context"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    add(scroll_, true);
}

// Replaces the whole list rather than patching it. The new box has no parent until `setWidget`
// takes ownership of it, and `list_` is non-null from the first call on.
void LocatedBody::rebuild(const std::vector<ChatMessage>& messages, std::uint64_t target) {
    list_ = new components::Box(
        components::BoxStyle{.gap = components::rem(0.25),
                             .padding = QMargins(components::rem(1), components::rem(0.5),
                                                 components::rem(1), components::rem(0.5))});
    for (const ChatMessage& m : messages) {
        list_->add(located_block(services_.session_model(), located_.timeline_feature(), m,
                                 m.seq == target, list_));
    }
    // Added after the blocks, so short lists stay at the top and the layout index of a block
    // equals its message's index, which the reveal in `sync` relies on.
    list_->add_stretch();
    scroll_->setWidget(list_);  // the old list goes with it
    // A full copy, not a reference: the next `sync` compares against it to notice edits and
    // deletions made to the context in place.
    shown_ = messages;
    shown_target_ = target;
}

// Brings the widgets in line with the context and can be called repeatedly. Without a context it
// leaves everything as it was, since the frame around the body decides whether it is shown at all.
void LocatedBody::sync() {
    const std::optional<LocatedContext>& context = located_.context;
    if (!context) {
        return;
    }
    const auto* messages = context->messages();
    const auto* failed = std::get_if<LocatedFailed>(&context->state);
    loading_->setVisible(std::holds_alternative<LocatedLoading>(context->state));
    failure_->setVisible(failed != nullptr);
    if (failed) {
        failure_->set_text(qtext(failed->text));
    }
    scroll_->setVisible(messages != nullptr);
    if (!messages) {
        return;
    }
    // `!list_` matters for a first context with no messages and target 0: it equals the initial
    // copies, so without this test no list would be built and the code below would use a null
    // pointer. An unchanged list keeps its widgets and so its scroll position.
    if (*messages != shown_ || context->target != shown_target_ || !list_) {
        rebuild(*messages, context->target);
    } else {
        // A picture that arrived since.
        for (QWidget* child : list_->findChildren<QWidget*>()) {
            if (auto* card = dynamic_cast<AttachmentCardView*>(child)) {
                card->refresh();
            }
        }
    }
    if (context->reveal) {
        // Cleared before the scroll, so later calls don't pull the user back to the target. The
        // write goes through `located_` because `context` is a const reference.
        located_.context->reveal = false;
        const int index = static_cast<int>(context->reveal_index);
        // An index past the blocks is harmless: with 5 messages, index 5 is the stretch, which has
        // no widget, and index 6 gives a null item.
        if (QLayoutItem* item = list_->layout()->itemAt(index); item && item->widget()) {
            // A list built just above has not been laid out yet; it needs its size and positions
            // before the scroll area can find the block.
            list_->adjustSize();
            scroll_->ensureWidgetVisible(item->widget());
        }
    }
}

LocatedPopup::LocatedPopup(WindowServices& services, LocatedFeature& located, QWidget& anchor)
    : services_(services), located_(located), anchor_(anchor) {}

LocatedPopup::~LocatedPopup() {
    close_view();
}

// May run when nothing is open: removing a filter that is not installed and deleting a null
// pointer both do nothing. `body_` is a raw pointer into the popup's widgets, so it is reset along
// with them.
void LocatedPopup::close_view() {
    QCoreApplication::instance()->removeEventFilter(this);
    delete backdrop_.data();
    body_ = nullptr;
}

// Touches only the feature's state; the widgets go when `sync` next finds no popup context.
void LocatedPopup::close_context() {
    located_.return_to_conversation();
    services_.request_render();
}

void LocatedPopup::sync() {
    // A context that turned inline closes the popup as well, so the two frames never show it
    // together.
    if (!located_.context || located_.context->shown_inline) {
        close_view();
        return;
    }
    QWidget& host = *anchor_.window();
    // `backdrop_` is a QPointer, so it turns null if the backdrop is destroyed from elsewhere, and
    // the popup is then built again.
    if (!backdrop_) {
        auto* panel = components::floating_panel(kLocatedPopupWidth);
        panel->setObjectName(QStringLiteral("message-context-popup"));
        components::Box* title =
            components::popup_title_bar(QString::fromUtf8(kLocatedTitle), panel);
        components::Button* close = components::close_icon_button(
            QStringLiteral("close-message-context"), QStringLiteral("返回会话"), title);
        QObject::connect(close, &QAbstractButton::clicked, this, [this] { close_context(); });
        title->add(close);
        panel->add_block(title);
        body_ = new LocatedBody(services_, located_, panel);
        panel->add(body_, true);
        backdrop_ = components::popup_backdrop(&host, panel);
        // Installed on the application so that Escape is seen whichever widget has the focus, and
        // only while the popup exists.
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Set again on each `sync` to follow the window's height: a host 900 px high gives a panel of
    // 720 px.
    backdrop_->panel()->setFixedHeight(host.height() * 8 / 10);
    body_->sync();
}

bool LocatedPopup::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because the cast to QKeyEvent is valid only for key events.
    if (event->type() != QEvent::KeyPress || !backdrop_ ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
        return false;
    }
    // An application filter also sees objects that are not widgets and widgets of other windows;
    // their Escape passes through, so a separate dialog keeps its own.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != anchor_.window()) {
        return false;
    }
    close_context();
    // Consumes the key, so the same Escape does not also reach the widget under the popup.
    return true;
}

}  // namespace mirvok::window
