#!/bin/bash
# Runs a command with a real driverless printer: ippeveprinter (cups-ipp-utils)
# on a loopback port, an IPP Everywhere colour printer of 300 dots per inch
# with A4 and Letter paper that keeps every file it receives, added to the
# private scheduler of with_cupsd.sh with `lpadmin -m everywhere`, so that a
# page goes through CUPS's own filters (pdftopdf, gstoraster) as PWG raster.
#
#   with_ippeveprinter.sh COMMAND [ARGS...]
#
# The command sees, besides with_cupsd.sh's variables, KOVRA_EVE_QUEUE (the
# queue, also the default) and KOVRA_EVE_SPOOL (the folder of received files).
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${KOVRA_CUPS_DIR:-}" ]; then
    exec "$here/with_cupsd.sh" "$0" "$@"
fi

eveDir="$KOVRA_CUPS_DIR/eve"
mkdir -p "$eveDir/spool"
evePid=
busPid=
Cleanup() {
    [ -z "$evePid" ] || kill "$evePid" 2>/dev/null
    [ -z "$busPid" ] || kill "$busPid" 2>/dev/null
}
trap Cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# ippeveprinter will not start without a D-Bus connection for service
# discovery, even with discovery off: a private bus serves as its system bus.
DBUS_SYSTEM_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 \
    3>"$eveDir/bus.pid") || true
busPid=$(cat "$eveDir/bus.pid" 2>/dev/null)
if [ -z "$DBUS_SYSTEM_BUS_ADDRESS" ] || [ -z "$busPid" ]; then
    echo "with_ippeveprinter.sh: cannot start a private D-Bus daemon" >&2
    exit 1
fi
export DBUS_SYSTEM_BUS_ADDRESS

# The printer's description; -a cannot be combined with -f or -F.
cat >"$eveDir/printer.conf" <<'CONF'
ATTR mimeMediaType document-format-supported image/pwg-raster
ATTR mimeMediaType document-format-default image/pwg-raster
ATTR keyword pwg-raster-document-type-supported srgb_8
ATTR resolution pwg-raster-document-resolution-supported 300dpi
ATTR resolution printer-resolution-supported 300dpi
ATTR resolution printer-resolution-default 300dpi
ATTR keyword print-color-mode-supported color
ATTR keyword print-color-mode-default color
ATTR boolean color-supported true
ATTR keyword media-supported na_letter_8.5x11in,iso_a4_210x297mm
ATTR keyword media-default na_letter_8.5x11in
ATTR integer media-bottom-margin-supported 635
ATTR integer media-top-margin-supported 635
ATTR integer media-left-margin-supported 340,635
ATTR integer media-right-margin-supported 340,635
ATTR collection media-col-database {MEMBER collection media-size {MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940} MEMBER integer media-bottom-margin 635 MEMBER integer media-left-margin 635 MEMBER integer media-right-margin 635 MEMBER integer media-top-margin 635},{MEMBER collection media-size {MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700} MEMBER integer media-bottom-margin 635 MEMBER integer media-left-margin 340 MEMBER integer media-right-margin 340 MEMBER integer media-top-margin 635}
ATTR collection media-col-default {MEMBER collection media-size {MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940} MEMBER integer media-bottom-margin 635 MEMBER integer media-left-margin 635 MEMBER integer media-right-margin 635 MEMBER integer media-top-margin 635}
ATTR collection media-col-ready {MEMBER collection media-size {MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940} MEMBER integer media-bottom-margin 635 MEMBER integer media-left-margin 635 MEMBER integer media-right-margin 635 MEMBER integer media-top-margin 635},{MEMBER collection media-size {MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700} MEMBER integer media-bottom-margin 635 MEMBER integer media-left-margin 340 MEMBER integer media-right-margin 340 MEMBER integer media-top-margin 635}
ATTR collection media-size-supported {MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940},{MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700}
ATTR integer pages-per-minute 60
ATTR integer pages-per-minute-color 60
CONF

# A free port: tried until the printer answers on it. "-n localhost", not an
# address: the printer listens on both address families of the name.
port=
for _ in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 20000))
    ippeveprinter -v -k -d "$eveDir/spool" -p "$candidate" -n localhost -r off -a "$eveDir/printer.conf" \
        "Kovra Driverless" >"$eveDir/printer.log" 2>&1 &
    evePid=$!
    for _ in $(seq 1 100); do
        if (exec 4<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
            port=$candidate
            break
        fi
        kill -0 "$evePid" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$port" ] && break
    kill "$evePid" 2>/dev/null
    wait "$evePid" 2>/dev/null
    evePid=
done
if [ -z "$port" ]; then
    echo "with_ippeveprinter.sh: ippeveprinter did not start" >&2
    cat "$eveDir/printer.log" >&2
    exit 1
fi

lpadmin -p kovra_eve -E -v "ipp://localhost:$port/ipp/print" -m everywhere &&
    lpadmin -d kovra_eve || { echo "with_ippeveprinter.sh: cannot add the driverless queue" >&2; exit 1; }

export KOVRA_EVE_QUEUE=kovra_eve
export KOVRA_EVE_SPOOL="$eveDir/spool"
export KOVRA_EVE_URI="ipp://localhost:$port/ipp/print"
echo "with_ippeveprinter.sh: ippeveprinter on port $port" >&2
"$@"
exit $?
