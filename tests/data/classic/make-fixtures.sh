#!/usr/bin/env bash
# Makes the classic-codec fixtures from the small source pictures beside this
# script, with netpbm and ImageMagick (Debian packages), and writes next to each
# fixture NAME.expect.ppm: the pixels the peer decodes it to, as plain text.
# Run once by hand; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
im=/usr/bin/convert
exp() { "$@" | pnmtoplainpnm > "$out.expect.ppm"; }

ppmtopgm grey.ppm > grey.pgm
printf 'P1\n7 5\n1 0 1 0 1 0 1\n0 1 0 1 0 1 0\n1 1 1 1 1 1 1\n0 0 0 0 0 0 0\n1 0 0 1 0 0 1\n' > mask.pbm

# PCX
ppmtopcx -24bit full.ppm > pcx24.pcx
ppmtopcx -8bit full.ppm > pcx8.pcx
ppmtopcx -planes=4 c16.ppm > pcx4p.pcx
ppmtopcx -planes=3 c8.ppm > pcx3p.pcx
ppmtopcx -planes=2 c4.ppm > pcx2p.pcx
ppmtopcx -planes=1 c2.ppm > pcx1.pcx
ppmtopcx -packed c16.ppm > pcxpacked.pcx
$im full.ppm im24.pcx
$im c16.ppm -type palette im8.pcx
for f in pcx24 pcx8 pcx4p pcx3p pcx2p pcx1 im24 im8; do out=$f.pcx; exp pcxtoppm $out; done

# TGA
pamtotga -cmap c16.ppm > tga_map_rle.tga
pamtotga -cmap -norle c16.ppm > tga_map_raw.tga
pamtotga -rgb full.ppm > tga24_rle.tga
pamtotga -rgb -norle full.ppm > tga24_raw.tga
pamtotga -mono grey.pgm > tga_grey_rle.tga
pamtotga -mono -norle grey.pgm > tga_grey_raw.tga
$im c15.ppm -depth 5 im16.tga
$im full.ppm -compress RLE im24_rle.tga
$im full.ppm -compress none im24_raw.tga
$im full.ppm -orient TopLeft im24_top.tga
$im full.ppm -flop -orient TopRight im24_rtl.tga
$im full.ppm -alpha set -channel A -evaluate set 50% +channel im32.tga
$im c16.ppm -type palette -compress RLE im8_rle.tga
$im grey.pgm im_grey.tga
# Decoded by netpbm: ImageMagick 6 writes its rows top first but marks them
# bottom-up, and its reader flips them back, so only the standard reading counts.
for f in *.tga; do out=$f; exp sh -c "tgatoppm $out | pnmdepth 255"; done
# netpbm ignores the right-to-left bit; ImageMagick reads it (the file is top-down).
out=im24_rtl.tga; exp $im $out -auto-orient ppm:-
# 5-bit channels as netpbm reads them, widened as this library does:
# (v << 3) | (v >> 2) rather than netpbm's v * 255 / 31.
tgatoppm im16.tga | pnmtoplainpnm | awk 'NR <= 2 { print; next } NR == 3 { print 255; next }
  { line = ""; for (i = 1; i <= NF; i++) line = line (i > 1 ? " " : "") ($i * 8 + int($i / 4)); print line }' \
  > im16.tga.expect.ppm

# IFF (ImageMagick hands ILBM to netpbm)
ppmtoilbm c2.ppm > ilbm1.iff
ppmtoilbm c16.ppm > ilbm4.iff
ppmtoilbm -nocompress c16.ppm > ilbm4_raw.iff
ppmtoilbm -maskfile mask.pbm c16.ppm > ilbm4_mask.iff
ppmtoilbm -fixplanes 8 c16.ppm > ilbm8.iff
ppmtoilbm full.ppm > ilbm5.iff
ppmtoilbm -24force full.ppm > ilbm24.iff
for f in *.iff; do out=$f; exp ilbmtoppm $out; done
rm -f grey.pgm mask.pbm
