// `ComposerInput`: the window's one message input ("chat.message-composer", "消息输入框"), a plain
// text editor 13 px at weight 400 that is one to four lines high, wrapped lines included, and
// scrolls beyond that. Enter and keypad Enter without Shift or Ctrl run the submit hook and insert
// nothing; with Shift or Ctrl they break the line. While an input method composes (a preedit is
// shown) Enter is the method's: it asks the method to commit and never submits. The input keeps
// no message state; the window owns the text's meaning. UI thread only.
#pragma once

#include <QPlainTextEdit>

#include <QString>

#include <functional>

namespace mirvok::window {

inline constexpr int kComposerMaxRows = 4;

class ComposerInput final : public QPlainTextEdit {
  public:
    explicit ComposerInput(QWidget* parent = nullptr);

    void set_submit_hook(std::function<void()> hook) { submit_ = std::move(hook); }
    // Runs when the text changed: typed, pasted, set or committed by an input method; a
    // composition that is shown but not committed changes nothing.
    void set_change_hook(std::function<void()> hook) { changed_ = std::move(hook); }
    // The lines the text takes at the current width, wrapped lines counted; at least 1.
    int text_lines() const;
    // Whether an input method shows an uncommitted composition.
    bool composing() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fit_height();

    std::function<void()> submit_;
    std::function<void()> changed_;
    QString text_;  // the text the change hook last saw
};

}  // namespace mirvok::window
