#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quillary need.
# Idempotent: apt is only called when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format-14
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev qt6-webchannel-dev
  libgl-dev libminizip-dev zlib1g-dev libspdlog-dev libfmt-dev libcurl4-openssl-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev llvm-14
  fonts-urw-base35 fonts-noto-color-emoji fontconfig xvfb xauth python3
  cups cups-client printer-driver-cups-pdf poppler-utils
  dpkg-dev desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
