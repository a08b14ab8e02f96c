// The two avatar threads started at sign-in, joined by the 16-slot avatar job queue.
//
// `run_avatar_cache_worker` answers avatar requests (57 to 60) from the account's cache at once
// and hands single avatars on as jobs: a load that names a version goes on as it is, one without
// first shows the cached avatar (`AvatarLoaded`) and carries the cached version; a list load
// shows at most the first 24 cached avatars and never downloads; a named refresh downloads that
// version directly. A job the queue refuses answers `AvatarMissing` at once. Once the session
// stop flag is set every request is drained and dropped.
//
// `run_avatar_download_worker` asks the service for each job's avatar with a client of its own,
// rebuilt when the sign-in slot holds another credentials reference. It compares the slot with
// the credentials it fetched with, stores the avatar in its cache and posts the result while
// holding the slot's lock, so nothing fetched with replaced credentials is ever posted: the job
// runs again with the new ones. Failures answer `AvatarMissing` without a text; a failed cache
// write is ignored. A 401 sets the stop flag, posts request 36 on the main queue and posts no
// avatar event. Both threads end once the avatar request queue has ended.
#pragma once

#include "mirvok-core/threads/threads.hpp"

namespace mirvok::core {

inline constexpr std::size_t kAvatarListLoadLimit = 24;

void run_avatar_cache_worker(AvatarCacheStart start);
void run_avatar_download_worker(AvatarDownloadStart start);

}  // namespace mirvok::core
