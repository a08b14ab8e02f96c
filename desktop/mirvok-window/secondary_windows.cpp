#include "mirvok-window/secondary_windows.hpp"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "mirvok-window/window_bounds.hpp"

namespace mirvok::window {

QRectF centred_bounds(std::optional<QRectF> display, QSizeF wanted) {
    if (!display) {
        return QRectF(QPointF(0, 0), wanted);
    }
    const QSizeF size(std::min(wanted.width(), display->width()),
                      std::min(wanted.height(), display->height()));
    const QPointF origin(display->x() + (display->width() - size.width()) * 0.5,
                         display->y() + (display->height() - size.height()) * 0.5);
    return QRectF(origin, size);
}

QRectF centred_bounds_on(const QScreen* display, QSizeF wanted) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* chosen = display != nullptr && screens.contains(display)
                                ? display
                                : QGuiApplication::primaryScreen();
    return centred_bounds(chosen ? std::optional<QRectF>(chosen->geometry()) : std::nullopt,
                          wanted);
}

QPointer<QScreen> screen_of(const QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    const QWidget* top = widget->window();
    return top->windowHandle() ? top->windowHandle()->screen() : top->screen();
}

expected<std::unique_ptr<QWidget>, QString> create_secondary_window(const WindowSetup& setup) {
    Qt::WindowFlags flags = setup.kind == WindowKind::ModalDialog ? Qt::Dialog : Qt::Window;
    if (!setup.title_bar) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (setup.resizable) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
        if (setup.minimisable) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        // The view draws its own title row there; the frame keeps only its resize edges.
        if (setup.title_bar->transparent) {
            flags |= Qt::FramelessWindowHint;
        }
    }
    // A dialog's owner is the window active now; a child top level of it has no taskbar entry.
    QWidget* owner = setup.kind == WindowKind::ModalDialog ? QApplication::activeWindow() : nullptr;
    auto window = std::make_unique<QWidget>(owner, flags);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (setup.title_bar && setup.title_bar->transparent) {
        new FramelessEdges(*window);
    }
    if (setup.kind == WindowKind::ModalDialog) {
        window->setWindowModality(Qt::WindowModal);
        if (owner != nullptr) {
            QObject::connect(window.get(), &QObject::destroyed, owner,
                             [owner = QPointer<QWidget>(owner)] {
                                 if (owner) {
                                     owner->raise();
                                     owner->activateWindow();
                                 }
                             });
        }
    }
    return window;
}

expected<OpenedWindow, QString> open_secondary_window(
    const WindowSetup& setup, const WindowCreation& creation,
    const std::function<QWidget*(QWidget& window)>& build_view) {
    expected<std::unique_ptr<QWidget>, QString> made = creation(setup);
    if (!made) {
        return unexpected(made.error());
    }
    QWidget* window = made->release();
    if (setup.title_bar && setup.title_bar->title) {
        window->setWindowTitle(*setup.title_bar->title);
    }
    QWidget* view = build_view(*window);
    auto* root = new QVBoxLayout(window);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(view);
    if (setup.minimum_size) {
        window->setMinimumSize(setup.minimum_size->toSize());
    }
    if (setup.display) {
        window->setScreen(setup.display);
    }
    if (setup.bounds) {
        window->setGeometry(setup.bounds->rect.toRect());
    }
    if (setup.show_on_open) {
        if (setup.bounds && setup.bounds->mode == BoundsMode::FullScreen) {
            window->showFullScreen();
        } else {
            window->show();
        }
    }
    if (setup.focus_on_open) {
        window->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
    }
    return OpenedWindow{window, view};
}

namespace {

// Watches one window's close event; it lives as long as the window or its context.
class ReleaseWatch final : public QObject {
  public:
    ReleaseWatch(QWidget* window, QObject* context,
                 std::function<void(const QObject* closed)> released)
        : QObject(window), context_(context), released_(std::move(released)) {}

    // The core's windows are plain widgets that never refuse a close.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && !done_ && context_) {
            done_ = true;
            released_(watched);
        }
        return false;
    }

  private:
    QPointer<QObject> context_;
    std::function<void(const QObject* closed)> released_;
    bool done_ = false;
};

}  // namespace

void on_window_released(QWidget* window, QObject* context,
                        std::function<void(const QObject* closed)> released) {
    window->installEventFilter(new ReleaseWatch(window, context, std::move(released)));
}

WindowSetup full_screen_viewer_setup(const QWidget* main_window) {
    WindowSetup setup;
    setup.display = screen_of(main_window);
    const QRectF restore = main_window ? QRectF(main_window->geometry()) : QRectF();
    setup.bounds = WindowBounds{BoundsMode::FullScreen, restore};
    setup.kind = WindowKind::ModalDialog;
    return setup;
}

void close_user_windows(std::initializer_list<WindowSlot*> slots) {
    std::vector<QWidget*> taken;
    for (WindowSlot* slot : slots) {
        taken.push_back(slot->take());
    }
    for (QWidget* window : taken) {
        close_secondary_window(window);
    }
}

void close_secondary_window(QWidget* window) {
    if (window != nullptr) {
        window->close();
    }
}

void bring_viewer_forward(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->raise();
    window->activateWindow();
}

void close_current_window(QWidget& inside) {
    QMetaObject::invokeMethod(
        inside.window(),
        [window = QPointer<QWidget>(inside.window())] {
            if (window) {
                window->close();
            }
        },
        Qt::QueuedConnection);
}

QWidget* WindowSlot::open_window() const {
    return window_ && window_->isVisible() ? window_.data() : nullptr;
}

QWidget* WindowSlot::take() {
    QWidget* window = window_.data();
    window_.clear();
    return window;
}

bool WindowSlot::released_by(const QObject* closed) const {
    return !window_ || window_.data() == closed;
}

}  // namespace mirvok::window
