#!/usr/bin/env bash
# Makes the JPEG test fixtures from ImageMagick's built-in photograph "rose:"
# (70 x 46: no side a multiple of 8 or 16, so every edge case of MCU padding
# shows). Needs libjpeg-turbo-progs and imagemagick. The fixtures are committed;
# run this only to remake them.
set -euo pipefail
cd "$(dirname "$0")"
convert rose: rose.ppm
q=85
# Runs the Python script on stdin with segments(d) defined: a JPEG file's
# segments as (marker, bytes), the last one the first scan with what follows.
rewrite_segments() {
  python3 -c "$(cat <<'PY'
import struct
def segments(d):
    i, out = 2, []
    while True:
        m = d[i + 1]
        if m == 0xDA:
            out.append((m, d[i:]))
            return out
        n = struct.unpack('>H', d[i + 2:i + 4])[0]
        out.append((m, d[i:i + 2 + n]))
        i += 2 + n
PY
)
$(cat)"
}
# The same coefficients in one sequential scan per component.
one_scan_per_component() {
  printf '0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n' > three-scans.txt
  jpegtran -scans three-scans.txt "$1"
  rm three-scans.txt
}
for s in 1x1:444 2x1:422 2x2:420; do
  f=${s%%:*}; n=${s##*:}
  cjpeg -quality $q -sample $f rose.ppm > base-$n.jpg
  cjpeg -quality $q -sample $f -progressive rose.ppm > prog-$n.jpg
done
cjpeg -quality $q -grayscale rose.ppm > base-grey.jpg
cjpeg -quality $q -grayscale -progressive rose.ppm > prog-grey.jpg
# Restart markers: every MCU row, and every 3 MCUs.
cjpeg -quality $q -sample 2x2 -restart 1 rose.ppm > restart-420.jpg
cjpeg -quality $q -sample 1x1 -restart 3B -progressive rose.ppm > restart-prog-444.jpg
# One sequential scan per component (same coefficients as base-444.jpg).
one_scan_per_component base-444.jpg > scans-444.jpg
# Quality 50 baseline: exactly the Annex K tables (used to strip DQT and DHT).
cjpeg -quality 50 -sample 2x2 -baseline rose.ppm > annexk-420.jpg
# ImageMagick's own writes.
convert rose: -quality 80 -sampling-factor 2x2 im-420.jpg
convert rose: -quality 92 -sampling-factor 1x1 -interlace JPEG im-prog-444.jpg
convert rose: -quality 80 -colorspace Gray im-grey.jpg
# RGB with Adobe's marker and the identifiers 'R', 'G', 'B'; two samplings
# without a fast way.
cjpeg -quality $q -rgb rose.ppm > adobe-rgb.jpg
cjpeg -quality $q -sample 1x2 rose.ppm > sample-1x2.jpg
cjpeg -quality $q -sample 2x2,2x1,1x1 rose.ppm > sample-chroma.jpg
# Files the codec recognises but does not read.
convert rose: -quality 80 -colorspace CMYK cmyk.jpg
cjpeg -quality $q -arithmetic rose.ppm > arithmetic.jpg
# Derived by rewriting segments: no DQT and no DHT (the decoder's Annex K
# defaults), and the same quantisation tables as 16-bit entries.
rewrite_segments <<'PY'
d = open('annexk-420.jpg', 'rb').read()
segs = segments(d)
open('notables-420.jpg', 'wb').write(b'\xff\xd8' + b''.join(s for m, s in segs if m not in (0xDB, 0xC4)))
def widen(seg):
    body, out = seg[4:], b''
    while body:
        pq = body[0]
        assert pq >> 4 == 0
        out += bytes([0x10 | (pq & 15)]) + b''.join(struct.pack('>H', v) for v in body[1:65])
        body = body[65:]
    return b'\xff\xdb' + struct.pack('>H', len(out) + 2) + out
open('dqt16-420.jpg', 'wb').write(b'\xff\xd8' + b''.join(widen(s) if m == 0xDB else s for m, s in segs))
PY
# Every sampling libjpeg reads, baseline unless named: luma 4x1 (4:1:1), 4x2,
# 1x4, 2x4, 3x1, 3x2, 1x3; chroma other than 1x1; one component of each kind
# of ratio. Then progressive, restarts and one scan per component over them.
for f in 4x1 4x2 1x4 2x4 3x1 3x2 1x3; do
  cjpeg -quality $q -sample $f rose.ppm > sample-$f.jpg
done
cjpeg -quality $q -sample 2x2,1x2,2x1 rose.ppm > sample-mixed.jpg
cjpeg -quality $q -sample 1x1,2x2,1x1 rose.ppm > sample-wide-cb.jpg
cjpeg -quality $q -sample 4x1 -progressive rose.ppm > prog-4x1.jpg
cjpeg -quality $q -sample 3x2 -progressive -restart 2B rose.ppm > restart-prog-3x2.jpg
one_scan_per_component sample-4x2.jpg > scans-4x2.jpg
# Colours by marker: RGB by the identifiers alone (the Adobe marker taken
# out), RGB by Adobe's transform 0 alone (identifiers 1, 2, 3), YCbCr by
# Adobe's transform 1 without JFIF, and transform 2 (YCCK) on three components.
# Luma 3x1 over Cb 2x1: a ratio that is not whole, which libjpeg refuses too
# (cjpeg does not write it: the frame header is rewritten).
rewrite_segments <<'PY'
def adobe(transform):
    return b'\xff\xee\x00\x0eAdobe\x00\x64\x00\x00\x00\x00' + bytes([transform])
def ids(seg, new):
    s = bytearray(seg)
    if s[1] == 0xDA:
        for k in range(s[4]):
            s[5 + 2 * k] = new[k]
    else:
        for k in range(s[9]):
            s[10 + 3 * k] = new[k]
    return bytes(s)
rgb = segments(open('adobe-rgb.jpg', 'rb').read())
open('rgb-ids.jpg', 'wb').write(b'\xff\xd8' + b''.join(s for m, s in rgb if m != 0xEE))
open('adobe-rgb-123.jpg', 'wb').write(b'\xff\xd8' + b''.join(
    ids(s, [1, 2, 3]) if m in (0xC0, 0xDA) else s for m, s in rgb))
ycc = segments(open('base-444.jpg', 'rb').read())
for name, t in (('adobe-ycc.jpg', 1), ('adobe-ycck3.jpg', 2)):
    open(name, 'wb').write(b'\xff\xd8' + b''.join(adobe(t) if m == 0xE0 else s for m, s in ycc))
def sampling(seg, factors):
    s = bytearray(seg)
    for k, f in enumerate(factors):
        s[11 + 3 * k] = f
    return bytes(s)
open('sample-fraction.jpg', 'wb').write(b'\xff\xd8' + b''.join(
    sampling(s, [0x31, 0x21, 0x11]) if m == 0xC0 else s for m, s in ycc))
PY
