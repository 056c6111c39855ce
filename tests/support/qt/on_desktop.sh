#!/usr/bin/env bash
# Runs a GUI test program in a real X session: its own virtual display
# (Xvfb) with the light window manager that `./orcev run` starts there, on
# Qt's X11 platform. Everything it started goes with it.
#   on_desktop.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "on_desktop: $tool is missing (./orcev deps)" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/orcev-desktop.XXXXXX")"
xvfb="" wm=""
finish() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb=$!
n=""
for _ in $(seq 1 100); do
  n="$(tr -dc 0-9 <"$work/display")"
  [ -n "$n" ] && break
  sleep 0.1
done
[ -n "$n" ] || { cat "$work/xvfb.log" >&2; echo "on_desktop: the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb ORCEV_TEST_DESKTOP=1
openbox --sm-disable >"$work/wm.log" 2>&1 </dev/null &
wm=$!
# The window manager has taken the display once it owns the screen's
# manager selection; until then a window would be mapped undecorated.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$@"
