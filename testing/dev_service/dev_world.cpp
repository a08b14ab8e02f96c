/*
 * Keeps a chat world of accounts, sessions, friendships, conversations, messages, read positions
 * and drafts in memory and mirrors its changes to an SQLite store. The constructor either seeds an
 * empty store with demo data or reads an earlier one back. Later reads are answered from the
 * in-memory containers, while a write updates a container together with its table, so that the
 * next load rebuilds the same state. Entry points such as post and history take mutex_; helpers
 * such as find, append, record and set_read do not, and count on the caller holding it. A send
 * runs from post through append, which numbers, stores and keeps the message, to deliveries_of,
 * which builds one outgoing message for each other member.
 */
#include "testing/dev_service/dev_world.hpp"

#include "testing/dev_service/dev_documents.hpp"
#include "testing/dev_service/dev_media.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace mirvok::dev {
namespace {

// Seeded times are offsets from this fixed second rather than from the clock, so a fresh world
// puts its conversations in the same order on every run. It also stands in as the timestamp of a
// conversation that has no messages, in element.
constexpr std::uint32_t kWorldStart = 1'765'000'000;  // the seeded history's first minute
// 周末小队's older talk: enough history to page back through, and the message in it that
// mentions 林晓.
constexpr int kWeekendOlderTalk = 141;
constexpr int kWeekendMentionAt = 70;
// The seeded red packets that can still be claimed expire long after any test runs.
constexpr std::int64_t kFarExpiry = 4'102'444'800;  // 2100-01-01T00:00:00Z
// More claimers of 王芳's big packet than one page of claim records holds.
constexpr int kBigPacketGuests = 35;

// The fields are uid, display name, username, plain password and the captcha flag. The order
// matters: add_account stores it as the position by which load sorts. The uids are repeated as
// literals throughout seed, so renaming one here means renaming it there too.
constexpr DemoAccount kDemoAccounts[] = {
    {"u-lin", "林晓", "linxiao", "mirvok-demo-1", false},
    {"u-chen", "陈默", "chenmo", "mirvok-demo-2", false},
    {"u-wang", "王芳", "wangfang", "mirvok-demo-3", false},
    {"u-zhao", "赵磊", "zhaolei", "mirvok-demo-4", true},
    // Whose only conversation is the table bot's: out of the way of the other accounts' lists.
    {"u-sun", "孙悦", "sunyue", "mirvok-demo-5", false},
    // Whose contacts fill the directory: friends with and without presence, requests, a blacklist.
    {"u-zhou", "周航", "zhouhang", "mirvok-demo-6", false},
};

// Writes two lowercase digits for each byte, keeping leading zeros: 0x0a becomes "0a", not "a".
// The output is therefore always twice the input's length, and digests can be compared as plain
// strings. The buffer has room for the two digits and the terminator snprintf adds.
std::string hex(std::span<const unsigned char> bytes) {
    std::string text;
    for (const unsigned char b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

// Type 1 is the only payload type that edit accepts, and search_messages looks for its keyword in
// the "content" member, so both depend on this shape.
Json text_body(const std::string& content) {
    return Json{{"type", 1}, {"content", content}};
}

// Falls back to 0 when the member is missing, negative, fractional or not a number: {"browse_to":
// 12} gives 12, while -3, 1.5 and "12" give 0. Checking the kind before get avoids the exception
// the JSON library throws on a mismatched type.
std::uint64_t unsigned_member(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

// The span points at the constant table itself, which lives as long as the program, so callers may
// keep it.
std::span<const DemoAccount> demo_accounts() {
    return kDemoAccounts;
}

// The argument counts bytes, not characters: 16 gives 32 hex digits, the length used for client
// message numbers, and 24 gives the 48 digits of a token.
std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    RAND_bytes(raw.data(), static_cast<int>(raw.size()));
    return hex(raw);
}

// Hashes by size rather than up to a terminator, so a zero byte inside the text counts as well.
// The result is 64 lowercase hex digits, the form in which passwords and tokens are stored and
// looked up; changing it would make the digests in an existing file stop matching.
std::string sha256_hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return hex(digest);
}

// Runs without taking mutex_, since no other thread can hold the object before its constructor
// returns. The load-test group is added after seeding or loading because add_load_group checks
// what is already there.
DevWorld::DevWorld(DevStore store, std::size_t load_accounts) : store_(std::move(store)) {
    bool fresh = true;
    // The callback runs only if a row comes back, so fresh stays true for a store whose accounts
    // table is empty. Accounts alone decide this; the other tables are not looked at.
    store_.each("SELECT 1 FROM accounts LIMIT 1", {}, [&](const StoreRow&) { fresh = false; });
    // Gathers the inserts of a seed into one commit, where SQLite would otherwise commit each
    // statement separately. SQLite does not nest BEGIN, so a StoreTransaction opened further down
    // would start nothing of its own, and its COMMIT would end this one.
    const StoreTransaction transaction(store_);
    if (fresh) {
        seed();
    } else {
        load();
    }
    if (load_accounts > 0) {
        add_load_group(load_accounts);
    }
}

// Builds the demo world through the same helpers that serve live calls, so memory and tables are
// filled together and no load is needed afterwards. Order counts inside a conversation: append
// numbers messages as they come, so older talk has to be appended before newer talk for seq and
// time to rise together.
void DevWorld::seed() {
    for (const DemoAccount& account : kDemoAccounts) {
        add_account(account);
    }
    // 林晓 and 赵磊 become friends but get no conversation in this function. That is the case in which
    // history answers with an empty list and post opens the conversation on the first message.
    befriend("u-lin", "u-chen");
    befriend("u-lin", "u-zhao");
    // 陈默 is also signed in on a tablet, whose session the devices page can end.
    issue_token("u-chen", DevDevice{"dev-tablet-chen", "陈默的平板", "iPad"});

    const std::string pair_key = person_key("u-lin", "u-chen");
    Conversation& pair = add_conversation(pair_key, kPersonChannel, "", "",
                                          {{"u-lin", kMemberRole}, {"u-chen", kMemberRole}});
    // A day before their talk, 陈默 sent 林晓 a red packet she has not yet claimed.
    append(pair_key, pair, "u-chen",
           seed_red_packet({.id = "rp-seed-pair",
                            .sender = "u-chen",
                            .target_type = kPersonChannel,
                            .target_id = "u-lin",
                            .total = 520,
                            .count = 1,
                            .description = "周末的咖啡我请",
                            .created = kWorldStart - 86400,
                            .expires = kFarExpiry}),
           kWorldStart - 86400, random_hex(16));
    // Shared by the pair's talk and the end of the group's talk. The seven pair messages below end
    // at kWorldStart + 420, and the group's last three continue to + 600, which leaves the group
    // newer than the pair.
    std::uint32_t t = kWorldStart;
    const auto say = [&](const std::string& key, Conversation& in, const char* from, Json payload,
                         bool revoked = false) -> Message& {
        // The clock moves before it is used, so the first message lands at kWorldStart + 60 and no
        // two messages sent through say share a time. The random client number keeps append's
        // duplicate index from seeing two seeded messages as the same send.
        return append(key, in, from, std::move(payload), t += 60, random_hex(16), revoked);
    };
    say(pair_key, pair, "u-chen", text_body("你好！周末有空吗？"));
    say(pair_key, pair, "u-lin", text_body("Hi! Saturday works for me."));
    say(pair_key, pair, "u-chen",
        Json{{"type", 2}, {"url", kLakePicture}, {"width", 640}, {"height", 480}});
    // Kept by reference because the reply below quotes the id, seq and sender that append has just
    // assigned. The fields are copied into the reply before the next message is appended.
    const Message& question =
        say(pair_key, pair, "u-chen", text_body("这是上次去的湖边，还想再去吗？"));
    Json reply = text_body("当然！Let's go early.");
    reply["reply"] = Json{{"message_id", std::to_string(question.id)},
                          {"message_seq", question.seq},
                          {"from_uid", question.from_uid},
                          {"from_name", "陈默"},
                          {"payload", question.payload}};
    say(pair_key, pair, "u-lin", std::move(reply));
    say(pair_key, pair, "u-chen", text_body("（这条发错了）"), true);
    say(pair_key, pair, "u-chen", text_body("那就早上八点见。"));
    // The red packet took seq 1 and the seven messages after it end at 8, so 林晓's position becomes
    // 7 and only seq 8 counts as unread. This has to follow the last append, since back() is read
    // here.
    set_read(pair_key, pair, "u-lin", pair.messages.back().seq - 1);  // one unread for 林晓

    const std::string group_key = "g:g-weekend";
    Conversation& group = add_conversation(
        group_key, kGroupChannel, "g-weekend", "周末小队",
        {{"u-lin", kOwnerRole}, {"u-chen", kManagerRole}, {"u-wang", kMemberRole}});
    // Three days of the group's history before its greeting: 王芳 and 陈默 talking, a location, a
    // contact card and a merged forward of five messages with a contact and a picture.
    std::uint32_t earlier = kWorldStart - 3 * 86400;
    // Each call gives the gap to the message before it. The first passes 0 and lands exactly three
    // days before kWorldStart; the eight gaps add up to 173,580 seconds, so the last one is still
    // 85,620 seconds before kWorldStart and older than the greeting.
    const auto said_earlier = [&](const char* from, Json payload, std::uint32_t after) {
        append(group_key, group, from, std::move(payload), earlier += after, random_hex(16));
    };
    // Before those three days, weeks of talk about routes, far older than the newest page: among
    // it 陈默's mention of 林晓, which 林晓's "@" jumps to.
    std::uint32_t weeks_before = earlier - 86400;
    // Steps of 300 seconds put the last of the 141 messages 42,300 seconds after the start. The
    // five red packets that follow take another 1,500, and the total of 43,800 stays within the
    // 86,400 seconds left before the three-day talk, so times keep rising with seq. Adding much
    // more here would break that.
    for (int n = 1; n <= kWeekendOlderTalk; ++n) {
        const bool chen = n % 2 == 0;
        Json payload = text_body("路线备选第 " + std::to_string(n) + " 条");
        if (n == kWeekendMentionAt) {
            payload = text_body("@林晓 路线图交给你了");
            payload["mention"] = Json{{"uids", Json::array({"u-lin"})}};
        }
        // Senders alternate, 王芳 on odd n and 陈默 on even n. The mention at 70 is 陈默's by that rule
        // already; the extra test keeps him its sender if the constant is changed to an odd
        // number.
        const Message& said =
            append(group_key, group, chen || n == kWeekendMentionAt ? "u-chen" : "u-wang",
                   std::move(payload), weeks_before += 300, random_hex(16));
        // append does not look at mentions, so the reminder is made by a separate call straight
        // after it, as post does for group messages.
        if (n == kWeekendMentionAt) {
            remind_mentioned(group_key, group, said);
        }
    }
    // After the weeks of talk, red packets the group keeps: one that expired (its time written
    // without a zone), one all claimed, one 林晓 claimed, one whose message names its packet only
    // when looked up by itself, and a big one still open with more claimers than a page of records.
    const auto packet_said = [&](const char* id, const char* from, std::uint64_t total,
                                 std::uint64_t count, const char* greeting, std::int64_t expires,
                                 bool naive, std::vector<std::string> claimers, bool id_late) {
        // The clock is moved first, and the same value then serves as the packet's creation time
        // and as its message's timestamp, so the two agree.
        weeks_before += 300;
        append(group_key, group, from,
               seed_red_packet({.id = id,
                                .sender = from,
                                .target_id = "g-weekend",
                                .total = total,
                                .count = count,
                                .description = greeting,
                                .created = weeks_before,
                                .expires = expires,
                                .expiry_naive = naive,
                                .claimers = std::move(claimers),
                                .id_late = id_late}),
               static_cast<std::uint32_t>(weeks_before), random_hex(16));
    };
    // The expiry is worked out before the call moves weeks_before on by 300, so the packet expires
    // 3,300 seconds after it was created, not 3,600.
    packet_said("rp-seed-expired", "u-wang", 300, 3, "早到早得", weeks_before + 3600, true, {},
                false);
    // Two shares and two claimers leave nothing to claim. In the packets below, one claimer out of
    // three shares, none out of five, and 35 out of 40 leave the packet open.
    packet_said("rp-seed-finished", "u-chen", 600, 2, "路费平摊", kFarExpiry, false,
                {"u-wang", "u-chen"}, false);
    packet_said("rp-seed-lin", "u-wang", 888, 3, "周末油费", kFarExpiry, false, {"u-lin"}, false);
    packet_said("rp-seed-late", "u-chen", 500, 5, "加油", kFarExpiry, false, {}, true);
    // The guests are uid strings only, u-guest01 to u-guest35; no account is added for them here.
    // emplace_back copies the text, so the loop's buffer can be reused.
    std::vector<std::string> guests;
    for (int n = 1; n <= kBigPacketGuests; ++n) {
        char uid[16];
        std::snprintf(uid, sizeof uid, "u-guest%02d", n);
        guests.emplace_back(uid);
    }
    packet_said("rp-seed-big", "u-wang", 4000, 40, "周末快乐", kFarExpiry, false, std::move(guests),
                false);
    said_earlier("u-wang", text_body("周末去哪儿玩？"), 0);
    said_earlier("u-chen", text_body("去湖边吧，天气不错。"), 120);
    said_earlier("u-wang", text_body("好，我查一下路线。"), 180);
    said_earlier("u-chen",
                 Json{{"type", 6},
                      {"lat", 31.1547},
                      {"lng", 120.9712},
                      {"title", "淀山湖停车场"},
                      {"address", "上海市青浦区环湖路 88 号"}},
                 86400);
    said_earlier("u-wang", Json{{"type", 7}, {"uid", "u-zhao"}, {"name", "赵磊"}}, 300);
    said_earlier("u-chen", text_body("赵磊也一起来。"), 60);
    Json carried = Json::array();
    // The carried messages get times of their own, from 3,540 to 3,300 seconds before the group's
    // latest message so far. The forward itself is sent a day after that message, so it is newer
    // than everything it carries.
    std::uint32_t carried_at = earlier - 3600;
    // Each pair is taken by value, so the payload can be moved into the record. The ids are random
    // because these are copies inside one payload: they never pass through append and use up no id
    // or seq of the group.
    for (auto [from, payload] : std::vector<std::pair<const char*, Json>>{
             {"u-wang", text_body("周六早上八点出发。")},
             {"u-chen", text_body("我开车，能坐四个人。")},
             {"u-wang", Json{{"type", 7}, {"uid", "u-zhao"}, {"name", "赵磊"}}},
             {"u-chen", Json{{"type", 2}, {"url", kLakePicture}, {"width", 640}, {"height", 480}}},
             {"u-wang", text_body("记得带午饭。")}}) {
        carried.push_back(Json{{"message_id", random_hex(8)},
                               {"from_uid", from},
                               {"timestamp", carried_at += 60},
                               {"payload", std::move(payload)}});
    }
    said_earlier("u-wang",
                 Json{{"type", 11},
                      {"channel_type", kPersonChannel},
                      {"users", Json::array({Json{{"uid", "u-wang"}, {"name", "王芳"}},
                                             Json{{"uid", "u-chen"}, {"name", "陈默"}}})},
                      {"msgs", std::move(carried)}},
                 86400);
    said_earlier("u-chen", text_body("收到，周六见！"), 120);
    // 141 messages, five packets and eight later ones make 154, so this marks everything before
    // the greeting as read. The greeting becomes 155, and 林晓's own "Welcome" at 156 moves her
    // position on again through append, which leaves only the camera message, 157, unread.
    set_read(group_key, group, "u-lin", group.messages.back().seq);
    // Only the id is kept, since the pin is set after more messages have been appended and is
    // addressed by id.
    const std::uint64_t greeting_id =
        say(group_key, group, "u-wang", text_body("大家好，这是周末计划群。")).id;
    say(group_key, group, "u-lin", text_body("Welcome everyone!"));
    const Message& camera = say(group_key, group, "u-chen", text_body("我带相机 📷"));
    // A pinned message and a reaction the group's views start with.
    const std::uint64_t camera_id = camera.id;
    toggle_pin("u-lin", "g-weekend", kGroupChannel, greeting_id);
    // A second pin, and the reminder 林晓 keeps of the camera message.
    toggle_pin("u-lin", "g-weekend", kGroupChannel, camera_id);
    // The camera message is found as the group's last one here. A message appended between its
    // send and this line would attach the reminder to that message instead.
    remind_of("u-lin", group_key, group.messages.back(), "u-chen", "记得带相机");
    toggle_reaction("u-wang", "g-weekend", kGroupChannel, camera_id, "👍");

    // A gallery of received media, newest last, an hour older than the rest of the world so
    // that it lists last: what the window fetches for its cards.
    for (const DevMediaFile& media : dev_media()) {
        keep_file(media.path, media.file);
    }
    const std::string gallery_key = person_key("u-chen", "u-zhao");
    Conversation& gallery = add_conversation(gallery_key, kPersonChannel, "", "",
                                             {{"u-chen", kMemberRole}, {"u-zhao", kMemberRole}});
    // Twelve payloads at 60 seconds each end at kWorldStart - 2,880, below the pair and the group,
    // whose last messages are later than kWorldStart.
    std::uint32_t shown_at = kWorldStart - 3600;
    for (Json payload :
         {// Two voice clips, the oldest, so the newest cards stay where they were; the AMR one
          // with its waveform (base64 of 20 levels).
          Json{{"type", 4}, {"url", kGalleryVoiceWav}, {"second", 2}},
          Json{{"type", 4},
               {"url", kGalleryVoiceAmr},
               {"second", 2},
               {"waveform", "CBAYICgwODBAOEA4MCggGBAICBA="}},
          text_body("拍到的都发给你。"),
          // A sticker, a plain file and a bot image card over the lake picture, older than the
          // media the window fetches first.
          Json{{"type", 12}, {"url", kGallerySticker}, {"placeholder", "[挥手]"}},
          Json{{"type", 8}, {"url", kGalleryPlan}, {"name", "plan.txt"}, {"size", 40}},
          Json{{"type", 2},
               {"url", kLakePicture},
               {"width", 752},
               {"height", 800},
               {"image_card", Json{{"title", Json{{"text", "周末去湖边"},
                                                  {"x", 0.5},
                                                  {"y", 0.5},
                                                  {"anchor", "center"},
                                                  {"font_size", 28},
                                                  {"font_color", "#FFFFFF"},
                                                  {"font_weight", 700}}},
                                   {"label", Json{{"text", "周末小队"},
                                                  {"x", 1},
                                                  {"y", 1},
                                                  {"anchor", "bottom_right"},
                                                  {"font_color", "#FFE08A"}}}}}},
          Json{{"type", 8}, {"url", kGalleryPdf}, {"name", "route.pdf"}, {"size", 200}},
          Json{{"type", 2}, {"url", kGalleryTextImage}},
          Json{{"type", 5}, {"url", kGalleryBareVideo}},
          Json{{"type", 5}, {"url", kGalleryVideo}, {"cover", kGalleryCover}, {"second", 3}},
          Json{{"type", 3}, {"url", kGalleryGif}},
          Json{{"type", 2}, {"url", kLakePicture}, {"width", 640}, {"height", 480}}}) {
        // 赵磊 sends all of them and 陈默 gets no read position, which element treats as 0, so the
        // twelve messages count as unread for 陈默 and as read for 赵磊.
        append(gallery_key, gallery, "u-zhao", std::move(payload), shown_at += 60, random_hex(16),
               false);
    }

    // The large photo and a bot image card over it, from 赵磊 to 王芳, older still: out of the way
    // of the tests that read 陈默's and 林晓's lists.
    const std::string photo_key = person_key("u-wang", "u-zhao");
    Conversation& photos = add_conversation(photo_key, kPersonChannel, "", "",
                                            {{"u-wang", kMemberRole}, {"u-zhao", kMemberRole}});
    // The forward and the four messages after it end at kWorldStart - 6,900. That is older than
    // the gallery and newer than the player's media, which end at kWorldStart - 10,560.
    std::uint32_t sent_at = kWorldStart - 7200;
    // Before the photos, the oldest message there: a merged forward of documents to preview.
    const std::vector<DevMediaFile> documents = make_forward_documents();
    for (const DevMediaFile& document : documents) {
        keep_file(document.path, document.file);
    }
    // The carried documents are given a start an hour before sent_at, and sent_at is moved on only
    // in the append below.
    Json forward = document_forward_payload(documents, sent_at - 3600);
    append(photo_key, photos, "u-zhao", std::move(forward), sent_at += 60, random_hex(16), false);
    for (Json payload : {text_body("港口的照片，原图很大。"),
                         Json{{"type", 2},
                              {"url", kHarbourPhoto},
                              {"image_card", Json{{"title", Json{{"text", "港口日落"},
                                                                 {"x", 0.5},
                                                                 {"y", 0.5},
                                                                 {"anchor", "center"},
                                                                 {"font_size", 32},
                                                                 {"font_color", "#FFFFFF"},
                                                                 {"font_weight", 700}}},
                                                  {"label", Json{{"text", "摄影机器人"},
                                                                 {"x", 0},
                                                                 {"y", 1},
                                                                 {"anchor", "bottom_left"},
                                                                 {"font_color", "#1B2A4A"}}}}},
                              {"width", 800},
                              {"height", 600}},
                         Json{{"type", 8},
                              {"url", kHarbourReport},
                              {"name", kHarbourReportName},
                              {"size", kHarbourReportSize}},
                         Json{{"type", 2},
                              {"url", kHarbourPhoto},
                              {"width", kHarbourWidth},
                              {"height", kHarbourHeight}}}) {
        append(photo_key, photos, "u-zhao", std::move(payload), sent_at += 60, random_hex(16),
               false);
    }
    // The media player's media, from 孙悦 to 王芳, older than all the rest: last in both lists.
    const std::string player_key = person_key("u-wang", "u-sun");
    Conversation& player = add_conversation(player_key, kPersonChannel, "", "",
                                            {{"u-wang", kMemberRole}, {"u-sun", kMemberRole}});
    std::uint32_t played_at = kWorldStart - 10800;
    for (Json payload : {text_body("看看这段潮水。"),
                         Json{{"type", 12}, {"url", kPlayerSticker}, {"placeholder", "[你好]"}},
                         Json{{"type", 5}, {"url", kPlayerWebm}, {"second", 3}},
                         Json{{"type", 5},
                              {"url", kPlayerVideo},
                              {"cover", kPlayerVideoCover},
                              {"width", kPlayerVideoWidth},
                              {"height", kPlayerVideoHeight},
                              {"second", 3}}}) {
        append(player_key, player, "u-sun", std::move(payload), played_at += 60, random_hex(16),
               false);
    }
    seed_bot_tables();
    seed_directory();
    seed_cards();
    seed_groups();
    seed_invites();
}

// Can run on a fresh world and on a reloaded one: an account or group that exists is left as it
// is. Opening the same file again with a larger count therefore adds the missing accounts, while
// the existing group keeps the members it was created with.
void DevWorld::add_load_group(std::size_t load_accounts) {
    std::vector<std::pair<std::string, int>> members;
    for (std::size_t i = 1; i <= load_accounts; ++i) {
        // Pads to two digits and grows beyond that: 1 gives u-load01 and 100 gives u-load100. The
        // buffer holds up to seven digits.
        char number[8];
        std::snprintf(number, sizeof number, "%02zu", i);
        const std::string uid = std::string("u-load") + number;
        // The three strings outlive the add_account call that borrows their characters, and
        // add_account copies them into the stored account. The member list is filled for existing
        // accounts as well, in case the group still has to be created.
        if (!has(accounts_, uid, &DevAccount::uid)) {
            const std::string name = std::string("压测") + number;
            const std::string username = std::string("load") + number;
            add_account({uid.c_str(), name.c_str(), username.c_str(), "load-pass", false});
        }
        members.emplace_back(uid, i == 1 ? kOwnerRole : kMemberRole);
    }
    if (!conversations_.contains("g:g-load")) {
        add_conversation("g:g-load", kGroupChannel, "g-load", "压测群", members);
    }
}

// Rebuilds memory from the tables without writing anything. Members and messages are read with an
// ORDER BY because their place in the lists carries meaning: channel_of reads the first two
// members, group_members pages by index, and append takes the next seq from the number of
// messages.
void DevWorld::load() {
    store_.each(
        "SELECT uid, name, username, password_sha256, captcha, sex FROM accounts "
        "ORDER BY position",
        {}, [&](const StoreRow& row) {
            accounts_.push_back(DevAccount{row.text(0), row.text(1), row.text(2), row.text(3),
                                           row.integer(4) != 0, static_cast<int>(row.integer(5))});
        });
    // rowid order is the order of insertion, so a friend list comes back as befriend built it, and
    // the versions that friends derives from the places stay the same.
    store_.each("SELECT uid, friend_uid FROM friends ORDER BY rowid", {},
                [&](const StoreRow& row) { friends_[row.text(0)].push_back(row.text(1)); });
    store_.each(
        "SELECT token_sha256, uid, device_id, device_name, device_model, signed_in "
        "FROM tokens",
        {}, [&](const StoreRow& row) {
            // The key is the digest of the token. The token itself was handed out by issue_token
            // and is not in the table, so a loaded session can only be found by hashing what a
            // client presents.
            tokens_[row.text(0)] =
                Session{row.text(1), {row.text(2), row.text(3), row.text(4)}, row.integer(5)};
        });
    store_.each("SELECT key, type, group_no, name FROM conversations", {},
                [&](const StoreRow& row) {
                    Conversation& conversation = conversations_[row.text(0)];
                    conversation.type = static_cast<std::uint8_t>(row.integer(1));
                    conversation.group_no = row.text(2);
                    conversation.name = row.text(3);
                });
    // Positions were counted from 0 within each conversation. Another order here could swap or
    // shift members and change the member versions that clients page by.
    store_.each("SELECT key, uid, role FROM members ORDER BY key, position", {},
                [&](const StoreRow& row) {
                    Conversation& conversation = conversations_[row.text(0)];
                    conversation.members.push_back(row.text(1));
                    conversation.roles[row.text(1)] = static_cast<int>(row.integer(2));
                });
    // Ascending seq lets keep_message rebuild both the list and the index of client numbers, in
    // which the earliest message with a given number has to win.
    store_.each(
        "SELECT key, seq, id, client_msg_no, from_uid, timestamp, payload, revoked, edit "
        "FROM messages ORDER BY key, seq",
        {}, [&](const StoreRow& row) {
            Message message;
            message.seq = static_cast<std::uint32_t>(row.integer(1));
            message.id = static_cast<std::uint64_t>(row.integer(2));
            message.client_msg_no = row.text(3);
            message.from_uid = row.text(4);
            message.timestamp = static_cast<std::uint32_t>(row.integer(5));
            // Parsing with exceptions off turns malformed text into a discarded value instead of
            // stopping the load. Such a value is not an object, so edit refuses the message.
            message.payload = Json::parse(row.text(6), nullptr, false);
            message.revoked = row.integer(7) != 0;
            // Rows are inserted without an edit. A column that reads as empty leaves message.edit
            // null, which record and search_messages take to mean unedited.
            if (const std::string edit = row.text(8); !edit.empty()) {
                message.edit = Json::parse(edit, nullptr, false);
            }
            // Ids are shared by all conversations, so the counter has to end one above the highest
            // id found in any of them: after 5, 9 and 7 the next message gets 10.
            next_id_ = std::max(next_id_, message.id + 1);
            keep_message(conversations_[row.text(0)], std::move(message));
        });
    store_.each("SELECT key, uid, seq FROM read_positions", {}, [&](const StoreRow& row) {
        conversations_[row.text(0)].read_to[row.text(1)] =
            static_cast<std::uint32_t>(row.integer(2));
    });
    store_.each(
        "SELECT uid, channel_id, channel_type, draft, browse_to, keep_message_seq, "
        "keep_offset_y, version FROM extras",
        {}, [&](const StoreRow& row) {
            Extra& extra =
                extras_[{row.text(0), row.text(1), static_cast<std::uint8_t>(row.integer(2))}];
            extra.draft = row.text(3);
            extra.browse_to = static_cast<std::uint64_t>(row.integer(4));
            extra.keep_message_seq = static_cast<std::uint64_t>(row.integer(5));
            extra.keep_offset_y = row.integer(6);
            extra.version = static_cast<std::uint64_t>(row.integer(7));
            // Takes the counter back to the highest version stored. Starting lower would give new
            // drafts versions that clients have already passed, and extras would leave them out.
            extras_version_ = std::max(extras_version_, extra.version);
        });
    load_social();
    load_payments();
    load_clears();
    load_reminders();
}

// The position is the number of accounts before this one, so it has to be read before the push:
// the first account gets 0, the second 1. The password is hashed here, and the plain text reaches
// neither the table nor memory.
void DevWorld::add_account(const DemoAccount& account) {
    DevAccount added{account.uid, account.name, account.username, sha256_hex(account.password),
                     account.captcha};
    store_.run(
        "INSERT INTO accounts(uid, name, username, password_sha256, captcha, position) "
        "VALUES(?, ?, ?, ?, ?, ?)",
        {added.uid, added.name, added.username, added.password_sha256, std::int64_t{added.captcha},
         static_cast<std::int64_t>(accounts_.size())});
    accounts_.push_back(std::move(added));
}

// Writes one row and one list entry for each direction, because are_friends looks only in the
// first uid's list. A friendship stored one way would let one side write and refuse the other.
void DevWorld::befriend(const std::string& a, const std::string& b) {
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        store_.run("INSERT INTO friends(uid, friend_uid) VALUES(?, ?)", {from, to});
        friends_[from].push_back(to);
    }
}

// Inserts the conversation and its members and returns the entry kept in memory. The order of
// `members` becomes their stored position. The caller supplies a key that matches key_of for the
// type, since later lookups build the key anew, and a person conversation needs exactly two
// members for channel_of.
DevWorld::Conversation& DevWorld::add_conversation(
    const std::string& key, std::uint8_t type, std::string group_no, std::string name,
    const std::vector<std::pair<std::string, int>>& members) {
    // Written before the name and group number are moved into the conversation below, after which
    // the parameters no longer hold them.
    store_.run("INSERT INTO conversations(key, type, group_no, name) VALUES(?, ?, ?, ?)",
               {key, std::int64_t{type}, group_no, name});
    Conversation& conversation = conversations_[key];
    conversation.type = type;
    conversation.group_no = std::move(group_no);
    conversation.name = std::move(name);
    for (const auto& [uid, role] : members) {
        // The size is read before the member is pushed, so positions run 0, 1, 2 in the order
        // given.
        store_.run(
            "INSERT INTO members(key, uid, role, position) VALUES(?, ?, ?, ?)",
            {key, uid, std::int64_t{role}, static_cast<std::int64_t>(conversation.members.size())});
        conversation.members.push_back(uid);
        conversation.roles[uid] = role;
    }
    return conversation;
}

// The index is taken before the push, so it is the place the new message is about to get. Storing
// an index rather than a pointer keeps the entry valid while the list grows. Messages must never
// be removed or reordered, or later indexes would lead to the wrong message.
void DevWorld::keep_message(Conversation& conversation, Message message) {
    // emplace keeps an earlier place: the first copy answers a repeat.
    conversation.first_sent.emplace(std::pair{message.from_uid, message.client_msg_no},
                                    conversation.messages.size());
    conversation.messages.push_back(std::move(message));
}

// The one way a new message enters the world: it gives the numbers, writes the row, keeps the
// message and moves the sender's read position. It does no membership, duplicate or mention
// handling; post does that around it. The returned reference is to the last message in the list,
// so take what is needed from it before appending again.
DevWorld::Message& DevWorld::append(const std::string& key, Conversation& conversation,
                                    const std::string& from, Json payload, std::uint32_t timestamp,
                                    const std::string& client_msg_no, bool revoked) {
    Message message;
    // seq counts within the conversation from 1 without gaps, so message n sits at index n - 1.
    // Revoked messages stay in the list for this reason. The id on the next line counts across the
    // whole world instead.
    message.seq = static_cast<std::uint32_t>(conversation.messages.size() + 1);
    message.id = next_id_++;
    message.client_msg_no = client_msg_no;
    message.from_uid = from;
    message.timestamp = timestamp;
    message.payload = std::move(payload);
    message.revoked = revoked;
    // The row is written while `message` still holds its fields; keep_message below moves them
    // away.
    store_.run(
        "INSERT INTO messages(key, seq, id, client_msg_no, from_uid, timestamp, payload, "
        "revoked) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
        {key, std::int64_t{message.seq}, static_cast<std::int64_t>(message.id),
         message.client_msg_no, message.from_uid, std::int64_t{message.timestamp},
         message.payload.dump(), std::int64_t{revoked}});
    keep_message(conversation, std::move(message));
    set_read(key, conversation, from, conversation.messages.back().seq);  // one's own are read
    return conversation.messages.back();
}

// Stores the position as given, even when it is lower than the old one, so the caller chooses the
// right value. The upsert keeps one row per conversation and user, matching the single entry in
// read_to.
void DevWorld::set_read(const std::string& key, Conversation& conversation, const std::string& uid,
                        std::uint32_t seq) {
    store_.run(
        "INSERT INTO read_positions(key, uid, seq) VALUES(?, ?, ?) "
        "ON CONFLICT(key, uid) DO UPDATE SET seq = excluded.seq",
        {key, uid, std::int64_t{seq}});
    conversation.read_to[uid] = seq;
}

// Returns a copy made under the lock, so the caller can use it after another thread has changed
// the profile.
std::optional<DevAccount> DevWorld::account(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(accounts_, uid, &DevAccount::uid);
    return it == accounts_.end() ? std::nullopt : std::optional(*it);
}

// Compares digests, since the plain password is not kept. An unknown username and a wrong password
// give the same empty result. The captcha flag is not checked here; it goes back to the caller
// with the account.
std::optional<DevAccount> DevWorld::check_password(const std::string& username,
                                                   const std::string& password) const {
    const std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(accounts_, username, &DevAccount::username);
    if (it == accounts_.end() || it->password_sha256 != sha256_hex(password)) {
        return std::nullopt;
    }
    return *it;
}

// Matches a whole uid or a whole username and is case-sensitive: "linxiao" finds 林晓, while "lin"
// or her display name finds nobody. Accounts are tried in stored order and the first match ends
// the search.
std::optional<DevAccount> DevWorld::search(const std::string& keyword) const {
    const std::lock_guard lock(mutex_);
    for (const DevAccount& account : accounts_) {
        if (account.uid == keyword || account.username == keyword) {
            return account;
        }
    }
    return std::nullopt;
}

// Changes only the values that are given and writes both columns, the absent one with its current
// value. An unknown uid changes nothing and is not reported.
void DevWorld::set_profile(const std::string& uid, const std::optional<std::string>& name,
                           std::optional<int> sex) {
    const std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(accounts_, uid, &DevAccount::uid);
    if (it == accounts_.end()) {
        return;
    }
    it->name = name.value_or(it->name);
    it->sex = sex.value_or(it->sex);
    store_.run("UPDATE accounts SET name = ?, sex = ? WHERE uid = ?",
               {it->name, std::int64_t{it->sex}, uid});
}

// Returns a token of 52 characters, "pcs_" and 48 hex digits, while the table and the map keep
// only its digest. The return value is thus the one chance to pass the token on. Token, digest and
// time are made before the lock, which then covers just the two writes.
std::string DevWorld::issue_token(const std::string& uid, const DevDevice& device) {
    std::string token = "pcs_" + random_hex(24);
    const std::string digest = sha256_hex(token);
    const std::int64_t now = now_seconds();
    const std::lock_guard lock(mutex_);
    store_.run(
        "INSERT INTO tokens(token_sha256, uid, device_id, device_name, device_model, "
        "signed_in) VALUES(?, ?, ?, ?, ?, ?)",
        {digest, uid, device.id, device.name, device.model, now});
    tokens_[digest] = Session{uid, device, now};
    return token;
}

// Sessions are keyed by digest, so the presented token is hashed first. A session has no expiry
// here: it holds until revoke_token or revoke_device removes it.
std::optional<std::string> DevWorld::uid_of(const std::string& token) const {
    const std::string digest = sha256_hex(token);
    const std::lock_guard lock(mutex_);
    const auto it = tokens_.find(digest);
    return it == tokens_.end() ? std::nullopt : std::optional(it->second.uid);
}

// Ends the one session that belongs to this token; other sessions on the same device remain. An
// unknown token changes nothing.
void DevWorld::revoke_token(const std::string& token) {
    const std::string digest = sha256_hex(token);
    const std::lock_guard lock(mutex_);
    store_.run("DELETE FROM tokens WHERE token_sha256 = ?", {digest});
    tokens_.erase(digest);
}

// Lists each of the user's devices once, with its latest sign-in, newest first. The pointers lead
// into tokens_, which cannot change while the lock is held.
Json DevWorld::devices(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    std::map<std::string, const Session*> latest;  // by device id
    for (const auto& [digest, session] : tokens_) {
        // operator[] adds a null entry even when the session belongs to somebody else, which is
        // why null entries are skipped below. With sign-ins at 100 and 200 on one device the
        // session of 200 is kept, whichever is met first.
        const Session*& kept = latest[session.device.id];
        if (session.uid == uid && (kept == nullptr || kept->signed_in < session.signed_in)) {
            kept = &session;
        }
    }
    std::vector<const Session*> sessions;
    for (const auto& [id, session] : latest) {
        if (session != nullptr) {
            sessions.push_back(session);
        }
    }
    std::ranges::sort(sessions, std::ranges::greater{}, &Session::signed_in);
    Json list = Json::array();
    for (const Session* session : sessions) {
        char when[32];
        // gmtime_r fills a local struct instead of shared storage, and the text is in UTC, to the
        // minute.
        const std::time_t at = session->signed_in;
        std::tm parts{};
        gmtime_r(&at, &parts);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &parts);
        list.push_back(Json{{"device_id", session->device.id},
                            {"device_name", session->device.name},
                            {"device_model", session->device.model},
                            {"last_login", when},
                            {"can_revoke_session", true}});
    }
    return list;
}

// Ends every session the user has on the device, including older ones that devices does not show.
// The uid is part of the test, so another user's session with the same device id stays. The result
// tells whether any session was there.
bool DevWorld::revoke_device(const std::string& uid, const std::string& device_id) {
    const std::lock_guard lock(mutex_);
    const std::size_t erased = std::erase_if(tokens_, [&](const auto& entry) {
        return entry.second.uid == uid && entry.second.device.id == device_id;
    });
    store_.run("DELETE FROM tokens WHERE uid = ? AND device_id = ?", {uid, device_id});
    return erased > 0;
}

// Looks in a's list only, which is enough because befriend fills both. Takes no lock; callers
// already hold mutex_.
bool DevWorld::are_friends(const std::string& a, const std::string& b) const {
    const auto it = friends_.find(a);
    return it != friends_.end() && has(it->second, b);
}

// Builds the key under which the conversation is stored: for a group "g:" and its number, as in
// "g:g-weekend", for a person channel one made from both uids. Any other type gives an empty key,
// and find would also turn such a request down on its type.
std::string DevWorld::key_of(const std::string& uid, const std::string& channel_id,
                             std::uint8_t channel_type) {
    return channel_type == kGroupChannel    ? "g:" + channel_id
           : channel_type == kPersonChannel ? person_key(uid, channel_id)
                                            : std::string();
}

// Gives null alike for a conversation that does not exist, has another type or does not have uid
// as a member, so callers cannot tell these apart. The pointer leads into conversations_ and is
// meant for use under the lock.
const DevWorld::Conversation* DevWorld::find(const std::string& uid, const std::string& channel_id,
                                             std::uint8_t channel_type) const {
    const auto it = conversations_.find(key_of(uid, channel_id, channel_type));
    if (it == conversations_.end() || it->second.type != channel_type ||
        !has(it->second.members, uid)) {
        return nullptr;
    }
    return &it->second;
}

// The same person conversation has a different channel id for each side: 林晓 sees u-chen and 陈默
// sees u-lin. Expects uid to be one of the two members; for anyone else it would return the first.
std::string DevWorld::channel_of(const std::string& uid, const Conversation& conversation) {
    return conversation.type == kGroupChannel ? conversation.group_no
           : conversation.members[0] == uid   ? conversation.members[1]
                                              : conversation.members[0];
}

// Builds the form in which clients get a message. An edit travels beside the original payload, in
// message_extra, and a revoked message keeps its payload and is marked by the flags, so showing
// either is left to the client.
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
                {"message_extra", Json{{"revoke", message.revoked ? 1 : 0},
                                       {"readed_count", message.readers.size()}}},
                {"readed_count", message.readers.size()}};
    if (!message.edit.is_null()) {
        record["message_extra"]["content_edit"] = message.edit;
    }
    return record;
}

// Describes one conversation as uid sees it: counters, the user's own settings and up to `recent`
// of the newest messages. The recents run newest first, the opposite of what history returns.
Json DevWorld::element(const std::string& uid, const std::string& channel_id,
                       const Conversation& conversation, std::size_t recent) const {
    const std::uint32_t last = conversation.messages.empty() ? 0 : conversation.messages.back().seq;
    const auto read = conversation.read_to.find(uid);
    std::uint32_t unread = 0;
    for (const Message& message : conversation.messages) {
        // A user without a read position counts as having read up to 0, so everything others wrote
        // is unread. One's own messages and revoked ones do not count.
        if (message.seq > (read == conversation.read_to.end() ? 0 : read->second) &&
            message.from_uid != uid && !message.revoked) {
            ++unread;
        }
    }
    Json recents = Json::array();
    const std::string key = key_of(uid, channel_id, conversation.type);
    // Walks back from the end and stops once enough records are taken. A message hidden from this
    // user is passed over without using up a place, so older ones can fill the list.
    for (auto it = conversation.messages.rbegin();
         it != conversation.messages.rend() && recents.size() < recent; ++it) {
        if (!hidden_from(uid, key, it->seq)) {
            recents.push_back(record(*it));  // newest first
        }
    }
    const std::uint32_t timestamp =
        conversation.messages.empty() ? kWorldStart : conversation.messages.back().timestamp;
    // The version rises with the last message's time, then with its seq: seq 8 at 1,765,000,420
    // gives 1,765,000,420,008. The widening to 64 bits comes before the multiplication because the
    // product does not fit in 32. It reflects only the last message, so a new read position or
    // setting leaves it unchanged.
    return Json{{"channel_id", channel_id},
                {"channel_type", conversation.type},
                {"version", static_cast<std::uint64_t>(timestamp) * 1000 + last},
                {"last_msg_seq", last},
                {"timestamp", timestamp},
                {"unread", unread},
                {"stick", setting(uid, key).top ? 1 : 0},
                {"mute", setting(uid, key).mute ? 1 : 0},
                {"recents", std::move(recents)}};
}

// Collects the conversations together with the names and settings needed to show them, in one pass
// under one lock, so the parts of the answer agree. Entries come in the order conversations_ holds
// them, not by time.
Json DevWorld::conversations(const std::string& uid, std::size_t recent) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    Json users = Json::array();
    Json groups = Json::array();
    Json boundaries = Json::array();
    for (const auto& [key, conversation] : conversations_) {
        if (!has(conversation.members, uid)) {
            continue;
        }
        const std::string channel_id = channel_of(uid, conversation);
        const OwnSetting own = setting(uid, key);
        const std::uint32_t last =
            conversation.messages.empty() ? 0 : conversation.messages.back().seq;
        // With removal at seq 8 the conversation stays away while its last seq is 8 and returns
        // with 9. The test for above 0 keeps a conversation without messages, whose last seq is 0,
        // in the list when it was never removed. Skipping here also leaves out its clear boundary.
        if (own.removed_through > 0 && last <= own.removed_through) {
            continue;  // removed from the list until a newer message
        }
        if (const std::uint32_t cleared = cleared_through(uid, key); cleared > 0) {
            boundaries.push_back(Json{{"channel_id", channel_id},
                                      {"channel_type", conversation.type},
                                      {"cleared_through_message_seq", cleared}});
        }
        if (conversation.type == kGroupChannel) {
            list.push_back(element(uid, conversation.group_no, conversation, recent));
            groups.push_back(Json{{"group_no", conversation.group_no},
                                  {"status", conversation.status},
                                  {"remark", ""},
                                  {"name", conversation.name},
                                  {"top", own.top ? 1 : 0},
                                  {"mute", own.mute ? 1 : 0}});
            continue;
        }
        list.push_back(element(uid, channel_id, conversation, recent));
        const auto remark = remarks_.find({uid, channel_id});
        users.push_back(Json{{"uid", channel_id},
                             {"remark", remark != remarks_.end() ? remark->second : ""},
                             {"name", name_of(channel_id)},
                             {"top", own.top ? 1 : 0},
                             {"mute", own.mute ? 1 : 0}});
    }
    return Json{{"conversations", std::move(list)},
                {"users", std::move(users)},
                {"groups", std::move(groups)},
                {"history_clear_boundaries", std::move(boundaries)},
                {"cmd_version", 0}};
}

// Returns up to `limit` messages in ascending seq. Mode 1 reads forward from `start`; other modes
// read back from it, with 0 meaning the newest. With 157 messages, none hidden, and a limit of 30,
// start 100 gives 100 to 129 in mode 1 and 71 to 100 otherwise, and start 0 in the backward mode
// gives 128 to 157.
std::optional<Json> DevWorld::history(const std::string& uid, const std::string& channel_id,
                                      std::uint8_t channel_type, std::uint64_t start,
                                      std::size_t limit, int pull_mode) const {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, channel_id, channel_type);
    Json messages = Json::array();
    if (conversation == nullptr) {
        // Friends who have not written yet get an empty history, matching post, which would accept
        // their first message. Everyone else gets no value at all, so the caller can tell a
        // refusal from an empty list.
        if (channel_type == kPersonChannel && are_friends(uid, channel_id)) {
            return Json{{"messages", std::move(messages)}, {"cleared_through_message_seq", 0}};
        }
        return std::nullopt;
    }
    const auto& all = conversation->messages;
    const std::string key = key_of(uid, channel_id, channel_type);
    std::vector<const Message*> picked;
    if (pull_mode == 1) {
        for (const Message& message : all) {
            if (message.seq >= start && picked.size() < limit &&
                !hidden_from(uid, key, message.seq)) {
                picked.push_back(&message);
            }
        }
    } else {
        for (auto it = all.rbegin(); it != all.rend() && picked.size() < limit; ++it) {
            if ((start == 0 || it->seq <= start) && !hidden_from(uid, key, it->seq)) {
                picked.push_back(&*it);
            }
        }
        // Picked from the newest back so that the limit keeps the newest ones, then turned round
        // so both modes return ascending order.
        std::ranges::reverse(picked);
    }
    for (const Message* message : picked) {
        messages.push_back(record(*message));
    }
    // A message looked up by itself names a packet its listings leave out.
    if (pull_mode == 1 && limit == 1 && !messages.empty()) {
        // Changes the record built above, which holds its own copy of the payload. The stored
        // message keeps the id under the other key only, and longer listings go on showing it that
        // way.
        Json& payload = messages.back()["payload"];
        if (const auto late = payload.find(kLatePacketIdKey); late != payload.end()) {
            payload["red_packet_id"] = *late;
        }
    }
    return Json{{"messages", std::move(messages)},
                {"cleared_through_message_seq", cleared_through(uid, key)}};
}

// Moves the read position to the last message. Friends without a conversation get true, though
// there is nothing to write; someone who is neither member nor friend gets false.
bool DevWorld::clear_unread(const std::string& uid, const std::string& channel_id,
                            std::uint8_t channel_type) {
    const std::lock_guard lock(mutex_);
    if (find(uid, channel_id, channel_type) == nullptr) {
        return channel_type == kPersonChannel && are_friends(uid, channel_id);
    }
    const std::string key = key_of(uid, channel_id, channel_type);
    // find returns a const pointer, so the entry is fetched again by key to change it. at cannot
    // fail here, since find has just found the same key.
    Conversation& conversation = conversations_.at(key);
    set_read(key, conversation, uid,
             conversation.messages.empty() ? 0 : conversation.messages.back().seq);
    return true;
}

// A user without friends gets an empty list. The version is the friend's place in the list counted
// from 1, so it depends on the order in which friendships were stored.
Json DevWorld::friends(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    const auto it = friends_.find(uid);
    for (const std::string& other :
         it == friends_.end() ? std::vector<std::string>() : it->second) {
        const auto remark = remarks_.find({uid, other});
        Json record{{"uid", other},
                    {"name", name_of(other)},
                    {"remark", remark != remarks_.end() ? remark->second : ""},
                    {"vercode", "dev-" + other},
                    {"follow", 1},
                    {"version", list.size() + 1}};
        // The online fields are left out when no presence is known for the friend, so an absent
        // field is different from offline.
        if (const std::optional<DevPresence> presence = presence_of(other)) {
            record["online"] = presence->online ? 1 : 0;
            record["last_offline"] = presence->last_offline;
        }
        list.push_back(std::move(record));
    }
    return list;
}

// Lists the groups the user belongs to, except those the user has marked as not saved. A member
// without a flags entry has the defaults, and the group is listed.
Json DevWorld::groups(const std::string& uid) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [key, conversation] : conversations_) {
        const auto flags = conversation.flags.find(uid);
        if (conversation.type == kGroupChannel && has(conversation.members, uid) &&
            (flags == conversation.flags.end() || !flags->second.unsaved)) {
            list.push_back(Json{{"group_no", conversation.group_no},
                                {"name", conversation.name},
                                {"status", conversation.status},
                                {"role", conversation.roles.at(uid)}});
        }
    }
    return list;
}

// Tells only whether the group exists and does not look at membership, unlike group, which gives
// no value to outsiders.
bool DevWorld::has_group(const std::string& group_no) const {
    const std::lock_guard lock(mutex_);
    return conversations_.contains("g:" + group_no);
}

std::optional<Json> DevWorld::group(const std::string& uid, const std::string& group_no) const {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, group_no, kGroupChannel);
    if (conversation == nullptr) {
        // A member who left still reads the group, as one who quit it.
        const auto it = conversations_.find("g:" + group_no);
        // The flags entry is checked before at reads it, since at throws on a missing key. Someone
        // who never belonged has no `left` flag and gets no value, the same as for an unknown
        // group.
        if (it == conversations_.end() || !it->second.flags.contains(uid) ||
            !it->second.flags.at(uid).left) {
            return std::nullopt;
        }
        return Json{{"group_no", group_no},
                    {"name", it->second.name},
                    {"status", it->second.status},
                    {"quit", 1}};
    }
    // Members get a flags entry only when something is set for them, so a missing one is read as a
    // default Flags instead of an error.
    const auto flags = conversation->flags.find(uid);
    const Conversation::Flags own =
        flags == conversation->flags.end() ? Conversation::Flags{} : flags->second;
    return Json{{"group_no", group_no},
                {"name", conversation->name},
                {"status", conversation->status},
                {"quit", 0},
                {"role", conversation->roles.at(uid)},
                {"forbidden", conversation->forbidden ? 1 : 0},
                {"invite", conversation->invite ? 1 : 0},
                {"save", own.unsaved ? 0 : 1},
                {"member_status", own.blacklisted ? 2 : 1},
                {"forbidden_expir_time", own.muted_until},
                {"allow_member_pinned_message", 1},
                {"notice", conversation->notice},
                {"member_count", conversation->members.size()}};
}

// Pages through the members by version, which is simply the member's place counted from 1. With
// five members and a limit of 2, version 0 gives versions 1 and 2, version 2 gives 3 and 4, and
// version 4 gives 5. A version at or past the end gives an empty list, while a non-member gets no
// value.
std::optional<Json> DevWorld::group_members(const std::string& uid, const std::string& group_no,
                                            std::uint64_t version, std::size_t limit) const {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, group_no, kGroupChannel);
    if (conversation == nullptr) {
        return std::nullopt;
    }
    Json list = Json::array();
    for (std::size_t i = version; i < conversation->members.size() && list.size() < limit; ++i) {
        const std::string& member = conversation->members[i];
        const auto flags = conversation->flags.find(member);
        const Conversation::Flags own =
            flags == conversation->flags.end() ? Conversation::Flags{} : flags->second;
        list.push_back(Json{{"uid", member},
                            {"name", name_of(member)},
                            {"remark", ""},
                            {"role", conversation->roles.at(member)},
                            {"status", own.blacklisted ? 2 : 1},
                            {"forbidden_expir_time", own.muted_until},
                            {"robot", member.starts_with("bot_") ? 1 : 0},
                            {"is_deleted", 0},
                            {"version", i + 1}});
    }
    return list;
}

// Replaces the whole saved state of a channel: a field that is missing from the body, or has the
// wrong type, is reset to empty or 0 rather than kept. Clients therefore have to send all fields
// each time. Friends may save a draft before their conversation exists.
bool DevWorld::save_extra(const std::string& uid, const std::string& channel_id,
                          std::uint8_t channel_type, const Json& body) {
    const std::lock_guard lock(mutex_);
    if (find(uid, channel_id, channel_type) == nullptr &&
        !(channel_type == kPersonChannel && are_friends(uid, channel_id))) {
        return false;
    }
    Extra& extra = extras_[{uid, channel_id, channel_type}];
    const auto draft = body.find("draft");
    extra.draft = draft != body.end() && draft->is_string() ? draft->get<std::string>() : "";
    extra.browse_to = unsigned_member(body, "browse_to");
    extra.keep_message_seq = unsigned_member(body, "keep_message_seq");
    const auto offset = body.find("keep_offset_y");
    // Unlike the two fields above, the offset may be negative, so any integer is accepted.
    extra.keep_offset_y =
        offset != body.end() && offset->is_number_integer() ? offset->get<std::int64_t>() : 0;
    // One counter serves all users and channels, so each save gets a version above all earlier
    // ones. A client that asks extras for what is newer than its last known version then finds
    // exactly the later saves.
    extra.version = ++extras_version_;
    store_.run(
        "INSERT INTO extras(uid, channel_id, channel_type, draft, browse_to, "
        "keep_message_seq, keep_offset_y, version) VALUES(?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(uid, channel_id, channel_type) DO UPDATE SET draft = excluded.draft, "
        "browse_to = excluded.browse_to, keep_message_seq = excluded.keep_message_seq, "
        "keep_offset_y = excluded.keep_offset_y, version = excluded.version",
        {uid, channel_id, std::int64_t{channel_type}, extra.draft,
         static_cast<std::int64_t>(extra.browse_to),
         static_cast<std::int64_t>(extra.keep_message_seq), extra.keep_offset_y,
         static_cast<std::int64_t>(extra.version)});
    return true;
}

// Returns the user's entries saved after `version`: with entries at 4, 7 and 9, asking for 7 gives
// only 9, and 0 gives all three. They come in the order extras_ holds them, which need not be
// version order, so the highest version has to be looked for rather than taken from the last
// entry.
Json DevWorld::extras(const std::string& uid, std::uint64_t version) const {
    const std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [key, extra] : extras_) {
        const auto& [owner, channel_id, channel_type] = key;
        if (owner == uid && extra.version > version) {
            list.push_back(Json{{"channel_id", channel_id},
                                {"channel_type", channel_type},
                                {"browse_to", extra.browse_to},
                                {"keep_message_seq", extra.keep_message_seq},
                                {"keep_offset_y", extra.keep_offset_y},
                                {"draft", extra.draft},
                                {"version", extra.version}});
        }
    }
    return list;
}

// Applies the rule history and save_extra use: membership, or friendship on a person channel that
// has no conversation yet.
bool DevWorld::in_conversation(const std::string& uid, const std::string& channel_id,
                               std::uint8_t channel_type) const {
    const std::lock_guard lock(mutex_);
    return find(uid, channel_id, channel_type) != nullptr ||
           (channel_type == kPersonChannel && are_friends(uid, channel_id));
}

// Finds a message the user may change, which means one the user sent in a conversation the user
// belongs to. `key` is filled for the caller's UPDATE once membership is established, even if the
// message is then not found. The pointer allows changes to the list, so the caller must hold the
// lock while using it.
DevWorld::Message* DevWorld::own_message(const std::string& uid, const std::string& channel_id,
                                         std::uint8_t channel_type, std::uint64_t message_id,
                                         std::string& key) {
    if (find(uid, channel_id, channel_type) == nullptr) {
        return nullptr;
    }
    key = key_of(uid, channel_id, channel_type);
    for (Message& message : conversations_.at(key).messages) {
        if (message.id == message_id) {
            return message.from_uid == uid ? &message : nullptr;
        }
    }
    return nullptr;
}

// An outsider gets an empty list, just as the only member of a conversation would.
std::vector<std::string> DevWorld::others_in(const std::string& uid, const std::string& channel_id,
                                             std::uint8_t channel_type) const {
    const std::lock_guard lock(mutex_);
    const Conversation* conversation = find(uid, channel_id, channel_type);
    if (conversation == nullptr) {
        return {};
    }
    std::vector<std::string> others;
    std::ranges::copy_if(conversation->members, std::back_inserter(others),
                         [&](const std::string& member) { return member != uid; });
    return others;
}

// Marks the message instead of removing it: seq values have to stay without gaps, and first_sent
// holds places in the list. The payload is kept too, and unread counts and search pass the message
// over. Revoking twice succeeds both times.
bool DevWorld::revoke(const std::string& uid, const std::string& channel_id,
                      std::uint8_t channel_type, std::uint64_t message_id) {
    const std::lock_guard lock(mutex_);
    std::string key;
    Message* message = own_message(uid, channel_id, channel_type, message_id, key);
    if (message == nullptr) {
        return false;
    }
    // Opened after the lock, so it is destroyed first: the commit is done before another thread
    // can enter. The update and whatever changed writes to the store belong to the same
    // transaction.
    const StoreTransaction transaction(store_);
    message->revoked = true;
    store_.run("UPDATE messages SET revoked = 1 WHERE key = ? AND seq = ?",
               {key, std::int64_t{message->seq}});
    changed(key, *message);
    return true;
}

// Keeps the new content beside the original payload, and a later edit replaces the earlier one.
// The object test has to come before value, which throws when the payload is not an object. A
// revoked message cannot be edited.
bool DevWorld::edit(const std::string& uid, const std::string& channel_id,
                    std::uint8_t channel_type, std::uint64_t message_id, const Json& content) {
    const std::lock_guard lock(mutex_);
    std::string key;
    Message* message = own_message(uid, channel_id, channel_type, message_id, key);
    // Only a text message has a text to replace.
    if (message == nullptr || message->revoked || !message->payload.is_object() ||
        message->payload.value("type", 0) != 1) {
        return false;
    }
    const StoreTransaction transaction(store_);
    message->edit = content;
    store_.run("UPDATE messages SET edit = ? WHERE key = ? AND seq = ?",
               {content.dump(), key, std::int64_t{message->seq}});
    changed(key, *message);
    return true;
}

// Searches what the user's conversations currently show, newest first. `only` narrows it to one
// channel, named as this user sees it: for a person channel that is the other person's uid. The
// match is a plain case-sensitive substring.
Json DevWorld::search_messages(
    const std::string& uid, const std::string& keyword,
    const std::optional<std::pair<std::string, std::uint8_t>>& only) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::pair<const Message*, Json>> hits;
    for (const auto& [key, conversation] : conversations_) {
        if (!has(conversation.members, uid)) {
            continue;
        }
        const std::string channel_id = channel_of(uid, conversation);
        if (only && (only->first != channel_id || only->second != conversation.type)) {
            continue;
        }
        const auto peer = std::ranges::find(accounts_, channel_id, &DevAccount::uid);
        // A group is titled with its own name and a person channel with the other person's name,
        // or with the uid when there is no such account.
        const std::string title = conversation.type == kGroupChannel ? conversation.name
                                  : peer != accounts_.end()          ? peer->name
                                                                     : channel_id;
        for (const Message& message : conversation.messages) {
            // An edited message is searched by its new content alone, so words that were in the
            // original only no longer find it.
            const Json& shown = message.edit.is_null() ? message.payload : message.edit;
            const auto content = shown.find("content");
            // The order of the tests matters: `content` may be read only once it is known to exist
            // and to be a string. Pictures, files and other payloads without a text in "content"
            // drop out here.
            if (message.revoked || content == shown.end() || !content->is_string() ||
                content->get<std::string>().find(keyword) == std::string::npos) {
                continue;
            }
            Json hit = record(message);
            // payload_json carries the text that matched, while the record's own payload is still
            // the original one.
            hit["payload_json"] = shown.dump();
            hit["channel"] = Json{{"channel_id", channel_id},
                                  {"channel_type", conversation.type},
                                  {"channel_name", title}};
            hits.emplace_back(&message, std::move(hit));
        }
    }
    std::ranges::sort(hits, std::ranges::greater{},
                      [](const auto& hit) { return hit.first->timestamp; });
    Json list = Json::array();
    for (auto& [message, hit] : hits) {
        list.push_back(std::move(hit));
    }
    return list;
}

// Accepts a send and returns its numbers and the deliveries to make. Sending again with the same
// client number gives back the first id and seq with no deliveries, so a client can repeat a send
// whose answer it missed without others getting it twice. The right to write is checked before
// that lookup, so a sender who has lost it is refused on a repeat too.
std::variant<Accepted, PostError> DevWorld::post(const std::string& from_uid,
                                                 const std::string& channel_id,
                                                 std::uint8_t channel_type,
                                                 const std::string& client_msg_no,
                                                 const std::string& payload_json) {
    // With exceptions off, malformed text becomes a discarded value that is tested below. Parsing
    // needs no shared state and so happens before the lock.
    Json payload = Json::parse(payload_json, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) {
        return PostError::BadPayload;
    }
    const std::lock_guard lock(mutex_);
    const std::string key = key_of(from_uid, channel_id, channel_type);
    if (find(from_uid, channel_id, channel_type) == nullptr) {
        if (channel_type != kPersonChannel || !are_friends(from_uid, channel_id)) {
            return PostError::NotMember;
        }
        // Friends' first words open their conversation.
        const StoreTransaction transaction(store_);
        // The transaction around this call ends with the block. It must be closed before the one
        // for the message begins, since SQLite refuses a BEGIN inside an open transaction.
        add_conversation(key, kPersonChannel, "", "",
                         {{from_uid, kMemberRole}, {channel_id, kMemberRole}});
    }
    Conversation& conversation = conversations_.at(key);
    if (channel_type == kPersonChannel ? blocked(channel_id, from_uid)
                                       : !may_write(conversation, from_uid)) {
        return PostError::NotMember;
    }
    // The lookup includes the sender, so two members may use the same client number. An empty
    // number is never looked up, and append is given a random one for it, so each such send counts
    // as new.
    if (!client_msg_no.empty()) {
        if (const auto earlier = conversation.first_sent.find({from_uid, client_msg_no});
            earlier != conversation.first_sent.end()) {
            const Message& first = conversation.messages[earlier->second];
            return Accepted{first.id, first.seq, {}};
        }
    }
    const StoreTransaction transaction(store_);
    // The message and its mention reminders are written inside the one transaction opened above,
    // so they are committed together.
    const Message& message = append(key, conversation, from_uid, std::move(payload), now_seconds(),
                                    client_msg_no.empty() ? random_hex(16) : client_msg_no);
    if (channel_type == kGroupChannel) {
        remind_mentioned(key, conversation, message);
    }
    return Accepted{message.id, message.seq,
                    deliveries_of(conversation, channel_id, message, payload_json)};
}

// Builds one delivery for each member except the sender. The payload is the text exactly as the
// sender posted it, not a new dump of the parsed value.
std::vector<Delivery> DevWorld::deliveries_of(const Conversation& conversation,
                                              const std::string& channel_id, const Message& message,
                                              const std::string& payload) {
    std::vector<Delivery> deliveries;
    for (const std::string& member : conversation.members) {
        if (member == message.from_uid) {
            continue;
        }
        qv::testing::OutgoingMessage out;
        out.from_uid = message.from_uid;
        // A person channel is named from the receiver's side: when u-lin writes to u-chen, u-chen
        // gets channel u-lin. A group has the same id for everyone.
        out.channel_id = conversation.type == kGroupChannel ? channel_id : message.from_uid;
        out.channel_type = conversation.type;
        out.message_id = message.id;
        out.message_seq = message.seq;
        out.timestamp = message.timestamp;
        out.client_msg_no = message.client_msg_no;
        out.payload = payload;
        deliveries.push_back(Delivery{member, std::move(out)});
    }
    return deliveries;
}

}  // namespace mirvok::dev
