// The program's button: one of four looks whose colours come from theme roles (emphasised = the
// `button.primary.*` roles, ghost has no fill of its own), an optional icon, an elided label, a
// tooltip and accessible name (Qt's own), the disabled look, and a loading state in which a
// spinner turning once in 0.8 s takes the icon's place and clicks are ignored, and an optional
// drop-down caret after the label.
#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>

#include "mirvok-components/style.hpp"

namespace mirvok::components {

enum class ButtonLook : std::uint8_t { Default, Ghost, Emphasised, Selected };

struct ButtonColors {
    std::optional<Role> fill;
    std::optional<Role> hover;
    std::optional<Role> pressed;
    Role text;
    std::optional<Role> border;
};

ButtonColors button_colors(ButtonLook look);

class Button : public QAbstractButton {
  public:
    explicit Button(ButtonLook look = ButtonLook::Default, QWidget* parent = nullptr);

    void set_look(ButtonLook look);
    ButtonLook look() const { return look_; }

    // An icon (`app_icon_svg` etc.) drawn `px` square before the label; null: none.
    void set_icon(const char* svg, int px);
    const char* icon_svg() const { return icon_; }

    // The label, elided to the room the button has; sets nothing when unchanged.
    void set_label(const QString& label);
    QString label() const { return text(); }
    QString shown_label() const;

    // A drop-down caret (the chevron icon) after the label.
    void set_caret(bool caret);
    bool caret() const { return caret_; }

    void set_loading(bool loading);
    bool loading() const { return loading_; }

    void set_radius(int radius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int label_room() const;

    ButtonLook look_;
    const char* icon_ = nullptr;
    int icon_px_ = 0;
    int radius_ = 6;
    bool loading_ = false;
    bool caret_ = false;
    bool hovered_ = false;
    QElapsedTimer spin_clock_;
    QTimer spin_frames_;
};

}  // namespace mirvok::components
