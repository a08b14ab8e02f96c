/*
 * Answers the private scheme from memory and builds the profile, page, view and script bridge that
 * a player runs on. The constructor starts loading as its last step, because the first request
 * needs the installed handler and the page's scripts need `window.ipc`. Each request then reaches
 * `requestStarted`, which gets a plan from `plan_private_media_response`, shows its status to the
 * observer and replies with a device or a failure. Page messages go the other way, through
 * `window.ipc` and the web channel to the message handler.
 */
#include "mirvok-window/playback/web_player.hpp"

#include <unistd.h>

#include <filesystem>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include "mirvok-window/playback/page_bridge.hpp"

namespace mirvok::window {

namespace {

// `window.ipc.postMessage` in the page's main world before its own scripts run: the web channel's
// client, and a queue for what the page posts before the channel is up.
constexpr char kIpcShim[] = R"js(
(() => {
  const waiting = [];
  let bridge = null;
  window.ipc = Object.freeze({
    postMessage(text) {
      if (bridge) {
        bridge.postMessage(String(text));
      } else {
        waiting.push(String(text));
      }
    },
  });
  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.ipc;
    for (const text of waiting.splice(0)) {
      bridge.postMessage(text);
    }
  });
})();
)js";

// The channel client has to stand before the shim, which calls `QWebChannel` as soon as it runs.
QString ipc_script_source() {
    QFile channel_client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channel_client.open(QIODevice::ReadOnly)) {
        source = QString::fromUtf8(channel_client.readAll());
    }
    return source + QString::fromUtf8(kIpcShim);
}

// The content's bytes as a device without a copy; it keeps them alive while Qt reads it on its
// own thread.
class SharedBytesDevice final : public QBuffer {
  public:
    // `fromRawData` only points at the bytes, so `bytes_` must live as long as the buffer. The
    // data is set before `open` because QBuffer takes no new data while open. Null bytes leave an
    // empty device that can still be read.
    explicit SharedBytesDevice(MediaBytes bytes) : bytes_(std::move(bytes)) {
        if (bytes_) {
            setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes_->data()),
                                            static_cast<qsizetype>(bytes_->size())));
        }
        open(QIODevice::ReadOnly);
    }

  private:
    MediaBytes bytes_;
};

class PlayerPage final : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    // The frame flag and the navigation type are ignored, so a subframe is held to the same URL
    // check as the main frame. The URL is compared in its fully encoded form, the same form that
    // `requestStarted` puts into its request.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return is_private_media_page_url(url.toString(QUrl::FullyEncoded).toStdString());
    }
    // Returning null makes Qt drop the request for a new window.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// Names are compared exactly, case included; the first match wins, and a missing header gives an
// empty string.
std::string header_value(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// The `error_code` overload makes a missing path return false instead of throwing. A folder can
// carry the execute bit too, hence the test for a regular file.
bool is_executable_file(const QString& path) {
    std::error_code error;
    const std::filesystem::path file = path.toStdString();
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

class PrivateMediaHandler final : public QWebEngineUrlSchemeHandler {
  public:
    PrivateMediaHandler(std::string page, std::optional<MediaContent> content, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent),
          page_(std::move(page)),
          content_(std::move(content)) {}

    void set_observer(WebPlayer::RequestObserver observer) { observer_ = std::move(observer); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        PrivateMediaRequest request{job->requestMethod().toStdString(),
                                    job->requestUrl().toString(QUrl::FullyEncoded).toStdString(),
                                    {}};
        const auto headers = job->requestHeaders();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            request.headers.emplace_back(it.key().toStdString(), it.value().toStdString());
        }
        const auto plan = plan_private_media_response(request, page_, content_);
        // The observer runs before the job is answered, so it sees failed requests as well as
        // served ones.
        if (observer_) {
            observer_(request, plan.status);
        }
        // Qt 6.4 sends neither a status nor headers of ours: it answers 200, or 206 for a range it
        // cuts from the device itself, and turns our failures into statuses of its own.
        switch (plan.status) {
            case 404:
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            case 405:
                job->fail(QWebEngineUrlRequestJob::RequestDenied);
                return;
            case 416:
                job->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            // 200 and 206 are handled alike: the device holds the whole body, and Qt cuts the
            // range out of it.
            default:
                break;
        }
        QBuffer* device = nullptr;
        if (plan.body == PrivateMediaBody::Page) {
            device = new QBuffer;
            // This constructor copies the page text, so the device doesn't depend on `page_` while
            // it is being read.
            device->setData(QByteArray(page_.data(), static_cast<qsizetype>(page_.size())));
            device->open(QIODevice::ReadOnly);
        } else if (plan.body == PrivateMediaBody::Content) {
            // The dereference relies on the plan choosing Content only when `content_` is set; the
            // plan was made from this same optional.
            device = new SharedBytesDevice(content_->bytes);
        } else {
            device = new QBuffer;
            device->open(QIODevice::ReadOnly);
        }
        // The device has no parent, so this connection is what frees it. It must outlive the
        // reply, as Qt reads from it until the job is done.
        QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
        job->reply(QByteArray::fromStdString(header_value(plan.headers, "Content-Type")), device);
    }

  private:
    std::string page_;
    std::optional<MediaContent> content_;
    WebPlayer::RequestObserver observer_;
};

void prepare_web_players() {
    QWebEngineUrlScheme scheme(
        QByteArray(kPrivateMediaScheme.data(), static_cast<qsizetype>(kPrivateMediaScheme.size())));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not LocalScheme: Qt WebEngine 6.4 lets a page of a local scheme show media of its own
    // scheme only when local content may read file URLs, which stays off.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}

std::optional<std::string> web_engine_process_problem() {
    const QString name = QStringLiteral("QtWebEngineProcess");
    // A path set in the environment decides alone: if it names no executable file, the two folders
    // below aren't tried.
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH")) {
        const QString path = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
        if (is_executable_file(path)) {
            return std::nullopt;
        }
        return "找不到 " + path.toStdString();
    }
    const QString installed = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + '/' + name;
    const QString beside = QCoreApplication::applicationDirPath() + '/' + name;
    // Either place is enough, but the failure text names just the installed path.
    if (is_executable_file(installed) || is_executable_file(beside)) {
        return std::nullopt;
    }
    return "找不到 " + installed.toStdString();
}

WebPlayer::WebPlayer(MediaPage page, MessageHandler on_message, QWidget* parent)
    : profile_(std::make_unique<QWebEngineProfile>()) {
    // The profile is the handler's parent and frees it, so `handler_` stays a plain pointer, valid
    // as long as `profile_`.
    handler_ =
        new PrivateMediaHandler(std::move(page.page), std::move(page.content), profile_.get());
    profile_->installUrlSchemeHandler(
        QByteArray(kPrivateMediaScheme.data(), static_cast<qsizetype>(kPrivateMediaScheme.size())),
        handler_);
    page_ = std::make_unique<PlayerPage>(profile_.get());
    auto* settings = page_->settings();
    // Lets the page start its sound or video without a click, which a player that starts by itself
    // needs.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

    // Ownership runs down from the page: it owns the channel, and the channel owns the bridge, so
    // the message handler goes when the page goes.
    auto* channel = new QWebChannel(page_.get());
    channel->registerObject(QStringLiteral("ipc"), new PageBridge(std::move(on_message), channel));
    page_->setWebChannel(channel, QWebEngineScript::MainWorld);
    QWebEngineScript ipc;
    // The script must run in the same world as the channel, or it would not find
    // `qt.webChannelTransport`. Creation time puts `window.ipc` in place before the page's own
    // scripts, and subframes don't get it.
    ipc.setName(QStringLiteral("mirvok-ipc"));
    ipc.setInjectionPoint(QWebEngineScript::DocumentCreation);
    ipc.setWorldId(QWebEngineScript::MainWorld);
    ipc.setRunsOnSubFrames(false);
    ipc.setSourceCode(ipc_script_source());
    page_->scripts().insert(ipc);

    view_ = new QWebEngineView(parent);
    view_->setPage(page_.get());
    page_->load(QUrl(QString::fromUtf8(kPrivateMediaStartUrl.data(),
                                       static_cast<qsizetype>(kPrivateMediaStartUrl.size()))));
}

// `view_` is null if the parent has already destroyed the view, and deleting null does nothing.
// `profile_` is a member and so goes after this body, which keeps the profile alive until its page
// is gone.
WebPlayer::~WebPlayer() {
    page_.reset();
    delete view_.data();
}

void WebPlayer::set_request_observer(RequestObserver observer) {
    handler_->set_observer(std::move(observer));
}

}  // namespace mirvok::window
