/*
 * Checks the helpers that worker jobs share: reusing an API client per sign-in record, clearing
 * expired credentials, downloading previews without a token, reporting cache errors, and storing
 * and posting avatars. Each test calls a helper directly on the test's thread, against the
 * fixture's real cache file and scripted service, and then looks at the return value, the files or
 * rows left behind and the posted events. take_events() empties the queue, so a check sees just
 * what was posted since the previous one. Storing an avatar hands its event back to the caller,
 * while loading a cached one posts the event itself.
 */
#include "mirvok-core/worker/jobs/shared_jobs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../media_test_images.hpp"
#include "jobs_test_support.hpp"
#include "mirvok-core/cache/avatars.hpp"
#include "mirvok-core/cache/error.hpp"
#include "mirvok-core/http/transfers.hpp"

namespace mirvok::core {
namespace {

using namespace jobs_test;

class SharedJobsTest : public JobsTest {};

// The slot keeps a client together with the record it was built from, and the record's pointer
// decides about reuse, not its content.
TEST_F(SharedJobsTest, ThreadSlotRebuildsOnlyForAnotherRecord) {
    auto first = std::make_shared<const SavedCredentials>(SavedCredentials{
        service_.url(RestOrigin::Api, "localhost") + kApiPath, "me", "Me", "t1", std::nullopt});
    ApiClientThreadSlot slot;
    auto built = clone_shared_api_client(slot, first);
    ASSERT_TRUE(built) << built.error();
    ApiClient* client = &built->get();
    EXPECT_EQ(client->token(), "t1");

    auto again = clone_shared_api_client(slot, first);
    ASSERT_TRUE(again);
    EXPECT_EQ(&again->get(), client) << "the same record builds one client";

    // Equal content in another record is a new sign-in all the same.
    auto equal = std::make_shared<const SavedCredentials>(*first);
    auto rebuilt = clone_shared_api_client(slot, equal);
    ASSERT_TRUE(rebuilt);
    // Comparing shared_ptrs compares addresses, so this holds only if the slot took over the new
    // record, although first has the same content.
    EXPECT_EQ(slot.record, equal);

    // A record that builds no client leaves the slot as it was.
    auto broken = std::make_shared<const SavedCredentials>(
        SavedCredentials{"not a url", "me", "Me", "t2", std::nullopt});
    // The new client has to be built before the slot is changed. Otherwise a bad address would
    // cost the thread its working client or pair the old client with the wrong record.
    EXPECT_FALSE(clone_shared_api_client(slot, broken));
    EXPECT_EQ(slot.record, equal);
    ASSERT_TRUE(slot.client);
    EXPECT_EQ(slot.client->token(), "t1");
}

// SessionExpired must come out whether there is no record path, the record is removed or its
// removal fails, because it is what tells the rest of the program that the sign-in is over.
TEST_F(SharedJobsTest, ExpiredCredentialsAlwaysEndInSessionExpired) {
    clear_expired_credentials(std::nullopt, events_);
    EXPECT_EQ(kinds(take_events()), std::vector{WorkerEventKind::SessionExpired});

    const auto record = temp_.path() / "session.dpapi";
    // The unnamed stream closes at the end of the statement, so the file is complete and no longer
    // open when it is to be removed.
    std::ofstream(record) << "record";
    clear_expired_credentials(record, events_);
    EXPECT_EQ(kinds(take_events()), std::vector{WorkerEventKind::SessionExpired});
    EXPECT_FALSE(std::filesystem::exists(record));

    // A record that cannot be removed is reported first.
    std::filesystem::create_directories(record / "inside");
    // The path is now a directory with an entry in it, which a plain remove refuses to delete.
    // That gives a removal failure without touching permissions.
    clear_expired_credentials(record, events_);
    const auto events = take_events();
    ASSERT_EQ(kinds(events),
              (std::vector{WorkerEventKind::OperationFailed, WorkerEventKind::SessionExpired}));
    const auto* failed = as<WorkerEvent::OperationFailed>(*events[0]);
    EXPECT_EQ(failed->scope, OperationScope::Session);
    EXPECT_TRUE(failed->message.starts_with(kClearCredentialsFailedPrefix)) << failed->message;
    // Something must follow the fixed prefix, namely the reason for the failure; its wording
    // depends on the system and is not compared.
    EXPECT_GT(failed->message.size(), kClearCredentialsFailedPrefix.size());
}

TEST_F(SharedJobsTest, PreviewDownloadGoesWithoutTokenAndOnlyBelowPreview) {
    answer("GET", "file/preview/chat/a.bin", 200, "preview bytes");
    const std::string endpoint = service_.url(RestOrigin::Api, "localhost") + kApiPath;

    auto bytes = download_preview_file(endpoint, "file/preview/chat/a.bin");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "preview bytes");
    const auto sent = requests_to("GET", "file/preview/chat/a.bin");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(header(sent[0], "token"), std::nullopt);

    // The second path starts with the right prefix but climbs out of it through "..", and the
    // third contains the prefix only after a leading "..". A bare prefix or substring test would
    // let one of them through.
    for (const char* outside :
         {"file/other/a.bin", "file/preview/../secret", "../file/preview/a"}) {
        auto refused = download_preview_file(endpoint, outside);
        ASSERT_FALSE(refused) << outside;
        EXPECT_EQ(refused.error(), kAttachmentPathInvalidText) << outside;
    }
    // Still the single request from the successful download: the refused paths were turned away
    // before anything was sent.
    EXPECT_EQ(service_.requests(RestOrigin::Api).size(), 1u);

    EXPECT_FALSE(download_preview_file("not a url", "file/preview/chat/a.bin"));
}

TEST_F(SharedJobsTest, CacheErrorsReadAsOneText) {
    // An empty argument is a successful result, so callers can pass on the outcome of any cache
    // write without checking it first.
    report_cache_error({}, events_);
    EXPECT_TRUE(take_events().empty());

    report_cache_error(unexpected(cache::Error::wrapped("disk full")), events_);
    const auto events = take_events();
    ASSERT_EQ(kinds(events), std::vector{WorkerEventKind::OperationFailed});
    const auto* failed = as<WorkerEvent::OperationFailed>(*events[0]);
    EXPECT_EQ(failed->scope, OperationScope::Cache);
    EXPECT_EQ(failed->message, "无法写入本地缓存：disk full");
}

// Walks through the outcomes of a fetch: no picture gives AvatarUpdated without an avatar,
// undecodable bytes give AvatarMissing, and a real picture gives AvatarUpdated with PNG data. Only
// the last writes a row.
TEST_F(SharedJobsTest, FetchedAvatarsBecomeCachedPngs) {
    // No picture: nothing written.
    auto none = store_fetched_avatar(&cache_, kAlice, std::nullopt);
    ASSERT_EQ(none->kind(), WorkerEventKind::AvatarUpdated);
    EXPECT_FALSE(as<WorkerEvent::AvatarUpdated>(*none)->avatar);
    EXPECT_EQ(rows("SELECT count(*) FROM avatar_v1"), std::vector<std::string>{"0"});

    // Bytes that are no picture.
    auto broken = store_fetched_avatar(&cache_, kAlice, FetchedAvatar{"v1", {1, 2, 3}});
    EXPECT_EQ(broken->kind(), WorkerEventKind::AvatarMissing);
    EXPECT_EQ(rows("SELECT count(*) FROM avatar_v1"), std::vector<std::string>{"0"});

    auto updated =
        store_fetched_avatar(&cache_, kAlice, FetchedAvatar{"v2", media_test::tiny_gif()});
    ASSERT_EQ(updated->kind(), WorkerEventKind::AvatarUpdated);
    const auto& avatar = as<WorkerEvent::AvatarUpdated>(*updated)->avatar;
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->version, "v2");
    ASSERT_GT(avatar->png.size(), 8u);
    // A PNG file starts with an eight-byte signature whose second byte is 'P', so the GIF that
    // went in was converted and not just passed along.
    EXPECT_EQ(avatar->png[1], 'P');
    auto stored = cache::load_avatar(cache_, kAlice);
    ASSERT_TRUE(stored && *stored);
    // The row read back equals the avatar in the event, version and bytes alike, so the cache and
    // the receiver of the event hold the same picture.
    EXPECT_EQ(**stored, *avatar);

    // Without a cache the picture still comes.
    auto uncached =
        store_fetched_avatar(nullptr, {"bob", 1}, FetchedAvatar{"v", media_test::tiny_gif()});
    EXPECT_TRUE(as<WorkerEvent::AvatarUpdated>(*uncached)->avatar);
    EXPECT_TRUE(take_events().empty()) << "avatar failures are never reported";
}

// The returned version means that an AvatarLoaded event with that version was posted. A miss and a
// null cache both return nullopt and post nothing.
TEST_F(SharedJobsTest, CachedAvatarsArePostedWithTheirVersion) {
    EXPECT_EQ(load_cached_avatar(&cache_, kAlice, events_), std::nullopt);
    EXPECT_EQ(load_cached_avatar(nullptr, kAlice, events_), std::nullopt);
    EXPECT_TRUE(take_events().empty());

    // These bytes are no picture, yet they come back unchanged: loading from the cache does not
    // decode them.
    const std::vector<std::uint8_t> image{9, 8, 7};
    ASSERT_TRUE(cache::store_avatar(cache_, kAlice, "v7", image));
    EXPECT_EQ(load_cached_avatar(&cache_, kAlice, events_), "v7");
    const auto events = take_events();
    ASSERT_EQ(kinds(events), std::vector{WorkerEventKind::AvatarLoaded});
    const auto* loaded = as<WorkerEvent::AvatarLoaded>(*events[0]);
    EXPECT_EQ(loaded->subject, kAlice);
    EXPECT_EQ(loaded->version, "v7");
    EXPECT_EQ(loaded->image, image);

    // A closed event queue takes nothing, so no version is claimed.
    events_.close();
    // The "v7" row is still in the cache, so the nullopt here comes from the closed queue alone.
    EXPECT_EQ(load_cached_avatar(&cache_, kAlice, events_), std::nullopt);
}

}  // namespace
}  // namespace mirvok::core
