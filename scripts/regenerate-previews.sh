#!/usr/bin/env bash
# Renders preview.png of every shipped template with the application's own renderer: each
# template in resources/templates is read and saved back in place by `quillary-cli template
# resave`, which also writes template.xml in the application's own layout.
#
#   scripts/regenerate-previews.sh [BUILD_DIR]        (default: build)
#
# The pictures of the templates are drawn by tools/template-art; redraw them first with
# `BUILD_DIR/quillary-template-art resources/templates` when the drawing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
cmake --build "$build" --target quillary-cli

# A throwaway home, so the run leaves no settings or logs behind.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" XDG_DATA_HOME="$scratch/.local/share"
export XDG_STATE_HOME="$scratch/.local/state" XDG_CACHE_HOME="$scratch/.cache"
export XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen

for folder in resources/templates/*/; do
    "$build/quillary-cli" template resave "${folder%/}" resources/templates
done
