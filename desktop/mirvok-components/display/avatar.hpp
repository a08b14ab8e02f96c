// The round letter avatar shown where no picture is: 2.625 rem round in `primary.background`,
// with the first character (Unicode scalar value) of the display name in `primary.foreground`.
// An empty name shows U+804A; a name that starts with a broken byte shows U+FFFD.
#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

class QPainter;

namespace mirvok::components {

// The avatar's character of a UTF-8 display name.
QString avatar_letter(std::string_view display_name);

// Paint form, for virtual lists.
void paint_round_avatar(QPainter& painter, const QRect& rect, const QString& letter);

class RoundAvatar : public QWidget {
  public:
    explicit RoundAvatar(std::string_view display_name, QWidget* parent = nullptr);

    // Sets nothing when the character stays the same.
    void set_name(std::string_view display_name);
    const QString& letter() const { return letter_; }

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString letter_;
};

// A `RoundAvatar`; callers may give it another size.
RoundAvatar* round_avatar(std::string_view display_name, QWidget* parent = nullptr);

}  // namespace mirvok::components
