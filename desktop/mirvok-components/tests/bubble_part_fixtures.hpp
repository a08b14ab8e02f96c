// A bubble part of a fixed size and colour, standing in for a row's images and cards.
#pragma once

#include <QPainter>

#include "mirvok-components/message_bubble.hpp"

namespace mirvok::components::test {

class SwatchPart : public BubblePart {
  public:
    SwatchPart(QString name, QSize size, QRgb color = 0x8E44AD)
        : BubblePart(std::move(name)), size_(size), color_(color) {}
    QSize measure(int max_width) const override {
        return {std::min(size_.width(), max_width), size_.height()};
    }
    void paint(QPainter& painter, const QRect& rect, const PartContext&) const override {
        painter.fillRect(rect, QColor::fromRgb(color_));
    }

  private:
    QSize size_;
    QRgb color_;
};

inline std::unique_ptr<BubblePart> swatch(const char* name, int w, int h, QRgb color = 0x8E44AD) {
    return std::make_unique<SwatchPart>(QString::fromUtf8(name), QSize(w, h), color);
}

}  // namespace mirvok::components::test
