/*
 * Checks how a reply about a newer app version becomes an offer, "no update" or a refusal text,
 * first on bare JSON and then through a REST client. The tables build each reply from one usable
 * offer with members replaced, so a row differs from a good reply just where it says so. Results
 * are compared whole, which also pins the members that a row does not mention. Together the rows
 * fix the order of the checks: versions first, then the platform, then the download address.
 */
#include "mirvok-core/http/update_info.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rest_session_fixture.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;

using UpdateResult = expected<std::optional<UpdateInfo>, std::string>;

// 128 hex digits are the 512 bits of a SHA-512 value, at 4 bits each.
const std::string kDigest(128, 'a');
// Half letters and half digits, so the expected lower-casing changes the first 64 characters and
// must leave the other 64 alone.
const std::string kUpperDigest = std::string(64, 'A') + std::string(64, '9');

// A newer offer with every member usable, and `extra` members put over it.
JsonValue offer(const JsonValue& extra = JsonValue::object()) {
    JsonValue reply = {{"app_version", "2.0.1"},
                       {"os", "windows"},
                       {"download_url", "https://dl.example.com/setup.exe"}};
    // A key already in the reply is overwritten, so a row can break one member and keep the other
    // two usable.
    for (const auto& [key, value] : extra.items()) {
        reply[key] = value;
    }
    return reply;
}

UpdateInfo update(std::string version, std::string url = "https://dl.example.com/setup.exe") {
    UpdateInfo info;
    info.app_version = std::move(version);
    info.os = "windows";
    info.download_url = std::move(url);
    return info;
}

// "No update" is a success that holds an empty optional, which keeps it distinct from refused(),
// the error side of the same type.
UpdateResult none() {
    return std::optional<UpdateInfo>{};
}
UpdateResult offered(UpdateInfo info) {
    return std::optional(std::move(info));
}
UpdateResult refused(std::string_view text) {
    return unexpected(std::string(text));
}

// The rows pin an order. An empty object means no update even when the own version is unreadable.
// Otherwise the own version is judged before the reply's: a null reply with own version "2.0"
// reports the own version, and with "2.0.0" the missing one. One lower-case "v" is dropped from
// the offered version, but not from the own one.
TEST(UpdateInfo, VersionsDecideFirst) {
    // Pre-release and build parts must survive in the offer, although build text does not make a
    // version newer: "2.0.0+build.7" over "2.0.0" gives no update.
    UpdateInfo pre = update("2.1.0-rc.1+build.5");
    struct Case {
        JsonValue reply;
        std::string own;
        UpdateResult want;
    } cases[] = {
        {JsonValue::object(), "not a version", none()},
        {JsonValue(), "2.0.0", refused(kUpdateVersionMissingText)},
        {JsonValue::array(), "2.0.0", refused(kUpdateVersionMissingText)},
        {offer({{"app_version", 201}}), "2.0.0", refused(kUpdateVersionMissingText)},
        {offer(), "v2.0.0", refused(kOwnVersionInvalidText)},
        {offer(), "2.0", refused(kOwnVersionInvalidText)},
        {JsonValue(), "2.0", refused(kOwnVersionInvalidText)},
        {offer({{"app_version", "v2.0.1"}}), "2.0.0", offered(update("2.0.1"))},
        {offer({{"app_version", "V2.0.1"}}), "2.0.0", refused(kUpdateVersionInvalidText)},
        {offer({{"app_version", "vv2.0.1"}}), "2.0.0", refused(kUpdateVersionInvalidText)},
        {offer({{"app_version", "2.0"}}), "2.0.0", refused(kUpdateVersionInvalidText)},
        {offer({{"app_version", "02.0.1"}}), "2.0.0", refused(kUpdateVersionInvalidText)},
        {offer({{"app_version", " 2.0.1"}}), "2.0.0", refused(kUpdateVersionInvalidText)},
        {offer({{"app_version", "2.1.0-rc.1+build.5"}}), "2.0.0", offered(pre)},
        {offer({{"app_version", "2.0.0-rc.2"}}), "2.0.0-rc.1", offered(update("2.0.0-rc.2"))},
        {offer({{"app_version", "2.0.0"}}), "2.0.0-rc.1", offered(update("2.0.0"))},
        {offer({{"app_version", "10.0.0"}}), "9.9.9", offered(update("10.0.0"))},
        // Not newer: nothing else is read, so the broken members do not count.
        {JsonValue{{"app_version", "2.0.0"}, {"os", "Windows"}}, "2.0.0", none()},
        {JsonValue{{"app_version", "2.0.0-beta.1"}}, "2.0.0", none()},
        {JsonValue{{"app_version", "2.0.0+build.7"}}, "2.0.0", none()},
        {JsonValue{{"app_version", "1.9.9"}, {"download_url", 5}}, "2.0.0", none()},
    };
    for (const Case& c : cases) {
        // The reply and own version are printed on failure because the rows have no names.
        EXPECT_EQ(parse_update_info(c.reply, c.own), c.want) << c.reply.dump() << " " << c.own;
    }
}

// A bad platform or address refuses the whole offer, while a bad digest, force flag or description
// just falls back to its default. A digest of 127 digits, or one ending in "g", therefore still
// gives an offer, but without sha512. Only the integer 1 forces an update; true, "1", 1.0 and 2 do
// not.
TEST(UpdateInfo, AnOfferIsCheckedAndNormalised) {
    UpdateInfo digest = update("2.0.1");
    digest.sha512 = kDigest;
    UpdateInfo upper = update("2.0.1");
    // The lower-case form of kUpperDigest, whatever case the service used.
    upper.sha512 = std::string(64, 'a') + std::string(64, '9');
    UpdateInfo forced = update("2.0.1");
    forced.is_force = true;
    UpdateInfo described = update("2.0.1");
    described.update_desc = "修复若干问题";
    struct Case {
        JsonValue extra;
        UpdateResult want;
    } cases[] = {
        {{{"os", "Windows"}}, refused(kUpdatePlatformText)},
        {{{"os", " windows"}}, refused(kUpdatePlatformText)},
        {{{"os", nullptr}}, refused(kUpdatePlatformText)},
        {{{"download_url", "http://dl.example.com/setup.exe"}}, refused(kUpdateUrlText)},
        {{{"download_url", "https://user@dl.example.com/setup.exe"}}, refused(kUpdateUrlText)},
        {{{"download_url", "https://:pw@dl.example.com/setup.exe"}}, refused(kUpdateUrlText)},
        {{{"download_url", "/setup.exe"}}, refused(kUpdateUrlText)},
        {{{"download_url", "https://"}}, refused(kUpdateUrlText)},
        {{{"download_url", 1}}, refused(kUpdateUrlText)},
        {{{"download_url", "HTTPS://DL.Example.COM"}},
         offered(update("2.0.1", "https://dl.example.com/"))},
        {{{"sha512", kDigest}}, offered(digest)},
        {{{"sha512", kUpperDigest}}, offered(upper)},
        {{{"sha512", kDigest.substr(1)}}, offered(update("2.0.1"))},
        {{{"sha512", kDigest.substr(1) + "g"}}, offered(update("2.0.1"))},
        {{{"sha512", 5}}, offered(update("2.0.1"))},
        {{{"is_force", 1}}, offered(forced)},
        {{{"is_force", true}}, offered(update("2.0.1"))},
        {{{"is_force", "1"}}, offered(update("2.0.1"))},
        {{{"is_force", 1.0}}, offered(update("2.0.1"))},
        {{{"is_force", 2}}, offered(update("2.0.1"))},
        {{{"update_desc", "修复若干问题"}}, offered(described)},
        {{{"update_desc", 12}}, offered(update("2.0.1"))},
    };
    for (const Case& c : cases) {
        // The base offer is 2.0.1 against an own version of 2.0.0, so each row gets past the
        // version check and reaches the member it changes.
        EXPECT_EQ(parse_update_info(offer(c.extra), "2.0.0"), c.want) << c.extra.dump();
    }
    // The platform is checked before the address.
    EXPECT_EQ(parse_update_info(offer({{"os", "mac"}, {"download_url", "ftp://x"}}), "2.0.0"),
              refused(kUpdatePlatformText));
}

TEST(UpdateInfo, TheDescriptionIsCutAtFourThousandCharacters) {
    std::string long_desc;
    for (int i = 0; i < 5000; ++i) {
        // This character takes three bytes in UTF-8, so a limit counted in bytes would cut
        // elsewhere than one counted in characters.
        long_desc += "新";
    }
    const auto result = parse_update_info(offer({{"update_desc", long_desc}}), "2.0.0");
    // Both layers are tested before the access below: the call succeeded, and it holds an offer.
    ASSERT_TRUE(result && *result);
    // 4000 characters of 3 bytes are 12000 of the 15000 bytes, and the cut falls between two
    // characters.
    EXPECT_EQ((*result)->update_desc, long_desc.substr(0, 4000 * 3));
}

using UpdateCheckTest = RestSessionTest;

TEST_F(UpdateCheckTest, TheCheckAsksForTheOwnVersionAndReadsTheReply) {
    // The own version is the last part of the path, so a client reporting another version would
    // not meet this scripted reply.
    answer("GET", "common/appversion/windows/2.0.0", 200, offer().dump());
    EXPECT_EQ(check_app_update(client_), offered(update("2.0.1")));
    EXPECT_EQ(last_request().target, "/api/chat/common/appversion/windows/2.0.0");
    EXPECT_EQ(header(last_request(), "token"), "tok");

    // A reply without a body is an error, whereas the empty object scripted next is the service's
    // way of saying there is no update.
    answer("GET", "common/appversion/windows/2.0.0", 204, "");
    EXPECT_EQ(check_app_update(client_), refused(kUpdateVersionMissingText));
    answer("GET", "common/appversion/windows/2.0.0", 200, "{}");
    EXPECT_EQ(check_app_update(client_), none());

    // When no reply arrives, the error is the general network text and not one of the update
    // texts.
    answer_next(dropped_reply());
    const auto failed = check_app_update(client_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "网络连接失败，请检查网络后重试");
}

}  // namespace
}  // namespace mirvok::core
