#!/usr/bin/env bash
# Finding and measuring particles on a stack: atl against ImageJ's Analyze Particles, whole
# process against whole process, on the same generated stack in the same run.
#
# The stack: 100 pages of 1024 x 1024 grey pixels, 120 dark discs and ellipses a page (areas of
# about 80 to 1300 pixels, grey 20 to 110 on a ground of 170 to 230 with noise), at least six
# pixels apart so that no two are outlined as one. Both programs threshold at 125, find the
# objects of every page, keep those of 30 to 100000 pixels and write a table of them:
#   atl     --open stack.tif --script count.atl --keep-area 30-100000 --results r.csv --summary s.csv
#           (count.atl: "125 _mask" and "1 _outline", replayed on every page; TRACE=1 uses
#           "125 _mask", "50 0 _trace", "125 _mask" instead)
#   ImageJ  imagej -b particles.ijm: the measurements atl's table has (area, mean, min and max,
#           centroid, perimeter, box, ellipse, shape, integrated density, page), open,
#           setThreshold(0, 125), Analyze Particles with "size=30-100000 display clear stack",
#           the Results table saved as CSV
# ImageJ runs on a virtual X display (Xvfb) started once before the timings, so that its start-up
# is not charged to ImageJ. Times are wall seconds and CPU seconds (user + system of all threads,
# bash's time), median of RUNS rounds, the two programs alternating in each round: on a busy
# machine the CPU seconds are the steadier figure. The counts of both tables are printed, and
# per page where they differ. One more atl run under GNU time gives its peak resident memory
# against the stack's pixel bytes.
#
# This script installs nothing: scripts/install-deps.sh bench (imagej, xvfb) as root first.
# Environment: RUNS=3, PAGES=100 (fewer for a quick try), ATL=build/src/atl, WORK=a temporary
# folder (KEEP=1 keeps it).
set -euo pipefail

name=run-particles.sh
source "$(dirname "$0")/imagej_peer.sh"
RUNS=${RUNS:-3}
PAGES=${PAGES:-100}

echo "Generating the stack in $WORK ..." >&2
"$PY" - "$WORK/stack.tif" "$PAGES" <<'PYTHON'
import sys
import cv2
import numpy as np

rng = np.random.default_rng(16)
pages = []
for p in range(int(sys.argv[2])):
    page = rng.integers(170, 231, size=(1024, 1024), dtype=np.int16)
    page = cv2.GaussianBlur(page.astype(np.float32), (0, 0), 2).astype(np.uint8)
    placed = []
    while len(placed) < 120:
        a = int(rng.integers(5, 21))
        b = int(rng.integers(max(5, a // 2), a + 1))
        x = int(rng.integers(a + 4, 1024 - a - 4))
        y = int(rng.integers(a + 4, 1024 - a - 4))
        if any((x - u) ** 2 + (y - v) ** 2 < (a + r + 6) ** 2 for u, v, r in placed):
            continue
        placed.append((x, y, a))
        grey = int(rng.integers(20, 111))
        cv2.ellipse(page, (x, y), (a, b), float(rng.integers(0, 180)), 0, 360, grey, cv2.FILLED, cv2.LINE_8)
    pages.append(page)
ok = cv2.imwritemulti(sys.argv[1], pages, [cv2.IMWRITE_TIFF_COMPRESSION, 1])
sys.exit(0 if ok else 1)
PYTHON

if [[ -n "${TRACE:-}" ]]; then
  printf '125 _mask\n50 0 _trace\n125 _mask\n' > "$WORK/count.atl"
else
  printf '125 _mask\n1 _outline\n' > "$WORK/count.atl"
fi
cat > "$WORK/particles.ijm" <<IJM
setBatchMode(true);
run("Set Measurements...", "area mean min centroid perimeter bounding fit shape integrated stack redirect=None decimal=3");
open("$WORK/stack.tif");
setThreshold(0, 125);
run("Analyze Particles...", "size=30-100000 display clear stack");
saveAs("Results", "$WORK/ij.csv");
eval("script", "System.exit(0);");
IJM

run_atl() {
  "$ATL" --open "$WORK/stack.tif" --script "$WORK/count.atl" --keep-area 30-100000 \
    --results "$WORK/r.csv" --summary "$WORK/s.csv" > /dev/null
}
run_imagej() {
  rm -f "$WORK/ij.csv"
  imagej -b "$WORK/particles.ijm" > "$WORK/ij.log" 2>&1 || true
  [[ -s "$WORK/ij.csv" ]] || { cat "$WORK/ij.log" >&2; die "ImageJ wrote no table"; }
}

start_xvfb

# Wall and CPU seconds (user + system, all threads and child processes) of one run.
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" ; } 2> "$WORK/time.txt"
  awk '{ printf "%.2f %.2f", $1, $2 + $3 }' "$WORK/time.txt"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

atl_wall=() atl_cpu=() ij_wall=() ij_cpu=()
for ((round = 1; round <= RUNS; ++round)); do
  for who in $( ((round % 2)) && echo "atl imagej" || echo "imagej atl"); do
    read -r wall cpu <<< "$(timed "run_$who")"
    if [[ $who == atl ]]; then atl_wall+=("$wall"); atl_cpu+=("$cpu"); else ij_wall+=("$wall"); ij_cpu+=("$cpu"); fi
  done
  echo "round $round: atl ${atl_wall[-1]} s wall, ${atl_cpu[-1]} s CPU; ImageJ ${ij_wall[-1]} s wall, ${ij_cpu[-1]} s CPU" >&2
done

# Counts: rows of atl's results (after its header row) and of ImageJ's Results table,
# page by page (ImageJ's "Slice" column, atl's "image" column).
"$PY" - "$WORK/r.csv" "$WORK/ij.csv" <<'PYTHON'
import csv, sys, collections
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f))
col = rows[0].index('image')
ours = collections.Counter(int(r[col]) for r in rows[1:])
with open(sys.argv[2], newline='') as f:
    ij = list(csv.DictReader(f))
theirs = collections.Counter(int(r['Slice']) - 1 for r in ij)
print(f"objects: atl {sum(ours.values())}, ImageJ {sum(theirs.values())}")
for page in sorted(set(ours) | set(theirs)):
    if ours[page] != theirs[page]:
        print(f"  page {page}: atl {ours[page]}, ImageJ {theirs[page]}")
PYTHON
ratio() { awk -v a="$1" -v j="$2" 'BEGIN { printf "%.2f", j / a }'; }
aw=$(printf '%s\n' "${atl_wall[@]}" | median) ac=$(printf '%s\n' "${atl_cpu[@]}" | median)
jw=$(printf '%s\n' "${ij_wall[@]}" | median) jc=$(printf '%s\n' "${ij_cpu[@]}" | median)
echo "median of $RUNS runs, seconds:  wall: atl $aw, ImageJ $jw, ImageJ / atl = $(ratio "$aw" "$jw")"
echo "                               CPU:  atl $ac, ImageJ $jc, ImageJ / atl = $(ratio "$ac" "$jc")"
if [[ -x /usr/bin/time ]]; then
  peak=$(/usr/bin/time -f '%M' "$ATL" --open "$WORK/stack.tif" --script "$WORK/count.atl" --keep-area 30-100000 \
    --results "$WORK/r.csv" --summary "$WORK/s.csv" 2>&1 > /dev/null | tail -n 1)
  awk -v k="$peak" -v p="$PAGES" 'BEGIN { printf "atl peak memory: %.0f MB, %.2f x the stack'"'"'s %d MB of pixels\n", k / 1024, k * 1024 / (p * 1048576), p }'
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
