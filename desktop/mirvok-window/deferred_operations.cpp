// Operations of the window that the event frame, the inputs and the observers call and whose
// behaviour belongs to other parts of the window (caches, media, the panes of the open
// conversation, toasts and QR sign-in). Until those parts exist they do nothing;
// `group_utility_window_open` answers false (no utility window exists yet); the pane queries
// answer that no such pane shows anything (no search is local-only, no located context is
// shown, no operation is pending); `group_speak_block` answers none (no speaking rule is
// known yet); `attachment_slot_busy` false (no attachments yet).
#include "mirvok-window/chat_window.hpp"

namespace mirvok::window {

void ChatWindow::preprocess_session_event(const core::WorkerEvent&) {}
void ChatWindow::on_media_file_ready(const core::WorkerEvent&) {}
void ChatWindow::apply_attachment_send_result(const core::WorkerEvent&) {}
void ChatWindow::on_file_download_finished(const std::string&, const Bytes*) {}
void ChatWindow::on_voice_player_loaded(const core::WorkerEvent::VoiceReady&) {}
std::optional<NewMessageNotice> ChatWindow::play_sound_for_incoming_message(
    const core::WorkerEvent&) {
    return std::nullopt;
}
void ChatWindow::queue_group_data_request(const ConversationKey&) {}
void ChatWindow::request_visible_media() {}
void ChatWindow::request_visible_timeline_follow_up() {}
void ChatWindow::schedule_group_data_sync(bool) {}
void ChatWindow::request_missing_profiles(std::span<const ConversationKey>) {}
void ChatWindow::mark_profiles_requested(std::span<const ConversationKey>) {}
void ChatWindow::next_profile_fetch() {}
void ChatWindow::apply_pending_toast_activation() {}
void ChatWindow::check_visible_red_packets() {}
void ChatWindow::close_screenshot_window() {}
void ChatWindow::close_all_utility_windows() {}
void ChatWindow::close_media_playback() {}
void ChatWindow::close_name_change_window() {}
void ChatWindow::apply_line_catalog_url_result(const core::WorkerEvent::LineCatalogDownloaded&) {}
void ChatWindow::apply_qr_login_status(const core::WorkerEvent::QrLoginStatus&) {}
void ChatWindow::reload_login_devices() {}
void ChatWindow::clear_media_cache() {}
void ChatWindow::resubmit_unconfirmed_drafts() {}
bool ChatWindow::group_utility_window_open() const {
    return false;
}
void ChatWindow::refresh_login_qr() {}
void ChatWindow::open_custom_line_dialog() {}
std::optional<std::string> ChatWindow::group_speak_block(const ConversationKey&) const {
    return std::nullopt;
}
void ChatWindow::open_message_context(const ConversationKey&, std::uint64_t, bool) {}
void ChatWindow::open_entry_detail(const ConversationKey&) {}
bool ChatWindow::attachment_slot_busy(const ConversationKey&) const {
    return false;
}
void ChatWindow::accept_dropped_files(const std::vector<std::string>&) {}
void ChatWindow::open_contact_card(const FriendCandidate&) {}
void ChatWindow::close_user_windows() {}
void ChatWindow::close_file_preview_and_viewer() {}
void ChatWindow::close_detail_panels() {}
void ChatWindow::cancel_pending_window_task() {}
void ChatWindow::reset_message_search() {}
void ChatWindow::reset_message_search_scope() {}
bool ChatWindow::message_search_local_only() const {
    return false;
}
void ChatWindow::clear_located_anchor() {}
void ChatWindow::close_located_context() {}
bool ChatWindow::located_context_shown() const {
    return false;
}
void ChatWindow::reset_conversation_panes() {}
void ChatWindow::reset_pinned_banner() {}
void ChatWindow::load_chat_background(const ConversationKey&) {}
bool ChatWindow::has_pending_operation(const ConversationKey&) const {
    return false;
}
void ChatWindow::clear_recalled_reply_targets(const std::vector<ChatMessage>&) {}
void ChatWindow::cancel_recalled_edit_targets(const std::vector<ChatMessage>&) {}
void ChatWindow::apply_history_cleared(const ConversationKey&, std::uint64_t) {}
void ChatWindow::forget_left_group(const ConversationKey&) {}
bool ChatWindow::return_to_conversation() {
    return false;
}
void ChatWindow::update_message_search_term(std::uint8_t) {}
void ChatWindow::open_personal_settings() {}
void ChatWindow::open_system_settings() {}
void ChatWindow::start_video_thumbnail(bool) {}

}  // namespace mirvok::window
