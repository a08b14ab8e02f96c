// One attachment card as a widget, outside the timeline's painted rows (a merged forward's
// detail, the located context): painted from the media cache as the timeline paints it, named by
// its card id, and drawn again by `refresh` only when what it shows changed (a picture arrived).
// A left click on a card that is not disabled runs `clicked`. UI thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "mirvok-window/message_flow/attachment_card.hpp"

namespace mirvok::window {

class AttachmentCardView final : public QWidget {
  public:
    AttachmentCardView(AttachmentInputs inputs, std::function<AttachmentSources()> sources,
                       std::function<void()> clicked, CardPixmaps* pixmaps,
                       QWidget* parent = nullptr);
    ~AttachmentCardView() override;

    void refresh();
    const CardLook& look() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    AttachmentInputs inputs_;
    std::function<AttachmentSources()> sources_;
    std::function<void()> clicked_;
    CardPixmaps* pixmaps_;
    std::unique_ptr<AttachmentCardPart> part_;
};

}  // namespace mirvok::window
