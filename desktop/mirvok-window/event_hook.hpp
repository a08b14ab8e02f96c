// `EventHook`: hands the events of one object to a callable, which answers true to consume the
// event. The hook belongs to `owner` and stops watching when the owner goes. `plain_enter` tells
// Enter or Return pressed without any modifier (the keypad's own flag aside).
#pragma once

#include <QObject>

#include <functional>

class QEvent;

namespace mirvok::window {

class EventHook final : public QObject {
  public:
    using Handler = std::function<bool(QEvent*)>;
    EventHook(QObject* watched, QObject* owner, Handler handler);

  protected:
    bool eventFilter(QObject*, QEvent* event) override { return handler_(event); }

  private:
    Handler handler_;
};

bool plain_enter(QEvent* event);

}  // namespace mirvok::window
