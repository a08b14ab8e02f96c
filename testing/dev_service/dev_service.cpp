/*
 * Starts the development service and routes what reaches it. start opens the stored world, brings
 * up the real-time server and then the REST service, and signs the catalogues once the ports are
 * known. A REST request enters through answer, which tries the routes that need no token first,
 * then resolves the token to a uid and hands over to answer_signed_in, where each route group
 * gives nothing for a path that is not its own. Messages enter through sent, which posts them to
 * the same world_, acknowledges them and pushes them on. Both servers call back through a raw
 * pointer, so the destructor stops them before the state they use goes away.
 */
#include "testing/dev_service/dev_service.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>

#include "testing/dev_service/dev_replies.hpp"
#include "testing/dev_settings.hpp"
#include "testing/signed_catalog.hpp"
#include "testing/test_ca.hpp"
#include "testing/test_images.hpp"

namespace mirvok::dev {
namespace {

namespace fs = std::filesystem;
using testing::RecordedRequest;
using testing::RestReply;

constexpr long kDaySeconds = 24L * 60 * 60;
// The ceiling for a page of channel history and for a page of message extras; a request for 500 is
// served at most 100.
constexpr std::size_t kMaxHistoryLimit = 100;

// True when the PEM certificate is still valid a day from now.
bool valid_for_a_day(const std::string& pem) {
    // The BIO reads straight from the string's memory without copying it, so pem must live until
    // BIO_free. Empty or unreadable text yields no certificate and so counts as not valid, which
    // makes the caller create a new one.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (cert == nullptr) {
        return false;
    }
    // X509_cmp_time gives a positive value only when the certificate ends after the given time,
    // and 0 on an error, so an unreadable end date counts as not valid. A certificate with 20
    // hours left fails as well, since its end lies before tomorrow.
    time_t tomorrow = time(nullptr) + kDaySeconds;
    const bool valid = X509_cmp_time(X509_get0_notAfter(cert), &tomorrow) > 0;
    X509_free(cert);
    return valid;
}

}  // namespace

// Reuses the stored identity if the CA file exists, the key is not empty and the certificate lasts
// another day. Otherwise a new CA and a new localhost certificate replace the three files
// together, because a leaf from one CA does not verify against another. A client that loaded the
// earlier ca.pem has to load it again after that.
std::expected<DevTls, std::string> load_or_make_tls(const fs::path& state) {
    const fs::path folder = state / "tls";
    DevTls tls{folder / "ca.pem", {}, {}};
    std::error_code ec;
    // With the error_code overload a failed lookup does not throw; it reads as "not there" and
    // leads to a new certificate.
    if (fs::exists(tls.ca_file, ec)) {
        tls.certificate_pem = testing::file_bytes(folder / "localhost.pem");
        tls.key_pem = testing::file_bytes(folder / "localhost-key.pem");
        if (!tls.key_pem.empty() && valid_for_a_day(tls.certificate_pem)) {
            return tls;
        }
    }
    auto made = testing::TestCa::create();
    if (!made) {
        return std::unexpected(made.error());
    }
    // ec is not looked at here: if the folder could not be made, opening the files below fails and
    // is reported with the file's name.
    fs::create_directories(folder, ec);
    // The folder is narrowed to its owner before anything is written, because the key file's own
    // permissions are set only after the loop.
    fs::permissions(folder, fs::perms::owner_all, ec);
    const auto& leaf = (*made)->leaf(testing::TestLeaf::Localhost);
    tls.certificate_pem = leaf.certificate_pem;
    tls.key_pem = leaf.key_pem;
    // The CA's own key stays behind: nothing signs with it once the certificate is made.
    for (const auto& [name, pem] : {std::pair{"ca.pem", (*made)->ca().certificate_pem},
                                    std::pair{"localhost.pem", leaf.certificate_pem},
                                    std::pair{"localhost-key.pem", leaf.key_pem}}) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out << pem;
        if (!out) {
            return std::unexpected("cannot write " + (folder / name).string());
        }
    }
    fs::permissions(folder / "localhost-key.pem", fs::perms::owner_read | fs::perms::owner_write,
                    ec);
    return tls;
}

// Builds the service step by step and returns the first failure as text. Leaving early destroys
// the half-built service, which works because its destructor copes with a thread that was not
// started and servers that are still null.
std::expected<std::unique_ptr<DevService>, std::string> DevService::start(
    const DevTls& tls, const DevServiceOptions& options) {
    const std::uint16_t port = options.port;
    auto store = DevStore::open(options.world_file);
    if (!store) {
        return std::unexpected(store.error());
    }
    std::unique_ptr<DevService> service(
        new DevService(std::move(*store), options.load_accounts, options.log_requests));
    // The callbacks below keep this plain pointer. Moving the unique_ptr to the caller does not
    // move the object, and the destructor takes down both servers first, so the pointer stays
    // valid for as long as they can call.
    DevService* raw = service.get();
    qv::testing::PeerScript script;
    script.ack_sends = false;  // acknowledged once the world has taken the message
    // A connection is let in only when its token belongs to the uid it claims; a valid token with
    // another uid is refused like an unknown one.
    script.admit = [raw](const qv::proto::ConnectPacket& connect) {
        const auto uid = raw->world_.uid_of(connect.token);
        return uid && *uid == connect.uid ? qv::proto::ReasonCode::Success
                                          : qv::proto::ReasonCode::AuthFailed;
    };
    // The options are copied in before the servers start, since their callbacks run on other
    // threads and read these fields without setting them.
    service->announce_uid_ = options.announce_avatar;
    service->upload_hold_ = options.upload_hold;
    service->voice_hold_ = options.voice_hold;
    service->packet_reply_drop_ = options.packet_reply_drop;
    service->bot_callback_hold_ = options.bot_callback_hold;
    service->avatar_hold_ = options.avatar_hold;
    // An unreadable installer stops the start. Without one the service runs, and the update check
    // answers with the version the program already has.
    if (!options.installer.empty()) {
        if (auto failed = service->load_installer(options.installer)) {
            return std::unexpected(std::move(*failed));
        }
    }
    auto realtime = qv::testing::FakeRealtimeWebSocketServer::start(
        {true, tls.certificate_pem, tls.key_pem, std::move(script),
         [raw](std::size_t index, const qv::proto::ConnectPacket& connect,
               const qv::testing::ReceivedContent& send) { raw->sent(index, connect, send); },
         options.realtime_port,
         [raw](std::size_t index, const qv::proto::ConnectPacket& connect) {
             raw->signed_in(index, connect.uid);
         }});
    if (!realtime) {
        return std::unexpected(realtime.error());
    }
    service->realtime_ = std::move(*realtime);
    service->realtime_url_ = service->realtime_->url("/im");
    // Started only after realtime_ is set, because the announcer pushes through it.
    if (!service->announce_uid_.empty()) {
        service->announcer_ =
            std::jthread([raw](std::stop_token stop) { raw->announce_avatar_changes(stop); });
    }

    const testing::TlsIdentity identity{tls.certificate_pem, tls.key_pem};
    // FakeRestService reports a failure to start by throwing, while start reports failures as a
    // value, so the exception is turned into text here. With port 9000 the API listens on 9000 and
    // the storage origin on 9002; with 0 both get a free port.
    try {
        service->rest_ = std::make_unique<testing::FakeRestService>(
            testing::RestOriginOptions{identity, false, port},
            // Two above the REST port when that is given, as the settings name it.
            testing::RestOriginOptions{identity, false,
                                       static_cast<std::uint16_t>(port == 0 ? 0 : port + 2)},
            testing::RestOriginOptions{identity, false});
    } catch (const std::exception& error) {
        return std::unexpected(std::string("REST service: ") + error.what());
    }
    // Read back from the running service and not taken from the options, because port 0 lets the
    // system choose.
    service->rest_port_ = service->rest_->port(testing::RestOrigin::Api);
    service->storage_port_ = service->rest_->port(testing::RestOrigin::Storage);
    service->api_origin_ = service->rest_->url(testing::RestOrigin::Api);
    service->storage_origin_ = service->rest_->url(testing::RestOrigin::Storage);
    service->line_url_ = service->rest_->url(testing::RestOrigin::Api) + "/v1";
    // The test line leads to the same API port under the name localhost. The name matters:
    // answer_update looks at the Host header to decide which download address to offer.
    const std::string test_line =
        "https://localhost:" + std::to_string(service->rest_port()) + "/v1";
    // The catalogues contain the line addresses, so they can be signed only now that the port is
    // known.
    service->catalogue_ =
        testing::signed_catalog({{kLineLabel, service->line_url_}}, {{kTestLineLabel, test_line}});
    service->second_catalogue_ = testing::signed_catalog({{kSecondLineLabel, service->line_url_}},
                                                         {{kTestLineLabel, test_line}});
    service->broken_catalogue_ =
        testing::broken_signed_catalog({{kSecondLineLabel, service->line_url_}});
    // The handlers are set last, when the catalogues, addresses and ports they serve are in place.
    // The log flag is copied into the closure, as options belongs to the caller and may be gone by
    // the time a request arrives.
    service->rest_->handle(testing::RestOrigin::Api, [raw, log = options.log_requests](
                                                         const RecordedRequest& request) {
        RestReply reply = raw->answer(request);
        // The path alone: queries and bodies may carry secrets.
        if (log) {
            std::fprintf(stderr, "%s %s %u\n", request.method.c_str(),
                         loggable_path(request.target).c_str(), reply.status);
        }
        return std::optional(std::move(reply));
    });
    service->rest_->handle(testing::RestOrigin::Storage, [raw, log = options.log_requests](
                                                             const RecordedRequest& request) {
        RestReply reply = raw->storage_reply(request);
        if (log) {
            std::fprintf(stderr, "STORAGE %s %s %u\n", request.method.c_str(),
                         loggable_path(request.target).c_str(), reply.status);
        }
        return std::optional(std::move(reply));
    });
    return service;
}

DevService::~DevService() {
    // The announcer first: it pushes to the real-time side. Then the real-time side: its
    // observer reaches into the world.
    if (announcer_.joinable()) {
        // The jthread would stop and join by itself, but only when the members are destroyed,
        // which is after this body has already reset realtime_.
        announcer_.request_stop();
        announcer_.join();
    }
    realtime_.reset();
    rest_.reset();
}

std::string DevService::line_url() const {
    return line_url_;
}

std::uint16_t DevService::rest_port() const {
    return rest_port_;
}

std::uint16_t DevService::storage_port() const {
    return storage_port_;
}

// The three catalogue addresses are built from rest_ on each call, so they can be asked for only
// on a service that start has returned.
std::string DevService::catalogue_url() const {
    return rest_->url(testing::RestOrigin::Api) + kCataloguePath;
}

std::string DevService::second_catalogue_url() const {
    return rest_->url(testing::RestOrigin::Api) + kSecondCataloguePath;
}

std::string DevService::broken_catalogue_url() const {
    return rest_->url(testing::RestOrigin::Api) + kBrokenCataloguePath;
}

std::string DevService::realtime_url() const {
    return realtime_url_;
}

// The order of the steps decides who needs a token: catalogues, QR sign-in, the signed-out routes,
// the installer and previews come before the token check, and the rest after it. A new route
// placed above the check can be read by anyone who reaches the port.
RestReply DevService::answer(const RecordedRequest& request) {
    const std::string path = path_of(request.target);
    // The table holds pointers, so that the catalogues are not copied for each request; only the
    // one served is.
    for (const auto& [served, body] : {std::pair{kCataloguePath, &catalogue_},
                                       std::pair{kSecondCataloguePath, &second_catalogue_},
                                       std::pair{kBrokenCataloguePath, &broken_catalogue_}}) {
        if (request.method == "GET" && path == served) {
            RestReply reply = json_reply(200, Json::object());
            // json_reply supplies the status and headers, and its empty object is then replaced by
            // the catalogue's exact bytes, which were signed as they stand.
            reply.body = *body;
            return reply;
        }
    }
    if (auto reply = answer_qr(request, path)) {
        return std::move(*reply);
    }
    if (!path.starts_with("/v1/")) {
        return error_reply(404, "接口不存在");
    }
    // Drops the four characters of "/v1/": "/v1/user/login" becomes "user/login".
    const std::string route = path.substr(4);
    Json body = Json::object();
    // Uploads come as multipart forms; every other body is JSON.
    const bool form = header(request, "content-type").starts_with("multipart/form-data");
    if (!request.body.empty() && !form) {
        // The last argument turns exceptions off, so malformed text gives a discarded value that
        // the test below can refuse.
        body = Json::parse(request.body, nullptr, false);
        // Only the deletion of messages, the reminders done and the managers changed send a list.
        const bool list = (request.method == "DELETE" && route == "message") ||
                          (request.method == "POST" && route == "message/reminder/done") ||
                          (route.starts_with("groups/") && route.ends_with("/managers"));
        // After this the body is an object, except on the three list routes, where it may be an
        // array. A missing body and a multipart form both leave the empty object from above, so
        // handlers can look up keys without testing the type.
        if (body.is_discarded() || !(body.is_object() || (list && body.is_array()))) {
            return error_reply(400, "请求格式错误");
        }
    }
    if (auto reply = answer_signed_out(request.method, route, body)) {
        return std::move(*reply);
    }
    // The installer's route, as the updater asks it: without credentials.
    if (route.starts_with("file/preview/download/")) {
        // Without an installer, or for another file name, this gives nothing, and a GET goes on to
        // the previews below.
        if (auto reply = answer_update(request, split(route))) {
            return std::move(*reply);
        }
    }
    // Previews are read as the program's media thread reads them: without credentials.
    if (request.method == "GET" && route.starts_with("file/preview/")) {
        return preview_reply(split(route));
    }
    const std::string token = header(request, "token");
    // The token decides who the caller is; the handlers after this get the uid and do not look at
    // the token again.
    const auto uid = world_.uid_of(token);
    if (!uid) {
        return error_reply(401, "登录已失效，请重新登录");
    }
    // Handled here because signing out needs the token itself, which answer_signed_in is not
    // given.
    if (request.method == "POST" && route == "user/pc/session/logout") {
        world_.revoke_token(token);
        return json_reply(200, Json::object());
    }
    const auto mark = request.target.find('?');
    const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
    const std::vector<std::string> parts = split(route);
    // Here the version check is answered, which needs a token, unlike the download route above.
    if (auto reply = answer_update(request, parts)) {
        return std::move(*reply);
    }
    // The files get the whole request besides the body, because an upload's form is not parsed
    // into body.
    if (auto reply = answer_files(*uid, Route{request.method, parts}, query, request, body)) {
        return std::move(*reply);
    }
    return answer_signed_in(*uid, request.method, route, query, body);
}

// Answers what a program without a session may ask: the password sign-in, avatars and the slider
// puzzle. Nothing is returned for other routes, and answer then goes on towards the token check.
std::optional<RestReply> DevService::answer_signed_out(const std::string& method,
                                                       const std::string& route, const Json& body) {
    if (route == "user/login" && method == "POST") {
        // The password comes before the slider, so a wrong password gets the same 400 whether or
        // not the account asks for a captcha.
        const auto account = world_.check_password(text(body, "username"), text(body, "password"));
        if (!account) {
            return error_reply(400, "用户名或密码错误");
        }
        // A missing device block, or one that is not an object, is read as an empty object, so the
        // sign-in goes on without device details instead of failing.
        const Json device_block =
            body.contains("device") && body["device"].is_object() ? body["device"] : Json::object();
        const DevDevice device{text(device_block, "device_id"), text(device_block, "device_name"),
                               text(device_block, "device_model")};
        if (account->captcha) {
            const auto answer = body.find("captcha");
            const bool given = answer != body.end() && answer->is_object();
            // Without an answer the check is run with an empty id at position 0, which leaves it
            // to captcha_ to tell a missing answer from a wrong one. Only Passed leaves the switch
            // and reaches the token below.
            switch (captcha_.check(given ? text(*answer, "id") : "",
                                   given ? number(*answer, "x") : 0)) {
                case CaptchaCheck::Passed:
                    break;
                case CaptchaCheck::Missing:
                    return error_reply(400, "请先完成滑块验证");
                case CaptchaCheck::Failed:
                    return error_reply(400, "滑块验证未通过，请重试");
            }
        }
        return json_reply(200, Json{{"uid", account->uid},
                                    {"token", world_.issue_token(account->uid, device)},
                                    {"name", account->name}});
    }
    // Pictures load without a session, as from a storage origin.
    if (method == "GET" && route.starts_with("users/") && route.ends_with("/avatar")) {
        // Cuts off "users/" (6 characters) and "/avatar" (7). For "users/u1/avatar", 15 characters
        // long, that leaves 15 - 6 - 7 = 2 characters from position 6: "u1".
        const std::string uid = route.substr(6, route.size() - 6 - 7);
        if (!world_.account(uid)) {
            return error_reply(404, "用户不存在");
        }
        if (!avatar_hold_.empty()) {
            // Only this connection's thread waits; the other routes go on answering.
            wait_while_file_exists(avatar_hold_,
                                   std::chrono::steady_clock::now() + std::chrono::minutes(1));
        }
        return avatar_reply("users", uid);
    }
    if (method == "GET" && route.starts_with("groups/") && route.ends_with("/avatar")) {
        // The same cut with "groups/", which is 7 characters long.
        const std::string group_no = route.substr(7, route.size() - 7 - 7);
        if (!world_.has_group(group_no)) {
            return error_reply(404, "群不存在");
        }
        return avatar_reply("groups", group_no);
    }
    // Matched by path alone, so the method does not matter.
    if (route == "user/captcha") {
        return json_reply(200, captcha_.request());
    }
    return std::nullopt;
}

// Walks through the routes from top to bottom, and the first match answers. The groups in other
// methods are asked first and give nothing for routes they do not know; a path that no branch
// takes ends in the 404 at the bottom.
RestReply DevService::answer_signed_in(const std::string& uid, const std::string& method,
                                       const std::string& route, const std::string& query,
                                       const Json& body) {
    const std::vector<std::string> parts = split(route);
    const Route at{method, parts};
    const auto is = [&](const char* wanted, std::initializer_list<const char*> shape) {
        return at.is(wanted, shape);
    };
    if (auto reply = answer_group_notice(uid, at, body)) {
        return std::move(*reply);
    }
    if (auto reply = answer_group_members(uid, at, body)) {
        return std::move(*reply);
    }
    if (auto reply = answer_social(uid, at, body)) {
        return std::move(*reply);
    }
    if (auto reply = answer_group_invites(uid, at, query, body)) {
        return std::move(*reply);
    }
    if (auto reply = answer_payments(uid, at, query, body)) {
        return std::move(*reply);
    }
    if (is("POST", {"bots", "table", "page"})) {
        // The id and the channel type may both be unreadable, so they are tested before being
        // dereferenced in the call below.
        const auto id = parse_number(text(body, "message_id"));
        const auto kind = chat_kind(number(body, "channel_type"));
        const std::uint64_t page = number(body, "page");
        if (log_) {
            std::fprintf(stderr, "BOT TABLE PAGE %llu\n", static_cast<unsigned long long>(page));
        }
        if (!id || !kind) {
            return error_reply(400, "请求格式错误");
        }
        const auto rows = world_.bot_table_page(uid, text(body, "channel_id"), *kind, *id, page);
        return rows ? json_reply(200, *rows)
                    : error_reply(rows.error().status, rows.error().message);
    }
    if (is("GET", {"user", "search"})) {
        const auto found = world_.search(query_text(query, "keyword").value_or(""));
        // Finding nobody is a normal answer, 200 with "exist" 0, and not an error.
        if (!found) {
            return json_reply(200, Json{{"exist", 0}});
        }
        return json_reply(200, Json{{"exist", 1},
                                    {"data", Json{{"uid", found->uid},
                                                  {"name", found->name},
                                                  {"vercode", "dev-" + found->uid}}}});
    }
    if (is("GET", {"user", "qrcode"})) {
        return json_reply(200, Json{{"data", "mirvok-dev://user/" + uid}});
    }
    if (is("GET", {"user", "devices"})) {
        return json_reply(200, world_.devices(uid));
    }
    if (is("DELETE", {"user", "devices", "*"})) {
        // The uid goes along with the device id, so the world can tell the caller's devices from
        // those of others; a false result becomes the 404.
        if (!world_.revoke_device(uid, parts[2])) {
            return error_reply(404, "设备不存在");
        }
        return json_reply(200, Json::object());
    }
    if (is("PUT", {"user", "current"})) {
        // An optional that stays unset means "leave as it is". Both fields are checked before
        // set_profile is called, so a request with a good name and a bad sex changes neither.
        std::optional<std::string> name;
        std::optional<int> sex;
        if (const auto it = body.find("name"); it != body.end() && it->is_string()) {
            name = it->get<std::string>();
        }
        if (const auto it = body.find("sex"); it != body.end()) {
            // The sex has to come as text: "1" is taken, the number 1 is refused.
            if (!it->is_string() || (*it != "0" && *it != "1")) {
                return error_reply(400, "资料修改无效");
            }
            sex = *it == "1" ? 1 : 0;
        }
        if (name && name->empty()) {
            return error_reply(400, "资料修改无效");
        }
        world_.set_profile(uid, name, sex);
        return json_reply(200, Json::object());
    }

    if (is("DELETE", {"conversations", "*", "*"})) {
        const auto kind = chat_kind(parse_number(parts[2]).value_or(0));
        if (!kind) {
            return error_reply(404, "会话不存在");
        }
        return change_reply(world_.remove_conversation(uid, parts[1], *kind));
    }
    if (is("POST", {"message", "revoke"})) {
        // This route reads its fields from the query, while the edit below reads them from the
        // body.
        const auto kind = chat_kind(query_number(query, "channel_type", 0));
        if (!kind || !world_.revoke(uid, query_text(query, "channel_id").value_or(""), *kind,
                                    query_number(query, "message_id", 0))) {
            return error_reply(404, "消息不存在");
        }
        // Pushed only after the world has taken the message back; the 404 above returns first.
        push_change(uid, query_text(query, "channel_id").value_or(""), *kind,
                    query_number(query, "message_id", 0), "messageRevoke");
        return json_reply(200, Json::object());
    }
    if (is("POST", {"message", "edit"})) {
        const auto kind = chat_kind(number(body, "channel_type"));
        // The new content is JSON written as text inside the JSON body, so it is parsed a second
        // time. Text that does not parse gives a value that is not an object, and the request is
        // refused.
        const Json content = Json::parse(text(body, "content_edit"), nullptr, false);
        const auto id = parse_number(text(body, "message_id"));
        if (!content.is_object()) {
            return error_reply(400, "请求格式错误");
        }
        // The tests run from left to right, so kind and id are dereferenced only when both hold a
        // value. An unreadable id, an unknown channel type and a refusal by the world share one
        // 404.
        if (!kind || !id || !world_.edit(uid, text(body, "channel_id"), *kind, *id, content)) {
            return error_reply(404, "消息不存在");
        }
        if (log_) {
            std::fprintf(stderr, "EDIT %s %u:%s message %llu\n", uid.c_str(),
                         static_cast<unsigned>(*kind), text(body, "channel_id").c_str(),
                         static_cast<unsigned long long>(*id));
        }
        // The push names the message without its new content; the open connections learn only that
        // its extra data should be synced.
        push_change(uid, text(body, "channel_id"), *kind, *id, "syncMessageExtra");
        return json_reply(200, Json::object());
    }
    // Deleting messages for oneself (a list of one conversation's messages) and clearing the
    // history through a sequence.
    if (is("DELETE", {"message"})) {
        // A single object is wrapped so that the loop handles one shape. For an empty list first
        // refers to body itself, since front() on an empty array is undefined.
        const Json items = body.is_array() ? body : Json::array({body});
        const Json& first = items.empty() ? body : items.front();
        const auto kind = chat_kind(number(first, "channel_type"));
        std::vector<std::uint64_t> seqs;
        std::vector<std::string> ids;
        for (const Json& item : items) {
            // hide_messages takes one conversation, so each item has to name the same one as the
            // first. A mixed list is refused as a whole, before anything is hidden.
            if (text(item, "channel_id") != text(first, "channel_id") ||
                number(item, "channel_type") != number(first, "channel_type")) {
                return error_reply(400, "请求格式错误");
            }
            // Two lists are filled in step: the world hides messages by sequence, while the push
            // names them by id.
            seqs.push_back(number(item, "message_seq"));
            ids.push_back(text(item, "message_id"));
        }
        if (!kind) {
            return error_reply(404, "会话不存在");
        }
        const Change hidden = world_.hide_messages(uid, text(first, "channel_id"), *kind, seqs);
        if (hidden) {
            push_deleted(uid, text(first, "channel_id"), *kind, ids);
        }
        return change_reply(hidden);
    }
    if (is("POST", {"message", "offset"})) {
        const auto kind = chat_kind(number(body, "channel_type"));
        if (!kind) {
            return error_reply(404, "会话不存在");
        }
        return change_reply(world_.clear_history(uid, text(body, "channel_id"), *kind,
                                                 number(body, "message_seq")));
    }
    if (is("POST", {"search", "global"})) {
        // Left unset, the search covers the conversations the world finds for the caller; a
        // channel_id narrows it to that one.
        std::optional<std::pair<std::string, std::uint8_t>> only;
        if (body.contains("channel_id")) {
            only = std::pair{text(body, "channel_id"),
                             chat_kind(number(body, "channel_type")).value_or(0)};
        }
        const std::string keyword = text(body, "keyword");
        if (keyword.empty()) {
            return error_reply(400, "搜索关键词无效");
        }
        // Pages of at most 20 hits, the first page being 1.
        const std::uint64_t page = std::max<std::uint64_t>(number(body, "page"), 1);
        const std::uint64_t limit = std::clamp<std::uint64_t>(number(body, "limit", 20), 1, 20);
        if (log_) {
            std::fprintf(stderr, "SEARCH %s %s %llu\n", uid.c_str(), keyword.c_str(),
                         static_cast<unsigned long long>(page));
        }
        // The world returns the hits in full, and the page is cut out here, which is also how
        // has_more is known without a second search.
        const Json all = world_.search_messages(uid, keyword, only);
        Json shown = Json::array();
        // With 45 hits and a limit of 20, page 2 starts at 20 and shows 20 to 39, with more to
        // come as 45 > 40. Page 3 shows 40 to 44 and has_more is false. A page beyond the end
        // gives an empty list.
        const std::uint64_t first = (page - 1) * limit;
        for (std::uint64_t i = first; i < all.size() && i < first + limit; ++i) {
            shown.push_back(all[i]);
        }
        return json_reply(
            200, Json{{"messages", std::move(shown)}, {"has_more", all.size() > first + limit}});
    }
    if (is("POST", {"message", "reminder", "done"})) {
        std::vector<std::uint64_t> ids;
        // Entries that are not unsigned numbers are skipped without an error, so the rest of the
        // list is still completed.
        for (const Json& id : body) {
            if (id.is_number_unsigned()) {
                ids.push_back(id.get<std::uint64_t>());
            }
        }
        const Change done = world_.complete_reminders(uid, ids);
        if (!done) {
            return change_reply(done);
        }
        // Read after the reminders are completed, so that the version in the reply is no older
        // than this change.
        const std::uint64_t version = world_.reminders_version();
        if (log_) {
            std::string listed;
            for (const std::uint64_t id : ids) {
                listed += (listed.empty() ? "" : ",") + std::to_string(id);
            }
            std::fprintf(stderr, "REMINDERS DONE %s %s version %llu\n", uid.c_str(), listed.c_str(),
                         static_cast<unsigned long long>(version));
        }
        return json_reply(200, Json{{"version", version}});
    }
    if (is("PUT", {"users", "*", "setting"})) {
        return change_reply(world_.set_conversation_setting(uid, parts[1], kPersonChannel, body));
    }
    if (is("GET", {"users", "*", "im"})) {
        // A caller may ask only for its own real-time address; another uid is answered as if there
        // were no such user.
        if (parts[1] != uid) {
            return error_reply(404, "用户不存在");
        }
        return json_reply(200, Json{{"wss_addr", realtime_url_}});
    }
    if (is("GET", {"users", "*"})) {
        const auto account = world_.account(parts[1]);
        if (!account) {
            return error_reply(404, "用户不存在");
        }
        Json profile{{"uid", account->uid},
                     {"name", account->name},
                     {"short_no", account->username},
                     {"vercode", "dev-" + account->uid},
                     {"avatar_version", avatar_version("users", account->uid)}};
        // A negative sex stands for "not given", and the key is then left out of the profile.
        if (account->sex >= 0) {
            profile["sex"] = account->sex;
        }
        // The receipt setting describes the caller's relation to someone else, so it is missing
        // from the caller's own profile.
        if (account->uid != uid) {
            profile["receipt"] = world_.sends_receipts(uid, account->uid) ? 1 : 0;
        }
        return json_reply(200, profile);
    }
    if (is("GET", {"groups", "*"})) {
        auto group = world_.group(uid, parts[1]);
        if (!group) {
            return error_reply(404, "群不存在");
        }
        (*group)["avatar_version"] = avatar_version("groups", parts[1]);
        return json_reply(200, *group);
    }
    if (is("GET", {"groups", "*", "membersync"}) || is("GET", {"groups", "*", "members"})) {
        const std::size_t limit =
            std::clamp<std::uint64_t>(query_number(query, "limit", 100), 1, 100);
        // The member list's pages count from 1; the sync's versions are the members' places.
        const std::uint64_t page = query_number(query, "page", 1);
        // Both routes come down to "members after this place". Page 3 with a limit of 50 gives (3
        // - 1) * 50 = 100, the same start as a sync with version 100. Page 0 is treated as page 1,
        // which keeps the subtraction from wrapping round.
        const std::uint64_t after = parts[2] == "membersync"
                                        ? query_number(query, "version", 0)
                                        : (std::max<std::uint64_t>(page, 1) - 1) * limit;
        auto members = world_.group_members(uid, parts[1], after, limit);
        if (!members) {
            return error_reply(404, "群不存在");
        }
        return json_reply(200, *members);
    }
    if (is("POST", {"conversations", "*", "*", "extra"})) {
        // The range is tested before the cast to one byte; without the test, 257 would become 1
        // and reach another conversation. An unreadable type turns into 0 and is refused by the
        // same test.
        const std::uint64_t kind = parse_number(parts[2]).value_or(0);
        if (kind == 0 || kind > 255 ||
            !world_.save_extra(uid, parts[1], static_cast<std::uint8_t>(kind), body)) {
            return error_reply(404, "会话不存在");
        }
        return json_reply(200, Json::object());
    }
    // This and the other routes compared by route alone answer whatever the method is.
    if (route == "conversation/extra/sync") {
        return json_reply(200, world_.extras(uid, number(body, "version")));
    }
    if (route == "conversation/sync") {
        // Only the upper bound is enforced: 500 becomes 100, a missing count 20, and a 0 is passed
        // on as 0.
        return json_reply(200, world_.conversations(uid, std::min<std::uint64_t>(
                                                             number(body, "msg_count", 20), 100)));
    }
    // Accepted without any effect on the world.
    if (route == "conversation/syncack") {
        return json_reply(200, Json::object());
    }
    if (route == "message/channel/sync") {
        const std::uint64_t kind = number(body, "channel_type");
        const std::uint64_t mode = number(body, "pull_mode");
        // Besides a type that fits in one byte, the pull mode has to be 0 or 1; other values are
        // refused here and do not reach the world.
        if (kind == 0 || kind > 255 || mode > 1) {
            return error_reply(400, "历史消息请求参数无效");
        }
        auto history = world_.history(
            uid, text(body, "channel_id"), static_cast<std::uint8_t>(kind),
            number(body, "start_message_seq"),
            std::clamp<std::uint64_t>(number(body, "limit", 30), 1, kMaxHistoryLimit),
            static_cast<int>(mode));
        if (!history) {
            return error_reply(404, "会话不存在");
        }
        // The log shows the limit as it was asked for, so a request for 500 is logged as 500
        // although at most 100 messages were fetched.
        if (log_) {
            std::fprintf(stderr, "HISTORY %s %llu:%s from %llu limit %llu mode %llu\n", uid.c_str(),
                         static_cast<unsigned long long>(kind), text(body, "channel_id").c_str(),
                         static_cast<unsigned long long>(number(body, "start_message_seq")),
                         static_cast<unsigned long long>(number(body, "limit", 30)),
                         static_cast<unsigned long long>(mode));
        }
        return json_reply(200, *history);
    }
    // The path is matched in exactly this spelling, so it has to stay the same as what the client
    // sends.
    if (route == "coversation/clearUnread") {
        const std::uint64_t kind = number(body, "channel_type");
        if (kind == 0 || kind > 255 ||
            !world_.clear_unread(uid, text(body, "channel_id"), static_cast<std::uint8_t>(kind))) {
            return error_reply(404, "会话不存在");
        }
        return json_reply(200, Json{{"unread", 0}});
    }
    if (route == "friend/sync") {
        return json_reply(200, world_.friends(uid));
    }
    if (route == "group/my") {
        return json_reply(200, world_.groups(uid));
    }
    if (is("POST", {"message", "extra", "sync"})) {
        const auto kind = chat_kind(number(body, "channel_type"));
        if (!kind) {
            return error_reply(400, "请求格式错误");
        }
        // Returns the extras after the version the client already has, in pages of 1 to 100. The
        // log line below is written only when the world did not refuse.
        const auto extras = world_.message_extras(
            uid, text(body, "channel_id"), *kind, number(body, "extra_version"),
            std::clamp<std::uint64_t>(number(body, "limit", 100), 1, kMaxHistoryLimit));
        if (log_ && extras) {
            std::fprintf(stderr, "EXTRA %s %u:%s after %llu: %zu\n", uid.c_str(),
                         static_cast<unsigned>(*kind), text(body, "channel_id").c_str(),
                         static_cast<unsigned long long>(number(body, "extra_version")),
                         extras->size());
        }
        return extras ? json_reply(200, *extras)
                      : error_reply(extras.error().status, extras.error().message);
    }
    if (is("POST", {"message", "readed"})) {
        const auto kind = chat_kind(number(body, "channel_type"));
        if (!kind) {
            return error_reply(400, "请求格式错误");
        }
        std::vector<std::uint64_t> ids;
        // The ids come as decimal text. One that cannot be read is dropped, and the others are
        // still reported as read.
        for (const std::string& id : texts(body, "message_ids")) {
            if (const auto parsed = parse_number(id)) {
                ids.push_back(*parsed);
            }
        }
        return change_reply(world_.report_read(uid, text(body, "channel_id"), *kind, ids));
    }
    if (is("POST", {"message", "reminder", "sync"})) {
        // Gives the reminders after the client's version, at most 100 at a time. The version that
        // "message/reminder/done" returns belongs to the same count.
        Json items =
            world_.reminders(uid, number(body, "version"),
                             std::clamp<std::uint64_t>(number(body, "limit", 100), 1, 100));
        if (log_) {
            std::fprintf(stderr, "REMINDERS %s after %llu: %zu\n", uid.c_str(),
                         static_cast<unsigned long long>(number(body, "version")), items.size());
        }
        return json_reply(200, items);
    }
    // Reached when no branch above took the route, for example a known path with a method that its
    // branch does not accept.
    return error_reply(404, "接口不存在");
}

// Called by the real-time server for each message a client sends. As the server was told not to
// acknowledge by itself, each path through here has to push one sendack, either by refuse or after
// the world has accepted.
void DevService::sent(std::size_t index, const qv::proto::ConnectPacket& connect,
                      const qv::testing::ReceivedContent& send) {
    const auto& packet = send.packet;
    const auto uid = world_.uid_of(connect.token);
    // A refused send is logged too, by the uid the connection claimed.
    const auto refuse = [&](qv::proto::ReasonCode reason, const char* why) {
        // A refusal carries 0 for the message id and the sequence, as nothing was stored;
        // client_seq lets the client match it to its send.
        realtime_->push_sendack(index, packet.client_seq, 0, 0, reason);
        if (log_) {
            std::fprintf(stderr, "SEND %s %u:%s refused (%s)\n", connect.uid.c_str(),
                         static_cast<unsigned>(packet.channel_type), packet.channel_id.c_str(),
                         why);
        }
    };
    // The token is looked up again for each send and not only at connect, so one that no longer
    // resolves to this uid is refused even on an open connection. The uid test comes first in the
    // chain, because *uid needs a value.
    if (!uid || *uid != connect.uid || !send.decrypted || !send.sign_ok) {
        refuse(qv::proto::ReasonCode::VerificationFailed, "not verified");
        return;
    }
    auto outcome = world_.post(*uid, packet.channel_id, packet.channel_type, packet.client_msg_no,
                               send.content);
    // The outcome holds either an error or an acceptance. Returning from this block is what makes
    // the std::get below valid; with an error inside, it would throw.
    if (const PostError* error = std::get_if<PostError>(&outcome)) {
        if (*error == PostError::NotMember) {
            refuse(qv::proto::ReasonCode::NotMemberOrFriend, "may not write there");
        } else {
            refuse(qv::proto::ReasonCode::ContentUnparsable, "unreadable content");
        }
        return;
    }
    const Accepted& accepted = std::get<Accepted>(outcome);
    // The sender is told the id and sequence before the message is pushed to anyone, and a
    // delivery count of zero does not change the acknowledgement.
    realtime_->push_sendack(index, packet.client_seq, accepted.message_id, accepted.message_seq,
                            qv::proto::ReasonCode::Success);
    const std::size_t delivered = deliver(accepted.deliveries);
    if (log_) {
        std::fprintf(stderr, "SEND %s %u:%s seq %u delivered %zu\n", uid->c_str(),
                     static_cast<unsigned>(packet.channel_type), packet.channel_id.c_str(),
                     accepted.message_seq, delivered);
    }
}

}  // namespace mirvok::dev
