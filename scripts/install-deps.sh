#!/usr/bin/env bash
# Installs every Debian package that building and testing need. Quick when all are present.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache lld
  # the sanitizer trees (clang 16, its sanitizer run times and their symbolizer) and the fuzz tree
  # (clang 14 and libFuzzer)
  clang-16 libclang-rt-16-dev llvm-16
  clang-14 libclang-rt-14-dev
  # the style gates: the format check and clang-tidy (16 parses the C++23 library of g++ 12)
  clang-format clang-tidy-16 python3
  # libraries
  libmbedtls-dev nlohmann-json3-dev libc-ares-dev libsqlite3-dev libssl-dev
  libidn2-dev libcurl4-openssl-dev libboost-dev libfmt-dev
  # QR codes drawn by the window (sign-in and profile views)
  libqrencode-dev
  # MP4 facts and first frames of video attachments (demuxer, decoder, scaler; the tests also
  # encode with libavcodec)
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  # user interface: Qt Widgets and SVG, the offscreen platform, the CJK and colour emoji fonts
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-noto-cjk fonts-noto-color-emoji
  # PDF pages of the preview pane (rendered by Qt PDF, written by libpng), and the encrypted PDFs
  # of its tests
  qt6-pdf-dev libpng-dev qpdf
  # Office packages of the document previews: zip archives and their XML parts
  libzip-dev libexpat1-dev
  # the bot table's Excel export
  libxlsxwriter-dev
  # WebP (and TIFF, ...) decoding for Qt's image I/O
  qt6-image-formats-plugins
  # the message sound: Qt Multimedia on GStreamer (WAV and MP3), and the session bus of desktop
  # notifications
  qt6-multimedia-dev gstreamer1.0-plugins-good dbus
  # tests, benchmarks, test oracles
  libgtest-dev libgmock-dev libbenchmark-dev
  # QR codes read back from drawn and photographed pictures
  libzbar-dev
  # the desktop program under a real X server: xvfb-run, its authority file, xwininfo, typed
  # keys and window pictures
  xvfb xauth x11-utils xdotool imagemagick
  # the notification-area icon under Xvfb: a window manager and a private session bus
  openbox dbus-daemon
  # the X clipboard a paste test fills
  xclip
  # the run command: the system's roots beside the development CA; the QR control of dev-qr.sh
  curl
  ca-certificates
  # the player pages on the private media scheme (Qt WebEngine and its web channel) and AMR-NB
  # voice clips decoded to WAV (the tests also encode with it)
  qt6-webengine-dev qt6-webchannel-dev libopencore-amrnb-dev
)
# lottie-web, the animation page's player, comes through `npm pack` at build time; a Node.js of
# its own (which brings npm) is kept.
command -v npm >/dev/null || packages+=(npm)

# One query for all of them (the run command calls this at every start): a package dpkg does not
# know is left out of its answer and so counted missing.
declare -A status
while read -r name state; do
  [[ -n $name ]] && status[$name]=$state
done <<< "$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)"
missing=()
for p in "${packages[@]}"; do
  [[ "${status[$p]:-}" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "installing: ${missing[*]}"
# A fresh machine's package lists may be empty.
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
