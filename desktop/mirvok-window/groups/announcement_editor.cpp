// The announcement editor's operations (opening it for the sidebar's group, saving, closing) and
// its view.
#include "mirvok-window/groups/announcement_editor.hpp"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include <memory>
#include <string>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/escape_to_workspace.hpp"
#include "mirvok-window/groups/group_sidebar_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

// Does nothing unless a group is shown that the user manages. An editor that is already open is
// left alone, so its typed text is not replaced.
void GroupSidebarFeature::open_group_announcement_editor() {
    const std::optional<ConversationKey> group = shown_group();
    std::optional<AnnouncementEditorSlot>& editor = workspace_.overlays.announcement_editor;
    if (!group || !manages(*group) || editor) {
        return;
    }
    // Just the presence of a value counts here: without one the editor stays shut. The text to
    // edit is taken from the group state below.
    const std::optional<std::string> notice = notice_of(*group);
    if (!notice) {
        return;
    }
    auto input = std::make_unique<QPlainTextEdit>();
    input->setObjectName(QStringLiteral("group-announcement-input"));
    input->setPlaceholderText(QStringLiteral("输入群公告"));
    // The stored notice as it is: saving it unchanged then posts nothing.
    input->setPlainText(qtext(services_.session_model().group_states.at(*group).notice));
    // From here on the slot owns the text box; the view merely borrows it while its panel is up.
    editor.emplace(AnnouncementEditorSlot{*group, false, std::nullopt, std::move(input)});
    services_.request_render();
}

// The group and the right to manage it are tested again because either may have changed since the
// editor was opened. The `saving` test stops a second request while one is on its way.
void GroupSidebarFeature::save_group_announcement() {
    std::optional<AnnouncementEditorSlot>& editor = workspace_.overlays.announcement_editor;
    const session::SessionModel& session = services_.session_model();
    if (!editor || editor->saving || !session.is_open(editor->group) || !manages(editor->group)) {
        return;
    }
    const std::string typed = editor->input->toPlainText().toStdString();
    const std::string text(utf8::trim(typed));
    // The limit applies to the trimmed text and counts characters, not bytes, so a Chinese
    // character does not count as three. Exactly `kNoticeMaxChars` passes; one more keeps the
    // editor open with the error.
    if (utf8::count(text) > kNoticeMaxChars) {
        editor->error = std::string(kNoticeTooLongText);
        services_.request_render();
        return;
    }
    const auto stored = session.group_states.find(editor->group);
    // Nothing to change, so the editor closes without a request. A group without stored state
    // skips this and is posted.
    if (stored != session.group_states.end() && stored->second.notice == text) {
        editor.reset();
        services_.request_render();
        return;
    }
    // True means that the request was queued, not that the notice was saved, so the editor stays
    // open and locked. If the queue refuses it, `saving` remains false and the typed text is kept
    // for another try.
    editor->saving = services_.post_command(
        std::make_unique<core::WorkerRequest::UpdateGroupNotice>(editor->group, text));
    editor->error = editor->saving ? std::nullopt : std::optional(std::string(kQueueBusyRetryText));
    services_.request_render();
}

bool GroupSidebarFeature::close_group_announcement_editor() {
    const bool closed = workspace_.close_announcement_editor();
    services_.request_render();
    return closed;
}

// Escape follows the workspace's common rule for overlays instead of closing this editor directly.
bool GroupSidebarFeature::escape_in_editor() {
    return workspace_.close_overlay_on_escape();
}

namespace {

using components::Button;
using components::ButtonLook;

}  // namespace

AnnouncementEditorView::AnnouncementEditorView(GroupSidebarFeature& sidebar, OverlaySlots& overlays,
                                               QWidget& anchor)
    : QObject(&anchor), sidebar_(sidebar), overlays_(overlays), anchor_(anchor) {}

AnnouncementEditorView::~AnnouncementEditorView() {
    close_view();
}

// Deleting a Qt widget deletes its children, and the slot's `unique_ptr` would then delete the
// text box a second time; detaching it first prevents that. Calling this with no view up is
// harmless, as deleting a null pointer does nothing.
void AnnouncementEditorView::close_view() {
    // The text box belongs to the slot: taken out before the panel goes, if the slot still has it.
    if (input_) {
        input_->hide();
        input_->setParent(nullptr);
    }
    delete backdrop_.data();
    input_ = nullptr;
    error_ = nullptr;
    save_ = close_ = nullptr;
}

// Brings the panel in line with the slot: no slot means no panel, a different text box means a new
// panel, and otherwise the existing widgets are updated in place, which keeps cursor and focus.
void AnnouncementEditorView::sync() {
    std::optional<AnnouncementEditorSlot>& editor = overlays_.announcement_editor;
    if (!editor || !editor->input) {
        close_view();
        return;
    }
    // An editor opened anew has a text box of its own.
    if (!backdrop_ || input_ != editor->input.get()) {
        close_view();
        build(*anchor_.window(), *editor->input);
    }
    error_->setVisible(editor->error.has_value());
    error_->set_text(editor->error ? qtext(*editor->error) : QString());
    save_->set_label(editor->saving ? QStringLiteral("正在保存…") : QStringLiteral("保存"));
    // Everything is locked during a save, so the text on screen stays the one that was sent and
    // the editor cannot be closed from its button.
    save_->setEnabled(!editor->saving);
    close_->setEnabled(!editor->saving);
    input_->setEnabled(!editor->saving);
    // Delivers the pending layout request now instead of on the next turn of the event loop, so
    // the panel already fits the shown or hidden error line when `sync` returns.
    QCoreApplication::sendPostedEvents(backdrop_->panel(), QEvent::LayoutRequest);
}

void AnnouncementEditorView::build(QWidget& host, QPlainTextEdit& input) {
    auto* panel = components::floating_panel(kAnnouncementEditorWidth);
    panel->setObjectName(QStringLiteral("group-announcement-editor"));
    components::Box* title = components::popup_title_bar(QStringLiteral("编辑群公告"), panel);
    close_ = components::close_icon_button(QStringLiteral("close-group-announcement"),
                                           QStringLiteral("关闭"), title);
    // The buttons just call the feature; the panel is taken down by `sync` once the slot is empty.
    QObject::connect(close_, &Button::clicked, this,
                     [this] { sidebar_.close_group_announcement_editor(); });
    title->add(close_);
    panel->add_block(title);

    input_ = &input;
    input.setFixedHeight(kAnnouncementInputHeight);
    panel->add(&input);
    error_ = new components::TextBlock({}, components::kBodyText, panel);
    error_->setObjectName(QStringLiteral("group-announcement-error"));
    panel->add(error_);

    components::Box* footer = components::action_footer(panel);
    save_ = new Button(ButtonLook::Emphasised, footer);
    save_->setObjectName(QStringLiteral("save-group-announcement"));
    QObject::connect(save_, &Button::clicked, this, [this] { sidebar_.save_group_announcement(); });
    footer->add(save_);
    panel->add_block(footer);

    backdrop_ = components::popup_backdrop(&host, panel);
    new EscapeToWorkspace(host, *backdrop_, [this] { return sidebar_.escape_in_editor(); });
    // Qt hides a widget when its parent changes, so the box is shown explicitly once it sits in
    // the panel. Focus follows, so that typing can start at once.
    input.show();
    input.setFocus(Qt::OtherFocusReason);
}

}  // namespace mirvok::window
