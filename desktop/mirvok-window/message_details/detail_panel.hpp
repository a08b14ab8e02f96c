// `DetailPanelView`: the message detail panel over the signed-in window while the details
// feature's target is set and no preview hides it. On the dimming backdrop a floating panel
// "message-detail" 680 px wide (at most 92 % of the window) and at most 80 % of the window high,
// with the close button "close-message-detail" ("关闭详情") in its title bar and the scrolling
// content "message-detail-content". A location ("位置") shows its name, address and coordinates
// with "open-message-map" ("在地图中查看", disabled without a map link, opened only when https
// with a host) and "copy-message-coordinates" ("复制坐标"); a merged forward ("合并转发 · {total}
// 条消息") shows one card per carried message and "显示前 {n} 条" when the total is larger. A red
// packet shows its envelope or its details (red_packets/packet_detail_view), sized by the face
// and rebuilt whenever what they show changes. Other details draw nothing. Synced with the
// window. UI thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

#include "mirvok-window/chat/overlay_slots.hpp"
#include "mirvok-window/red_packets/packet_detail_view.hpp"

class QScrollArea;
class QWidget;

namespace mirvok::components {
class Box;
class FloatingPanel;
class PopupBackdrop;
}  // namespace mirvok::components

namespace mirvok::window {

class DetailsFeature;
class PacketDetailFeature;
class TimelineFeature;
class WindowServices;

inline constexpr int kDetailPanelWidth = 680;
inline constexpr double kDetailPanelHeightShare = 0.8;

class DetailPanelView final : public QObject {
  public:
    DetailPanelView(WindowServices& services, DetailsFeature& details, TimelineFeature& timeline,
                    PacketDetailFeature& packets, QWidget& anchor);
    ~DetailPanelView() override;

    void sync();

  private:
    void build(QWidget& host);
    void build_packet(QWidget& host);
    // The title bar's close button, the bar in the panel and the scrolling content under it.
    QScrollArea* close_and_content(components::FloatingPanel& panel, components::Box& title);
    void close_view();

    WindowServices& services_;
    DetailsFeature& details_;
    TimelineFeature& timeline_;
    PacketDetailFeature& packets_;
    QWidget& anchor_;
    QPointer<components::PopupBackdrop> backdrop_;
    // The copy the widgets were built from (cards point into its carried messages).
    std::optional<MessageDetailPanel> shown_;
    std::vector<QWidget*> cards_;
    // A red packet's view as built, and the envelope's side it was built for.
    std::optional<PacketViewFacts> packet_facts_;
    int packet_side_ = 0;
    QPointer<QScrollArea> packet_scroll_;
};

}  // namespace mirvok::window
