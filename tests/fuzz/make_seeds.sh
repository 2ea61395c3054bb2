#!/usr/bin/env bash
# Writes the picture fuzzer's seed corpus into DIR: small JPEG and BMP files of
# the kinds the decoders meet or must refuse, made with ImageMagick and
# libjpeg-turbo's cjpeg, each behind the operation byte of PictureFuzzer.cpp
# (0 header, 1 decode 24-bit, 2 decode 8-bit, 3 BMP load).
#   make_seeds.sh DIR
set -euo pipefail

(($# == 1)) || {
    echo "usage: make_seeds.sh DIR" >&2
    exit 2
}
out=$1
for tool in convert cjpeg python3; do
    command -v "$tool" >/dev/null || {
        echo "make_seeds: '$tool' is missing (tools/setup.sh installs it)" >&2
        exit 1
    }
done
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT

# seed OPERATION NAME FILE: the file behind its operation byte.
seed() {
    { printf '%b' "\\$(printf '%03o' "$1")"; cat "$3"; } >"$out/$1-$2"
}

# Sources: a colourful photograph-like picture, and one with an odd size so
# that rows need padding and the chroma blocks are partial.
convert rose: -resize '16x12!' "$work/rose.ppm"
convert rose: -resize '13x7!' "$work/odd.ppm"
convert -size 9x5 gradient:navy-orange "$work/gradient.ppm"

# JPEG: baseline in the assets' coding and the other layouts libjpeg takes.
cjpeg -quality 75 -sample 2x2 "$work/rose.ppm" >"$work/baseline420.jpg"
cjpeg -quality 90 -sample 1x1 "$work/odd.ppm" >"$work/baseline444.jpg"
cjpeg -quality 60 -sample 2x1 "$work/odd.ppm" >"$work/baseline422.jpg"
cjpeg -grayscale "$work/gradient.ppm" >"$work/gray.jpg"
cjpeg -progressive "$work/rose.ppm" >"$work/progressive.jpg"
cjpeg -restart 1B -optimize "$work/odd.ppm" >"$work/restart.jpg"
cjpeg -arithmetic "$work/gradient.ppm" >"$work/arithmetic.jpg"
convert "$work/gradient.ppm" -colorspace CMYK -quality 80 "$work/cmyk.jpg"
convert "$work/odd.ppm" -set comment "kovra seed" -quality 85 -sampling-factor 2x2 "$work/comment.jpg"

for name in baseline420 baseline444 baseline422 gray progressive restart arithmetic cmyk comment; do
    seed 1 "$name.jpg" "$work/$name.jpg"
    seed 2 "$name.jpg" "$work/$name.jpg"
done
seed 0 baseline420.jpg "$work/baseline420.jpg"
seed 0 progressive.jpg "$work/progressive.jpg"

# BMP: 24-bit bottom-up (the assets' layout), top-down, an odd width that pads
# its rows, and the kinds the reader refuses (8-bit palette, 32-bit).
convert "$work/rose.ppm" -type TrueColor BMP3:"$work/bottomup.bmp"
convert "$work/odd.ppm" -type TrueColor BMP3:"$work/odd.bmp"
convert "$work/gradient.ppm" -type TrueColor BMP3:"$work/gradient.bmp"
python3 - "$work/gradient.bmp" "$work/topdown.bmp" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
height = struct.unpack_from("<i", data, 22)[0]
struct.pack_into("<i", data, 22, -height)  # rows top to bottom; the pixel bytes stay as they are
open(sys.argv[2], "wb").write(data)
EOF
convert "$work/rose.ppm" -type Palette -colors 16 BMP3:"$work/palette.bmp"
convert "$work/odd.ppm" -type TrueColorAlpha -alpha on BMP:"$work/alpha.bmp"
for name in bottomup odd gradient topdown palette alpha; do
    seed 3 "$name.bmp" "$work/$name.bmp"
done
