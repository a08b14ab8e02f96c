/*
 * Shows the media feature's `file_preview` record as a floating panel over the main window.
 * `preview_pane_facts` flattens the record into comparable values, `sync` compares those and the
 * picture with what is on screen, and `build` makes a whole new panel when they differ, so widgets
 * are not patched in place. The buttons act on the media feature instead of the panel, and their
 * effect appears at a later `sync`. That makes `file_preview` the one source of what is shown, and
 * clearing it the way to close the pane.
 */
#include "mirvok-window/chat/preview_pane.hpp"
#include "mirvok-window/attachments/clipboard_image.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/layout/popup.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/spreadsheet_preview/sheet_grid.hpp"
#include "mirvok-window/view_helpers.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {
namespace {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;

using components::kPlayIcon;

// The pane stands on the main window, outside the workspace: a key the pane leaves goes on to
// the workspace, whose Escape closes the overlays in their own order.
class KeysToWorkspace final : public QObject {
  public:
    // `owner` is both the QObject parent and the object whose keys are forwarded, so the filter is
    // deleted with the panel. The workspace is held by a guarded pointer because it may be
    // destroyed first.
    KeysToWorkspace(QWidget& workspace, QObject* owner) : QObject(owner), workspace_(&workspace) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || watched != parent() || !workspace_) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent forwarded(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
                            key->isAutoRepeat(), static_cast<quint16>(key->count()));
        // A new event starts out accepted. Ignoring the copy first means that only a receiver's
        // explicit accept counts as handled; the result then decides whether the panel still sees
        // the original key.
        forwarded.ignore();
        QCoreApplication::sendEvent(workspace_, &forwarded);
        return forwarded.isAccepted();
    }

  private:
    QPointer<QWidget> workspace_;
};
constexpr int kDownloadIcon = 4;
// Share of the main window's height. The product is cut to whole pixels: a window 901 px high
// gives 720.8, so 720.
constexpr double kPaneHeightShare = 0.8;

bool is_picture(std::uint16_t type) {
    return type == 2 || type == 3;
}

// Within this group, `preview_pane_shown` treats 5 apart, and `preview_pane_facts` gives 12 and 13
// their own play label and drops their text.
bool is_playable(std::uint16_t type) {
    return type == 4 || type == 5 || type == 12 || type == 13;
}

// A picture scaled to fit its rect, centred, aspect kept.
class FittedImage final : public QWidget {
  public:
    FittedImage(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A plain widget has no size hint, so without a minimum the layout could squeeze the
        // picture to no height.
        setMinimumHeight(rem(8));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales in both directions: in a 300 x 300 widget a 400 x 200 picture shrinks to 300 x
        // 150 and a 100 x 50 one grows to the same size, each drawn at y = 75.
        const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                           size);
        painter.drawImage(target, image_);
    }

  private:
    QImage image_;
};

// A null reference and bytes that Qt cannot decode both give a null image, for which `FittedImage`
// paints nothing.
QImage decode(const EncodedImageRef& image) {
    return image ? QImage::fromData(image->bytes()) : QImage();
}

Button* footer_button(const QString& id, const QString& label, ButtonLook look, bool enabled,
                      QWidget* parent) {
    auto* button = new Button(look, parent);
    button->setObjectName(id);
    button->set_label(label);
    button->setEnabled(enabled);
    return button;
}

}  // namespace

bool preview_pane_shown(const std::optional<FilePreview>& p, bool image_viewer_open) {
    if (!p || image_viewer_open) {
        return false;
    }
    // Type 5 gets no pane while it downloads or while a playback token is held. It appears for
    // that type after a failed download, or when the content is there and no playback holds a
    // token. Other types show the pane as soon as the record exists.
    return p->content_type != 5 || p->download_failed || (p->content && !p->playback_token);
}

PreviewPaneFacts preview_pane_facts(const FilePreview& p) {
    PreviewPaneFacts f;
    f.title = qtext(p.file_name);
    f.file_name = p.file_name;
    // Indexes count from 0 and captions from 1: `page_index` 0 with a count of 5 reads "第 1 / 5
    // 页".
    if (p.pdf_page) {
        f.page_caption = QStringLiteral("第 %1 / %2 页")
                             .arg(p.pdf_page->page_index + 1)
                             .arg(p.pdf_page->page_count);
    }
    // The index becomes part of the scroll area's object name, which therefore differs from page
    // to page: media key "k" on the third slide gives "attachment-content:k:2". Until a page,
    // slide or sheet is known the suffix is "initial".
    QString index = QStringLiteral("initial");
    if (p.pdf_page) {
        index = QString::number(p.pdf_page->page_index);
    } else if (p.slide) {
        index = QString::number(p.slide->slide_index);
    } else if (p.spreadsheet) {
        index = QString::number(p.spreadsheet->sheet_index);
    }
    f.content_id = QStringLiteral("attachment-content:") + qtext(p.media_key) + ':' + index;

    // While a render token is held, a page is still being prepared: the pager is locked and the
    // preview is not yet called unavailable.
    const bool reader = p.render_token != nullptr;
    // A picture gets the picture text in either phase. For other types, no content and no render
    // token reads as downloading, and a held token as generating the preview. An image or a failed
    // download removes the hint.
    if (!p.image && !p.download_failed && (reader || !p.content)) {
        f.hint = is_picture(p.content_type) ? QStringLiteral("正在加载图片…")
                 : !p.content && !reader    ? QStringLiteral("正在下载…")
                                            : QStringLiteral("正在生成预览…");
    }
    f.image = p.image != nullptr;
    f.pdf_page = p.pdf_page && p.pdf_page->image;
    f.spreadsheet = p.spreadsheet;
    if (p.slide) {
        f.slide_caption = QStringLiteral("幻灯片 %1 / %2")
                              .arg(p.slide->slide_index + 1)
                              .arg(p.slide->slide_count);
        f.slide_text = utf8::is_blank(p.slide->text) ? QStringLiteral("此页没有可预览的文字")
                                                     : qtext(p.slide->text);
    }
    if (p.text && p.content_type != 12 && p.content_type != 13) {
        f.text = qtext(*p.text);
    }
    // Reads the fields set above, so it must stay after them. The hint needs no test here: once
    // content is held, a hint requires a render token, which `!reader` rules out.
    f.unavailable = p.content && !f.image && !f.pdf_page && !f.spreadsheet && !f.slide_caption &&
                    !f.text && !reader && !is_playable(p.content_type);
    if (is_playable(p.content_type)) {
        f.play = p.content_type == 12 || p.content_type == 13 ? QStringLiteral("播放 Lottie 动画")
                                                              : QStringLiteral("播放");
        // Needs the downloaded content, and stays off while a playback token is held so that a
        // second click cannot start another playback.
        f.play_enabled = p.content && !p.playback_token;
    }
    f.status = qtext(p.status);
    f.retry = p.download_failed;
    // Sheets from delimited text get no pager. Where several records are set, a PDF page wins over
    // a slide and a slide over a sheet, the same order as for the content id.
    if (p.pdf_page || p.slide || (p.spreadsheet && !p.spreadsheet->delimited_text)) {
        const bool sheets = !p.pdf_page && !p.slide;
        const std::uint32_t at = p.pdf_page ? p.pdf_page->page_index
                                 : p.slide  ? p.slide->slide_index
                                            : p.spreadsheet->sheet_index;
        const std::uint32_t count = p.pdf_page ? p.pdf_page->page_count
                                    : p.slide  ? p.slide->slide_count
                                               : p.spreadsheet->sheet_count;
        PagerFacts pager;
        pager.previous = sheets ? QStringLiteral("上一张表") : QStringLiteral("上一页");
        pager.next = sheets ? QStringLiteral("下一张表") : QStringLiteral("下一页");
        pager.index = at;
        // These two flags are the range check for the click handlers in `build`, which compute `at
        // - 1` and `at + 1` on an unsigned index without testing it. With 3 pages and `at` 2, 3 <
        // 3 is false and next is off; a count of 0 turns next off too. The widening keeps `at + 1`
        // from wrapping to 0.
        pager.previous_enabled = at > 0 && !reader;
        pager.next_enabled = static_cast<std::uint64_t>(at) + 1 < count && !reader;
        f.pager = pager;
    }
    f.copy = f.image;
    // Picture types also wait for `image_ready`; other types that carry an image need only the
    // content. The picture of a PDF page does not set `f.image`, so it brings no copy button.
    f.copy_enabled = p.content && (!is_picture(p.content_type) || p.image_ready);
    f.save = p.save_token ? QStringLiteral("正在另存…") : QStringLiteral("另存为");
    f.save_enabled = p.content && !p.save_token;
    return f;
}

PreviewPane::PreviewPane(WindowServices& services, MediaFeature& media, QWidget* host)
    : services_(services), media_(media), host_(host) {}

PreviewPane::~PreviewPane() {
    // The backdrop stands on the main window, and its buttons' handlers capture this object, so it
    // must not outlive the pane.
    delete backdrop_.data();
}

components::FloatingPanel* PreviewPane::panel() const {
    return backdrop_ ? backdrop_->panel() : nullptr;
}

// Leaves the panel standing, since the caller may be the panel's own close button. The requested
// render leads to `sync`, which finds no record and deletes it.
void PreviewPane::close() {
    // The record's tokens go with it: its reader, save and playback work is void.
    media_.file_preview.reset();
    services_.request_render();
}

void PreviewPane::sync(bool image_viewer_open) {
    if (!preview_pane_shown(media_.file_preview, image_viewer_open)) {
        // No line here resets `backdrop_`, so it has to turn null by itself when its object dies:
        // repeated syncs with nothing to show delete through it again.
        delete backdrop_.data();
        shown_.reset();
        shown_image_.reset();
        return;
    }
    const FilePreview& preview = *media_.file_preview;
    PreviewPaneFacts facts = preview_pane_facts(preview);
    const EncodedImageRef image = preview.image      ? preview.image
                                  : preview.pdf_page ? preview.pdf_page->image
                                                     : nullptr;
    // The facts say only that a picture exists, so the reference is compared as well; otherwise a
    // replaced picture would leave the old one on screen. Skipping the rebuild keeps the scroll
    // position and the keyboard focus, and only the height follows the window.
    if (backdrop_ && shown_ == facts && shown_image_ == image) {
        backdrop_->panel()->setFixedHeight(
            static_cast<int>(host_->window()->height() * kPaneHeightShare));
        return;
    }
    delete backdrop_.data();
    // `build` decodes `shown_image_`, so it is set before the call, and the facts are moved away
    // only after `build` has read them.
    shown_image_ = image;
    build(facts);
    shown_ = std::move(facts);
}

void PreviewPane::build(const PreviewPaneFacts& f) {
    auto* panel = components::floating_panel(kPreviewPaneWidth);
    panel->setObjectName(QStringLiteral("attachment-preview"));
    panel->setFixedHeight(static_cast<int>(host_->window()->height() * kPaneHeightShare));

    Box* title = components::popup_title_bar(f.title, panel);
    if (f.page_caption) {
        auto* caption = components::muted_text(*f.page_caption, title);
        caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        title->add(caption);
    }
    Button* close = components::close_icon_button(QStringLiteral("close-attachment"),
                                                  QStringLiteral("关闭预览"), title);
    // The local button hides the method of the same name, hence `this->`. The button is also the
    // connection's context, which ends the connection when the panel is deleted.
    QObject::connect(close, &Button::clicked, close, [this] { this->close(); });
    title->add(close);
    panel->add_block(title);

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(f.content_id);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const bool slides = f.slide_caption.has_value();
    auto* content =
        new Box(BoxStyle{.centre_cross = f.play.has_value(),
                         .gap = slides ? rem(0.5) : 0,
                         .padding = slides ? QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75))
                                           : QMargins(),
                         .radius = rem(0.5),
                         .fill = Role::MutedBackground,
                         .min_height = 0},
                scroll);
    if (f.hint) {
        // Stretches on both sides centre the hint vertically; the unavailable notice and the play
        // button below use the same pair.
        content->add_stretch();
        Box* hint = components::loading_hint(*f.hint, content);
        hint->setObjectName(QStringLiteral("attachment-loading"));
        content->add(hint);
        content->add_stretch();
    }
    if (f.image || f.pdf_page) {
        // `sync` has already chosen between the record's own image and the PDF page's, so one
        // branch serves both.
        auto* image = new FittedImage(decode(shown_image_), content);
        if (f.image) {
            image->setObjectName(QStringLiteral("attachment-preview-image"));
        }
        content->add(image, true);
    }
    if (f.spreadsheet) {
        content->add(render_spreadsheet_preview(*f.spreadsheet, content));
        content->add_stretch();  // the grid starts at the top
    }
    if (f.slide_caption) {
        content->add(new components::TextBlock(
            *f.slide_caption, components::TextStyle{.size_px = 13, .line_px = 18, .weight = 600},
            content));
        // `slide_text` is set together with `slide_caption`, so the caption's test covers this
        // dereference.
        auto* text = components::body_text(*f.slide_text, content);
        text->setObjectName(QStringLiteral("attachment-slide-text"));
        content->add(text);
        content->add_stretch();  // the text follows its caption, at the top
    }
    if (f.text) {
        auto* text = components::body_text(*f.text, content);
        text->setObjectName(QStringLiteral("attachment-text"));
        text->setContentsMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75));
        content->add(text);
    }
    if (f.unavailable) {
        content->add_stretch();
        content->add(render_file_preview_unavailable(f.file_name, content));
        content->add_stretch();
    }
    if (f.play) {
        content->add_stretch();
        Button* play = footer_button(QStringLiteral("launch-media-playback"), *f.play,
                                     ButtonLook::Emphasised, f.play_enabled, content);
        play->set_icon(components::app_icon_svg(kPlayIcon), rem(1));
        QObject::connect(play, &Button::clicked, play, [this] {
            if (media_.play_previewed_file) {
                media_.play_previewed_file();
            }
        });
        content->add(play);
        content->add_stretch();
    }
    scroll->setWidget(content);
    panel->add(scroll, true);

    Box* footer = components::action_footer(panel);
    auto* status = components::body_text(f.status, footer);
    status->setObjectName(QStringLiteral("attachment-status"));
    footer->add(status, true);
    if (f.retry) {
        Button* retry =
            footer_button(QStringLiteral("retry-attachment-download"), QStringLiteral("重试下载"),
                          ButtonLook::Default, true, footer);
        QObject::connect(retry, &Button::clicked, retry,
                         [this] { media_.retry_preview_download(); });
        footer->add(retry);
    }
    if (f.pager) {
        // Copied out of `f` because the handlers run long after this call, when the facts it
        // refers to have been moved away. A new page changes the facts and so brings new buttons
        // with the new index.
        const std::uint32_t at = f.pager->index;
        Button* previous = footer_button(QStringLiteral("document-previous"), f.pager->previous,
                                         ButtonLook::Ghost, f.pager->previous_enabled, footer);
        QObject::connect(previous, &Button::clicked, previous,
                         [this, at] { media_.start_document_preview(at - 1); });
        footer->add(previous);
        Button* next = footer_button(QStringLiteral("document-next"), f.pager->next,
                                     ButtonLook::Ghost, f.pager->next_enabled, footer);
        QObject::connect(next, &Button::clicked, next,
                         [this, at] { media_.start_document_preview(at + 1); });
        footer->add(next);
    }
    if (f.copy) {
        Button* copy =
            footer_button(QStringLiteral("copy-attachment-image"), QStringLiteral("复制图片"),
                          ButtonLook::Ghost, f.copy_enabled, footer);
        QObject::connect(copy, &Button::clicked, copy,
                         [this] { copy_previewed_image(media_, services_); });
        footer->add(copy);
    }
    Button* save = footer_button(QStringLiteral("save-attachment"), f.save, ButtonLook::Default,
                                 f.save_enabled, footer);
    save->set_icon(components::app_icon_svg(kDownloadIcon), rem(1));
    QObject::connect(save, &Button::clicked, save, [this] {
        if (media_.save_previewed_file) {
            media_.save_previewed_file();
        }
    });
    footer->add(save);
    panel->add_block(footer);

    // On the main window beside the other overlays, so that the stack puts it in its place.
    backdrop_ = components::popup_backdrop(host_->window(), panel);
    // When the host is itself the window, keys the panel leaves climb to it through the parents,
    // and forwarding would deliver them twice. The filter is installed last, and Qt runs the
    // latest filter first, so it sees a key before filters set on the panel earlier.
    if (host_->window() != host_) {
        panel->installEventFilter(new KeysToWorkspace(*host_, panel));
    }
}

}  // namespace mirvok::window
