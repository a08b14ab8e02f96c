// The small overlay at the bottom of the main window that shows short notices, newest last, each
// for a few seconds. Texts are shown as plain text; the overlay takes no pointer input.
#pragma once

#include <QStringList>
#include <QWidget>

#include <chrono>

class QVBoxLayout;

namespace mirvok::window {

inline constexpr std::chrono::milliseconds kNoticeLifetime{4000};

class NoticeOverlay final : public QWidget {
  public:
    explicit NoticeOverlay(QWidget* host);

    void show_notice(const QString& text);
    // The notices on screen, oldest first.
    QStringList texts() const;
    // Keeps the overlay centred at the bottom of its host.
    void place();

  private:
    QVBoxLayout* column_;
};

}  // namespace mirvok::window
