#!/usr/bin/env bash
# The Debian packages as an operator gets them: made by CPack from this
# build, checked by lintian (no error), unpacked into a temporary root
# (dpkg -x) and run from there with nothing of the build tree: each
# program's --version, init-db, serve with the sample configuration and
# the desk's check against it; every library of the root found in the root.
# systemd-analyze verifies the unit where systemd is installed.
#
# usage: package_test.sh BUILD_DIR VERSION
set -uo pipefail

BUILD="$1"
VERSION="$2"
TMP="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill -KILL "$SERVER_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT
FAILED=0
fail() {
  echo "FAIL: $*"
  FAILED=1
}

for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing (./orcev deps installs it)"
    exit 1
  }
done

if ! cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$TMP/out" >"$TMP/cpack.log" 2>&1; then
  cat "$TMP/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
for p in orcev-common orcev-desk orcev-server; do
  [ -f "$TMP/out/${p}_${VERSION}_amd64.deb" ] || fail "no package $p of version $VERSION: $(ls "$TMP/out")"
done
debs=("$TMP"/out/*.deb)

# The desk and the server bring the shared libraries of their own version,
# and what dpkg-shlibdeps found they need.
for p in desk server; do
  depends="$(dpkg-deb -f "$TMP/out/orcev-${p}_${VERSION}_amd64.deb" Depends)"
  grep -q "orcev-common (= $VERSION)" <<<"$depends" || fail "orcev-$p does not depend on orcev-common $VERSION: $depends"
  grep -q "libc6 (>=" <<<"$depends" || fail "orcev-$p has no dependencies from dpkg-shlibdeps: $depends"
done

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "${debs[@]}" >"$TMP/lintian.log" 2>&1
  grep -q '^E: ' "$TMP/lintian.log" && fail "lintian reports errors: $(grep '^E: ' "$TMP/lintian.log")"
  grep '^W: ' "$TMP/lintian.log"
else
  echo "note: lintian is not installed; the packages were not checked by it"
fi

ROOT="$TMP/root"
mkdir -p "$ROOT"
for d in "${debs[@]}"; do dpkg -x "$d" "$ROOT" || fail "dpkg -x $d failed"; done
LIBDIR="$(cd "$ROOT" && ls -d usr/lib/*/orcev)"

# Every program and library finds what it links in the root or the system,
# never in the build tree, through a RUNPATH relative to itself.
while IFS= read -r -d '' f; do
  file="${f#"$ROOT"/}"
  readelf -h "$f" >/dev/null 2>&1 || continue
  runpath="$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')"
  case "$runpath" in '$ORIGIN'*) ;; *) fail "$file has the search path '$runpath'" ;; esac
  links="$(env -i ldd "$f" 2>&1)"
  grep -q "not found" <<<"$links" && fail "$file: $(grep 'not found' <<<"$links")"
  grep -q "$BUILD" <<<"$links" && fail "$file links from the build tree: $(grep "$BUILD" <<<"$links")"
  grep -q "=> /usr/lib/[^ ]*/orcev/" <<<"$links" && fail "$file links an installed copy: $links"
done < <(find "$ROOT/usr/bin" "$ROOT/$LIBDIR" -type f -print0)
[ -f "$ROOT/$LIBDIR/libPkg_zqt10300.so" ] || fail "the module is not in $LIBDIR"
for f in usr/share/applications/orcev-desk.desktop usr/share/icons/hicolor/scalable/apps/orcev.svg \
  etc/orcev/server.conf lib/systemd/system/orcev-server.service usr/lib/systemd/system/orcev-server.service; do
  case "$f" in
    lib/systemd/*) [ -f "$ROOT/$f" ] || [ -f "$ROOT/usr/$f" ] || fail "no $f" ;;
    usr/lib/systemd/*) ;;
    *) [ -f "$ROOT/$f" ] || fail "no $f" ;;
  esac
done
UNIT="$(ls "$ROOT"/usr/lib/systemd/system/orcev-server.service "$ROOT"/lib/systemd/system/orcev-server.service 2>/dev/null | head -n 1)"

run() { env -i PATH=/usr/bin:/bin HOME="$TMP" "$@"; }

for p in orcev-server orcev-desk orcev-load; do
  out="$(run "$ROOT/usr/bin/$p" --version 2>&1)"
  [ "$out" = "$p $VERSION" ] || fail "$p --version said: $out"
  page="$ROOT/usr/share/man/man1/$p.1.gz"
  zcat "$page" 2>/dev/null | grep -q "^\.TH \"\?${p^^}" || fail "no man page $page"
done

DB="$TMP/orcev.sqlite"
run "$ROOT/usr/bin/orcev-server" init-db --db "sqlite:$DB" --demo --budgets 5 >"$TMP/init.log" 2>&1 ||
  fail "init-db failed: $(cat "$TMP/init.log")"
run "$ROOT/usr/bin/orcev-server" init-db --db "sqlite:$DB" --keep-existing >"$TMP/init2.log" 2>&1 ||
  fail "init-db --keep-existing on a database with the schema failed: $(cat "$TMP/init2.log")"

# The sample configuration, with this test's database and a free port.
env -i PATH=/usr/bin:/bin HOME="$TMP" "$ROOT/usr/bin/orcev-server" serve --config "$ROOT/etc/orcev/server.conf" --db "sqlite:$DB" \
  --listen 127.0.0.1:0 --drain-ms 0 >"$TMP/serve.out" 2>"$TMP/serve.log" &
SERVER_PID=$!
addr=""
for _ in $(seq 1 100); do
  addr="$(sed -n 's/^listening on \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$TMP/serve.out")"
  [ -n "$addr" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$addr" ]; then
  fail "serve did not start: $(cat "$TMP/serve.log")"
else
  exec 3<>"/dev/tcp/127.0.0.1/${addr#*:}"
  printf 'GET /health/ready HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  status="$(timeout 10 head -n 1 <&3)"
  exec 3<&-
  [[ "$status" == "HTTP/1.1 200 "* ]] || fail "/health/ready answered: $status"
  out="$(run QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$TMP/config" "$ROOT/usr/bin/orcev-desk" \
    --check-config --server "$addr" --db "sqlite:$DB" 2>&1)"
  grep -q "the configuration is usable" <<<"$out" || fail "orcev-desk --check-config said: $out"
  kill -TERM "$SERVER_PID"
  wait "$SERVER_PID"
  status=$?
  SERVER_PID=""
  [ "$status" = 0 ] || fail "serve ended with status $status: $(cat "$TMP/serve.log")"
fi

if command -v systemd-analyze >/dev/null; then
  # The unit as it stands, its programs taken from the root.
  sed "s|/usr/bin/|$ROOT/usr/bin/|g" "$UNIT" >"$TMP/orcev-server.service"
  out="$(systemd-analyze verify --man=no "$TMP/orcev-server.service" 2>&1)"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
else
  echo "note: systemd-analyze is not installed; the unit was not verified"
fi

if [ "$FAILED" -ne 0 ]; then
  exit 1
fi
echo "the packages install and run from an unpacked root"
