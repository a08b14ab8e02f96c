// The announcement editor's operations: opening it for the sidebar's group, saving, closing.
#include <QPlainTextEdit>

#include <memory>
#include <string>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/groups/group_sidebar_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

void GroupSidebarFeature::open_group_announcement_editor() {
    const std::optional<ConversationKey> group = shown_group();
    std::optional<AnnouncementEditorSlot>& editor = workspace_.overlays.announcement_editor;
    if (!group || !manages(*group) || editor) {
        return;
    }
    const std::optional<std::string> notice = notice_of(*group);
    if (!notice) {
        return;
    }
    auto input = std::make_unique<QPlainTextEdit>();
    input->setObjectName(QStringLiteral("group-announcement-input"));
    input->setPlaceholderText(QStringLiteral("输入群公告"));
    // The stored notice as it is: saving it unchanged then posts nothing.
    input->setPlainText(qtext(services_.session_model().group_states.at(*group).notice));
    editor.emplace(AnnouncementEditorSlot{*group, false, std::nullopt, std::move(input)});
    services_.request_render();
}

void GroupSidebarFeature::save_group_announcement() {
    std::optional<AnnouncementEditorSlot>& editor = workspace_.overlays.announcement_editor;
    const session::SessionModel& session = services_.session_model();
    if (!editor || editor->saving || !session.is_open(editor->group) || !manages(editor->group)) {
        return;
    }
    const std::string typed = editor->input->toPlainText().toStdString();
    const std::string text(utf8::trim(typed));
    if (utf8::count(text) > kNoticeMaxChars) {
        editor->error = std::string(kNoticeTooLongText);
        services_.request_render();
        return;
    }
    const auto stored = session.group_states.find(editor->group);
    if (stored != session.group_states.end() && stored->second.notice == text) {
        editor.reset();
        services_.request_render();
        return;
    }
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

bool GroupSidebarFeature::escape_in_editor() {
    return workspace_.close_overlay_on_escape();
}

}  // namespace mirvok::window
