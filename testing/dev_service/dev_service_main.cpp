// mirvok-dev-service: the development service on loopback until Ctrl-C or SIGTERM.
//
//   mirvok-dev-service [--state DIR] [--port P] [--load-accounts N] [--announce-avatar UID]
//                      [--installer FILE] [--reset]
//
// The REST service listens on 127.0.0.1:P and the real-time one on P + 1. Without --port the
// REST service takes the port it had the last time on this state folder (DIR/port), so the
// programs' saved sessions still name its line, or a free one when that is taken; the real-time
// one a free port. The first start picks its REST port outside the kernel's automatic ports, so
// that no connection takes it while the service is stopped.
// Keeps its certificate under DIR/tls and its world in DIR/world.db, which lasts across starts
// (--reset starts it afresh), and, once listening, writes DIR/service.json (the line, catalogue
// and real-time addresses, the CA file and its own process id) for the programs that use it; the
// file is removed again at the end. It also serves a second signed catalogue and one with a broken
// signature (both named in service.json), and QR sign-in tickets that scripts/dev-qr.sh scans
// and confirms through the control routes under /dev/qr/. With --announce-avatar, UID's avatar
// changes once its first picture has been served, and every other connected account is told with a
// "userAvatarUpdate" command. With --installer, the update check offers FILE as version 2.0.1
// (installable from the test line; its storage origin listens on P + 2).
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "testing/dev_service/dev_service.hpp"
#include "testing/dev_settings.hpp"
#include "testing/lasting_port.hpp"

namespace {

namespace fs = std::filesystem;

int usage() {
    std::fputs(
        "usage: mirvok-dev-service [--state DIR] [--port P] [--load-accounts N] "
        "[--announce-avatar UID] [--hold-uploads FILE] [--hold-voices FILE] "
        "[--drop-packet-reply FILE] [--installer FILE] [--hold-bot-callbacks FILE] "
        "[--hold-avatars FILE] [--reset]\n",
        stderr);
    return 2;
}

template <class Number>
bool read_number(std::string_view text, std::type_identity_t<Number> most, Number& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out <= most;
}

fs::path default_state() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        return fs::path(state) / "mirvok-dev-service";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : ".") / ".local/state/mirvok-dev-service";
}

}  // namespace

int main(int argc, char** argv) {
    fs::path state = default_state();
    std::size_t load_accounts = 0;
    unsigned port = 0;
    bool reset = false;
    std::string announce_avatar;
    fs::path upload_hold;
    fs::path voice_hold;
    fs::path packet_reply_drop;
    fs::path installer;
    fs::path bot_callback_hold;
    fs::path avatar_hold;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--reset") {
            reset = true;
        } else if (arg == "--announce-avatar" && i + 1 < argc) {
            announce_avatar = argv[++i];
        } else if (arg == "--hold-uploads" && i + 1 < argc) {
            upload_hold = argv[++i];
        } else if (arg == "--hold-voices" && i + 1 < argc) {
            voice_hold = argv[++i];
        } else if (arg == "--drop-packet-reply" && i + 1 < argc) {
            packet_reply_drop = argv[++i];
        } else if (arg == "--installer" && i + 1 < argc) {
            installer = argv[++i];
        } else if (arg == "--hold-bot-callbacks" && i + 1 < argc) {
            bot_callback_hold = argv[++i];
        } else if (arg == "--hold-avatars" && i + 1 < argc) {
            avatar_hold = argv[++i];
        } else if (arg == "--state" && i + 1 < argc) {
            state = argv[++i];
        } else if (arg == "--load-accounts" && i + 1 < argc) {
            if (!read_number(argv[++i], 99, load_accounts)) {
                return usage();
            }
        } else if (arg == "--port" && i + 1 < argc) {
            if (!read_number(argv[++i], 65534, port) || port == 0) {
                return usage();
            }
        } else {
            return usage();
        }
    }

    // Every thread started from here on inherits the mask, so only sigwait sees the signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::error_code ec;
    fs::create_directories(state, ec);
    auto tls = mirvok::dev::load_or_make_tls(state);
    if (!tls) {
        std::fprintf(stderr, "mirvok-dev-service: %s\n", tls.error().c_str());
        return 1;
    }
    const fs::path world = state / "world.db";
    if (reset) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(world.string() + suffix, ec);
        }
    }
    // The port of the last start, or 0.
    const fs::path port_file = state / "port";
    unsigned remembered = 0;
    if (port == 0 && !reset &&
        !read_number(mirvok::testing::file_bytes(port_file), 65535, remembered)) {
        remembered = 0;
    }
    const auto start = [&](unsigned rest, unsigned realtime) {
        return mirvok::dev::DevService::start(
            *tls, {world, load_accounts, static_cast<std::uint16_t>(rest),
                   static_cast<std::uint16_t>(realtime), true, announce_avatar, upload_hold,
                   voice_hold, packet_reply_drop, installer, bot_callback_hold, avatar_hold});
    };
    // The REST origins' two ports and the storage one above them.
    const unsigned first = remembered != 0 ? remembered : mirvok::testing::lasting_port(3);
    auto service = port != 0 ? start(port, port + 1) : start(first, 0);
    if (!service && port == 0 && first != 0) {
        service = start(0, 0);
    }
    if (!service) {
        std::fprintf(stderr, "mirvok-dev-service: %s\n", service.error().c_str());
        return 1;
    }
    const mirvok::dev::Json addresses{{"line_url", (*service)->line_url()},
                                      {"catalogue_url", (*service)->catalogue_url()},
                                      {"second_catalogue_url", (*service)->second_catalogue_url()},
                                      {"broken_catalogue_url", (*service)->broken_catalogue_url()},
                                      {"realtime_url", (*service)->realtime_url()},
                                      {"ca_file", fs::absolute(tls->ca_file).string()},
                                      {"update_storage_port", (*service)->storage_port()},
                                      {"pid", ::getpid()}};
    std::printf("Mirvok development service\n");
    std::printf("  line:       %s\n", (*service)->line_url().c_str());
    std::printf("  catalogue:  %s\n", (*service)->catalogue_url().c_str());
    std::printf("  second catalogue (\"自定义线路…\"): %s\n",
                (*service)->second_catalogue_url().c_str());
    std::printf("  catalogue with a broken signature: %s\n",
                (*service)->broken_catalogue_url().c_str());
    std::printf("  real-time:  %s\n", (*service)->realtime_url().c_str());
    std::printf("  CA:         %s\n", fs::absolute(tls->ca_file).c_str());
    std::printf("  world:      %s\n", fs::absolute(world).c_str());
    std::printf("Demo accounts (name / password):\n");
    for (const auto& account : mirvok::dev::demo_accounts()) {
        std::printf("  %-10s %-16s %s%s\n", account.username, account.password, account.name,
                    account.captcha ? "（需滑块验证）" : "");
    }
    if (load_accounts > 0) {
        std::printf("  load01..load%02zu / load-pass (group g-load)\n", load_accounts);
    }
    std::printf("Payment password of every wallet: %s\n", mirvok::dev::kDemoPaymentPassword);
    std::printf(
        "QR sign-in: bash scripts/dev-qr.sh scan, then bash scripts/dev-qr.sh confirm "
        "linxiao\n");
    std::printf("Ctrl-C ends it.\n");
    std::fflush(stdout);
    std::ofstream(port_file, std::ios::trunc) << (*service)->rest_port();
    // Published last: whoever waits for the file finds the addresses and accounts printed.
    const fs::path published = state / "service.json";
    {
        std::ofstream out(state / "service.json.new", std::ios::trunc);
        out << addresses.dump(2) << "\n";
        if (!out) {
            std::fprintf(stderr, "mirvok-dev-service: cannot write %s\n", published.c_str());
            return 1;
        }
    }
    fs::rename(state / "service.json.new", published, ec);

    int received = 0;
    sigwait(&stop_signals, &received);
    service->reset();
    fs::remove(published, ec);
    std::printf("stopped\n");
    return 0;
}
