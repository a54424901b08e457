#!/usr/bin/env bash
# Objects of known pixels measured by atl and by ImageJ's Analyze Particles, compared object by
# object with the truth (bench/objects_data.py makes the stacks, bench/objects_compare.py
# matches the rows by centroid and prints the table).
#
# objects.tif: PAGES pages of 1024 x 1024, 140 dark objects a page of radius 1 to 25 (squares of
# 1 x 1 to 4 x 4, discs, ellipses) on a noisy ground, one in eight cut by the edge. deep.tif: two
# 16-bit pages with objects of 2000 and 4000 on a ground of 20000 to 30000.
#   atl, new word  --open objects.tif --script count.atl     ("125 _mask", "1 _outline")
#   atl, _trace    --open objects.tif --script trace.atl     ("125 _mask", "50 0 _trace", "125 _mask":
#                  the mask made again, so the table measures the mask's pixels inside each outline)
#   ImageJ         setThreshold(0, 125), Analyze Particles "size=0-Infinity display clear stack"
# and the 16-bit stack through --measure-on deep.tif (ImageJ: setThreshold(0, 10000)).
#
# This script installs nothing: scripts/install-deps.sh bench (imagej, xvfb, python3-opencv,
# python3-pandas) as root first. Environment: PAGES=20, ATL=build/src/atl, WORK=a temporary
# folder (KEEP=1 keeps it).
set -euo pipefail

name=run-objects.sh
source "$(dirname "$0")/imagej_peer.sh"
PAGES=${PAGES:-20}

echo "Generating the stacks in $WORK ..." >&2
"$PY" "$here/objects_data.py" "$WORK" "$PAGES"

printf '125 _mask\n1 _outline\n' > "$WORK/count.atl"
printf '125 _mask\n50 0 _trace\n125 _mask\n' > "$WORK/trace.atl"
"$ATL" -q --open "$WORK/objects.tif" --script "$WORK/count.atl" --results "$WORK/outline.csv" 2> /dev/null
"$ATL" -q --open "$WORK/objects.tif" --script "$WORK/trace.atl" --results "$WORK/trace.csv" 2> /dev/null
"$ATL" -q --open "$WORK/deep.tif" --script "$WORK/count.atl" --measure-on "$WORK/deep.tif" \
  --results "$WORK/deep.csv" 2> /dev/null

imagej_table() {  # STACK THRESHOLD TABLE
  cat > "$WORK/particles.ijm" <<IJM
setBatchMode(true);
run("Set Measurements...", "area mean standard min centroid perimeter bounding fit shape feret's integrated median stack redirect=None decimal=6");
open("$1");
setThreshold(0, $2);
run("Analyze Particles...", "size=0-Infinity display clear stack");
saveAs("Results", "$3");
eval("script", "System.exit(0);");
IJM
  rm -f "$3"
  imagej -b "$WORK/particles.ijm" > "$WORK/ij.log" 2>&1 || true
  [[ -s "$3" ]] || { cat "$WORK/ij.log" >&2; die "ImageJ wrote no table"; }
}
start_xvfb
imagej_table "$WORK/objects.tif" 125 "$WORK/ij.csv"
imagej_table "$WORK/deep.tif" 10000 "$WORK/ij_deep.csv"

echo "== 8-bit stack: $PAGES pages, $(($(wc -l < "$WORK/truth.csv") - 1)) objects"
"$PY" "$here/objects_compare.py" "$WORK/truth.csv" "outline=$WORK/outline.csv" "_trace=$WORK/trace.csv" \
  "ImageJ=$WORK/ij.csv:ij"
echo "== 16-bit stack through --measure-on: objects of 2000 (page 0) and 4000 (page 1)"
"$PY" "$here/objects_compare.py" "$WORK/deep_truth.csv" "outline=$WORK/deep.csv" "ImageJ=$WORK/ij_deep.csv:ij"
"$PY" - "$WORK/deep.csv" <<'PYTHON'
import sys
import pandas as pd
t = pd.read_csv(sys.argv[1])
for page, rows in t.groupby("image"):
    print(f"page {page}: {len(rows)} objects, mean of means {rows['mean'].mean():.3f}, "
          f"min {rows['min'].min():g}, max {rows['max'].max():g}, median {rows['median'].median():g}")
PYTHON
