// The development service's world on disk and its slider captcha, through the core's clients:
// a service restarted on the same world file and port keeps the messages with their sequences, the
// sessions, drafts and profiles, and sends go on from the next sequence; the program keeps its
// line's port across starts and --reset forgets the world. The fourth account signs in only
// after solving the slider, found as a user finds it: where the piece fits the picture.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "mirvok-app/tests/dev_service/dev_service_fixture.hpp"
#include "mirvok-core/directory/friends_contacts.hpp"
#include "mirvok-core/groups/group_requests.hpp"
#include "mirvok-core/http/account.hpp"
#include "mirvok-core/messages/channel_history.hpp"
#include "mirvok-core/messages/conversation_extras.hpp"
#include "mirvok-core/messages/conversation_sync.hpp"
#include "mirvok-core/messages/pins.hpp"
#include "mirvok-core/messages/reactions_bots.hpp"
#include "mirvok-core/messages/read_reports.hpp"
#include "mirvok-core/messages/red_packet_claims.hpp"
#include "mirvok-core/messages/red_packet_send.hpp"
#include "mirvok-core/messages/red_packets.hpp"
#include "mirvok-core/messages/search_reminders.hpp"
#include "testing/dev_settings.hpp"
#include "testing/lasting_port.hpp"

namespace mirvok::dev {
namespace {

namespace fs = std::filesystem;
using core::ApiClient;

std::string last_text(ApiClient& client, const ConversationKey& key, std::uint64_t& seq) {
    const auto page = core::fetch_history_page(client, key, 0, 0);
    EXPECT_TRUE(page) << (page ? "" : page.error().message);
    if (!page || page->messages.empty()) {
        return {};
    }
    seq = page->messages.back().seq;
    return page->messages.back().text;
}

TEST_F(DevServiceTest, ARestartedServiceKeepsItsWorldAndGoesOnFromTheNextSequence) {
    mirvok::testing::TempDir folder;
    const fs::path world = folder.path() / "world.db";
    start({world, 0, mirvok::testing::lasting_port(3)});
    ApiClient first = signed_in(kFirst, kFirstPassword);
    {
        auto sender = connected(first);
        ASSERT_TRUE(sender->client);
        EXPECT_EQ(sent_seq(*sender, kWithChen, "before the restart"), 9u);
    }
    ASSERT_TRUE(core::save_conversation_extra(first, kWeekend, "未发完的话"));
    ASSERT_TRUE(core::update_own_profile(first, core::ProfileNameChange{"林晓晓"}));
    const auto saved = core::to_credentials(first);
    ASSERT_TRUE(saved) << saved.error();

    // On the same line: the saved session names it.
    start({world, 0, service_->rest_port()});
    // The session lasts: restored with the token alone, with the changed name.
    ApiClient restored;
    const auto identity = core::restore_session(restored, *saved);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(identity->name, "林晓晓");
    EXPECT_FALSE(restored.unauthorized());
    std::uint64_t seq = 0;
    EXPECT_EQ(last_text(restored, kWithChen, seq), "before the restart");
    EXPECT_EQ(seq, 9u);
    const auto drafts = core::latest_conversation_extra_version(restored, 0);
    ASSERT_TRUE(drafts) << drafts.error();
    ASSERT_EQ(drafts->drafts.size(), 1u);
    EXPECT_EQ(drafts->drafts[0].text, "未发完的话");

    auto sender = connected(restored);
    ASSERT_TRUE(sender->client);
    EXPECT_EQ(sent_seq(*sender, kWithChen, "after the restart"), 10u);
    ApiClient second = signed_in(kSecond, kSecondPassword);
    EXPECT_EQ(last_text(second, {"u-lin", kPersonChannel}, seq), "after the restart");
    EXPECT_EQ(seq, 10u);
    const auto synced = core::sync_conversations(second, "dev-device", 0, "", 20);
    ASSERT_TRUE(synced) << synced.error();
    for (const auto& row : synced->conversations) {
        if (row.key.channel_id == "u-lin") {
            EXPECT_EQ(row.unread, 2u);  // both texts, across the restart
            EXPECT_EQ(row.title, "林晓晓");
        }
    }

    // A world in another file on the same line knows none of it.
    start({folder.path() / "other.db", 0, service_->rest_port()});
    ApiClient stranger;
    EXPECT_FALSE(core::restore_session(stranger, *saved));
    EXPECT_TRUE(stranger.unauthorized());
}

// What the changes routes make lasts too: a remark, the blacklist, a group with its notice and a
// manager, a friend request, a pin, a reaction, a read report, a mention's reminder and a red
// packet with the wallet it came from.
TEST_F(DevServiceTest, ARestartedServiceKeepsTheChangesOfFriendsGroupsPinsAndReactions) {
    mirvok::testing::TempDir folder;
    const fs::path world = folder.path() / "world.db";
    start({world, 0, mirvok::testing::lasting_port(3)});
    ApiClient first = signed_in(kFirst, kFirstPassword);
    ASSERT_TRUE(core::set_friend_remark(first, kWithChen, "老陈"));
    ASSERT_TRUE(core::set_user_blacklisted(first, {"u-wang", kPersonChannel}, true));
    const std::vector<std::string> members{"u-chen", "u-wang"};
    const auto group = core::create_group(first, "留存群", members);
    ASSERT_TRUE(group) << group.error();
    ASSERT_TRUE(core::update_group_notice(first, group->key, "记得带伞"));
    ASSERT_TRUE(core::change_group_manager(first, group->key, "u-chen", 1));
    const auto page = core::fetch_history_page(first, kWithChen, 0, 0);
    ASSERT_TRUE(page && !page->messages.empty());
    const ChatMessage& newest = page->messages.back();
    ASSERT_TRUE(core::pin_message(first, newest, true));
    ASSERT_TRUE(core::toggle_reaction(first, newest, "🎉"));
    const std::int64_t read[] = {std::stoll(newest.id)};  // 陈默's
    ASSERT_TRUE(core::report_read(first, kWithChen, read));
    const std::uint32_t mention =
        sent_seq(*connected(first), kWeekend, R"({"type":1,"content":"都来","mention":{"all":1}})",
                 core::realtime::SendContent::Payload);
    ApiClient chen = signed_in(kSecond, kSecondPassword);
    const auto found = core::search_user(chen, "wangfang");
    ASSERT_TRUE(found && *found);
    ASSERT_TRUE(core::apply_friend(chen, **found, "加个好友"));
    const auto wallets = core::fetch_wallets(first);
    ASSERT_TRUE(wallets && wallets->size() == 2);
    // From the second currency's wallet: the packet keeps its currency too.
    const auto sent = core::send_red_packet(
        first, {kWithChen, wallets->back(), "", "林晓", kDemoPaymentPassword, 100, 1});
    const auto* packet = std::get_if<core::red_packet_send::Sent>(&sent);
    ASSERT_NE(packet, nullptr);

    start({world, 0, service_->rest_port()});
    ApiClient again = signed_in(kFirst, kFirstPassword);
    const auto directory = core::refresh_directory(again);
    ASSERT_TRUE(directory) << directory.error();
    EXPECT_TRUE(std::ranges::any_of(directory->entries, [](const core::DirectoryEntry& e) {
        return e.key == kWithChen && e.name == "老陈";
    }));
    EXPECT_TRUE(std::ranges::any_of(directory->entries, [&](const core::DirectoryEntry& e) {
        return e.key == group->key && e.name == "留存群";
    }));
    const auto blacklist = core::fetch_blacklist(again);
    ASSERT_TRUE(blacklist);
    ASSERT_EQ(blacklist->size(), 1u);
    EXPECT_EQ(blacklist->front().key.channel_id, "u-wang");
    const auto profile = core::fetch_group_profile(again, group->key);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->notice, "记得带伞");
    const auto list = core::fetch_group_members(again, group->key);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->members.size(), 3u);
    EXPECT_EQ(list->members[0].role, core::kGroupRoleAdministrator);  // u-chen, by uid
    const auto pins = core::sync_pinned_messages(again, kWithChen);
    ASSERT_TRUE(pins);
    ASSERT_EQ(pins->size(), 1u);
    EXPECT_EQ(pins->front().message_id, newest.id);
    const auto reactions = core::sync_reactions(again, kWithChen, 0);
    ASSERT_TRUE(reactions);
    ASSERT_EQ(reactions->reactions.size(), 1u);
    EXPECT_EQ(reactions->reactions[0].emoji, "🎉");
    ApiClient wang = signed_in("wangfang", "mirvok-demo-3");
    const auto requests = core::fetch_friend_requests(wang);
    ASSERT_TRUE(requests);
    ASSERT_EQ(requests->size(), 1u);
    EXPECT_EQ(requests->front().remark, "加个好友");
    const auto balance = core::fetch_wallets(again);
    ASSERT_TRUE(balance && balance->size() == 2);
    EXPECT_EQ(balance->front().balance, "1000.00");
    EXPECT_EQ(balance->back().balance, "199.00");
    const std::string packet_id =
        Json::parse(packet->packet.payload, nullptr, false).value("red_packet_id", "");
    const auto kept = core::fetch_red_packet(again, packet_id, true);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->currency_symbol, "$");
    ApiClient receiver = signed_in(kSecond, kSecondPassword);
    const auto seen = core::fetch_history_page(receiver, {"u-lin", kPersonChannel}, 0, 0);
    ASSERT_TRUE(seen);
    const std::vector<core::ReadCount> once{{newest.id, 1}};
    EXPECT_EQ(seen->read_counts, once);
    const auto reminded = core::sync_reminders(receiver, {"g-weekend"});
    ASSERT_TRUE(reminded) << reminded.error();
    ASSERT_EQ(reminded->size(), 1u);
    EXPECT_EQ(reminded->front().message_seq, mention);
    EXPECT_TRUE(reminded->front().type_one);
    const auto claim = core::claim_red_packet(
        receiver, Json::parse(packet->packet.payload, nullptr, false).value("red_packet_id", ""));
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->amount, "1.00");
}

// A world kept before the reminders had a kind opens with its reminders, each a mention.
TEST(DevStore, AWorldFromBeforeAnAddedColumnOpensWithItsRows) {
    mirvok::testing::TempDir folder;
    const fs::path file = folder.path() / "world.db";
    {
        auto old = DevStore::open({});
        ASSERT_TRUE(old);
        ASSERT_TRUE(old->run(("ATTACH DATABASE '" + file.string() + "' AS kept").c_str()));
        ASSERT_TRUE(
            old->run("CREATE TABLE kept.reminders(id INTEGER PRIMARY KEY, uid TEXT NOT NULL,"
                     " key TEXT NOT NULL, seq INTEGER NOT NULL, publisher TEXT NOT NULL,"
                     " text TEXT NOT NULL, version INTEGER NOT NULL, done INTEGER NOT NULL)"));
        ASSERT_TRUE(
            old->run("INSERT INTO kept.reminders VALUES(1, 'u-lin', 'g-weekend', 70,"
                     " 'u-chen', '@林晓', 1, 0)"));
    }
    {
        auto store = DevStore::open(file);
        ASSERT_TRUE(store) << store.error();
        std::vector<std::int64_t> kinds;
        ASSERT_TRUE(store->each("SELECT type FROM reminders WHERE seq = 70", {},
                                [&](const StoreRow& row) { kinds.push_back(row.integer(0)); }));
        EXPECT_EQ(kinds, std::vector<std::int64_t>{1});
    }
    EXPECT_TRUE(DevStore::open(file)) << "opens again once upgraded";
}

// The program on one state folder three times: the second start has the same line (a port outside
// the automatic ones) and the session of the first, the third with --reset neither the session nor
// its draft.
TEST(DevServiceProgram, KeepsItsLineAndWorldAcrossStartsAndResetForgetsThem) {
    mirvok::testing::TempDir state;
    // The certificate this test program trusts.
    fs::create_directories(state.path() / "tls");
    const fs::path tls = shared_tls().ca_file.parent_path();
    for (const char* file : {"ca.pem", "localhost.pem", "localhost-key.pem"}) {
        fs::copy_file(tls / file, state.path() / "tls" / file);
    }
    const auto run = [&](std::vector<std::string> extra, const auto& with_line) {
        std::vector<std::string> args{"--state", state.path().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const pid_t pid = spawn_service(args, state.path() / "out.txt");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_file(state.path() / "service.json"));
        const auto addresses =
            Json::parse(mirvok::testing::file_bytes(state.path() / "service.json"), nullptr, false);
        EXPECT_EQ(addresses.value("pid", 0), pid);
        with_line(addresses.value("line_url", ""));
        ::kill(pid, SIGTERM);
        EXPECT_EQ(exit_code(pid), 0);
    };
    std::string first_line;
    std::optional<core::SavedCredentials> saved;
    run({}, [&](const std::string& line) {
        first_line = line;
        // Outside the kernel's automatic ports: no connection takes it while the service is down.
        const std::size_t colon = line.rfind(':');
        const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        const auto [automatic_low, automatic_high] = mirvok::testing::automatic_ports();
        EXPECT_TRUE(port > 0 && (port < automatic_low || port > automatic_high)) << line;
        ApiClient client;
        ASSERT_TRUE(core::login_with_password(client, line, kFirst, kFirstPassword, std::nullopt));
        ASSERT_TRUE(core::save_conversation_extra(client, kWithChen, "明早见"));
        saved = core::to_credentials(client).value();
    });
    ASSERT_TRUE(saved);
    run({}, [&](const std::string& line) {
        EXPECT_EQ(line, first_line);
        ApiClient client;
        ASSERT_TRUE(core::restore_session(client, *saved));
        const auto drafts = core::latest_conversation_extra_version(client, 0);
        ASSERT_TRUE(drafts);
        EXPECT_EQ(drafts->drafts.size(), 1u);
    });
    run({"--reset"}, [&](const std::string& line) {
        core::SavedCredentials again = *saved;
        again.endpoint = line;
        ApiClient client;
        EXPECT_FALSE(core::restore_session(client, again));
        EXPECT_TRUE(client.unauthorized());
        ApiClient fresh;
        ASSERT_TRUE(core::login_with_password(fresh, line, kFirst, kFirstPassword, std::nullopt));
        const auto drafts = core::latest_conversation_extra_version(fresh, 0);
        ASSERT_TRUE(drafts);
        EXPECT_TRUE(drafts->drafts.empty());
    });
}

// The piece's place in the picture: where the picture, darker in the hole, matches the piece.
std::uint16_t solve(const core::SliderCaptcha& captcha) {
    const QImage background =
        QImage::fromData(captcha.background.data(), static_cast<int>(captcha.background.size()));
    const QImage piece =
        QImage::fromData(captcha.piece.data(), static_cast<int>(captcha.piece.size()));
    EXPECT_EQ(background.size(), QSize(captcha.width, captcha.height));
    EXPECT_EQ(piece.size(), QSize(captcha.piece_width, captcha.piece_height));
    long best = -1;
    std::uint16_t best_x = 0;
    for (int x = 0; x + piece.width() <= background.width(); ++x) {
        long distance = 0;
        for (int y = 4; y < piece.height() - 4; ++y) {
            for (int i = 4; i < piece.width() - 4; ++i) {
                const QRgb a = background.pixel(x + i, static_cast<int>(captcha.piece_y) + y);
                const QRgb b = piece.pixel(i, y);
                distance +=
                    std::abs(qGreen(b) - qGreen(a) - 100) + std::abs(qBlue(b) - qBlue(a) - 100);
            }
        }
        if (best < 0 || distance < best) {
            best = distance;
            best_x = static_cast<std::uint16_t>(x);
        }
    }
    return best_x;
}

TEST_F(DevServiceTest, TheFourthAccountSignsInOnlyThroughTheSlider) {
    const std::string line = service_->line_url();
    ApiClient client;
    const auto unasked = core::fetch_login_captcha(client, line);
    ASSERT_TRUE(unasked) << unasked.error();
    EXPECT_FALSE(*unasked);
    const auto refused =
        core::login_with_password(client, line, "zhaolei", "mirvok-demo-4", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "请先完成滑块验证");

    // Asked for now, and a slider in the wrong place fails and asks again.
    const auto wrong = core::fetch_login_captcha(client, line);
    ASSERT_TRUE(wrong && *wrong) << (wrong ? "no slider" : wrong.error());
    const std::uint16_t wrong_x = solve(**wrong);
    const auto failed = core::login_with_password(
        client, line, "zhaolei", "mirvok-demo-4",
        core::CaptchaAnswer{(*wrong)->id, static_cast<std::uint16_t>(wrong_x > 100 ? 10 : 200)});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "滑块验证未通过，请重试");

    const auto asked = core::fetch_login_captcha(client, line);
    ASSERT_TRUE(asked && *asked) << (asked ? "no slider" : asked.error());
    EXPECT_NE((*asked)->id, (*wrong)->id);
    // The other accounts need no slider even while it is asked for.
    ApiClient other;
    EXPECT_TRUE(core::login_with_password(other, line, kSecond, kSecondPassword, std::nullopt));

    const core::CaptchaAnswer answer{(*asked)->id, solve(**asked)};
    const auto identity =
        core::login_with_password(client, line, "zhaolei", "mirvok-demo-4", answer);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(*identity, (core::LoginIdentity{"u-zhao", "赵磊"}));
    // A challenge is answered once.
    ApiClient again;
    EXPECT_FALSE(core::login_with_password(again, line, "zhaolei", "mirvok-demo-4", answer));
}

}  // namespace
}  // namespace mirvok::dev
