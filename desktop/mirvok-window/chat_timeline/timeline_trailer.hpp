// `TimelineTrailer`: the item after the open conversation's last message, drawn by a feature
// that registers it with the timeline for as long as it lives. The view asks it whether it has
// a row now, lays it out for the viewport's width, paints it, hit-tests its elements (in item
// coordinates, as laid out last) and hands it the presses on them. UI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

#include "mirvok-window/message_flow/row_parts.hpp"

class QPainter;

namespace mirvok::window {

class TimelineTrailer {
  public:
    virtual ~TimelineTrailer() = default;

    virtual bool present() const = 0;
    // The item's height for `width`.
    virtual int lay_out(int width) = 0;
    virtual void paint(QPainter& painter, const QPoint& origin) const = 0;
    virtual const std::vector<RowElement>& elements() const = 0;
    virtual QString accessible_name(const QString& id) const = 0;
    // A press on the element `id`; `global` is where the pointer is on the screen.
    virtual void press(const QString& id, Qt::MouseButton button, const QPoint& global) = 0;
};

}  // namespace mirvok::window
