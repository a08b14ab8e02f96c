// The development service: the REST service over HTTPS and the real-time service over WSS on
// loopback, both answering from one DevWorld, with the development certificate of the state
// folder. REST answers live under "/v1/": every request the program makes in its daily use (sign-in
// with the slider captcha, profiles and avatars, the real-time address, conversation sync, history,
// unread clearing, drafts, friends, the blacklist, groups, their profiles and members), from the
// world or with the service's own error answers; the signed line catalogue under kCataloguePath
// lists the service's own line. A text sent over the real-time link is kept in the world,
// acknowledged to the sender and pushed to every other member's open connections. An attachment's
// presign answers with a PUT to the service's storage origin; the bytes are kept in the world and
// served under "file/preview/", a picture also as its "_t640.jpg" preview.
//
// Connections run on the fakes' own threads; the destructor stops and joins them all.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/dev_service/dev_captcha.hpp"
#include "testing/dev_service/dev_qr_tickets.hpp"
#include "testing/dev_service/dev_replies.hpp"
#include "testing/dev_service/dev_world.hpp"
#include "testing/fake_realtime_ws_server.hpp"
#include "testing/fake_rest_service.hpp"

namespace mirvok::dev {

inline constexpr const char* kCataloguePath = "/chat-config/chat-lines.json";
inline constexpr const char* kLineLabel = "本机开发线路";
// A second signed catalogue (the service's line under another label and a test line on
// "localhost"), and one whose production signature does not match its payload.
inline constexpr const char* kSecondCataloguePath = "/chat-config/second-lines.json";
inline constexpr const char* kBrokenCataloguePath = "/chat-config/broken-lines.json";
inline constexpr const char* kSecondLineLabel = "第二目录线路";
inline constexpr const char* kTestLineLabel = "本机测试线路";
// The development control of QR sign-in, outside /v1: POST scan, confirm/<account> or expire
// acts on the newest ticket and answers {"qrcode": its text}.
inline constexpr const char* kQrControlPrefix = "/dev/qr/";

struct DevTls {
    std::filesystem::path ca_file;  // the only root a client of the service needs
    std::string certificate_pem;
    std::string key_pem;
};

// The development CA and the loopback certificate under `state/tls`, made at the first call and
// read again later; made anew when the certificate ends within a day. Fails with a text.
std::expected<DevTls, std::string> load_or_make_tls(const std::filesystem::path& state);

struct DevServiceOptions {
    // The world's SQLite file, kept across starts; empty: a world in memory for this run only.
    std::filesystem::path world_file;
    std::size_t load_accounts = 0;  // see DevWorld
    // The REST and the real-time service's ports; 0: a free one.
    std::uint16_t port = 0;
    std::uint16_t realtime_port = 0;
    // Each REST request's method, path and status on stderr, and each real-time send's sender,
    // conversation, sequence and live deliveries.
    bool log_requests = false;
    // An account whose avatar changes once its first picture has been served: then, for each
    // other account's open real-time connection, its version goes from 1 to 2 (a new picture)
    // and that connection gets a "userAvatarUpdate" command naming it. Empty: no avatar changes
    // by itself.
    std::string announce_avatar{};
    // While this file exists, storage PUTs wait before they are answered (at most a minute): a
    // screen test pictures an upload in flight, then removes the file. Empty: no hold.
    std::filesystem::path upload_hold{};
    // While this file exists, downloads of the gallery's voice clips wait before they are
    // answered (at most a minute): a screen test sees a voice loading and cancels it. Empty: no
    // hold.
    std::filesystem::path voice_hold{};
    // When this file exists, the next red-packet send is carried out (the wallet pays, the packet
    // is kept) but its reply is cut off before its body, and the file is removed: the program
    // cannot tell whether the packet went out. Empty: every send is answered.
    std::filesystem::path packet_reply_drop{};
    // The installer the service offers as version 2.0.1 (its bytes and SHA-512): on the test line
    // an address the updater may install from, on the service's own line one it only opens.
    // Empty: no update is offered.
    std::filesystem::path installer{};
    // While this file exists, bot callbacks wait before they are answered (at most 4 seconds,
    // within the client's limit): a screen test pictures a pressed button still pending. Empty:
    // no hold.
    std::filesystem::path bot_callback_hold{};
    // While this file exists, downloads of accounts' avatars wait before they are answered (at
    // most a minute): a screen test sees the senders' letters first. Empty: no hold.
    std::filesystem::path avatar_hold{};
};

// Returns once `path` is gone or `until` has passed, woken by removals in its folder; only the
// calling connection's thread waits.
void wait_while_file_exists(const std::filesystem::path& path,
                            std::chrono::steady_clock::time_point until);

// The desktop update's channel segment and installer name on the download route.
inline constexpr const char* kUpdateChannel = "dev";
inline constexpr const char* kUpdateInstallerName = "MIRVOK-2.0.1-setup.exe";

class DevService {
  public:
    static std::expected<std::unique_ptr<DevService>, std::string> start(
        const DevTls& tls, const DevServiceOptions& options);
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    DevWorld& world() { return world_; }
    // "https://127.0.0.1:<port>/v1", the line's address.
    std::string line_url() const;
    std::uint16_t rest_port() const;
    // The storage origin's port, where an installer download is redirected to.
    std::uint16_t storage_port() const;
    std::string catalogue_url() const;
    std::string second_catalogue_url() const;
    std::string broken_catalogue_url() const;
    std::string realtime_url() const;

  private:
    DevService(DevStore store, std::size_t load_accounts, bool log)
        : world_(std::move(store), load_accounts), log_(log) {}
    // On the real-time thread: a connection signed in; the announcer is woken for it.
    void signed_in(std::size_t index, const std::string& uid);
    // The announcer's thread: tells each connection that signed in, once the announced avatar
    // was first served, of its new version; it sleeps until one of the two happens, until
    // stopped.
    void announce_avatar_changes(const std::stop_token& stop);
    // The version of an avatar nobody uploaded: 1, or what an announcement raised it to.
    std::uint64_t generated_version(const std::string& collection, const std::string& id) const;
    testing::RestReply answer(const testing::RecordedRequest& request);
    // The QR sign-in routes under /v1 and the development control; none for another route.
    std::optional<testing::RestReply> answer_qr(const testing::RecordedRequest& request,
                                                const std::string& path);
    std::optional<testing::RestReply> answer_signed_out(const std::string& method,
                                                        const std::string& route, const Json& body);
    testing::RestReply answer_signed_in(const std::string& uid, const std::string& method,
                                        const std::string& route, const std::string& query,
                                        const Json& body);
    // Friends, the blacklist, groups and their members, pins and reactions; none for another
    // route.
    std::optional<testing::RestReply> answer_social(const std::string& uid, const Route& at,
                                                    const Json& body);
    // Group invitations, their review and the group's invitation code
    // (dev_routes_group_invites.cpp); none for another route.
    std::optional<testing::RestReply> answer_group_invites(const std::string& uid, const Route& at,
                                                           const std::string& query,
                                                           const Json& body);
    // A group's member changes, told to its members (dev_routes_group_members.cpp); none for
    // another route.
    std::optional<testing::RestReply> answer_group_members(const std::string& uid, const Route& at,
                                                           const Json& body);
    // The mute end of `member` as `uid` sees the group's members; 0 when none is listed.
    std::uint64_t mute_until(const std::string& uid, const std::string& group_no,
                             const std::string& member) const;
    // A manager's notice change of a group (dev_routes_group_notice.cpp); none for another route.
    std::optional<testing::RestReply> answer_group_notice(const std::string& uid, const Route& at,
                                                          const Json& body);
    // Wallets and red packets; none for another route.
    std::optional<testing::RestReply> answer_payments(const std::string& uid, const Route& at,
                                                      const std::string& query, const Json& body);
    // Uploads and the file area; none for another route.
    std::optional<testing::RestReply> answer_files(const std::string& uid, const Route& at,
                                                   const std::string& query,
                                                   const testing::RecordedRequest& request,
                                                   const Json& body);
    // On a storage thread: the PUT of an upload that a presign answer handed out, kept once under
    // the path that answer named.
    testing::RestReply storage_reply(const testing::RecordedRequest& request);
    // The update check and the installer's download route (dev_routes_update.cpp); none for
    // another request.
    std::optional<testing::RestReply> answer_update(const testing::RecordedRequest& request,
                                                    const std::vector<std::string>& parts) const;
    std::optional<testing::RestReply> storage_download(
        const testing::RecordedRequest& request) const;
    // Reads the offered installer and its digest; a text when it cannot be read.
    std::optional<std::string> load_installer(const std::filesystem::path& installer);
    // A file under "file/preview/", to anyone: `parts` are the route's segments.
    testing::RestReply preview_reply(const std::vector<std::string>& parts) const;
    // The uploaded avatar of an account ("users") or a group ("groups"), else a square of a
    // colour of its own; the version profiles name it by.
    testing::RestReply avatar_reply(const std::string& collection, const std::string& id) const;
    std::string avatar_version(const std::string& collection, const std::string& id) const;
    // Tells every other member of the conversation `uid` changed, on their open connections,
    // with the real-time command `cmd` naming the message.
    void push_change(const std::string& uid, const std::string& channel_id,
                     std::uint8_t channel_type, std::uint64_t message_id, const char* cmd);
    // Tells the account's open connections that it deleted `ids` of that conversation for
    // itself ("messageDeleted"): its other devices drop them too. The requesting device is told
    // as well, as the service cannot tell its connection from the others.
    void push_deleted(const std::string& uid, const std::string& channel_id,
                      std::uint8_t channel_type, const std::vector<std::string>& ids);
    // Pushes `command` from `from_uid` in that conversation to the open connections of `to`.
    void push_command(const std::string& from_uid, const std::string& channel_id,
                      std::uint8_t channel_type, const std::set<std::string>& to,
                      const Json& command);
    // Each message to its receiver's open connections; how many went out.
    std::size_t deliver(const std::vector<Delivery>& deliveries);
    // Tells `to_uid`'s open connections that `from_uid` asked to be friends ("friendRequest").
    void push_friend_request(const std::string& from_uid, const std::string& to_uid);
    // A group's change told to `to` (its members, taken before the change) over their open
    // connections: the real-time command `cmd` with `param`.
    void push_group_update(const std::vector<std::string>& to, const std::string& from_uid,
                           const std::string& group_no, const char* cmd, const Json& param);
    // The group's members with `uid` among them; empty when `uid` is not one.
    std::vector<std::string> group_audience(const std::string& uid, const std::string& group_no);
    // The bot's answer to a callback, to the presser's open connections.
    void push_bot_answer(const std::string& uid, const BotCallback& answer);
    std::atomic<std::uint64_t> next_push_id_{8'000'000'000'000};
    // On the real-time thread: one SEND of the connection `index`.
    void sent(std::size_t index, const qv::proto::ConnectPacket& connect,
              const qv::testing::ReceivedContent& send);

    DevWorld world_;
    DevCaptcha captcha_;
    bool log_;
    // The origins' ports and addresses, fixed once they listen: the answers read them on the
    // connections' threads while the destructor takes the service apart.
    std::uint16_t rest_port_ = 0;
    std::uint16_t storage_port_ = 0;
    std::string api_origin_;
    std::string storage_origin_;
    std::string line_url_;
    std::string realtime_url_;
    std::string catalogue_;
    std::string second_catalogue_;
    std::string broken_catalogue_;
    DevQrTickets qr_tickets_;
    std::unique_ptr<testing::FakeRestService> rest_;
    std::unique_ptr<qv::testing::FakeRealtimeWebSocketServer> realtime_;
    // The announced account, its raised versions and the connections of others signed in and
    // not told yet; the announcer runs last and stops first, before the real-time service it
    // pushes to.
    std::string announce_uid_;
    mutable std::mutex avatar_mutex_;
    mutable std::condition_variable_any avatar_wake_;
    std::map<std::string, std::uint64_t> raised_versions_;
    mutable bool announced_served_ = false;
    std::vector<std::pair<std::size_t, std::string>> untold_connections_;
    std::jthread announcer_;
    // The storage uploads handed out and not made yet, by their one-time name: where each goes.
    std::mutex uploads_mutex_;
    std::filesystem::path upload_hold_;
    std::filesystem::path voice_hold_;
    std::filesystem::path packet_reply_drop_;
    std::filesystem::path bot_callback_hold_;
    std::filesystem::path avatar_hold_;
    std::map<std::string, std::string> storage_uploads_;
    std::uint64_t next_upload_ = 0;
    // The offered installer; read once at the start.
    std::string installer_bytes_;
    std::string installer_sha512_;
};

}  // namespace mirvok::dev
