/*
 * Builds the strip under a conversation where a message is written, and keeps it in step with the
 * session, the composer feature and the attachments feature. The constructor creates every widget
 * once; afterwards `sync` shows, hides, fills and enables them from the current state. Clicks
 * change the features' state and mostly ask for a render, whose sync then updates the strip. The
 * message input belongs to the composer feature and is only borrowed while the strip exists. The
 * attachment menu floats in the window instead of the strip, placed from bounds that the event
 * filter records when the trigger is painted.
 */
#include "mirvok-window/chat/composer.hpp"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>

#include <functional>
#include <utility>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat/mention_menu.hpp"
#include "mirvok-window/groups/speak_rule.hpp"
#include "mirvok-window/login/login_menus.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/red_packets/packet_form.hpp"

namespace mirvok::window {
namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

constexpr int kAttachmentIcon = 0;
constexpr int kMentionIcon = 1;
constexpr int kScreenshotIcon = 2;
constexpr int kRedPacketIcon = 20;
using components::kCloseIcon;
constexpr int kEditIcon = 13;
constexpr int kSaveIcon = 16;
constexpr int kSendIcon = 20;
// Above the button, left edges aligned: the composer sits at the window's bottom.
constexpr int kMenuAboveButton = 2;
constexpr int kReadyPreviewPx = 56;
constexpr int kAttachmentPanelWidth = 138;
constexpr int kToolButtonHeight = 30;

BoxStyle strip_style() {
    BoxStyle style;
    style.gap = rem(0.5);
    style.padding = QMargins(12, 12, 12, 12);
    style.border = Role::Border;
    style.border_width = 1;
    style.border_edges = components::kTop;
    style.fill = Role::Background;
    style.no_shrink = true;
    return style;
}

BoxStyle row_style(int gap) {
    BoxStyle style;
    style.direction = Qt::Horizontal;
    style.centre_cross = true;
    style.gap = gap;
    return style;
}

// An entry of the attachment menu: its icon at 1 rem and its text, also its label.
Button* composer_tool_button(const char* id, int icon, const char* text, QWidget* parent) {
    // Ids are plain ASCII, hence Latin-1, while the text holds Chinese and must be read as UTF-8.
    auto* button = components::with_button_text(new Button(ButtonLook::Ghost, parent),
                                                QString::fromUtf8(text));
    button->setObjectName(QString::fromLatin1(id));
    button->set_icon(components::app_icon_svg(icon), rem(1.0));
    button->setAccessibleName(QString::fromUtf8(text));
    button->setFixedHeight(kToolButtonHeight);
    return button;
}

// While installed on the application: each mouse press's screen position to `pressed`, and each
// pointer move with its receiver and its position there to `moved` (a move reaches the native
// window whether or not a widget tracks the mouse).
class PointerWatch final : public QObject {
  public:
    PointerWatch(std::function<void(QPoint)> pressed,
                 std::function<void(const QObject*, QPointF)> moved, QObject* parent)
        : QObject(parent), pressed_(std::move(pressed)), moved_(std::move(moved)) {}

  protected:
    // Only observes: returning false lets every event go on to its receiver. Qt can deliver one
    // press to the native window and then to a widget, so `pressed` may run more than once for it
    // and must tolerate that.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            pressed_(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseMove) {
            moved_(watched, static_cast<QMouseEvent*>(event)->position());
        }
        return false;
    }

  private:
    std::function<void(QPoint)> pressed_;
    std::function<void(const QObject*, QPointF)> moved_;
};

// Compares in screen coordinates, because the panel and the trigger have different parents and
// their own positions are not comparable.
bool covers(const QWidget& widget, QPoint global) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()).contains(global);
}

// The picture filling the Ready row's square, its corners rounded.
QPixmap rounded_thumbnail(const QPixmap& picture) {
    QPixmap square(kReadyPreviewPx, kReadyPreviewPx);
    square.fill(Qt::transparent);
    // A missing or undecodable picture leaves the square transparent at full size, so the row's
    // layout does not change.
    if (picture.isNull()) {
        return square;
    }
    // Scales until the shorter side fills the square, then centres, so the overhang is cut. A 200
    // x 100 picture becomes 112 x 56 and is drawn at x = (56 - 112) / 2 = -28, which leaves its
    // middle showing.
    const QPixmap filled =
        picture.scaled(square.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(square.rect()), 6, 6);
    painter.setClipPath(clip);
    painter.drawPixmap((square.width() - filled.width()) / 2,
                       (square.height() - filled.height()) / 2, filled);
    return square;
}

// The widget's rectangle in its window's coordinates, the same system in which the panel is moved
// and the native window reports the pointer.
QRectF window_bounds(const QWidget& widget) {
    return {QPointF(widget.mapTo(widget.window(), QPoint(0, 0))), QSizeF(widget.size())};
}

}  // namespace

// Cuts the quote to its first line so the banner stays short. "hi\r\nthere" is cut at the newline
// to "hi\r" and then loses the carriage return; a text without a newline is kept whole, since
// `find` then returns npos.
std::string reply_banner_text(const ReplyQuote& quote) {
    std::string_view line = quote.text;
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return "回复 " + quote.from_name + " · " + std::string(line);
}

// Children are created in the order they appear from top to bottom. The closing `sync` touches all
// of them, the menu panel and the pointer watch included, so it must stay last.
Composer::Composer(ComposerFeature& composer, AttachmentsFeature& attachments,
                   PacketFormFeature& red_packets, WindowServices& services, QWidget* parent)
    : Box(strip_style(), parent),
      composer_(composer),
      attachments_(attachments),
      red_packets_(red_packets),
      services_(services) {
    setObjectName(QStringLiteral("chat-composer"));

    reply_banner_ = new Box(row_style(rem(0.5)), this);
    reply_author_ =
        components::selectable_text(QStringLiteral("reply-draft-author"), {}, reply_banner_);
    reply_banner_->add(reply_author_, true);
    auto* cancel_reply = components::with_button_text(new Button(ButtonLook::Ghost, reply_banner_),
                                                      QStringLiteral("取消回复"));
    cancel_reply->setObjectName(QStringLiteral("cancel-reply"));
    reply_banner_->add(cancel_reply);
    // Changes the feature's state and leaves hiding the banner to the next sync, so the strip has
    // a single place that decides visibility.
    QObject::connect(cancel_reply, &QAbstractButton::clicked, this, [this] {
        composer_.reply_quote.reset();
        services_.request_render();
    });
    add_block(reply_banner_);

    edit_banner_ = new Box(row_style(rem(0.5)), this);
    edit_banner_->add(components::app_icon_sized(kEditIcon, 1.0, edit_banner_));
    edit_label_ = components::body_text({}, edit_banner_);
    edit_banner_->add(edit_label_, true);
    auto* cancel_edit = icon_button("cancel-message-edit", kCloseIcon, 1.0, 1.75, ButtonLook::Ghost,
                                    "取消编辑", edit_banner_);
    edit_banner_->add(cancel_edit);
    // Clicking took the focus to the cancel button, which disappears with the banner, so the focus
    // is put back on the input.
    QObject::connect(cancel_edit, &QAbstractButton::clicked, this, [this] {
        composer_.cancel_message_edit();
        composer_.message_input()->setFocus();
        services_.request_render();
    });
    add_block(edit_banner_);

    notice_ = components::body_text({}, this);
    add(notice_);
    speak_block_ = components::body_text({}, this);
    speak_block_->setObjectName(QStringLiteral("composer-speak-block"));
    add(speak_block_);

    BoxStyle chips;
    chips.direction = Qt::Horizontal;
    chips.wrap = true;
    chips.gap = rem(0.25);
    mentions_ = new Box(chips, this);
    mentions_->setObjectName(QStringLiteral("composer-mentions"));
    mention_all_chip_ = components::with_button_text(new Button(ButtonLook::Default, mentions_),
                                                     QStringLiteral("@所有人 ×"));
    mention_all_chip_->setObjectName(QStringLiteral("remove-mention-all"));
    mentions_->add(mention_all_chip_);
    QObject::connect(mention_all_chip_, &QAbstractButton::clicked, this, [this] {
        composer_.mention_everyone = false;
        services_.request_render();
    });
    add_block(mentions_);

    BoxStyle ready = row_style(rem(0.75));
    ready.fill = Role::MutedBackground;
    ready.radius = rem(0.5);
    ready.padding = QMargins(8, 8, 8, 8);
    ready_attachment_ = new Box(ready, this);
    ready_attachment_->setObjectName(QStringLiteral("ready-attachment"));
    ready_picture_ = new QLabel(ready_attachment_);
    ready_picture_->setObjectName(QStringLiteral("ready-attachment-preview"));
    ready_picture_->setFixedSize(kReadyPreviewPx, kReadyPreviewPx);
    ready_attachment_->add(ready_picture_);
    ready_icon_ = components::app_icon_sized(kAttachmentIcon, 1.5, ready_attachment_);
    ready_attachment_->add(ready_icon_);
    BoxStyle names;
    names.gap = 2;
    auto* name_column = new Box(names, ready_attachment_);
    name_column->add(new components::TextBlock(
        QStringLiteral("待发送附件"),
        {.size_px = 11, .line_px = 15, .weight = 400, .color = Role::MutedForeground},
        name_column));
    ready_name_ = components::body_text({}, name_column);
    ready_name_->setObjectName(QStringLiteral("ready-attachment-name"));
    name_column->add(ready_name_);
    ready_attachment_->add(name_column, true);
    auto* remove = components::with_button_text(new Button(ButtonLook::Ghost, ready_attachment_),
                                                QStringLiteral("移除附件"));
    remove->setObjectName(QStringLiteral("remove-selected-attachment"));
    remove->set_icon(components::app_icon_svg(kCloseIcon), rem(1.0));
    set_button_tip(*remove, "移除附件");
    ready_attachment_->add(remove);
    // The conversation is looked up at the click, not captured at construction, because the strip
    // stays alive while the user switches conversations.
    QObject::connect(remove, &QAbstractButton::clicked, this, [this] {
        if (const auto& open = services_.session_model().open_conversation) {
            attachments_.discard_pending_attachment(*open);
        }
    });
    add_block(ready_attachment_);

    input_row_ = new Box(row_style(rem(0.5)), this);
    attachment_trigger_ = icon_button("attachment-picker", kAttachmentIcon, 1.25, 2.5,
                                      ButtonLook::Ghost, "附件菜单", input_row_);
    // Hovering, leaving and painting of the trigger are handled in `eventFilter`; the click below
    // makes the same call as the pointer entering.
    attachment_trigger_->installEventFilter(this);
    QObject::connect(attachment_trigger_, &QAbstractButton::clicked, this,
                     [this] { attachments_.hover_attachment_menu(true); });
    input_row_->add(attachment_trigger_);
    build_attachment_menu();
    mention_button_ = icon_button("mention-member", kMentionIcon, 1.25, 2.5, ButtonLook::Ghost,
                                  "提醒群成员", input_row_);
    QObject::connect(mention_button_, &QAbstractButton::clicked, this,
                     [this] { open_mention_menu(); });
    send_ = icon_button("send", kSendIcon, 1.25, 2.5, ButtonLook::Emphasised, {}, input_row_);
    QObject::connect(send_, &QAbstractButton::clicked, this,
                     [this] { composer_.submit_composer(); });
    input_row_->add(mention_button_);
    input_row_->add(composer_.message_input(), true);
    // Qt hides a widget when its parent changes, and the input has just moved into this row from
    // wherever the feature kept it.
    composer_.message_input()->show();
    input_row_->add(send_);
    // Buttons stay on the input's last line as it grows.
    if (auto* row = qobject_cast<QBoxLayout*>(input_row_->box_layout())) {
        row->setAlignment(attachment_trigger_, Qt::AlignBottom);
        row->setAlignment(mention_button_, Qt::AlignBottom);
        row->setAlignment(send_, Qt::AlignBottom);
    }
    add_block(input_row_);

    // Brings the fresh widgets to the current state at once; until here the banners, notices and
    // chips all exist regardless of whether they apply.
    sync();
}

Composer::~Composer() {
    // The input is now a child of the row, and Qt deletes children with their parent. It has to be
    // handed back here, before the base destructor destroys the row and takes the feature's input
    // with it.
    composer_.release_input(*input_row_);
    // The watch's callbacks use the panel, so it stops listening before the panel is deleted.
    QCoreApplication::instance()->removeEventFilter(pointer_watch_);
    // The panel floats in the window, outside the strip.
    delete attachment_panel_;
    // These bounds describe widgets that are going away. With them cleared, a later strip shows
    // its menu only after its own trigger has been painted and recorded.
    attachments_.attachment_menu.trigger_bounds.reset();
    attachments_.attachment_menu.menu_bounds.reset();
}

// Creates the floating menu and its three entries, hidden and without a parent. `sync_attachments`
// moves it into the window when it is first shown, since the strip may not yet sit in its final
// window during construction.
void Composer::build_attachment_menu() {
    BoxStyle panel;
    panel.padding = QMargins(rem(0.25), rem(0.25), rem(0.25), rem(0.25));
    panel.radius = rem(0.5);
    panel.border = Role::Border;
    panel.border_width = 1;
    panel.fill = Role::Background;
    attachment_panel_ = new Box(panel);
    attachment_panel_->setObjectName(QStringLiteral("attachment-options"));
    attachment_panel_->setFixedWidth(kAttachmentPanelWidth);
    attachment_panel_->installEventFilter(this);
    choose_attachment_ =
        composer_tool_button("choose-attachment", kAttachmentIcon, "图片或文件", attachment_panel_);
    QObject::connect(choose_attachment_, &QAbstractButton::clicked, this,
                     [this] { attachments_.choose_attachment_from_menu(); });
    attachment_panel_->add(choose_attachment_);
    capture_screenshot_ =
        composer_tool_button("capture-screenshot", kScreenshotIcon, "屏幕截图", attachment_panel_);
    QObject::connect(capture_screenshot_, &QAbstractButton::clicked, this, [this] {
        // The menu leaves the screen before the screen is read, or the picture shows it.
        attachment_panel_->hide();
        // `repaint` draws at once, whereas `update` would wait for the event loop and the capture
        // could start before the menu's area is redrawn.
        window()->repaint();
        attachments_.start_screenshot_capture();
    });
    attachment_panel_->add(capture_screenshot_);
    auto* send_red_packet =
        composer_tool_button("send-red-packet", kRedPacketIcon, "发送红包", attachment_panel_);
    QObject::connect(send_red_packet, &QAbstractButton::clicked, this,
                     [this] { red_packets_.open_red_packet_form(); });
    attachment_panel_->add(send_red_packet);
    attachment_panel_->hide();
    // A press elsewhere than on the panel or the trigger closes the menu, and so does the pointer
    // moving over the main window outside both.
    pointer_watch_ = new PointerWatch(
        [this](QPoint global) {
            // The exchange comes last, so the menu state is cleared only for a press outside both
            // widgets. It yields the old value, so a second delivery of the same press finds
            // nothing to clear and asks for no further render.
            if (attachment_panel_->isVisible() && !covers(*attachment_panel_, global) &&
                !covers(*attachment_trigger_, global) &&
                std::exchange(attachments_.attachment_menu.conversation, std::nullopt)) {
                services_.request_render();
            }
        },
        [this](const QObject* watched, QPointF point) {
            // The same move may also reach child widgets, with positions relative to them. Only
            // the native window's position is in window coordinates and can be compared with the
            // recorded bounds.
            if (watched == window()->windowHandle()) {
                attachments_.close_attachment_menu_outside(point);
            }
        },
        this);
}

// Serves the trigger and the menu panel. It never consumes an event; it records what it needs and
// passes the event on, so both still paint and react normally.
bool Composer::eventFilter(QObject* watched, QEvent* event) {
    const bool trigger = watched == attachment_trigger_;
    if (!trigger && watched != attachment_panel_) {
        return Box::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave) {
        // A disabled trigger must not open the menu. The panel reports in any case, so moving from
        // trigger to panel gives a leave followed by an enter.
        if (!trigger || attachment_trigger_->isEnabled()) {
            attachments_.hover_attachment_menu(type == QEvent::Enter);
        }
    } else if (type == QEvent::Paint) {
        AttachmentMenuState& menu = attachments_.attachment_menu;
        // The cast holds because anything but the trigger and the panel, both widgets, was turned
        // away above.
        const QRectF bounds = window_bounds(*static_cast<QWidget*>(watched));
        std::optional<QRectF>& recorded = trigger ? menu.trigger_bounds : menu.menu_bounds;
        // Rendering is requested only when the bounds changed. Asking on every paint would let a
        // render cause a paint and the paint another render without end.
        if (recorded != bounds) {
            recorded = bounds;
            // The panel is placed from the trigger's recorded origin.
            services_.request_render();
        }
    }
    return Box::eventFilter(watched, event);
}

// Updates the ready-attachment row, the trigger and the floating menu. It also runs when no
// conversation is open, which is what hides a menu left over from the previous one.
void Composer::sync_attachments() {
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey>& open = session.open_conversation;
    const PendingAttachment* entry = attachments_.selected_attachment();
    // The strip shows no attachment while an edit is open or the group refuses sending.
    const bool ready = open && entry &&
                       std::holds_alternative<attachment_states::Ready>(entry->state) &&
                       !composer_.edit_target && !group_speak_block(session, *open);
    ready_attachment_->setVisible(ready);
    if (ready) {
        ready_name_->set_text(qtext(pending_attachment_label(entry->source)));
        const std::optional<std::uint64_t> preview =
            entry->preview ? std::optional(entry->preview->content_id()) : std::nullopt;
        // The picture is decoded and scaled only when its content id changes. Going from none to 7
        // loads it, and later syncs with 7 skip the work; a change back to none stores an empty
        // square.
        if (shown_preview_ != preview) {
            shown_preview_ = preview;
            QPixmap pixmap;
            if (entry->preview) {
                pixmap.loadFromData(entry->preview->bytes());
            }
            ready_picture_->setPixmap(rounded_thumbnail(pixmap));
        }
        // Exactly one of the two is visible: the thumbnail if the attachment has a preview, the
        // generic icon if not.
        ready_picture_->setVisible(entry->preview != nullptr);
        ready_icon_->setVisible(entry->preview == nullptr);
    }

    attachment_trigger_->setVisible(!composer_.edit_target);
    attachment_trigger_->setEnabled(
        open && (open->kind == kPersonConversation || open->kind == kGroupConversation));
    const AttachmentMenuState& menu = attachments_.attachment_menu;
    // A menu opened in another conversation does not follow the user to this one. Testing `open`
    // itself matters because two empty optionals compare equal. Without recorded trigger bounds
    // there is nowhere to place the panel yet.
    const bool shown = open && menu.conversation == open && menu.trigger_bounds;
    if (!shown) {
        attachment_panel_->hide();
        QCoreApplication::instance()->removeEventFilter(pointer_watch_);
        return;
    }
    // Repeating this on each sync is harmless, as Qt keeps a filter installed once per object.
    QCoreApplication::instance()->installEventFilter(pointer_watch_);
    // Reparenting hides a widget and is therefore done only when the window differs; `show` below
    // makes the panel visible again.
    if (attachment_panel_->parentWidget() != window()) {
        attachment_panel_->setParent(window());
    }
    const bool free = attachments_.can_choose_attachment();
    choose_attachment_->setEnabled(free);
    capture_screenshot_->setEnabled(attachments_.can_capture_screenshot());
    // The panel's height is used to place it, so the size has to be settled before the move.
    attachment_panel_->adjustSize();
    const QPointF origin = menu.trigger_bounds->topLeft();
    // Places the panel's bottom 4 px above the trigger. With the trigger at y = 700 and a panel 98
    // px high, the panel starts at 700 - 98 - 4 = 598.
    attachment_panel_->move(static_cast<int>(origin.x()),
                            static_cast<int>(origin.y()) - attachment_panel_->height() - 4);
    attachment_panel_->show();
    // The panel is a sibling of the window's other contents and would otherwise be covered by
    // widgets added after it.
    attachment_panel_->raise();
}

// Brings the whole strip in line with the current state and can be called at any time. It leaves
// early when no conversation is open and when the group refuses sending, so steps that need an
// input belong after both exits.
void Composer::sync() {
    const ComposerFeature& state = composer_;
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey>& open = session.open_conversation;
    setVisible(open.has_value());
    sync_attachments();
    if (!open) {
        // Forgetting the conversation makes opening the same one again count as newly opened,
        // which gives the input the focus.
        focused_for_.reset();
        return;
    }
    const bool editing = state.edit_target.has_value();
    const bool saving = state.edit_target_present();
    const bool send_in_flight = session.send_pending;
    // Input and send button are locked both while a message is on its way and while an edit is
    // being saved.
    const bool disabled = send_in_flight || saving;

    // An open edit hides the reply banner but keeps the quote, so the banner comes back if the
    // edit is cancelled.
    reply_banner_->setVisible(state.reply_quote && !editing);
    if (state.reply_quote) {
        reply_author_->set_text(qtext(reply_banner_text(*state.reply_quote)));
    }
    edit_banner_->setVisible(editing);
    edit_label_->set_text(saving ? QStringLiteral("正在保存修改…") : QStringLiteral("编辑消息"));
    notice_->setVisible(state.composer_notice.has_value());
    notice_->set_text(qtext(state.composer_notice.value_or(std::string())));

    // A refusal ends the strip: no banner, mention, attachment or input below it.
    const GroupSpeakBlock block = group_speak_block(session, *open);
    speak_block_->setVisible(block.has_value());
    speak_block_->set_text(block ? qtext(*block) : QString());
    input_row_->setVisible(!block);
    // The banners were set visible above from the reply and edit state alone, so they are taken
    // back here. The ready attachment needs no line, since `sync_attachments` makes the same speak
    // check.
    if (block) {
        reply_banner_->hide();
        edit_banner_->hide();
        mentions_->hide();
        return;
    }

    mentions_->setVisible(!editing && (state.mention_everyone || !state.mentions.empty()));
    sync_mentions(send_in_flight);

    const bool group = open->kind == kGroupConversation;
    mention_button_->setVisible(!editing && group);
    // Candidates are collected only when the button is visible. A group whose member list is not
    // loaded has no map entry and leaves the button disabled, just as one with no candidates does.
    if (group && !editing) {
        const auto members = session.group_members.find(*open);
        const bool candidates =
            members != session.group_members.end() &&
            !collect_mention_candidates(members->second, session.own_user_id).empty();
        mention_button_->setEnabled(!send_in_flight && candidates);
    }
    // One button serves both purposes: its icon and tip change with the mode, while a click calls
    // `submit_composer` either way.
    send_->set_icon(components::app_icon_svg(editing ? kSaveIcon : kSendIcon), rem(1.25));
    set_button_tip(*send_, editing ? "保存修改" : "发送消息");
    send_->setEnabled(!disabled);
    sync_focus(disabled);
}

void Composer::sync_mentions(bool send_in_flight) {
    const ComposerFeature& state = composer_;
    mention_all_chip_->setVisible(state.mention_everyone);
    mention_all_chip_->setEnabled(!send_in_flight);
    // Chips are rebuilt only when the list of mentions differs from the one they were made for, so
    // unrelated syncs keep the existing buttons.
    if (chips_for_ != state.mentions) {
        for (Button* chip : chips_) {
            // A chip's own click may have led to this sync, and deleting a button inside its
            // signal would crash, so deletion is deferred. Hiding it first keeps the old chip from
            // showing beside the new ones until then.
            chip->hide();
            chip->deleteLater();
        }
        chips_.clear();
        // The chips are the strip's children: the feature outlives them.
        for (const Mention& mention : state.mentions) {
            Button* chip = render_mention_chip(
                mention, send_in_flight,
                [this](const std::string& uid) { composer_.remove_mention(uid); }, mentions_);
            mentions_->add(chip);
            chips_.push_back(chip);
        }
        chips_for_ = state.mentions;
    }
    // Chips that were kept still need this, because the start or end of a send does not change the
    // mentions.
    for (Button* chip : chips_) {
        chip->setEnabled(!send_in_flight);
    }
}

// Enables or disables the input and decides whether it gets the focus: when a conversation has
// just been opened, or when it had the focus before being disabled.
void Composer::sync_focus(bool input_disabled) {
    QPlainTextEdit& input = *composer_.message_input();
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    // Must run before `setEnabled`, and only on the change from enabled to disabled. Later syncs
    // during the same send find the input already disabled and leave the remembered answer alone;
    // when the send ends, the focus returns once and `refocus_` is cleared.
    if (input_disabled && input.isEnabled()) {
        // Disabling hands the focus on; it comes back once the input is enabled again.
        refocus_ = input.window()->focusWidget() == &input;
    }
    input.setEnabled(!input_disabled);
    // Compared before `focused_for_` is overwritten; in the other order no conversation would ever
    // count as newly opened.
    const bool opened = focused_for_ != open;
    focused_for_ = open;
    if (!input_disabled && (opened || refocus_)) {
        refocus_ = false;
        input.setFocus();
    }
}

// Repeats the conditions behind the button's state, because the session may have changed since the
// last sync.
void Composer::open_mention_menu() {
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey> open = session.open_conversation;
    if (!open || open->kind != kGroupConversation || session.send_pending) {
        return;
    }
    std::vector<Mention> candidates;
    if (const auto members = session.group_members.find(*open);
        members != session.group_members.end()) {
        candidates = collect_mention_candidates(members->second, session.own_user_id);
    }
    // The menu is the strip's child: the feature outlives it.
    ComposerFeature& composer = composer_;
    // Naming a reference in a capture by value copies the object it refers to, so each callback
    // owns its key. A choice is therefore applied to the conversation the menu was opened for,
    // even if another one is open by then.
    const ConversationKey& conversation = *open;
    QMenu* menu = build_mention_menu(
        candidates,
        {.everyone = [&composer, conversation] { composer.choose_mention_everyone(conversation); },
         .member =
             [&composer, conversation](const Mention& mention) {
                 composer.add_mention(conversation, mention.first, mention.second);
             }},
        this);
    open_menu_at(*menu, *mention_button_, kMenuAboveButton);
}

}  // namespace mirvok::window
