// The development service's QR sign-in tickets. A ticket is issued with a uuid and its QR text
// for the device that asked; polled, it answers its state: "waitScan", "scanned", "authed" with a
// one-time auth code, or "expired" (also an unknown uuid, and a ticket nobody polled, scanned or
// confirmed for 2 minutes). The development control scans, confirms for an account or expires
// the newest ticket and answers its QR text. An auth code signs in once: redeeming it answers
// the confirming account and the device of the ticket, and forgets the ticket.
//
// Thread-safe: the service's connections call it from their own threads. The clock is the
// caller's, so tests can pass the 2 minutes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "testing/dev_service/dev_world.hpp"

namespace mirvok::dev {

inline constexpr std::chrono::minutes kQrTicketIdle{2};

class DevQrTickets {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit DevQrTickets(Clock now = [] { return std::chrono::steady_clock::now(); })
        : now_(std::move(now)) {}

    struct Ticket {
        std::string uuid;
        std::string qrcode;
    };
    struct Status {
        std::string status;
        std::string auth_code;  // "authed" only
    };
    struct Redeemed {
        std::string uid;
        DevDevice device;
    };

    Ticket issue(const DevDevice& device);
    Status poll(const std::string& uuid);
    // The newest ticket's QR text, none when there is none or it expired.
    std::optional<std::string> scan();
    std::optional<std::string> confirm(const std::string& uid);
    std::optional<std::string> expire();
    std::optional<Redeemed> redeem(const std::string& auth_code);

  private:
    enum class State : std::uint8_t { Waiting, Scanned, Authed, Expired };
    struct Entry {
        std::string qrcode;
        DevDevice device;
        State state = State::Waiting;
        std::string uid;
        std::string auth_code;
        std::chrono::steady_clock::time_point touched;
    };
    // Under the lock: the entry, expired once idle too long; none for an unknown uuid.
    Entry* live(const std::string& uuid);
    // Under the lock: the newest ticket while it is not expired.
    Entry* newest();

    Clock now_;
    std::mutex lock_;
    std::map<std::string, Entry> tickets_;
    std::string newest_;
};

}  // namespace mirvok::dev
