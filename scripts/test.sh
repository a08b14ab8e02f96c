#!/usr/bin/env bash
# The whole check on a fresh Debian 12 machine: install the packages, build the default, asan and
# fuzz presets whole and the tsan preset's threaded test programs, run every fuzz target for a
# bounded time, every test under asan and default, and the threaded tests under tsan.
set -euo pipefail
cd "$(dirname "$0")/.."

# Test programs that start threads (name lookups, the fakes' servers, concurrent store handles).
# Only these are built under ThreadSanitizer, and the tsan test preset runs only tests labelled
# tsan (a test folder sets it with `set_property(DIRECTORY PROPERTY LABELS tsan)`: a list given
# to gtest_discover_tests' LABELS keeps only its first label). Add a program here when it starts
# its first thread.
tsan_targets=(
  tazu-tests
  tazu-e2e-tests
  mirvok_core_tests
  mirvok_sdk_history_tests
  mirvok_http_tests
  mirvok_http_unpinned_tests
  mirvok_core_worker_tests
  mirvok_worker_frame_tests
  mirvok_worker_jobs_tests
  mirvok_worker_dispatch_tests
  mirvok_worker_free_threads_tests
  mirvok_worker_requests_e2e_tests
  mirvok_worker_quit_tests
  mirvok-transport-tests
  mirvok_api_client_tests
  mirvok_sign_in_transfer_tests
  mirvok_messages_tests
  mirvok_line_catalog_tests
  mirvok-im-client-tests
  mirvok-outbox-storage-tests
  mirvok-realtime-loop-tests
  mirvok_service_records_tests
  mirvok_media_upload_tests
  mirvok_directory_groups_tests
  tazu-client-tests
  mirvok_app_relaunch_tests
  mirvok_desktop_e2e_tests
  mirvok_window_e2e_tests
  mirvok_window_pump_tests
  mirvok_password_sign_in_xvfb_tests
  mirvok_conversation_xvfb_tests
  mirvok_directory_groups_e2e_tests
  mirvok_worker_uploads_drafts_tests
  mirvok_worker_account_requests_e2e_tests
  mirvok_sign_in_xvfb_tests
  mirvok_worker_threads_tests
  mirvok-core-probe-tests
  mirvok_dev_service_tests
)

scripts/install-deps.sh

for preset in default asan fuzz; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
done
cmake --preset tsan > /dev/null
cmake --build --preset tsan --target "${tsan_targets[@]}"

scripts/fuzz.sh "${MIRVOK_FUZZ_SECONDS:-30}"
ctest --preset asan
ctest --preset default
# Programs left unbuilt here register a placeholder test (<program>_NOT_BUILT), which the tsan
# test preset leaves out by name.
ctest --preset tsan
