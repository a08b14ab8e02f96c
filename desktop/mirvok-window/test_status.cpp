#include "mirvok-window/test_status.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/attachments/image_viewer.hpp"
#include "mirvok-window/attachments/pending_row_item.hpp"
#include "mirvok-window/attachments/voice_playback.hpp"
#include "mirvok-window/bot_table/table_window.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/chat_timeline/timeline_view.hpp"
#include "mirvok-window/chat_window.hpp"
#include "mirvok-window/directory/directory_list.hpp"
#include "mirvok-window/main_window.hpp"
#include "mirvok-window/playback/media_player.hpp"
#include "mirvok-window/red_packets/packet_form.hpp"
#include "mirvok-window/window_features.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::window {

namespace {

JsonValue key_json(const std::optional<ConversationKey>& key) {
    if (!key) {
        return nullptr;
    }
    return JsonValue{{"id", key->channel_id}, {"kind", key->kind}};
}

JsonValue sign_in_json(const ChatWindow& chat) {
    const LoginState& login = chat.features().login.login;
    return JsonValue{{"lines", login.lines.size()},
                     {"selected", login.selected},
                     {"probing", login.any_probing()},
                     {"catalogue_pending", login.pending_catalog_url.has_value()},
                     {"pending", chat.session.login_pending},
                     {"restoring", chat.session_restore_pending},
                     {"qr", login.qr_mode},
                     {"stopped", login.service_stopped}};
}

// Rows by id and unread count, in the listed order; the preview is left out (message text).
JsonValue rows_json(const session::SessionModel& session) {
    JsonValue rows = JsonValue::array();
    for (const session::ConversationSummary& row : session.conversation_rows) {
        rows.push_back(JsonValue{{"id", row.key.channel_id},
                                 {"kind", row.key.kind},
                                 {"unread", row.unread},
                                 {"activity", row.last_activity_at.value_or(0)}});
    }
    return rows;
}

JsonValue timeline_json(const ChatWindow& chat) {
    const ChatTimeline& list = chat.features().timeline.timeline;
    const TimelineSyncState& shown = list.sync_state();
    JsonValue timeline{{"conversation", key_json(shown.conversation)},
                       {"count", shown.rows.size()},
                       {"at_end", list.at_end()},
                       {"newest", nullptr}};
    if (!shown.rows.empty()) {
        const TimelineRowKey& newest = shown.rows.back();
        timeline["newest"] = JsonValue{
            {"id", newest.id}, {"seq", newest.seq}, {"pending", newest.outbox_id.has_value()}};
    }
    const auto& open = chat.session.open_conversation;
    timeline["older_requested"] = open && chat.session.older_history_requests.contains(*open);
    return timeline;
}

JsonValue sends_json(const session::SessionModel& session) {
    std::size_t pending = 0;
    if (session.open_conversation) {
        if (const auto found = session.pending_messages.find(*session.open_conversation);
            found != session.pending_messages.end()) {
            pending = found->second.size();
        }
    }
    return JsonValue{{"in_flight", session.send_pending},
                     {"outbox_in_flight", session.outbox_in_flight.size()},
                     {"pending_in_open", pending}};
}

JsonValue shown_rect_json(const QWidget* widget);

JsonValue composer_json(const ChatWindow& chat) {
    const ComposerFeature& composer = chat.features().composer;
    const auto& open = chat.session.open_conversation;
    const QPlainTextEdit* input = composer.message_input();
    // The reply banner (the row of its cancel button) in screen coordinates while it shows.
    const QWidget* cancel_reply =
        input ? input->window()->findChild<const QWidget*>(QStringLiteral("cancel-reply"))
              : nullptr;
    JsonValue reply = nullptr;
    if (cancel_reply != nullptr && cancel_reply->isVisible()) {
        const QWidget* banner = cancel_reply->parentWidget();
        const QPoint at = banner->mapToGlobal(QPoint(0, 0));
        reply = JsonValue::array({at.x(), at.y(), banner->width(), banner->height()});
    }
    // The strip in window coordinates and its group refusal, while they show.
    const QWidget* strip =
        input ? input->window()->findChild<const QWidget*>(QStringLiteral("chat-composer"))
              : nullptr;
    const auto* refusal =
        input
            ? dynamic_cast<const components::TextBlock*>(input->window()->findChild<const QWidget*>(
                  QStringLiteral("composer-speak-block")))
            : nullptr;
    return JsonValue{
        {"length", input ? input->toPlainText().size() : 0},
        {"rect", shown_rect_json(strip)},
        {"refusal", refusal != nullptr && refusal->isVisible() ? refusal->text().toStdString()
                                                               : std::string()},
        {"draft", open && composer.drafts.contains(*open)},
        {"editing", composer.edit_target.has_value()},
        {"notice", composer.composer_notice.value_or(std::string())},
        {"reply", reply}};
}

// A widget's rectangle in its window's coordinates while it shows; null otherwise.
JsonValue shown_rect_json(const QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) {
        return nullptr;
    }
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return JsonValue::array({at.x(), at.y(), widget->width(), widget->height()});
}

// The sign-in screen's QR form and the custom line dialog: the QR status text and generation,
// the rectangles (window coordinates) of the mode button, the line button, the QR image and its
// status; the open dialog's input and submit button, also in the main window's coordinates (the
// dialog is a window of its own over it).
JsonValue login_screen_json(const ChatWindow& chat) {
    const LoginFeature& feature = chat.features().login;
    const QWidget* window = chat.own_window.data();
    const auto find = [window](const char* id) {
        return window ? window->findChild<QWidget*>(QString::fromLatin1(id)) : nullptr;
    };
    JsonValue dialog = nullptr;
    if (const QDialog* open = feature.custom_line_dialog; open && open->isVisible()) {
        const auto in_dialog = [open, window](const char* id) -> JsonValue {
            const QWidget* w = open->findChild<QWidget*>(QString::fromLatin1(id));
            if (w == nullptr || window == nullptr) {
                return nullptr;
            }
            const QPoint at = w->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
            return JsonValue::array({at.x(), at.y(), w->width(), w->height()});
        };
        dialog = JsonValue{{"input", in_dialog("manual-line-input")},
                           {"submit", in_dialog("submit-manual-line")}};
    }
    return JsonValue{{"qr_status", feature.login.qr_status},
                     {"qr_generation", feature.login.qr_generation},
                     {"mode_button", shown_rect_json(find("login-mode-menu"))},
                     {"line_button", shown_rect_json(find("login-endpoint"))},
                     {"qr_image", shown_rect_json(find("qr-image"))},
                     {"qr_status_rect", shown_rect_json(find("qr-status"))},
                     {"custom_line_dialog", dialog}};
}

// Whether the keyboard is in `input` (or a widget inside it) of the active window.
bool input_focused(const QWidget* input) {
    const QWidget* focus = QApplication::focusWidget();
    return input != nullptr && focus != nullptr && input->isActiveWindow() &&
           (focus == input || input->isAncestorOf(focus));
}

// The attachment menu's trigger, first entry and red-packet entry, and the selected conversation's
// pending attachment: its state, its failure text and the button of its timeline row; the input
// (and whether it has the keyboard), the clipboard-image dialog and its send button, and the file
// prompt when one shows.
JsonValue attachment_json(const ChatWindow& chat) {
    const AttachmentsFeature& attachments = chat.features().attachments;
    const QWidget* pane = chat.message_pane;
    const QWidget* window = pane ? pane->window() : nullptr;
    const auto find = [window](const char* id) {
        return window ? window->findChild<QWidget*>(QString::fromLatin1(id)) : nullptr;
    };
    JsonValue pending = nullptr;
    if (const PendingAttachment* entry = attachments.selected_attachment()) {
        const auto* failed = std::get_if<attachment_states::Failed>(&entry->state);
        pending = JsonValue{
            {"state", std::holds_alternative<attachment_states::Ready>(entry->state) ? "ready"
                      : failed != nullptr                                            ? "failed"
                                                                                     : "uploading"},
            {"failure", failed != nullptr ? failed->text : std::string()},
            {"label", pending_attachment_label(entry->source)},
            {"button", nullptr},
            {"repick", false}};
        if (const auto& look = attachments.pending_row().look(); look && chat.message_pane) {
            pending["repick"] = look->repick;
            const TimelineView& view = chat.message_pane->timeline();
            if (const auto rect = view.element_rect(QString::fromStdString(look->button.id))) {
                const QPoint at = view.viewport()->mapTo(view.window(), rect->topLeft());
                pending["button"] =
                    JsonValue::array({at.x(), at.y(), rect->width(), rect->height()});
            }
        }
    }
    // A shown file prompt: whether its name field has the keyboard, and what it holds.
    JsonValue prompt = nullptr;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<const QFileDialog*>(top) != nullptr && top->isVisible()) {
            const auto* name = top->findChild<const QLineEdit*>(QStringLiteral("fileNameEdit"));
            prompt = JsonValue{{"typing", name != nullptr && name->hasFocus()},
                               {"text", name != nullptr ? name->text().toStdString() : ""}};
        }
    }
    return JsonValue{{"trigger", shown_rect_json(find("attachment-picker"))},
                     {"choose", shown_rect_json(find("choose-attachment"))},
                     {"screenshot", shown_rect_json(find("capture-screenshot"))},
                     {"red_packet", shown_rect_json(find("send-red-packet"))},
                     {"screenshot_enabled", find("capture-screenshot") != nullptr &&
                                                find("capture-screenshot")->isEnabled()},
                     {"input_focused", input_focused(find("chat.message-composer"))},
                     {"input", shown_rect_json(find("chat.message-composer"))},
                     {"input_focused", find("chat.message-composer") != nullptr &&
                                           find("chat.message-composer")->hasFocus()},
                     {"clipboard_dialog", shown_rect_json(find("clipboard-image-dialog"))},
                     {"clipboard_send", shown_rect_json(find("send-clipboard-image"))},
                     {"prompt", prompt},
                     {"pending", pending}};
}

JsonValue overlays_json(const OverlaySlots& slots) {
    JsonValue open = JsonValue::array();
    const auto add = [&open](bool shown, const char* name) {
        if (shown) {
            open.push_back(name);
        }
    };
    add(slots.announcement_editor.has_value(), "announcement_editor");
    add(slots.clipboard_image_dialog.has_value(), "clipboard_image");
    add(slots.attachment_preview.has_value(), "attachment_preview");
    add(slots.message_detail.has_value(), "message_detail");
    add(slots.red_packet_sender.has_value(), "red_packet_sender");
    add(slots.attachment_menu_for.has_value(), "attachment_menu");
    add(slots.forward_dialog.has_value(), "forward_dialog");
    return open;
}

const char* card_body_name(CardBody body) {
    switch (body) {
        case CardBody::SaveButton:
            return "save";
        case CardBody::BotImageCard:
            return "bot_image_card";
        case CardBody::Picture:
            return "picture";
        case CardBody::VideoPlaceholder:
            return "video_placeholder";
        case CardBody::Loading:
            return "loading";
        case CardBody::Button:
            return "button";
    }
    return "";
}

// The attachment cards of the rows last painted (a sync's line shows the paint before it): id,
// what each shows, its rect in the window's coordinates, its duration text and its label.
JsonValue cards_json(const ChatWindow& chat) {
    JsonValue cards = JsonValue::array();
    if (!chat.message_pane) {
        return cards;
    }
    const TimelineView& view = chat.message_pane->timeline();
    for (const MessageRow* row : view.painted_rows()) {
        if (!row->attachment()) {
            continue;
        }
        const CardLook& look = row->attachment()->look();
        const auto rect = view.element_rect(look.id);
        if (!rect) {
            continue;
        }
        const QPoint at = view.viewport()->mapTo(view.window(), rect->topLeft());
        cards.push_back(
            JsonValue{{"id", look.id.toStdString()},
                      {"body", card_body_name(look.body)},
                      {"rect", JsonValue::array({at.x(), at.y(), rect->width(), rect->height()})},
                      {"duration", look.duration ? look.duration->toStdString() : ""},
                      {"label", look.label.toStdString()}});
    }
    return cards;
}

const char* voice_state_name(VoiceBubbleState state) {
    switch (state) {
        case VoiceBubbleState::Idle:
            return "idle";
        case VoiceBubbleState::Failed:
            return "failed";
        case VoiceBubbleState::Loading:
            return "loading";
        case VoiceBubbleState::Playing:
            return "playing";
        case VoiceBubbleState::Paused:
            return "paused";
    }
    return "";
}

// The voice playback (the playing bubble's id, whether its clip is awaited, started or paused,
// its bars played and whether its player is open; the failed voice's id) and the voice bubbles
// of the rows last painted: id, state, control text, bars played, whether the played ones stand
// out, and the bubble's and its control's rects in screen coordinates.
JsonValue voice_json(const ChatWindow& chat) {
    const VoicePlaybackFeature& voice = chat.features().voice;
    const VoiceStatus& status = voice.status();
    JsonValue current = nullptr;
    if (status.current) {
        current =
            JsonValue{{"id", status.current->voice.id},       {"loading", voice.loading()},
                      {"started", status.current->started},   {"paused", status.current->paused},
                      {"progress", status.current->progress}, {"player", voice.has_player()}};
    }
    JsonValue bubbles = JsonValue::array();
    if (chat.message_pane) {
        const TimelineView& view = chat.message_pane->timeline();
        for (const MessageRow* row : view.painted_rows()) {
            const VoiceBubblePart* part = row->voice();
            const auto rect = part ? view.element_rect(part->look().id) : std::nullopt;
            if (!rect) {
                continue;
            }
            const VoiceBubbleLook& look = part->look();
            const QPoint at = view.viewport()->mapToGlobal(rect->topLeft());
            const QRect control = part->control_rect(QRect(at, rect->size()));
            bubbles.push_back(JsonValue{
                {"id", look.id.toStdString()},
                {"seq", row->message().seq},
                {"state", voice_state_name(look.state)},
                {"control", look.control.toStdString()},
                {"progress", look.progress},
                {"dims", look.dims},
                {"rect", JsonValue::array({at.x(), at.y(), rect->width(), rect->height()})},
                {"control_rect",
                 JsonValue::array({control.x(), control.y(), control.width(), control.height()})}});
        }
    }
    return JsonValue{{"current", current},
                     {"failed", status.failed ? JsonValue(status.failed->id) : JsonValue(nullptr)},
                     {"bubbles", bubbles}};
}

// The video playing in its card: its key, its message's seq and whether a frame came; null
// when none plays.
JsonValue inline_video_json(const ChatWindow& chat) {
    const std::optional<InlineVideo>& playing = chat.features().media.cache.inline_video;
    if (!playing) {
        return nullptr;
    }
    return JsonValue{
        {"key", playing->key}, {"seq", playing->seq}, {"frame", playing->frame.has_value()}};
}

// The first message row painted within the timeline's viewport (a sync's line shows the paint
// before it): its message id and its bubble's top in the window's coordinates; null when none.
JsonValue first_visible_row_json(const ChatWindow& chat) {
    if (!chat.message_pane) {
        return nullptr;
    }
    const TimelineView& view = chat.message_pane->timeline();
    for (const MessageRow* row : view.painted_rows()) {
        for (const RowElement& e : row->elements()) {
            if (!e.id.startsWith(QStringLiteral("message-bubble-"))) {
                continue;
            }
            const auto rect = view.element_rect(e.id);
            if (rect && rect->bottom() >= 0) {
                const QPoint at = view.viewport()->mapTo(view.window(), rect->topLeft());
                return JsonValue{{"id", row->message().id}, {"top", at.y()}};
            }
            break;
        }
    }
    return nullptr;
}

// The open attachment preview's content type and state; null without a record. The file name
// is left out (it is the sender's).
JsonValue preview_json(const ChatWindow& chat) {
    const std::optional<FilePreview>& preview = chat.features().media.file_preview;
    if (!preview) {
        return nullptr;
    }
    // A received file is read (checked as an image, or a document rendered) before or after
    // its bytes are stored.
    const char* state = preview->download_failed ? "failed"
                        : preview->render_token  ? "reading"
                        : !preview->content      ? "downloading"
                                                 : "ready";
    return JsonValue{{"type", preview->content_type}, {"state", state}};
}

// The preview pane as drawn: the panel's rect in the window's coordinates and its host's size,
// its loading hint, status line and buttons (id, label, enabled, rect); null while no panel is
// shown.
JsonValue preview_pane_json(const ChatWindow& chat) {
    // The component widgets carry no meta-object of their own: found by name, told by type.
    const QWidget* panel =
        chat.own_window
            ? chat.own_window->findChild<const QWidget*>(QStringLiteral("attachment-preview"))
            : nullptr;
    if (panel == nullptr || !panel->isVisible()) {
        return nullptr;
    }
    const QPoint at = panel->mapTo(panel->window(), QPoint(0, 0));
    // The backdrop's host, whose share the panel takes.
    const QWidget* host = panel->parentWidget();
    JsonValue buttons = JsonValue::array();
    for (const QWidget* child : panel->findChildren<const QWidget*>()) {
        const auto* button = dynamic_cast<const components::Button*>(child);
        if (button != nullptr && !button->objectName().isEmpty()) {
            const QPoint corner = button->mapTo(button->window(), QPoint(0, 0));
            buttons.push_back(JsonValue{
                {"id", button->objectName().toStdString()},
                {"label", button->label().toStdString()},
                {"enabled", button->isEnabled()},
                {"rect",
                 JsonValue::array({corner.x(), corner.y(), button->width(), button->height()})}});
        }
    }
    // The named widget's text, or that of the first text inside it (the hint's beside its
    // spinner).
    const auto text_of = [panel](const char* name) {
        const QWidget* holder = panel->findChild<const QWidget*>(QString::fromUtf8(name));
        if (holder == nullptr) {
            return std::string();
        }
        if (const auto* text = dynamic_cast<const components::TextBlock*>(holder)) {
            return text->text().toStdString();
        }
        for (const QWidget* child : holder->findChildren<const QWidget*>()) {
            if (const auto* text = dynamic_cast<const components::TextBlock*>(child)) {
                return text->text().toStdString();
            }
        }
        return std::string();
    };
    // The content area: the page, slide or sheet index its id ends with, its rect on the screen,
    // and whether it holds a sheet grid or a slide's text.
    JsonValue content = nullptr;
    for (const QWidget* child : panel->findChildren<const QWidget*>()) {
        const QString id = child->objectName();
        if (id.startsWith(QStringLiteral("attachment-content:"))) {
            const QPoint corner = child->mapToGlobal(QPoint(0, 0));
            content = JsonValue{
                {"index", id.section(QLatin1Char(':'), -1).toStdString()},
                {"rect",
                 JsonValue::array({corner.x(), corner.y(), child->width(), child->height()})},
                {"grid",
                 child->findChild<const QWidget*>(QStringLiteral("sheet-scroll")) != nullptr},
                {"slide", child->findChild<const QWidget*>(
                              QStringLiteral("attachment-slide-text")) != nullptr}};
        }
    }
    return JsonValue{{"rect", JsonValue::array({at.x(), at.y(), panel->width(), panel->height()})},
                     {"host", JsonValue::array({host->width(), host->height()})},
                     {"hint", text_of("attachment-loading")},
                     {"status", text_of("attachment-status")},
                     {"content", std::move(content)},
                     {"buttons", std::move(buttons)}};
}

// The open image viewer: whether its window is shown and active, what its strip shows (the
// spinner, the retry, a bot card) and its canvas in screen coordinates; null while none is open.
// Its strip's save hint and status text follow a save.
JsonValue viewer_json(const ChatWindow& chat) {
    const QWidget* window = chat.features().preview_opening.image_viewer_window();
    const ImageViewer* viewer = chat.features().preview_opening.image_viewer();
    if (!window || !viewer) {
        return nullptr;
    }
    const auto facts = image_viewer_facts(chat.features().media.file_preview, chat.session);
    const ViewerCanvas& canvas = viewer->canvas();
    const QPoint at = canvas.mapToGlobal(QPoint(0, 0));
    return JsonValue{
        {"shown", window->isVisible()},
        {"active", window->isActiveWindow()},
        {"loading", facts && facts->loading},
        {"retry", facts && facts->retry},
        {"bot_card", facts && facts->bot_card != nullptr},
        {"saving", facts && facts->saving},
        {"status", facts ? facts->status.toStdString() : std::string()},
        {"canvas", JsonValue::array({at.x(), at.y(), canvas.width(), canvas.height()})}};
}

// The bot tables of the rows last painted: seq, the button's label, the table and the button in
// the window's coordinates, and the table's pan offset.
JsonValue bot_tables_json(const ChatWindow& chat) {
    JsonValue tables = JsonValue::array();
    if (!chat.message_pane) {
        return tables;
    }
    const TimelineView& view = chat.message_pane->timeline();
    const auto window_rect = [&](const QString& id) -> JsonValue {
        const auto rect = view.element_rect(id);
        if (!rect) {
            return nullptr;
        }
        const QPoint at = view.viewport()->mapTo(view.window(), rect->topLeft());
        return JsonValue::array({at.x(), at.y(), rect->width(), rect->height()});
    };
    for (const MessageRow* row : view.painted_rows()) {
        if (const BotTableBubblePart* table = row->bot_table()) {
            tables.push_back(
                JsonValue{{"seq", row->message().seq},
                          {"label", table->label().toStdString()},
                          {"table", window_rect(bot_table_element_id(row->message().id))},
                          {"button", window_rect(open_bot_table_element_id(row->message().id))}});
        }
    }
    return tables;
}

// The bot keyboards' buttons of the rows last painted: the id, the rect in the window's
// coordinates and whether the button is pending.
JsonValue bot_buttons_json(const ChatWindow& chat) {
    JsonValue buttons = JsonValue::array();
    if (!chat.message_pane) {
        return buttons;
    }
    const TimelineView& view = chat.message_pane->timeline();
    for (const MessageRow* row : view.painted_rows()) {
        for (const RowElement& e : row->elements()) {
            const BotButton* button = row->bot_button(e.id);
            const auto rect = button ? view.element_rect(e.id) : std::nullopt;
            if (!rect) {
                continue;
            }
            const QPoint at = view.viewport()->mapTo(view.window(), rect->topLeft());
            buttons.push_back(JsonValue{
                {"id", e.id.toStdString()},
                {"rect", JsonValue::array({at.x(), at.y(), rect->width(), rect->height()})},
                {"pending", row->bot_keyboard()->pending(*button)}});
        }
    }
    return buttons;
}

// The "Bot 回复" dialogs shown over the main window, oldest first: the text and the "确定"
// button in screen coordinates.
JsonValue bot_replies_json(const ChatWindow& chat) {
    JsonValue replies = JsonValue::array();
    if (!chat.own_window) {
        return replies;
    }
    for (const QDialog* dialog : chat.own_window->findChildren<QDialog*>(
             QStringLiteral("message-dialog"), Qt::FindDirectChildrenOnly)) {
        const auto* text = dialog->findChild<const QLabel*>(QStringLiteral("message-dialog-text"));
        if (dialog->isVisible() && dialog->windowTitle() == QStringLiteral("Bot 回复") && text) {
            const auto* ok = dialog->findChild<const QWidget*>(QStringLiteral("message-dialog-ok"));
            JsonValue ok_rect = nullptr;
            if (ok != nullptr && ok->isVisible()) {
                const QPoint at = ok->mapToGlobal(QPoint(0, 0));
                ok_rect = JsonValue::array({at.x(), at.y(), ok->width(), ok->height()});
            }
            replies.push_back(JsonValue{{"text", text->text().toStdString()}, {"ok", ok_rect}});
        }
    }
    return replies;
}

// The open media player window: shown, active, full screen, modal, a video's, whether its page
// reported a position and its web view has the keyboard, its screen rectangle and its close
// button (in the player's coordinates); null while none.
JsonValue media_player_json(const ChatWindow& chat) {
    const auto& record = chat.features().media_playback.media_player();
    const QWidget* window = record ? record->window.data() : nullptr;
    if (window == nullptr) {
        return nullptr;
    }
    const MediaPlayer* player = media_player_of(record->window.data());
    return JsonValue{
        {"shown", window->isVisible()},
        {"active", window->isActiveWindow()},
        {"full_screen", window->isFullScreen()},
        {"modal", QApplication::activeModalWidget() == window},
        {"video", record->video_key.has_value()},
        {"reported", player != nullptr && player->reported_position().has_value()},
        {"web_focused", player != nullptr && input_focused(player->web_view())},
        {"rect", JsonValue::array({window->x(), window->y(), window->width(), window->height()})},
        {"close_button",
         shown_rect_json(window->findChild<const QWidget*>(QStringLiteral("close-video-player")))}};
}

// The open table viewer: shown and active, its page and load state, the status and zoom texts,
// the selection, the canvas and the toolbar's buttons in screen coordinates; null while none.
JsonValue table_viewer_json(const ChatWindow& chat) {
    const QWidget* window = chat.features().table_viewer.table_viewer_window();
    const TableWindow* view = chat.features().table_viewer.table_window();
    if (!window || !view) {
        return nullptr;
    }
    const TableViewer& state = view->state();
    JsonValue buttons = JsonValue::array();
    for (const auto* button : view->findChildren<const components::Button*>()) {
        const QPoint corner = button->mapToGlobal(QPoint(0, 0));
        buttons.push_back(JsonValue{
            {"id", button->objectName().toStdString()},
            {"label", button->label().toStdString()},
            {"enabled", button->isEnabled()},
            {"shown", button->isVisible()},
            {"rect",
             JsonValue::array({corner.x(), corner.y(), button->width(), button->height()})}});
    }
    const QPoint at = view->canvas().mapToGlobal(QPoint(0, 0));
    return JsonValue{
        {"shown", window->isVisible()},
        {"active", window->isActiveWindow()},
        {"full_screen", window->isFullScreen()},
        {"page", state.page},
        {"loading", state.loading},
        {"load_failed", state.load_failed},
        {"status", state.status_text()},
        {"zoom", table_zoom_label(state.zoom)},
        {"selected", state.selection.has_value()},
        {"exporting", state.export_task != nullptr},
        {"export_status", state.status ? JsonValue(*state.status) : JsonValue(nullptr)},
        {"canvas",
         JsonValue::array({at.x(), at.y(), view->canvas().width(), view->canvas().height()})},
        {"buttons", std::move(buttons)}};
}

// Where the row's sender avatar is on the screen and whether the window holds its picture
// (else it shows the name's letter); null without one.
std::pair<JsonValue, bool> sender_avatar_json(const ChatWindow& chat, const TimelineView& view,
                                              const MessageRow& row) {
    const std::optional<QRect> avatar = row.sender_avatar_rect();
    if (!avatar || !row.sender() || row.sender()->button_id.isEmpty()) {
        return {nullptr, false};
    }
    // The label's button starts where its avatar does.
    const std::optional<QRect> label = view.element_rect(row.sender()->button_id);
    if (!label) {
        return {nullptr, false};
    }
    const QPoint at = view.viewport()->mapToGlobal(label->topLeft());
    const auto held =
        chat.avatars().find(ConversationKey{row.message().sender, kPersonConversation});
    return {JsonValue::array({at.x(), at.y(), avatar->width(), avatar->height()}),
            held != chat.avatars().end() && !held->second.picture.isNull()};
}

// The painted message rows: sequence, own, notice, the bubble's and a contact card's rects, the
// reaction chips' ids and the sender with its avatar's rect, in screen coordinates.
JsonValue message_rows_json(const ChatWindow& chat) {
    JsonValue rows = JsonValue::array();
    if (!chat.message_pane) {
        return rows;
    }
    const TimelineView& view = chat.message_pane->timeline();
    for (const MessageRow* row : view.painted_rows()) {
        JsonValue chips = JsonValue::array();
        JsonValue bubble = nullptr;
        JsonValue card = nullptr;
        for (const RowElement& e : row->elements()) {
            const auto rect = view.element_rect(e.id);
            if (!rect) {
                continue;
            }
            if (e.id.startsWith(QStringLiteral("open-contact-card-"))) {
                const QPoint at = view.viewport()->mapToGlobal(rect->topLeft());
                card = JsonValue::array({at.x(), at.y(), rect->width(), rect->height()});
            } else if (e.id.startsWith(QStringLiteral("reaction-count-"))) {
                chips.push_back(e.id.toStdString());
            } else if (bubble.is_null() && e.id.startsWith(QStringLiteral("message-bubble-"))) {
                const QPoint at = view.viewport()->mapToGlobal(rect->topLeft());
                bubble = JsonValue::array({at.x(), at.y(), rect->width(), rect->height()});
            }
        }
        auto [avatar, avatar_picture] = sender_avatar_json(chat, view, *row);
        rows.push_back(JsonValue{{"seq", row->message().seq},
                                 {"own", row->facts().own},
                                 {"notice", row->is_notice()},
                                 {"selected", row->facts().selected},
                                 {"bubble", bubble},
                                 {"card", card},
                                 {"chips", chips},
                                 {"sender", row->message().sender},
                                 {"avatar", std::move(avatar)},
                                 {"avatar_picture", avatar_picture}});
    }
    return rows;
}

// The message selection's bar: shown, its count text and its buttons (enabled, screen rect).
JsonValue selection_bar_json(const ChatWindow& chat) {
    const QWidget* bar =
        chat.message_pane ? chat.message_pane->findChild<QWidget*>(QStringLiteral("selection-bar"))
                          : nullptr;
    if (!bar || !bar->isVisible()) {
        return nullptr;
    }
    JsonValue buttons = JsonValue::object();
    for (const QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        const QPoint at = button->mapToGlobal(QPoint(0, 0));
        buttons[button->objectName().toStdString()] = JsonValue{
            {"enabled", button->isEnabled()},
            {"rect", JsonValue::array({at.x(), at.y(), button->width(), button->height()})}};
    }
    const auto* count = bar->findChild<QLabel*>(QStringLiteral("selection-count"));
    const QPoint at = bar->mapToGlobal(QPoint(0, 0));
    return JsonValue{{"text", count ? count->text().toStdString() : std::string()},
                     {"rect", JsonValue::array({at.x(), at.y(), bar->width(), bar->height()})},
                     {"buttons", buttons}};
}

// The banners and controls around the timeline and the located context: the pinned banner's
// position text, the buttons of the banner, the reminder strip, the two floating controls and
// the inline context's back button (enabled, screen rect, while shown); the context itself and
// the popup's panel (screen rect).
JsonValue located_json(const ChatWindow& chat) {
    JsonValue buttons = JsonValue::object();
    JsonValue position = nullptr;
    if (chat.message_pane) {
        for (const QAbstractButton* button : chat.message_pane->findChildren<QAbstractButton*>()) {
            const std::string id = button->objectName().toStdString();
            const bool ours = id.starts_with("locate-") || id.starts_with("complete-reminder-") ||
                              id.ends_with("-pinned-message") || id == "hide-pinned-banner" ||
                              id == "jump-to-latest" || id == "next-unread-mention" ||
                              id == "close-inline-message-context";
            if (!ours || !button->isVisible()) {
                continue;
            }
            const QPoint at = button->mapToGlobal(QPoint(0, 0));
            buttons[id] = JsonValue{
                {"enabled", button->isEnabled()},
                {"rect", JsonValue::array({at.x(), at.y(), button->width(), button->height()})}};
        }
        if (const auto* label = chat.message_pane->findChild<components::ElidedLabel*>(
                QStringLiteral("pinned-position"));
            label && label->isVisible()) {
            position = label->text().toStdString();
        }
    }
    const LocatedFeature& located = chat.features().located;
    JsonValue context = nullptr;
    if (located.context) {
        const auto* messages = located.context->messages();
        context = JsonValue{{"inline", located.context->shown_inline},
                            {"target", located.context->target},
                            {"shown", messages != nullptr ? messages->size() : 0}};
    }
    JsonValue popup = nullptr;
    if (const QWidget* panel = chat.own_window ? chat.own_window->findChild<QWidget*>(
                                                     QStringLiteral("message-context-popup"))
                                               : nullptr;
        panel && panel->isVisible()) {
        const QPoint at = panel->mapToGlobal(QPoint(0, 0));
        popup = JsonValue::array({at.x(), at.y(), panel->width(), panel->height()});
    }
    return JsonValue{{"pinned_position", position},
                     {"buttons", buttons},
                     {"context", context},
                     {"popup", popup}};
}

// The open popup menu's entries by object name, and the open confirmation's buttons, in screen
// coordinates.
// The contacts pane: its load state, the rectangles (window coordinates) of the list, the
// filter, the contacts tab, "directory-back", "directory-more", "directory-add", the found user's
// name, the request rows' "接受" buttons and the entry rows in view while they show, and the
// number of list items.
JsonValue directory_json(const ChatWindow& chat) {
    const DirectoryFeature& directory = chat.features().directory;
    JsonValue approve = JsonValue::object();
    JsonValue rows = JsonValue::object();
    JsonValue list = nullptr;
    std::size_t items = 0;
    if (chat.own_window) {
        for (const QWidget* button : chat.own_window->findChildren<QWidget*>()) {
            if (button->objectName().startsWith(QStringLiteral("approve-friend-")) &&
                button->isVisible()) {
                approve[button->objectName().toStdString()] = shown_rect_json(button);
            }
            if (button->objectName().startsWith(QStringLiteral("directory-entry-row-")) &&
                button->isVisible()) {
                rows[button->objectName().toStdString()] = shown_rect_json(button);
            }
        }
        if (const auto* shown =
                chat.own_window->findChild<DirectoryList*>(QStringLiteral("directory-list"))) {
            list = shown_rect_json(shown);
            items = shown->row_count();
        }
    }
    const auto named = [&](const char* name) -> JsonValue {
        return chat.own_window ? shown_rect_json(chat.own_window->findChild<QWidget*>(
                                     QString::fromLatin1(name)))
                               : JsonValue(nullptr);
    };
    return JsonValue{{"load_state", directory.directory_load_state},
                     {"list", list},
                     {"items", items},
                     {"filter", named("directory_filter_input")},
                     {"tab", named("nav-contacts")},
                     {"back", named("directory-back")},
                     {"more", named("directory-more")},
                     {"add", named("directory-add")},
                     {"found", named("friend-search-name")},
                     {"approve", approve},
                     {"rows", rows}};
}

JsonValue popup_entries_json() {
    JsonValue entries = JsonValue::object();
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (const QAbstractButton* button : menu->findChildren<QAbstractButton*>()) {
            if (button->objectName().startsWith(QStringLiteral("reaction-hit-area-"))) {
                const QPoint at = button->mapToGlobal(QPoint(0, 0));
                entries[button->objectName().toStdString()] =
                    JsonValue::array({at.x(), at.y(), button->width(), button->height()});
            }
        }
        for (QAction* action : menu->actions()) {
            if (action->objectName().isEmpty()) {
                continue;
            }
            const QRect r = action->isVisible() ? menu->actionGeometry(action) : QRect();
            const QPoint at = menu->mapToGlobal(r.topLeft());
            entries[action->objectName().toStdString()] =
                JsonValue::array({at.x(), at.y(), r.width(), r.height()});
        }
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog || !dialog->isVisible() ||
            dialog->objectName() != QStringLiteral("confirm-dialog")) {
            continue;
        }
        for (const char* name : {"confirm-dialog-confirm", "confirm-dialog-cancel"}) {
            if (const auto* button = dialog->findChild<QWidget*>(QString::fromLatin1(name))) {
                const QPoint at = button->mapToGlobal(QPoint(0, 0));
                entries[name] =
                    JsonValue::array({at.x(), at.y(), button->width(), button->height()});
            }
        }
    }
    return entries;
}

// The open popup menu's entries that carry no object name, by their text, in screen
// coordinates: where a test clicks a menu built from labels alone.
JsonValue popup_labels_json() {
    JsonValue labels = JsonValue::object();
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) {
            if (!action->objectName().isEmpty() || action->isSeparator() || !action->isVisible()) {
                continue;
            }
            const QRect r = menu->actionGeometry(action);
            const QPoint at = menu->mapToGlobal(r.topLeft());
            labels[action->text().toStdString()] =
                JsonValue::array({at.x(), at.y(), r.width(), r.height()});
        }
    }
    return labels;
}

// A shown widget's rect in screen coordinates, none while hidden.
JsonValue screen_rect_json(const QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) {
        return nullptr;
    }
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return JsonValue::array({at.x(), at.y(), widget->width(), widget->height()});
}

// The invitation reviews painted in the timeline (their labels and rects in the window's
// coordinates), the group creation's entry, input, button and picks, and the invitation code's
// state.
JsonValue group_invites_json(const ChatWindow& chat) {
    JsonValue reviews = JsonValue::object();
    if (chat.message_pane) {
        const TimelineView& view = chat.message_pane->timeline();
        for (const MessageRow* row : view.painted_rows()) {
            const JoinReviewPart* review = row->join_review();
            const auto rect = review ? view.element_rect(review->look().id) : std::nullopt;
            if (rect) {
                const QPoint at = view.viewport()->mapTo(view.window(), rect->topLeft());
                reviews[review->look().id.toStdString()] = JsonValue{
                    {"label", std::string(review->look().label)},
                    {"rect", JsonValue::array({at.x(), at.y(), rect->width(), rect->height()})}};
            }
        }
    }
    const auto named = [&](const char* name) -> JsonValue {
        return chat.own_window ? shown_rect_json(chat.own_window->findChild<QWidget*>(
                                     QString::fromLatin1(name)))
                               : JsonValue(nullptr);
    };
    const GroupQrState& qr = chat.features().group_invites.qr;
    return JsonValue{{"reviews", reviews},
                     {"create_entry", named("directory-create")},
                     {"name", named("group_name_input")},
                     {"create", named("create-group")},
                     {"picked", chat.features().directory.new_group_selection.size()},
                     {"qr", {{"loading", qr.loading}, {"held", qr.code.has_value()}}}};
}

// The group sidebar: the toggle, the sidebar, its edit button and notice (with its text), and
// the announcement editor's text box and save button, each while it shows, and the message
// pane, in screen coordinates.
JsonValue group_sidebar_json(const ChatWindow& chat) {
    const QWidget* window = chat.message_pane ? chat.message_pane->window() : nullptr;
    const auto find = [window](const char* id) {
        return window ? window->findChild<QWidget*>(QString::fromLatin1(id)) : nullptr;
    };
    const auto* notice = qobject_cast<const QLabel*>(find("group-sidebar-notice"));
    const auto& editor = chat.features().workspace.overlays.announcement_editor;
    return JsonValue{{"pane", screen_rect_json(chat.message_pane)},
                     {"toggle", screen_rect_json(find("group-sidebar-toggle"))},
                     {"sidebar", screen_rect_json(find("group-sidebar"))},
                     {"edit", screen_rect_json(find("edit-group-announcement"))},
                     {"notice", screen_rect_json(find("group-sidebar-announcement"))},
                     {"notice_text",
                      notice && notice->isVisible() ? notice->text().toStdString() : std::string()},
                     {"editor_input", screen_rect_json(find("group-announcement-input"))},
                     {"editor_save", screen_rect_json(find("save-group-announcement"))},
                     {"saving", editor && editor->saving}};
}

// The rail's settings tab and own avatar, and the open utility windows with their titles, their
// frames, whether they are active, their close buttons and their pages' controls, in screen
// coordinates, and the media cache section's and the contact card's lines.
// The controls of a group's profile window and its management page.
bool group_page_control(const QString& name) {
    static const QStringList kActions = {QStringLiteral("保存群聊"), QStringLiteral("取消保存"),
                                         QStringLiteral("退出群聊"), QStringLiteral("解散群聊")};
    return name.startsWith(QLatin1String("group-info-")) ||
           name.startsWith(QLatin1String("group-mute-all")) ||
           name == QLatin1String("group-invite-approval") ||
           name == QLatin1String("group-message-avatars") ||
           name == QLatin1String("group-member-management") ||
           name == QLatin1String("rename-group") || kActions.contains(name);
}

JsonValue utility_windows_json(const ChatWindow& chat) {
    const auto rail = [&](const char* id) {
        return chat.own_window
                   ? screen_rect_json(chat.own_window->findChild<QWidget*>(QString::fromUtf8(id)))
                   : JsonValue(nullptr);
    };
    JsonValue windows = JsonValue::array();
    for (const QWidget* window : chat.features().utility_windows.open_windows()) {
        // The pages' shown controls and rows by name, where a test clicks and what it reads.
        JsonValue controls = JsonValue::object();
        JsonValue texts = JsonValue::object();
        for (const QWidget* child : window->findChildren<QWidget*>()) {
            const QString name = child->objectName();
            // No moc: a text line is told by its type itself.
            const auto* line = dynamic_cast<const components::TextBlock*>(child);
            const bool card = name.startsWith(QLatin1String("contact-card-"));
            if (line != nullptr && (name.startsWith(QLatin1String("media-cache-")) ||
                                    name == QLatin1String("own-avatar-error") || card)) {
                texts[name.toStdString()] =
                    line->isVisible() ? line->text().toStdString() : std::string();
            }
            const auto* label = dynamic_cast<const components::SelectableLabel*>(child);
            if (label != nullptr && card) {
                texts[name.toStdString()] = label->text().toStdString();
            }
            // The group member pages: their rows with each one's status line, the pager, the
            // invitation's rows and footer, their texts.
            const bool member_pages = name.startsWith(QLatin1String("group-member")) ||
                                      name.startsWith(QLatin1String("members-page-")) ||
                                      name.startsWith(QLatin1String("group-members-")) ||
                                      name.startsWith(QLatin1String("group-invite-")) ||
                                      name.startsWith(QLatin1String("invite-members"));
            if (member_pages && line != nullptr) {
                texts[name.toStdString()] =
                    line->isVisible() ? line->text().toStdString() : std::string();
            }
            if (const auto* status =
                    name.startsWith(QLatin1String("group-member-"))
                        ? child->findChild<const components::ElidedLabel*>(
                              QStringLiteral("member-status"), Qt::FindDirectChildrenOnly)
                        : nullptr) {
                texts[name.toStdString()] = status->text().toStdString();
            }
            const bool control = (member_pages && line == nullptr) ||
                                 name.startsWith(QLatin1String("directory-entry-row-")) ||
                                 name == QLatin1String("retry-group-members") ||
                                 (card && line == nullptr && label == nullptr) ||
                                 name == QLatin1String("change-appearance") ||
                                 name == QLatin1String("clear-media-cache") ||
                                 name == QLatin1String("save-profile-name") ||
                                 name == QLatin1String("save-friend-remark") ||
                                 name == QLatin1String("friend_remark_input") ||
                                 name == QLatin1String("nickname_input") ||
                                 name == QLatin1String("refresh-login-devices") ||
                                 name == QLatin1String("check-desktop-update") ||
                                 name == QLatin1String("upload-own-avatar") ||
                                 name.startsWith(QLatin1String("desktop-update-")) ||
                                 name.startsWith(QLatin1String("account-tool-")) ||
                                 name.startsWith(QLatin1String("remove-device-")) ||
                                 name.startsWith(QLatin1String("login-device-")) ||
                                 group_page_control(name) ||
                                 name.startsWith(QLatin1String("group-qr"));
            if (control && child->isVisible()) {
                controls[name.toStdString()] = screen_rect_json(child);
            }
        }
        windows.push_back(JsonValue{{"title", window->windowTitle().toStdString()},
                                    {"rect", screen_rect_json(window)},
                                    {"active", window->isActiveWindow()},
                                    {"close", screen_rect_json(window->findChild<QWidget*>(
                                                  QStringLiteral("utility-window-close")))},
                                    {"controls", controls},
                                    {"texts", texts}});
    }
    return JsonValue{{"settings_tab", rail("open-settings")},
                     {"profile", rail("profile-settings")},
                     {"windows", windows},
                     // The update's state by its number (0 idle … 6 install failed) and texts.
                     {"update",
                      {{"state", static_cast<int>(chat.features().account.panes.update)},
                       {"text", chat.features().account.panes.download_text},
                       {"error", chat.features().account.panes.update_error}}}};
}

// The header's background button and the timeline's viewport in screen coordinates, where the
// background shows.
JsonValue chat_background_json(const ChatWindow& chat) {
    if (!chat.message_pane) {
        return nullptr;
    }
    const TimelineView& view = chat.message_pane->timeline();
    return JsonValue{{"button", screen_rect_json(chat.message_pane->findChild<QWidget*>(
                                    QStringLiteral("chat-background")))},
                     {"timeline", screen_rect_json(view.viewport())}};
}

// The avatar crop window while open: its frame, its circle and buttons in screen coordinates,
// whether it is active and whether a cut runs.
JsonValue avatar_crop_json(const ChatWindow& chat) {
    const QWidget* window = chat.features().avatar_upload.crop_window();
    const auto* view = window ? window->findChild<AvatarCrop*>() : nullptr;
    if (view == nullptr) {
        return nullptr;
    }
    JsonValue controls = JsonValue::object();
    for (const char* name : {"avatar-crop-frame", "avatar-zoom-out", "avatar-zoom-in",
                             "avatar-crop-cancel", "avatar-crop-confirm"}) {
        controls[name] = screen_rect_json(view->findChild<QWidget*>(QString::fromLatin1(name)));
    }
    return JsonValue{{"title", window->windowTitle().toStdString()},
                     {"rect", screen_rect_json(window)},
                     {"active", window->isActiveWindow()},
                     {"busy", view->busy()},
                     {"controls", controls}};
}

// The forward dialog's shown rows and its confirm button, and the detail panel with its cards
// and the painted rows' detail links, in screen coordinates.
JsonValue forwarding_json(const ChatWindow& chat) {
    const QWidget* window = chat.message_pane ? chat.message_pane->window() : nullptr;
    const auto find = [window](const QString& id) {
        return window ? window->findChild<QWidget*>(id) : nullptr;
    };
    JsonValue rows = JsonValue::object();
    if (const QWidget* list = find(QStringLiteral("forward-destinations"))) {
        for (const QWidget* row : list->findChildren<QWidget*>()) {
            if (row->objectName().startsWith(QStringLiteral("forward-to-")) && row->isVisible()) {
                rows[row->objectName().toStdString()] = screen_rect_json(row);
            }
        }
    }
    const QWidget* confirm = find(QStringLiteral("confirm-forward"));
    const ForwardDialogSlot* slot = chat.features().forward.dialog();
    JsonValue links = JsonValue::object();
    if (chat.message_pane) {
        const TimelineView& view = chat.message_pane->timeline();
        for (const MessageRow* row : view.painted_rows()) {
            for (const RowElement& e : row->elements()) {
                const auto rect = view.element_rect(e.id);
                if (rect && e.id.startsWith(QStringLiteral("message-detail-"))) {
                    const QPoint at = view.viewport()->mapToGlobal(rect->topLeft());
                    links[e.id.toStdString()] =
                        JsonValue::array({at.x(), at.y(), rect->width(), rect->height()});
                }
            }
        }
    }
    int cards = 0;
    // The panel's attachment cards by id: their label and the part of them inside the panel's
    // scrolled view, on the screen (none while scrolled out).
    JsonValue files = JsonValue::object();
    if (const QWidget* panel = find(QStringLiteral("message-detail"))) {
        for (const QWidget* card : panel->findChildren<QWidget*>()) {
            cards += card->objectName().startsWith(QStringLiteral("forward-card-")) ? 1 : 0;
        }
        const auto* scroll =
            panel->findChild<const QAbstractScrollArea*>(QStringLiteral("message-detail-content"));
        const QWidget* view = scroll ? scroll->viewport() : nullptr;
        for (const QWidget* card : panel->findChildren<QWidget*>()) {
            if (view == nullptr || card->accessibleName().isEmpty() ||
                !card->objectName().startsWith(QStringLiteral("forward-preview-"))) {
                continue;
            }
            const QRect inside =
                QRect(card->mapToGlobal(QPoint(0, 0)), card->size())
                    .intersected(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
            files[card->objectName().toStdString()] = JsonValue{
                {"label", card->accessibleName().toStdString()},
                {"shown", inside.isEmpty() ? JsonValue(nullptr)
                                           : JsonValue::array({inside.x(), inside.y(),
                                                               inside.width(), inside.height()})}};
        }
    }
    return JsonValue{
        {"dialog", screen_rect_json(find(QStringLiteral("forward-dialog")))},
        {"rows", rows},
        {"chosen", slot && slot->destination ? forward_row_id(*slot->destination).toStdString()
                                             : std::string()},
        {"confirm", screen_rect_json(confirm)},
        {"confirm_enabled", confirm != nullptr && confirm->isEnabled()},
        {"detail_links", links},
        {"timeline_view", chat.message_pane
                              ? screen_rect_json(chat.message_pane->timeline().viewport())
                              : JsonValue(nullptr)},
        {"detail_panel", screen_rect_json(find(QStringLiteral("message-detail")))},
        {"detail_cards", cards},
        {"detail_files", std::move(files)}};
}

// A rect the window recorded as it painted, rounded; none before its first paint.
JsonValue recorded_rect_json(const std::optional<QRectF>& rect) {
    if (!rect) {
        return nullptr;
    }
    const QRect r = rect->toRect();
    return JsonValue::array({r.x(), r.y(), r.width(), r.height()});
}

// The red packets in view and the one the detail panel shows: each painted card's message seq,
// element id and window rect with its tooltip's label; the panel's face, title, rect, what its
// state has in flight and listed, and its buttons (window rect, enabled, label).
JsonValue red_packets_json(const ChatWindow& chat) {
    JsonValue cards = JsonValue::array();
    if (chat.message_pane) {
        const TimelineView& view = chat.message_pane->timeline();
        for (const MessageRow* row : view.painted_rows()) {
            for (const RowElement& e : row->elements()) {
                const auto rect = view.element_rect(e.id);
                if (!rect || !e.id.startsWith(QStringLiteral("open-red-packet-"))) {
                    continue;
                }
                const QPoint at = view.viewport()->mapTo(view.window(), rect->topLeft());
                cards.push_back(JsonValue{
                    {"seq", row->message().seq},
                    {"id", e.id.toStdString()},
                    {"rect", JsonValue::array({at.x(), at.y(), rect->width(), rect->height()})},
                    {"tooltip", view.tooltip_at(rect->center()).toStdString()}});
            }
        }
    }
    JsonValue out{{"cards", std::move(cards)}, {"detail", nullptr}};
    const PacketDetailFeature& packets = chat.features().packet_detail;
    const QWidget* window = chat.own_window.data();
    if (packets.packet_panel() == nullptr || window == nullptr) {
        return out;
    }
    const RedPacketDetail& d = packets.detail;
    const auto* panel = window->findChild<QWidget*>(QStringLiteral("message-detail"));
    const auto* title =
        panel ? panel->findChild<components::ElidedLabel*>(QStringLiteral("title")) : nullptr;
    JsonValue buttons = JsonValue::object();
    for (const char* id : {"claim-red-packet", "show-red-packet-claims", "retry-red-packet-preview",
                           "refresh-red-packet", "more-red-packet-claims"}) {
        const auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        buttons[id] =
            JsonValue{{"rect", shown_rect_json(button)},
                      {"enabled", button != nullptr && button->isVisible() && button->isEnabled()},
                      {"label", button != nullptr ? button->text().toStdString() : std::string()}};
    }
    out["detail"] = JsonValue{
        {"packet_id", d.packet_id},
        {"face", d.opened ? "details" : "envelope"},
        {"title", title != nullptr ? title->text().toStdString() : std::string()},
        {"panel", shown_rect_json(panel)},
        {"envelope",
         shown_rect_json(window->findChild<QWidget*>(QStringLiteral("red-packet-envelope")))},
        {"loading", d.loading},
        {"claiming", d.claiming},
        {"claims_loading", d.claims_loading},
        {"error", d.error.value_or(std::string())},
        {"claims", d.info ? d.info->claims.size() : 0},
        {"claimed", d.my_claim.has_value()},
        {"buttons", std::move(buttons)}};
    return out;
}

// The red-packet sender while its form is open: what the panel shows (its state, message line,
// wallet and kind labels), where its parts are in the window's
// coordinates (also the panel's and the area's bounds as last painted, which the drag keeps it
// within) and which of its buttons and inputs take a click and which has the keyboard, and the
// corner a drag left it at. Never an input's text: only whether the password input holds any.
JsonValue red_packet_sender_json(const ChatWindow& chat) {
    const RedPacketForm* form = chat.features().red_packets.form();
    const QWidget* window = chat.own_window.data();
    if (form == nullptr || window == nullptr) {
        return nullptr;
    }
    const auto find = [window](const char* id) {
        return window->findChild<QWidget*>(QString::fromLatin1(id));
    };
    const auto enabled = [&find](const char* id) {
        const QWidget* widget = find(id);
        return widget != nullptr && widget->isVisible() && widget->isEnabled();
    };
    const auto label = [&find](const char* id) {
        const auto* button = dynamic_cast<const components::Button*>(find(id));
        return button != nullptr ? button->label().toStdString() : std::string();
    };
    const auto* busy = dynamic_cast<const components::TextBlock*>(find("packet-busy"));
    const char* state = form->sending           ? "sending"
                        : form->wallets_loading ? "loading"
                        : form->issue_pending   ? "issue"
                        : form->wallets.empty() ? "empty"
                                                : "form";
    JsonValue buttons = JsonValue::object();
    for (const char* id : {"close-packet-sender", "clear-packet-issue", "reload-packet-wallets",
                           "packet-wallet", "packet-mode", "confirm-packet-issue"}) {
        buttons[id] = JsonValue{{"rect", shown_rect_json(find(id))}, {"enabled", enabled(id)}};
    }
    JsonValue inputs = JsonValue::object();
    for (const char* id : {"packet-amount", "packet-count", "packet-greeting", "packet-password"}) {
        inputs[id] = JsonValue{{"rect", shown_rect_json(find(id))},
                               {"enabled", enabled(id)},
                               {"focused", input_focused(find(id))}};
    }
    return JsonValue{
        {"state", state},
        {"target", key_json(form->target)},
        {"error", form->error.value_or(std::string())},
        {"busy", busy != nullptr && busy->isVisible() ? busy->text().toStdString() : ""},
        {"wallets", form->wallets.size()},
        {"wallet", label("packet-wallet")},
        {"mode", label("packet-mode")},
        {"password_filled", !form->password_input->text().isEmpty()},
        {"panel", shown_rect_json(find("red-packet-sender"))},
        {"drag", shown_rect_json(find("packet-sender-drag"))},
        {"area", recorded_rect_json(*form->area_bounds)},
        {"painted", recorded_rect_json(*form->panel_bounds)},
        {"dragging", form->dragging},
        {"position", form->position ? JsonValue::array({form->position->x(), form->position->y()})
                                    : JsonValue(nullptr)},
        {"buttons", std::move(buttons)},
        {"inputs", std::move(inputs)}};
}

// Asks the window for a sync whenever a menu or a dialog shows or hides: that alone would not
// sync the window, and tests wait on it. A child of the record it asks; goes with it.
bool in_popup_panel(QObject* watched) {
    for (auto* w = qobject_cast<QWidget*>(watched); w != nullptr; w = w->parentWidget()) {
        if (dynamic_cast<components::FloatingPanel*>(w) != nullptr) {
            return true;
        }
    }
    return false;
}

class PopupWatch final : public QObject {
  public:
    explicit PopupWatch(ChatWindow& chat) : QObject(&chat), chat_(chat) {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            (qobject_cast<QMenu*>(watched) != nullptr ||
             qobject_cast<QDialog*>(watched) != nullptr)) {
            chat_.request_render();
        }
        // Likewise when a window becomes active or stops being so (the image viewer's window,
        // the main one after it).
        if ((event->type() == QEvent::WindowActivate ||
             event->type() == QEvent::WindowDeactivate) &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            chat_.request_render();
        }
        // And when a control of an open utility window shows after the sync that made it: a
        // widget added to a shown page is shown later, from a queued call, so the line written
        // by that sync lacked it (a page's freshly listed rows).
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            in_utility_window(*static_cast<QWidget*>(watched))) {
            chat_.request_render();
        }
        // And when the keyboard moves to another widget or a key is pressed there: the lines say
        // which input has the keyboard and whether one holds text, which nothing else syncs.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) {
            chat_.request_render();
        }
        // And after a wheel turn over a popup's panel, which scrolls its list (the detail panel's
        // cards) without a sync of its own. Only there: the timeline syncs after its own scroll,
        // and more syncs while it scrolls would change what the tests watch.
        if (event->type() == QEvent::Wheel && in_popup_panel(watched)) {
            chat_.request_render();
        }
        return false;
    }

  private:
    bool in_utility_window(const QWidget& widget) const {
        if (widget.isWindow()) {
            return false;
        }
        const std::vector<QWidget*> open = chat_.features().utility_windows.open_windows();
        return std::ranges::find(open, widget.window()) != open.end();
    }

    ChatWindow& chat_;
};

// The message search: whether its pane is open, its source, the rectangles (window
// coordinates) of the local-cache switch and of the hit rows shown, with their conversation and
// sequence, and where a hit's opening put the conversation (the located target).
JsonValue message_search_json(const ChatWindow& chat) {
    const MessageSearchFeature& search = chat.features().message_search;
    const QWidget* window = chat.own_window.data();
    const auto find = [window](const QString& id) {
        return window ? window->findChild<QWidget*>(id) : nullptr;
    };
    JsonValue hits = JsonValue::array();
    if (const MessageSearchResults* page = search.shown_page()) {
        for (std::size_t i = 0; i < page->hits.size(); ++i) {
            const JsonValue rect = shown_rect_json(find(QStringLiteral("search-hit-%1").arg(i)));
            if (!rect.is_null()) {
                hits.push_back(JsonValue{{"rect", rect},
                                         {"conversation", key_json(page->hits[i].conversation)},
                                         {"seq", page->hits[i].message_seq}});
            }
        }
    }
    const auto& located = chat.features().located.context;
    const auto& scroll_target = chat.features().timeline.timeline.scroll_target;
    return JsonValue{
        {"open", chat.features().workspace.message_search_open},
        {"local", search.search_local_cache},
        {"running", search.search_running()},
        {"local_button", shown_rect_json(find(QStringLiteral("search-local-messages")))},
        {"hits", std::move(hits)},
        {"located", located         ? JsonValue(located->target)
                    : scroll_target ? JsonValue(*scroll_target)
                                    : JsonValue(nullptr)}};
}

// Counts the layout requests delivered while it is installed on the application.
class LayoutRequestCount final : public QObject {
  public:
    LayoutRequestCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~LayoutRequestCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    int delivered = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        delivered += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

// A widget shown, hidden or resized in this sync is laid out only later, from a posted request
// that climbs one parent per delivery; until then its rectangle is the one of an earlier layout
// (a button shown in place of another reads where the other one was). The requests are
// delivered here until none is left, so that every rectangle is where the screen shows it.
void carry_out_pending_layouts() {
    constexpr int kMaxPasses = 64;  // a layout that asks again forever stops here
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const LayoutRequestCount count;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (count.delivered == 0) {
            return;
        }
    }
}

// A widget added to a box that shows is shown only later, from a call its layout queues; the line
// of the sync that added it would lack it, and nothing syncs again once it shows (a found user's
// row, a page's freshly listed rows). Those queued shows are delivered here first: to widgets
// hidden by no call of their own under a parent that shows.
void carry_out_pending_shows(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // Parents come before their children, so a row shown here lets its own children follow.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
            !widget->isWindow() && widget->parentWidget()->isVisible()) {
            QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
        }
    }
}

// The stream's file, opened at the first sync; none when the variable is unset or empty.
std::ofstream* status_stream() {
    static std::optional<std::ofstream> stream = []() -> std::optional<std::ofstream> {
        const char* path = std::getenv(kTestStatusVariable);
        if (path == nullptr || *path == '\0') {
            return std::nullopt;
        }
        return std::ofstream(path, std::ios::app);
    }();
    return stream ? &*stream : nullptr;
}

}  // namespace

std::string test_status_line(const ChatWindow& chat) {
    carry_out_pending_shows(chat.own_window.data());
    carry_out_pending_layouts();
    const session::SessionModel& session = chat.session;
    const bool signed_in = !session.own_user_id.empty();
    const WorkspaceFeature& workspace = chat.features().workspace;
    const LoginFeature& login = chat.features().login;
    JsonValue status{
        {"signed_in", signed_in},
        {"sign_in", sign_in_json(chat)},
        {"login_screen", login_screen_json(chat)},
        {"connection", session.connection_state},
        {"open", key_json(session.open_conversation)},
        {"rows", rows_json(session)},
        {"timeline", timeline_json(chat)},
        {"cards", cards_json(chat)},
        {"voice", voice_json(chat)},
        {"inline_video", inline_video_json(chat)},
        {"first_visible_row", first_visible_row_json(chat)},
        {"sends", sends_json(session)},
        {"composer", composer_json(chat)},
        {"attachment", attachment_json(chat)},
        {"dialog", login.dialog_open_over_window()},
        {"captcha", login.captcha_dialog && login.captcha_dialog->isVisible()},
        {"menu", QApplication::activePopupWidget() != nullptr},
        {"message_rows", message_rows_json(chat)},
        {"popup_entries", popup_entries_json()},
        {"popup_labels", popup_labels_json()},
        {"selection_bar", selection_bar_json(chat)},
        {"located", located_json(chat)},
        {"forwarding", forwarding_json(chat)},
        {"viewer", viewer_json(chat)},
        {"bot_tables", bot_tables_json(chat)},
        {"bot_buttons", bot_buttons_json(chat)},
        {"bot_replies", bot_replies_json(chat)},
        {"table_viewer", table_viewer_json(chat)},
        {"utility", utility_windows_json(chat)},
        {"group_invites", group_invites_json(chat)},
        {"avatar_crop", avatar_crop_json(chat)},
        {"chat_background", chat_background_json(chat)},
        {"media_player", media_player_json(chat)},
        {"main_active", chat.own_window && chat.own_window->isActiveWindow()},
        {"overlays", overlays_json(workspace.overlays)},
        {"red_packet_sender", red_packet_sender_json(chat)},
        {"red_packets", red_packets_json(chat)},
        {"group_sidebar", group_sidebar_json(chat)},
        {"preview", preview_json(chat)},
        {"preview_pane", preview_pane_json(chat)},
        {"message_search", message_search_json(chat)},
        {"pane", JsonValue{{"nav", workspace.nav_view},
                           {"search", workspace.message_search_open},
                           {"directory_page", chat.features().directory.directory_page},
                           {"directory", directory_json(chat)}}},
        {"status", signed_in ? workspace_status_line(session) : session.status_text},
        {"line_error", login.login.line_error.value_or(std::string())},
        {"window", nullptr}};
    if (chat.own_window) {
        status["window"] = JsonValue::array({chat.own_window->width(), chat.own_window->height()});
    }
    // An id the service sent need not be valid UTF-8.
    return status.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

void write_test_status(ChatWindow& chat) {
    std::ofstream* stream = status_stream();
    if (stream == nullptr) {
        return;
    }
    static std::string last;
    // A sign-out's rebuild brings a new record: it gets its own watch.
    static QPointer<ChatWindow> watched;
    if (watched != &chat) {
        watched = &chat;
        new PopupWatch(*watched);
    }
    std::string line = test_status_line(chat);
    if (line == last) {
        return;
    }
    *stream << line << '\n' << std::flush;
    last = std::move(line);
}

}  // namespace mirvok::window
