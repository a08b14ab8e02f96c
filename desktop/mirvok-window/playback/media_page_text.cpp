/*
 * Builds the HTML pages a player loads by joining fixed text with a few inserted values. The voice
 * and video pages come from one builder and fetch their media from "/content", while the animation
 * page carries the player and its data inline. The voice and video scripts report to the host as
 * short texts through window.ipc.postMessage, so those texts and window.setVoicePaused are a
 * contract with the host. Inserted values are not escaped here, so callers must pass text that is
 * already valid script.
 */
#include "mirvok-window/playback/media_page_text.hpp"

#include <charconv>
#include <system_error>

namespace mirvok::window {

namespace {

// Shared by the voice, video and animation pages. The last rule hides the status line until a
// script writes a message into it.
constexpr std::string_view kStylesheet =
    "* { box-sizing: border-box; }\n"
    "body { color-scheme: dark; background: #111922; color: #e8eef4; font: 14px 'Segoe UI', "
    "'Microsoft YaHei UI', sans-serif; display: grid; place-items: center; min-height: 100vh; "
    "margin: 0; padding: 20px; }\n"
    "main { width: min(100%, 960px); display: grid; justify-items: center; gap: 12px; "
    "text-align: center; padding: 12px; border: 1px solid #3d5065; border-radius: 12px; "
    "background: #1a2332; }\n"
    "main.video-player { width: 100%; padding: 0; border: 0; background: transparent; }\n"
    "video { display: block; width: min(100%, 1040px); height: calc(100vh - 40px); "
    "object-fit: contain; border-radius: 8px; background: #080d13; }\n"
    "audio { width: min(100%, 480px); margin: 12px 0; }\n"
    "#animation { width: min(70vw, 520px); height: min(64vh, 520px); margin-inline: auto; }\n"
    "#play { background: #6ba8e5; color: #101c29; border: 0; border-radius: 8px; "
    "min-height: 36px; padding: 0 16px; cursor: pointer; font: inherit; }\n"
    "#play:focus-visible { outline: 2px solid white; outline-offset: 4px; }\n"
    "[role=status] { margin: 0; max-width: 100%; color: #bdcbd9; }\n"
    "[role=status]:empty { display: none; }\n";

// The policy refuses everything but inline style and script and media from the page's own origin,
// so a script or style added to these pages must be inline. The text stops inside the head, where
// media_page adds the stylesheet and closes it.
constexpr std::string_view kMediaHead =
    "<!doctype html>\n"
    "<html lang=\"zh-CN\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; media-src 'self'; "
    "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
    "<title>MIRVOK 媒体播放器</title>\n";

// Needs the player constant that media_page declares just before it. Each resume starts a
// 20-second timer that reports an error unless "playing" arrives first, and a pause clears it. A
// play() cut short by a pause rejects with AbortError, which is no failure and is not sent.
// Progress goes out only when the step changes: at 3.7 of 10 seconds, floor(20 × 3.7 / 10) is 7,
// so "progress:7" is sent. The last line starts playback, as the audio element has no autoplay.
constexpr std::string_view kVoiceScript =
    "const send = (text) => window.ipc.postMessage(text);\n"
    "let startup = null;\n"
    "let wantsPlayback = false;\n"
    "let lastStep = 0;\n"
    "player.addEventListener('playing', () => { clearTimeout(startup); startup = null; });\n"
    "player.addEventListener('playing', () => send('started'), { once: true });\n"
    "player.addEventListener('ended', () => send('ended'), { once: true });\n"
    "player.addEventListener('error', () => send('error'), { once: true });\n"
    "const start = () => {\n"
    "  if (!wantsPlayback) return;\n"
    "  player.play().catch((error) => {\n"
    "    if (wantsPlayback && error.name !== 'AbortError') send('error');\n"
    "  });\n"
    "};\n"
    "player.addEventListener('timeupdate', () => {\n"
    "  const duration = player.duration;\n"
    "  if (!Number.isFinite(duration) || duration <= 0) return;\n"
    "  const step = Math.min(20, Math.floor(20 * player.currentTime / duration));\n"
    "  if (step !== lastStep) {\n"
    "    lastStep = step;\n"
    "    send('progress:' + step);\n"
    "  }\n"
    "});\n"
    "window.setVoicePaused = (paused) => {\n"
    "  wantsPlayback = !paused;\n"
    "  clearTimeout(startup);\n"
    "  startup = null;\n"
    "  if (paused) {\n"
    "    player.pause();\n"
    "  } else {\n"
    "    startup = setTimeout(() => send('error'), 20000);\n"
    "    start();\n"
    "  }\n"
    "};\n"
    "window.setVoicePaused(false);\n";

// Positions are whole milliseconds, rounded down: 12.3456 seconds is sent as 12345. A finished
// video reports 0, the start, instead of its end. Escape sends the position before the close
// message, so the position is not lost with the page.
constexpr std::string_view kVideoScript =
    "const reportPosition = () => {\n"
    "  const time = player.ended ? 0 : player.currentTime;\n"
    "  if (Number.isFinite(time) && time >= 0) {\n"
    "    window.ipc.postMessage('position-ms:' + Math.floor(time * 1000));\n"
    "  }\n"
    "};\n"
    "for (const name of ['timeupdate', 'seeked', 'pause', 'ended']) {\n"
    "  player.addEventListener(name, reportPosition);\n"
    "}\n"
    "player.addEventListener('error', () => {\n"
    "  document.getElementById('status').textContent = '此媒体无法播放。你可以另存原文件。';\n"
    "});\n"
    "document.addEventListener('keydown', (event) => {\n"
    "  if (event.key === 'Escape') {\n"
    "    reportPosition();\n"
    "    window.ipc.postMessage('close-video');\n"
    "  }\n"
    "});\n";

std::string media_page(bool video, std::optional<std::string_view> start) {
    std::string page{kMediaHead};
    page += "<style>\n";
    page += kStylesheet;
    page += "</style>\n</head>\n<body>\n";
    page += video ? "<main class=\"video-player\">\n" : "<main class=\"\">\n";
    page += video ? "<video" : "<audio";
    page += " id=\"player\" controls";
    // With a start, the script below plays after seeking; autoplay could begin at zero first.
    if (video && !start) {
        page += " autoplay";
    }
    page += " preload=\"auto\" src=\"/content\" aria-label=\"媒体播放器\">";
    page += video ? "</video>\n" : "</audio>\n";
    page += "<p id=\"status\" role=\"status\"></p>\n</main>\n<script>\n";
    page += "const player = document.getElementById('player');\n";
    if (!video) {
        page += kVoiceScript;
    } else {
        page += kVideoScript;
        if (start) {
            // The duration is unknown until the metadata has loaded. A start at or past the end is
            // ignored and the video plays from the beginning.
            page += "player.addEventListener('loadedmetadata', () => {\n  const start = ";
            page += *start;
            page +=
                ";\n"
                "  if (Number.isFinite(player.duration) && start < player.duration) {\n"
                "    player.currentTime = start;\n"
                "  }\n"
                "  player.play().catch(() => {});\n"
                "}, { once: true });\n";
        }
    }
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace

// Fixed notation gives a plain script number with no exponent: 90 seconds and 500,000,000
// nanoseconds give "90.5".
std::string start_position_text(std::uint64_t seconds, std::uint32_t nanoseconds) {
    const double value = static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
    // Fixed notation of a double needs at most 309 integer digits and the shortest fraction.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return result.ec == std::errc{} ? std::string(text, result.ptr) : std::string{"0"};
}

std::string audio_page_text() {
    return media_page(false, std::nullopt);
}

std::string video_page_text(std::optional<std::string_view> start) {
    return media_page(true, start);
}

// The player and the animation sit in separate script elements, so if the player fails to run, the
// second still does, and its try block turns the missing lottie into the failure text.
std::string animation_page_text(std::string_view player_script, std::string_view animation_json) {
    // The img-src data: entry lets pictures embedded in the animation show, while those it would
    // have to fetch are refused.
    std::string page =
        "<!doctype html>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n"
        "<title>MIRVOK · Lottie 动画</title>\n"
        "<style>\n";
    page += kStylesheet;
    page +=
        "</style>\n"
        "<main>\n"
        "<div id=\"animation\" aria-label=\"Lottie 动画\"></div>\n"
        "<button id=\"play\" type=\"button\">暂停</button>\n"
        "<p id=\"error\" role=\"status\"></p>\n"
        "</main>\n"
        "<script>\n";
    page += player_script;
    page +=
        "\n</script>\n"
        "<script>\n"
        "try {\n"
        "  const animation = lottie.loadAnimation({\n"
        "    container: document.getElementById('animation'),\n"
        "    renderer: 'svg',\n"
        "    loop: true,\n"
        "    autoplay: true,\n"
        "    animationData: ";
    // A "</script>" in here would end the element early, so the JSON must come with its angle
    // brackets escaped, as checked_lottie_json returns it.
    page += animation_json;
    page +=
        ",\n"
        "  });\n"
        "  const play = document.getElementById('play');\n"
        "  play.addEventListener('click', () => {\n"
        "    if (animation.isPaused) {\n"
        "      animation.play();\n"
        "      play.textContent = '暂停';\n"
        "    } else {\n"
        "      animation.pause();\n"
        "      play.textContent = '播放';\n"
        "    }\n"
        "  });\n"
        "  animation.addEventListener('data_failed', () => {\n"
        "    document.getElementById('error').textContent = '无法播放此动画';\n"
        "  });\n"
        "} catch (error) {\n"
        "  document.getElementById('error').textContent = '无法播放此动画';\n"
        "}\n"
        "</script>\n";
    return page;
}

}  // namespace mirvok::window
