# Debian source packages for the project's scripts: the newest version the
# machine's deb-src lists serve, fetched with apt-get source (Debian's patches
# applied) and unpacked once in $src_root. Sourced, never run; the caller
# sets qx_script (its name, for messages), src_root, log_root and SUDO, may
# define prepare_source PKG DIR LOG (run once on a fresh tree), and holds
# $QX_CACHE/codecs.lock while it fetches, since the trees are shared.

die() { echo "$qx_script: $*" >&2; exit 1; }

# run LOG COMMAND...: runs the command with its output appended to LOG; on
# failure shows the end of the log and stops.
run() {
  local log=$1; shift
  echo "+ $*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    echo "$qx_script: failed: $*" >&2
    echo "---- last lines of $log" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
}

apt_updated=0
apt_update() {
  [ "$apt_updated" = 0 ] || return 0
  apt_updated=1
  run "$log_root/apt-update.log" $SUDO apt-get update -qq
}

# The versions of source package $1 that the deb-src lists offer, newest first.
source_versions() {
  local pkg=$1 sorted=() v i
  while read -r v; do
    i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i - 1]}" lt "$v"; do
      sorted[i]=${sorted[i - 1]}
      sorted[i - 1]=$v
      i=$((i - 1))
    done
  done < <(apt-cache showsrc --only-source "$pkg" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u)
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# fetch_source PKG: sets SRC_DIR and SRC_VERSION to the newest version of PKG
# that the archive serves, unpacked (with Debian's patches) in $src_root. A
# version listed but not served (a security update whose files are gone from
# the mirror) gives way to the next one, with a note.
fetch_source() {
  local pkg=$1 versions v dir work refused log=$log_root/source-$1.log
  mapfile -t versions < <(source_versions "$pkg")
  if [ ${#versions[@]} -eq 0 ]; then
    apt_update
    mapfile -t versions < <(source_versions "$pkg")
  fi
  [ ${#versions[@]} -gt 0 ] \
    || die "no source package $pkg in the apt lists (tools/setup-packages adds the deb-src entry)"
  for v in "${versions[@]}"; do
    dir=$src_root/${pkg}_${v#*:}
    if [ ! -d "$dir" ]; then
      # A version that could not be fetched is tried again only once the apt
      # lists have been renewed since.
      refused=$src_root/.unfetchable/${pkg}_${v#*:}
      if [ -f "$refused" ] && [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Sources*' -newer "$refused")" ]; then
        continue
      fi
      work=$src_root/.fetch-$pkg
      rm -rf "$work" && mkdir -p "$work"
      if ! (cd "$work" && apt-get source -qq "$pkg=$v") >>"$log" 2>&1; then
        rm -rf "$work"
        mkdir -p "${refused%/*}" && touch "$refused"
        echo "$qx_script: note: $pkg $v is listed but could not be fetched (see $log); using an older version"
        continue
      fi
      local unpacked
      unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
      if [ -z "$unpacked" ] || [ "$(wc -l <<<"$unpacked")" != 1 ]; then
        die "$pkg $v: no single unpacked folder in $work"
      fi
      if declare -F prepare_source >/dev/null; then prepare_source "$pkg" "$unpacked" "$log"; fi
      mv "$unpacked" "$dir"
      rm -rf "$work"
    fi
    # Only the version in use is kept.
    local other
    for other in "$src_root/${pkg}"_*; do
      [ "$other" = "$dir" ] || [ ! -d "$other" ] || rm -rf "$other"
    done
    SRC_DIR=$dir
    SRC_VERSION=$v
    return 0
  done
  # Stale lists can name only versions the archive no longer has.
  if [ "$apt_updated" = 0 ]; then
    apt_update
    fetch_source "$pkg"
    return
  fi
  die "none of the listed versions of $pkg (${versions[*]}) could be fetched (see $log)"
}

