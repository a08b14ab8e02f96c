// The one text selection of a window: which holder has it (its element id) and the selected text.
// Setting a selection from another holder clears the old holder's highlight first, so a window
// never shows two. Rows ask whether it is empty before they treat a click as a click. UI thread.
#pragma once

#include <QString>

class QWidget;

namespace mirvok::components::text_selection {

// Something that shows a selection: a label, or a view that paints selectable bubbles.
class Holder {
  public:
    // Drops the highlight; the window's selection has moved elsewhere.
    virtual void clear_selection() = 0;

  protected:
    ~Holder() = default;
};

// `holder` (inside the window of `widget`) now has the selection `text` under element id `id`.
// An empty text keeps the holder but counts as no selection.
void set(QWidget* widget, Holder* holder, const QString& id, const QString& text);

// The holder no longer has a selection (or goes away); nothing when it does not hold one.
void release(Holder* holder);

bool is_empty(const QWidget* widget);
QString text(const QWidget* widget);
// The element id of the holder of the selection, empty when there is none.
QString holder_id(const QWidget* widget);

}  // namespace mirvok::components::text_selection
