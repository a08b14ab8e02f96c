#!/usr/bin/env bash
# Plays the phone for the development service's QR sign-in: scans, confirms for an account or
# expires the newest QR code the service issued, and prints that code's text.
#
#   bash scripts/dev-qr.sh scan
#   bash scripts/dev-qr.sh confirm linxiao
#   bash scripts/dev-qr.sh expire
#
# The service is the one of MIRVOK_DEV_DIR (default build/dev, as for run.sh); MIRVOK_DEV_STATE
# names its state folder directly.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bash scripts/dev-qr.sh scan | confirm ACCOUNT | expire" >&2
  exit 2
}
case "${1:-}" in
  scan | expire) [[ $# == 1 ]] || usage; action=$1 ;;
  confirm)
    [[ $# == 2 && $2 =~ ^[A-Za-z0-9_-]+$ ]] || usage
    action=confirm/$2
    ;;
  *) usage ;;
esac

state=${MIRVOK_DEV_STATE:-${MIRVOK_DEV_DIR:-build/dev}/service}
if [[ ! -f $state/service.json ]]; then
  echo "No development service publishes its addresses in $state (start it with scripts/run.sh)." >&2
  exit 1
fi
address() {
  sed -n "s/^ *\"$1\": \"\\(.*\\)\",\\{0,1\\}\$/\\1/p" "$state/service.json"
}
line=$(address line_url)
curl --silent --show-error --fail-with-body --cacert "$(address ca_file)" -X POST \
  "${line%/v1}/dev/qr/$action"
echo
