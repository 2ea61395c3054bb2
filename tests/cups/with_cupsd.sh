#!/bin/bash
# Runs a command against a private CUPS scheduler that lives in a temporary
# folder: nothing of the system's /etc, /var or /run is read or touched.
#
#   with_cupsd.sh COMMAND [ARGS...]
#
# The command sees CUPS_SERVER (the scheduler's socket), KOVRA_CUPS_DIR (the
# folder), KOVRA_CUPS_PPD (a colour PDF printer description, resolutions
# 300/600/1200), KOVRA_CUPS_OUT (folder for file-backed queue output) and
# KOVRA_CUPSD (the scheduler's command line) with KOVRA_CUPSD_PID (its process).
# A command that kills and restarts the scheduler writes the new process's id
# to $KOVRA_CUPS_DIR/cupsd.pid, so that it is stopped at the end too.
# KOVRA_CUPS_LOGLEVEL (default warn) sets the scheduler's log level, for
# reading $KOVRA_CUPS_DIR/log/error_log when a test is looked into.
# One queue, "kovra_pdf", writes to $KOVRA_CUPS_OUT/kovra_pdf.pdf and is the
# default. The scheduler is stopped on every exit path.
set -u

dir=$(mktemp -d /tmp/kovra-cups.XXXXXX) || exit 1
# Filters run as the unprivileged user and must reach the spool folders.
chmod 755 "$dir"
cupsdPid=
Cleanup() {
    if [ -n "$cupsdPid" ]; then
        kill -CONT "$cupsdPid" 2>/dev/null
        kill "$cupsdPid" 2>/dev/null
        wait "$cupsdPid" 2>/dev/null
    fi
    local restarted
    restarted=$(cat "$dir/cupsd.pid" 2>/dev/null) || true
    if [ -n "$restarted" ] && [ "$restarted" != "$cupsdPid" ]; then
        kill -CONT "$restarted" 2>/dev/null
        kill "$restarted" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap Cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 141' PIPE

mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" \
    "$dir/out" "$dir/home"
chmod 1777 "$dir/out"

cat > "$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
WebInterface No
LogLevel ${KOVRA_CUPS_LOGLEVEL:-warn}
MaxLogSize 0
# Queues and jobs are written to disk at once: a scheduler killed and started
# again finds everything it had.
DirtyCleanInterval 0
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF

cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
Printcap $dir/printcap
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
SystemGroup root
CONF

cat > "$dir/kovra.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KOVRA.PPD"
*Manufacturer: "Kovra"
*Product: "(Kovra Test PDF)"
*ModelName: "Kovra Test PDF"
*ShortNickName: "Kovra Test PDF"
*NickName: "Kovra Test PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Legal/Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Legal/Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "18 36 594 756"
*ImageableArea A4/A4: "18 36 577 806"
*ImageableArea Legal/Legal: "18 36 594 972"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*PaperDimension Legal/Legal: "612 1008"
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 20 AnySetup *Resolution
*DefaultResolution: 600dpi
*Resolution 300dpi/300 DPI: "<</HWResolution[300 300]>>setpagedevice"
*Resolution 600dpi/600 DPI: "<</HWResolution[600 600]>>setpagedevice"
*Resolution 1200dpi/1200 DPI: "<</HWResolution[1200 1200]>>setpagedevice"
*CloseUI: *Resolution
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
PPD

export CUPS_SERVER="$dir/cups.sock"
export CUPS_SERVERROOT="$dir/etc"
export KOVRA_CUPS_DIR="$dir"
export KOVRA_CUPS_PPD="$dir/kovra.ppd"
export KOVRA_CUPS_OUT="$dir/out"
# The user's own default printer must not leak into the run.
export HOME="$dir/home"
unset LPDEST PRINTER

export KOVRA_CUPSD="/usr/sbin/cupsd -f -c $dir/etc/cupsd.conf -s $dir/etc/cups-files.conf"
$KOVRA_CUPSD </dev/null >"$dir/log/cupsd.out" 2>&1 &
cupsdPid=$!
export KOVRA_CUPSD_PID=$cupsdPid

ready=
for _ in $(seq 1 500); do
    if lpstat -r 2>/dev/null | grep -q "scheduler is running"; then ready=1; break; fi
    kill -0 "$cupsdPid" 2>/dev/null || break
    sleep 0.02
done
if [ -z "$ready" ]; then
    echo "with_cupsd.sh: the private scheduler did not start" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null
    exit 1
fi

lpadmin -p kovra_pdf -E -v "file://$dir/out/kovra_pdf.pdf" -P "$dir/kovra.ppd" 2>/dev/null &&
    lpadmin -d kovra_pdf || { echo "with_cupsd.sh: cannot create the queue" >&2; exit 1; }

echo "with_cupsd.sh: CUPS_SERVER=$CUPS_SERVER" >&2
"$@"
exit $?
