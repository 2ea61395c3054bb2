#!/usr/bin/env bash
# Installs the build into a temporary tree and checks what lands there.
#
#   check_install.sh layout BUILD_DIR CMAKE VERSION [KOVRA_ICON]
#       `cmake --install` with DESTDIR and a prefix of its own: the exact set of files in their standard
#       places, the desktop entry and the metainfo valid and agreeing with each other and with the
#       installed files, the icons matching the program's own icon.
#   check_install.sh deb BUILD_DIR CPACK VERSION [OPENED_LIBRARY...]
#       `cpack` into a temporary folder: the package's name, version, contents and dependencies, also
#       of the libraries the program opens at run time.
set -uo pipefail

readonly kId=io.github.kovra.Kovra
readonly kBinary=kovra
readonly kPrefix=/opt/kovra-install-test

mode=$1
build=$2
tool=$3
version=$4
iconTool=${5:-}
openedLibraries=("${@:5}")

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
# shellcheck source=manifest.sh
source "$(dirname "${BASH_SOURCE[0]}")/manifest.sh"
manifest_save "$build" "$work"
cleanup() {
    manifest_restore
    rm -rf "$work"
}
trap cleanup EXIT

# The files that must be installed, relative to the prefix; icons come in any of the hicolor sizes.
ExpectedFile() {
    case $1 in
        bin/"$kBinary" | share/applications/"$kId".desktop | share/metainfo/"$kId".metainfo.xml \
            | share/doc/kovra/copyright | share/doc/kovra/changelog.gz | share/man/man6/"$kBinary".6.gz) return 0 ;;
        share/icons/hicolor/*x*/apps/"$kId".png) return 0 ;;
    esac
    return 1
}

# Every file of the tree `root` lies below `prefix` and is one we install; the fixed ones are there.
CheckFileSet() {
    local root=$1 prefix=$2 path relative
    while IFS= read -r path; do
        relative=${path#"$root"}
        if [[ $relative != "$prefix"/* ]] || ! ExpectedFile "${relative#"$prefix"/}"; then
            fail "unexpected file installed: $relative"
        fi
    done < <(find "$root" -type f -o -type l)
    for relative in bin/$kBinary share/applications/$kId.desktop share/metainfo/$kId.metainfo.xml \
        share/doc/kovra/copyright share/doc/kovra/changelog.gz share/man/man6/$kBinary.6.gz \
        share/icons/hicolor/32x32/apps/$kId.png; do
        [[ -f $root$prefix/$relative ]] || fail "missing: $prefix/$relative"
    done
}

DesktopValue() {
    sed -n "s/^$2=//p" "$1" | head -n 1
}

# MetainfoValue FILE TAG ATTRIBUTES: the text of the first element TAG that has exactly ATTRIBUTES.
MetainfoValue() {
    sed -n "s:.*<$2$3>\([^<]*\)</$2>.*:\1:p" "$1" | head -n 1
}

PngSize() {
    local bytes
    read -r -a bytes < <(od -An -tu1 -j16 -N8 "$1")
    ((${#bytes[@]} == 8)) || return 1
    echo "$(((bytes[0] << 24) + (bytes[1] << 16) + (bytes[2] << 8) + bytes[3]))x$(((bytes[4] << 24) + (bytes[5] << 16) + (bytes[6] << 8) + bytes[7]))"
}

CheckIcons() {
    local share=$1 icon folder size
    for icon in "$share"/icons/hicolor/*/apps/"$kId".png; do
        [[ -f $icon ]] || continue
        folder=$(basename "$(dirname "$(dirname "$icon")")")
        if [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
            fail "$icon is not a PNG file"
            continue
        fi
        size=$(PngSize "$icon")
        [[ $size == "$folder" ]] || fail "$icon is $size, its folder says $folder"
    done
    if [[ -n $iconTool ]]; then
        "$iconTool" --check "$share" 2>&1 | grep -v '^QStandardPaths' >&2
        ((PIPESTATUS[0] == 0)) || fail "the installed icons are not the program's icon (run kovra-icon data)"
    fi
}

CheckDesktopEntry() {
    local desktop=$1 prefixDir=$2 output exec icon
    if ! output=$(desktop-file-validate "$desktop" 2>&1); then
        fail "desktop-file-validate reports errors"
    fi
    if grep -E ': (error|warning|hint): ' <<<"$output" >&2; then
        fail "desktop-file-validate complains about $desktop"
    fi
    exec=$(DesktopValue "$desktop" Exec)
    [[ ${exec%% *} == "$kBinary" ]] || fail "Exec=$exec does not start the installed $kBinary"
    [[ -x $prefixDir/bin/${exec%% *} ]] || fail "Exec=$exec: no such program in $prefixDir/bin"
    icon=$(DesktopValue "$desktop" Icon)
    [[ -f $prefixDir/share/icons/hicolor/32x32/apps/$icon.png ]] || fail "Icon=$icon is not installed"
    # The program's window class is its executable's name.
    [[ $(DesktopValue "$desktop" StartupWMClass) == "$kBinary" ]] || fail "StartupWMClass is not $kBinary"
    [[ $(DesktopValue "$desktop" Terminal) == false ]] || fail "Terminal is not false"
}

# appstreamcli exits non-zero on errors; warnings fail too, except about screenshots.
CheckAppStreamOutput() {
    local what=$1 status=$2 output=$3
    if ((status != 0)); then
        echo "$output" >&2
        fail "$what reports errors"
    fi
    if grep -E '^ *W: ' <<<"$output" | grep -vE '^ *W: [^ ]+ screenshot-' >&2; then
        fail "$what warns"
    fi
}

CheckMetainfo() {
    local metainfo=$1 prefixDir=$2 output status
    output=$(appstreamcli validate --no-net "$metainfo" 2>&1)
    status=$?
    CheckAppStreamOutput "appstreamcli validate" $status "$output"
    output=$(appstreamcli validate-tree --no-net "$prefixDir" 2>&1)
    status=$?
    CheckAppStreamOutput "appstreamcli validate-tree" $status "$output"
    [[ $(MetainfoValue "$metainfo" id '') == "$kId" ]] || fail "metainfo id is not $kId"
    [[ $(MetainfoValue "$metainfo" launchable ' type="desktop-id"') == "$kId.desktop" ]] \
        || fail "metainfo launchable is not $kId.desktop"
    [[ $(MetainfoValue "$metainfo" binary '') == "$kBinary" ]] || fail "metainfo provides no binary $kBinary"
    grep -q "<release version=\"$version\" " "$metainfo" || fail "metainfo has no release $version"
}

CheckLayout() {
    local root=$work/root prefixDir=$work/root$kPrefix
    if ! DESTDIR=$root "$tool" --install "$build" --prefix "$kPrefix" >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        fail "cmake --install failed"
        return
    fi
    CheckFileSet "$root" "$kPrefix"
    [[ -x $prefixDir/bin/$kBinary ]] || fail "bin/$kBinary is not executable"
    if readelf -d "$prefixDir/bin/$kBinary" | grep -E 'R(UN)?PATH' >&2; then
        fail "the installed program keeps a library search path"
    fi
    CheckIcons "$prefixDir/share"
    CheckDesktopEntry "$prefixDir/share/applications/$kId.desktop" "$prefixDir"
    CheckMetainfo "$prefixDir/share/metainfo/$kId.metainfo.xml" "$prefixDir"
}

# The package that owns the library file `path`, seen through the merged /usr both ways.
OwningPackage() {
    local path=$1 candidate real
    real=$(readlink -f "$path")
    for candidate in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
        dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
    done
    return 1
}

# Every library the program needs comes from a package the .deb depends on, and no font package
# is among them: the typefaces are built in.
CheckDependencies() {
    local deb=$1 program=$work/unpacked/usr/bin/$kBinary depends names library path package
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    names=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g')
    if grep -q '^fonts-' <<<"$names"; then
        fail "the package depends on a font package"
    fi
    while read -r library; do
        path=$(ldd "$program" | awk -v lib="$library" '$1 == lib && $2 == "=>" { print $3; exit }')
        [[ -n $path ]] || path=$("$(command -v ldconfig || echo /sbin/ldconfig)" -p | awk -v lib="$library" '$1 == lib { print $NF; exit }')
        if [[ -z $path || ! -e $path ]]; then
            fail "$library, which the program needs, is not found here"
        elif ! package=$(OwningPackage "$path"); then
            fail "no installed package provides $library ($path)"
        elif ! grep -qFx "$package" <<<"$names"; then
            fail "$library comes from $package, which Depends does not name"
        fi
    done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; printf '%s\n' "${openedLibraries[@]}")
}

CheckPackage() {
    if ! "$tool" --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log" >&2
        fail "cpack failed"
        return
    fi
    local debs=("$work"/package/*.deb) deb listing
    if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
        fail "cpack made no single .deb"
        return
    fi
    deb=${debs[0]}
    [[ $(dpkg-deb -f "$deb" Package) == kovra ]] || fail "package name is not kovra"
    [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version is not $version"
    [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "package has no maintainer"
    [[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "package has no description"
    listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
    if grep -v ' root/root ' <<<"$listing" >&2; then
        fail "package files not owned by root"
    fi
    mkdir -p "$work/listed"
    awk '$1 !~ /^d/ { print $NF }' <<<"$listing" | sed 's:^\./::' | while IFS= read -r path; do
        mkdir -p "$work/listed/$(dirname "$path")" && touch "$work/listed/$path"
    done
    CheckFileSet "$work/listed" /usr
    dpkg-deb -x "$deb" "$work/unpacked"
    CheckDependencies "$deb"
    if readelf -S "$work/unpacked/usr/bin/$kBinary" | grep -qE '\.(symtab|debug_info)'; then
        fail "the packaged program is not stripped"
    fi
    desktop-file-validate "$work/unpacked/usr/share/applications/$kId.desktop" \
        || fail "the packaged desktop entry is not valid"
    CheckManualPage "$work/unpacked/usr/share/man/man6/$kBinary.6.gz"
    # Debian's package checker: any error fails (warnings are shown).
    local report
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges')
    [[ -z $report ]] || echo "$report" >&2
    if grep -q '^E: ' <<<"$report"; then
        fail "lintian reports errors"
    fi
}

# The manual page is compressed without a name or time stamp, and man reads it with its name line.
CheckManualPage() {
    local page=$1 text
    [[ $(od -An -tx1 -j4 -N4 "$page" | tr -d ' \n') == 00000000 ]] || fail "$page keeps a time stamp"
    text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man cannot read $page"
    grep -q '^NAME' <<<"$text" && grep -q 'kovra - ' <<<"$text" || fail "$page has no NAME line for kovra"
}

for need in desktop-file-validate:desktop-file-utils appstreamcli:appstream dpkg-shlibdeps:dpkg-dev \
    readelf:binutils lintian:lintian man:man-db; do
    command -v "${need%%:*}" >/dev/null || fail "${need%%:*} is missing (package ${need#*:})"
done
((failures == 0)) || exit 1

case $mode in
    layout) CheckLayout ;;
    deb) CheckPackage ;;
    *)
        echo "usage: $0 layout|deb BUILD_DIR TOOL VERSION [KOVRA_ICON]" >&2
        exit 2
        ;;
esac

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install $mode: all checks passed"
