#!/usr/bin/env bash
# qxhost where no window can be made: Wine pointed at a display no X server
# serves, as when the host is run before the display was started. A module's
# warning box would fail unseen while the command reported its result, so the
# host refuses what could show a box (run, about), says why on stderr and
# exits with 3; listing shows no window and still works.
#   no_display_test.sh WINE_RUN QXHOST
#
# It runs in prefixes of its own (the test prefixes' names with -no-display,
# made on first use): a Wine process without a display that finds no desktop
# running starts one that cannot show windows, and until that desktop ends,
# every other program of the prefix fails to show its windows too.
set -u
wine_run=$1 host=$2
. "$(cd "$(dirname "$wine_run")" && pwd)/lib/env.sh"
export QX_WINEPREFIX64=$QX_WINEPREFIX64-no-display QX_WINEPREFIX32=$QX_WINEPREFIX32-no-display
export QX_WINEPREFIX=$QX_WINEPREFIX64
stop_servers() {
  local arch
  for arch in win32 win64; do
    qx_use_wine "$arch"
    if [ -d "$WINEPREFIX" ]; then "$WINESERVER" -k 2>/dev/null; "$WINESERVER" -w 2>/dev/null; fi
  done
  return 0
}
trap stop_servers EXIT
# A display number nothing serves (tools/lib/env.sh makes DISPLAY of it).
export QX_DISPLAY_NUMBER=9973
[ ! -e /tmp/.X11-unix/X$QX_DISPLAY_NUMBER ] || { echo "display :$QX_DISPLAY_NUMBER exists here"; exit 1; }
status=0
for args in 'run rotate C:\no\such\photo.jpg' 'about rotate'; do
  # --batch: should a box be shown after all, it is answered and nothing hangs.
  # shellcheck disable=SC2086 # the words of $args are the host's arguments
  out=$(timeout 120 "$wine_run" "$host" --batch $args 2>&1); rc=$?
  if [ $rc -ne 3 ] || ! grep -q 'qxhost: cannot show a window' <<<"$out" || grep -q '^result' <<<"$out"; then
    echo "FAILED: qxhost $args without a display exited $rc and said:"; echo "$out"; status=1
  fi
done
out=$(timeout 120 "$wine_run" "$host" list 2>&1); rc=$?
if [ $rc -ne 0 ] || ! grep -q '^rotate.kzp' <<<"$out"; then
  echo "FAILED: qxhost list without a display exited $rc and said:"; echo "$out"; status=1
fi
[ $status -ne 0 ] || echo "passed: run and about refused with exit 3 and a reason, list works"
exit $status
