# Shared settings of the project's scripts: where the caches live and the
# Windows test environment (Wine prefix, display). Sourced, never run.
QX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export QX_ROOT
export QX_CACHE=${QX_CACHE:-$HOME/.cache/qx}
# Two Wine environments, each with a prefix of its own: 32-bit Wine for the
# product's own test programs (the win32 lane, where the machine runs 32-bit
# x86 code: see tools/runs-32bit) and 64-bit Wine for the x86_64 twin (the win64
# lane). QX_WINE_ARCH picks the one a script acts on; qx_use_wine switches.
export QX_WINEPREFIX64=${QX_WINEPREFIX:-$QX_CACHE/wineprefix64}
export QX_WINEPREFIX32=${QX_WINEPREFIX32:-$QX_CACHE/wineprefix32}
qx_use_wine() {
  case "$1" in
    win32) QX_WINE=/usr/lib/wine/wine WINEPREFIX=$QX_WINEPREFIX32 WINEARCH=win32
           WINESERVER=/usr/lib/wine/wineserver32 ;;
    win64) QX_WINE=/usr/lib/wine/wine64 WINEPREFIX=$QX_WINEPREFIX64 WINEARCH=win64
           WINESERVER=/usr/lib/wine/wineserver64 ;;
    *) echo "qx_use_wine: win32 or win64, not '$1'" >&2; return 2 ;;
  esac
  export QX_WINE_ARCH=$1 QX_WINE WINELOADER=$QX_WINE WINEPREFIX WINEARCH WINESERVER
}
qx_use_wine "${QX_WINE_ARCH:-win64}"
# Wine says nothing of its own; QX_WINEDEBUG=+timestamp,+debugstr (say) turns
# channels on for one run, to see where a command spends its time.
export WINEDEBUG=${QX_WINEDEBUG:--all}
# No Mono or Gecko prompt at first boot, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export QX_DISPLAY_NUMBER=${QX_DISPLAY_NUMBER:-87}
export DISPLAY=:$QX_DISPLAY_NUMBER
mkdir -p "$QX_CACHE"
# The lane whose Windows programs run here: the 32-bit product where the
# machine runs 32-bit code and wine32 is installed, else its x86_64 twin. The
# build, the tests, tools/qx, the demos and the benchmarks all ask this.
qx_windows_lane() {
  if [ -x /usr/lib/wine/wine ] && "$QX_ROOT/tools/runs-32bit" >/dev/null; then echo win32; else echo win64; fi
}
