#!/usr/bin/env bash
# Builds the core (everything that runs without QtWebEngine) with sanitizers and runs its tests:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer, the whole core test suite;
#   build-tsan: ThreadSanitizer, the print-pipeline, operation-queue and notification tests.
# Any sanitizer report fails the run.
#
# Usage: scripts/sanitize.sh [asan|tsan|all]   (default: all)
# Environment: JOBS (parallel build and test jobs, default: number of CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

which_suite=${1:-all}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The test binaries that need no QtWebEngine (the web, start-up and printing tests link the
# application library, which pulls in the web view).
asan_tests=(
  test_log test_user_defaults test_notification_center test_operation_queue test_undo_manager
  test_http test_brel_utils test_cli test_zip test_templates test_template_library test_renderer
  test_composition test_support test_support_windows test_print_pipeline
)
tsan_tests=(test_print_pipeline test_operation_queue test_notification_center)

export QT_QPA_PLATFORM=offscreen

configure() {
  local dir=$1 flags=$2
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLARY_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" >/dev/null
}

# Runs the named test binaries of a build folder, each once with all its cases (much faster
# than one process per case under the sanitizers), in the build's tests folder as CTest would.
run_tests() {
  local dir=$1
  shift
  local failed=()
  for t in "$@"; do
    echo "== $t"
    if ! (cd "$root/$dir/tests" && "./$t" --gtest_brief=1); then
      failed+=("$t")
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "failed under the sanitizer: ${failed[*]}" >&2
    return 1
  fi
}

asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  local start=$SECONDS
  configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake --build "$root/build-asan" -j "$jobs" --target quillary-cli "${asan_tests[@]}"
  echo "build-asan built in $((SECONDS - start)) s"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$root/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Qt runs on its own event dispatcher here rather than GLib's: at the exit of a process on the
  # GLib loop (the command-line tool run by the tests), LeakSanitizer's tracer crashes while
  # scanning thread-local storage. The thread checker keeps GLib's loop, whose pthread locks it
  # sees; Qt's own dispatcher wakes through futexes that it cannot see.
  start=$SECONDS
  QT_NO_GLIB=1 run_tests build-asan "${asan_tests[@]}"
  echo "ASan/UBSan tests ran in $((SECONDS - start)) s"
}

tsan() {
  echo "== ThreadSanitizer"
  local start=$SECONDS
  configure build-tsan "-fsanitize=thread -fno-omit-frame-pointer"
  cmake --build "$root/build-tsan" -j "$jobs" --target "${tsan_tests[@]}"
  echo "build-tsan built in $((SECONDS - start)) s"
  export TSAN_OPTIONS="suppressions=$root/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
  start=$SECONDS
  run_tests build-tsan "${tsan_tests[@]}"
  echo "TSan tests ran in $((SECONDS - start)) s"
}

case $which_suite in
  asan) asan ;;
  tsan) tsan ;;
  all) asan && tsan ;;
  *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac
