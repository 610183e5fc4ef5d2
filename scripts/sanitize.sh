#!/usr/bin/env bash
# Builds the core (everything that runs without QtWebEngine) with sanitizers and runs its tests:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer, the test binaries labelled `core`;
#   build-tsan: ThreadSanitizer, the test binaries labelled `threads`.
# The labels come from quillary_test() in tests/CMakeLists.txt, so a new test needs no change here.
# Any sanitizer report fails the run.
#
# Usage: scripts/sanitize.sh [asan|tsan|all|list]   (default: all; list only configures and
#        prints the test binaries each sanitizer runs)
# Environment: JOBS (parallel build and test jobs, default: number of CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

which_suite=${1:-all}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
asan_flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
tsan_flags="-fsanitize=thread -fno-omit-frame-pointer"

export QT_QPA_PLATFORM=offscreen

configure() {
  local dir=$1 flags=$2
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLARY_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" >/dev/null
}

# Prints the test binaries of a configured build folder that carry a label, in declaration order
# (the configure step writes tests/test-labels.txt: a binary and its labels per line).
tests_labelled() {
  local dir=$1 label=$2
  if [ ! -s "$root/$dir/tests/test-labels.txt" ]; then
    echo "no test labels in $dir/tests/test-labels.txt" >&2
    return 1
  fi
  awk -v label="$label" '{ for (i = 2; i <= NF; i++) if ($i == label) { print $1; found = 1 } }
    END { if (!found) { print "no test labelled " label > "/dev/stderr"; exit 1 } }' \
    "$root/$dir/tests/test-labels.txt"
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
  configure build-asan "$asan_flags"
  local asan_tests
  asan_tests=$(tests_labelled build-asan core)
  mapfile -t asan_tests <<<"$asan_tests"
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
  configure build-tsan "$tsan_flags"
  local tsan_tests
  tsan_tests=$(tests_labelled build-tsan threads)
  mapfile -t tsan_tests <<<"$tsan_tests"
  cmake --build "$root/build-tsan" -j "$jobs" --target "${tsan_tests[@]}"
  echo "build-tsan built in $((SECONDS - start)) s"
  export TSAN_OPTIONS="suppressions=$root/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
  start=$SECONDS
  run_tests build-tsan "${tsan_tests[@]}"
  echo "TSan tests ran in $((SECONDS - start)) s"
}

list_tests() {
  local names
  configure build-asan "$asan_flags"
  names=$(tests_labelled build-asan core)
  echo "asan: ${names//$'\n'/ }"
  configure build-tsan "$tsan_flags"
  names=$(tests_labelled build-tsan threads)
  echo "tsan: ${names//$'\n'/ }"
}

# Not "asan && tsan": inside an && list the shell ignores set -e, and a failed ASan stage would
# pass as long as its last line did.
case $which_suite in
  asan) asan ;;
  tsan) tsan ;;
  all)
    asan
    tsan
    ;;
  list) list_tests ;;
  *) echo "usage: $0 [asan|tsan|all|list]" >&2; exit 2 ;;
esac
