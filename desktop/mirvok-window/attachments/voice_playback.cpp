/*
 * Plays one voice message at a time and publishes its state to the media feature through status_.
 * A click takes the clip from the cache or asks the worker for it; a background task turns the
 * bytes into a media page, the page opens a player, and a timer polls that player's events. Every
 * attempt has its own token, and later steps compare it with token_ before they touch the state,
 * so work left over from a dropped attempt has no effect. Failures end the attempt, mark the voice
 * as failed and set a status text.
 */
#include "mirvok-window/attachments/voice_playback.hpp"

#include <QTimer>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/playback/media_page.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

VoicePlaybackFeature::VoicePlaybackFeature(WindowServices& services, TimelineFeature& timeline,
                                           MediaFeature& media)
    : services_(services), timeline_(timeline), media_(media) {
    media_.voice_status = &status_;
    timeline_.voice_clicked = [this](const VoiceRef& voice) { load_voice_message(voice); };
}

VoicePlaybackFeature::~VoicePlaybackFeature() {
    media_.voice_status = nullptr;
    timeline_.voice_clicked = nullptr;
}

// Tokens are compared by pointer, not by the key they hold: two loads of the same voice have
// different tokens, so a late answer to the first does not pass for the second.
bool VoicePlaybackFeature::is_current(const VoiceToken& token) const {
    return status_.current && token_ && token_ == token;
}

// Clearing the token is what voids the steps still under way. The failed mark is left alone, so
// callers can set it before the drop.
void VoicePlaybackFeature::drop_playback() {
    status_.current.reset();
    token_.reset();
    player_.reset();
    loading_ = false;
}

// Requires a current playback, which the callers establish with is_current. The voice and the
// token are read before drop_playback clears them, and the cached clip is forgotten so that the
// next click fetches it again.
void VoicePlaybackFeature::voice_failure(std::string text) {
    status_.failed = status_.current->voice;
    media_.cache.forget_voice_clip(*token_);
    drop_playback();
    services_.bookkeeping().set_status_text(std::move(text));
    services_.request_render();
}

void VoicePlaybackFeature::close_voice_playback() {
    if (status_.current) {
        drop_playback();
        services_.request_render();
    }
}

// A click on the playing voice toggles pause, a click on the same voice before it has started
// cancels it, and a click on another voice replaces it.
void VoicePlaybackFeature::load_voice_message(const VoiceRef& voice) {
    status_.failed.reset();
    if (status_.current) {
        VoiceShown& current = *status_.current;
        if (current.voice == voice && current.started && player_) {
            const bool paused = !current.paused;
            // The shown state changes only if the player accepts; otherwise its error text is
            // shown and the button stays as it was.
            if (auto done = player_->set_paused(paused)) {
                current.paused = paused;
            } else {
                services_.bookkeeping().set_status_text(std::move(done.error()));
            }
            services_.request_render();
            return;
        }
        // Compared before the drop, because current refers into the state that drop_playback
        // clears.
        const bool same = current.voice == voice;
        drop_playback();
        if (same) {
            services_.request_render();
            return;
        }
    }
    const MediaCache::VoiceClip* clip = media_.cache.voice_clip(voice.media_key);
    // Holding a share of the bytes keeps them valid whatever happens to the cache entry
    // afterwards.
    SharedBytes cached = clip ? clip->bytes : nullptr;
    auto token = std::make_shared<const std::string>(voice.media_key);
    if (!cached) {
        // The request gets only a weak token. A refusal returns before the preview or the media
        // player is touched, so both stay as they are.
        if (!services_.submit(std::make_unique<core::WorkerRequest::LoadVoice>(
                std::weak_ptr<const std::string>(token)))) {
            status_.failed = voice;
            services_.bookkeeping().set_status_text(std::string(kVoiceRequestRefusedText));
            services_.request_render();
            return;
        }
        services_.bookkeeping().set_status_text({});
    }
    // A video still waiting for its bytes and a preview that is playing give way to the voice.
    // Images, failed videos and loaded videos without a playback token stay.
    if (const std::optional<FilePreview>& preview = media_.file_preview;
        preview && ((preview->content_type == kVideoContentType && !preview->download_failed &&
                     !preview->content) ||
                    preview->playback_token)) {
        media_.file_preview.reset();
    }
    if (close_media_player) {
        close_media_player();
    }
    // The state and the token must be set before the player task starts, since its callback drops
    // everything that is not current.
    status_.current = VoiceShown{voice, false, false, 0};
    token_ = token;
    loading_ = !cached;
    if (cached) {
        start_voice_player_task(token, std::move(cached));
    }
    // The limit covers the whole way to the player's start, for cached clips too. The weak token
    // lets the timer outlast the attempt without keeping it alive.
    QTimer::singleShot(
        load_timeout, &tasks_,
        [this, weak = std::weak_ptr<const std::string>(token)] { expire_voice_load(weak); });
    services_.request_render();
}

Route VoicePlaybackFeature::on(const E::VoiceReady& event) {
    // The loading flag turns away a second answer for the same token, which would otherwise start
    // another player.
    if (!is_current(event.key) || !loading_) {
        return Route::Done;
    }
    if (!event.clip) {
        voice_failure(std::string(kVoiceLoadFailedText));
        return Route::Done;
    }
    loading_ = false;
    start_voice_player_task(token_, std::make_shared<const Bytes>(*event.clip));
    services_.request_render();
    return Route::Done;
}

void VoicePlaybackFeature::on(const E::HistoryCleared& event) {
    // This is a copy, empty when nothing plays or the voice has no message. With cleared_through =
    // 12, a voice at sequence 12 stops and one at 13 plays on.
    const std::optional<PreviewedMessage>& message =
        status_.current ? status_.current->voice.message : std::nullopt;
    if (message && message->conversation == event.conversation &&
        message->seq <= event.cleared_through) {
        close_voice_playback();
    }
}

void VoicePlaybackFeature::start_voice_player_task(const VoiceToken& token, SharedBytes bytes) {
    run_window_task(
        tasks_, [bytes] { return prepare_media_page(kVoiceContentType, bytes, MediaStart{}); },
        [this, token, bytes](expected<MediaPage, std::string_view> page) {
            auto [sender, receiver] = core::make_channel<VoicePlayerEvent>(kVoiceEventCapacity);
            // The waveform is copied out before the page is moved into the player; it is cached
            // with the clip once playback starts.
            const std::optional<VoiceWaveform> peaks =
                page ? page->waveform : std::optional<VoiceWaveform>();
            if (open_voice_player_page(token, std::move(page), std::move(sender))) {
                follow_player(token, std::move(receiver), bytes, peaks);
            }
        });
}

bool VoicePlaybackFeature::open_voice_player_page(const VoiceToken& token,
                                                  expected<MediaPage, std::string_view> page,
                                                  core::Sender<VoicePlayerEvent> events) {
    // This check comes first because voice_failure reads the current voice and token, and because
    // a stale page must not fail a newer attempt.
    if (!is_current(token)) {
        return false;
    }
    if (!page) {
        voice_failure(std::string(page.error()));
        return false;
    }
    if (!open_player) {
        voice_failure(std::string(kVoicePlayFailedText));
        return false;
    }
    auto player = open_player(std::move(*page), std::move(events));
    if (!player) {
        voice_failure(std::move(player.error()));
        return false;
    }
    player_ = std::move(*player);
    services_.request_render();
    return true;
}

void VoicePlaybackFeature::follow_player(const VoiceToken& token,
                                         core::Receiver<VoicePlayerEvent> events, SharedBytes bytes,
                                         std::optional<VoiceWaveform> peaks) {
    // The page's messages reach the channel on the UI thread, so it is read here on a timer.
    auto* timer = new QTimer(&tasks_);
    timer->setInterval(event_poll);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, timer, token, events = std::move(events), bytes, peaks]() mutable {
                         // Each tick drains everything queued; an empty channel simply waits for
                         // the next tick.
                         while (true) {
                             auto event = events.try_receive();
                             if (!event) {
                                 // A channel that closes without a final event counts as a
                                 // failure, not as a normal end.
                                 if (event.error() == core::ReceiveError::Ended) {
                                     finish_voice_playback(token, false);
                                     timer->deleteLater();
                                 }
                                 return;
                             }
                             if (event->kind == VoicePlayerEventKind::Ended ||
                                 event->kind == VoicePlayerEventKind::Error) {
                                 finish_voice_playback(token,
                                                       event->kind == VoicePlayerEventKind::Ended);
                                 // The deletion is deferred because this handler is running inside
                                 // the timer's own signal.
                                 timer->deleteLater();
                                 return;
                             }
                             if (!is_current(token)) {
                                 timer->deleteLater();
                                 return;
                             }
                             apply_voice_player_event(token, *event, bytes, peaks);
                         }
                     });
    timer->start();
}

void VoicePlaybackFeature::apply_voice_player_event(const VoiceToken& token, VoicePlayerEvent event,
                                                    const SharedBytes& bytes,
                                                    const std::optional<VoiceWaveform>& peaks) {
    if (!is_current(token)) {
        return;
    }
    if (event.kind == VoicePlayerEventKind::Started) {
        status_.current->started = true;
        // The clip is cached only once the player reports a start, so bytes that never played are
        // not kept by this path.
        media_.cache.remember_voice_clip(*token, bytes, peaks);
    } else if (event.kind == VoicePlayerEventKind::Progress) {
        // The step is capped at the number of bars, so a larger value from the player fills them
        // all and no more.
        status_.current->progress = std::min<std::uint8_t>(event.step, kVoiceBars);
    }
    services_.request_render();
}

void VoicePlaybackFeature::finish_voice_playback(const VoiceToken& token, bool ended) {
    if (!is_current(token)) {
        return;
    }
    // A normal end leaves no failed mark and keeps the cached clip, so a replay needs no new
    // request.
    if (ended) {
        drop_playback();
        services_.request_render();
        return;
    }
    voice_failure(std::string(kVoicePlayFailedText));
}

void VoicePlaybackFeature::expire_voice_load(const std::weak_ptr<const std::string>& token) {
    const VoiceToken held = token.lock();
    // Once the voice has started the limit no longer applies, so a long clip is not cut off.
    if (!held || !is_current(held) || status_.current->started) {
        return;
    }
    // Unlike voice_failure, a timeout leaves the cache untouched, and a clip held there can be
    // tried again.
    status_.failed = status_.current->voice;
    drop_playback();
    services_.bookkeeping().set_status_text(std::string(kVoiceTimedOutText));
    services_.request_render();
}

}  // namespace mirvok::window
