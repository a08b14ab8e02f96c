// Images, files and voice clips fetched off the window's thread through the account's cache of
// original images, and the answer to a window that waits for a downloaded file.
//
// A fetch repeats until it posts or stops: it stops silently once its own queue or the event
// queue is closed (the voice fetch also once the window let go of the key). Nobody signed in
// gives "请先登录". A cached blob counts only when it sniffs as an image; otherwise the key is
// downloaded as a preview file. A download finished after the login slot came to hold another
// record (identity, not content) is dropped and the fetch starts again. Only the same-key policy
// stores, and only images: a downloaded non-image is answered, never stored. A failed store is
// reported ("cache") and does not change the answer. The cache is opened per fetch.
#pragma once

#include <string>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/vocabulary/jobs.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// Posts `MediaReady` (52) or `MediaFailed` (53).
void fetch_and_cache_media(LoginSlot& login, const std::string& key,
                           const MediaJob::CachePolicy& policy, EventSender& events,
                           const MediaJobReceiver& jobs);

// Never uses the cache; posts `VoiceReady` (54) only while the key still resolves.
void fetch_and_cache_voice_clip(LoginSlot& login, EventSender& events, const VoiceReceiver& clips,
                                const VoiceKey& key);

// Whether the waiting window took the answer.
bool reply_download(DownloadReply& reply, expected<Bytes, std::string> result);

}  // namespace mirvok::core
