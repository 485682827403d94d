#!/usr/bin/env bash
# Makes the JPEG test fixtures from ImageMagick's built-in photograph "rose:"
# (70 x 46: no side a multiple of 8 or 16, so every edge case of MCU padding
# shows). Needs libjpeg-turbo-progs and imagemagick. The fixtures are committed;
# run this only to remake them.
set -euo pipefail
cd "$(dirname "$0")"
convert rose: rose.ppm
q=85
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
printf '0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n' > three-scans.txt
jpegtran -scans three-scans.txt base-444.jpg > scans-444.jpg
rm three-scans.txt
# Quality 50 baseline: exactly the Annex K tables (used to strip DQT and DHT).
cjpeg -quality 50 -sample 2x2 -baseline rose.ppm > annexk-420.jpg
# ImageMagick's own writes.
convert rose: -quality 80 -sampling-factor 2x2 im-420.jpg
convert rose: -quality 92 -sampling-factor 1x1 -interlace JPEG im-prog-444.jpg
convert rose: -quality 80 -colorspace Gray im-grey.jpg
# Files the codec recognises but does not read.
cjpeg -quality $q -rgb rose.ppm > adobe-rgb.jpg
convert rose: -quality 80 -colorspace CMYK cmyk.jpg
cjpeg -quality $q -arithmetic rose.ppm > arithmetic.jpg
cjpeg -quality $q -sample 1x2 rose.ppm > sample-1x2.jpg
cjpeg -quality $q -sample 2x2,2x1,1x1 rose.ppm > sample-chroma.jpg
# Derived by rewriting segments: no DQT and no DHT (the decoder's Annex K
# defaults), and the same quantisation tables as 16-bit entries.
python3 - <<'PY'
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
