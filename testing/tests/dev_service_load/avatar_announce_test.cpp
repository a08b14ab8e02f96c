// The development service's avatars through the real core: a profile carries its avatar's
// version and ".../avatar?v=" serves that version's picture; once a signed-in probe has loaded
// the chosen account's first picture, that avatar changes and the probe is told with a
// "userAvatarUpdate" command, and loading it again brings the new picture.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <string>

#include "mirvok/base64.hpp"
#include "testing/dev_service_process.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kAnnounceDeadline = 60s;

bool avatar_event_of(const JsonValue& line, const char* event, const std::string& uid) {
    return line.is_object() && line.value("event", "") == event && line["fields"][0]["id"] == uid &&
           line["fields"][0]["kind"] == 1;
}

// The picture of an AvatarUpdated line, and its version.
struct ShownAvatar {
    std::string version;
    QImage picture;
};

ShownAvatar shown(const JsonValue& line) {
    const JsonValue& avatar = line["fields"][1];
    const auto png = base64_decode(avatar.value("png", ""));
    ShownAvatar out{avatar.value("version", ""), {}};
    if (png) {
        out.picture.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
    }
    return out;
}

TEST(DevServiceAvatars, AnAnnouncedAvatarIsLoadedAgainWithItsNewVersionAndPicture) {
    TempDir dir;
    ServiceProcess service(dir.path() / "service",
                           {"--load-accounts", "2", "--announce-avatar", "u-load02"},
                           dir.path() / "service.log");
    ASSERT_TRUE(service.started());
    const auto addresses = published_addresses(dir.path() / "service");
    ASSERT_TRUE(addresses) << "the service did not start";
    ASSERT_TRUE(write_service_settings(dir.path() / "settings.json", *addresses));
    const auto deadline = std::chrono::steady_clock::now() + kAnnounceDeadline;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };

    const auto probe =
        start_service_probe(dir.path() / "load01", dir.path() / "settings.json", *addresses);
    probe->send_request("LoginWithPassword", JsonValue::array({addresses->value("line_url", ""),
                                                               "load01", "load-pass"}));
    ASSERT_TRUE(probe->next_event("LoggedIn", left())) << probe->raw();
    ASSERT_TRUE(probe->find(
        [](const JsonValue& l) {
            return l.value("event", "") == "ConnectionState" && l["fields"][0] == 3;
        },
        left()))
        << probe->raw();

    // The first picture, then its announced successor: another picture.
    const JsonValue other{{"id", "u-load02"}, {"kind", 1}};
    probe->send_request("LoadAvatar", JsonValue::array({other, nullptr}));
    const auto first = probe->find(
        [](const JsonValue& l) { return avatar_event_of(l, "AvatarUpdated", "u-load02"); }, left());
    ASSERT_TRUE(first) << probe->raw();
    const auto announced = probe->find(
        [](const JsonValue& l) { return avatar_event_of(l, "AvatarVersionChanged", "u-load02"); },
        left());
    ASSERT_TRUE(announced) << probe->raw();
    EXPECT_EQ((*announced)["fields"][1], 2);
    probe->send_request("RefreshAvatarNamed", JsonValue::array({other, 2}));
    const auto second = probe->next(
        [](const JsonValue& l) { return avatar_event_of(l, "AvatarUpdated", "u-load02"); }, left());
    ASSERT_TRUE(second) << probe->raw();
    const ShownAvatar before = shown(*first);
    const ShownAvatar after = shown(*second);
    EXPECT_EQ(before.version, "1");
    EXPECT_EQ(after.version, "2");
    ASSERT_FALSE(before.picture.isNull());
    ASSERT_FALSE(after.picture.isNull());
    EXPECT_EQ(after.picture.size(), QSize(64, 64));
    EXPECT_NE(after.picture.pixel(0, 0), before.picture.pixel(0, 0));

    // Told once, on its one connection, as the service's log says.
    EXPECT_TRUE(service.end());
    const std::string log = file_bytes(dir.path() / "service.log");
    EXPECT_NE(log.find("AVATAR u-load02 v2 announced to u-load01"), std::string::npos) << log;
    EXPECT_EQ(log.find("announced to u-load01", log.find("announced to u-load01") + 1),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace mirvok::testing
