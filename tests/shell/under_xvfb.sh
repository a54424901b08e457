#!/bin/sh
# Runs a test program on a fresh Xvfb screen of 1400 x 900. Without Xvfb the test is skipped
# (exit status 77) with a message saying what to install.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
  echo "skipped: no Xvfb here; install the Debian packages xvfb and xauth (scripts/install-deps.sh)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1400x900x24" "$@"
