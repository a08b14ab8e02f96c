#include "testing/dev_service/dev_world.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace mirvok::dev {
namespace {

constexpr std::uint32_t kWorldStart = 1'765'000'000;  // the seeded history's first minute

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    RAND_bytes(raw.data(), static_cast<int>(raw.size()));
    std::string text;
    for (const unsigned char b : raw) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

std::uint32_t now_seconds() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

std::string person_key(const std::string& a, const std::string& b) {
    return "p:" + std::min(a, b) + "|" + std::max(a, b);
}

Json text(const std::string& content) {
    return Json{{"type", 1}, {"content", content}};
}

}  // namespace

DevWorld::DevWorld(std::size_t load_accounts) {
    add_account({"u-lin", "林晓", "linxiao", "mirvok-demo-1"});
    add_account({"u-chen", "陈默", "chenmo", "mirvok-demo-2"});
    add_account({"u-wang", "王芳", "wangfang", "mirvok-demo-3"});

    Conversation& pair = person("u-lin", "u-chen");
    std::uint32_t t = kWorldStart;
    append(pair, "u-chen", text("你好！周末有空吗？"), t += 60);
    append(pair, "u-lin", text("Hi! Saturday works for me."), t += 60);
    append(pair, "u-chen",
           Json{{"type", 2},
                {"url", "file/preview/chat/dev/lake.png"},
                {"width", 640},
                {"height", 480}},
           t += 60);
    Message& question = append(pair, "u-chen", text("这是上次去的湖边，还想再去吗？"), t += 60);
    Json reply = text("当然！Let's go early.");
    reply["reply"] = Json{{"message_id", std::to_string(question.id)},
                          {"message_seq", question.seq},
                          {"from_uid", question.from_uid},
                          {"from_name", "陈默"},
                          {"payload", question.payload}};
    append(pair, "u-lin", std::move(reply), t += 60);
    append(pair, "u-chen", text("（这条发错了）"), t += 60).revoked = true;
    append(pair, "u-chen", text("那就早上八点见。"), t += 60);
    pair.read_to["u-lin"] = pair.messages.back().seq - 1;  // one unread for the first account

    Conversation& group = add_group("g-weekend", "周末小队", {"u-lin", "u-chen", "u-wang"});
    append(group, "u-wang", text("大家好，这是周末计划群。"), t += 60);
    append(group, "u-lin", text("Welcome everyone!"), t += 60);
    append(group, "u-chen", text("我带相机 📷"), t += 60);

    if (load_accounts > 0) {
        std::vector<std::string> members;
        for (std::size_t i = 1; i <= load_accounts; ++i) {
            char number[8];
            std::snprintf(number, sizeof number, "%02zu", i);
            add_account({std::string("u-load") + number, std::string("压测") + number,
                         std::string("load") + number, "load-pass"});
            members.push_back(std::string("u-load") + number);
        }
        add_group("g-load", "压测群", std::move(members));
    }
}

void DevWorld::add_account(DevAccount account) {
    accounts_.push_back(std::move(account));
}

DevWorld::Conversation& DevWorld::add_group(std::string group_no, std::string name,
                                            std::vector<std::string> members) {
    Conversation& group = conversations_["g:" + group_no];
    group.type = kGroupChannel;
    group.group_no = std::move(group_no);
    group.name = std::move(name);
    group.members = std::move(members);
    return group;
}

DevWorld::Conversation& DevWorld::person(const std::string& a, const std::string& b) {
    Conversation& conversation = conversations_[person_key(a, b)];
    conversation.members = {a, b};
    return conversation;
}

DevWorld::Message& DevWorld::append(Conversation& conversation, const std::string& from,
                                    Json payload, std::uint32_t timestamp) {
    Message message;
    message.seq = static_cast<std::uint32_t>(conversation.messages.size() + 1);
    message.id = next_id_++;
    message.client_msg_no = random_hex(16);
    message.from_uid = from;
    message.timestamp = timestamp;
    message.payload = std::move(payload);
    conversation.read_to[from] = message.seq;  // one's own messages are read
    conversation.messages.push_back(std::move(message));
    return conversation.messages.back();
}

const DevAccount* DevWorld::account(const std::string& uid) const {
    const auto it = std::ranges::find(accounts_, uid, &DevAccount::uid);
    return it == accounts_.end() ? nullptr : &*it;
}

std::optional<std::pair<DevAccount, std::string>> DevWorld::sign_in(const std::string& username,
                                                                    const std::string& password) {
    const auto it = std::ranges::find(accounts_, username, &DevAccount::username);
    if (it == accounts_.end() || it->password != password) {
        return std::nullopt;
    }
    std::string token = "pcs_" + random_hex(24);
    const std::lock_guard lock(mutex_);
    tokens_[token] = it->uid;
    return std::pair{*it, std::move(token)};
}

std::optional<std::string> DevWorld::uid_of(const std::string& token) const {
    const std::lock_guard lock(mutex_);
    const auto it = tokens_.find(token);
    return it == tokens_.end() ? std::nullopt : std::optional(it->second);
}

const DevWorld::Conversation* DevWorld::find(const std::string& uid, const std::string& channel_id,
                                             std::uint8_t channel_type) const {
    const auto it =
        conversations_.find(channel_type == kGroupChannel    ? "g:" + channel_id
                            : channel_type == kPersonChannel ? person_key(uid, channel_id)
                                                             : std::string());
    if (it == conversations_.end() || it->second.type != channel_type ||
        std::ranges::find(it->second.members, uid) == it->second.members.end()) {
        return nullptr;
    }
    return &it->second;
}

DevWorld::Conversation* DevWorld::find(const std::string& uid, const std::string& channel_id,
                                       std::uint8_t channel_type) {
    return const_cast<Conversation*>(std::as_const(*this).find(uid, channel_id, channel_type));
}

Json DevWorld::record(const Message& message) const {
    Json record{{"message_seq", message.seq},
                {"message_id", message.id},
                {"message_idstr", std::to_string(message.id)},
                {"client_msg_no", message.client_msg_no},
                {"from_uid", message.from_uid},
                {"timestamp", message.timestamp},
                {"payload", message.payload},
                {"is_deleted", 0},
                {"revoke", message.revoked ? 1 : 0},
                {"message_extra", Json{{"revoke", message.revoked ? 1 : 0}, {"readed_count", 0}}},
                {"readed_count", 0}};
    return record;
}

Json DevWorld::element(const std::string& uid, const std::string& channel_id,
                       const Conversation& conversation, std::size_t recent) const {
    const std::uint32_t last = conversation.messages.empty() ? 0 : conversation.messages.back().seq;
    const auto read = conversation.read_to.find(uid);
    std::uint32_t unread = 0;
    for (const Message& message : conversation.messages) {
        if (message.seq > (read == conversation.read_to.end() ? 0 : read->second) &&
            message.from_uid != uid && !message.revoked) {
            ++unread;
        }
    }
    Json recents = Json::array();
    const std::size_t from =
        conversation.messages.size() - std::min(recent, conversation.messages.size());
    for (std::size_t i = conversation.messages.size(); i > from; --i) {
        recents.push_back(record(conversation.messages[i - 1]));  // newest first
    }
    const std::uint32_t timestamp =
        conversation.messages.empty() ? kWorldStart : conversation.messages.back().timestamp;
    return Json{{"channel_id", channel_id},
                {"channel_type", conversation.type},
                {"version", static_cast<std::uint64_t>(timestamp) * 1000 + last},
                {"last_msg_seq", last},
                {"timestamp", timestamp},
                {"unread", unread},
                {"stick", 0},
                {"mute", 0},
                {"recents", std::move(recents)}};
}

Json DevWorld::conversations(const std::string& uid, std::size_t recent) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    Json users = Json::array();
    Json groups = Json::array();
    for (const auto& [key, conversation] : conversations_) {
        if (std::ranges::find(conversation.members, uid) == conversation.members.end()) {
            continue;
        }
        if (conversation.type == kGroupChannel) {
            list.push_back(element(uid, conversation.group_no, conversation, recent));
            groups.push_back(Json{{"group_no", conversation.group_no},
                                  {"status", 1},
                                  {"remark", ""},
                                  {"name", conversation.name},
                                  {"top", 0},
                                  {"mute", 0}});
            continue;
        }
        const std::string& other =
            conversation.members[0] == uid ? conversation.members[1] : conversation.members[0];
        list.push_back(element(uid, other, conversation, recent));
        const DevAccount* peer = account(other);
        users.push_back(Json{{"uid", other},
                             {"remark", ""},
                             {"name", peer != nullptr ? peer->name : other},
                             {"top", 0},
                             {"mute", 0}});
    }
    return Json{{"conversations", std::move(list)},
                {"users", std::move(users)},
                {"groups", std::move(groups)},
                {"history_clear_boundaries", Json::array()},
                {"cmd_version", 0}};
}

std::optional<Json> DevWorld::history(const std::string& uid, const std::string& channel_id,
                                      std::uint8_t channel_type, std::uint64_t start,
                                      std::size_t limit, int pull_mode) const {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, channel_id, channel_type);
    if (conversation == nullptr) {
        return std::nullopt;
    }
    const auto& all = conversation->messages;
    std::vector<const Message*> picked;
    if (pull_mode == 1) {
        for (const Message& message : all) {
            if (message.seq >= start && picked.size() < limit) {
                picked.push_back(&message);
            }
        }
    } else {
        for (auto it = all.rbegin(); it != all.rend() && picked.size() < limit; ++it) {
            if (start == 0 || it->seq <= start) {
                picked.push_back(&*it);
            }
        }
        std::ranges::reverse(picked);
    }
    Json messages = Json::array();
    for (const Message* message : picked) {
        messages.push_back(record(*message));
    }
    return Json{{"messages", std::move(messages)}, {"cleared_through_message_seq", 0}};
}

bool DevWorld::clear_unread(const std::string& uid, const std::string& channel_id,
                            std::uint8_t channel_type) {
    const std::lock_guard lock(mutex_);
    Conversation* conversation = find(uid, channel_id, channel_type);
    if (conversation == nullptr) {
        return false;
    }
    conversation->read_to[uid] =
        conversation->messages.empty() ? 0 : conversation->messages.back().seq;
    return true;
}

Json DevWorld::friends(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [key, conversation] : conversations_) {
        if (conversation.type != kPersonChannel ||
            std::ranges::find(conversation.members, uid) == conversation.members.end()) {
            continue;
        }
        const std::string& other =
            conversation.members[0] == uid ? conversation.members[1] : conversation.members[0];
        const DevAccount* peer = account(other);
        list.push_back(Json{{"uid", other},
                            {"name", peer != nullptr ? peer->name : other},
                            {"remark", ""},
                            {"follow", 1}});
    }
    return list;
}

Json DevWorld::groups(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [key, conversation] : conversations_) {
        if (conversation.type == kGroupChannel &&
            std::ranges::find(conversation.members, uid) != conversation.members.end()) {
            list.push_back(Json{
                {"group_no", conversation.group_no}, {"name", conversation.name}, {"status", 1}});
        }
    }
    return list;
}

std::optional<Json> DevWorld::group(const std::string& uid, const std::string& group_no) const {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, group_no, kGroupChannel);
    if (conversation == nullptr) {
        return std::nullopt;
    }
    const bool owner = conversation->members.front() == uid;
    return Json{{"group_no", group_no},  {"name", conversation->name},
                {"status", 1},           {"quit", 0},
                {"role", owner ? 1 : 0}, {"forbidden", 0},
                {"notice", ""},          {"member_count", conversation->members.size()}};
}

std::variant<Accepted, PostError> DevWorld::post(const std::string& from_uid,
                                                 const std::string& channel_id,
                                                 std::uint8_t channel_type,
                                                 const std::string& client_msg_no,
                                                 const std::string& payload_json) {
    Json payload = Json::parse(payload_json, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) {
        return PostError::BadPayload;
    }
    const std::lock_guard lock(mutex_);
    Conversation* conversation = find(from_uid, channel_id, channel_type);
    if (conversation == nullptr) {
        return PostError::NotMember;
    }
    if (!client_msg_no.empty()) {
        for (const Message& earlier : conversation->messages) {
            if (earlier.client_msg_no == client_msg_no && earlier.from_uid == from_uid) {
                return Accepted{earlier.id, earlier.seq, {}};
            }
        }
    }
    Message& message = append(*conversation, from_uid, std::move(payload), now_seconds());
    if (!client_msg_no.empty()) {
        message.client_msg_no = client_msg_no;
    }
    Accepted accepted{message.id, message.seq, {}};
    for (const std::string& member : conversation->members) {
        if (member == from_uid) {
            continue;
        }
        qv::testing::OutgoingMessage out;
        out.from_uid = from_uid;
        out.channel_id = channel_type == kGroupChannel ? channel_id : from_uid;
        out.channel_type = channel_type;
        out.message_id = message.id;
        out.message_seq = message.seq;
        out.timestamp = message.timestamp;
        out.client_msg_no = message.client_msg_no;
        out.payload = payload_json;
        accepted.deliveries.push_back(Delivery{member, std::move(out)});
    }
    return accepted;
}

}  // namespace mirvok::dev
