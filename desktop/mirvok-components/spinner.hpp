// A turning arc: one full turn every 0.8 s while shown. Paint form for buttons that show their
// loading state; widget form for loading hints. The colour is a theme role read at paint time.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "mirvok-components/theme.hpp"

class QPainter;

namespace mirvok::components {

inline constexpr int kSpinnerTurnMs = 800;

// The arc at `elapsed_ms` into its turning, inside `rect`.
void paint_spinner(QPainter& painter, const QRectF& rect, const QColor& color, qint64 elapsed_ms);

class Spinner : public QWidget {
  public:
    Spinner(int logical_px, Role color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {px_, px_}; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int px_;
    Role color_;
    QElapsedTimer clock_;
    QTimer frames_;
};

}  // namespace mirvok::components
