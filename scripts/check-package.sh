#!/usr/bin/env bash
# Checks a Debian package as a station gets it: its name and dependencies, then its files unpacked
# into a scratch root with `dpkg -x` (not installed): the desktop entries pass desktop-file-validate,
# the icon sizes are there, no program names the source tree's resources, and the unpacked
# programs run from the scratch root: quillary-cli --version, template dump of an unpacked shipped
# template, and quillary --screenshot showing the unpacked bundled front end.
#
# Usage: scripts/check-package.sh PACKAGE.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$(pwd)

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$1
start=$SECONDS

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillary-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The package's name and what it depends on.
version=$(dpkg-deb -f "$deb" Version)
architecture=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "quillary_${version}_${architecture}.deb" ] ||
  fail "$(basename "$deb") is not named quillary_${version}_${architecture}.deb"
depends=$(dpkg-deb -f "$deb" Depends)
# Found by dpkg-shlibdeps, then listed by hand.
for needed in libc6 libqt6core6 libqt6webenginecore6 libqt6printsupport6 \
  libqt6webenginecore6-bin libqt6svg6 libcups2 cups-client fonts-urw-base35 fontconfig; do
  grep -qE "(^|, )${needed}( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

dpkg -x "$deb" "$scratch/root"
usr=$scratch/root/usr

# An installed program reaches only the installed shipped files.
for program in quillary quillary-cli; do
  [ -x "$usr/bin/$program" ] || fail "usr/bin/$program is missing"
  if grep -qaF "$source_tree/resources" "$usr/bin/$program"; then
    fail "usr/bin/$program names the source tree's resources"
  fi
done

for entry in applications/quillary.desktop doc/quillary/examples/quillary-kiosk.desktop; do
  desktop-file-validate "$usr/share/$entry" || fail "$entry does not validate"
done
for size in 16 22 24 32 48 64 128 256 512; do
  [ -s "$usr/share/icons/hicolor/${size}x${size}/apps/quillary.png" ] || fail "no ${size}px icon"
done
[ -s "$usr/share/icons/hicolor/scalable/apps/quillary.svg" ] || fail "no SVG icon"

# The programs, run from the scratch root with a scratch home.
home=$scratch/home
mkdir -p "$home" && mkdir -m 700 "$scratch/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache
export XDG_RUNTIME_DIR=$scratch/runtime QT_QPA_PLATFORM=offscreen
unset QTWEBENGINE_DISABLE_SANDBOX

reported=$("$usr/bin/quillary-cli" --version)
[[ "$reported" == "quillary-cli $version"* ]] || fail "--version says '$reported', not $version"

template="$usr/share/quillary/templates/Garden Wedding"
"$usr/bin/quillary-cli" template dump "$template" >"$scratch/dump.json" ||
  fail "template dump of the unpacked $template failed"
python3 - "$scratch/dump.json" <<'PY' || fail "the dump is not the unpacked Garden Wedding"
import json, sys
document = json.load(open(sys.argv[1]))
assert document["templateName"] == "Garden Wedding", document["templateName"]
assert document["isSystemTemplate"] is True
assert len(document["layers"]) > 0
PY

# The station starts and shows its own bundled front end. It watches a host of our choosing
# (no lookup of a public name).
"$usr/bin/quillary-cli" settings set REACHABILITY_HOST localhost >/dev/null
if ! "$usr/bin/quillary" --screenshot "$scratch/start.png" >"$scratch/quillary.log" 2>&1; then
  tail -n 20 "$scratch/quillary.log" >&2
  fail "the unpacked quillary did not show its start page"
fi
grep -qF "start page file://$usr/share/quillary/frontend/api/3.4/index.html saved" \
  "$scratch/quillary.log" || fail "the start page was not the unpacked bundled front end"

echo "package check passed: $(basename "$deb") in $((SECONDS - start)) s"
