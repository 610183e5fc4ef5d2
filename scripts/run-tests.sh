#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh

# The printing tests print through a cups-pdf queue of the local print server.
cups_pdf_dir=$(bash scripts/cups-test-queue.sh)
export QUILLARY_CUPS_PDF_DIR="$cups_pdf_dir"

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$jobs"
