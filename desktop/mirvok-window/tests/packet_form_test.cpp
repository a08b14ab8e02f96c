// The red-packet form on the fake worker, with the worker's answers through the window's event
// frame: opening, the wallet answers and their generations, submitting and its payload, the
// refusals of each request, the send's outcome, closing and Escape.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <functional>
#include <string>
#include <vector>

#include "mirvok-window/chat/workspace.hpp"
#include "mirvok-window/red_packets/packet_validation.hpp"
#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

using core::WalletList;
using WR = core::WorkerRequest;

const PacketWallet kFormYuan{"cny", "人民币", "1000.00"};
const PacketWallet kFormDollar{"usd", "美元", "20.00"};
const PacketWallet kFormPoints{"pts", "积分", "7"};

std::string form_text_repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

struct FormFixture : WindowFixture {
    explicit FormFixture(const ConversationKey& open_key = kGroup) {
        open();
        sign_in({kPeer, kGroup});
        chat().session.own_name = "林晓";
        chat().session.open_conversation = open_key;
        worker().clear();
    }
    PacketFormFeature& packets() { return chat().features().red_packets; }
    RedPacketForm* form() { return packets().form(); }
    std::vector<const WR::LoadWallets*> wallet_loads() {
        return worker().requests<WR::LoadWallets>();
    }
    std::vector<const WR::SendRedPacket*> sends() { return worker().requests<WR::SendRedPacket>(); }
    // The generation of the newest wallet request, of either kind.
    std::uint64_t last_generation() {
        const testing::SubmittedRequest& s = worker().submitted.back();
        if (s.kind == K::LoadWalletsForSend) {
            return static_cast<const WR::LoadWalletsForSend&>(*s.request).generation;
        }
        return static_cast<const WR::LoadWallets&>(*s.request).generation;
    }
    void answer_wallets(std::uint64_t generation, std::vector<PacketWallet> wallets,
                        bool issue = false) {
        apply(std::make_unique<WorkerEvent::WalletsLoaded>(WalletList{std::move(wallets), issue},
                                                           generation));
    }
    // Open and loaded with the wallets.
    void open_loaded(std::vector<PacketWallet> wallets = {kFormYuan}) {
        packets().open_red_packet_form();
        ASSERT_NE(form(), nullptr);
        answer_wallets(last_generation(), std::move(wallets));
        ASSERT_FALSE(form()->wallets_loading);
    }
    void fill(const char* amount, const char* count, const char* greeting, const char* password) {
        form()->amount_input->setText(QString::fromUtf8(amount));
        form()->count_input->setText(QString::fromUtf8(count));
        form()->greeting_input->setText(QString::fromUtf8(greeting));
        form()->password_input->setText(QString::fromUtf8(password));
    }
    const std::string& status() { return chat().session.status_text; }
};

TEST(PacketForm, OpeningAsksForTheWalletsAndStartsEmpty) {
    FormFixture t;
    t.chat().features().attachments.attachment_menu.conversation = kGroup;
    t.chat().session.status_text = "旧的状态";
    t.packets().open_red_packet_form();
    EXPECT_FALSE(t.chat().features().attachments.attachment_menu.conversation);
    ASSERT_EQ(t.wallet_loads().size(), 1u);
    RedPacketForm* f = t.form();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->wallets_loading);
    EXPECT_EQ(f->wallet_generation, t.wallet_loads()[0]->generation);
    EXPECT_EQ(f->target, kGroup);
    EXPECT_TRUE(f->wallets.empty());
    EXPECT_FALSE(f->error);
    EXPECT_EQ(t.status(), "");
    EXPECT_FALSE(f->position || f->dragging || f->sending || f->issue_pending || f->random);
    EXPECT_FALSE(f->panel_bounds->has_value() || f->area_bounds->has_value());
    const std::vector<std::pair<QLineEdit*, const char*>> inputs = {
        {f->amount_input.get(), "总金额"},
        {f->count_input.get(), "份数"},
        {f->greeting_input.get(), "恭喜发财，大吉大利"},
        {f->password_input.get(), "6 位支付密码"}};
    for (const auto& [input, placeholder] : inputs) {
        EXPECT_EQ(input->placeholderText(), QString::fromUtf8(placeholder));
        EXPECT_TRUE(input->text().isEmpty());
    }
    EXPECT_EQ(f->password_input->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->amount_input->echoMode(), QLineEdit::Normal);

    // Open already: no second request, the form is the same.
    t.packets().open_red_packet_form();
    EXPECT_EQ(t.wallet_loads().size(), 1u);
    EXPECT_EQ(t.form(), f);
}

TEST(PacketForm, OpeningStopsWithoutAConversationOrInABlockedGroup) {
    const std::vector<std::pair<const char*, std::function<void(FormFixture&)>>> cases = {
        {"no conversation open",
         [](FormFixture& t) { t.chat().session.open_conversation.reset(); }},
        {"a dissolved group",
         [](FormFixture& t) { t.chat().session.disbanded_groups.insert(kGroup); }},
        {"muted in the group",
         [](FormFixture& t) { t.chat().session.own_mute_until[kGroup] = 4'000'000'000; }},
    };
    for (const auto& [name, setup] : cases) {
        SCOPED_TRACE(name);
        FormFixture t;
        t.chat().features().attachments.attachment_menu.conversation = kGroup;
        setup(t);
        t.packets().open_red_packet_form();
        EXPECT_EQ(t.form(), nullptr);
        EXPECT_TRUE(t.worker().submitted.empty());
        // The menu closes whatever happens.
        EXPECT_FALSE(t.chat().features().attachments.attachment_menu.conversation);
    }
}

TEST(PacketForm, ARefusedOpeningShowsItsTextAndTheBusyStatus) {
    FormFixture t;
    t.worker().script.refused_kinds = {K::LoadWallets};
    t.packets().open_red_packet_form();
    ASSERT_NE(t.form(), nullptr);
    EXPECT_FALSE(t.form()->wallets_loading);
    EXPECT_EQ(t.form()->error, "钱包请求队列繁忙");
    EXPECT_EQ(t.status(), "后台任务繁忙，请稍后重试");
    // "刷新" is refused too, then taken.
    t.packets().reload_packet_wallets();
    EXPECT_EQ(t.form()->error, "请求队列繁忙");
    EXPECT_FALSE(t.form()->wallets_loading);
    t.worker().script.refused_kinds.clear();
    t.packets().reload_packet_wallets();
    EXPECT_TRUE(t.form()->wallets_loading);
    EXPECT_FALSE(t.form()->error);
    EXPECT_EQ(t.status(), "");
    EXPECT_EQ(t.form()->wallet_generation, t.last_generation());
}

TEST(PacketForm, OnlyTheNewestWalletAnswerOfALoadingFormApplies) {
    FormFixture t;
    t.packets().open_red_packet_form();
    const std::uint64_t opening = t.last_generation();
    t.packets().reload_packet_wallets();
    const std::uint64_t reload = t.last_generation();
    EXPECT_GT(reload, opening);
    // The opening's answer comes late: dropped, still loading.
    t.answer_wallets(opening, {kFormYuan});
    EXPECT_TRUE(t.form()->wallets_loading);
    EXPECT_TRUE(t.form()->wallets.empty());
    t.answer_wallets(reload, {kFormDollar, kFormYuan}, true);
    EXPECT_FALSE(t.form()->wallets_loading);
    EXPECT_EQ(t.form()->wallets, (std::vector<PacketWallet>{kFormDollar, kFormYuan}));
    EXPECT_TRUE(t.form()->issue_pending);
    // A repeat of it applies to no loading form.
    t.answer_wallets(reload, {kFormPoints});
    EXPECT_EQ(t.form()->wallets.size(), 2u);

    // "我已核对钱包" asks with request 2; its answer clears the flag and resets the choice.
    t.packets().choose_next_wallet();
    EXPECT_EQ(t.form()->selected_wallet, 1u);
    t.packets().acknowledge_packet_issue();
    ASSERT_EQ(t.worker().submitted.back().kind, K::LoadWalletsForSend);
    EXPECT_TRUE(t.form()->wallets_loading);
    t.answer_wallets(t.last_generation(), {kFormDollar, kFormYuan}, false);
    EXPECT_FALSE(t.form()->issue_pending);
    EXPECT_EQ(t.form()->selected_wallet, 0u);

    // A failure text shows and keeps the list.
    t.packets().reload_packet_wallets();
    t.form()->error = "旧的提示";
    t.apply(std::make_unique<WorkerEvent::WalletsLoaded>(
        expected<WalletList, std::string>(unexpected(std::string("钱包服务不可用"))),
        t.last_generation()));
    EXPECT_EQ(t.form()->error, "钱包服务不可用");
    EXPECT_EQ(t.form()->wallets.size(), 2u);
    EXPECT_FALSE(t.form()->wallets_loading);

    // Answers to a closed form change nothing.
    ASSERT_TRUE(t.packets().close_red_packet_form());
    t.answer_wallets(t.last_generation(), {kFormPoints});
    EXPECT_EQ(t.form(), nullptr);
}

TEST(PacketForm, TheWalletButtonCyclesAndTheModeToggles) {
    FormFixture t;
    t.open_loaded({kFormYuan, kFormDollar, kFormPoints});
    std::vector<std::size_t> seen;
    for (int i = 0; i < 4; ++i) {
        t.packets().choose_next_wallet();
        seen.push_back(t.form()->selected_wallet);
    }
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 0, 1}));
    t.packets().toggle_packet_mode();
    EXPECT_TRUE(t.form()->random);
    t.packets().toggle_packet_mode();
    EXPECT_FALSE(t.form()->random);
}

TEST(PacketForm, SubmissionsCheckedAsTheInputsRead) {
    struct Case {
        const char* name;
        ConversationKey target;
        bool random;
        const char* amount;
        const char* count;
        std::string greeting;
        const char* password;
        // The posted amount and count, none when refused.
        std::optional<std::pair<std::uint64_t, std::uint16_t>> sent;
    };
    const std::vector<Case> cases = {
        {"a person ignores a count of letters", kPeer, false, "3.00", "abc", "", "123456",
         std::pair<std::uint64_t, std::uint16_t>{300, 1}},
        {"1.00 in 3 normal shares", kGroup, false, "1", "3", "", "123456", std::nullopt},
        {"1.00 in 3 random shares", kGroup, true, "1", "3", "", "123456",
         std::pair<std::uint64_t, std::uint16_t>{100, 3}},
        {"0.02 in 3 random shares", kGroup, true, "0.02", "3", "", "123456", std::nullopt},
        {"0.03 in 3 normal shares", kGroup, false, "0.03", "3", "", "123456",
         std::pair<std::uint64_t, std::uint16_t>{3, 3}},
        {"a count with a plus", kGroup, false, "5", "+5", "", "123456",
         std::pair<std::uint64_t, std::uint16_t>{500, 5}},
        {"10,000 shares", kGroup, true, "1000", "10000", "", "123456", std::nullopt},
        {"70,000 shares", kGroup, true, "1000", "70000", "", "123456", std::nullopt},
        {"no shares", kGroup, true, "1", "0", "", "123456", std::nullopt},
        {"an empty count", kGroup, true, "1", "", "", "123456", std::nullopt},
        {"a bare point", kGroup, false, "12.", "1", "", "123456", std::nullopt},
        {"three decimals", kGroup, false, "1.234", "1", "", "123456", std::nullopt},
        {"twelve and a half", kGroup, false, "12.5", "1", "", "123456",
         std::pair<std::uint64_t, std::uint16_t>{1250, 1}},
        {"amounts and counts trimmed", kGroup, false, "\xE3\x80\x80 6 ", " 2\t", "", "123456",
         std::pair<std::uint64_t, std::uint16_t>{600, 2}},
        {"100 Chinese characters", kGroup, false, "1", "1", form_text_repeat("福", 100), "123456",
         std::pair<std::uint64_t, std::uint16_t>{100, 1}},
        {"101 Chinese characters", kGroup, false, "1", "1", form_text_repeat("福", 101), "123456",
         std::nullopt},
        {"a password in spaces", kGroup, false, "1", "1", "", " 123456 ",
         std::pair<std::uint64_t, std::uint16_t>{100, 1}},
        {"five digits", kGroup, false, "1", "1", "", "12345", std::nullopt},
        {"seven digits", kGroup, false, "1", "1", "", "1234567", std::nullopt},
        {"a letter", kGroup, false, "1", "1", "", "12345a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture t(c.target);
        t.open_loaded();
        t.form()->random = c.random;
        t.fill(c.amount, c.count, c.greeting.c_str(), c.password);
        t.worker().clear();
        t.packets().submit_red_packet();
        ASSERT_NE(t.form(), nullptr);
        if (!c.sent) {
            EXPECT_TRUE(t.sends().empty());
            EXPECT_EQ(t.form()->error, std::string(kRedPacketFormInvalidText));
            EXPECT_FALSE(t.form()->sending);
            // Every input as it was, the password too.
            EXPECT_EQ(t.form()->amount_input->text(), QString::fromUtf8(c.amount));
            EXPECT_EQ(t.form()->password_input->text(), QString::fromUtf8(c.password));
            continue;
        }
        ASSERT_EQ(t.sends().size(), 1u);
        const core::RedPacketSendRequest& sent = t.sends()[0]->form;
        EXPECT_EQ(sent.amount, c.sent->first);
        EXPECT_EQ(sent.count, c.sent->second);
        EXPECT_TRUE(t.form()->sending);
        EXPECT_FALSE(t.form()->error);
        EXPECT_TRUE(t.form()->password_input->text().isEmpty());
        EXPECT_FALSE(t.form()->password_input->isUndoAvailable());
    }
}

TEST(PacketForm, ThePostedSendCarriesTheFormFieldByField) {
    FormFixture t;
    t.open_loaded({kFormYuan, kFormDollar});
    t.packets().choose_next_wallet();
    t.packets().toggle_packet_mode();
    t.fill(" 3.00 ", "3", "  周末快乐 ", "654321");
    t.worker().clear();
    t.packets().submit_red_packet();
    ASSERT_EQ(t.worker().kinds(), std::vector<core::WorkerRequestKind>{K::SendRedPacket});
    const core::RedPacketSendRequest& sent = t.sends()[0]->form;
    EXPECT_EQ(sent.target, kGroup);
    EXPECT_EQ(sent.currency, kFormDollar);
    EXPECT_EQ(sent.description, "周末快乐");
    EXPECT_EQ(sent.sender_name, "林晓");
    EXPECT_TRUE(sent.payment_password == "654321");
    EXPECT_EQ(sent.amount, 300u);
    EXPECT_EQ(sent.count, 3u);
    EXPECT_EQ(sent.kind, core::RedPacketKind::Random);
    EXPECT_EQ(t.status(), "");
}

TEST(PacketForm, SubmittingDoesNothingUnlessTheFormMaySend) {
    const std::vector<std::pair<const char*, std::function<void(FormFixture&)>>> cases = {
        {"loading", [](FormFixture& t) { t.form()->wallets_loading = true; }},
        {"sending", [](FormFixture& t) { t.form()->sending = true; }},
        {"an unresolved send", [](FormFixture& t) { t.form()->issue_pending = true; }},
        {"no wallet", [](FormFixture& t) { t.form()->wallets.clear(); }},
        {"another conversation open",
         [](FormFixture& t) { t.chat().session.open_conversation = kPeer; }},
        {"no conversation open",
         [](FormFixture& t) { t.chat().session.open_conversation.reset(); }},
        {"muted since opening",
         [](FormFixture& t) { t.chat().session.own_mute_until[kGroup] = 4'000'000'000; }},
    };
    for (const auto& [name, setup] : cases) {
        SCOPED_TRACE(name);
        FormFixture t;
        t.open_loaded();
        t.fill("3", "3", "", "123456");
        setup(t);
        t.worker().clear();
        t.packets().submit_red_packet();
        EXPECT_TRUE(t.worker().submitted.empty());
        ASSERT_NE(t.form(), nullptr);
        EXPECT_FALSE(t.form()->error);
        EXPECT_FALSE(t.form()->password_input->text().isEmpty());
    }
}

TEST(PacketForm, ARefusedSendShowsItsTextWithThePasswordGone) {
    FormFixture t;
    t.open_loaded();
    t.fill("3", "3", "", "123456");
    t.worker().script.refused_kinds = {K::SendRedPacket};
    t.packets().submit_red_packet();
    EXPECT_FALSE(t.form()->sending);
    EXPECT_EQ(t.form()->error, "发送队列繁忙，请重试");
    EXPECT_EQ(t.status(), "后台任务繁忙，请稍后重试");
    EXPECT_TRUE(t.form()->password_input->text().isEmpty());
    EXPECT_EQ(t.form()->amount_input->text(), "3");
}

TEST(PacketForm, AFailedSendReloadsTheWalletsAndKeepsTheInputsButThePassword) {
    FormFixture t;
    t.open_loaded();
    t.fill("3", "3", "周末", "123456");
    t.packets().submit_red_packet();
    ASSERT_TRUE(t.form()->sending);
    const std::uint64_t before = t.form()->wallet_generation;
    t.worker().clear();
    t.apply(std::make_unique<WorkerEvent::RedPacketSent>(std::string("余额不足")));
    ASSERT_NE(t.form(), nullptr);
    ASSERT_EQ(t.wallet_loads().size(), 1u);
    EXPECT_GT(t.wallet_loads()[0]->generation, before);
    EXPECT_EQ(t.form()->wallet_generation, t.wallet_loads()[0]->generation);
    EXPECT_TRUE(t.form()->wallets_loading);
    EXPECT_FALSE(t.form()->sending);
    EXPECT_EQ(t.form()->error, "余额不足");
    EXPECT_EQ(t.form()->amount_input->text(), "3");
    EXPECT_EQ(t.form()->count_input->text(), "3");
    EXPECT_EQ(t.form()->greeting_input->text(), "周末");
    EXPECT_TRUE(t.form()->password_input->text().isEmpty());
    // The reload's answer leaves the failure shown.
    t.answer_wallets(t.last_generation(), {kFormYuan});
    EXPECT_EQ(t.form()->error, "余额不足");

    // A refused reload after a failure keeps the failure's text and the form usable.
    t.form()->sending = true;
    t.worker().script.refused_kinds = {K::LoadWallets};
    t.apply(std::make_unique<WorkerEvent::RedPacketSent>(std::string("支付失败")));
    EXPECT_FALSE(t.form()->wallets_loading);
    EXPECT_EQ(t.form()->error, "支付失败");
}

TEST(PacketForm, ASentPacketClosesTheFormWhateverItsState) {
    FormFixture t;
    t.open_loaded();
    t.fill("3", "3", "", "123456");
    t.packets().submit_red_packet();
    ASSERT_TRUE(t.form()->sending);
    t.apply(std::make_unique<WorkerEvent::RedPacketSent>(std::nullopt));
    EXPECT_EQ(t.form(), nullptr);
    // With no form, a failure still reloads nothing into a form.
    t.worker().clear();
    t.apply(std::make_unique<WorkerEvent::RedPacketSent>(std::string("支付失败")));
    EXPECT_EQ(t.form(), nullptr);
}

TEST(PacketForm, CloseAndEscapeLeaveASendingFormOpen) {
    FormFixture t;
    t.open_loaded();
    t.fill("3", "3", "", "123456");
    t.packets().submit_red_packet();
    ASSERT_TRUE(t.form()->sending);
    EXPECT_FALSE(t.packets().close_red_packet_form());
    EXPECT_NE(t.form(), nullptr);
    t.chat().features().workspace.close_overlay_on_escape();
    EXPECT_NE(t.form(), nullptr);
    t.apply(std::make_unique<WorkerEvent::RedPacketSent>(std::string("支付失败")));
    t.chat().features().workspace.close_overlay_on_escape();
    EXPECT_EQ(t.form(), nullptr);
    EXPECT_FALSE(t.packets().close_red_packet_form());
}

TEST(PacketForm, TheFormKeepsItsTargetWhenTheSelectionChanges) {
    FormFixture t;
    t.open_loaded();
    t.chat().features().workspace.overlays.red_packet_sender->position = QPointF(5, 6);
    t.chat().select_conversation(kPeer, false, true);
    ASSERT_NE(t.form(), nullptr);
    EXPECT_EQ(t.form()->target, kGroup);
    t.fill("3", "3", "", "123456");
    t.worker().clear();
    t.packets().submit_red_packet();
    EXPECT_TRUE(t.sends().empty());
}

TEST(PacketForm, TheDragMovesThePanelInsideTheArea) {
    FormFixture t;
    t.open_loaded();
    RedPacketForm& f = *t.form();
    // Unknown bounds: no drag.
    t.packets().begin_form_drag(QPointF(300, 120));
    EXPECT_FALSE(f.dragging);
    *f.area_bounds = QRectF(0, 0, 800, 600);
    *f.panel_bounds = QRectF(190, 100, 420, 400);
    t.packets().begin_form_drag(QPointF(300, 120));
    ASSERT_TRUE(f.dragging);
    EXPECT_EQ(f.grab_offset, QPointF(110, 20));
    struct Move {
        QPointF pointer;
        QPointF position;
    };
    const std::vector<Move> moves = {
        {{310, 150}, {200, 130}},
        {{-50, -50}, {0, 0}},
        {{2000, 2000}, {380, 200}},
    };
    for (const Move& m : moves) {
        t.packets().drag_form(m.pointer, true);
        EXPECT_EQ(f.position, m.position);
    }
    // A move with the button up ends the drag and moves nothing.
    t.packets().drag_form(QPointF(300, 300), false);
    EXPECT_FALSE(f.dragging);
    EXPECT_EQ(f.position, QPointF(380, 200));
    t.packets().drag_form(QPointF(310, 150), true);
    EXPECT_EQ(f.position, QPointF(380, 200));
    // A panel wider than the area stays at its left.
    *f.area_bounds = QRectF(0, 0, 300, 600);
    t.packets().begin_form_drag(QPointF(300, 120));
    t.packets().drag_form(QPointF(400, 150), true);
    EXPECT_EQ(f.position->x(), 0);
    t.packets().end_form_drag();
    EXPECT_FALSE(f.dragging);
    // Opening afresh forgets the place.
    t.packets().close_red_packet_form();
    t.packets().open_red_packet_form();
    EXPECT_FALSE(t.form()->position);
}

}  // namespace
}  // namespace mirvok::window::test
