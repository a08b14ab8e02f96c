// The two media threads and the voice thread: media fetched, downloaded, cleared and discarded
// off the window's thread, each thread on a queue of its own, so a long download on one never
// delays the other.
//
// - A thread ends once its queue has no sender left or the event queue was closed; the job taken
//   then is dropped.
// - A download whose waiter is gone is dropped before any traffic. It runs only while the login
//   slot holds the very `LoginSession` of its request, before and after the transfer; otherwise
//   it answers "登录状态已变化，请重试", even after a successful transfer.
// - Clearing the cache needs a signed-in account with a cache scope ("原图缓存不可用" otherwise)
//   and answers `MediaCacheCleared`; a discard while signed out does nothing, a failed one posts
//   `OperationFailed` "cache". Each opens and closes its own cache connection.
// - The voice thread loads only clips whose key the window still holds.
#pragma once

#include <string_view>

#include "mirvok-core/vocabulary/jobs.hpp"

namespace mirvok::core {

struct MediaWorkerStart;
struct VoiceWorkerStart;

inline constexpr std::string_view kLoginChangedText = "登录状态已变化，请重试";
inline constexpr std::string_view kOriginalImageCacheUnavailableText = "原图缓存不可用";

// Whether the slot holds this very record (identity, not equal contents).
bool login_slot_holds(LoginSlot& login, const LoginSessionRef& session);

void run_media_worker(MediaWorkerStart start);
void run_voice_worker(VoiceWorkerStart start);

}  // namespace mirvok::core
