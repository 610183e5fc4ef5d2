#!/usr/bin/env bash
# Installs what is missing, checks the sources' format (scripts/check-format.sh, before the long
# build so a format slip fails fast), builds everything and runs the whole test suite: the CTest
# suite, the Debian package built (scripts/package.sh) and checked (scripts/check-package.sh), the
# core tests again under the sanitizers (scripts/sanitize.sh) and every fuzz target for 30 s
# (scripts/fuzz.sh). Stops at the first stage that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/check-format.sh
bash scripts/build.sh

# The printing tests print through a cups-pdf queue of the local print server.
cups_pdf_dir=$(bash scripts/cups-test-queue.sh)
export QUILLARY_CUPS_PDF_DIR="$cups_pdf_dir"

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$jobs"

# The Debian package, built and checked as a station gets it.
package=$(bash scripts/package.sh)
bash scripts/check-package.sh "$package"

bash scripts/sanitize.sh all
bash scripts/fuzz.sh 30
