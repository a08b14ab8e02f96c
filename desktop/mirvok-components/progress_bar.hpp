// `ProgressBar`: the kit's progress bar, its text the accessible name. A percentage (clamped to
// 0..100) fills that share of the track; without one the bar stays at 0 and shows as
// indeterminate: a short band runs along the track while it is shown.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace mirvok::components {

class ProgressBar : public QWidget {
  public:
    ProgressBar(const QString& id, const QString& text, QWidget* parent = nullptr);

    void set_percentage(std::optional<float> percentage);
    // 0 while indeterminate.
    float value() const { return value_; }
    bool indeterminate() const { return indeterminate_; }

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    float value_ = 0;
    bool indeterminate_ = true;
    QElapsedTimer clock_;
    QTimer frames_;
};

}  // namespace mirvok::components
