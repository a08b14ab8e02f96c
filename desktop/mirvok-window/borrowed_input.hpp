// A main window input that a page shows while it lives: `place` puts it at the end of a row of
// the page (again after a rebuild of the rows), `park` holds it out of sight in the page while
// its rows are rebuilt, and the end gives it back, out of sight, to where it came from. No input
// (a null one) makes every step do nothing. UI thread only.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "mirvok-components/style.hpp"

namespace mirvok::window {

class BorrowedInput {
  public:
    explicit BorrowedInput(QLineEdit* input)
        : input_(input), home_(input != nullptr ? input->parentWidget() : nullptr) {}
    ~BorrowedInput() {
        if (input_ && home_) {
            input_->hide();
            input_->setParent(home_);
        }
    }
    BorrowedInput(const BorrowedInput&) = delete;
    BorrowedInput& operator=(const BorrowedInput&) = delete;

    void place(components::Box& row) {
        if (input_) {
            input_->setParent(&row);
            row.add(input_, true);
            input_->show();
        }
    }
    void park(QWidget& page) {
        if (input_) {
            input_->hide();
            input_->setParent(&page);
        }
    }
    QLineEdit* get() const { return input_; }

  private:
    QPointer<QLineEdit> input_;
    QPointer<QWidget> home_;
};

}  // namespace mirvok::window
