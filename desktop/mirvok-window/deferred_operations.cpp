// Operations of the window that the event frame, the inputs and the observers call and whose
// behaviour belongs to other parts of the window (caches, media, timeline, read marking,
// conversation opening, toasts, QR sign-in and composer). Until those parts exist they do nothing;
// `timeline_at_bottom` answers true (no timeline is shown yet, so nothing is scrolled away);
// `group_utility_window_open` answers false (no utility window exists yet).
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
void ChatWindow::scroll_timeline_to_end() {}
bool ChatWindow::timeline_at_bottom() const { return true; }
void ChatWindow::queue_group_data_request(const ConversationKey&) {}
void ChatWindow::request_visible_media() {}
void ChatWindow::request_visible_timeline_follow_up() {}
void ChatWindow::schedule_group_data_sync(bool) {}
void ChatWindow::next_profile_fetch() {}
void ChatWindow::send_read_receipts() {}
void ChatWindow::reload_open_history() {}
void ChatWindow::open_first_unread_conversation() {}
void ChatWindow::activate_conversation(const ConversationKey&, std::optional<std::uint64_t>) {}
void ChatWindow::apply_pending_toast_activation() {}
void ChatWindow::submit_composer() {}
void ChatWindow::schedule_draft_save() {}
void ChatWindow::save_composer_draft() {}
void ChatWindow::retry_sync_entries() {}
void ChatWindow::check_visible_red_packets() {}
void ChatWindow::close_screenshot_window() {}
void ChatWindow::close_all_utility_windows() {}
void ChatWindow::close_media_playback() {}
void ChatWindow::close_name_change_window() {}
void ChatWindow::apply_line_catalog_url_result(const core::WorkerEvent::LineCatalogDownloaded&) {}
void ChatWindow::apply_qr_login_status(const core::WorkerEvent::QrLoginStatus&) {}
void ChatWindow::reload_login_devices() {}
void ChatWindow::post_sync_entries() {}
void ChatWindow::clear_media_cache() {}
void ChatWindow::resubmit_unconfirmed_drafts() {}
bool ChatWindow::group_utility_window_open() const { return false; }
void ChatWindow::refresh_login_qr() {}
void ChatWindow::open_custom_line_dialog() {}

}  // namespace mirvok::window
