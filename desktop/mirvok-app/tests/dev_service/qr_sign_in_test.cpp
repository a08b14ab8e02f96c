// The development service's QR sign-in and its extra catalogues: the tickets' states on a clock
// the test moves, then the core's own client through a scan and a confirmation played by the
// control routes, and the second and the broken catalogue as the core's download reads them.
#include <gtest/gtest.h>

#include <chrono>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok-core/settings.hpp"
#include "mirvok-core/worker/line_catalog.hpp"
#include "testing/dev_settings.hpp"

namespace mirvok::dev {
namespace {

using std::chrono::steady_clock;

// The tickets read the time through the lambda, which captures `now` by reference. This test never
// moves it, so the "expired" near the end comes from the redeeming and not from the clock.
TEST(DevQrTicketsTest, ATicketGoesFromWaitingToScannedToAuthedAndSignsInOnce) {
    steady_clock::time_point now{};
    DevQrTickets tickets([&] { return now; });
    EXPECT_FALSE(tickets.scan());  // nothing issued yet
    // Two tickets are open at once, so that the scan and the confirmation, which name no ticket,
    // have to pick the newer one and leave the older waiting.
    const DevQrTickets::Ticket older = tickets.issue({"d0", "n", "m"});
    const DevQrTickets::Ticket ticket = tickets.issue({"d1", "PC", "Linux"});
    EXPECT_NE(older.uuid, ticket.uuid);
    EXPECT_EQ(ticket.qrcode, "mirvok-dev://login/" + ticket.uuid);
    EXPECT_EQ(tickets.poll(ticket.uuid).status, "waitScan");
    EXPECT_EQ(tickets.scan(), ticket.qrcode);  // the newest one
    EXPECT_EQ(tickets.poll(ticket.uuid).status, "scanned");
    EXPECT_EQ(tickets.poll(older.uuid).status, "waitScan");
    EXPECT_EQ(tickets.confirm("u-lin"), ticket.qrcode);
    const DevQrTickets::Status authed = tickets.poll(ticket.uuid);
    EXPECT_EQ(authed.status, "authed");
    ASSERT_FALSE(authed.auth_code.empty());
    // A wrong code must not use up the ticket: the right one is still accepted on the next line.
    EXPECT_FALSE(tickets.redeem("auth-wrong"));
    const auto redeemed = tickets.redeem(authed.auth_code);
    ASSERT_TRUE(redeemed);
    EXPECT_EQ(redeemed->uid, "u-lin");
    // The device given to `issue` stays with the ticket and comes back on redeeming, so the
    // sign-in knows which device asked for the code.
    EXPECT_EQ(redeemed->device.id, "d1");
    EXPECT_FALSE(tickets.redeem(authed.auth_code));  // once
    EXPECT_EQ(tickets.poll(ticket.uuid).status, "expired");
    // An unknown ticket and a spent one get the same answer, so a poller needs no separate case
    // for a uuid the service does not hold.
    EXPECT_EQ(tickets.poll("qr-unknown").status, "expired");
}

TEST(DevQrTicketsTest, TwoMinutesUnusedExpireATicket) {
    steady_clock::time_point now{};
    DevQrTickets tickets([&] { return now; });
    const DevQrTickets::Ticket ticket = tickets.issue({});
    // The limit counts from the last use, not from the issue. The polls come at 1:59 and 3:58
    // after issuing, and the second still finds the ticket waiting because the first restarted the
    // two minutes.
    now += kQrTicketIdle - std::chrono::seconds(1);
    EXPECT_EQ(tickets.poll(ticket.uuid).status, "waitScan");  // a poll uses it
    now += kQrTicketIdle - std::chrono::seconds(1);
    EXPECT_EQ(tickets.poll(ticket.uuid).status, "waitScan");
    // Exactly two minutes is already too long: the ticket was last used at 3:58 and is gone at
    // 5:58.
    now += kQrTicketIdle;
    EXPECT_FALSE(tickets.scan());
    EXPECT_EQ(tickets.poll(ticket.uuid).status, "expired");

    const DevQrTickets::Ticket confirmed = tickets.issue({});
    // A ticket can be confirmed without having been scanned. The poll that fetches the code is its
    // last use, and after two idle minutes the code is refused even though the ticket had been
    // confirmed.
    ASSERT_TRUE(tickets.confirm("u-lin"));
    const std::string code = tickets.poll(confirmed.uuid).auth_code;
    now += kQrTicketIdle;
    EXPECT_FALSE(tickets.redeem(code));

    const DevQrTickets::Ticket expired = tickets.issue({});
    // `expire` ends the open ticket at once, with the clock standing still, and returns its QR
    // text. Nothing is left to confirm afterwards.
    EXPECT_EQ(tickets.expire(), expired.qrcode);
    EXPECT_EQ(tickets.poll(expired.uuid).status, "expired");
    EXPECT_FALSE(tickets.confirm("u-lin"));
}

class DevQrServiceTest : public DevServiceTest {
  protected:
    // The control's answer: the QR text, or the failure.
    expected<std::string, std::string> control(const std::string& action) {
        core::ApiClient client;
        const std::string line = service_->line_url();
        // The last three characters are the "/v1" of the line's URL; the control routes sit beside
        // it on the same host and port. A line ending in ":8443/v1" gives a base ending in
        // ":8443/dev/qr", to which the action is added.
        if (auto set = client.set_base_url(line.substr(0, line.size() - 3) + "/dev/qr"); !set) {
            return unexpected(set.error());
        }
        auto reply = core::request_json_value(client, action, JsonValue::object(), 5000);
        if (!reply) {
            return unexpected(reply.error());
        }
        return core::payload::json_string_field(*reply, "qrcode");
    }
};

TEST_F(DevQrServiceTest, AScanAndAConfirmationSignTheCoreInAsTheNamedAccount) {
    core::ApiClient qr;
    const std::string line = service_->line_url();
    const auto ticket = core::request_login_qrcode(qr, line);
    ASSERT_TRUE(ticket) << ticket.error();
    // The argument tells the core whether the scan has already been seen. It stays false until a
    // poll has returned QrScanned and is true for the poll after that.
    const auto poll = [&](bool scanned) {
        return core::poll_qr_login(qr, line, ticket->uuid, scanned);
    };
    EXPECT_EQ(poll(false), core::QrPollState(core::QrWaiting{}));
    EXPECT_EQ(control("scan"), ticket->qrcode);
    EXPECT_EQ(poll(false), core::QrPollState(core::QrScanned{}));
    // The refused name leaves the ticket as it was, so the confirmation that follows still finds
    // it. The control takes the login name, linxiao, while the identity below carries the uid,
    // u-lin.
    EXPECT_FALSE(control("confirm/nobody"));
    EXPECT_EQ(control("confirm/linxiao"), ticket->qrcode);
    const auto confirmed = poll(true);
    // A failed poll must stop here, before the result is dereferenced, and so must any other
    // state, because std::get throws on the wrong alternative.
    ASSERT_TRUE(confirmed && std::holds_alternative<core::QrConfirmed>(*confirmed));
    const std::string code = std::get<core::QrConfirmed>(*confirmed).auth_code;

    core::ApiClient signing_in;
    const auto identity = core::login_with_auth_code(signing_in, line, code);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(identity->uid, "u-lin");
    // The profile is fetched with the client that signed in, which holds the session; no token is
    // handed over by the test.
    EXPECT_TRUE(core::fetch_user_profile(signing_in));  // a working session
    core::ApiClient again;
    // A separate client is used so that the refusal is due to the spent code and not to the
    // session already open in `signing_in`.
    EXPECT_FALSE(core::login_with_auth_code(again, line, code));
    // The line probe keeps its answer, and with no ticket left the control has nothing to do.
    core::ApiClient probe;
    EXPECT_TRUE(core::probe_line_latency(probe, line));
    EXPECT_FALSE(control("scan"));
    const auto expiring = core::request_login_qrcode(qr, line);
    ASSERT_TRUE(expiring);
    EXPECT_EQ(control("expire"), expiring->qrcode);
    EXPECT_EQ(core::poll_qr_login(qr, line, expiring->uuid, false),
              core::QrPollState(core::QrExpired{}));
}

TEST_F(DevQrServiceTest, TheSecondCatalogueVerifiesAndTheBrokenOneDoesNot) {
    const core::Settings settings = core::load_settings_file(testing::dev_settings_file());
    const auto second = core::download_line_catalog(service_->second_catalogue_url(), settings);
    ASSERT_TRUE(second) << second.error();
    // The sizes are asserted because the entries are read by index below, and they also rule out
    // further lines.
    ASSERT_EQ(second->production.size(), 1u);
    // The second catalogue's production line is this same service under another label, and its
    // test line reaches the same port by the name localhost, so both lead to the running world.
    EXPECT_EQ(second->production[0].url, service_->line_url());
    EXPECT_EQ(second->production[0].label, kSecondLineLabel);
    ASSERT_EQ(second->test.size(), 1u);
    EXPECT_EQ(second->test[0].url,
              "https://localhost:" + std::to_string(service_->rest_port()) + "/v1");
    const auto broken = core::download_line_catalog(service_->broken_catalogue_url(), settings);
    ASSERT_FALSE(broken);
    // The text is compared as well, so a download that fails with a different message does not
    // pass for a failed verification.
    EXPECT_EQ(broken.error(), core::kNoVerifiedCatalogText);
    // The built-in one still lists the line alone.
    const auto first = core::download_line_catalog(service_->catalogue_url(), settings);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->production, (std::vector<CatalogLine>{{kLineLabel, service_->line_url()}}));
}

}  // namespace
}  // namespace mirvok::dev
