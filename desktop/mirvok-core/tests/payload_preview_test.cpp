#include "mirvok-core/payload/preview.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mirvok::core::payload {
namespace {

struct PreviewCase {
    const char* payload;
    std::string preview;
};

TEST(PayloadPreview, TypeNumbers) {
    const std::pair<const char*, int> cases[] = {
        {R"({"type":2})", 2},
        {R"({"type":"2"})", 2},
        {R"({"type":"+2"})", 2},
        {R"({"type":"65535"})", 65535},
        {R"({"type":65535})", 65535},
        {R"({"type":65536})", 0},
        {R"({"type":"-2"})", 0},
        {R"({"type":-2})", 0},
        {R"({"type":2.0})", 0},
        {R"({"type":"2 "})", 0},
        {R"({"type":""})", 0},
        {R"({"type":"+"})", 0},
        {R"({"type":"70000"})", 0},
        {R"({"type":true})", 0},
        {R"({})", 0},
        {R"([2])", 0},
    };
    for (const auto& [payload, type] : cases) {
        EXPECT_EQ(type_number(payload_type(JsonValue::parse(payload))), type) << payload;
    }
}

TEST(PayloadPreview, TextOfEveryKind) {
    const PreviewCase cases[] = {
        {R"({"type":1,"content":"  hi  "})", "  hi  "},
        {R"({"type":1})", ""},
        {R"({"type":"2"})", "图片"},
        {R"({"type":3})", "动图"},
        {R"({"type":4,"duration":4.2})", "语音 · 0:05"},
        {R"({"type":4,"timeTrad":3,"second":100,"duration":200})", "语音 · 0:03"},
        {R"({"type":4,"timeTrad":0,"second":"9","duration":61})", "语音 · 1:01"},
        {R"({"type":4,"duration":86400})", "语音"},
        {R"({"type":4,"duration":0})", "语音"},
        {R"({"type":4,"duration":"5"})", "语音"},
        {R"({"type":5,"second":750})", "视频 · 12:30"},
        {R"({"type":6,"title":"  ","address":"X"})", "位置 · X"},
        {R"({"type":6})", "位置"},
        {R"({"type":7,"name":" 张三 "})", "联系人名片 · 张三"},
        {R"({"type":8})", "[文件] "},
        {R"({"type":8,"name":" a.txt"})", "[文件]  a.txt"},
        {R"({"type":9,"remark":"  ","blessing":"恭喜"})", "[红包] 恭喜"},
        {R"({"type":9})", "[红包]"},
        {R"({"type":11})", "合并转发 · 0 条消息"},
        {R"({"type":11,"msgs":[{"payload":{"type":1,"content":"a\r\nb"}},{"payload":{"type":2}},
            {"payload":{"type":1}},{"payload":{"type":1,"content":"fourth"}}]})",
         "合并转发 · 4 条消息\na\n"},
        {R"({"type":12,"placeholder":"[笑]"})", "贴图 · [笑]"},
        {R"({"type":13})", "贴图"},
        {R"({"type":14,"text":"富"})", "富文本 · 富"},
        {R"({"type":15})", "表格"},
        {R"({"type":16,"inviter_name":"A","org_name":"B"})", "组织邀请 · A · B"},
        {R"({"type":20,"from_name":"  小明 "})", "小明在聊天中截屏了"},
        {R"({"type":20,"from_name":" "})", "对方在聊天中截屏了"},
        {R"({"type":97})", "消息格式错误"},
        {R"({"type":98})", "消息解密失败"},
        {R"({"type":101})", "游戏消息"},
        {R"({"type":9990})", "请求切换到视频通话"},
        {R"({"type":9991})", "已回应视频切换请求"},
        {R"({"type":9992})", "已取消通话"},
        {R"({"type":9993})", "已切换到语音通话"},
        {R"({"type":9995})", "未接来电"},
        {R"({"type":9996})", "收到通话"},
        {R"({"type":9997})", "已拒绝通话"},
        {R"({"type":9998})", "已接听"},
        {R"({"type":9999})", "通话已结束"},
        {R"({})", "当前版本暂不支持此消息"},
        {R"({"type":10})", "当前版本暂不支持此消息"},
        {R"({"type":9994})", "当前版本暂不支持此消息"},
        {R"({"type":1010})", "当前版本暂不支持此消息"},
        {R"({"type":2.5})", "当前版本暂不支持此消息"},
        {R"({"type":65538})", "当前版本暂不支持此消息"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(payload_preview_text(JsonValue::parse(c.payload)), c.preview) << c.payload;
    }
}

TEST(PayloadPreview, PartsAreCutTo180Characters) {
    const std::string long_title(200, 'x');
    JsonValue p = {{"type", 6}, {"title", std::string(10, ' ') + "位" + long_title}};
    EXPECT_EQ(payload_preview_text(p), "位置 · 位" + std::string(179, 'x'));
    JsonValue forward = {
        {"type", 11}, {"msgs", {{{"payload", {{"type", 1}, {"content", std::string(150, 'y')}}}}}}};
    EXPECT_EQ(payload_preview_text(forward), "合并转发 · 1 条消息\n" + std::string(100, 'y'));
}

TEST(PayloadPreview, CallRecords) {
    const PreviewCase cases[] = {
        {R"({"type":9989,"call_type":0,"result_type":0})", "语音通话 · 已取消"},
        {R"({"type":9989,"call_type":1,"result_type":2})", "视频通话 · 未接听"},
        {R"({"type":9989,"call_type":7,"result_type":3})", "通话记录 · 已拒绝"},
        {R"({"type":9989,"call_type":1,"result_type":1,"second":65})", "视频通话 · 1:05"},
        {R"({"type":9989,"call_type":0,"result_type":1,"second":0})", "语音通话 · 已结束"},
        {R"({"type":9989,"call_type":0,"result_type":1,"second":2.5})", "语音通话 · 已结束"},
        {R"({"type":9989,"call_type":"0","result_type":9,"content":" 通话 "})", "通话记录 · 通话"},
        {R"({"type":9989})", "通话记录"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(payload_preview_text(JsonValue::parse(c.payload)), c.preview) << c.payload;
    }
}

TEST(PayloadPreview, NoticesPutNamesInAndFallBack) {
    const PreviewCase cases[] = {
        {R"({"type":1002,"content":"{0} 邀请 {1} 加入, {0}!","extra":[{"name":"甲"},{"name":"乙"}]})",
         "甲 邀请 乙 加入, 甲!"},
        {R"({"type":1002,"content":"{0}{1}","extra":[{"uid":"x"},{"name":"乙"}]})", "{0}乙"},
        {R"({"type":1002,"content":"{0}","extra":[{"name":""}]})", "新成员加入了群聊"},
        {R"({"type":1000,"content":"   "})", "收到好友申请"},
        {R"({"type":1001})", "群聊已创建"},
        {R"({"type":1003,"content":" {x} {01} {{0}"," extra":[]})", " {x} {01} {{0}"},
        {R"({"type":1003,"content":"{{0}","extra":[{"name":"甲"}]})", "{甲"},
        {R"({"type":1004})", "好友申请已通过"},
        {R"({"type":1005})", "群资料已更新"},
        {R"({"type":1006})", "消息已撤回"},
        {R"({"type":1007})", "新成员加入了群聊"},
        {R"({"type":1008})", "群主已变更"},
        {R"({"type":1009})", "群成员邀请待审核"},
        {R"({"type":1020})", "群成员已被移除"},
        {R"({"type":1021})", "有成员退出群聊"},
        {R"({"type":1022})", "群聊已升级"},
        {R"({"type":1200})", "已分配客服"},
        {R"({"type":1201})", "客服会话已解决"},
        {R"({"type":1202})", "客服会话已重新打开"},
        {R"({"type":2000,"content":" 维护通知 "})", " 维护通知 "},
        {R"({"type":2000})", "系统通知"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(payload_preview_text(JsonValue::parse(c.payload)), c.preview) << c.payload;
    }
}

TEST(PayloadPreview, NoticeNamesCannotGrowTheTextWithoutBound) {
    // Each name holds the next placeholders twice; put in repeatedly they would double the text
    // with every item.
    JsonValue p = {{"type", 1002}, {"content", "{0}"}, {"extra", JsonValue::array()}};
    for (int i = 0; i < 64; ++i) {
        p["extra"].push_back(
            {{"name", "{" + std::to_string(i + 1) + "}{" + std::to_string(i + 1) + "}"}});
    }
    EXPECT_EQ(payload_preview_text(p), "{1}{1}");
    // Many placeholders with a long name stop growing at the limit.
    std::string many;
    for (int i = 0; i < 2000; ++i) {
        many += "{0}";
    }
    JsonValue wide = {
        {"type", 1002}, {"content", many}, {"extra", {{{"name", std::string(1000, 'n')}}}}};
    EXPECT_LE(payload_preview_text(wide).size(), 64u * 1024u + many.size());
}

TEST(PayloadPreview, StoredTextRepair) {
    const struct {
        std::uint16_t type;
        const char* stored;
        const char* shown;
    } cases[] = {
        {9, "", "[红包]"},
        {9, "当前版本暂不支持此消息", "[红包]"},
        {9, "[红包] 恭喜", "[红包] 恭喜"},
        {9990, "当前版本暂不支持此消息", "请求切换到视频通话"},
        {9993, "当前版本暂不支持此消息", "已切换到语音通话"},
        {9991, "当前版本暂不支持此消息", "已回应视频切换请求"},
        {9992, "当前版本暂不支持此消息", "当前版本暂不支持此消息"},
        {1, "当前版本暂不支持此消息", "当前版本暂不支持此消息"},
        {9990, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cached_display_text(c.type, c.stored), c.shown) << c.type << " " << c.stored;
    }
}

TEST(PayloadPreview, RecallRule) {
    EXPECT_TRUE(is_recalled(1006, "anything"));
    EXPECT_FALSE(is_recalled(1, "[消息已撤回]"));
    EXPECT_TRUE(is_recalled(0, "[消息已撤回]"));
    EXPECT_FALSE(is_recalled(0, "[消息已撤回] "));
}

TEST(PayloadPreview, GroupInvitationNumber) {
    EXPECT_EQ(group_invite_no(JsonValue::parse(R"({"type":1009,"invite_no":"ab-12"})")), "ab-12");
    const char* none[] = {
        R"({"type":"1009","invite_no":"ab"})", R"({"type":1009.0,"invite_no":"ab"})",
        R"({"type":1009,"invite_no":""})",     R"({"type":1009,"invite_no":"a_b"})",
        R"({"type":1009,"invite_no":7})",      R"({"type":1008,"invite_no":"ab"})",
    };
    for (const char* p : none) {
        EXPECT_FALSE(group_invite_no(JsonValue::parse(p))) << p;
    }
    JsonValue longest = {{"type", 1009}, {"invite_no", std::string(128, 'a')}};
    EXPECT_TRUE(group_invite_no(longest));
    longest["invite_no"] = std::string(129, 'a');
    EXPECT_FALSE(group_invite_no(longest));
}

}  // namespace
}  // namespace mirvok::core::payload
