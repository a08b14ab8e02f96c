// `DetailPanelView`: the message detail panel over the signed-in window while the details
// feature's target is set and no preview hides it. On the dimming backdrop a floating panel
// "message-detail" 680 px wide (at most 92 % of the window) and at most 80 % of the window high,
// with the close button "close-message-detail" ("关闭详情") in its title bar and the scrolling
// content "message-detail-content". A location ("位置") shows its name, address and coordinates
// with "open-message-map" ("在地图中查看", disabled without a map link, opened only when https
// with a host) and "copy-message-coordinates" ("复制坐标"); a merged forward ("合并转发 · {total}
// 条消息") shows one card per carried message and "显示前 {n} 条" when the total is larger. Other
// details draw nothing. Synced with the window. UI thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

#include "mirvok-window/chat/overlay_slots.hpp"

class QWidget;

namespace mirvok::components {
class PopupBackdrop;
}

namespace mirvok::window {

class DetailsFeature;
class TimelineFeature;
class WindowServices;

inline constexpr int kDetailPanelWidth = 680;
inline constexpr double kDetailPanelHeightShare = 0.8;

class DetailPanelView final : public QObject {
  public:
    DetailPanelView(WindowServices& services, DetailsFeature& details, TimelineFeature& timeline,
                    QWidget& anchor);
    ~DetailPanelView() override;

    void sync();

  private:
    void build(QWidget& host);
    void close_view();

    WindowServices& services_;
    DetailsFeature& details_;
    TimelineFeature& timeline_;
    QWidget& anchor_;
    QPointer<components::PopupBackdrop> backdrop_;
    // The copy the widgets were built from (cards point into its carried messages).
    std::optional<MessageDetailPanel> shown_;
    std::vector<QWidget*> cards_;
};

}  // namespace mirvok::window
