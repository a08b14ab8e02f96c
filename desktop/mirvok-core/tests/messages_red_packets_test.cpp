/*
 * Checks the red packet calls of an ApiClient against scripted replies: reading wallets, currency
 * labels, details and claim pages, and the two calls that move money, sending and claiming.
 * Replies pass through a payment envelope whose refusal and incomplete texts recur in the tests.
 * The thread through the file is that a send or claim whose result is not proved by the reply is
 * reported as unknown, not as failed. Small builders make a valid form or reply, and each table
 * case changes one thing in it. Tests on RedPacketsTest share the session client and the request
 * record of their fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "messages_test_support.hpp"
#include "mirvok-core/messages/red_packet_claims.hpp"
#include "mirvok-core/messages/red_packet_send.hpp"
#include "mirvok-core/messages/red_packets.hpp"
#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using namespace std::chrono_literals;

// Shown when a payment may have gone through: it sends the user to the wallet records and warns
// against paying twice.
constexpr const char* kUnconfirmed = "发送结果待确认，请先核对钱包记录，勿重复支付";
constexpr const char* kClaimUnknown = "领取结果待确认，请刷新红包详情及钱包余额，勿重复领取";
// Stands for an explicit success of false, the one reply that proves the service did nothing.
constexpr const char* kRefused = "红包服务拒绝了请求，请刷新查看状态";
// Stands for an envelope that says neither yes nor no in a readable way.
constexpr const char* kIncomplete = "红包服务响应不完整";
// One text covers every broken form rule, so the form test labels its cases by name to tell them
// apart.
constexpr const char* kFormText = "红包金额、份数或支付密码格式不正确";
constexpr const char* kGroupForbids = "当前群聊无法发送红包";

// The comma depends on what is already in out, so an empty leading item would get no separator.
// The items here are JSON objects and not empty.
std::string comma_joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}

// The amount counts hundredths: 100 goes out as 1.0. Kind and description keep their defaults,
// which the send test expects as a normal packet with the stock greeting.
RedPacketSendRequest person_form(std::uint64_t amount = 100) {
    RedPacketSendRequest form;
    form.target = {"u2", kPersonConversation};
    form.currency = {"c1", "¥", "10.00"};
    form.sender_name = "小明";
    form.payment_password = "123456";
    form.amount = amount;
    form.count = 1;
    return form;
}

// Currency, sender name and password come from person_form; only target, count and kind differ.
RedPacketSendRequest group_form(std::uint64_t amount, std::uint16_t count, RedPacketKind kind) {
    RedPacketSendRequest form = person_form(amount);
    form.target = {"g1", kGroupConversation};
    form.count = count;
    form.kind = kind;
    return form;
}

// The result of a send that the service confirms for `form`, with some members replaced.
std::string confirmation(const RedPacketSendRequest& form, const std::string& replaced = "") {
    JsonValue result = JsonValue::object();
    result["id"] = "rp1";
    result["senderId"] = kOwnUid;
    result["currencyId"] = form.currency.currency_id;
    result["totalCount"] = form.count;
    // Two decimals with a padded zero: 1234 gives "12.34", 100 gives "1.00" and 5 gives "0.05".
    result["totalAmount"] = std::to_string(form.amount / 100) + "." +
                            (form.amount % 100 < 10 ? "0" : "") + std::to_string(form.amount % 100);
    if (!replaced.empty()) {
        const JsonValue changes = JsonValue::parse(replaced);
        for (const auto& [key, value] : changes.items()) {
            // A null removes the member, which lets a case test a missing field; details() below
            // stores the null instead.
            if (value.is_null()) {
                result.erase(key);
            } else {
                result[key] = value;
            }
        }
    }
    return R"({"success":true,"result":)" + result.dump() + "}";
}

// Matches by prefix, so a query string does not matter, but a path that is the start of another
// one would count both.
std::size_t requests_to(const std::vector<RecordedRequest>& all, std::string_view path) {
    std::size_t n = 0;
    for (const auto& r : all) {
        n += r.target.starts_with("/api/chat/" + std::string(path)) ? 1 : 0;
    }
    return n;
}

// The request arrives and no answer follows, so the client has to give up waiting by itself;
// dropped_reply() stands for a lost connection.
RestReply stalled_reply() {
    RestReply r;
    r.no_answer = true;
    return r;
}

class RedPacketsTest : public RestSessionTest {
  protected:
    // A client on the fake's plain-HTTP origin on 127.0.0.1, which the base URL rule allows.
    ApiClient plain_http_client() {
        ApiClient client;
        EXPECT_TRUE(client.set_base_url(service_.url(RestOrigin::Extra) + "/api/chat/"));
        // With a session set, a refusal comes from the plain HTTP scheme and not from a missing
        // login.
        client.set_session(kOwnUid, "tok");
        return client;
    }
};

// A success of false refuses even when a result is present. With a result member, success must be
// the boolean true and the result an object or array. Without one, the whole reply is the value if
// it is an object or array, so a success of "false" as text passes through unchanged.
TEST(PaymentEnvelopeTest, EachReplyShapeGivesItsValueOrText) {
    const struct {
        const char* reply;
        const char* value;  // null: `error`
        const char* error;
    } cases[] = {
        {R"({"success":false,"result":{"id":"x"}})", nullptr, kRefused},
        {R"({"success":false})", nullptr, kRefused},
        {R"({"success":true,"result":{"id":"x"}})", R"({"id":"x"})", nullptr},
        {R"({"success":true,"result":[1]})", "[1]", nullptr},
        {R"({"result":{"id":"x"}})", nullptr, kIncomplete},
        {R"({"success":1,"result":{}})", nullptr, kIncomplete},
        {R"({"success":true,"result":"x"})", nullptr, kIncomplete},
        {R"({"success":true,"result":null})", nullptr, kIncomplete},
        {R"({"success":true})", R"({"success":true})", nullptr},
        {R"({"success":"false","id":"x"})", R"({"success":"false","id":"x"})", nullptr},
        {"[1,2]", "[1,2]", nullptr},
        {R"("text")", nullptr, kIncomplete},
        {"5", nullptr, kIncomplete},
        {"null", nullptr, kIncomplete},
    };
    for (const auto& c : cases) {
        const auto got = unwrap_payment_envelope(JsonValue::parse(c.reply));
        if (c.value != nullptr) {
            ASSERT_TRUE(got) << c.reply << ": " << got.error();
            // The expected texts have success before id, so this relies on dump() keeping the
            // order of members rather than sorting them.
            EXPECT_EQ(got->dump(), c.value) << c.reply;
        } else {
            ASSERT_FALSE(got) << c.reply;
            EXPECT_EQ(got.error(), c.error) << c.reply;
        }
    }
}

// An accepted id comes back unchanged and holds 1 to 128 characters. Ids become part of request
// paths, so slashes, dots and percent signs are out.
TEST(RedPacketIdTest, OnlyShortIdsOfLettersDigitsUnderscoreAndDash) {
    for (const std::string& id : {std::string("a"), std::string("A-z_09"), std::string(128, 'x')}) {
        EXPECT_EQ(validate_red_packet_id(id), id);
    }
    // The NUL case gives its length of 3, because the constructor would otherwise stop at the NUL
    // and yield the valid id "a".
    for (const std::string& id :
         {std::string(""), std::string(129, 'x'), std::string("a/b"), std::string(".."),
          std::string("a b"), std::string("é"), std::string("a\0b", 3), std::string("a%2F")}) {
        EXPECT_EQ(validate_red_packet_id(id).error(), "红包编号无效") << id;
    }
}

// An element that cannot be read is left out without failing the list. That removes c3 (no label),
// c4 (an exponent in the balance), c5 (a negative balance), the one without an id and the bare 7.
// A missing or empty symbol falls back to the name, and a numeric balance of 12.5 becomes text.
TEST_F(RedPacketsTest, WalletsKeepReadableElementsInOrder) {
    // Both labels exceed their limits: a symbol is cut to 24 characters and a name to 64. Each
    // character takes three bytes in UTF-8, so a cut by bytes would show.
    const std::string long_symbol = repeat("币", 30);
    const std::string long_name = repeat("元", 70);
    answer("GET", "payment/wallet/all", 200,
           R"({"success":true,"result":[)"
           R"({"currency":{"id":"c1","symbol":"¥","name":"人民币"},"balance":"10.50"},)"
           R"({"currency":{"id":"c2","name":"积分"},"balance":12.5},)"
           R"({"currency":{"id":"c3"},"balance":"1"},)"
           R"({"currency":{"id":"c4","symbol":"$"},"balance":"1e3"},)"
           R"({"currency":{"id":"c5","symbol":"$"},"balance":-5},)"
           R"({"currency":{"symbol":"$"},"balance":"1"},)"
           R"({"currency":{"id":"c6","symbol":")" +
               long_symbol +
               R"("},"balance":"0"},)"
               R"({"currency":{"id":"c7","symbol":"","name":")" +
               long_name +
               R"("},"balance":"3."},)"
               R"(7]})");
    const auto wallets = fetch_wallets(client_);
    ASSERT_TRUE(wallets) << wallets.error();
    EXPECT_EQ(*wallets, (std::vector<WalletBalance>{{"c1", "¥", "10.50"},
                                                    {"c2", "积分", "12.5"},
                                                    {"c6", repeat("币", 24), "0"},
                                                    {"c7", repeat("元", 64), "3."}}));
    EXPECT_EQ(last_request().method, "GET");
    EXPECT_EQ(last_request().target, "/api/chat/payment/wallet/all");

    // Unlike a bad element, a result that is no array fails the whole call. An HTTP error passes
    // on the message of the service.
    const struct {
        unsigned status;
        const char* body;
        const char* error;
    } failures[] = {
        {200, R"({"success":true,"result":{"wallets":[]}})", "钱包响应不完整"},
        {200, R"({"success":false})", kRefused},
        {200, R"({"result":[]})", kIncomplete},
        {500, R"({"msg":"钱包服务维护中"})", "钱包服务维护中"},
    };
    for (const auto& f : failures) {
        answer("GET", "payment/wallet/all", f.status, f.body);
        EXPECT_EQ(fetch_wallets(client_).error(), f.error) << f.body;
    }
}

// The first element with the id decides, even without a usable label: an empty symbol followed by
// a second c1 with "¥" still gives nothing. Here a name is cut to 48 characters, not 64 as for
// wallets. Refusals, HTTP errors and unreadable bodies all end as no label, so callers cannot tell
// them apart.
TEST_F(RedPacketsTest, CurrencyLabelComesFromTheFirstMatchingElementOrNothing) {
    const struct {
        unsigned status;
        std::string body;
        std::optional<std::string> label;
    } cases[] = {
        {200, R"([{"id":"c0","symbol":"$"},{"id":"c1","symbol":"¥","name":"人民币"}])", "¥"},
        {200,
         R"({"success":true,"result":[{"id":"c1","symbol":"","name":")" + repeat("元", 60) +
             R"("}]})",
         repeat("元", 48)},
        {200, R"([{"id":"c1","symbol":""},{"id":"c1","symbol":"¥"}])", std::nullopt},
        {200, R"([{"id":1,"symbol":"¥"}])", std::nullopt},
        {200, R"([{"id":"c2","symbol":"¥"}])", std::nullopt},
        {200, R"({"success":true,"result":{"id":"c1","symbol":"¥"}})", std::nullopt},
        {200, R"({"success":false})", std::nullopt},
        {500, R"({"msg":"失败"})", std::nullopt},
        {200, "not json", std::nullopt},
    };
    for (const auto& c : cases) {
        answer("GET", "payment/currency/all", c.status, c.body);
        EXPECT_EQ(fetch_currencies(client_, "c1"), c.label) << c.body;
    }
    EXPECT_EQ(last_request().target, "/api/chat/payment/currency/all");
}

// Each share needs at least one hundredth, so 1 over 2 fails. A normal packet must divide evenly:
// 10 over 3 leaves 1 and fails, while a random one may split it. The count runs from 1 to 9,999;
// 10,000 over 10,000 divides evenly, so the count limit alone refuses it. The password is six
// ASCII digits, and the description is limited to 100 characters, not bytes.
TEST_F(RedPacketsTest, FormRulesAreCheckedBeforeAnyRequest) {
    // Lets the group forms that pass the rules also pass the check of the user's standing.
    answer("GET", "groups/g1", 200, R"({"status":1,"role":0})");
    // Takes the form by value, so each case changes its own copy.
    const auto with = [](RedPacketSendRequest form, auto change) {
        change(form);
        return form;
    };
    const struct {
        const char* name;
        RedPacketSendRequest form;
        bool passes;
    } cases[] = {
        {"one hundredth to a person", person_form(1), true},
        {"one hundredth in two shares", group_form(1, 2, RedPacketKind::Random), false},
        {"normal 10 over 3", group_form(10, 3, RedPacketKind::Normal), false},
        {"random 10 over 3", group_form(10, 3, RedPacketKind::Random), true},
        {"random to a person", with(person_form(), [](auto& f) { f.kind = RedPacketKind::Random; }),
         false},
        {"two shares to a person", with(person_form(), [](auto& f) { f.count = 2; }), false},
        {"count 9,999", group_form(9'999, 9'999, RedPacketKind::Normal), true},
        {"count 10,000", group_form(10'000, 10'000, RedPacketKind::Normal), false},
        {"count 0", group_form(10, 0, RedPacketKind::Random), false},
        {"amount below 10^14", person_form(99'999'999'999'999), true},
        {"amount 10^14", person_form(100'000'000'000'000), false},
        {"5 digits", with(person_form(), [](auto& f) { f.payment_password = "12345"; }), false},
        {"7 digits", with(person_form(), [](auto& f) { f.payment_password = "1234567"; }), false},
        {"full-width digits",
         with(person_form(), [](auto& f) { f.payment_password = "１２３４５６"; }), false},
        {"a space", with(person_form(), [](auto& f) { f.payment_password = "123 56"; }), false},
        {"100 characters", with(person_form(), [](auto& f) { f.description = repeat("福", 100); }),
         true},
        {"101 characters", with(person_form(), [](auto& f) { f.description = repeat("福", 101); }),
         false},
        {"a NUL byte",
         with(person_form(), [](auto& f) { f.description = std::string("恭\0喜", 7); }), false},
        {"no target id", with(person_form(), [](auto& f) { f.target.channel_id.clear(); }), false},
        {"no currency id", with(person_form(), [](auto& f) { f.currency.currency_id.clear(); }),
         false},
        {"a channel kind", with(person_form(), [](auto& f) { f.target.kind = 3; }), false},
    };
    for (const auto& c : cases) {
        const std::size_t before = requests().size();
        const auto refusal = check_red_packet_request(client_, c.form);
        EXPECT_EQ(refusal, c.passes ? std::nullopt : std::optional<std::string>(kFormText))
            << c.name;
        // The group is asked for once, after the form has passed. A refused form or one to a
        // person causes no request.
        const bool asked_group = c.passes && c.form.target.kind == kGroupConversation;
        EXPECT_EQ(requests().size() - before, asked_group ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(last_request().target, "/api/chat/groups/g1");
}

// A mute that ends at kNow + 1 refuses even role 2, while one that ends exactly at kNow is over.
// The forbidden flag stops role 0 or a missing role but not roles 1 and 2. A status other than 1,
// having quit, or a member_status of 2 refuses whatever the role. If the group cannot be read, the
// message of the service becomes the refusal.
TEST_F(RedPacketsTest, GroupStandingDecidesWhetherTheUserMaySend) {
    // Static because the lambda below captures nothing, yet seconds() takes its argument by
    // reference.
    static constexpr std::int64_t kNow = 1'700'000'000;
    // A fixed clock makes the one-second edge of the mute exact.
    const WallClock clock = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
    };
    const std::string soon = std::to_string(kNow + 1);
    const std::string now = std::to_string(kNow);
    const struct {
        unsigned status;
        std::string group;
        std::optional<std::string> refusal;
    } cases[] = {
        {200, R"({"status":1,"role":0,"forbidden_expir_time":)" + soon + "}", kGroupForbids},
        {200, R"({"status":1,"role":2,"forbidden_expir_time":)" + soon + "}", kGroupForbids},
        {200, R"({"status":1,"role":0,"forbidden_expir_time":)" + now + "}", std::nullopt},
        {200, R"({"status":1,"role":2,"forbidden":1})", std::nullopt},
        {200, R"({"status":1,"role":1,"forbidden":1})", std::nullopt},
        {200, R"({"status":1,"role":0,"forbidden":1})", kGroupForbids},
        {200, R"({"status":1,"forbidden":1})", kGroupForbids},
        {200, R"({"status":1})", std::nullopt},
        {200, R"({"status":2,"role":1})", kGroupForbids},
        {200, R"({"status":1,"quit":1,"role":1})", kGroupForbids},
        {200, R"({"status":1,"member_status":2,"role":2})", kGroupForbids},
        {500, R"({"msg":"群不存在"})", "群不存在"},
    };
    for (const auto& c : cases) {
        answer("GET", "groups/g1", c.status, c.group);
        EXPECT_EQ(
            check_red_packet_request(client_, group_form(100, 2, RedPacketKind::Random), clock),
            c.refusal)
            << c.group;
    }
    // A clock before 1970 reads as 0: any mute end is after it.
    answer("GET", "groups/g1", 200, R"({"status":1,"role":1,"forbidden_expir_time":1})");
    // The mute end of 1 is later than both -5 and 0. What this rules out is -5 turning into a huge
    // unsigned time that would lie past the mute.
    const WallClock before_1970 = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(-5));
    };
    EXPECT_EQ(
        check_red_packet_request(client_, group_form(100, 2, RedPacketKind::Random), before_1970),
        kGroupForbids);
}

// The scheme is judged before the form: an amount of 0 breaks the form rules and still gives the
// HTTPS text. The password and the claim must not leave over plain HTTP.
TEST_F(RedPacketsTest, PlainHttpRefusesSendAndClaimBeforeAnyRequest) {
    ApiClient plain = plain_http_client();
    EXPECT_EQ(check_red_packet_request(plain, person_form()), "发送红包需要 HTTPS 安全连接");
    EXPECT_EQ(check_red_packet_request(plain, person_form(0)), "发送红包需要 HTTPS 安全连接");
    EXPECT_EQ(check_red_packet_request(plain, group_form(100, 2, RedPacketKind::Random)),
              "发送红包需要 HTTPS 安全连接");
    EXPECT_EQ(claim_red_packet(plain, "rp1").error(), "领取红包需要 HTTPS 安全连接");
    // The id is judged first.
    EXPECT_EQ(claim_red_packet(plain, "r/1").error(), "红包编号无效");
    // A client without a base URL counts as not using HTTPS.
    ApiClient unset;
    EXPECT_EQ(check_red_packet_request(unset, person_form()), "发送红包需要 HTTPS 安全连接");
    EXPECT_EQ(claim_red_packet(unset, "rp1").error(), "领取红包需要 HTTPS 安全连接");
    // The plain client talks to this origin, so a request that slipped out would be recorded here.
    EXPECT_TRUE(service_.requests(RestOrigin::Extra).empty());
}

// The body is compared as text, so member order and number format count: 100 hundredths go out as
// 1.0, 1234 as 12.34 and 5 as 0.05. An empty description is replaced by the stock greeting in the
// body, the payload and the preview alike.
TEST_F(RedPacketsTest, SendBodyIsByteExactAndAConfirmedSendGivesItsMessage) {
    const auto random_group = [] {
        RedPacketSendRequest form = group_form(1234, 3, RedPacketKind::Random);
        form.description = "新年快乐";
        return form;
    };
    const struct {
        RedPacketSendRequest form;
        std::string body;
        // The chat message to post for the packet; its id comes from the reply, the other members
        // from the form. red_packet_type is 0 for a normal packet and 1 for a random one.
        std::string payload;
        std::string preview;
    } cases[] = {
        {person_form(100),
         R"({"currencyId":"c1","totalAmount":1.0,"totalCount":1,"redEnvelopeType":"Normal",)"
         R"("redEnvelopeTarget":"User","targetId":"u2","description":"恭喜发财，大吉大利",)"
         R"("paymentPassword":"123456"})",
         R"({"type":9,"red_packet_id":"rp1","red_packet_type":0,"currency_symbol":"¥",)"
         R"("remark":"恭喜发财，大吉大利","sender_name":"小明","status":0})",
         "[红包] 恭喜发财，大吉大利"},
        {random_group(),
         R"({"currencyId":"c1","totalAmount":12.34,"totalCount":3,"redEnvelopeType":"Random",)"
         R"("redEnvelopeTarget":"Group","targetId":"g1","description":"新年快乐",)"
         R"("paymentPassword":"123456"})",
         R"({"type":9,"red_packet_id":"rp1","red_packet_type":1,"currency_symbol":"¥",)"
         R"("remark":"新年快乐","sender_name":"小明","status":0})",
         "[红包] 新年快乐"},
        {person_form(5),
         R"({"currencyId":"c1","totalAmount":0.05,"totalCount":1,"redEnvelopeType":"Normal",)"
         R"("redEnvelopeTarget":"User","targetId":"u2","description":"恭喜发财，大吉大利",)"
         R"("paymentPassword":"123456"})",
         R"({"type":9,"red_packet_id":"rp1","red_packet_type":0,"currency_symbol":"¥",)"
         R"("remark":"恭喜发财，大吉大利","sender_name":"小明","status":0})",
         "[红包] 恭喜发财，大吉大利"},
    };
    for (const auto& c : cases) {
        answer("POST", "payment/red-envelope/send", 200, confirmation(c.form));
        const auto outcome = send_red_packet(client_, c.form);
        EXPECT_EQ(last_request().method, "POST");
        // The payment is still the last request after the call returns, so the chat message is
        // handed back and not sent here.
        EXPECT_EQ(last_request().target, "/api/chat/payment/red-envelope/send");
        EXPECT_EQ(last_request().body, c.body);
        EXPECT_EQ(outcome, RedPacketSendOutcome(red_packet_send::Sent{
                               SentRedPacket{c.form.target, c.preview, c.payload}}))
            << c.body;
    }
}

// Just a success of false counts as rejected. Even a 500 with a clear message stays unconfirmed,
// because the money may already be gone. A confirmation must name this user, the currency, the
// count and the amount of the form, and carry a usable id.
TEST_F(RedPacketsTest, OnlyAReplyThatProvesTheSendConfirmsIt) {
    const RedPacketSendRequest form = person_form(1234);
    // The message expected for a confirmed send, differing in the packet id alone.
    const auto sent_as = [&](const std::string& id) {
        return RedPacketSendOutcome(red_packet_send::Sent{SentRedPacket{
            form.target, "[红包] 恭喜发财，大吉大利",
            R"({"type":9,"red_packet_id":")" + id +
                R"(","red_packet_type":0,"currency_symbol":"¥","remark":"恭喜发财，大吉大利",)"
                R"("sender_name":"小明","status":0})"}});
    };
    const RedPacketSendOutcome rejected = red_packet_send::Rejected{};
    const RedPacketSendOutcome unconfirmed = red_packet_send::Unconfirmed{kUnconfirmed};
    // A sent packet's id is cut to 128 characters before it is judged, so 200 letters still
    // confirm the send, while validate_red_packet_id refuses 129.
    const std::string long_id = repeat("a", 200);
    // Numbers are compared by value: a count of 1.0 and an amount of 12.34 as a number both match.
    // Text is stricter: "1" is no count, and "12.340" is refused for its third decimal although
    // the value is equal.
    const struct {
        const char* name;
        RestReply reply;
        RedPacketSendOutcome outcome;
    } cases[] = {
        {"refused", reply(200, R"({"success":false,"result":{"id":"rp1"}})"), rejected},
        {"refused without result", reply(200, R"({"success":false})"), rejected},
        {"stall", stalled_reply(), unconfirmed},
        {"500 with a message", reply(500, R"({"msg":"余额不足"})"), unconfirmed},
        {"connection lost", dropped_reply(), unconfirmed},
        {"not JSON", reply(200, "ok"), unconfirmed},
        {"no success", reply(200, R"({"result":{"id":"rp1"}})"), unconfirmed},
        {"result a text", reply(200, R"({"success":true,"result":"rp1"})"), unconfirmed},
        {"other sender", reply(200, confirmation(form, R"({"senderId":"you"})")), unconfirmed},
        {"no sender", reply(200, confirmation(form, R"({"senderId":null})")), unconfirmed},
        {"other currency", reply(200, confirmation(form, R"({"currencyId":"c2"})")), unconfirmed},
        {"other count", reply(200, confirmation(form, R"({"totalCount":2})")), unconfirmed},
        {"count as text", reply(200, confirmation(form, R"({"totalCount":"1"})")), unconfirmed},
        {"count 1.0", reply(200, confirmation(form, R"({"totalCount":1.0})")), sent_as("rp1")},
        {"amount 12.340", reply(200, confirmation(form, R"({"totalAmount":"12.340"})")),
         unconfirmed},
        {"amount 12.35", reply(200, confirmation(form, R"({"totalAmount":"12.35"})")), unconfirmed},
        {"amount as number", reply(200, confirmation(form, R"({"totalAmount":12.34})")),
         sent_as("rp1")},
        {"no amount", reply(200, confirmation(form, R"({"totalAmount":null})")), unconfirmed},
        {"id with a slash", reply(200, confirmation(form, R"({"id":"rp/1"})")), unconfirmed},
        {"numeric id", reply(200, confirmation(form, R"({"id":7})")), unconfirmed},
        {"no id", reply(200, confirmation(form, R"({"id":null})")), unconfirmed},
        {"id of 200 letters", reply(200, confirmation(form, R"({"id":")" + long_id + R"("})")),
         sent_as(repeat("a", 128))},
        {"bare result",
         reply(
             200,
             R"({"id":"rp1","senderId":"me","currencyId":"c1","totalCount":1,"totalAmount":"12.34"})"),
         sent_as("rp1")},
    };
    for (const auto& c : cases) {
        answer_next(c.reply);
        EXPECT_EQ(send_red_packet(client_, form), c.outcome) << c.name;
    }
    // One request per case shows that a stalled or dropped send is not repeated, which could pay
    // twice.
    EXPECT_EQ(requests().size(), std::size(cases));
}

// Replaced members are set as given, so a null stays in the reply as null.
std::string details(const std::string& replaced = "") {
    // Both descriptions are present to show which one wins, and the second claim has no receiver,
    // so two of the three are readable.
    JsonValue r = JsonValue::parse(R"({
        "id":"rp1","remainingCount":2,"totalCount":5,"totalAmount":"12.34",
        "extendedProperties":{"Description":"新年快乐"},"description":"旧的祝福",
        "currency":{"symbol":"¥"},"currencyId":"c1","redEnvelopeState":"Active",
        "expireTime":"2024-01-02T03:04:05Z",
        "redEnvelopeClaims":[{"receiverId":"u1","amount":"1.00","creationTime":"t1"},
                             {"amount":"2.00"},{"receiverId":"u2","amount":3}]})");
    if (!replaced.empty()) {
        const JsonValue changes = JsonValue::parse(replaced);
        for (const auto& [key, value] : changes.items()) {
            r[key] = value;
        }
    }
    return R"({"success":true,"result":)" + r.dump() + "}";
}

// The id in the reply must match the one asked for, and the total must not be below the remaining
// count, so 3 left of 2 fails. A total of 5.0 is accepted, but a remaining count of 2.0 is not.
// Claims are read leniently: bad ones are skipped, and a value that is no array gives none.
TEST_F(RedPacketsTest, DetailsDescribeTheRequestedPacketOrFail) {
    RedPacketInfo full;
    full.description = "新年快乐";
    full.total_amount = "12.34";
    full.currency_symbol = "¥";
    full.state = "Active";
    full.expire_time = "2024-01-02T03:04:05Z";
    // The numeric amount 3 becomes text and the missing time becomes empty.
    full.claims = {{"u1", "1.00", "t1"}, {"u2", "3", ""}};
    full.total_count = 5;
    full.remaining_count = 2;
    // Starts from a copy of full, so a case states just the fields that differ.
    const auto changed = [&](auto change) {
        RedPacketInfo info = full;
        change(info);
        return info;
    };
    const struct {
        unsigned status;
        std::string body;
        expected<RedPacketInfo, std::string> result;
    } cases[] = {
        {200, details(), full},
        {200, details(R"({"id":"rp2"})"), unexpected(std::string("红包详情与请求不匹配"))},
        {200, details(R"({"id":null})"), unexpected(std::string("红包详情与请求不匹配"))},
        {200, details(R"({"remainingCount":3,"totalCount":2})"),
         unexpected(std::string("红包总数量无效"))},
        {200, details(R"({"totalCount":null})"), unexpected(std::string("红包总数量无效"))},
        {200, details(R"({"totalCount":5.0})"), full},
        {200, details(R"({"remainingCount":2.0})"), unexpected(std::string("红包剩余数量无效"))},
        {200, details(R"({"remainingCount":"2"})"), unexpected(std::string("红包剩余数量无效"))},
        {200, details(R"({"remainingCount":-1})"), unexpected(std::string("红包剩余数量无效"))},
        {200, details(R"({"totalAmount":"1e3"})"), unexpected(std::string("红包金额无效"))},
        {200, details(R"({"extendedProperties":{"Description":""}})"),
         changed([](RedPacketInfo& i) { i.description = "旧的祝福"; })},
        {200,
         details(R"({"extendedProperties":null,"description":")" + repeat("福", 120) + R"("})"),
         changed([](RedPacketInfo& i) { i.description = repeat("福", 100); })},
        {200,
         details(R"({"redEnvelopeState":")" + repeat("s", 40) + R"(","redEnvelopeClaims":{}})"),
         changed([](RedPacketInfo& i) {
             i.state = repeat("s", 32);
             i.claims.clear();
         })},
        {200, R"({"success":false})", unexpected(std::string(kRefused))},
        {500, R"({"msg":"红包不存在"})", unexpected(std::string("红包不存在"))},
    };
    for (const auto& c : cases) {
        answer("GET", "payment/red-envelope/rp1", c.status, c.body);
        EXPECT_EQ(fetch_red_packet(client_, "rp1", false), c.result) << c.body;
    }
    EXPECT_EQ(last_request().target, "/api/chat/payment/red-envelope/rp1");
    const std::size_t before = requests().size();
    EXPECT_EQ(fetch_red_packet(client_, "rp/1", false).error(), "红包编号无效");
    EXPECT_EQ(requests().size(), before);
}

// A lookup needs three things: the caller asks for it, the packet carries no symbol, and its
// currency id is a non-empty text. Otherwise the symbol stays as it is and no second request is
// made.
TEST_F(RedPacketsTest, TheCurrencyLabelIsAskedForOnlyWhenNeeded) {
    // The empty symbol makes the name serve as the label.
    answer("GET", "payment/currency/all", 200, R"([{"id":"c1","symbol":"","name":"积分"}])");
    const struct {
        const char* name;
        std::string body;
        bool fill_label;
        std::size_t lookups;
        const char* symbol;
    } cases[] = {
        {"filled", details(R"({"currency":{}})"), true, 1, "积分"},
        {"not asked to fill", details(R"({"currency":{}})"), false, 0, ""},
        {"symbol present", details(), true, 0, "¥"},
        {"no currency id", details(R"({"currency":{},"currencyId":""})"), true, 0, ""},
        {"currency id not a text", details(R"({"currency":{},"currencyId":1})"), true, 0, ""},
    };
    for (const auto& c : cases) {
        answer("GET", "payment/red-envelope/rp1", 200, c.body);
        // The record grows over the whole test, so each case counts from here.
        const std::size_t before = requests_to(requests(), "payment/currency/all");
        const auto info = fetch_red_packet(client_, "rp1", c.fill_label);
        ASSERT_TRUE(info) << c.name << ": " << info.error();
        EXPECT_EQ(info->currency_symbol, c.symbol) << c.name;
        EXPECT_EQ(requests_to(requests(), "payment/currency/all") - before, c.lookups) << c.name;
    }
    // A failed lookup keeps the details.
    answer("GET", "payment/currency/all", 500, R"({"msg":"失败"})");
    answer("GET", "payment/red-envelope/rp1", 200, details(R"({"currency":{}})"));
    const auto info = fetch_red_packet(client_, "rp1", true);
    ASSERT_TRUE(info) << info.error();
    // Without a label the symbol stays empty, and the counts and claims are still delivered.
    EXPECT_EQ(info->currency_symbol, "");
    EXPECT_EQ(info->total_count, 5u);
    EXPECT_EQ(info->claims.size(), 2u);
}

// The packet argument is raw JSON and brings its own quotes: the default gives a text id, while
// "7" gives a number.
std::string claim_item(std::size_t n, const std::string& packet = R"("rp1")") {
    return R"({"receiverId":"u)" + std::to_string(n) +
           R"(","amount":"0.10","creationTime":"t",)"
           R"("redEnvelope":{"id":)" +
           packet + "}}";
}

// Receivers run from u0 upwards. The extra text follows the items array directly, so it has to
// start with its own comma.
std::string claim_page(std::size_t count, const std::string& extra = "") {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < count; ++i) {
        items.push_back(claim_item(i));
    }
    return R"({"success":true,"result":{"items":[)" + comma_joined(items) + "]" + extra + "}}";
}

// The next skip is the old one plus the claims received. An integer totalCount decides whether
// more follow: 15 claims at skip 30 reach 45, so a total of 46 means more and 45 does not. Without
// one, a full page of 30 means more; 45.0 is no integer and counts as absent. An empty page ends
// the paging even with a total of 100, or a caller would ask for the same page forever.
TEST_F(RedPacketsTest, ClaimPagesReportTheirClaimsAndWhetherMoreFollow) {
    // At the largest skip an empty page still works, but one more claim would overflow the next
    // skip and is refused.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* name;
        std::string body;
        std::uint64_t skip;
        // Holds the more flag and the next skip, or the error text. Records are checked in order
        // and the first problem decides: another packet before an unreadable record gives the
        // mismatch text, the reverse gives the invalid one.
        expected<std::pair<bool, std::uint64_t>, std::string> more_next;
        std::size_t claims;
        std::size_t first_receiver = 0;  // the receivers are "u<n>" counted from here
    } cases[] = {
        {"full page", claim_page(30), 0, std::pair{true, 30ull}, 30},
        {"short page", claim_page(29), 0, std::pair{false, 29ull}, 29},
        {"last of 45", claim_page(15, R"(,"totalCount":45)"), 30, std::pair{false, 45ull}, 15},
        {"15 of 46", claim_page(15, R"(,"totalCount":46)"), 30, std::pair{true, 45ull}, 15},
        {"empty page", claim_page(0, R"(,"totalCount":100)"), 30, std::pair{false, 30ull}, 0},
        {"count not an integer", claim_page(30, R"(,"totalCount":45.0)"), 30,
         std::pair{true, 60ull}, 30},
        {"short page, count not an integer", claim_page(29, R"(,"totalCount":100.0)"), 0,
         std::pair{false, 29ull}, 29},
        {"numeric packet id", R"({"success":true,"result":{"items":[)" + claim_item(1, "7") + "]}}",
         0, std::pair{false, 1ull}, 1, 1},
        {"empty page at the end", claim_page(0), kMax, std::pair{false, kMax}, 0},
        {"skip overflow", claim_page(1), kMax, unexpected(std::string("红包领取记录页码无效")), 0},
        {"items not an array", R"({"success":true,"result":{"items":{}}})", 0,
         unexpected(std::string("红包领取记录无效")), 0},
        {"unreadable record",
         R"({"success":true,"result":{"items":[)" + claim_item(1) + R"(,{"amount":"1"}]}})", 0,
         unexpected(std::string("红包领取记录无效")), 0},
        {"other packet first",
         R"({"success":true,"result":{"items":[)" + claim_item(1, R"("rp2")") +
             R"(,{"amount":"1"}]}})",
         0, unexpected(std::string("红包领取记录与请求不匹配")), 0},
        {"unreadable first",
         R"({"success":true,"result":{"items":[{"receiverId":"u"},)" + claim_item(1, R"("rp2")") +
             "]}}",
         0, unexpected(std::string("红包领取记录无效")), 0},
        {"refused", R"({"success":false})", 0, unexpected(std::string(kRefused)), 0},
    };
    for (const auto& c : cases) {
        answer("GET", "payment/red-envelope-claim/paging", 200, c.body);
        const auto page = fetch_red_packet_claims(client_, "rp1", c.skip);
        EXPECT_EQ(last_request().target,
                  "/api/chat/payment/red-envelope-claim/paging?redEnvelopeId=rp1&skip=" +
                      std::to_string(c.skip) + "&limit=30")
            << c.name;
        if (!c.more_next) {
            ASSERT_FALSE(page) << c.name;
            EXPECT_EQ(page.error(), c.more_next.error()) << c.name;
            // A failed page holds no value, so the checks below must not touch it.
            continue;
        }
        ASSERT_TRUE(page) << c.name << ": " << page.error();
        EXPECT_EQ(std::pair(page->more, page->next_skip), *c.more_next) << c.name;
        ASSERT_EQ(page->claims.size(), c.claims) << c.name;
        for (std::size_t i = 0; i < page->claims.size(); ++i) {
            EXPECT_EQ(page->claims[i],
                      (RedPacketClaim{"u" + std::to_string(i + c.first_receiver), "0.10", "t"}))
                << c.name;
        }
    }
    const std::size_t before = requests().size();
    EXPECT_EQ(fetch_red_packet_claims(client_, "", 0).error(), "红包编号无效");
    EXPECT_EQ(requests().size(), before);
}

// The receiver must be the signed-in user. A packet id given as text must match the request, while
// a numeric or missing one is let through. Apart from an explicit refusal, whatever fails to prove
// the claim gives the unknown text, even a 500 that says the packet is used up.
TEST_F(RedPacketsTest, AClaimIsTheUsersOwnOrItsOutcomeIsUnknown) {
    const auto claim_reply = [](const std::string& result) {
        return reply(200, R"({"success":true,"result":)" + result + "}");
    };
    const RedPacketClaim mine{"me", "0.50", "2024-01-02"};
    const expected<RedPacketClaim, std::string> unknown = unexpected(std::string(kClaimUnknown));
    const struct {
        const char* name;
        RestReply reply;
        expected<RedPacketClaim, std::string> result;
    } cases[] = {
        {"own claim",
         claim_reply(
             R"({"receiverId":"me","amount":"0.50","creationTime":"2024-01-02","redEnvelope":{"id":"rp1"}})"),
         mine},
        {"numeric packet id",
         claim_reply(
             R"({"receiverId":"me","amount":"0.50","creationTime":"2024-01-02","redEnvelope":{"id":5}})"),
         mine},
        {"no packet",
         claim_reply(R"({"receiverId":"me","amount":0.5,"creationTime":"2024-01-02"})"),
         RedPacketClaim{"me", "0.5", "2024-01-02"}},
        {"other packet",
         claim_reply(R"({"receiverId":"me","amount":"0.50","redEnvelope":{"id":"rp2"}})"), unknown},
        {"other user", claim_reply(R"({"receiverId":"you","amount":"0.50"})"), unknown},
        {"no amount", claim_reply(R"({"receiverId":"me"})"), unknown},
        {"refused", reply(200, R"({"success":false})"), unexpected(std::string(kRefused))},
        {"incomplete envelope", reply(200, R"({"result":{"receiverId":"me","amount":"0.50"}})"),
         unknown},
        {"result a text", reply(200, R"({"success":true,"result":"ok"})"), unknown},
        {"500 with a message", reply(500, R"({"msg":"红包已领完"})"), unknown},
        {"connection lost", dropped_reply(), unknown},
        {"stall", stalled_reply(), unknown},
    };
    for (const auto& c : cases) {
        // Scripted for the next request alone, which also allows replies that stall or drop the
        // connection.
        answer_next(c.reply);
        EXPECT_EQ(claim_red_packet(client_, "rp1"), c.result) << c.name;
        EXPECT_EQ(last_request().method, "PUT") << c.name;
        EXPECT_EQ(last_request().target, "/api/chat/payment/red-envelope-claim/claiming") << c.name;
        EXPECT_EQ(last_request().body, R"({"id":"rp1"})") << c.name;
    }
    // No case sends a second claim by itself, not even after a lost connection.
    EXPECT_EQ(requests().size(), std::size(cases));
}

// Receiver and amount are required: an empty or numeric receiver, or a negative or missing amount,
// gives no claim. The time is optional, and a value that is no text becomes empty.
TEST(RedPacketClaimRecordTest, ReadsReceiverAmountAndTime) {
    const struct {
        const char* record;
        std::optional<RedPacketClaim> claim;
    } cases[] = {
        {R"({"receiverId":"u1","amount":"1.5","creationTime":"t"})",
         RedPacketClaim{"u1", "1.5", "t"}},
        {R"({"receiverId":"u1","amount":2,"creationTime":7})", RedPacketClaim{"u1", "2", ""}},
        {R"({"receiverId":"","amount":"1"})", std::nullopt},
        {R"({"receiverId":1,"amount":"1"})", std::nullopt},
        {R"({"receiverId":"u1","amount":"-1"})", std::nullopt},
        {R"({"receiverId":"u1"})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_red_packet_claim(JsonValue::parse(c.record)), c.claim) << c.record;
    }
    // An overlong receiver is cut to 128 characters rather than refused, again counted in
    // characters and not bytes.
    const std::string long_receiver = repeat("人", 130);
    EXPECT_EQ(parse_red_packet_claim(JsonValue{{"receiverId", long_receiver}, {"amount", "1"}})
                  ->receiver_id,
              repeat("人", 128));
}

}  // namespace
}  // namespace mirvok::core
