/*
 * Runs attachment uploads against a fake REST service and compares what was sent, and what came
 * back, with exact text. Each upload first asks the API to presign; the reply then leads to a PUT
 * to object storage, to a multipart POST back to the API, to no transfer when the object already
 * exists, or to an error. The fixture owns the fake service and a client pointed at it, and tests
 * script replies before calling the upload. Request logs grow for the life of a fixture, so tests
 * with several uploads look at the newest entries or at growth. The later fixture adds a temporary
 * directory for checks made on real files.
 */
#include "mirvok-core/media/attachment_upload.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "media_test_images.hpp"
#include "media_test_video.hpp"
#include "payload_test_images.hpp"
#include "rest_fake_support.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::core {
namespace {

using namespace rest_test;
using mirvok::testing::TempDir;

// The number is sent as "channel_type" and the string as "channel_id".
const ConversationKey kGroup{"g1", 2};
// The space in the id is deliberate input for encoding: it stays a space in the presign JSON but
// becomes "u+2" in the multipart upload's query.
const ConversationKey kPerson{"u 2", 1};

// Copies by iterator range, so zero bytes in images survive and whole binary bodies can be
// compared as strings.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string md5_of(std::string_view text);

// The API and the object storage over HTTPS, and a further origin over plain HTTP.
class AttachmentUploadTest : public ::testing::Test {
  protected:
    // The checks here are EXPECT_* because the fatal ASSERT_* macros return from the enclosing
    // function, which a constructor does not allow.
    AttachmentUploadTest()
        : service_({.tls = localhost_identity()}, {.tls = localhost_identity()}, {}) {
        // The base URL ends in a slash, yet requests are expected at "/api/chat/file/presign", so
        // joining must not double it.
        EXPECT_TRUE(
            client_.set_base_url(service_.url(RestOrigin::Api, "localhost") + "/api/chat/"));
        // "tok" has to appear as the "token" header on API requests and must stay off storage
        // requests.
        client_.set_session("me", "tok");
    }

    // One scripted reply can answer several uploads, as the MP4 test relies on; table-driven tests
    // script the route again before each case.
    void presign(unsigned status, std::string body) {
        service_.script(RestOrigin::Api, "POST", "/api/chat/file/presign",
                        reply(status, std::move(body)));
    }
    void multipart_reply(unsigned status, std::string body) {
        service_.script(RestOrigin::Api, "POST", "/api/chat/file/upload",
                        reply(status, std::move(body)));
    }
    std::string storage_url(std::string_view path = "/bucket/obj") const {
        return service_.url(RestOrigin::Storage, "localhost") + std::string(path);
    }
    // A presign reply asking for a PUT to storage with `headers`, answered by `status`.
    void storage_upload(const std::string& headers, unsigned status = 200,
                        const std::string& extra = "") {
        // `headers` is pasted in as a JSON object and `extra` lands inside "data" right after
        // "path", so a non-empty `extra` must start with its own comma.
        presign(200, R"({"data":{"upload":{"url":")" + storage_url() +
                         R"(","method":"PUT","headers":)" + headers +
                         R"(},"path":"file/preview/a.bin")" + extra + "}}");
        service_.script(RestOrigin::Storage, "PUT", "/bucket/obj", reply(status, ""));
    }
    // Returned by value: a saved result is a snapshot that later uploads do not change, and
    // references into it stay valid while it is kept.
    std::vector<RecordedRequest> api() const { return service_.requests(RestOrigin::Api); }
    std::vector<RecordedRequest> storage() const { return service_.requests(RestOrigin::Storage); }

    // Declared before the client so that it is built first and destroyed last; the constructor
    // also needs its URL to configure the client.
    FakeRestService service_;
    ApiClient client_;
};

TEST_F(AttachmentUploadTest, PngGoesToObjectStorageWithTheExactRequests) {
    const auto png = media_test::solid_image(40, 30, "png");
    const std::string thumb = payload::test_images::png_url(2, 2);
    // The length carries a leading "+" that must still match the file size, while the PUT is
    // expected to send the bare digits. The content type differs from the detected "image/png" to
    // show that the presigned header wins for storage.
    storage_upload(R"({"Content-Length":"+)" + std::to_string(png.size()) +
                       R"(","Content-Type":"image/x-test","Cache-Control":"max-age=60"})",
                   200, R"(,"thumb_path":"file/preview/t.png","thumbnail":")" + thumb + "\"");
    const auto sent = upload_attachment(client_, kGroup, "a.png", "png", png);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->preview_text, "[图片]");
    // A 40 × 30 PNG makes no thumbnail of its own, so the service's is used.
    EXPECT_EQ(sent->payload_json,
              R"({"type":2,"url":"file/preview/a.bin","width":40,"height":30,"full":true,"size":)" +
                  std::to_string(png.size()) +
                  R"(,"thumb_url":"file/preview/t.png","thumbnail":")" + thumb + "\"}");

    const auto presigns = api();
    ASSERT_EQ(presigns.size(), 1u);
    EXPECT_EQ(presigns[0].target, "/api/chat/file/presign");
    EXPECT_EQ(header(presigns[0], "token"), "tok");
    // Compared as text, so key order counts. The extension gains a dot, the MD5 covers the raw
    // file bytes, and the content type is the detected one, not the one storage asks for.
    EXPECT_EQ(presigns[0].body, R"({"type":"chat","channel_type":2,"channel_id":"g1","md5":")" +
                                    md5_of(text_of(png)) + R"(","ext":".png","size":)" +
                                    std::to_string(png.size()) + R"(,"content_type":"image/png"})");
    const auto puts = storage();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].method, "PUT");
    EXPECT_EQ(puts[0].target, "/bucket/obj");
    EXPECT_EQ(puts[0].body, text_of(png));
    // The session token belongs to the API and must not reach the storage origin.
    EXPECT_EQ(header(puts[0], "token"), std::nullopt);
    EXPECT_EQ(header(puts[0], "Content-Type"), "image/x-test");
    EXPECT_EQ(header(puts[0], "Cache-Control"), "max-age=60");
    EXPECT_EQ(header(puts[0], "Content-Length"), std::to_string(png.size()));
}

TEST_F(AttachmentUploadTest, FallbackUploadSendsTheExactMultipartBody) {
    const std::regex tag_form("[0-9a-f]+");
    struct Case {
        const char* name;
        unsigned presign_status;
        std::string presign_body;
        std::vector<std::uint8_t> content;
        std::string extension;
        std::string content_type;
    };
    // Two routes lead to the fallback: a 404, whose body need not even be JSON, and a 200 that
    // offers "fallback_upload_url". The value "x" is not used as an address, since both uploads
    // are expected at the API's own upload path.
    const std::vector<Case> cases = {
        {"gif after 404", 404, "not json", media_test::tiny_gif(), "gif", "image/gif"},
        {"pdf by fallback url", 200, R"({"data":{"fallback_upload_url":"x"}})",
         bytes_of("%PDF-1.4 body"), "pdf", "application/pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presign(c.presign_status, c.presign_body);
        multipart_reply(200, R"({"data":{"path":"file/preview/up.bin"}})");
        // Earlier cases remain in the log, so growth is measured: two new requests, the presign
        // and then the multipart upload.
        const std::size_t before = api().size();
        const auto sent =
            upload_attachment(client_, kPerson, "doc name.pdf", c.extension, c.content);
        ASSERT_TRUE(sent) << sent.error();
        const auto requests = api();
        ASSERT_EQ(requests.size(), before + 2);
        const RecordedRequest& upload = requests.back();
        // Decoded, the path begins "/1/u 2/": channel type, channel id, then the tag and extension
        // that are checked next.
        const std::string prefix = "/api/chat/file/upload?type=chat&path=%2F1%2Fu+2%2F";
        ASSERT_TRUE(upload.target.starts_with(prefix)) << upload.target;
        const std::string rest = upload.target.substr(prefix.size());
        // The tag cannot be known beforehand, so it is read from the target and used to predict
        // the boundary. Without a dot the tag would swallow the whole rest, and the extension
        // check below would fail.
        const std::string tag = rest.substr(0, rest.find('.'));
        EXPECT_TRUE(std::regex_match(tag, tag_form)) << tag;
        EXPECT_EQ(rest.substr(tag.size()), "." + c.extension);
        const std::string boundary = "QVAttachment" + tag;
        EXPECT_EQ(header(upload, "Content-Type"), "multipart/form-data; boundary=" + boundary);
        // The form names the file "attachment." plus the extension; the user's own file name shows
        // up only in the payload. Every CRLF counts, including the one before the closing
        // boundary.
        EXPECT_EQ(upload.body,
                  "--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"contenttype\"\r\n\r\n" +
                      c.content_type + "\r\n--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"attachment." +
                      c.extension + "\"\r\nContent-Type: " + c.content_type + "\r\n\r\n" +
                      text_of(c.content) + "\r\n--" + boundary + "--\r\n");
        EXPECT_TRUE(storage().empty());
        // Both cases pass the name "doc name.pdf", so the GIF result shows that the kind does not
        // come from the name. Its payload is compared only up to the start of the JPEG data, while
        // the PDF's is compared whole, with size 13 for "%PDF-1.4 body".
        if (c.extension == "gif") {
            EXPECT_EQ(sent->preview_text, "[动图]");
            const std::string head =
                R"({"type":3,"url":"file/preview/up.bin","width":2,"height":1,"size":)" +
                std::to_string(c.content.size()) + R"(,"thumbnail":"data:image/jpeg;base64,)";
            EXPECT_TRUE(sent->payload_json.starts_with(head)) << sent->payload_json;
        } else {
            EXPECT_EQ(sent->preview_text, "[文件] doc name.pdf");
            EXPECT_EQ(
                sent->payload_json,
                R"({"type":8,"name":"doc name.pdf","size":13,"url":"file/preview/up.bin","extension":".pdf"})");
        }
    }
}

// The tag is part of both the upload path and the multipart boundary, so equal tags would give two
// fallback uploads to one channel with the same extension the same path.
TEST_F(AttachmentUploadTest, TwoFallbackTagsNeverMeet) {
    const auto first = attachment_upload_tag();
    const auto second = attachment_upload_tag();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST_F(AttachmentUploadTest, ExistingMp4NeedsNoUploadAndCarriesItsFacts) {
    TempDir scratch;
    const auto mp4 = media_test::make_test_mp4(scratch.path(), 64, 48, 50, 25);
    // "exists" with a path ends the exchange after the presign. This one reply serves all three
    // uploads below, which therefore share the same url.
    presign(200, R"({"data":{"exists":true,"path":"file/preview/v.mp4"}})");
    const auto video = upload_attachment(client_, kGroup, "v.mp4", "mp4", mp4);
    ASSERT_TRUE(video) << video.error();
    EXPECT_EQ(video->payload_json, R"({"type":5,"url":"file/preview/v.mp4","size":)" +
                                       std::to_string(mp4.size()) +
                                       R"(,"width":64,"height":48,"second":2})");
    EXPECT_EQ(video->preview_text, "视频 · 0:02");
    EXPECT_TRUE(api().back().body.find(R"("content_type":"video/mp4")") != std::string::npos);

    // Without "ftyp" at bytes 4 to 7, or with a broken container, it is no playable video.
    std::vector<std::uint8_t> no_mark = mp4;
    no_mark[4] = 'x';
    const auto file = upload_attachment(client_, kGroup, "v.mp4", "mp4", no_mark);
    ASSERT_TRUE(file) << file.error();
    // Nine characters are exactly the length of the text up to and including the type digit.
    EXPECT_EQ(file->payload_json.substr(0, 9), R"({"type":8)");
    EXPECT_TRUE(api().back().body.find(R"("content_type":"application/octet-stream")") !=
                std::string::npos);
    // Forty bytes keep the "ftyp" mark, so the type stays 5, but width, height and duration cannot
    // be read and are left out; the preview loses its time as well. The source must hold at least
    // 40 bytes for this range to be valid.
    std::vector<std::uint8_t> broken(mp4.begin(), mp4.begin() + 40);
    const auto bare = upload_attachment(client_, kGroup, "v.mp4", "mp4", broken);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->payload_json, R"({"type":5,"url":"file/preview/v.mp4","size":40})");
    EXPECT_EQ(bare->preview_text, "[视频]");
    EXPECT_TRUE(storage().empty());
}

TEST_F(AttachmentUploadTest, PresignAndPathOutcomes) {
    struct Case {
        const char* name;
        unsigned status;
        std::string body;
        std::string result;  // the error, or the payload's url
    };
    // When "data" is not an object, the fields are read from the top level of the reply. A "msg"
    // from the service becomes the error, whether the status is 200 or 500; without one, a fixed
    // text is used. A path must start with exactly "file/preview/": the bare prefix passes, a
    // slash in front does not.
    const std::vector<Case> cases = {
        {"no upload, no msg", 200, R"({"data":{"fallback_upload_url":""}})",
         "附件上传签发响应无效"},
        {"data not an object", 200, R"({"data":[1],"exists":true,"path":"file/preview/top"})",
         "file/preview/top"},
        {"msg of an unusable reply", 200, R"({"msg":"额度不足","data":{}})", "额度不足"},
        {"service refusal", 500, R"({"msg":"服务繁忙"})", "服务繁忙"},
        {"bare preview path", 200, R"({"data":{"exists":true,"path":"file/preview/"}})",
         "file/preview/"},
        {"path with a slash first", 200, R"({"data":{"exists":true,"path":"/file/preview/x"}})",
         "上传响应缺少附件路径"},
        {"empty msg of a bad path", 200, R"({"msg":"","data":{"exists":true}})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presign(c.status, c.body);
        const auto sent = upload_attachment(client_, kGroup, "a.txt", "txt", bytes_of("hello"));
        // The expected string also selects the branch: a value with the preview prefix means
        // success, anything else is the error text.
        if (c.result.starts_with("file/preview/")) {
            ASSERT_TRUE(sent) << sent.error();
            EXPECT_EQ(sent->payload_json, R"({"type":8,"name":"a.txt","size":5,"url":")" +
                                              c.result + R"(","extension":".txt"})");
        } else {
            EXPECT_EQ(sent, unexpected(c.result));
        }
    }
    EXPECT_TRUE(storage().empty());
}

TEST_F(AttachmentUploadTest, StorageRefusalsSendNothingToStorage) {
    struct Case {
        const char* name;
        std::string upload;  // the "upload" object
        std::string error;
    };
    const std::string url = storage_url();
    const std::string plain = service_.url(RestOrigin::Extra) + "/obj";
    // Order matters: the ftp address with method "put" must report the address, so the URL is
    // checked before the method. "PUT" is case-sensitive, while header names are also recognised
    // in lower case. The length must equal the 5 bytes of "hello"; 18446744073709551621 is 2^64 +
    // 5 and would pass as 5 if parsing wrapped around. Escapes such as \n stay literal in the raw
    // strings and become control characters when the JSON is parsed. A line feed and other control
    // bytes give different error texts.
    const std::vector<Case> cases = {
        {"plain http while the API is https", R"({"url":")" + plain + R"(","method":"PUT"})",
         "存储上传地址无效"},
        {"user name", R"({"url":"https://user@localhost/obj","method":"PUT"})", "存储上传地址无效"},
        {"fragment", R"({"url":")" + url + R"(#f","method":"PUT"})", "存储上传地址无效"},
        {"relative", R"({"url":"/obj","method":"PUT"})", "存储上传地址无效"},
        {"bad url before bad method", R"({"url":"ftp://localhost/obj","method":"put"})",
         "存储上传地址无效"},
        {"lower-case method", R"({"url":")" + url + R"(","method":"put"})", "存储上传方法无效"},
        {"line feed in a value",
         R"({"url":")" + url + R"(","method":"PUT","headers":{"Content-Type":"a\nb"}})",
         "存储上传请求头无效"},
        {"number value", R"({"url":")" + url + R"(","method":"PUT","headers":{"Cache-Control":1}})",
         "存储上传请求头无效"},
        {"other header",
         R"({"url":")" + url + R"(","method":"PUT","headers":{"x-amz-acl":"private"}})",
         "存储上传请求头不受支持"},
        {"wrong length",
         R"({"url":")" + url + R"(","method":"PUT","headers":{"content-length":"6"}})",
         "存储上传请求头不受支持"},
        {"sign alone",
         R"({"url":")" + url + R"(","method":"PUT","headers":{"content-length":"+"}})",
         "存储上传请求头不受支持"},
        {"length beyond 64 bits",
         R"({"url":")" + url +
             R"(","method":"PUT","headers":{"content-length":"18446744073709551621"}})",
         "存储上传请求头不受支持"},
        {"control byte in cache-control",
         R"({"url":")" + url + R"(","method":"PUT","headers":{"cache-control":"a\u0001"}})",
         "请求头无效"},
        {"control byte in content-type",
         R"({"url":")" + url + R"(","method":"PUT","headers":{"content-type":"a\u007f"}})",
         "请求头无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presign(200, R"({"data":{"upload":)" + c.upload + R"(,"path":"file/preview/a"}})");
        EXPECT_EQ(upload_attachment(client_, kGroup, "a.txt", "txt", bytes_of("hello")),
                  unexpected(c.error));
    }
    // The log covers the whole loop, so one check after it proves that no case reached storage.
    EXPECT_TRUE(storage().empty());
    EXPECT_TRUE(service_.requests(RestOrigin::Extra).empty());
}

TEST_F(AttachmentUploadTest, StorageReplies) {
    // With no headers in the presign reply, the PUT falls back to the detected type, "text/plain"
    // here.
    storage_upload("{}", 503);
    EXPECT_EQ(upload_attachment(client_, kGroup, "a.txt", "txt", bytes_of("hello")),
              unexpected(std::string("对象存储上传失败（HTTP 503）")));
    // Exactly one PUT: a 503 is reported with its status and not retried.
    ASSERT_EQ(storage().size(), 1u);
    EXPECT_EQ(header(storage()[0], "Content-Type"), "text/plain");

    RestReply dropped = reply(200, std::string(64, ' '));
    dropped.drop_after = 0;
    storage_upload("{}");
    // The queued reply has to be used ahead of the scripted 200; otherwise the upload would
    // succeed and the expected connection error would not appear.
    service_.enqueue(RestOrigin::Storage, dropped);
    EXPECT_EQ(upload_attachment(client_, kGroup, "a.txt", "txt", bytes_of("hello")),
              unexpected(std::string("连接对象存储失败，请重试")));
}

// Uses no fixture because every origin here must speak plain HTTP. It is the counterpart of the
// refused case above, where the API used HTTPS and storage did not.
TEST(AttachmentUploadPlainHttp, LoopbackStorageOverHttpOnlyForAPlainLoopbackApi) {
    FakeRestService service({}, {}, {});
    const std::string storage = service.url(RestOrigin::Storage) + "/obj";
    // This reply has no "data" wrapper and no "headers", so the fields are found at the top level
    // and the PUT goes ahead without presigned headers.
    service.script(RestOrigin::Api, "POST", "/api/file/presign",
                   reply(200, R"({"upload":{"url":")" + storage +
                                  R"(","method":"PUT"},"path":"file/preview/p"})"));
    // 204 counts as success, just as 200 does.
    service.script(RestOrigin::Storage, "PUT", "/obj", reply(204, ""));
    // The storage address stays the same while the API's host changes, so both spellings of
    // loopback must be accepted. A new client per host keeps state from carrying over, and no
    // session is set.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        ApiClient client;
        ASSERT_TRUE(client.set_base_url(service.url(RestOrigin::Api, host) + "/api"));
        const auto sent = upload_attachment(client, kGroup, "n.txt", "txt", bytes_of("x"));
        ASSERT_TRUE(sent) << sent.error();
        EXPECT_EQ(
            sent->payload_json,
            R"({"type":8,"name":"n.txt","size":1,"url":"file/preview/p","extension":".txt"})");
    }
    EXPECT_EQ(service.requests(RestOrigin::Storage).size(), 2u);
}

class AttachmentFileTest : public AttachmentUploadTest {
  protected:
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is returned for reading.
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    TempDir dir_;
};

TEST_F(AttachmentFileTest, FileChecksBeforeAnyRequest) {
    const auto plain = write("note.txt", bytes_of("hello"));
    // The link points to a valid file, so its refusal is due to the link itself.
    std::filesystem::create_symlink(plain, dir_ / "link.txt");
    std::filesystem::create_directory(dir_ / "folder.txt");
    // Nothing ever writes to this pipe. An ordinary blocking open for reading would wait forever,
    // so the check must recognise it without hanging.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);
    write("empty.txt", {});
    // One byte above the limit is the smallest size to be refused; the next test sends a file of
    // exactly the limit.
    write("big.bin", std::vector<std::uint8_t>(kAttachmentSizeLimit + 1, 'a'));
    write("noext", bytes_of("x"));
    const std::array<std::uint8_t, 32> other_digest{};
    struct Case {
        std::string name;
        std::string error;
        // Left empty, no comparison is made; when given, it must equal the SHA-256 of the file's
        // content at sending time.
        std::optional<std::array<std::uint8_t, 32>> digest = std::nullopt;
    };
    // The missing file's message ends with the operating system's own error text, whereas the
    // other messages are fixed.
    const std::vector<Case> cases = {
        {"missing.txt", "无法打开附件：No such file or directory"},
        {"link.txt", "请选择普通文件"},
        {"folder.txt", "请选择普通文件"},
        {"pipe.txt", "请选择普通文件"},
        {"empty.txt", "请选择 25 MiB 以内的非空附件"},
        {"big.bin", "请选择 25 MiB 以内的非空附件"},
        {"noext", "聊天服务要求文件有扩展名"},
        {"note.txt", "所选文件内容已变化，请重新选择", other_digest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send_file_attachment(client_, kGroup, dir_ / c.name, c.digest),
                  unexpected(c.error));
    }
    EXPECT_EQ(send_clipboard_image(client_, kGroup, "tiff", bytes_of("II*")),
              unexpected(std::string("剪贴板图片格式不受支持")));
    // The extension claims an image, so unreadable dimensions are an error rather than a reason to
    // send the bytes as a plain file.
    EXPECT_EQ(upload_attachment(client_, kGroup, "a.png", "png", bytes_of("not an image")),
              unexpected(std::string("无法识别图片尺寸")));
    EXPECT_TRUE(api().empty());
}

TEST_F(AttachmentFileTest, LimitSizedFileUploadsAndTrackedDigestMatches) {
    // The limit is 25 × 1024 × 1024 = 26214400 bytes, the size expected in the payload.
    std::vector<std::uint8_t> full(kAttachmentSizeLimit, 'z');
    const auto path = write("Full.MP4", full);  // no "ftyp": a file
    storage_upload("{}");
    std::array<std::uint8_t, 32> digest{};
    {
        // SHA-256 yields 32 bytes, which fill the array exactly.
        unsigned int n = 0;
        EVP_Digest(full.data(), full.size(), digest.data(), &n, EVP_sha256(), nullptr);
    }
    const auto sent = send_file_attachment(client_, kGroup, path, digest);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->preview_text, "[文件] Full.MP4");
    // The name keeps its capitals while the extension is lower-cased to ".mp4".
    EXPECT_EQ(
        sent->payload_json,
        R"({"type":8,"name":"Full.MP4","size":26214400,"url":"file/preview/a.bin","extension":".mp4"})");
    ASSERT_EQ(storage().size(), 1u);
    EXPECT_EQ(storage()[0].body.size(), kAttachmentSizeLimit);
    EXPECT_EQ(header(storage()[0], "Content-Type"), "application/octet-stream");
}

TEST_F(AttachmentFileTest, ClipboardImageIsAScreenshot) {
    const auto png = media_test::solid_image(30, 20, "png");
    presign(200, R"({"data":{"exists":true,"path":"file/preview/s.png"}})");
    const auto sent = send_clipboard_image(client_, kPerson, "png", png);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->preview_text, "[图片]");
    // No thumbnail fields are expected, since the service's reply supplies none and this small
    // image makes none of its own.
    EXPECT_EQ(sent->payload_json,
              R"({"type":2,"url":"file/preview/s.png","width":30,"height":20,"full":true,"size":)" +
                  std::to_string(png.size()) + "}");
    EXPECT_TRUE(api().back().body.find(R"("channel_type":1,"channel_id":"u 2")") !=
                std::string::npos);
}

// Turns each of the 16 digest bytes into two lower-case digits, high half first: 0x3a gives 3 and
// then 10, "3a". Small bytes keep their leading zero, so the result always has 32 characters.
std::string md5_of(std::string_view text) {
    unsigned char digest[16];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned char b : digest) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

}  // namespace
}  // namespace mirvok::core
