/*
 * Turns avatar events into cache entries and follow-up requests to the worker. An announcement
 * marks its key in `refresh_needed` and puts it at the front of the queue; draining the queue
 * submits requests while slots are free; a result stores its picture, frees the slot and drains
 * again. News about a key already in flight waits in `refresh_needed` until `end_request` queues
 * the key once more. The sets are public state shared with the scheduling passes, so a key's marks
 * must be dropped only once a request or result has really covered them.
 */
#include "mirvok-window/avatar/avatar_fetching.hpp"

#include <QImage>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "mirvok-window/image_decoding.hpp"

namespace mirvok::window {

using core::WorkerRequest;

std::string avatar_update_error_text() {
    return std::string(kAvatarUpdateErrorText);
}

std::optional<std::uint64_t> parse_avatar_version(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so the next step cannot wrap. At value 1844674407370955161
        // the digit 5 still fits and gives the 64-bit maximum, while 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t avatar_version_number(std::string_view text) {
    // An unreadable version counts as 0, so any announced version from 1 up is treated as newer
    // than it.
    return parse_avatar_version(text).value_or(0);
}

AvatarFetching::AvatarFetching(WindowServices& services, TimelineFeature& timeline)
    : services_(services), timeline_(timeline) {
    timeline_.visible_profiles_follow_up = [this] { fetch_visible_profiles(); };
}

AvatarFetching::~AvatarFetching() {
    // The callback captures `this`, so it must be gone before the object is; the timeline has to
    // outlive this object for the same reason.
    timeline_.visible_profiles_follow_up = nullptr;
}

bool AvatarFetching::closed(const ConversationKey& key) const {
    return key.kind == kGroupConversation &&
           services_.session_model().disbanded_groups.contains(key);
}

bool AvatarFetching::request_avatar(const ConversationKey& key, bool refresh) {
    if (media_cache_clearing || requests_in_flight.contains(key) || closed(key)) {
        return false;
    }
    core::RequestPtr request;
    // A wanted version wins over `refresh`, since only this request names the version that was
    // announced.
    if (const auto wanted = wanted_versions.find(key); wanted != wanted_versions.end()) {
        request = std::make_unique<WorkerRequest::RefreshAvatarNamed>(key, wanted->second);
    } else if (refresh) {
        request = std::make_unique<WorkerRequest::RefreshAvatar>(key);
    } else {
        std::optional<std::string> version;
        if (const auto cached = cache.find(key); cached != cache.end()) {
            version = cached->second.version;
        }
        request = std::make_unique<WorkerRequest::LoadAvatar>(key, std::move(version));
    }
    if (!services_.submit(std::move(request))) {
        return false;
    }
    // The marks go only after the worker took the request. A refused one keeps its wanted version
    // and stale mark, so the next try asks for the same thing.
    wanted_versions.erase(key);
    stale.erase(key);
    requests_in_flight.insert(key);
    return true;
}

void AvatarFetching::request_avatar_first(const ConversationKey& key) {
    if (media_cache_clearing || closed(key)) {
        return;
    }
    request_avatar(key, false);
    // The queued copy goes whether the request was taken, refused or already running; only a key
    // that is still not in flight is put back.
    std::erase(fetch_queue, key);
    if (!requests_in_flight.contains(key)) {
        fetch_queue.push_front(key);
    }
}

void AvatarFetching::start_avatar_fetches() {
    while (requests_in_flight.size() < kAvatarFetchesInFlight && !media_cache_clearing &&
           !fetch_queue.empty()) {
        ConversationKey key = std::move(fetch_queue.front());
        fetch_queue.pop_front();
        if (requests_in_flight.contains(key) || closed(key)) {
            continue;
        }
        if (!request_avatar(key, refresh_needed.contains(key))) {
            // Going on here would pick the same refused key again without end, hence the return.
            // Its `refresh_needed` mark is still set, so the later try remains a refresh.
            fetch_queue.push_front(std::move(key));
            return;
        }
        refresh_needed.erase(key);
    }
}

void AvatarFetching::prioritize_avatar_fetches(std::span<const ConversationKey> keys) {
    // Keys that are not waiting are ignored and repeats count once: queue a, b, c, d with keys d,
    // x, b, d becomes d, b, a, c.
    std::vector<ConversationKey> front;
    for (const ConversationKey& key : keys) {
        if (!requests_in_flight.contains(key) && std::ranges::find(front, key) == front.end() &&
            std::ranges::find(fetch_queue, key) != fetch_queue.end()) {
            front.push_back(key);
        }
    }
    for (const ConversationKey& key : front) {
        std::erase(fetch_queue, key);
    }
    fetch_queue.insert(fetch_queue.begin(), std::make_move_iterator(front.begin()),
                       std::make_move_iterator(front.end()));
}

void AvatarFetching::queue_first_and_start(const ConversationKey& key) {
    // `key` must not refer to an element of `fetch_queue`, because the erase comes before the
    // copy.
    std::erase(fetch_queue, key);
    fetch_queue.push_front(key);
    start_avatar_fetches();
}

void AvatarFetching::store(const ConversationKey& key, const std::string& version,
                           const Bytes& image) {
    // A picture refused by the limits or the decoder leaves the entry as it was.
    const EncodedImageRef accepted = decode_image_limited(image, kAvatarPixelBudget, false);
    if (!accepted) {
        return;
    }
    QImage picture = QImage::fromData(accepted->bytes());
    if (picture.isNull()) {
        return;
    }
    AvatarEntry& entry = cache[key];
    entry.version = version;
    entry.picture = std::move(picture);
}

void AvatarFetching::on(const E::AvatarChanged& event) {
    announce(event.subject, std::nullopt);
}

void AvatarFetching::on(const E::AvatarVersionChanged& event) {
    announce(event.subject, event.version);
}

void AvatarFetching::announce(const ConversationKey& key, std::optional<std::uint64_t> version) {
    if (closed(key) || !relevant(key)) {
        return;
    }
    // With "7" cached, an announced 7 or 5 is dropped and 9 is recorded; a following 8 is dropped
    // because 9 is already wanted. An announcement without a version skips these checks and always
    // asks for a refresh.
    if (version) {
        const auto cached = cache.find(key);
        if (cached != cache.end() && avatar_version_number(cached->second.version) >= *version) {
            return;
        }
        const auto wanted = wanted_versions.find(key);
        if (wanted != wanted_versions.end() && wanted->second >= *version) {
            return;
        }
        wanted_versions[key] = *version;
    }
    refresh_needed.insert(key);
    // A request in flight brings the key back to the front when it ends.
    if (!requests_in_flight.contains(key)) {
        queue_first_and_start(key);
    }
}

void AvatarFetching::on(const E::AvatarUpdated& event) {
    const ConversationKey& key = event.subject;
    if (closed(key)) {
        return;
    }
    if (event.avatar) {
        const std::optional<std::uint64_t> version = parse_avatar_version(event.avatar->version);
        // Only a result at least as new as the wanted version settles it. If 9 was announced
        // during the request and 8 arrives, both marks stay and `end_request` queues the key
        // again. This must run before `refresh_due` is computed, which reads the same mark.
        if (const auto wanted = wanted_versions.find(key);
            version && wanted != wanted_versions.end() && wanted->second <= *version) {
            wanted_versions.erase(wanted);
            refresh_needed.erase(key);
        }
        // A cached avatar whose refresh is still due is not replaced by an older result.
        const bool refresh_due =
            requests_in_flight.contains(key) && refresh_needed.contains(key) && cache.contains(key);
        // The result of an upload is stored even while the media cache is being cleared or a
        // refresh is due.
        if (uploads_pending.contains(key) || (!media_cache_clearing && !refresh_due)) {
            store(key, event.avatar->version, event.avatar->png);
        }
    }
    // Reached without a picture too, since the slot must be freed either way.
    end_request(key);
}

void AvatarFetching::on(const E::AvatarLoaded& event) {
    // Only fills a gap and never replaces an entry; it leaves the in-flight mark alone, so it
    // frees no slot.
    if (!closed(event.subject) && !media_cache_clearing && !cache.contains(event.subject)) {
        store(event.subject, event.version, event.image);
    }
}

void AvatarFetching::on(const E::AvatarMissing& event) {
    if (closed(event.subject)) {
        return;
    }
    // Has to be read before `end_request` erases the pending mark. A missing avatar that was not
    // being uploaded records no error.
    if (uploads_pending.contains(event.subject)) {
        upload_errors[event.subject] = event.text.value_or(avatar_update_error_text());
    }
    end_request(event.subject);
}

void AvatarFetching::end_request(const ConversationKey& key) {
    requests_in_flight.erase(key);
    uploads_pending.erase(key);
    if (refresh_needed.contains(key)) {
        queue_first_and_start(key);
    } else {
        start_avatar_fetches();
    }
}

// Drops the group's picture, marks and queue places together, so that no leftover mark can bring
// the key back into the queue. The freed slot is not refilled here but by the next drain.
void AvatarFetching::on(const E::GroupLeft& event) {
    const ConversationKey& key = event.group;
    cache.erase(key);
    requests_in_flight.erase(key);
    batch_requested.erase(key);
    uploads_pending.erase(key);
    upload_errors.erase(key);
    refresh_needed.erase(key);
    wanted_versions.erase(key);
    stale.erase(key);
    std::erase(fetch_queue, key);
}

}  // namespace mirvok::window
