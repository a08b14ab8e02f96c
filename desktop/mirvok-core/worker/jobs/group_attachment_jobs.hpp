// Jobs that do one thing each: check the groups that still have queued sends, upload an
// attachment, and remember a red packet the account claimed.
//
// - check_group_status: for each group with queued outbox items, in list order, asks for its
//   profile; a failed request skips the group. A disbanded group is recorded, its queued items
//   fail and its avatar goes, the real-time loop is told (waiting for room; a closed queue is
//   ignored) and `GroupLeft` goes out. A cache failure posts "无法检查待发群聊：<error>" and
//   ends the check with an empty result; groups handled before stay handled. It opens its own
//   cache and store and closes both before it returns.
// - send_attachment: a private client from the sign-in record; a tracked file that changed since
//   it was chosen fails with "所选文件内容已变化，请重新选择" as it is, any other failure of a
//   tracked file names the file.
// - record_claimed_red_packet: only a claim by the cache's own account counts; an existing row
//   is left as it is, and the packet goes out as claimed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mirvok-core/cache/database.hpp"
#include "mirvok-core/http/api_client.hpp"
#include "mirvok-core/media/attachment_upload.hpp"
#include "mirvok-core/records/wallet.hpp"
#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok-core/threads/queues.hpp"
#include "mirvok-core/vocabulary/jobs.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

inline constexpr std::string_view kGroupCheckFailedPrefix = "无法检查待发群聊：";
// The answer to a job that holds no upload request.
inline constexpr std::string_view kNotAnUploadText = "不是附件上传请求";

struct GroupStatusResult {
    std::vector<ConversationKey> left;  // groups the account has quit
    std::unordered_set<ConversationKey> usable;
    bool operator==(const GroupStatusResult&) const = default;
};

GroupStatusResult check_group_status(ApiClient& api, const AccountScope& cache_location,
                                     RealtimeSender& realtime, EventSender& events);

// Posts `OperationFailed` "read" for a failure, nothing otherwise.
void report_pending_group_check_error(const expected<void, std::string>& result,
                                      EventSender& events);

// `request` holds a request.
expected<UploadedAttachment, std::string> send_attachment(const SavedCredentials& credentials,
                                                          const UploadRequest& request);

void record_claimed_red_packet(cache::CacheDb* cache, std::string_view packet_id,
                               std::span<const RedPacketClaim> claims, EventSender& events);

}  // namespace mirvok::core
