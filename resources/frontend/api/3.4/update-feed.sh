#!/bin/sh
# Writes feed.js from feed.json. The page reads feed.json when it can; a page opened straight
# from disk may not be allowed to, and then shows feed.js, the same feed as a script. Run this
# after every change to feed.json:
#
#   sh update-feed.sh            (in this folder)
#   sh /path/to/update-feed.sh   (from anywhere)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
feed="$here/feed.json"
out="$here/feed.js"

if [ ! -f "$feed" ]; then
    echo "update-feed.sh: $feed is missing" >&2
    exit 1
fi
if command -v python3 >/dev/null 2>&1; then
    if ! python3 -m json.tool "$feed" >/dev/null; then
        echo "update-feed.sh: $feed is not valid JSON; feed.js left as it was" >&2
        exit 1
    fi
fi

tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
{
    echo "// Written by update-feed.sh from feed.json; edit feed.json and run update-feed.sh again."
    printf 'window.QUILLARY_FEED = '
    cat "$feed"
    echo ';'
} >"$tmp"
mv "$tmp" "$out"
trap - EXIT
echo "Wrote $out"
