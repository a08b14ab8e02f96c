// The own account's requests through a whole worker: profile, QR code, update check and devices,
// with the exact requests the service saw and the events in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "worker_requests_e2e_support.hpp"

namespace mirvok::core::dispatch_test {
namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AccountRequests : public RequestsEndToEnd {};

// One row serves three tests: the answer, the refusal by the service, and the failure before
// sign-in, which takes just the scope from the failure text.
struct AccountCase {
    const char* name;
    // A factory and not a request, because submitting hands the request over and each test needs a
    // fresh one.
    std::function<RequestPtr()> request;
    std::string method;
    std::string path;
    std::string sent_body;  // empty: no body is checked
    WorkerEventKind answer;
    std::string failure;  // "scope: text" when the call is refused with "服务拒绝"
};

// Saving a name and saving a sex share one request type and one path but fail under different
// scopes, "profile_name" and "profile". The name goes out trimmed, " 新名 " as "新名", and the sex
// goes out as the string "1" although it is given as a number.
std::vector<AccountCase> account_cases() {
    return {
        {"profile", [] { return std::make_unique<WorkerRequest::LoadOwnProfile>(); }, "GET",
         "users/u1", "", K::OwnProfileLoaded, "profile: 服务拒绝"},
        {"name",
         [] {
             return std::make_unique<WorkerRequest::SaveProfileName>(ProfileNameChange{" 新名 "});
         },
         "PUT", "user/current", R"({"name":"新名"})", K::OwnProfileLoaded,
         "profile_name: 服务拒绝"},
        {"sex",
         [] { return std::make_unique<WorkerRequest::SaveProfileName>(ProfileSexChange{1}); },
         "PUT", "user/current", R"({"sex":"1"})", K::OwnProfileLoaded, "profile: 服务拒绝"},
        {"qr code", [] { return std::make_unique<WorkerRequest::LoadOwnQrCode>(); }, "GET",
         "user/qrcode", "", K::OwnQrCodeLoaded, "profile_qr: 服务拒绝"},
        {"update", [] { return std::make_unique<WorkerRequest::CheckForUpdate>(); }, "GET",
         "common/appversion/windows/2.0.0", "", K::UpdateCheckResult, "desktop_update: 服务拒绝"},
        {"devices", [] { return std::make_unique<WorkerRequest::LoadLoginDevices>(); }, "GET",
         "user/devices", "", K::LoginDevicesLoaded, "devices: 服务拒绝"},
    };
}

// Runs every case twice, first with good replies and then with refusals, so the second round also
// shows that a worker which has answered a request can still report its failure.
TEST_F(AccountRequests, EachRequestAnswersItsEventOrItsRefusalUnderItsScope) {
    answer("GET", "users/u1", 200, R"({"name":"安安","short_no":"7","sex":1})");
    answer("PUT", "user/current", 200, "{}");
    answer("GET", "user/qrcode", 200, R"({"data":"mirvok://u/u1"})");
    answer("GET", "common/appversion/windows/2.0.0", 200, "{}");
    answer("GET", "user/devices", 200, R"([{"device_id":"d1","device_name":"办公室"}])");
    // The sign-in is restored first, so the requests below run with a session and its token.
    restore_settled();
    for (const AccountCase& c : account_cases()) {
        SCOPED_TRACE(c.name);
        // Counted just before the submit because paths repeat: the sex case finds the PUT of the
        // name case already there. The check below asks for exactly one more.
        const std::size_t before = requests_to(c.method, c.path).size();
        mark();
        ASSERT_TRUE(submit(c.request()));
        // Waiting for the answer comes before reading the requests, since the worker runs on its
        // own and the request may not have left yet.
        ASSERT_TRUE(wait_for_kind(c.answer));
        EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
        const auto sent = requests_to(c.method, c.path);
        ASSERT_EQ(sent.size(), before + 1);
        expect_token({sent.back()});
        // Cases without an expected body skip this check; they are the GET ones.
        if (!c.sent_body.empty()) {
            EXPECT_EQ(sent.back().body, c.sent_body);
        }
    }
    // The answers carry what the service said.
    const auto* profile =
        as<WorkerEvent::OwnProfileLoaded>(*seen_[position_of(seen_, K::OwnProfileLoaded)]);
    EXPECT_EQ(profile->name, "安安");
    EXPECT_EQ(profile->short_no, "7");
    EXPECT_EQ(profile->sex, 1u);
    const auto* qr =
        as<WorkerEvent::OwnQrCodeLoaded>(*seen_[position_of(seen_, K::OwnQrCodeLoaded)]);
    EXPECT_EQ(qr->qr_text, "mirvok://u/u1");
    const auto* update =
        as<WorkerEvent::UpdateCheckResult>(*seen_[position_of(seen_, K::UpdateCheckResult)]);
    EXPECT_EQ(update->update, std::nullopt);  // the running version is current: no failure
    const auto* devices =
        as<WorkerEvent::LoginDevicesLoaded>(*seen_[position_of(seen_, K::LoginDevicesLoaded)]);
    ASSERT_EQ(devices->devices.size(), 1u);
    EXPECT_EQ(devices->devices[0].device_id, "d1");

    // Refused by the service: the text under the request's own scope, and no answer event.
    const RestReply refused = refusal(400, "服务拒绝");
    // The GET paths share a loop, and the PUT behind both profile changes is scripted after it.
    // From here on the same cases meet a refusal.
    for (const auto& path :
         {"users/u1", "user/qrcode", "common/appversion/windows/2.0.0", "user/devices"}) {
        service_.script(RestOrigin::Api, "GET", std::string(kApiPath) + path, refused);
    }
    service_.script(RestOrigin::Api, "PUT", std::string(kApiPath) + "user/current", refused);
    for (const AccountCase& c : account_cases()) {
        SCOPED_TRACE(c.name);
        mark();
        ASSERT_TRUE(submit(c.request()));
        EXPECT_EQ(next_failure(), c.failure);
        // Read after the failure has arrived, so an answer event sent ahead of it would be
        // counted.
        const auto kinds = kinds_since_mark();
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), c.answer), 0);
    }
}

// The status is 200 in all three, so the failure comes from the body alone. Text that is not JSON
// gets the general format message with its status, while JSON of the wrong shape gets a message of
// the request's own.
TEST_F(AccountRequests, UnreadableRepliesFailWithTheClientsTexts) {
    restore_settled();
    answer("GET", "users/u1", 200, "not json");
    answer("GET", "user/qrcode", 200, R"({"qrcode":"x"})");
    // The list has to be the top level of the reply; wrapped in an object it is not accepted.
    answer("GET", "user/devices", 200, R"({"devices":[]})");
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnProfile>());
    EXPECT_EQ(next_failure(), "profile: HTTP 200：响应格式错误");
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnQrCode>());
    EXPECT_EQ(next_failure(), "profile_qr: 个人二维码响应无效");
    ASSERT_TRUE(submit_new<WorkerRequest::LoadLoginDevices>());
    EXPECT_EQ(next_failure(), "devices: 登录设备响应无效");
}

TEST_F(AccountRequests, AnInvalidNameFailsUnderProfileNameWithoutARequest) {
    restore_settled();
    // The name has 21 characters, one above the limit, although each takes three bytes in UTF-8.
    ASSERT_TRUE(submit_new<WorkerRequest::SaveProfileName>(
        ProfileNameChange{"一二三四五六七八九十一二三四五六七八九十一"}));
    EXPECT_EQ(next_failure(), "profile_name: 请输入 1 至 20 个字符的名字或选择有效性别");
    // The message is the same as for the name, but the scope follows the kind of change.
    ASSERT_TRUE(submit_new<WorkerRequest::SaveProfileName>(ProfileSexChange{2}));
    EXPECT_EQ(next_failure(), "profile: 请输入 1 至 20 个字符的名字或选择有效性别");
    // Both changes were turned down before anything was sent.
    EXPECT_TRUE(requests_to("PUT", "user/current").empty());
}

// A revocation is two steps, the DELETE and a fresh read of the list, and each step reports by
// itself. The three parts show both succeeding, only the second failing, and the first failing.
TEST_F(AccountRequests, ARevocationAnswersTheRevokedDeviceThenTheNewListOrTheRefreshFailure) {
    answer("DELETE", "user/devices/d2", 200, "{}");
    answer("GET", "user/devices", 200, R"([{"device_id":"d1"}])");
    restore_settled();
    ASSERT_TRUE(submit_new<WorkerRequest::RevokeLoginDevice>("d2"));
    ASSERT_TRUE(wait_for_kind(K::LoginDevicesLoaded));
    // An exact comparison, so the revoked event must come first and no further event may come
    // between or before.
    EXPECT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::LoginDeviceRevoked, K::LoginDevicesLoaded}));
    EXPECT_EQ(as<WorkerEvent::LoginDeviceRevoked>(*since_mark()[0])->device_id, "d2");
    const auto revoked = requests_to("DELETE", "user/devices/d2");
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_EQ(revoked[0].body, "{}");
    expect_token(revoked);

    // The device is gone on the service; only the list could not be read again.
    answer("GET", "user/devices", 500, JsonValue{{"msg", "设备服务维护中"}}.dump());
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::RevokeLoginDevice>("d2"));
    // The text says that the device record is deleted and then adds the service's reason for the
    // failed refresh, so the user does not take the whole action for failed.
    EXPECT_EQ(next_failure(), "devices: 设备记录已删除，刷新列表失败：设备服务维护中");
    // The revoked event still comes, so a listener can drop the device even without a new list.
    EXPECT_EQ(kinds_since_mark(),
              (std::vector<WorkerEventKind>{K::LoginDeviceRevoked, K::OperationFailed}));

    // A refused revocation reports only its own text.
    answer("DELETE", "user/devices/d3", 403, JsonValue{{"msg", "不能下线此设备"}}.dump());
    mark();
    ASSERT_TRUE(submit_new<WorkerRequest::RevokeLoginDevice>("d3"));
    EXPECT_EQ(next_failure(), "devices: 不能下线此设备");
    // No revoked event, and no list either: after a refused DELETE the second step does not
    // happen.
    EXPECT_EQ(kinds_since_mark(), std::vector<WorkerEventKind>{K::OperationFailed});
}

// A 401 is not reported like other refusals: it ends the session, so no failure appears under the
// profile scope.
TEST_F(AccountRequests, ARejectedTokenExpiresTheSessionInsteadOfAnswering) {
    restore_settled();
    answer("GET", "users/u1", 401, "{}");
    ASSERT_TRUE(submit_new<WorkerRequest::LoadOwnProfile>());
    ASSERT_TRUE(wait_for_kind(K::SessionExpired));
    EXPECT_EQ(failures_since_mark(), std::vector<std::string>{});
    // The saved sign-in record goes with the session, so a later start cannot restore the rejected
    // token.
    EXPECT_FALSE(std::filesystem::exists(record_path()));
    // The loop has ended: a later request reaches no service.
    const std::size_t asked = requests_to("GET", "user/qrcode").size();
    // Whether the submit is accepted is left open; what matters is that nothing reaches the
    // service.
    submit_new<WorkerRequest::LoadOwnQrCode>();
    // Absence can only be shown by waiting, so this gives a stray request half a second to appear
    // before the count is compared.
    const auto later = events_within(500ms);
    EXPECT_EQ(requests_to("GET", "user/qrcode").size(), asked);
    for (const WorkerEvent* event : later) {
        EXPECT_NE(event->kind(), K::OwnQrCodeLoaded);
    }
}

// No session is restored here, so the worker asks for sign-in and each request must be answered by
// a failure and not left waiting.
TEST_F(AccountRequests, BeforeSignInEveryRequestFailsWithSignInFirst) {
    start_worker(real_bodies());
    ASSERT_TRUE(wait_for_kind(K::SignInRequired));
    for (const AccountCase& c : account_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(submit(c.request()));
        // The part before the colon: "profile_qr: 服务拒绝" gives "profile_qr", and the sign-in text
        // is then expected under that scope.
        const std::string scope = c.failure.substr(0, c.failure.find(':'));
        EXPECT_EQ(next_failure(), scope + ": 请先登录");
    }
    ASSERT_TRUE(submit_new<WorkerRequest::RevokeLoginDevice>("d2"));
    EXPECT_EQ(next_failure(), "devices: 请先登录");
    // Covers the API as a whole, so a request to a path that the cases do not name would show up
    // too.
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

}  // namespace
}  // namespace mirvok::core::dispatch_test
