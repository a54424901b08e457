# Sourced by the scripts that run ImageJ beside atl: the checks, the work folder and its
# clean-up, and start_xvfb for the virtual display ImageJ draws on. Before sourcing, set
# `name` to the script's name; afterwards here, root, ATL, PY and WORK are set.
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
ATL=${ATL:-$root/build/src/atl}
PY=/usr/bin/python3
die() { echo "$name: $*" >&2; exit 1; }

[[ -x "$ATL" ]] || die "no atl at $ATL (cmake --build build --target atl)"
command -v imagej >/dev/null || die "imagej is not installed (scripts/install-deps.sh bench)"
command -v Xvfb >/dev/null || die "Xvfb is not installed (scripts/install-deps.sh bench)"

WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
cleanup() {
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  [[ -n "${KEEP:-}" ]] || rm -rf "$WORK"
}
trap cleanup EXIT

start_xvfb() {
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 2
}
