// The check of groups with queued sends, attachment uploads and claimed red packets against a real
// cache file with its real store and the scripted service over HTTPS.
#include <gtest/gtest.h>

#include <fstream>

#include "../rest_fake_support.hpp"
#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/cache/red_packet_marks.hpp"
#include "mirvok-core/digest.hpp"
#include "mirvok-core/outbox/outbox.hpp"
#include "mirvok-core/worker/jobs/group_attachment_jobs.hpp"
#include "store_jobs_test_support.hpp"

namespace mirvok::core {
namespace {

using store_jobs_test::kPng;

using rest_test::RestOrigin;

// Puts the scripted HTTPS service, a signed-in client and a real-time command channel beside the
// cache and event queue of the base. Tests script the answers and queue the sends first, run the
// job, then read both channels. posted() takes the events out as it returns them, so each call
// shows what happened since the one before.
class GroupAttachmentJobsTest : public store_jobs_test::StoreJobsTest {
  protected:
    // A constructor cannot hold ASSERT macros, because they return from the enclosing function, so
    // a base URL that is refused is reported with EXPECT.
    GroupAttachmentJobsTest() : service_({.tls = rest_test::localhost_identity()}) {
        EXPECT_TRUE(api_.set_base_url(endpoint()));
        api_.set_session("me", "tok");
    }
    std::string endpoint() const { return service_.url(RestOrigin::Api, "localhost") + "/api/"; }
    void answer_group(const std::string& id, unsigned status, std::string body) {
        service_.script(RestOrigin::Api, "GET", "/api/groups/" + id,
                        rest_test::reply(status, std::move(body)));
    }
    // A failed ASSERT leaves just this helper, and the test that called it runs on.
    void queue_to(const ConversationKey& c) {
        ASSERT_TRUE(outbox::enqueue(local, c, "hello " + c.channel_id, std::nullopt));
    }
    void give_avatar(const ConversationKey& c) {
        ASSERT_TRUE(cache::store_avatar(db(), c, "v1", Bytes(kPng.begin(), kPng.end())));
    }
    // Two layers are unwrapped here: a failed read counts as a test failure, while a read that
    // finds no avatar is a plain false.
    bool has_avatar(const ConversationKey& c) {
        auto row = cache::load_avatar(db(), c);
        EXPECT_TRUE(row);
        return row && *row;
    }
    // A failed read is reported and then shown as an empty list, so the caller's comparison still
    // runs.
    std::vector<std::string> queued_groups() {
        auto groups = outbox::queued_group_channels(local);
        EXPECT_TRUE(groups);
        return groups.value_or(std::vector<std::string>{});
    }

    rest_test::FakeRestService service_;
    ApiClient api_;
    // The sender goes to the job and the receiver stays here, where a test can look at what the
    // job sent.
    std::pair<RealtimeSender, RealtimeReceiver> realtime_ = unbounded<RealtimeCommand>();
};

// Each group gets a different answer: g1 has status 2 and is retired, g2 fails with a 500, g3 has
// been quit and g4 is in use. All four start with a queued message and an avatar, so whatever is
// lost afterwards was removed by the check.
TEST_F(GroupAttachmentJobsTest, ADisbandedGroupIsRetiredAndAFailedProfileLeavesItsGroupAlone) {
    const ConversationKey gone{"g1", 2}, failing{"g2", 2}, quit{"g3", 2}, fine{"g4", 2};
    for (const auto& g : {gone, failing, quit, fine}) {
        queue_to(g);
        give_avatar(g);
    }
    // This conversation has type 1 and no scripted answer. It must stay out of the list of queued
    // groups below.
    queue_to(ConversationKey{"p1", 1});
    answer_group("g1", 200, R"({"name":"群","status":2})");
    answer_group("g2", 500, "");
    answer_group("g3", 200, R"({"name":"群","quit":1})");
    answer_group("g4", 200, R"({"name":"群","status":1})");

    const auto result =
        check_group_status(api_, AccountScope{"s", "me"}, realtime_.first, events());
    // g1 is not among the left groups although it is retired, and g2 is in neither set, because a
    // failed request says nothing about the group.
    EXPECT_EQ(result.left, std::vector<ConversationKey>{quit});
    EXPECT_EQ(result.usable, std::unordered_set<ConversationKey>{fine});
    EXPECT_EQ(posted(), std::vector<std::string>{"51:g1:4:0"});
    auto command = realtime_.second.try_receive();
    ASSERT_TRUE(command);
    const auto* disbanded = std::get_if<RealtimeCommand::GroupDisbanded>(&command->value);
    ASSERT_TRUE(disbanded);
    EXPECT_EQ(disbanded->conversation, gone);
    EXPECT_FALSE(realtime_.second.try_receive());

    // g1 drops out since its message is now marked as failed. The quit group g3 keeps its queued
    // message, because the check just reports it in left.
    EXPECT_EQ(queued_groups(), (std::vector<std::string>{"g2", "g3", "g4"}));
    auto recent = outbox::list_recent(local);
    ASSERT_TRUE(recent);
    for (const auto& m : *recent) {
        EXPECT_EQ(m.send_failed, m.conversation == gone) << m.conversation.channel_id;
    }
    EXPECT_FALSE(has_avatar(gone));
    EXPECT_TRUE(has_avatar(failing));
    EXPECT_EQ(rows(db().connection, "SELECT channel FROM disbanded_group_v1"),
              std::vector<std::string>{"g1"});

    // A real-time loop that is gone does not hold the check up.
    queue_to(ConversationKey{"g5", 2});
    // g2, g3 and g4 are still queued during this second run, yet g5 alone gives an event.
    answer_group("g5", 200, R"({"status":2})");
    auto [closed, closed_end] = unbounded<RealtimeCommand>();
    closed.close();
    check_group_status(api_, AccountScope{"s", "me"}, closed, events());
    EXPECT_EQ(posted(), std::vector<std::string>{"51:g5:4:0"});
}

TEST_F(GroupAttachmentJobsTest, ACacheThatDoesNotOpenEndsTheCheckEmpty) {
    queue_to(ConversationKey{"g1", 2});
    answer_group("g1", 200, R"({"status":2})");
    {
        // /dev/null is not a directory, so no data folder can be made below it and the cache
        // cannot open. The variable is set for this block.
        testing::ScopedEnv nowhere{"XDG_DATA_HOME", "/dev/null/nowhere"};
        const auto result =
            check_group_status(api_, AccountScope{"s", "me"}, realtime_.first, events());
        EXPECT_EQ(result, GroupStatusResult{});
    }
    const auto failed = posted();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("135:cache:无法检查待发群聊：", 0), 0u) << failed[0];
    // The prefix is compared exactly, and the greater length shows that a reason follows it, whose
    // wording is left open.
    EXPECT_GT(failed[0].size(), std::string("135:cache:无法检查待发群聊：").size());
    // g1 has an answer waiting, so an empty request list proves that the job stopped before the
    // network.
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
    EXPECT_EQ(queued_groups(), std::vector<std::string>{"g1"});

    // An error is posted under "read", and the second call, which carries no error, adds no event.
    report_pending_group_check_error(unexpected(std::string("读回执失败")), events());
    report_pending_group_check_error({}, events());
    EXPECT_EQ(posted(), std::vector<std::string>{"135:read:读回执失败"});
}

TEST_F(GroupAttachmentJobsTest, TrackedFilesNameTheFileUnlessItChangedSinceItWasChosen) {
    const auto folder = temp_.path() / "files";
    std::filesystem::create_directories(folder);
    const auto chosen = folder / "notes.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any request reads the file.
    std::ofstream(chosen) << "as chosen";
    const SavedCredentials who{endpoint(), "me", "我", "tok", std::nullopt};
    const ConversationKey c{"p1", 1};

    // Takes the error straight from the result, so it fits requests that are expected to fail.
    auto send = [&](UploadRequest r) { return send_attachment(who, r).error(); };
    // The digest belongs to a longer text than the one on disk, which makes the file look edited
    // since it was chosen.
    const auto changed = sha256("as chosen, then edited");
    EXPECT_EQ(
        send(std::make_unique<WorkerRequest::SendTrackedFile>(7, changed, c, chosen.string())),
        "所选文件内容已变化，请重新选择");

    const std::string missing = (folder / "gone.txt").string();
    // The untracked request supplies the plain failure text. The tracked one must give the same
    // text behind the file's name.
    const std::string open_failure = send(std::make_unique<WorkerRequest::SendFile>(c, missing));
    EXPECT_EQ(open_failure.rfind("无法打开附件：", 0), 0u) << open_failure;
    EXPECT_EQ(send(std::make_unique<WorkerRequest::SendTrackedFile>(7, changed, c, missing)),
              "附件「gone.txt」未发送：" + open_failure);
    // The bytes ff fe are not valid UTF-8, so this name cannot be shown and the message goes
    // without it.
    const std::string unnamed = (folder / "\xff\xfe.txt").string();
    const std::string unnamed_failure = send(std::make_unique<WorkerRequest::SendFile>(c, unnamed));
    EXPECT_EQ(send(std::make_unique<WorkerRequest::SendTrackedFile>(7, changed, c, unnamed)),
              "附件未发送：" + unnamed_failure);

    // Images keep their texts, tracked or not.
    const std::string format = "剪贴板图片格式不受支持";
    EXPECT_EQ(send(std::make_unique<WorkerRequest::SendImage>("exe", c, Bytes{1})), format);
    EXPECT_EQ(send(std::make_unique<WorkerRequest::SendTrackedImage>(3, "exe", c, Bytes{1})),
              format);
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());

    const SavedCredentials broken{"not a url", "me", "我", "tok", std::nullopt};
    // The chosen file exists and this request carries no digest, which leaves the unusable base
    // URL as the cause of the failure.
    EXPECT_FALSE(
        send_attachment(broken, std::make_unique<WorkerRequest::SendFile>(c, chosen.string())));
}

// The account is "me". Claims by others, an empty claim list and a missing cache must all leave no
// event and no row.
TEST_F(GroupAttachmentJobsTest, OnlyTheAccountsOwnClaimRecordsThePacket) {
    const std::vector<RedPacketClaim> others = {{"peer", "1.00", "t"}, {"x", "2.00", "t"}};
    record_claimed_red_packet(&db(), "rp1", others, events());
    record_claimed_red_packet(&db(), "rp1", {}, events());
    const std::vector<RedPacketClaim> own_only = {{"me", "1.00", "t"}};
    record_claimed_red_packet(nullptr, "rp1", own_only, events());
    EXPECT_EQ(posted(), std::vector<std::string>{});
    EXPECT_EQ(cache::list_claimed_red_packets(db()), std::vector<std::string>{});

    const std::vector<RedPacketClaim> mine = {{"peer", "1.00", "t"}, {"me", "0.50", "t"}};
    record_claimed_red_packet(&db(), "rp1", mine, events());
    // The second call posts its event again, while the table keeps a single row for the packet.
    record_claimed_red_packet(&db(), "rp1", mine, events());  // the row stands already
    EXPECT_EQ(posted(), (std::vector<std::string>{"19:rp1;", "19:rp1;"}));
    EXPECT_EQ(cache::list_claimed_red_packets(db()), std::vector<std::string>{"rp1"});

    // With the table gone the write fails. The failure is posted first and the event for rp2 still
    // follows it.
    sql("DROP TABLE claimed_red_packet_v1");
    record_claimed_red_packet(&db(), "rp2", mine, events());
    const auto failed = posted();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].rfind("135:cache:无法写入本地缓存：", 0), 0u) << failed[0];
    EXPECT_EQ(failed[1], "19:rp2;");
}

}  // namespace
}  // namespace mirvok::core
