#!/usr/bin/env bash
# Installs what is missing, builds and starts the Quillary application.
# Arguments are passed to the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh --target quillary

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting Quillary on a virtual display (Xvfb)." >&2
  exec xvfb-run -a ./build/quillary "$@"
fi
exec ./build/quillary "$@"
