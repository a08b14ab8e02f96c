// The local history thread: history pages, local searches and located messages answered from
// the account's cache database, before the service is asked.
//
// - The thread owns at most one cache connection, opened by `LocalJob::OpenCache` on an existing
//   file only (never created, never read as a URI) with a 2-second busy time-out. Each such job
//   closes the old connection first; a failed opening leaves the thread without a cache, silently.
//   The account store its pages read stays open for the thread's life (`KeptAccountStore`).
// - A page the cache cannot serve goes to the main queue without waiting; a refused forward is
//   answered with a failure text and not retried.
// - Without a cache a search answers "本地缓存不可用" under "local_message_search" and a locate
//   answers it inside `MessageLocatedLocally`.
// - A job taken once no sender is left is dropped and the thread ends. Refused events are dropped.
#pragma once

#include <chrono>
#include <string_view>

namespace mirvok::core {

struct LocalHistoryStart;

inline constexpr std::chrono::milliseconds kLocalCacheBusyTimeout{2000};
inline constexpr std::string_view kHistoryForwardRefusedText = "暂时无法加载消息，请重试";
inline constexpr std::string_view kOlderHistoryForwardRefusedText = "暂时无法加载更早消息，请重试";

void run_local_history(LocalHistoryStart start);

}  // namespace mirvok::core
