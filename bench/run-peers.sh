#!/usr/bin/env bash
# Times the ATL interpreter against three other Forth systems on the same small CPU-bound
# programs (bench/peers/*.atl and their twins bench/peers/*.fs) and prints tables of median
# seconds and of the ratios atl/peer.
#
# This script installs nothing. Install the peers first (as root, or follow what it prints):
#     scripts/install-deps.sh bench        # gforth (gforth, gforth-fast), pforth, hyperfine
#
# Usage: bench/run-peers.sh [KERNEL]...     (default: every kernel in bench/peers)
# Environment:
#   RUNS=5        timed runs per program and system (the median is reported)
#   WARMUP=1      untimed runs before them
#   TIMER=rounds  (default) RUNS rounds; in each round every program runs once in every
#                 system, the systems in a rotating order, so that a burst of load from other
#                 work on the machine is shared out instead of landing on one system. Wall
#                 time and CPU time (user + system) are taken with bash's time keyword.
#   TIMER=hyperfine  hyperfine --shell=none, all runs of one system back to back; wall time only.
#   ATL=path      the atl binary to time (default build/src/atl, built here when missing)
#   SYSTEMS="atl gforth-fast gforth pforth"   the systems to run, in table order
#   KEEP=dir      keep the raw timings (one file per program and system, or hyperfine's
#                 JSON and CSV) in dir
#
# Every program prints one integer checksum. Before timing, each program is run once in every
# system and the checksums must all agree; a system whose output is not that one integer (an
# error message, a missing word) stops the script. Peers are judged by their output, never by
# their exit status: pforth reports a failing INCLUDE on standard output and may still exit 0.
#
# The times include process start-up, which is a few milliseconds for every system
# (see bench/README.md).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
peers="$here/peers"
RUNS=${RUNS:-5}
WARMUP=${WARMUP:-1}
ATL=${ATL:-$root/build/src/atl}
read -r -a systems <<< "${SYSTEMS:-atl gforth-fast gforth pforth}"

die() { echo "run-peers.sh: $*" >&2; exit 1; }

# ---- the programs ----
kernels=("$@")
if [[ ${#kernels[@]} -eq 0 ]]; then
  for f in "$peers"/*.atl; do kernels+=("$(basename "$f" .atl)"); done
fi
for k in "${kernels[@]}"; do
  [[ -f "$peers/$k.atl" && -f "$peers/$k.fs" ]] || die "no program pair $peers/$k.atl and $k.fs"
done

# ---- the systems ----
for s in "${systems[@]}"; do
  case "$s" in
    atl)
      if [[ ! -x "$ATL" ]]; then
        [[ "$ATL" == "$root/build/src/atl" ]] || die "ATL=$ATL is not an executable"
        echo "Building atl ..." >&2
        cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$root/build" -j2 --target atl >/dev/null
      fi ;;
    gforth|gforth-fast|pforth)
      command -v "$s" >/dev/null || die "$s is not installed; run scripts/install-deps.sh bench" ;;
    *) die "unknown system '$s'" ;;
  esac
done
TIMER=${TIMER:-rounds}
case "$TIMER" in
  rounds) ;;
  hyperfine) command -v hyperfine >/dev/null || die "hyperfine is not installed" ;;
  *) die "unknown TIMER '$TIMER'" ;;
esac

# The command line that runs kernel $2 in system $1, one word per line (no shell quoting needed:
# the paths come from this checkout). Each system must leave by itself at the end of the file:
# gforth is told to with "-e bye"; pforth -q FILE and atl -f FILE do not read standard input
# after the file, and standard input is /dev/null anyway.
command_for() {
  case "$1" in
    atl) printf '%s\n' "$ATL" -f "$peers/$2.atl" ;;
    gforth|gforth-fast) printf '%s\n' "$1" "$peers/$2.fs" -e bye ;;
    pforth) printf '%s\n' pforth -q "$peers/$2.fs" ;;
  esac
}

run_once() {  # system kernel: prints what the program printed on standard output
  local -a cmd
  mapfile -t cmd < <(command_for "$1" "$2")
  "${cmd[@]}" </dev/null 2>"$tmp/stderr" || true
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ---- checksums ----
echo "Checking checksums ..." >&2
for k in "${kernels[@]}"; do
  ref=""
  for s in "${systems[@]}"; do
    out=$(run_once "$s" "$k" | tr -s ' \t\r\n' ' ' | sed 's/^ //; s/ $//')
    if [[ ! "$out" =~ ^-?[0-9]+$ ]]; then
      head -c 2000 "$tmp/stderr" >&2
      die "$k in $s printed '$out', not one integer"
    fi
    if [[ -z "$ref" ]]; then ref=$out
    elif [[ "$out" != "$ref" ]]; then die "$k: $s printed $out, ${systems[0]} printed $ref"
    fi
  done
  printf '  %-10s %s\n' "$k" "$ref" >&2
done

# ---- timing ----
# median_of: the median of the numbers on standard input (mean of the middle two for an even count)
median_of() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1;
    if (NR % 2) printf "%.3f\n", v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# run_timed COMMAND...: runs it with no input and no output; prints "wall user system" seconds
run_timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" </dev/null >/dev/null 2>&1; } 2>&1 || true
}

declare -A wall cpu
n=${#systems[@]}

if [[ $TIMER == rounds ]]; then
  for ((r = -WARMUP; r < RUNS; r++)); do
    if ((r < 0)); then echo "Warm-up round $((r + WARMUP + 1)) of $WARMUP ..." >&2
    else echo "Round $((r + 1)) of $RUNS ..." >&2; fi
    for k in "${kernels[@]}"; do
      for ((j = 0; j < n; j++)); do
        s=${systems[$(( (j + r + WARMUP) % n ))]}
        mapfile -t cmd < <(command_for "$s" "$k")
        t=$(run_timed "${cmd[@]}")
        ((r < 0)) || echo "$t" >> "$tmp/$k.$s.times"
      done
    done
  done
  for k in "${kernels[@]}"; do
    for s in "${systems[@]}"; do
      wall[$k,$s]=$(awk '{ print $1 }' "$tmp/$k.$s.times" | median_of)
      cpu[$k,$s]=$(awk '{ print $2 + $3 }' "$tmp/$k.$s.times" | median_of)
    done
  done
else
  for k in "${kernels[@]}"; do
    echo "Timing $k with hyperfine ($WARMUP warm-up, $RUNS timed runs per system) ..." >&2
    args=()
    for s in "${systems[@]}"; do
      args+=(--command-name "$s" "$(command_for "$s" "$k" | paste -sd' ')")
    done
    # --ignore-failure: a peer that printed the right checksum is timed even if it exits non-zero.
    hyperfine --shell=none --ignore-failure --style none --warmup "$WARMUP" --runs "$RUNS" \
      --export-json "$tmp/$k.json" --export-csv "$tmp/$k.csv" "${args[@]}" >/dev/null
    # CSV columns: command,mean,stddev,median,user,system,min,max
    while IFS=, read -r name _ _ median _; do
      [[ "$name" == command ]] && continue
      wall[$k,$name]=$(printf '%.3f' "$median")
    done < "$tmp/$k.csv"
  done
fi
if [[ -n "${KEEP:-}" ]]; then
  mkdir -p "$KEEP"
  find "$tmp" -maxdepth 1 -type f ! -name stderr -exec cp {} "$KEEP"/ \;
fi

# ---- tables ----
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
table() {  # title, name of the associative array holding the medians
  local -n med=$2
  echo
  echo "$1"
  local line k s
  line=$(printf '%-10s' kernel)
  for s in "${systems[@]}"; do line+=$(printf ' %11s' "$s"); done
  for s in "${systems[@]}"; do [[ $s == atl ]] || line+=$(printf ' %16s' "atl/$s"); done
  echo "$line"
  for k in "${kernels[@]}"; do
    line=$(printf '%-10s' "$k")
    for s in "${systems[@]}"; do line+=$(printf ' %11s' "${med[$k,$s]:--}"); done
    for s in "${systems[@]}"; do
      [[ $s == atl ]] && continue
      if [[ -n "${med[$k,atl]:-}" && -n "${med[$k,$s]:-}" ]]; then
        line+=$(printf ' %16s' "$(ratio "${med[$k,atl]}" "${med[$k,$s]}")")
      else line+=$(printf ' %16s' -); fi
    done
    echo "$line"
  done
}

table "Wall time, median seconds of $RUNS runs after $WARMUP warm-up ($TIMER); ratio = atl / peer" wall
if [[ $TIMER == rounds ]]; then
  table "CPU time (user + system), median seconds of the same runs; ratio = atl / peer" cpu
fi
