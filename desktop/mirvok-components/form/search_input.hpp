// The search field: a line edit at 13 px with the magnifier (in `muted.foreground`) in front and
// our own clear button (Qt's is off) behind the text. The clear button carries the caller's
// element id, has the caller's text as tooltip and accessible name, and shows while the text is
// not empty (spaces count); a click empties the field and then focuses it.
#pragma once

#include <QLineEdit>
#include <QString>

namespace mirvok::components {

class Button;

class SearchInput : public QLineEdit {
  public:
    SearchInput(const QString& clear_id, const QString& clear_text, QWidget* parent = nullptr);

    Button* clear_button() const { return clear_; }

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void set_magnifier();
    void place_clear_button();

    Button* clear_;
    QAction* magnifier_ = nullptr;
};

SearchInput* search_input(const QString& clear_id, const QString& clear_text,
                          QWidget* parent = nullptr);

}  // namespace mirvok::components
