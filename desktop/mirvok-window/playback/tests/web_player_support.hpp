// What the web player tests share: the home folder their main gave the run, a wait that keeps the
// UI thread's events flowing, page scripts answered synchronously, and voice clips.
#pragma once

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "mirvok-window/playback/media_page.hpp"
#include "mirvok-window/playback/tests/wav_clips.hpp"
#include "testing/wait_until.hpp"

namespace mirvok::window::test {

using namespace std::chrono_literals;

// The home of this run, made by the test main before the application.
const std::filesystem::path& web_test_home();

// A loaded machine may take long to start Chromium's processes.
inline constexpr std::chrono::milliseconds kWebDeadline = 60s;

template <class Condition>
bool pump_until(Condition condition, std::chrono::milliseconds deadline = kWebDeadline) {
    return mirvok::testing::wait_until(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        },
        deadline, 1ms);
}

// The value of `script` in the page's main world, or none when it gave none in time.
inline std::optional<QVariant> page_value(QWebEnginePage& page, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, QWebEngineScript::MainWorld,
                       [result](const QVariant& value) { *result = value; });
    if (!pump_until([&] { return result->has_value(); })) {
        return std::nullopt;
    }
    return *result;
}

// An animation of one red square, 64 × 64, for the sticker pages.
inline constexpr std::string_view kLottieAnimation =
    R"({"v":"5.7.4","fr":30,"ip":0,"op":60,"w":64,"h":64,"layers":[{"ddd":0,"ind":1,"ty":4,)"
    R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[32,32,0]},)"
    R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ip":0,"op":60,"st":0,)"
    R"("shapes":[{"ty":"rc","s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)"
    R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})";

// `seconds` of a 440 Hz tone, 8 kHz mono 16-bit.
inline ByteVector tone_wav(double seconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 8000));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 440 * i / 8000.0));
    }
    return mono_wav(samples);
}

inline MediaPage voice_page(ByteVector clip) {
    return *prepare_media_page(kVoiceContentType,
                               std::make_shared<const ByteVector>(std::move(clip)), {});
}

}  // namespace mirvok::window::test
