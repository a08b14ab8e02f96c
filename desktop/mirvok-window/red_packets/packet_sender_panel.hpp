// `PacketSenderPanel`: the red-packet sender over the signed-in window while a form is open. On
// the dimming backdrop a floating panel "red-packet-sender" 420 px wide (at most 92 % of the
// window), centred, or at the corner a drag left it: the title row (the drag area "发送红包",
// an open hand, closed while dragging, and "close-packet-sender" "关闭"), "发送到 " and the
// target's listed name (else its channel id), the form's message line, then either
// "正在发送红包…" / "正在加载钱包…" while busy, the unresolved-send notice with "我已核对钱包", or
// "没有可用钱包" with "刷新"; and, with a wallet and no notice, the form (every control disabled
// while busy): the wallet button (name, "  余额 ", balance; disabled with one wallet), the
// amount, in a group the share count beside "普通红包" / "拼手气红包", the greeting, the masked
// password and "确认发送". Each paint records the panel's and the backdrop's bounds into the
// form's cells. Synced with the window. UI thread.
#pragma once

#include <QObject>
#include <QPointer>

class QLineEdit;
class QWidget;

namespace mirvok::components {
class Box;
class Button;
class PopupBackdrop;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class PacketFormFeature;
class WindowServices;
struct RedPacketForm;

inline constexpr int kPacketSenderWidth = 420;

class PacketSenderPanel final : public QObject {
  public:
    // `anchor` is any widget of the window it covers.
    PacketSenderPanel(WindowServices& services, PacketFormFeature& packets, QWidget& anchor);
    ~PacketSenderPanel() override;

    void sync();

  private:
    void build(QWidget& host, RedPacketForm& form);
    void close_view();

    WindowServices& services_;
    PacketFormFeature& packets_;
    QWidget& anchor_;
    QPointer<components::PopupBackdrop> backdrop_;
    // The shown form's inputs: the form owns them, the panel only lays them out.
    QPointer<QLineEdit> amount_;
    QPointer<QLineEdit> count_;
    QPointer<QLineEdit> greeting_;
    QPointer<QLineEdit> password_;
    QWidget* drag_area_ = nullptr;
    components::TextBlock* target_ = nullptr;
    components::TextBlock* error_ = nullptr;
    components::TextBlock* busy_ = nullptr;
    components::Box* issue_ = nullptr;
    components::Box* empty_ = nullptr;
    components::Box* form_box_ = nullptr;
    components::Box* count_row_ = nullptr;
    components::Button* wallet_ = nullptr;
    components::Button* mode_ = nullptr;
    components::Button* confirm_ = nullptr;
    components::Button* close_ = nullptr;
};

}  // namespace mirvok::window
