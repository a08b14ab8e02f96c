/*
 * Runs the installer download against a TLS service on loopback and checks what comes back: a
 * verified file or an error text. A test queues replies on the API or storage origin, makes an
 * offer with the digest of the bytes it expects, and runs the download directly or on a thread of
 * its own. Progress and the digest step come through a bounded channel, and closing its receiver
 * cancels the download. Temporary files go to the fixture's folder, where leftovers can be counted
 * and a file's growth watched. The last test starts the program's own download thread without any
 * service.
 */
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "mirvok-core/desktop_update/installer_download.hpp"
#include "mirvok-core/digest.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/file_bytes.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::core {
namespace {

using mirvok::testing::BodyLength;
using mirvok::testing::FakeRestService;
using mirvok::testing::file_bytes;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;
using namespace std::chrono_literals;

// Both paths name the same file: the storage path is the download path without "/v1/file/preview",
// which the redirect check requires. "stable" must match the channel given to update_.
constexpr const char* kDownloadPath = "/v1/file/preview/download/windows/stable/MIRVOK-2.0.1.exe";
constexpr const char* kStoragePath = "/download/windows/stable/MIRVOK-2.0.1.exe";

// The i / 7 term makes the pattern repeat after 1792 bytes instead of 256, so a piece of the body
// written at the wrong place is more likely to show. Byte 7, for example, is 917 + 1 = 918, cut to
// 150.
std::string installer_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    }
    return bytes;
}

// The certificate is made out to localhost, so the good addresses below use that name and not
// 127.0.0.1.
mirvok::testing::TlsIdentity localhost_identity() {
    const auto& leaf =
        mirvok::testing::trusted_test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
    return {leaf.certificate_pem, leaf.key_pem};
}

// The update service on loopback: the API origin serves the download route, the storage origin
// the redirect's target, the extra origin (HTTPS too) stands for any other port. Temporary files
// go to a folder of the test's own, so that a left-over installer is seen.
class DesktopUpdateDownload : public ::testing::Test {
  protected:
    // The lines and the update service hold the ports of service_, so they are filled in the body,
    // once that member exists. They must agree with the addresses the tests build, or the address
    // check refuses the offer before anything is sent.
    DesktopUpdateDownload()
        : service_({.tls = localhost_identity()}, {.tls = localhost_identity()},
                   {.tls = localhost_identity()}) {
        ::setenv("TMPDIR", temp_.path().c_str(), 1);
        lines_ = {{"本机测试线路", service_.url(RestOrigin::Api, "localhost") + "/v1"}};
        update_ = UpdateService{"localhost", service_.port(RestOrigin::Storage), "stable"};
    }
    ~DesktopUpdateDownload() override { ::unsetenv("TMPDIR"); }

    UpdateInfo offer_for(std::string_view bytes) const {
        return UpdateInfo{"2.0.1",
                          "windows",
                          service_.url(RestOrigin::Api, "localhost") + kDownloadPath,
                          sha512_hex(bytes),
                          "",
                          false};
    }

    std::string storage_url(RestOrigin origin, std::string_view scheme_host,
                            std::string_view path = kStoragePath) const {
        return std::string(scheme_host) + ":" + std::to_string(service_.port(origin)) +
               std::string(path);
    }

    // The receiver moves into a member so that the channel stays open during the call; a closed
    // one would cancel the download. Nobody reads meanwhile, so replies used here should come
    // without long pauses: progress could fill the four places, and the digest step waits for a
    // free one.
    expected<InstallerFile, std::string> download(const UpdateInfo& offer) {
        auto [sender, receiver] = make_channel<UpdateDownloadEvent>(4);
        receiver_.emplace(std::move(receiver));
        UpdateDownloadSink sink{std::move(sender), {}};
        return download_update_installer(offer, update_, lines_, sink);
    }

    std::size_t files_left() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
            count += entry.path().filename().string().starts_with("MIRVOK-update-") ? 1 : 0;
        }
        return count;
    }

    // Lets a test follow a download on another thread by the bytes on disk. This works as long as
    // nothing else of that size lies in the folder; without a file the answer is 0.
    std::uintmax_t largest_file() const {
        std::uintmax_t largest = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
            largest = entry.is_regular_file() ? std::max(largest, entry.file_size()) : largest;
        }
        return largest;
    }

    mirvok::testing::TempDir temp_;
    FakeRestService service_;
    std::vector<CatalogLine> lines_;
    UpdateService update_;
    std::optional<Receiver<UpdateDownloadEvent>> receiver_;
};

RestReply ok_reply(std::string body, BodyLength length = BodyLength::True) {
    RestReply reply;
    reply.body = std::move(body);
    reply.length = length;
    return reply;
}

RestReply redirect_to(std::string location) {
    RestReply reply;
    reply.status = 302;
    reply.headers = {{"Location", std::move(location)}};
    reply.body = "moved";  // never written anywhere
    return reply;
}

TEST_F(DesktopUpdateDownload, EachOutcomeOfTheDownloadAsOneTable) {
    const std::string bytes = installer_bytes(200'000);
    struct Case {
        std::string name;
        std::vector<RestReply> api;
        std::vector<RestReply> storage;
        std::optional<std::string> error;  // none: the verified installer
        std::string sha512 = {};           // none: the body's own
    };
    // Sends 1000 bytes whatever length it announces. 314'572'801 is 300 * 1024 * 1024 + 1, one
    // byte over the limit, and is refused although little follows. With 500 announced, reading
    // stops there and the digest cannot match.
    auto false_length = [&](std::uint64_t declared) {
        RestReply reply = ok_reply(bytes.substr(0, 1000), BodyLength::False);
        reply.declared_length = declared;
        return reply;
    };
    auto dropped = ok_reply(bytes);
    dropped.drop_after = 70'000;
    // This target is allowed, so the first redirect is followed. The same reply from the storage
    // is not followed again and ends as a plain HTTP failure.
    auto storage_redirect = redirect_to(storage_url(RestOrigin::Storage, "https://localhost"));
    const std::string kRedirectText = "安装包重定向到了未经授权的地址";
    const Case cases[] = {
        {"a true length", {ok_reply(bytes)}, {}, std::nullopt},
        {"no length", {ok_reply(bytes, BodyLength::Absent)}, {}, std::nullopt},
        {"chunked", {ok_reply(bytes, BodyLength::Chunked)}, {}, std::nullopt},
        {"over 300 MiB announced", {false_length(314'572'801)}, {}, "安装包超过大小限制"},
        // Only the announced bytes are read, and they are not the installer.
        {"a false smaller length", {false_length(500)}, {}, "SHA-512 校验失败，请重试"},
        {"no bytes", {ok_reply("")}, {}, "安装包下载不完整"},
        {"a dropped connection", {dropped}, {}, "安装包下载不完整"},
        {"a wrong digest",
         {ok_reply(bytes)},
         {},
         "SHA-512 校验失败，请重试",
         std::string(128, '0')},
        {"302 to plain http",
         {redirect_to(storage_url(RestOrigin::Storage, "http://localhost"))},
         {},
         kRedirectText},
        {"302 to another host",
         {redirect_to(storage_url(RestOrigin::Storage, "https://127.0.0.1"))},
         {},
         kRedirectText},
        {"302 to another port",
         {redirect_to(storage_url(RestOrigin::Extra, "https://localhost"))},
         {},
         kRedirectText},
        {"302 to another path",
         {redirect_to(storage_url(RestOrigin::Storage, "https://localhost", "/download/x.exe"))},
         {},
         kRedirectText},
        {"302 to a relative address", {redirect_to(kStoragePath)}, {}, "安装包重定向地址无效"},
        {"302 with a signed query",
         {redirect_to(storage_url(RestOrigin::Storage, "https://localhost") + "?X-Sig=ab%2Fc&e=9")},
         {ok_reply(bytes)},
         std::nullopt},
        {"302 then 302", {storage_redirect}, {storage_redirect}, "安装包下载失败（HTTP 302）"},
        {"404", {RestReply{.status = 404, .body = "missing"}}, {}, "安装包下载失败（HTTP 404）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The origins keep their queues from case to case, so a case has to use up what it queues,
        // or the next one would be served the rest.
        for (const auto& reply : c.api) {
            service_.enqueue(RestOrigin::Api, reply);
        }
        for (const auto& reply : c.storage) {
            service_.enqueue(RestOrigin::Storage, reply);
        }
        auto offer = offer_for(bytes);
        if (!c.sha512.empty()) {
            offer.sha512 = c.sha512;
        }
        auto result = download(offer);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_EQ(files_left(), 0u);
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(file_bytes(result->path()), bytes);
            EXPECT_TRUE(is_installer_file_name(result->path().filename().string()));
            EXPECT_TRUE(result->path().filename().string().starts_with("MIRVOK-update-"));
            // The mask keeps the nine permission bits, which must be exactly 0700: full rights for
            // the owner, none for group or others.
            const auto folder = std::filesystem::status(result->path().parent_path());
            EXPECT_EQ(folder.permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all);
            // Copied first, because the next line destroys the InstallerFile that the path belongs
            // to.
            const auto path = result->path();
            result = unexpected(std::string("dropped"));
            EXPECT_FALSE(std::filesystem::exists(path));  // dropping deletes it
        }
    }
    // The download route was asked on its own port, with the updater's agent.
    const auto asked = service_.requests_to(RestOrigin::Api, "GET", kDownloadPath);
    ASSERT_FALSE(asked.empty());
    const auto agent = std::ranges::find(asked.front().headers, "User-Agent",
                                         &std::pair<std::string, std::string>::first);
    ASSERT_NE(agent, asked.front().headers.end());
    EXPECT_EQ(agent->second, "MIRVOK Windows Update");
    // The signed query reached the storage as it was given.
    const auto fetched = service_.requests_to(RestOrigin::Storage, "GET", kStoragePath);
    ASSERT_FALSE(fetched.empty());
    // The first request on this path must be that of the signed query case. The redirects refused
    // before it never reach the storage, and "302 then 302", which asks without a query, comes
    // later in the table; moving it up would break this check.
    EXPECT_EQ(fetched.front().target, std::string(kStoragePath) + "?X-Sig=ab%2Fc&e=9");
    // Nothing was ever asked of the other port.
    EXPECT_TRUE(service_.requests(RestOrigin::Extra).empty());
}

TEST_F(DesktopUpdateDownload, AnAddressTheCheckRefusesIsNeverAsked) {
    // The digest is valid, so the added query alone causes the refusal; the error text is shared
    // by both reasons.
    auto offer = offer_for("x");
    offer.download_url += "?v=2";
    const auto result = download(offer);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "安装包地址或 SHA-512 校验值无效");
    EXPECT_TRUE(service_.requests(RestOrigin::Api).empty());
}

// A listener that reads nothing: progress is dropped, never waited for; the digest step and the
// result are not lost.
TEST_F(DesktopUpdateDownload, ProgressIsDroppedWhenTheQueueIsFullAndVerifyingWaits) {
    const std::string bytes = installer_bytes(300'000);
    auto reply = ok_reply(bytes);
    reply.pause_after = 100'000;
    reply.pause = 300ms;  // past the 125 ms between progress messages
    service_.enqueue(RestOrigin::Api, reply);
    auto [sender, receiver] = make_channel<UpdateDownloadEvent>(1);
    ASSERT_TRUE(sender.try_send(UpdateProgress{std::nullopt, 0}));  // the queue is full
    UpdateDownloadSink sink{std::move(sender), {}};
    std::optional<expected<InstallerFile, std::string>> result;
    std::thread download_thread([&] {
        result.emplace(download_update_installer(offer_for(bytes), update_, lines_, sink));
    });
    // Wait until every byte is in the file: the download is then at its end.
    ASSERT_TRUE(mirvok::testing::wait_until([&] { return largest_file() == bytes.size(); }, 20s));
    // Taking the filler frees the only place in the queue. The file already has its full size, so
    // progress that gets in from here on counts every byte, and the digest step, which waits for
    // room, can follow.
    ASSERT_TRUE(receiver.receive());  // the test's own filler
    std::vector<UpdateDownloadEvent> events;
    while (events.empty() || !std::holds_alternative<UpdateVerifying>(events.back())) {
        auto event = receiver.receive();
        ASSERT_TRUE(event);
        events.push_back(std::move(*event));
    }
    // The thread writes `result` without a lock, so it may be read only after the join.
    download_thread.join();
    // At most the last chunk's progress got through, with every byte counted.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const auto* progress = std::get_if<UpdateProgress>(&events[i]);
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->received, bytes.size());
        EXPECT_EQ(progress->total, bytes.size());
    }
    EXPECT_LE(events.size(), 2u);
    // The outer optional tells that the thread stored a result, the inner value that the download
    // succeeded.
    ASSERT_TRUE(result && *result) << (result && !*result ? result->error() : "no result");
}

TEST_F(DesktopUpdateDownload, ClosingTheQueueInAPausedBodyCancelsIt) {
    const std::string bytes = installer_bytes(300'000);
    auto reply = ok_reply(bytes);
    reply.pause_after = 100'000;
    // Holds the body at 100'000 of 300'000 bytes, long enough for the test to see them on disk and
    // close the receiver before the rest comes.
    reply.pause = 2s;
    service_.enqueue(RestOrigin::Api, reply);
    auto [sender, receiver] = make_channel<UpdateDownloadEvent>(4);
    UpdateDownloadSink sink{std::move(sender), {}};
    std::optional<expected<InstallerFile, std::string>> result;
    std::thread download_thread([&] {
        result.emplace(download_update_installer(offer_for(bytes), update_, lines_, sink));
    });
    // The first progress comes when the headers end, with the announced total.
    auto first = receiver.receive();
    ASSERT_TRUE(first);
    const auto* progress = std::get_if<UpdateProgress>(&*first);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->total, bytes.size());
    EXPECT_EQ(progress->received, 0u);
    // The window side goes while the body pauses.
    EXPECT_TRUE(
        mirvok::testing::wait_until([&] { return largest_file() >= reply.pause_after; }, 20s));
    // Closing the receiver is the only cancel signal given. The partial file must be gone by the
    // time the download returns, which the count at the end checks.
    receiver.close();
    download_thread.join();
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error(), "更新已取消");
    EXPECT_EQ(files_left(), 0u);
}

// The thread the window starts: it reads the program's settings (this test program has none,
// so no offer is installable) and always ends with its final message, then the wake.
TEST(DesktopUpdateThread, EndsWithItsFinalMessage) {
    auto [sender, receiver] = make_channel<UpdateDownloadEvent>(4);
    std::atomic<int> wakes = 0;
    // Port 1 is never contacted: without a test line the address check refuses the offer first,
    // though its digest has the right form.
    const UpdateInfo offer{"2.0.1",
                           "windows",
                           "https://localhost:1/v1/file/preview/download/windows/dev/a.exe",
                           std::string(128, 'a'),
                           "",
                           false};
    ASSERT_TRUE(spawn_update_download_thread(offer, {std::move(sender), [&] { ++wakes; }}));
    auto message = receiver.receive();
    ASSERT_TRUE(message);
    const auto* finished = std::get_if<UpdateFinished>(&*message);
    ASSERT_NE(finished, nullptr);
    ASSERT_FALSE(finished->result);
    EXPECT_EQ(finished->result.error(), "安装包地址或 SHA-512 校验值无效");
    EXPECT_FALSE(receiver.receive());  // the thread let go of its end
    // Read only after the queue has ended. The wake follows the final message, so right after the
    // first receive the count could still be 0; it is atomic because the wake runs on the download
    // thread.
    EXPECT_EQ(wakes.load(), 1);
}

}  // namespace
}  // namespace mirvok::core
