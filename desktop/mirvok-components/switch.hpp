// `Switch`: the kit's on/off switch without a label of its own; its text is the tooltip and the
// accessible name. A click (or Space) asks for the other value through `on_toggle` and changes
// nothing itself: the owner sets the shown value from its state at its next sync.
#pragma once

#include <QAbstractButton>

#include <functional>

namespace mirvok::components {

class Switch : public QAbstractButton {
  public:
    Switch(const QString& id, const QString& text, QWidget* parent = nullptr);

    // Sets the shown value (no `on_toggle`).
    void set_on(bool on);
    bool on() const { return on_; }

    std::function<void(bool wanted)> on_toggle;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool on_ = false;
};

}  // namespace mirvok::components
