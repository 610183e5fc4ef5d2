#!/usr/bin/env bash
# Builds the Debian package quillary_<version>_<architecture>.deb with CPack from the install rules
# (packaging/Install.cmake) into BUILD_DIR/package/, and prints its path. Its dependencies are the
# libraries dpkg-shlibdeps finds in the programs plus those listed by hand in the install rules.
#
# Usage: scripts/package.sh [BUILD_DIR]   (default: build, configured and built by scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
# What the package holds; the rest of the build (tests, benchmarks) is not waited for.
targets=(quillary quillary-cli quillary-icons)
if [ "$build" = build ]; then
  bash scripts/build.sh --target "${targets[@]}" >&2
else
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >&2
fi

out=$build/package
rm -f "$out"/quillary_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
rm -rf "$out/_CPack_Packages"

shopt -s nullglob
packages=("$out"/quillary_*.deb)
if [ ${#packages[@]} -ne 1 ]; then
  echo "expected one package in $out, found ${#packages[@]}" >&2
  exit 1
fi
echo "${packages[0]}"
