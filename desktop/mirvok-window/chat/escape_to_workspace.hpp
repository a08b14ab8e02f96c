// Escape pressed inside a panel over the window (in an input, on a button), or with the keyboard
// nowhere (the pressed button went with the part it was in), reaches the window and no widget of
// the workspace: this filter on the window hands it to the given Escape step, which answers
// whether it took the key. It lives as long as its owner, the panel's part. UI thread.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace mirvok::window {

class EscapeToWorkspace final : public QObject {
  public:
    EscapeToWorkspace(QWidget& window, QObject& owner, std::function<bool()> escape);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<bool()> escape_;
};

}  // namespace mirvok::window
