/*
 * Keeps a small protected list that maps toast tags to conversations and ties it to the sign-in
 * saved beside it. Recording and looking up both start from the saved sign-in, derive a scope hash
 * from it and load the list, which comes back empty unless its stored scope matches that hash.
 * Recording then rewrites the whole list, while a lookup only reads. There is no state in memory,
 * so every call goes back to the disk, and nothing reports failure beyond an empty or absent
 * result.
 */
#include "mirvok-core/saved_sign_in/desktop_activation.hpp"

#include <openssl/sha.h>
#include <unistd.h>

#include <fstream>

#include "mirvok-core/user_key_protection.hpp"
#include "mirvok/atomic_file.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/json_sink.hpp"

namespace mirvok::core {
namespace desktop_activation {
namespace {

// The hash becomes an array of 32 numbers from 0 to 255, so the same form serves for writing the
// file and for comparing on load.
JsonValue scope_json(const SavedCredentials& record) {
    JsonValue scope = JsonValue::array();
    for (const std::uint8_t byte : notice_scope(record)) {
        scope.push_back(byte);
    }
    return scope;
}

bool is_tag(const JsonValue& notice, std::string_view tag) {
    if (!notice.is_object()) {
        return false;
    }
    // The type is checked before `get_ref`, which throws on a value of another type; a record
    // without a string tag simply never matches.
    const auto it = notice.find("tag");
    return it != notice.end() && it->is_string() && it->get_ref<const std::string&>() == tag;
}

// At most one byte past the limit, which is enough to refuse the file.
std::optional<std::vector<std::uint8_t>> read_limited(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The buffer holds 32,769 bytes: a file of 32,768 is accepted, and one that fills the buffer
    // is refused.
    std::vector<std::uint8_t> bytes(kMaxNoticesFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end early sets the fail and end bits but not the bad bit, so a short file is
    // normal here and only a real read error gives none.
    if (in.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxNoticesFileBytes) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

NoticeScope notice_scope(const SavedCredentials& record) {
    // Compact JSON with only the quotation mark, the backslash and control characters escaped.
    JsonTextSink sink;
    // The array framing keeps the fields apart: uid "ab" with token "c" hashes differently from
    // uid "a" with token "bc". Changing this text in any way makes existing files read as empty.
    sink.begin_array();
    // A cache endpoint, when present, stands in for the endpoint, so adding, changing or dropping
    // it can change the scope even though uid and token stay the same.
    sink.string(record.cache_endpoint ? *record.cache_endpoint : record.endpoint);
    sink.string(record.uid);
    sink.string(record.token);
    sink.end_array();
    const std::string text = sink.take();
    NoticeScope scope;
    ::SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), scope.data());
    return scope;
}

void remove_notices_with_tag(std::vector<JsonValue>& notices, std::string_view tag) {
    std::erase_if(notices, [&](const JsonValue& notice) { return is_tag(notice, tag); });
}

std::optional<std::pair<std::filesystem::path, SavedCredentials>> locate_notice_store() {
    const auto folder = data_directory();
    if (!folder) {
        return std::nullopt;
    }
    auto session_file = *folder / kSavedCredentialsFileName;
    auto record = read_saved_credentials(session_file);
    // A read error and a missing record are treated alike.
    if (!record || !*record) {
        return std::nullopt;
    }
    return std::pair(session_file.replace_filename(kNoticeRecordsFileName), std::move(**record));
}

std::vector<JsonValue> load_notices(const std::filesystem::path& path,
                                    const SavedCredentials& record) {
    const auto sealed = read_limited(path);
    if (!sealed) {
        return {};
    }
    const auto plain = dpapi_transform(*sealed, DpapiDirection::unprotect);
    if (!plain) {
        return {};
    }
    const auto document = parse_json_bytes(*plain);
    if (!document || !document->is_object()) {
        return {};
    }
    const auto scope = document->find("scope");
    const auto notices = document->find("notices");
    // The scope is compared before any record is handed out; records written under another session
    // are dropped as a whole, not one by one.
    if (scope == document->end() || *scope != scope_json(record) || notices == document->end() ||
        !notices->is_array()) {
        return {};
    }
    return notices->get<std::vector<JsonValue>>();
}

void record_notice(std::string_view tag, std::string_view uid,
                   const ConversationKey& conversation) {
    const auto store = locate_notice_store();
    if (!store) {
        return;
    }
    const auto& [path, record] = *store;
    // The toast must belong to the account that is saved now; the id and kind limits are the same
    // ones that `find_notice` applies when reading.
    if (uid != record.uid || conversation.channel_id.empty() ||
        conversation.channel_id.size() > kMaxNoticeIdBytes ||
        (conversation.kind != 1 && conversation.kind != 2)) {
        return;
    }
    // A file that cannot be read or has another scope loads as empty, so the write below replaces
    // it with a list holding just this record.
    auto notices = load_notices(path, record);
    // Removing first keeps a tag unique and moves a repeated one to the end, where it counts as
    // the newest.
    remove_notices_with_tag(notices, tag);
    JsonValue notice = JsonValue::object();
    notice["tag"] = std::string(tag);
    notice["id"] = conversation.channel_id;
    notice["kind"] = conversation.kind;
    notices.push_back(std::move(notice));
    // Records are trimmed from the front, the oldest end: with 9 records, 1 is erased and 8 stay.
    if (notices.size() > kMaxNotices) {
        notices.erase(notices.begin(), notices.end() - static_cast<std::ptrdiff_t>(kMaxNotices));
    }
    JsonValue document = JsonValue::object();
    document["scope"] = scope_json(record);
    document["notices"] = std::move(notices);
    // With the `replace` handler, invalid UTF-8 in a tag or id becomes a replacement character
    // instead of making `dump` throw.
    const std::string text = document.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    const auto sealed =
        dpapi_transform(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        DpapiDirection::protect);
    if (!sealed || path.parent_path().empty()) {
        return;
    }
    // A failed write or move leaves the previous file; the temporary file goes either way.
    (void)replace_file_atomically(path, *sealed);
}

std::optional<std::pair<std::string, ConversationKey>> find_notice(std::string_view tag) {
    const auto store = locate_notice_store();
    if (!store) {
        return std::nullopt;
    }
    const auto& [path, record] = *store;
    for (const JsonValue& notice : load_notices(path, record)) {
        if (!is_tag(notice, tag)) {
            continue;
        }
        const auto id = notice.find("id");
        const auto kind = notice.find("kind");
        // The first record with the tag decides: if its id or kind is unusable, the search ends
        // without looking at later ones.
        if (id == notice.end() || !id->is_string() || kind == notice.end() ||
            !kind->is_number_unsigned()) {
            return std::nullopt;
        }
        const auto& id_text = id->get_ref<const std::string&>();
        const auto kind_value = kind->get<std::uint64_t>();
        if (id_text.empty() || id_text.size() > kMaxNoticeIdBytes ||
            (kind_value != 1 && kind_value != 2)) {
            return std::nullopt;
        }
        // The uid comes from the saved sign-in, as the records hold none; the scope match already
        // ties them to it. The cast cannot lose anything, since kind is 1 or 2 here.
        return std::pair(record.uid,
                         ConversationKey{id_text, static_cast<std::uint8_t>(kind_value)});
    }
    return std::nullopt;
}

// Works on a copy of the path, because `replace_filename` changes the object it is called on.
void remove_notices_file(const std::filesystem::path& session_file) {
    ::unlink(std::filesystem::path(session_file).replace_filename(kNoticeRecordsFileName).c_str());
}

}  // namespace desktop_activation

void record_toast_notice(std::string_view tag, std::string_view uid,
                         const ConversationKey& conversation) {
    desktop_activation::record_notice(tag, uid, conversation);
}

std::optional<std::pair<std::string, ConversationKey>> find_toast_notice(std::string_view tag) {
    return desktop_activation::find_notice(tag);
}

}  // namespace mirvok::core
