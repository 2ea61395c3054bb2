#!/bin/bash
# Run by with_cupsd.sh or with_ippeveprinter.sh for a test process that starts
# its own print service: writes the variables they set, one NAME=VALUE a line,
# then a line "."; then keeps the service until its standard input ends, which
# it does when the test process is gone, however it ended.
#
#   with_cupsd.sh hold.sh   (or with_ippeveprinter.sh hold.sh)
set -u
for name in CUPS_SERVER CUPS_SERVERROOT HOME KOVRA_CUPS_DIR KOVRA_CUPS_PPD KOVRA_CUPS_OUT KOVRA_CUPSD \
    KOVRA_CUPSD_PID KOVRA_EVE_QUEUE KOVRA_EVE_SPOOL KOVRA_EVE_URI DBUS_SYSTEM_BUS_ADDRESS; do
    [ -z "${!name+set}" ] || printf '%s=%s\n' "$name" "${!name}"
done
echo .
exec cat >/dev/null
