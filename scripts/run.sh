#!/usr/bin/env bash
# Mirvok on one machine: installs what is missing, builds the default preset (quick when done),
# starts the development service in the background, prepares a portable copy of the program
# under build/dev/ (the program, both libraries and a settings file naming the service's line
# catalogue and keys; its data stays in that folder) and starts it; the service stops when the
# program ends. The service's world (accounts, conversations, messages, drafts, sessions) lasts
# in build/dev/service across runs, as each copy's data does. Its update check offers a stand-in
# installer as version 2.0.1: signed in on the test line "本机测试线路", "立即更新" downloads and
# starts it and the program ends; on the service's own line the offer only opens its address.
#
#   bash scripts/run.sh            the first copy (build/dev/first)
#   bash scripts/run.sh --second   a second copy (build/dev/second) beside a running first one,
#                                  on the same service, to chat between the two demo accounts
#   bash scripts/run.sh --reset    the first copy on a fresh world, both copies' data cleared
#   bash scripts/run.sh --installed  the first account's copy as installed (build/dev/installed):
#                                  its data and the installer's marker under a data home of its
#                                  own in build/dev/installed-home, so it shows desktop
#                                  notifications
#
# On the sign-in screen, "扫码登录" shows the service's QR code: `bash scripts/dev-qr.sh scan` and
# `bash scripts/dev-qr.sh confirm linxiao` play the phone. "自定义线路…" takes the second
# catalogue address the service prints (or the one with a broken signature).
#
# MIRVOK_DEV_PORT (default 8443) is the service's REST port, the real-time one the next (0: free
# ports); MIRVOK_DEV_DIR (default build/dev) holds the service's state and the copies;
# MIRVOK_PRESET (default "default") is the build preset whose programs run.
set -euo pipefail
cd "$(dirname "$0")/.."

copy_name=first
reset=
installed=
case "${1:-}" in
  "") ;;
  --second) copy_name=second ;;
  --reset) reset=1 ;;
  --installed) copy_name=installed installed=1 ;;
  *) echo "usage: bash scripts/run.sh [--second | --reset | --installed]" >&2; exit 2 ;;
esac

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: run it on a desktop session, or under xvfb-run." >&2
  exit 1
fi

# Whether `pid` is a child of this shell (its parent in its stat line, after the name).
own_child() {
  [[ -r /proc/$1/stat && $(sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f2) == "$$" ]]
}
build_pid=
service_pid=
program_pid=
stop_all() {
  if [[ -n $build_pid ]]; then
    kill -TERM -- "-$build_pid" 2> /dev/null || true
    wait "$build_pid" 2> /dev/null || true
  fi
  if [[ -n $program_pid ]]; then
    kill -TERM "$program_pid" 2> /dev/null || true
    wait "$program_pid" 2> /dev/null || true
  fi
  if [[ -n $service_pid ]]; then
    # Still this shell's child (not waited for), the pid is the service this script started,
    # also while it is starting and has not yet published the addresses own_service checks:
    # without them it was never signalled, and waiting for it never ended.
    if own_service "$service_pid" || own_child "$service_pid"; then
      kill -TERM "$service_pid" 2> /dev/null || true
    fi
    wait "$service_pid" 2> /dev/null || true
    rm -f "$state/pid"
  fi
}
trap stop_all EXIT
# Ending this script ends the build, or the program and then the service.
trap 'exit 143' TERM
trap 'exit 130' INT

preset=${MIRVOK_PRESET:-default}
scripts/install-deps.sh
# Once configured, the build itself notices a changed CMakeLists.
[[ -f build/$preset/CMakeCache.txt ]] || cmake --preset "$preset" > /dev/null
# The build runs as a process group of its own that this script waits for, so that ending the
# script (a test's signal at its deadline) ends the build too instead of leaving it writing into
# the folders it was given.
setsid -w cmake --build --preset "$preset" -j "${MIRVOK_BUILD_JOBS:-$(nproc)}" \
  --target mirvok-desktop tazu tazu-client mirvok-dev-service mirvok-installer-stand-in &
build_pid=$!
wait "$build_pid"
build_pid=

bin=build/$preset/bin
dev=${MIRVOK_DEV_DIR:-build/dev}
state=$(realpath -m "$dev/service")
port=${MIRVOK_DEV_PORT:-8443}
port_args=()
[[ $port == 0 ]] || port_args=(--port "$port")
mkdir -p "$state"

# A process's start time in clock ticks since boot (field 22 of its stat line), or nothing.
start_time() {
  [[ -r /proc/$1/stat ]] && sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f20
}
# True when `pid` is this state folder's service as recorded in $state/pid at its start: the
# same process (its start time), the service's program and its --state, and the pid the service
# published in service.json. A stale pid file never lets a stranger be joined or signalled.
own_service() {
  local pid=$1 recorded started exe state_arg published
  [[ $pid =~ ^[0-9]+$ && -f $state/pid && -f $state/service.json ]] || return 1
  read -r recorded started < "$state/pid" || return 1
  [[ $recorded == "$pid" && -n $started && $(start_time "$pid") == "$started" ]] || return 1
  exe=$(readlink "/proc/$pid/exe" 2> /dev/null) || return 1
  # A rebuild replaces the program under a running service.
  [[ ${exe% (deleted)} == "$(realpath "$bin/mirvok-dev-service")" ]] || return 1
  state_arg=$(tr '\0' '\n' < "/proc/$pid/cmdline" | sed -n '/^--state$/{n;p;q}')
  [[ $state_arg == "$state" ]] || return 1
  published=$(sed -n 's/^ *"pid": \([0-9]*\).*$/\1/p' "$state/service.json")
  [[ $published == "$pid" ]]
}
# The pid of the running service of this state folder, or nothing.
running_service() {
  local pid=
  [[ -f $state/pid ]] && read -r pid _ < "$state/pid"
  if [[ -n $pid ]] && own_service "$pid"; then echo "$pid"; fi
}

running=$(running_service)
if [[ -n $reset ]]; then
  if [[ -n $running ]]; then
    echo "The development service (pid $running) is in use: end its program first." >&2
    exit 1
  fi
  # A fresh world and copies that remember nothing of the old one.
  rm -rf "$dev/first/data" "$dev/second/data" "$dev/installed-home/MIRVOK-DESKTOP"
fi

# A second copy joins the service of a running first one; otherwise this run owns one.
if [[ -z $running ]]; then
  rm -f "$state/service.json"
  # The update check offers the installer stand-in as the next version.
  "$bin/mirvok-dev-service" --state "$state" "${port_args[@]}" ${reset:+--reset} \
    --installer "$(realpath "$bin/mirvok-installer-stand-in")" \
    > "$state/service.log" 2>&1 &
  service_pid=$!
  echo "$service_pid $(start_time "$service_pid")" > "$state/pid"
  # A fresh world is seeded first (its media made then): under a sanitizer on a busy machine
  # that takes longer than the service's own start.
  for _ in $(seq 1200); do
    [[ -f $state/service.json ]] && break
    kill -0 "$service_pid" 2> /dev/null || break
    sleep 0.05
  done
  if [[ ! -f $state/service.json ]]; then
    echo "The development service did not start:" >&2
    cat "$state/service.log" >&2
    exit 1
  fi
fi
# The service's addresses and accounts, not the requests logged after them.
sed -n '1,/^Ctrl-C ends it/p' "$state/service.log"
[[ -z $running ]] || echo "(the running service's log: $state/service.log)"

# One value of the service's address file.
address() {
  sed -n "s/^ *\"$1\": \"\\(.*\\)\",\\{0,1\\}\$/\\1/p" "$state/service.json"
}
catalogue_url=$(address catalogue_url)
ca_file=$(address ca_file)
storage_port=$(sed -n 's/^ *"update_storage_port": \([0-9]*\).*$/\1/p' "$state/service.json")

copy=$dev/$copy_name
if [[ -n $installed ]]; then
  # No "data" beside it: the installer's marker names this program, and its data lives in
  # MIRVOK-DESKTOP under the same data home.
  mkdir -p "$copy"
  export XDG_DATA_HOME=$(realpath "$dev")/installed-home
  mkdir -p "$XDG_DATA_HOME/mirvok-activator"
  printf '"%s" -ToastActivated' "$(realpath "$copy")/mirvok-desktop" \
    > "$XDG_DATA_HOME/mirvok-activator/LocalServer32"
  data=$XDG_DATA_HOME/MIRVOK-DESKTOP
else
  data=$copy/data
  mkdir -p "$data"
fi
cp -f "$bin/mirvok-desktop" "$bin/libtazu.so" "$bin/libtazu-client.so" "$copy/"
# The development settings with the catalogue address and the update storage of this service.
sed -e "s|\"catalog_url\": \"[^\"]*\"|\"catalog_url\": \"$catalogue_url\"|" \
  -e "s|\"update_storage_port\": [0-9]*|\"update_storage_port\": $storage_port|" \
  testing/dev-settings/mirvok-settings.json > "$copy/mirvok-settings.json"
# The program trusts OpenSSL's default paths: the system's roots and the development CA.
# A running copy may read the bundle again for a new connection, so a second copy's start replaces
# it whole instead of rewriting it under that copy.
bundle=$dev/ca-bundle.pem
cat /etc/ssl/certs/ca-certificates.crt "$ca_file" > "$bundle.$$" 2> /dev/null ||
  cp "$ca_file" "$bundle.$$"
mv -f "$bundle.$$" "$bundle"

# Chromium's sandbox, under the players' web views, cannot start as root (as in CI); the program
# never switches it off itself.
[[ $(id -u) -ne 0 ]] || export QTWEBENGINE_DISABLE_SANDBOX=1
echo "Starting $copy/mirvok-desktop (data in $data)"
SSL_CERT_FILE=$(realpath "$bundle") "$copy/mirvok-desktop" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
