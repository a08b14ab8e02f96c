// The table bot of the development world: its account, its chat with 孙悦 holding three tables
// and a keyboard (a callback button and one that opens 林晓), the pages of the paged table, made
// from their row numbers so that every page can be checked, and the answers to its callbacks.
#include <string>

#include "testing/dev_service/dev_world.hpp"
#include "testing/dev_service/dev_world_helpers.hpp"

namespace mirvok::dev {

namespace {

constexpr const char* kBotTableOwner = "bot_7a3f0c9e2b5d14a6c8e1";
constexpr const char* kBotTableFriend = "u-sun";
constexpr std::uint32_t kBotChatStart = 1'764'990'000;  // older than the rest of the world
constexpr std::uint64_t kPagedTotal = 121;
constexpr std::uint64_t kPagedHeader = 1;
constexpr std::uint64_t kBotPageRows = 50;
constexpr std::uint64_t kPagedPreviewRows = 5;  // data rows under the header
// 26 characters, as a paged table's id is.
constexpr const char* kPagedTableId = "tbl01hq3v8k2m5n7p9r4s6t0wx";
constexpr const char* kRefreshButton = "refresh-table";
constexpr const char* kCallbackAnswer = "已刷新：共 120 行数据";

Json bot_header_row() {
    Json row = Json::array();
    for (const char* name : {"编号", "城市", "日期", "数量", "备注"}) {
        row.push_back(Json{{"text", name}, {"header", true}});
    }
    return row;
}

// Data row n (1-based) of a table: the same cells on every page that carries it.
Json bot_data_row(std::uint64_t n) {
    static const char* const cities[] = {"上海", "北京", "广州", "深圳", "杭州", "成都"};
    Json row = Json::array();
    row.push_back(Json{{"text", std::to_string(n)}});
    row.push_back(Json{{"text", cities[n % 6]}});
    row.push_back(Json{{"text", "2026-12-" + std::to_string(1 + n % 28)}});
    row.push_back(Json{{"text", std::to_string(n * 37 % 1000)}});
    row.push_back(
        Json{{"text", n % 7 == 0 ? "需要复核\n（第二行）" : "第 " + std::to_string(n) + " 行"}});
    return row;
}

Json bot_table_payload(std::uint64_t data_rows, bool header) {
    Json rows = Json::array();
    if (header) {
        rows.push_back(bot_header_row());
    }
    for (std::uint64_t n = 1; n <= data_rows; ++n) {
        rows.push_back(bot_data_row(n));
    }
    return Json{{"type", 15}, {"rows", std::move(rows)}};
}

}  // namespace

void DevWorld::seed_bot_tables() {
    // The bot signs in with nobody's password.
    add_account({kBotTableOwner, "表格机器人", "table-bot", random_hex(16).c_str(), false});
    const std::string key = person_key(kBotTableFriend, kBotTableOwner);
    Conversation& chat =
        add_conversation(key, kPersonChannel, "", "",
                         {{kBotTableFriend, kMemberRole}, {kBotTableOwner, kMemberRole}});
    std::uint32_t t = kBotChatStart;
    append(key, chat, kBotTableFriend, Json{{"type", 1}, {"content", "请给我最近的数据。"}},
           t += 60, random_hex(16), false);
    append(key, chat, kBotTableOwner, bot_table_payload(7, true), t += 60, random_hex(16), false);
    append(key, chat, kBotTableOwner, bot_table_payload(30, false), t += 60, random_hex(16), false);
    // The paged table's message carries its first rows only; the rest come page by page.
    Json paged = bot_table_payload(kPagedPreviewRows, kPagedHeader > 0);
    paged["total_rows"] = kPagedTotal;
    paged["header_rows"] = kPagedHeader;
    paged["callback_paged"] = true;
    paged["table_id"] = kPagedTableId;
    append(key, chat, kBotTableOwner, std::move(paged), t += 60, random_hex(16), false);
    Json keyboard = Json::array();
    keyboard.push_back(
        Json::array({Json{{"id", kRefreshButton}, {"text", "刷新数据"}},
                     Json{{"id", "open-lin"},
                          {"text", "联系林晓"},
                          {"action", Json{{"type", "open_user"}, {"user_id", "u-lin"}}}}}));
    append(
        key, chat, kBotTableOwner,
        Json{
            {"type", 1}, {"content", "需要刷新数据吗？"}, {"inline_keyboard", std::move(keyboard)}},
        t += 60, random_hex(16), false);
}

Answer<BotCallback> DevWorld::bot_callback(const std::string& uid, const std::string& channel_id,
                                           std::uint8_t channel_type, std::uint64_t message_id,
                                           const std::string& button_id) const {
    const std::lock_guard lock(mutex_);
    const auto found = message_of(uid, channel_id, channel_type, message_id);
    if (!found) {
        return std::unexpected(found.error());
    }
    const Json& keyboard = found->second->payload.value("inline_keyboard", Json::array());
    for (const Json& row : keyboard) {
        for (const Json& button : row) {
            // Only a callback button answers; one that opens a user is the client's own.
            if (button.value("id", "") == button_id && !button.contains("action")) {
                return BotCallback{random_hex(13), kCallbackAnswer};
            }
        }
    }
    return std::unexpected(Refusal{400, "该消息没有机器人"});
}

Answer<Json> DevWorld::bot_table_page(const std::string& uid, const std::string& channel_id,
                                      std::uint8_t channel_type, std::uint64_t message_id,
                                      std::uint64_t page) const {
    const std::lock_guard lock(mutex_);
    const auto found = message_of(uid, channel_id, channel_type, message_id);
    if (!found) {
        return std::unexpected(found.error());
    }
    const Json& payload = found->second->payload;
    if (!payload.contains("table_id") || !payload.contains("total_rows")) {
        return std::unexpected(Refusal{400, "该消息没有机器人"});
    }
    const std::uint64_t total = payload.value("total_rows", std::uint64_t{0});
    const std::uint64_t header = payload.value("header_rows", std::uint64_t{0});
    const std::uint64_t first = header + page * kBotPageRows;  // index of the page's first row
    if (first >= total) {
        return std::unexpected(Refusal{400, "页码超出范围"});
    }
    Json rows = Json::array();
    if (header > 0) {
        rows.push_back(bot_header_row());
    }
    for (std::uint64_t i = first; i < total && i < first + kBotPageRows; ++i) {
        rows.push_back(bot_data_row(i - header + 1));
    }
    return Json{{"page", page}, {"rows", std::move(rows)}};
}

}  // namespace mirvok::dev
