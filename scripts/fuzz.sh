#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for a number of seconds. Fails on any finding: a crash, a sanitizer report, one
# input taking more than 10 s, more than 2 GiB of memory, or a write outside the scratch folder.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   SECONDS  how long each target runs (default 60)
#   TARGET   fuzz_template, fuzz_media_record, fuzz_zip, fuzz_image, fuzz_script_bridge
#            (default: all)
# Environment: CXX (default clang++-14), JOBS (build jobs, default: number of CPUs),
#   FUZZ_BUILD_DIR (default build-fuzz).
#
# The seed corpora in fuzz/corpus/ are copied to a temporary working folder first, so the inputs
# a run discovers don't pile up in the repository. A finding is kept in
# $FUZZ_BUILD_DIR/findings/<target>-*; reproduce it with `$FUZZ_BUILD_DIR/<target> <file>`
# (QUILLARY_FUZZ_LOG=1 shows the log lines), fix it and add the file to the target's corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_template fuzz_media_record fuzz_zip fuzz_image fuzz_script_bridge)

build_dir=$root/${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

start=$SECONDS
cmake -S "$root/fuzz" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER="${CXX:-clang++-14}" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
echo "fuzz targets built in $((SECONDS - start)) s"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillary-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build_dir/findings"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/sanitizers/lsan.supp:print_suppressions=0"

failed=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$work/corpus-$name
  mkdir -p "$corpus"
  cp -r "$root/fuzz/corpus/$name/." "$corpus/"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build_dir/findings/$target-")
  [ -f "$root/fuzz/dict/$name.dict" ] && args+=(-dict="$root/fuzz/dict/$name.dict")
  echo "== $target for $seconds s"
  log=$work/$target.log
  if "$build_dir/$target" "${args[@]}" "$corpus" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    tail -n 60 "$log"
    echo "FINDING in $target; the input is in $build_dir/findings/" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing passed: ${targets[*]} ($seconds s each)"
