// The items of the worker's job queues and the state its threads share.
//
// Jobs are owned values that move through their queue to the one thread that serves them:
// `LocalJob` (local history thread), `MediaJob` (media threads), `AvatarJob` (avatar download
// thread), `QrPollJob` (QR poll threads) and `AttachmentJob` (attachment thread). The small ones
// are variants of structs in the system's order.
//
// Shared state lives in `Guarded` slots, each with its own lock, held only for one read,
// replacement or clear (the exit draft save holds the account scope slot for the whole save).
// No operation holds two slot locks at once. Slots are shared by reference counting.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "mirvok-core/saved_sign_in/saved_credentials.hpp"
#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::core {

// A value behind its own lock; `with` runs a function on it while the lock is held.
template <class T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

  private:
    std::mutex mutex_;
    T value_;
};

// Under which identity an account's cache rows and store are filed: the server text and the
// user id.
struct AccountScope {
    std::string server;
    std::string account;
    bool operator==(const AccountScope&) const = default;
};

// Who is signed in, for the threads that fetch media: the API base URL, the token and the
// account scope when the account cache opened. Shared and compared by identity.
struct LoginSession {
    std::string endpoint;
    std::string token;
    std::optional<AccountScope> scope;
};
// Names the record, never the token.
void PrintTo(const LoginSession& session, std::ostream* os);

using LoginSessionRef = std::shared_ptr<const LoginSession>;
using LoginSlot = Guarded<LoginSessionRef>;

struct AccountScopeState {
    std::optional<AccountScope> scope;
    bool drafts_saved_for_exit = false;  // every draft was saved at exit: later saves do nothing
};
using AccountScopeSlot = Guarded<AccountScopeState>;

using InFlightAttachments = Guarded<std::unordered_set<std::uint64_t>>;
bool is_in_flight(InFlightAttachments& in_flight, std::uint64_t id);
// Takes `id` out of the set: false when it was not there (the attachment was cancelled).
bool take_in_flight(InFlightAttachments& in_flight, std::uint64_t id);

// Set by the threads started at sign-in when the service rejected the session.
using SessionStopFlag = std::shared_ptr<std::atomic<bool>>;

// The current credentials of the signed-in account; a thread rebuilds its client when the slot
// holds another reference.
using SharedSignInSlot = Guarded<std::shared_ptr<const SavedCredentials>>;

// The read-receipt setting of each person conversation, filled by the main dispatch loop.
using ReadReceiptSettings = Guarded<std::unordered_map<ConversationKey, bool>>;

struct LocalJob {
    struct OpenCache {
        AccountScope scope;
        std::string db_path;
    };
    struct LoadHistory {
        ConversationKey conversation;
    };
    struct LoadOlderHistory {
        ConversationKey conversation;
        std::uint64_t before_seq = 0;
        std::optional<std::uint64_t> local_bound;
    };
    struct SearchLocalMessages {
        std::string keyword;
        std::optional<ConversationKey> conversation;
        std::uint32_t page = 0;
    };
    struct LocateMessageLocally {
        ConversationKey conversation;
        std::uint64_t message_seq = 0;
    };

    using Variant = std::variant<OpenCache, LoadHistory, LoadOlderHistory, SearchLocalMessages,
                                 LocateMessageLocally>;
    Variant value;
};

struct MediaJob {
    // How a fetch uses the account's cache of original images.
    struct NoCache {};  // neither looks up nor stores
    struct SameKey {};  // looks the fetched key up and stores a fresh image under it
    struct LookupKey {  // looks this key up and never stores
        std::string key;
    };
    using CachePolicy = std::variant<NoCache, SameKey, LookupKey>;

    struct Fetch {
        std::string key;  // downloaded, and named in the answer
        CachePolicy policy;
    };
    struct Download {
        std::string file_key;
        DownloadReply reply;
        LoginSessionRef session;  // who was signed in when the request came
    };
    struct ClearCache {};
    struct Discard {
        std::string key;
    };

    using Variant = std::variant<Fetch, Download, ClearCache, Discard>;
    Variant value;
};

struct AvatarJob {
    ConversationKey subject;
    std::optional<std::string> known_version;     // what the window or the cache holds
    std::optional<std::string> download_version;  // a version to download directly
};

struct QrPollJob {
    std::string line_url;
    std::string qr_token;
    bool known_scanned = false;
    std::uint64_t generation = 0;
};

// An upload request (101 to 104) held by its kind. The main loop's handlers build it and the
// attachment thread takes it apart with `std::visit`, one overload per kind, so an upload kind
// added here and not served there fails to build.
using UploadRequest = std::variant<
    std::unique_ptr<WorkerRequest::SendFile>, std::unique_ptr<WorkerRequest::SendTrackedFile>,
    std::unique_ptr<WorkerRequest::SendImage>, std::unique_ptr<WorkerRequest::SendTrackedImage>>;

// The request as its base; null when none is held (a default job).
const WorkerRequest* request_of(const UploadRequest& request);

// One upload: its request with what the upload needs.
struct AttachmentJob {
    bool tracked = false;
    std::uint64_t attachment_id = 0;  // meaningful when tracked
    UploadRequest request;
    std::shared_ptr<SharedSignInSlot> sign_in;  // of the account signed in when the job was made
};

// The voice slot's item: the window's media key, which it may let go of before the clip loads.
using VoiceKey = std::weak_ptr<const std::string>;

}  // namespace mirvok::core
