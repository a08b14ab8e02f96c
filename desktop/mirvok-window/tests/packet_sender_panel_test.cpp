// The red-packet sender panel in the signed-in window on the fake worker: what it shows in each
// state of its form, its buttons, the bounds it records as it paints and the drag by its title.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/window_features.hpp"
#include "pane_fixture.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;
using components::TextBlock;
using WR = core::WorkerRequest;

const PacketWallet kPanelYuan{"cny", "人民币", "1000.00"};
const PacketWallet kPanelDollar{"usd", "美元", "20.00"};
const PacketWallet kPanelPoints{"pts", "积分", "7"};

struct SenderPanelFixture : PaneFixture {
    explicit SenderPanelFixture(const ConversationKey& open_key = kGroup) : PaneFixture(open_key) {
        worker().clear();
    }
    PacketFormFeature& packets() { return chat().features().red_packets; }
    RedPacketForm* form() { return packets().form(); }
    QWidget& top() { return *pane->window(); }
    template <class W = QWidget>
    W* find(const char* id) {
        return top().findChild<W*>(QString::fromLatin1(id));
    }
    bool shown(const char* id) {
        QWidget* w = find(id);
        return w != nullptr && w->isVisibleTo(&top());
    }
    bool enabled(const char* id) {
        QWidget* w = find(id);
        return w != nullptr && w->isEnabled();
    }
    QString label(const char* id) {
        auto* b = find<Button>(id);
        return b ? b->text() : QStringLiteral("<missing>");
    }
    QString text(const char* id) {
        auto* t = find<TextBlock>(id);
        return t ? t->text() : QStringLiteral("<missing>");
    }
    void open_with(std::vector<PacketWallet> wallets, bool issue = false) {
        packets().open_red_packet_form();
        settle();
        const auto loads = worker().requests<WR::LoadWallets>();
        ASSERT_FALSE(loads.empty());
        apply(std::make_unique<WorkerEvent::WalletsLoaded>(
            core::WalletList{std::move(wallets), issue}, loads.back()->generation));
        settle();
    }
    void click(const char* id) {
        QWidget* w = find(id);
        ASSERT_NE(w, nullptr) << id;
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
};

TEST(PacketSenderPanel, EachStateShowsItsPart) {
    struct Case {
        const char* name;
        ConversationKey target;
        std::function<void(SenderPanelFixture&)> reach;
        const char* busy;  // null: hidden
        bool issue;
        bool empty;
        bool form;
        bool count_row;
    };
    const std::vector<Case> cases = {
        {"loading", kGroup, [](SenderPanelFixture& t) { t.packets().open_red_packet_form(); },
         "正在加载钱包…", false, false, false, false},
        {"a group's form", kGroup, [](SenderPanelFixture& t) { t.open_with({kPanelYuan}); },
         nullptr, false, false, true, true},
        {"a person's form", kPeer, [](SenderPanelFixture& t) { t.open_with({kPanelYuan}); },
         nullptr, false, false, true, false},
        {"an unresolved send", kGroup, [](SenderPanelFixture& t) { t.open_with({}, true); },
         nullptr, true, false, false, false},
        {"no wallet", kGroup, [](SenderPanelFixture& t) { t.open_with({}); }, nullptr, false, true,
         false, false},
        {"reloading with wallets", kGroup,
         [](SenderPanelFixture& t) {
             t.open_with({kPanelYuan});
             t.packets().reload_packet_wallets();
         },
         "正在加载钱包…", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SenderPanelFixture t(c.target);
        c.reach(t);
        t.settle();
        ASSERT_TRUE(t.shown("red-packet-sender"));
        EXPECT_EQ(t.shown("packet-busy"), c.busy != nullptr);
        if (c.busy != nullptr) {
            EXPECT_EQ(t.text("packet-busy"), QString::fromUtf8(c.busy));
        }
        EXPECT_EQ(t.shown("packet-issue"), c.issue);
        EXPECT_EQ(t.shown("clear-packet-issue"), c.issue);
        EXPECT_EQ(t.shown("packet-no-wallets"), c.empty);
        EXPECT_EQ(t.shown("reload-packet-wallets"), c.empty);
        EXPECT_EQ(t.shown("packet-form"), c.form);
        EXPECT_EQ(t.shown("packet-count"), c.count_row);
        EXPECT_EQ(t.shown("packet-mode"), c.count_row);
        if (c.form) {
            const bool idle = c.busy == nullptr;
            for (const char* id :
                 {"packet-amount", "packet-greeting", "packet-password", "confirm-packet-issue"}) {
                EXPECT_EQ(t.enabled(id), idle) << id;
            }
        }
    }
}

TEST(PacketSenderPanel, TitleTargetAndMessageLine) {
    SenderPanelFixture t;
    t.open_with({kPanelYuan});
    EXPECT_EQ(t.text("packet-target"), "发送到 项目群");
    EXPECT_FALSE(t.shown("packet-error"));
    t.form()->error = "余额不足";
    t.chat().request_render();
    t.settle();
    EXPECT_TRUE(t.shown("packet-error"));
    EXPECT_EQ(t.text("packet-error"), "余额不足");
    EXPECT_EQ(t.find("close-packet-sender")->toolTip(), "关闭");
    EXPECT_EQ(t.label("confirm-packet-issue"), "确认发送");
    // A target no longer listed is named by its channel id.
    t.chat().session.conversation_rows.clear();
    t.chat().request_render();
    t.settle();
    EXPECT_EQ(t.text("packet-target"), "发送到 group-chat");
}

TEST(PacketSenderPanel, TheWalletButtonNamesTheChoiceAndCyclesOnlyAmongSeveral) {
    SenderPanelFixture one;
    one.open_with({kPanelYuan});
    EXPECT_EQ(one.label("packet-wallet"), "人民币  余额 1000.00");
    EXPECT_FALSE(one.enabled("packet-wallet"));

    SenderPanelFixture t;
    t.open_with({kPanelYuan, kPanelDollar, kPanelPoints});
    ASSERT_TRUE(t.enabled("packet-wallet"));
    std::vector<QString> labels;
    for (int i = 0; i < 3; ++i) {
        t.click("packet-wallet");
        labels.push_back(t.label("packet-wallet"));
    }
    EXPECT_EQ(labels,
              (std::vector<QString>{"美元  余额 20.00", "积分  余额 7", "人民币  余额 1000.00"}));
    EXPECT_EQ(t.label("packet-mode"), "普通红包");
    t.click("packet-mode");
    EXPECT_EQ(t.label("packet-mode"), "拼手气红包");
}

TEST(PacketSenderPanel, ButtonsPostTheirRequestsAndSendingLocksThePanel) {
    SenderPanelFixture t;
    t.open_with({}, true);
    t.worker().clear();
    t.click("clear-packet-issue");
    EXPECT_EQ(t.worker().kinds(), std::vector<core::WorkerRequestKind>{K::LoadWalletsForSend});
    t.apply(std::make_unique<WorkerEvent::WalletsLoaded>(core::WalletList{{}, false},
                                                         t.form()->wallet_generation));
    t.settle();
    t.worker().clear();
    t.click("reload-packet-wallets");
    EXPECT_EQ(t.worker().kinds(), std::vector<core::WorkerRequestKind>{K::LoadWallets});
    t.apply(std::make_unique<WorkerEvent::WalletsLoaded>(core::WalletList{{kPanelYuan}, false},
                                                         t.form()->wallet_generation));
    t.settle();

    t.form()->amount_input->setText("3.00");
    t.form()->count_input->setText("3");
    t.form()->password_input->setText("123456");
    t.worker().clear();
    t.click("confirm-packet-issue");
    ASSERT_EQ(t.worker().requests<WR::SendRedPacket>().size(), 1u);
    EXPECT_EQ(t.text("packet-busy"), "正在发送红包…");
    EXPECT_FALSE(t.enabled("close-packet-sender"));
    EXPECT_FALSE(t.enabled("packet-wallet"));
    EXPECT_FALSE(t.enabled("packet-mode"));
    EXPECT_FALSE(t.enabled("confirm-packet-issue"));
    EXPECT_TRUE(t.find<QLineEdit>("packet-password")->text().isEmpty());

    t.apply(std::make_unique<WorkerEvent::RedPacketSent>(std::string("支付密码错误")));
    t.settle();
    EXPECT_EQ(t.text("packet-error"), "支付密码错误");
    EXPECT_TRUE(t.enabled("close-packet-sender"));
    t.click("close-packet-sender");
    EXPECT_EQ(t.form(), nullptr);
    EXPECT_EQ(t.find("red-packet-sender"), nullptr);
}

TEST(PacketSenderPanel, ThePasswordStaysOnTheScreen) {
    SenderPanelFixture t;
    t.open_with({kPanelYuan});
    auto* password = t.find<QLineEdit>("packet-password");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    password->setText(QStringLiteral("246810"));
    password->selectAll();
    password->copy();
    password->cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(password->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST(PacketSenderPanel, PaintsRecordBoundsAndTheTitleDragsThePanelInsideTheWindow) {
    SenderPanelFixture t;
    t.open_with({kPanelYuan});
    QWidget* panel = t.find("red-packet-sender");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(run_until([&] {
        panel->repaint();
        return t.form()->panel_bounds->has_value() && t.form()->area_bounds->has_value();
    }));
    EXPECT_EQ(**t.form()->area_bounds, QRectF(QPointF(0, 0), QSizeF(t.top().size())));
    EXPECT_EQ(**t.form()->panel_bounds,
              QRectF(QPointF(panel->mapTo(&t.top(), QPoint(0, 0))), QSizeF(panel->size())));
    // The panel starts centred.
    EXPECT_NEAR(panel->geometry().center().x(), t.top().width() / 2, 1);

    QWidget* drag = t.find("packet-sender-drag");
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->cursor().shape(), Qt::OpenHandCursor);
    const QPoint grab(10, 10);
    QTest::mousePress(drag, Qt::LeftButton, Qt::NoModifier, grab);
    t.settle();
    EXPECT_TRUE(t.form()->dragging);
    EXPECT_EQ(drag->cursor().shape(), Qt::ClosedHandCursor);
    // Far past the bottom-right corner: the panel stops at the window's edges.
    QMouseEvent far(QEvent::MouseMove, QPointF(grab + QPoint(5000, 5000)),
                    drag->mapToGlobal(QPointF(grab + QPoint(5000, 5000))), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drag, &far);
    t.settle();
    ASSERT_TRUE(t.form()->position.has_value());
    EXPECT_EQ(panel->geometry().right(), t.top().width() - 1);
    EXPECT_EQ(panel->geometry().bottom(), t.top().height() - 1);
    // And past the top-left one.
    QMouseEvent back(QEvent::MouseMove, QPointF(-5000, -5000),
                     drag->mapToGlobal(QPointF(-5000, -5000)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(drag, &back);
    t.settle();
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(0, 0));
    QTest::mouseRelease(drag, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    t.settle();
    EXPECT_FALSE(t.form()->dragging);
    EXPECT_EQ(drag->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(0, 0));

    // Drawn somewhere else, the panel has the window sync (its state holds where the panel was
    // drawn); drawn again in place, it does not.
    const auto syncs_after = [&](const std::function<void()>& step) {
        const auto idle = [] {
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
            }
        };
        idle();
        const std::uint64_t before = t.chat().sync_count();
        step();
        idle();
        return t.chat().sync_count() - before;
    };
    EXPECT_GE(syncs_after([&] {
                  panel->move(panel->pos() + QPoint(0, 1));
                  panel->repaint();
              }),
              1u);
    EXPECT_EQ(syncs_after([&] { panel->repaint(); }), 0u);
}

// The panel lies outside the workspace's widgets: Escape pressed in its inputs, on its buttons
// or with the keyboard nowhere (at the window) still runs the workspace's Escape chain, which
// leaves a sending form open.
TEST(PacketSenderPanel, EscapeInsideThePanelClosesItUnlessSending) {
    for (const char* id : {"packet-amount", "packet-count", "packet-password", "packet-wallet",
                           "close-packet-sender", "<window>"}) {
        SCOPED_TRACE(id);
        SenderPanelFixture t;
        t.open_with({kPanelYuan, kPanelDollar});
        QWidget* w = std::string_view(id) == "<window>" ? &t.top() : t.find(id);
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, Qt::Key_Escape);
        t.settle();
        EXPECT_EQ(t.form(), nullptr);
        EXPECT_EQ(t.find("red-packet-sender"), nullptr);
    }
    SenderPanelFixture t;
    t.open_with({kPanelYuan});
    t.form()->amount_input->setText("3.00");
    t.form()->count_input->setText("3");
    t.form()->password_input->setText("123456");
    t.click("confirm-packet-issue");
    ASSERT_TRUE(t.form() != nullptr && t.form()->sending);
    QTest::keyClick(t.find("packet-sender-drag"), Qt::Key_Escape);
    t.settle();
    EXPECT_NE(t.form(), nullptr);
    EXPECT_NE(t.find("red-packet-sender"), nullptr);
}

}  // namespace
}  // namespace mirvok::window::test
