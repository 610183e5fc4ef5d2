#!/usr/bin/env bash
# Checks the C++ sources under src/, tests/, bench/, fuzz/ and tools/ against .clang-format with
# Debian's clang-format 14 (pinned: other versions format some constructs differently). Prints
# the files that differ and exits 1; --fix rewrites them in place instead.
#
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=clang-format-14
fix=0
case ${1:-} in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

if ! command -v "$clang_format" >/dev/null; then
  echo "$clang_format not found; scripts/deps.sh installs it" >&2
  exit 2
fi

mapfile -d '' files < <(find src tests bench fuzz tools -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -print0 | sort -z)

if [ "$fix" -eq 1 ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

# One clang-format run for all files; it names each file that differs in its warnings.
report=$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1) && status=0 || status=$?
mapfile -t differ < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*\[-Wclang-format-violations\]$/\1/p' \
  <<<"$report" | sort -u)
if [ "$status" -ne 0 ] && [ ${#differ[@]} -eq 0 ]; then
  echo "$report" >&2
  exit 2
fi

if [ ${#differ[@]} -gt 0 ]; then
  echo "not formatted with $clang_format (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files clean"
