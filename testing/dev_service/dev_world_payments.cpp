// The world's wallets and red packets.
#include <ctime>
#include <random>

#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {
namespace {

// Gives each payment refusal in these methods the same code, 400, so only the message tells one
// from another.
std::unexpected<Refusal> refused(const char* message) {
    return std::unexpected(Refusal{400, message});
}

// Hundredths as decimal text: 1234 is "12.34".
std::string amount_text(std::uint64_t hundredths) {
    // The two-digit padding keeps small remainders right: 5 becomes "0.05", not "0.5". The largest
    // 64-bit value needs 21 characters, so 32 bytes are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu",
                  static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

// RFC 3339 in UTC, or the same wall time without a zone.
std::string time_text(std::int64_t seconds, bool naive = false) {
    char text[32];
    const std::time_t at = seconds;
    std::tm parts{};
    gmtime_r(&at, &parts);
    std::strftime(text, sizeof text, naive ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Returns a pointer into the fixed table, or null for an unknown id. send_red_packet uses the null
// to turn down a currency, and balance uses it to fall back to 0.
const DevCurrency* find_currency(const std::string& id) {
    for (const DevCurrency& currency : kDevCurrencies) {
        if (id == currency.id) {
            return &currency;
        }
    }
    return nullptr;
}

// An id that is not in the table still gives an object, with only its "id", so a packet in such a
// currency can be shown.
Json currency_json(const std::string& id) {
    const DevCurrency* currency = find_currency(id);
    return currency == nullptr
               ? Json{{"id", id}}
               : Json{{"id", currency->id}, {"symbol", currency->symbol}, {"name", currency->name}};
}

}  // namespace

// Fills balances_ and red_packets_ from the store. The order of the four reads matters, as later
// rows replace or extend what earlier ones put in the maps.
void DevWorld::load_payments() {
    // A world kept from before it had several currencies holds its yuan wallets in `wallets`.
    store_.each("SELECT uid, balance FROM wallets", {}, [&](const StoreRow& row) {
        balances_[{row.text(0), kCurrencyId}] = static_cast<std::uint64_t>(row.integer(1));
    });
    // Read after the old table, so where both hold a yuan balance for an account, the one
    // set_balance last wrote here replaces the older one.
    store_.each(
        "SELECT uid, currency, balance FROM currency_wallets", {}, [&](const StoreRow& row) {
            balances_[{row.text(0), row.text(1)}] = static_cast<std::uint64_t>(row.integer(2));
        });
    // Each row assigns a whole packet with an empty claims list, so the packets must be read
    // before their claims; the other way round, the assignment would wipe the claims.
    store_.each(
        "SELECT id, currency, sender, target_type, target_id, random, total, count, description, "
        "created, expires, expiry_naive FROM red_packets",
        {}, [&](const StoreRow& row) {
            red_packets_[row.text(0)] = RedPacket{row.text(1),
                                                  row.text(2),
                                                  static_cast<std::uint8_t>(row.integer(3)),
                                                  row.text(4),
                                                  row.integer(5) != 0,
                                                  static_cast<std::uint64_t>(row.integer(6)),
                                                  static_cast<std::uint64_t>(row.integer(7)),
                                                  row.text(8),
                                                  row.integer(9),
                                                  row.integer(10),
                                                  row.integer(11) != 0,
                                                  {}};
        });
    // Ordering by rowid within the same second restores the order in which the claims were
    // appended, which the pages of red_packet_claims rely on.
    store_.each("SELECT id, uid, amount, created FROM red_packet_claims ORDER BY created, rowid",
                {}, [&](const StoreRow& row) {
                    red_packets_[row.text(0)].claims.push_back(
                        {row.text(1), static_cast<std::uint64_t>(row.integer(2)), row.integer(3)});
                });
}

// An account without a stored balance has the currency's demo balance, and looking it up creates
// no entry. Takes no lock: wallets, send_red_packet and claim_red_packet call it with mutex_
// already held.
std::uint64_t DevWorld::balance(const std::string& uid, const std::string& currency) const {
    const auto it = balances_.find({uid, currency});
    if (it != balances_.end()) {
        return it->second;
    }
    const DevCurrency* known = find_currency(currency);
    return known != nullptr ? known->demo_balance : 0;
}

// Writes the new balance to memory and store together. From the first call on, the demo balance no
// longer counts for this account and currency: with a demo balance of 10000, sending 500 stores
// 9500, and later reads start from that.
void DevWorld::set_balance(const std::string& uid, const std::string& currency,
                           std::uint64_t balance) {
    balances_[{uid, currency}] = balance;
    store_.run(
        "INSERT INTO currency_wallets(uid, currency, balance) VALUES(?, ?, ?) "
        "ON CONFLICT(uid, currency) DO UPDATE SET balance = excluded.balance",
        {uid, currency, static_cast<std::int64_t>(balance)});
}

Json DevWorld::currencies() {
    Json all = Json::array();
    for (const DevCurrency& currency : kDevCurrencies) {
        all.push_back(currency_json(currency.id));
    }
    return all;
}

// Lists each currency in the table, also those the account has never used, which show their demo
// balance.
Json DevWorld::wallets(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    Json all = Json::array();
    for (const DevCurrency& currency : kDevCurrencies) {
        all.push_back(Json{{"currency", currency_json(currency.id)},
                           {"balance", amount_text(balance(uid, currency.id))}});
    }
    return all;
}

// Checks everything before changing anything, so a refused send leaves the balance and the packets
// as they were. The sender pays the whole total now, and claim_red_packet later credits the shares
// out of it.
Answer<Json> DevWorld::send_red_packet(const std::string& uid, const RedPacketSend& send) {
    const std::lock_guard lock(mutex_);
    if (send.password != kDemoPaymentPassword) {
        return refused("支付密码错误");
    }
    const bool person = send.target_type == kPersonChannel;
    if (person ? !are_friends(uid, send.target_id)
               : find(uid, send.target_id, kGroupChannel) == nullptr) {
        return refused("只能给好友或所在的群发红包");
    }
    // Testing for a zero count first keeps the remainder below from dividing by zero. A total of
    // at least the count leaves one hundredth for each share. Equal shares must divide evenly:
    // 1000 in 3 shares is refused unless random, while 900 in 3 gives 300 each.
    if (send.count == 0 || send.total < send.count || (person && send.count != 1) ||
        (!send.random && send.total % send.count != 0)) {
        return refused("红包金额或个数无效");
    }
    if (find_currency(send.currency) == nullptr) {
        return refused("红包参数无效");
    }
    // Also keeps the unsigned subtraction below from wrapping around to a huge balance.
    if (send.total > balance(uid, send.currency)) {
        return refused("余额不足");
    }
    const std::string id = "rp" + random_hex(8);
    RedPacket packet{send.currency, uid,        send.target_type, send.target_id, send.random,
                     send.total,    send.count, send.description, now_seconds(),  0,
                     false,         {}};
    // Spans both writes, the lower balance and the new packet, which belong together: one without
    // the other would lose or create money.
    const StoreTransaction transaction(store_);
    set_balance(uid, send.currency, balance(uid, send.currency) - send.total);
    // The row leaves out expires and expiry_naive, so the table's own defaults apply; the packet
    // in memory has 0 and false.
    store_.run(
        "INSERT INTO red_packets(id, currency, sender, target_type, target_id, random, total, "
        "count, description, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, packet.currency, uid, std::int64_t{packet.target_type}, packet.target_id,
         std::int64_t{packet.random}, static_cast<std::int64_t>(packet.total),
         static_cast<std::int64_t>(packet.count), packet.description, packet.created});
    // The packet is moved from here, so the answer below is built from `send` and `id` instead.
    red_packets_[id] = std::move(packet);
    return Json{{"id", id},
                {"senderId", uid},
                {"currencyId", send.currency},
                {"totalAmount", amount_text(send.total)},
                {"totalCount", send.count}};
}

// Stores a ready-made packet, with its claims, and returns the message payload that announces it.
// No wallet changes: neither the sender pays nor the claimers receive.
Json DevWorld::seed_red_packet(const SeededPacket& seeded) {
    RedPacket packet{kCurrencyId,    seeded.sender,  seeded.target_type,  seeded.target_id,
                     false,          seeded.total,   seeded.count,        seeded.description,
                     seeded.created, seeded.expires, seeded.expiry_naive, {}};
    store_.run(
        "INSERT INTO red_packets(id, currency, sender, target_type, target_id, random, total, "
        "count, description, created, expires, expiry_naive) "
        "VALUES(?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
        {seeded.id, packet.currency, packet.sender, std::int64_t{packet.target_type},
         packet.target_id, static_cast<std::int64_t>(packet.total),
         static_cast<std::int64_t>(packet.count), packet.description, packet.created,
         packet.expires, std::int64_t{packet.expiry_naive}});
    // Claims are spaced 30 seconds apart, starting 30 after the packet: one created at 1000 is
    // claimed at 1030, 1060 and so on. Each claimer gets the equal share, so a packet with
    // claimers needs a count above zero.
    std::int64_t at = seeded.created;
    for (const std::string& claimer : seeded.claimers) {
        const RedPacket::Claim claim{claimer, packet.total / packet.count, at += 30};
        store_.run("INSERT INTO red_packet_claims(id, uid, amount, created) VALUES(?, ?, ?, ?)",
                   {seeded.id, claim.uid, static_cast<std::int64_t>(claim.amount), claim.created});
        packet.claims.push_back(claim);
    }
    red_packets_[seeded.id] = std::move(packet);
    Json payload{{"type", 9},
                 {"remark", seeded.description},
                 {"currency_symbol", find_currency(kCurrencyId)->symbol}};
    payload[seeded.id_late ? kLatePacketIdKey : "red_packet_id"] = seeded.id;
    return payload;
}

// Finds a packet the account may see: its sender, the person it was sent to, or someone for whom
// the group is found. The pointer leads into red_packets_, so callers hold mutex_ for as long as
// they use it.
Answer<const DevWorld::RedPacket*> DevWorld::visible_packet(const std::string& uid,
                                                            const std::string& id) const {
    const auto it = red_packets_.find(id);
    if (it == red_packets_.end()) {
        return refused("红包不存在");
    }
    const RedPacket& packet = it->second;
    const bool visible =
        packet.sender == uid || (packet.target_type == kPersonChannel
                                     ? packet.target_id == uid
                                     : find(uid, packet.target_id, kGroupChannel) != nullptr);
    // The same answer as for an unknown id, so an outsider cannot tell that the packet exists.
    if (!visible) {
        return refused("红包不存在");
    }
    return &packet;
}

Json DevWorld::packet_json(const std::string& id, const RedPacket& packet) const {
    Json claims = Json::array();
    std::uint64_t claimed = 0;
    for (const RedPacket::Claim& claim : packet.claims) {
        claims.push_back(Json{{"receiverId", claim.uid},
                              {"amount", amount_text(claim.amount)},
                              {"creationTime", time_text(claim.created)}});
        claimed += claim.amount;
    }
    // The state below follows from this number alone: an expired packet with shares left still
    // reads "Created". With a total of 900, a count of 3 and one claim of 300, the amount left is
    // "6.00" and the count left is 2.
    const std::uint64_t remaining = packet.count - packet.claims.size();
    return Json{{"id", id},
                {"senderId", packet.sender},
                {"currencyId", packet.currency},
                {"currency", currency_json(packet.currency)},
                {"totalAmount", amount_text(packet.total)},
                {"remainingAmount", amount_text(packet.total - claimed)},
                {"totalCount", packet.count},
                {"remainingCount", remaining},
                {"redEnvelopeType", packet.random ? "Random" : "Normal"},
                {"redEnvelopeState", remaining == 0 ? "Finished" : "Created"},
                {"description", packet.description},
                {"expireTime", time_text(packet.expiry(), packet.expiry_naive)},
                {"redEnvelopeClaims", std::move(claims)}};
}

Answer<Json> DevWorld::red_packet(const std::string& uid, const std::string& id) const {
    const std::lock_guard lock(mutex_);
    const auto packet = visible_packet(uid, id);
    if (!packet) {
        return std::unexpected(packet.error());
    }
    return packet_json(id, **packet);
}

// Returns one page of claims, oldest first, with the count of all claims as totalCount. With 5
// claims, skipping 3 with a limit of 10 gives the last 2; skipping 5 or more gives an empty list.
Answer<Json> DevWorld::red_packet_claims(const std::string& uid, const std::string& id,
                                         std::uint64_t skip, std::size_t limit) const {
    const std::lock_guard lock(mutex_);
    const auto packet = visible_packet(uid, id);
    if (!packet) {
        return std::unexpected(packet.error());
    }
    const auto& claims = (*packet)->claims;
    Json items = Json::array();
    for (std::size_t i = skip; i < claims.size() && items.size() < limit; ++i) {
        items.push_back(Json{{"redEnvelope", Json{{"id", id}}},
                             {"receiverId", claims[i].uid},
                             {"amount", amount_text(claims[i].amount)},
                             {"creationTime", time_text(claims[i].created)}});
    }
    return Json{{"items", std::move(items)}, {"totalCount", claims.size()}};
}

// Takes one share for the account and credits it to the wallet. The lock is held from the checks
// to the last change, so two claims cannot take the same share.
Answer<Json> DevWorld::claim_red_packet(const std::string& uid, const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto visible = visible_packet(uid, id);
    if (!visible) {
        return std::unexpected(visible.error());
    }
    // visible_packet gives read-only access, so the packet is looked up again to change it. It is
    // surely there, as the lock has been held since.
    RedPacket& packet = red_packets_.at(id);
    // Only a packet to a friend is closed to its sender; the sender of a group packet may claim a
    // share of it.
    if (packet.target_type == kPersonChannel && packet.sender == uid) {
        return refused("不能领取自己发给好友的红包");
    }
    // Comes before the checks for an empty or expired packet, so someone who has a share is told
    // that, whatever became of the packet since.
    if (has(packet.claims, uid, &RedPacket::Claim::uid)) {
        return refused("你已领取过这个红包");
    }
    const std::uint64_t left_count = packet.count - packet.claims.size();
    if (left_count == 0) {
        return refused("红包已领完");
    }
    if (now_seconds() >= packet.expiry()) {
        return refused("红包已过期");
    }
    std::uint64_t left = packet.total;
    for (const RedPacket::Claim& claim : packet.claims) {
        left -= claim.amount;
    }
    // The last share takes what is left; a random share is up to twice the average of the rest.
    std::uint64_t amount = packet.total / packet.count;
    if (left_count == 1) {
        amount = left;
    } else if (packet.random) {
        std::random_device device;
        // Keeps one hundredth back for each later share. For 1000 in 3 shares the first is at most
        // min(998, 666) = 666. If it takes 600, the second is at most min(399, 400) = 399, and if
        // it takes that, the last gets 1.
        const std::uint64_t most = std::min(left - (left_count - 1), 2 * left / left_count);
        amount = std::uniform_int_distribution<std::uint64_t>(
            1, std::max<std::uint64_t>(most, 1))(device);
    }
    const RedPacket::Claim claim{uid, amount, now_seconds()};
    const StoreTransaction transaction(store_);
    store_.run("INSERT INTO red_packet_claims(id, uid, amount, created) VALUES(?, ?, ?, ?)",
               {id, uid, static_cast<std::int64_t>(amount), claim.created});
    // Credits the packet's own currency. An account without a stored balance starts from its demo
    // balance, so the share is added to that.
    set_balance(uid, packet.currency, balance(uid, packet.currency) + amount);
    packet.claims.push_back(claim);
    return Json{{"redEnvelope", Json{{"id", id}}},
                {"receiverId", uid},
                {"amount", amount_text(amount)},
                {"creationTime", time_text(claim.created)}};
}

}  // namespace mirvok::dev
