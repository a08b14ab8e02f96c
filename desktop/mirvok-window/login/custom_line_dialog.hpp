// The custom line catalogue: another signed catalogue's HTTPS address in place of the built-in
// one (LoginFeature members, custom_line_dialog.cpp).
//
// The dialog ("自定义线路…" of the sign-in screen's line menu) is window-modal over the main
// window, opened with `open()`, 340 px wide, titled "自定义线路": the field "线路配置 JSON 地址"
// and "取消" / the emphasised "检测并使用", which reads the text, closes the dialog and submits
// it. It deletes itself once closed.
//
// `submit_line_catalog_url` does nothing while signed in, a sign-in is pending, the service has
// stopped or a check is pending; an address `validate_catalog_url` refuses shows its text under
// the selector; otherwise its printed form goes to the worker (request 17, submitted directly)
// and becomes `pending_catalog_url`, or "暂时无法检测线路，请重试" shows.
//
// `apply_line_catalog_url_result` takes only the answer for the pending address (byte for byte)
// while signed out; any other leaves the check pending. A failure shows the worker's text and
// keeps the lines. A catalogue is first kept in "login-catalog.txt" (the address, no line end);
// when that fails ("无法保存线路配置地址") the old lines stay. Then the lines are replaced
// (production, then test): the selected URL stays selected wherever it now stands, else a
// selected test line of the old catalogue gives the first new test line, else line 0; both
// lists become the process's catalogue; the selection is saved, the lines probed, the password
// emptied and, in QR mode, a code of the selected line asked for.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;

namespace mirvok::window {

class CustomLineDialog final : public QDialog {
  public:
    using Submit = std::function<void(const std::string& text)>;
    CustomLineDialog(QWidget& parent, Submit on_submit);

    QLineEdit& input() const { return *input_; }

  private:
    Submit on_submit_;
    QLineEdit* input_ = nullptr;
};

}  // namespace mirvok::window
