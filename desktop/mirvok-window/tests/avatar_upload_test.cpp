// Changing the own and a group's avatar offscreen on the fake worker, with real picture files:
// the crop window on its own (its controls, drag, wheel, cut, cancel and a failed cut), and the
// whole change from the personal settings page's button through the chooser, the load, the crop
// and request 63 to the worker's answer, with every refusal and failure and its text.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <fstream>
#include <mutex>

#include "conversation_fixture.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/avatar/avatar_upload_feature.hpp"
#include "mirvok-window/settings/account_page.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

using components::Button;

QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return image;
}

LoadedAvatarImage loaded_picture(int width, int height) {
    const QImage picture = halves(width, height);
    return LoadedAvatarImage{picture, picture};
}

QByteArray png_of(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return out;
}

// The crop window alone, with its receiving end.
struct CropWindowFixture {
    core::Receiver<QByteArray> receiver;
    QPointer<QWidget> window;
    QPointer<AvatarCrop> view;

    explicit CropWindowFixture(LoadedAvatarImage image, AvatarCropWork work = crop_avatar_image) {
        auto [sender, rx] = core::make_channel<QByteArray>(1);
        receiver = std::move(rx);
        auto opened =
            open_avatar_crop_window(avatar_crop_window_setup(), std::move(image), std::move(sender),
                                    std::move(work), create_secondary_window);
        EXPECT_TRUE(opened);
        if (opened) {
            window = opened->window;
            view = static_cast<AvatarCrop*>(opened->view);
        }
    }
    ~CropWindowFixture() { delete window.data(); }
    Button* button(const char* id) const {
        return view->findChild<Button*>(QString::fromLatin1(id));
    }
    QWidget* frame() const {
        return view->findChild<QWidget*>(QStringLiteral("avatar-crop-frame"));
    }
    // The channel ended without a value (closed, or its sender gone).
    bool closed_without_value() {
        const auto next = receiver.try_receive();
        return !next && next.error() == core::ReceiveError::Ended;
    }
    std::optional<QByteArray> received() {
        auto next = receiver.try_receive();
        return next ? std::optional<QByteArray>(std::move(*next)) : std::nullopt;
    }
};

TEST(AvatarCropWindow, OpensCentredWithItsControls) {
    CropWindowFixture x(loaded_picture(1200, 800));
    ASSERT_TRUE(x.view);
    EXPECT_EQ(x.window->windowTitle(), "裁切头像");
    EXPECT_EQ(x.view->objectName(), "avatar-crop");
    EXPECT_EQ(x.window->minimumSize(), QSize(340, 400));
    EXPECT_EQ(x.window->size(), QSize(590, 620));
    EXPECT_TRUE(x.window->isModal());
    EXPECT_EQ(x.view->geometry_state().center, QPointF(600, 400));
    EXPECT_EQ(x.view->geometry_state().zoom, 1.0F);
    EXPECT_EQ(x.button("avatar-zoom-out")->label(), "\u2212");
    EXPECT_EQ(x.button("avatar-zoom-out")->accessibleName(), "缩小");
    EXPECT_EQ(x.button("avatar-zoom-in")->accessibleName(), "放大");
    EXPECT_EQ(x.button("avatar-crop-cancel")->label(), "取消");
    EXPECT_EQ(x.button("avatar-crop-confirm")->label(), "设为头像");
    EXPECT_EQ(x.button("avatar-crop-confirm")->look(), components::ButtonLook::Emphasised);
    EXPECT_FALSE(x.button("avatar-zoom-out")->isEnabled()) << "at zoom 1";
    EXPECT_TRUE(x.button("avatar-zoom-in")->isEnabled());

    // The frame follows the content size.
    const struct {
        QSize content;
        int side;
    } sizes[] = {{{400, 620}, 360}, {{340, 400}, 232}, {{590, 620}, 440}};
    for (const auto& row : sizes) {
        x.window->resize(row.content);
        EXPECT_TRUE(run_until([&] { return x.view->size() == row.content; }));
        EXPECT_EQ(x.frame()->size(), QSize(row.side, row.side)) << row.content.width();
    }

    // The buttons never leave 1 … 5 and disable at the ends.
    for (int i = 0; i < 12; ++i) {
        x.button("avatar-zoom-in")->click();
    }
    EXPECT_EQ(x.view->geometry_state().zoom, 5.0F);
    EXPECT_FALSE(x.button("avatar-zoom-in")->isEnabled());
    EXPECT_TRUE(x.button("avatar-zoom-out")->isEnabled());
    x.button("avatar-zoom-out")->click();
    EXPECT_FLOAT_EQ(x.view->geometry_state().zoom, 4.0F);
}

TEST(AvatarCropWindow, DragAndWheelMoveThePictureInsideTheCircle) {
    CropWindowFixture x(loaded_picture(1200, 800));
    ASSERT_TRUE(x.view);
    EXPECT_TRUE(run_until([&] { return x.frame()->width() == 440; }));
    QWidget* frame = x.frame();
    // 1 line of wheel over the frame: × e^(32/240).
    QWheelEvent line(QPointF(10, 10), frame->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(frame, &line);
    EXPECT_NEAR(x.view->geometry_state().zoom, 1.1426F, 1e-4F);
    QWheelEvent back(QPointF(10, 10), frame->mapToGlobal(QPointF(10, 10)), QPoint(0, -500),
                     QPoint(0, -600), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(frame, &back);
    EXPECT_EQ(x.view->geometry_state().zoom, 1.0F) << "pixel deltas first, never below 1";

    // Dragging 40 px right at k = 440 / 800 moves the centre 72.7 px left.
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    EXPECT_TRUE(x.view->dragging());
    EXPECT_EQ(frame->cursor().shape(), Qt::ClosedHandCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(240, 200), frame->mapToGlobal(QPointF(240, 200)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &move);
    EXPECT_NEAR(x.view->geometry_state().center.x(), 600 - 40 / (440.0 / 800), 1e-3);
    EXPECT_EQ(x.view->geometry_state().center.y(), 400) << "a 3:2 picture at zoom 1 cannot move up";
    // Far beyond the edge: the circle touches it.
    QMouseEvent far(QEvent::MouseMove, QPointF(90'000, 200),
                    frame->mapToGlobal(QPointF(90'000, 200)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &far);
    EXPECT_DOUBLE_EQ(x.view->geometry_state().center.x(), 400);
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_FALSE(x.view->dragging());
    EXPECT_EQ(frame->cursor().shape(), Qt::OpenHandCursor);

    // A move without the button ends a drag and moves nothing.
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QMouseEvent loose(QEvent::MouseMove, QPointF(100, 200), frame->mapToGlobal(QPointF(100, 200)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &loose);
    EXPECT_FALSE(x.view->dragging());
    EXPECT_DOUBLE_EQ(x.view->geometry_state().center.x(), 400);
}

TEST(AvatarCropWindow, ConfirmSendsTheCutAndCloses) {
    CropWindowFixture x(loaded_picture(1200, 800));
    ASSERT_TRUE(x.view);
    // The left 800 × 800 square: red over its left 600 columns, then blue.
    x.view->drag_move(QPointF(), true);  // no drag: nothing
    x.view->begin_drag(QPointF(0, 0));
    x.view->drag_move(QPointF(10'000, 0), true);
    x.view->end_drag();
    x.button("avatar-crop-confirm")->click();
    std::optional<QByteArray> png;
    ASSERT_TRUE(run_until([&] {
        if (!png) {
            png = x.received();
        }
        return png.has_value();
    }));
    const QImage avatar = QImage::fromData(*png, "PNG");
    EXPECT_EQ(avatar.size(), QSize(512, 512));
    EXPECT_EQ(avatar.pixelColor(100, 256), QColor(255, 0, 0));
    EXPECT_EQ(avatar.pixelColor(500, 256), QColor(0, 0, 255));
    EXPECT_TRUE(run_until([&] { return !x.window; })) << "the window closes after sending";
}

TEST(AvatarCropWindow, EveryCloseIsACancel) {
    const struct {
        const char* name;
        std::function<void(CropWindowFixture&)> close;
    } rows[] = {
        {"取消", [](CropWindowFixture& x) { x.button("avatar-crop-cancel")->click(); }},
        {"Escape", [](CropWindowFixture& x) { QTest::keyClick(x.view.data(), Qt::Key_Escape); }},
        {"the title bar", [](CropWindowFixture& x) { x.window->close(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CropWindowFixture x(loaded_picture(300, 300));
        ASSERT_TRUE(x.view);
        row.close(x);
        EXPECT_TRUE(run_until([&] { return !x.window; }));
        EXPECT_TRUE(x.closed_without_value());
    }
}

TEST(AvatarCropWindow, BusyCutRefusesInputAndAFailureLetsTheUserTryAgain) {
    std::mutex gate;
    gate.lock();
    bool fail = true;
    auto work = [&gate, &fail](const QImage& picture, QPointF center,
                               float side) -> expected<QByteArray, std::string> {
        const std::lock_guard held(gate);
        if (fail) {
            return unexpected(std::string(kAvatarEncodeFailedText));
        }
        return crop_avatar_image(picture, center, side);
    };
    CropWindowFixture x(loaded_picture(1200, 800), work);
    ASSERT_TRUE(x.view);
    x.button("avatar-crop-confirm")->click();
    EXPECT_TRUE(x.view->busy());
    EXPECT_EQ(x.button("avatar-crop-confirm")->label(), "处理中…");
    for (const char* id : {"avatar-crop-confirm", "avatar-zoom-in", "avatar-zoom-out"}) {
        EXPECT_FALSE(x.button(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(x.button("avatar-crop-cancel")->isEnabled());
    const AvatarCropGeometry before = x.view->geometry_state();
    x.view->begin_drag(QPointF(1, 1));
    x.view->wheel_zoom(120);
    x.view->confirm();
    EXPECT_FALSE(x.view->dragging());
    EXPECT_EQ(x.view->geometry_state().zoom, before.zoom);
    gate.unlock();

    ASSERT_TRUE(run_until([&] { return !x.view->busy(); }));
    EXPECT_EQ(x.view->error(), std::optional<std::string>("无法生成头像图片"));
    auto* error = x.view->findChild<components::TextBlock*>(QStringLiteral("avatar-crop-error"));
    EXPECT_EQ(error->text(), "无法生成头像图片");
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(x.window);
    const auto nothing_yet = x.receiver.try_receive();
    ASSERT_FALSE(nothing_yet);
    EXPECT_EQ(nothing_yet.error(), core::ReceiveError::Empty) << "the window still waits";

    fail = false;
    x.button("avatar-crop-confirm")->click();
    EXPECT_FALSE(x.view->error()) << "a new confirmation clears the text";
    std::optional<QByteArray> png;
    ASSERT_TRUE(run_until([&] { return (png = png ? png : x.received()).has_value(); }));
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(512, 512));

    // Cancelled while a cut runs: the late cut is dropped.
    gate.lock();
    CropWindowFixture late(loaded_picture(400, 400), work);
    late.button("avatar-crop-confirm")->click();
    late.button("avatar-crop-cancel")->click();
    EXPECT_TRUE(run_until([&] { return !late.window; }));
    gate.unlock();
    EXPECT_TRUE(late.closed_without_value());
    QThreadPool::globalInstance()->waitForDone();
    run_briefly();
    EXPECT_TRUE(late.closed_without_value());
}

// The signed-in window with the personal settings page open and a chooser answering `path`.
struct UploadFixture : ConversationFixture {
    mirvok::testing::TempDir dir;
    AvatarUploadFeature& upload = chat.features().avatar_upload;
    QPointer<QWidget> page;
    std::filesystem::path answer;
    bool answer_fails = false;
    int prompts = 0;
    QString prompt_title;
    const ConversationKey own{kMe, kPersonConversation};

    UploadFixture() {
        chat.session.own_name = "老王";
        upload.image_prompt = [this](const QString& title, FilePromptReply reply) {
            ++prompts;
            prompt_title = title;
            if (answer_fails) {
                reply(FilePromptFailed{});
            } else if (answer.empty()) {
                reply(std::vector<std::filesystem::path>{});
            } else {
                reply(std::vector<std::filesystem::path>{answer});
            }
        };
        UtilityWindowsFeature& utility = chat.features().utility_windows;
        const UtilityWindowKind kind = utility_kind(UtilityKind::PersonalSettings);
        utility.open_utility_window(kind);
        run_until([&] { return utility.utility_window(kind) != nullptr; });
        page = utility.utility_window(kind);
        sync();
        f.worker().clear();
    }
    ~UploadFixture() {
        if (upload.crop_window() != nullptr) {
            delete upload.crop_window();
        }
    }
    void sync() {
        chat.request_render();
        run_briefly();
    }
    std::filesystem::path file(const char* name, const QByteArray& bytes) {
        const auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        return path;
    }
    Button* own_button() const {
        return page ? page->findChild<Button*>(QStringLiteral("upload-own-avatar")) : nullptr;
    }
    AvatarCrop* crop() const {
        QWidget* window = upload.crop_window();
        return window ? window->findChild<AvatarCrop*>() : nullptr;
    }
    Button* crop_button(const char* id) const {
        return crop()->findChild<Button*>(QString::fromLatin1(id));
    }
    std::vector<const WorkerRequest::UploadCroppedAvatar*> uploads() {
        return f.worker().requests<WorkerRequest::UploadCroppedAvatar>();
    }
    AvatarView* button_avatar() const {
        Button* button = own_button();
        auto* found = button
                          ? button->findChild<QWidget*>(QStringLiteral("upload-own-avatar-picture"))
                          : nullptr;
        return static_cast<AvatarView*>(found);
    }
    std::string shown_error() const {
        auto* text = page->findChild<components::TextBlock*>(QStringLiteral("own-avatar-error"));
        return text ? text->text().toStdString() : "";
    }
    // A click on the button, up to the open crop window.
    bool open_crop(const ConversationKey& key, bool own_avatar) {
        upload.choose_avatar_image(key, own_avatar);
        return run_until([&] { return crop() != nullptr; });
    }
    bool idle(const ConversationKey& key) const {
        return !upload.busy.contains(key) && !upload.is_uploading(key) &&
               upload.error_text(key) == nullptr;
    }
};

TEST(AvatarUpload, ChooseCropUploadAndTheNewAvatarShows) {
    UploadFixture x;
    ASSERT_NE(x.own_button(), nullptr);
    EXPECT_EQ(x.own_button()->toolTip(), "更换头像");
    EXPECT_EQ(x.own_button()->size(), QSize(42, 42));
    EXPECT_NE(x.button_avatar(), nullptr);
    x.answer = x.file("portrait.png", png_of(halves(300, 200)));

    x.own_button()->click();
    EXPECT_EQ(x.prompts, 1);
    EXPECT_EQ(x.prompt_title, "选择 PNG 或 JPEG 头像");
    EXPECT_TRUE(x.upload.busy.contains(x.own));
    x.sync();
    ASSERT_NE(x.own_button(), nullptr);
    EXPECT_EQ(x.own_button()->toolTip(), "头像上传中…");
    EXPECT_FALSE(x.own_button()->isEnabled());
    EXPECT_EQ(x.button_avatar(), nullptr) << "empty while busy";
    x.own_button()->click();
    EXPECT_EQ(x.prompts, 1) << "a busy key opens no second chooser";

    ASSERT_TRUE(run_until([&] { return x.crop() != nullptr; }));
    EXPECT_EQ(x.crop()->geometry_state().width, 1200);
    EXPECT_EQ(x.crop()->geometry_state().height, 800);
    x.crop_button("avatar-crop-confirm")->click();
    ASSERT_TRUE(run_until([&] { return !x.uploads().empty(); }));
    ASSERT_EQ(x.uploads().size(), 1U);
    EXPECT_EQ(x.uploads()[0]->target, x.own);
    const Bytes& sent = x.uploads()[0]->png;
    const QImage avatar = QImage::fromData(sent.data(), static_cast<int>(sent.size()), "PNG");
    EXPECT_EQ(avatar.size(), QSize(512, 512));
    EXPECT_TRUE(x.upload.busy.contains(x.own));
    EXPECT_TRUE(x.upload.is_uploading(x.own));
    EXPECT_TRUE(run_until([&] { return x.upload.crop_window() == nullptr; }));
    x.sync();
    EXPECT_EQ(x.own_button()->toolTip(), "头像上传中…");
    EXPECT_FALSE(x.own_button()->isEnabled());

    x.f.apply(std::make_unique<WorkerEvent::AvatarUpdated>(
        x.own, core::AvatarImage{"8", Bytes(sent.begin(), sent.end())}));
    EXPECT_TRUE(x.idle(x.own));
    const auto cached = x.chat.avatars().find(x.own);
    ASSERT_NE(cached, x.chat.avatars().end());
    EXPECT_EQ(cached->second.version, "8");
    EXPECT_EQ(cached->second.picture.size(), QSize(512, 512));
    x.sync();
    EXPECT_TRUE(x.own_button()->isEnabled());
    EXPECT_EQ(x.own_button()->toolTip(), "更换头像");
    AvatarView* shown = x.button_avatar();
    ASSERT_NE(shown, nullptr);
    x.own_button()->grab();
    EXPECT_TRUE(shown->drew_picture());
}

TEST(AvatarUpload, EndsWithoutAnUploadAndTheirTexts) {
    const struct {
        const char* name;
        std::function<void(UploadFixture&)> act;
        std::optional<std::string> error;
    } rows[] = {
        {"chooser cancelled", [](UploadFixture& x) { x.upload.choose_avatar_image(x.own, true); },
         std::nullopt},
        {"chooser failed",
         [](UploadFixture& x) {
             x.answer_fails = true;
             x.upload.choose_avatar_image(x.own, true);
         },
         std::nullopt},
        {"not a PNG or JPEG",
         [](UploadFixture& x) {
             x.answer = x.file("a.png", QByteArray("just text"));
             x.upload.choose_avatar_image(x.own, true);
         },
         "请选择 PNG 或 JPEG 图片"},
        {"missing file",
         [](UploadFixture& x) {
             x.answer = x.dir.path() / "gone.png";
             x.upload.choose_avatar_image(x.own, true);
         },
         "无法打开图片"},
        {"window refused",
         [](UploadFixture& x) {
             x.answer = x.file("a.png", png_of(halves(40, 40)));
             x.upload.creation =
                 [](const WindowSetup&) -> expected<std::unique_ptr<QWidget>, QString> {
                 return unexpected(QString("no"));
             };
             x.upload.choose_avatar_image(x.own, true);
         },
         "无法打开头像裁切窗口"},
        {"取消",
         [](UploadFixture& x) {
             x.answer = x.file("a.png", png_of(halves(40, 40)));
             ASSERT_TRUE(x.open_crop(x.own, true));
             x.crop_button("avatar-crop-cancel")->click();
         },
         std::nullopt},
        {"Escape",
         [](UploadFixture& x) {
             x.answer = x.file("a.png", png_of(halves(40, 40)));
             ASSERT_TRUE(x.open_crop(x.own, true));
             QTest::keyClick(x.crop(), Qt::Key_Escape);
         },
         std::nullopt},
        {"closed",
         [](UploadFixture& x) {
             x.answer = x.file("a.png", png_of(halves(40, 40)));
             ASSERT_TRUE(x.open_crop(x.own, true));
             x.upload.crop_window()->close();
         },
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UploadFixture x;
        row.act(x);
        ASSERT_TRUE(run_until([&] { return !x.upload.busy.contains(x.own); }));
        EXPECT_FALSE(x.upload.is_uploading(x.own));
        if (row.error) {
            ASSERT_NE(x.upload.error_text(x.own), nullptr);
            EXPECT_EQ(*x.upload.error_text(x.own), *row.error);
        } else {
            EXPECT_EQ(x.upload.error_text(x.own), nullptr);
        }
        x.sync();
        EXPECT_EQ(x.shown_error(), row.error.value_or(""));
        EXPECT_TRUE(x.own_button()->isEnabled());
        EXPECT_TRUE(x.uploads().empty());
        EXPECT_EQ(x.prompts, 1);
    }
}

TEST(AvatarUpload, RefusedPostAndTheWorkersAnswers) {
    UploadFixture x;
    x.answer = x.file("a.png", png_of(halves(40, 40)));
    x.refuse({K::UploadCroppedAvatar});
    ASSERT_TRUE(x.open_crop(x.own, true));
    x.crop_button("avatar-crop-confirm")->click();
    ASSERT_TRUE(run_until([&] { return !x.upload.busy.contains(x.own); }));
    EXPECT_EQ(x.chat.session.status_text, "后台任务繁忙，请稍后重试");
    EXPECT_TRUE(x.idle(x.own)) << "a refusal stores no text and keeps the key in neither set";

    // Accepted, then answered with and without a text; a new click clears the old text.
    x.refuse({});
    const struct {
        std::optional<std::string> text;
        std::string stored;
    } answers[] = {{"头像文件过大", "头像文件过大"}, {std::nullopt, "无法更新头像，请重试"}};
    for (const auto& answer : answers) {
        ASSERT_TRUE(x.open_crop(x.own, true));
        x.crop_button("avatar-crop-confirm")->click();
        ASSERT_TRUE(run_until([&] { return x.upload.is_uploading(x.own); }));
        EXPECT_TRUE(run_until([&] { return x.upload.crop_window() == nullptr; }));
        x.f.apply(std::make_unique<WorkerEvent::AvatarMissing>(x.own, answer.text));
        EXPECT_FALSE(x.upload.busy.contains(x.own));
        EXPECT_FALSE(x.upload.is_uploading(x.own));
        ASSERT_NE(x.upload.error_text(x.own), nullptr);
        EXPECT_EQ(*x.upload.error_text(x.own), answer.stored);
        x.sync();
        EXPECT_EQ(x.shown_error(), answer.stored);
    }
    x.upload.choose_avatar_image(x.own, true);
    EXPECT_EQ(x.upload.error_text(x.own), nullptr);
    ASSERT_TRUE(run_until([&] { return x.crop() != nullptr; }));
    EXPECT_EQ(x.uploads().size(), 3U) << "the refused post and the two accepted ones";
}

TEST(AvatarUpload, GroupAvatarOnlyForTheOwnerOfTheOpenGroup) {
    UploadFixture x;
    x.answer = x.file("a.png", png_of(halves(40, 40)));
    x.chat.session.open_conversation = kGroup;
    x.chat.session.group_states[kGroup].role = core::kGroupRoleAdministrator;

    // An administrator: nothing opens, nothing is posted, no text.
    x.upload.choose_avatar_image(kGroup, false);
    ASSERT_TRUE(run_until([&] { return !x.upload.busy.contains(kGroup); }));
    EXPECT_EQ(x.upload.crop_window(), nullptr);
    EXPECT_TRUE(x.idle(kGroup));

    // The owner gets the window; another conversation opened meanwhile: the crop posts nothing.
    x.chat.session.group_states[kGroup].role = core::kGroupRoleOwner;
    ASSERT_TRUE(x.open_crop(kGroup, false));
    x.chat.session.open_conversation = kPeer;
    x.crop_button("avatar-crop-confirm")->click();
    ASSERT_TRUE(run_until([&] { return !x.upload.busy.contains(kGroup); }));
    EXPECT_TRUE(x.idle(kGroup));
    EXPECT_TRUE(x.uploads().empty());

    // The open group as its owner: posted for the group key; its button reads "上传中…".
    x.chat.session.open_conversation = kGroup;
    ASSERT_TRUE(x.open_crop(kGroup, false));
    x.crop_button("avatar-crop-confirm")->click();
    ASSERT_TRUE(run_until([&] { return x.upload.is_uploading(kGroup); }));
    ASSERT_EQ(x.uploads().size(), 1U);
    EXPECT_EQ(x.uploads()[0]->target, kGroup);
    QWidget host;
    Button* button = avatar_upload_button(x.upload, kGroup, "", &host);
    EXPECT_EQ(button->objectName(), "upload-group-avatar");
    EXPECT_EQ(button->label(), "上传中…");
    EXPECT_FALSE(button->isEnabled());
    // Leaving the group ends everything for it.
    x.upload.busy.insert(kGroup);
    x.f.apply(std::make_unique<WorkerEvent::GroupLeft>(kGroup, std::nullopt, 0, 0));
    EXPECT_TRUE(x.idle(kGroup));
    Button* idle_button = avatar_upload_button(x.upload, kGroup, "", &host);
    EXPECT_EQ(idle_button->label(), "更换群头像");
    EXPECT_TRUE(idle_button->isEnabled());
}

TEST(AvatarUpload, AnotherAccountChangesNothing) {
    UploadFixture x;
    x.answer = x.file("a.png", png_of(halves(40, 40)));
    ASSERT_TRUE(x.open_crop(x.own, true));
    x.chat.session.own_user_id = "someone-else";
    x.crop_button("avatar-crop-confirm")->click();
    EXPECT_TRUE(run_until([&] { return x.upload.crop_window() == nullptr; }));
    run_briefly();
    EXPECT_TRUE(x.uploads().empty());
    EXPECT_TRUE(x.upload.busy.contains(x.own)) << "not even the busy mark is touched";
}

TEST(AvatarUpload, ARotatedJpegReachesTheCropUpright) {
    mirvok::testing::TempDir dir;
    const auto path = dir.path() / "camera.jpg";
    QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(halves(400, 200)));
    const auto loaded = load_avatar_image(path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->picture.size(), QSize(600, 1200));
    // Turned a quarter clockwise: the red left half is on top now.
    EXPECT_GT(qRed(loaded->picture.pixel(300, 200)), 200);
    EXPECT_GT(qBlue(loaded->picture.pixel(300, 1000)), 200);
}

}  // namespace
}  // namespace mirvok::window::test
