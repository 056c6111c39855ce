#!/usr/bin/env bash
# `./orcev run` as a user and a terminal stop it: Ctrl+C, a closed terminal,
# SIGTERM, a broken pipe, the window ending. Each time, nothing it started
# may be left: no process, no listening port, no X display lock of its Xvfb,
# no private runtime folder of its window. Also the
# starts that must fail before anything runs, and the demo database that is
# made again when it holds no schema.
#
# usage: run_test.sh ORCEV_SCRIPT PROGRAM_FOLDER
set -uo pipefail

ORCEV="$1"
export ORCEV_BIN="$2"

for tool in Xvfb x11vnc sqlite3; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing (./orcev deps installs it)"
    exit 1
  }
done

TMP="$(mktemp -d)"
export XDG_DATA_HOME="$TMP/data" XDG_CONFIG_HOME="$TMP/config" TMPDIR="$TMP"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ORCEV_SERVER ORCEV_DB ORCEV_CONFIG XDG_RUNTIME_DIR
# Every process of a run carries this mark in its environment, and nothing
# else does: the test finds what is left by it.
MARK="run-test-$$-$RANDOM"
# Each run in a process group of its own, as a shell with job control starts
# it, so that the terminal's signals can be sent to the whole group.
set -m

FAILED=0
fail() {
  echo "FAIL: $CASE: $*"
  FAILED=1
}

marked() {
  local f p
  # One grep over every process's environment, so the scan is quick.
  for f in $(grep -lsz "^ORCEV_TEST_MARK=$MARK\$" /proc/[0-9]*/environ 2>/dev/null); do
    p="${f%/environ}"
    printf '%s %s\n' "${p#/proc/}" "$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
  done
}

# The run's window is among the marked processes. The list is read whole
# before it is looked through: `marked | grep -q` would end the list's
# writer with SIGPIPE whenever the window's line is not its last (the
# process ids wrap, so the window may come first), which pipefail reports
# as a failure.
marked_window() {
  local list
  list="$(marked)"
  grep -q 'orcev-desk' <<<"$list"
}

listening() { (exec 9<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A port still listening after a run is a fault when the listener is the
# run's own; another program on this machine (another run's VNC server, a
# test's server) may take a port the run has just let go.
listening_of_ours() {
  listening "$1" || return 1
  command -v ss >/dev/null || return 0
  local pid
  for pid in $(ss -Hltnp "sport = :$1" 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2); do
    grep -qsz "^ORCEV_TEST_MARK=$MARK\$" "/proc/$pid/environ" && return 0
  done
  return 1
}

# Starts a run with its output to a pipe that this test reads until the
# window is opened; sets RUN_PID, OUT and what the run said it started.
start_run() {
  OUT="$TMP/$CASE.out"
  rm -f "$TMP/fifo"
  mkfifo "$TMP/fifo"
  ORCEV_TEST_MARK="$MARK" "$ORCEV" run "$@" >"$TMP/fifo" 2>"$OUT.err" &
  RUN_PID=$!
  exec 3<"$TMP/fifo"
  : >"$OUT"
  local line
  while IFS= read -r -t 60 line <&3; do
    printf '%s\n' "$line" >>"$OUT"
    case "$line" in *"open the orcev window"*) break ;; esac
  done
  if ! grep -q "open the orcev window" "$OUT"; then
    fail "the window was not opened: $(cat "$OUT" "$OUT.err")"
    return 1
  fi
  SERVER_PORT="$(sed -n 's/.*orcev-server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$OUT")"
  VNC_PORT="$(sed -n 's/.*served over VNC on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$OUT")"
  DISPLAY_NUMBER="$(sed -n 's/.*the virtual display :\([0-9]*\),.*/\1/p' "$OUT")"
  LOGS="$(sed -n 's/.*logs of this run in \(.*\)$/\1/p' "$OUT")"
  # Everything is up: the server and x11vnc listen (the run names their
  # ports once they do), the virtual display has its socket, the window runs.
  local i
  for ((i = 0; i < 600; i++)); do
    marked_window && listening "$VNC_PORT" && break
    sleep 0.1
  done
  marked_window || fail "the window is not running before the signal"
  listening "$SERVER_PORT" || fail "orcev-server is not listening on $SERVER_PORT before the signal"
  listening "$VNC_PORT" || fail "x11vnc is not listening on $VNC_PORT before the signal"
  [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || fail "the virtual display :$DISPLAY_NUMBER has no socket"
  XVFB_PID="$(marked | awk '$2 == "Xvfb" {print $1}')"
}

# After the run ended: its status, and nothing of it left.
check_gone() {
  local expected_status="$1"
  timeout 30 cat <&3 >>"$OUT" 2>/dev/null
  exec 3<&-
  local status=0 i
  for ((i = 0; i < 300; i++)); do
    kill -0 "$RUN_PID" 2>/dev/null || break
    sleep 0.1
  done
  wait "$RUN_PID" || status=$?
  [ "$status" = "$expected_status" ] || fail "the run ended with status $status, not $expected_status"
  local left=""
  for ((i = 0; i < 50; i++)); do
    left="$(marked)"
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "processes left: $left"
  marked | awk '{print $1}' | xargs -r kill -KILL 2>/dev/null
  for port in $SERVER_PORT $VNC_PORT; do
    listening_of_ours "$port" && fail "port $port is still listening"
  done
  # Another run on this machine may take the same display number at once:
  # the lock is ours when it names our Xvfb.
  local lock="/tmp/.X$DISPLAY_NUMBER-lock"
  if [ -n "$XVFB_PID" ] && [ -e "$lock" ] && [ "$(tr -dc 0-9 <"$lock" 2>/dev/null)" = "$XVFB_PID" ]; then
    fail "the display lock $lock of Xvfb $XVFB_PID is left"
  fi
  grep -q " info stopped$" "$LOGS/server.log" || fail "orcev-server was not stopped gracefully: $(cat "$LOGS/server.log")"
  # The window's private runtime folder (no XDG_RUNTIME_DIR here) goes with it.
  local runtime
  runtime="$(ls -d "$TMP"/orcev-runtime-* 2>/dev/null)"
  [ -z "$runtime" ] || fail "the window's runtime folder is left: $runtime"
  rm -rf "$TMP"/orcev-runtime-*
}

# A demo database file without the schema (a start cut short) is made again.
CASE="Ctrl+C, after an empty demo database was made again"
mkdir -p "$XDG_DATA_HOME/orcev"
: >"$XDG_DATA_HOME/orcev/demo.sqlite"
if start_run; then
  grep -q "holds no schema; creating it again" "$OUT" || fail "the empty demo database was not made again"
  kill -INT -- "-$RUN_PID"
  check_gone 130
fi

CASE="closed terminal (SIGHUP to the group)"
if start_run; then
  kill -HUP -- "-$RUN_PID"
  check_gone 129
fi

CASE="SIGTERM to the script"
if start_run; then
  kill -TERM "$RUN_PID"
  check_gone 143
fi

CASE="broken pipe"
if start_run; then
  # Nobody reads the output any more; the shut-down writes to it anyway.
  exec 3<&-
  exec 3</dev/null
  kill -PIPE "$RUN_PID"
  check_gone 141
fi

CASE="the window ends"
if start_run; then
  desk="$(marked | awk '$2 ~ /orcev-desk$/ {print $1}')"
  [ -n "$desk" ] && kill -TERM $desk || fail "the window's process was not found"
  check_gone 143
fi

# Starts that must stop before anything runs, with the program's own words.
CASE="help through a pipe that closes early"
ORCEV_TEST_MARK="$MARK" "$ORCEV" run --help 2>/dev/null | head -n 1 >/dev/null
sleep 0.5
[ -z "$(marked)" ] || fail "processes left: $(marked)"

CASE="help before anything is installed or built"
# Stand-ins that note being called: help must need none of them.
mkdir -p "$TMP/stubs"
for tool in apt-get dpkg-query sudo cmake ninja; do
  printf '#!/bin/sh\necho "$0" >>"%s/called"\nexit 1\n' "$TMP" >"$TMP/stubs/$tool"
  chmod +x "$TMP/stubs/$tool"
done
out="$(PATH="$TMP/stubs:$PATH" ORCEV_TEST_MARK="$MARK" ORCEV_BIN="$TMP/no-programs" "$ORCEV" run --help 2>&1)"
status=$?
[ "$status" = 0 ] || fail "status $status, not 0: $out"
grep -q "^usage: ./orcev run" <<<"$out" || fail "said: $out"
[ ! -e "$TMP/called" ] || fail "help ran $(tr '\n' ' ' <"$TMP/called")"
out="$(PATH="$TMP/stubs:$PATH" ORCEV_TEST_MARK="$MARK" "$ORCEV" run --help 2>&1)"
grep -q -- "--check-config" <<<"$out" || fail "the window's options are not listed: $out"
[ ! -e "$TMP/called" ] || fail "help ran $(tr '\n' ' ' <"$TMP/called")"

CASE="a wrong setting"
out="$(ORCEV_TEST_MARK="$MARK" ORCEV_SERVER=nonsense "$ORCEV" run 2>&1)"
status=$?
[ "$status" = 2 ] || fail "status $status, not 2"
grep -q 'orcev-desk: environment: server: server address "nonsense" has no port' <<<"$out" || fail "said: $out"
grep -q "start orcev-server" <<<"$out" && fail "a server was started: $out"

CASE="a database that does not exist"
missing="$TMP/no-such.sqlite"
out="$(ORCEV_TEST_MARK="$MARK" "$ORCEV" run --db "sqlite:$missing" 2>&1)"
status=$?
[ "$status" = 1 ] || fail "status $status, not 1"
grep -q "orcev: run: orcev-server did not start: sqlite:$missing does not exist" <<<"$out" || fail "said: $out"
[ -e "$missing" ] && fail "the missing database file was created"
[ -z "$(marked)" ] || fail "processes left: $(marked)"

rm -rf "$TMP"
if [ "$FAILED" -ne 0 ]; then
  exit 1
fi
echo "every way out of ./orcev run stopped what it started"
