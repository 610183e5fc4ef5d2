#!/usr/bin/env bash
# Gets the local print server (CUPS) ready for the printing tests: starts cupsd when it is not
# running (there is no service manager in CI containers) and adds the queue QuillaryTestPDF, a
# cups-pdf printer that writes every job as a PDF file. No other queue is touched.
#
# Prints one line on standard output: the folder where cups-pdf writes this user's jobs.
set -euo pipefail

queue=QuillaryTestPDF
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
config=/etc/cups/cups-pdf.conf

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

scheduler_running() {
  lpstat -r 2>/dev/null | grep -qx 'scheduler is running'
}

if ! scheduler_running; then
  echo "Starting cupsd" >&2
  "${sudo_cmd[@]}" cupsd
  for _ in $(seq 1 60); do
    scheduler_running && break
    sleep 0.5
  done
  if ! scheduler_running; then
    echo "cupsd did not start" >&2
    exit 1
  fi
fi

if [ ! -f "$ppd" ]; then
  echo "$ppd is missing; install printer-driver-cups-pdf (scripts/deps.sh)" >&2
  exit 1
fi

# Adding the queue again only refreshes it: device, driver, enabled and accepting jobs. A job
# that fails is dropped instead of stopping the queue, and the queue is not shared. lpadmin warns
# that printer drivers are deprecated; cups-pdf has no driverless alternative.
if ! messages=$("${sudo_cmd[@]}" lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" \
    -o printer-error-policy=abort-job -o printer-is-shared=false 2>&1) ||
  ! lpstat -p "$queue" >/dev/null 2>&1; then
  echo "the queue $queue could not be added: $messages" >&2
  exit 1
fi
# Jobs left over from an earlier run would keep the tests waiting.
"${sudo_cmd[@]}" cancel -a "$queue" 2>/dev/null || true

# cups-pdf writes a user's jobs to its "Out" folder, ${HOME} being the user's home from the
# password database.
out='${HOME}/PDF'
if [ -r "$config" ]; then
  configured=$(sed -n 's/^[[:space:]]*Out[[:space:]]\+//p' "$config" | tail -n 1)
  [ -z "$configured" ] || out=$configured
fi
user_home=$(getent passwd "$(id -un)" | cut -d: -f6)
echo "${out//'${HOME}'/$user_home}"
