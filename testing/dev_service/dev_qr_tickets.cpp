/*
 * Keeps each ticket in a map by uuid and moves it from Waiting through Scanned to Authed, until
 * redeem erases it. No timer runs: an idle ticket turns Expired when live() next looks at it. poll
 * finds a ticket by uuid, while scan, confirm and expire act on the one `newest_` names. Every
 * public method takes `lock_`, which is not recursive, so live() and newest() rely on the caller's
 * lock and must not take it.
 */
#include "testing/dev_service/dev_qr_tickets.hpp"

namespace mirvok::dev {

DevQrTickets::Ticket DevQrTickets::issue(const DevDevice& device) {
    const std::lock_guard guard(lock_);
    std::string uuid = "qr-" + random_hex(8);
    Entry entry;
    entry.qrcode = "mirvok-dev://login/" + uuid;
    entry.device = device;
    entry.touched = now_();
    // Copied out before the entry and the uuid are moved from below.
    Ticket ticket{uuid, entry.qrcode};
    tickets_.insert_or_assign(uuid, std::move(entry));
    newest_ = std::move(uuid);
    return ticket;
}

DevQrTickets::Entry* DevQrTickets::live(const std::string& uuid) {
    const auto found = tickets_.find(uuid);
    if (found == tickets_.end()) {
        return nullptr;
    }
    Entry& entry = found->second;
    // Idle time counts from the last touch, and poll touches too, so a ticket that is polled stays
    // alive. Touched at 0:00, it is live at 1:59 and expired at 2:00 exactly.
    if (entry.state != State::Expired && now_() - entry.touched >= kQrTicketIdle) {
        entry.state = State::Expired;
    }
    return &entry;
}

// Once the newest ticket is redeemed or expired this answers none; an older ticket is never
// promoted in its place.
DevQrTickets::Entry* DevQrTickets::newest() {
    Entry* entry = live(newest_);
    return entry != nullptr && entry->state != State::Expired ? entry : nullptr;
}

DevQrTickets::Status DevQrTickets::poll(const std::string& uuid) {
    const std::lock_guard guard(lock_);
    Entry* entry = live(uuid);
    if (entry == nullptr) {
        return {"expired", {}};
    }
    switch (entry->state) {
        case State::Waiting:
            entry->touched = now_();
            return {"waitScan", {}};
        case State::Scanned:
            entry->touched = now_();
            return {"scanned", {}};
        case State::Authed:
            entry->touched = now_();
            return {"authed", entry->auth_code};
        case State::Expired:
            break;
    }
    return {"expired", {}};
}

std::optional<std::string> DevQrTickets::scan() {
    const std::lock_guard guard(lock_);
    Entry* entry = newest();
    if (entry == nullptr || entry->state != State::Waiting) {
        return std::nullopt;
    }
    entry->state = State::Scanned;
    entry->touched = now_();
    return entry->qrcode;
}

std::optional<std::string> DevQrTickets::confirm(const std::string& uid) {
    const std::lock_guard guard(lock_);
    Entry* entry = newest();
    // A waiting ticket may be confirmed without a scan. A second confirm is refused, so a code
    // already handed out by poll is not replaced.
    if (entry == nullptr || entry->state == State::Authed) {
        return std::nullopt;
    }
    entry->state = State::Authed;
    entry->uid = uid;
    entry->auth_code = "auth-" + random_hex(16);
    entry->touched = now_();
    return entry->qrcode;
}

std::optional<std::string> DevQrTickets::expire() {
    const std::lock_guard guard(lock_);
    Entry* entry = newest();
    if (entry == nullptr) {
        return std::nullopt;
    }
    // The entry stays in the map, and an authed ticket can be expired too; its code then no longer
    // redeems.
    entry->state = State::Expired;
    return entry->qrcode;
}

std::optional<DevQrTickets::Redeemed> DevQrTickets::redeem(const std::string& auth_code) {
    const std::lock_guard guard(lock_);
    for (auto it = tickets_.begin(); it != tickets_.end(); ++it) {
        Entry& entry = it->second;
        // The walk does not pass through live(), so the idle limit is tested here again.
        if (entry.state == State::Authed && !auth_code.empty() && entry.auth_code == auth_code &&
            now_() - entry.touched < kQrTicketIdle) {
            Redeemed redeemed{entry.uid, entry.device};
            // `entry` refers into the map, so the result is copied before the erasure.
            tickets_.erase(it);
            return redeemed;
        }
    }
    return std::nullopt;
}

}  // namespace mirvok::dev
