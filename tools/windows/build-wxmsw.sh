#!/usr/bin/env bash
# Builds wxWidgets for Windows (wxMSW: base and core, static) with MinGW-w64
# from Debian's own source package of wxWidgets 3.2, the release the GTK
# build uses, and installs it into a cache folder outside the clone. A second
# run with the same options finds the cache and only prints its path.
#
# The source comes through a private apt configuration (its own deb-src list
# and lists folder); the system's apt configuration is not touched.
#
# Usage: tools/windows/build-wxmsw.sh          prints the install prefix
# Env:   QVL_WXMSW_CACHE  cache root (default ${XDG_CACHE_HOME:-~/.cache}/qvl)
#        QVL_WXMSW_JOBS   parallel jobs (default: nproc)
set -euo pipefail

host=x86_64-w64-mingw32
# Debian's tarball has the bundled image and compression libraries removed,
# and qvl needs none of them (its pictures are raw pixel data), so every one
# is switched off; each is needed or setup.h's consistency checks stop the
# build.
options=(
  --host=$host --build=x86_64-linux-gnu
  --disable-shared --enable-monolithic=no --disable-debug --disable-precomp-headers
  --without-libpng --without-libjpeg --without-libtiff --without-zlib --without-expat
  --without-regex --without-liblzma --without-libcurl --without-nanosvg --disable-svg
  --disable-webview --disable-mediactrl --disable-html --disable-htmlhelp --disable-xrc
  --disable-aui --disable-richtext --disable-stc --disable-propgrid --disable-ribbon
  --disable-webrequest --disable-sound --disable-arttango
  --disable-compat30 --disable-sys-libs --without-opengl
)

release=bookworm
mirror=${QVL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache_root=${QVL_WXMSW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qvl}
hash=$(printf '%s\n' "$release" "${options[@]}" "$(${host}-g++-posix -dumpfullversion 2>/dev/null || echo none)" |
  sha256sum | cut -c1-12)

# The cache name carries the version, which is known only after the source
# has been fetched; a finished build leaves a "stamp" file in its prefix.
print_done() {
  local done_prefix
  for done_prefix in "$cache_root"/wxmsw-*-"$hash"; do
    if [ -f "$done_prefix/stamp" ]; then
      echo "$done_prefix"
      return 0
    fi
  done
  return 1
}
print_done && exit 0

# One build per cache at a time: a second run started meanwhile waits for
# the first and then takes what it built, instead of building into the same
# folder at once.
mkdir -p "$cache_root"
exec 9>"$cache_root/wxmsw-$hash.lock"
if ! flock -n 9; then
  echo "build-wxmsw: another build of wxMSW is running; waiting for it to finish" >&2
  flock 9
fi
print_done && exit 0

for tool in ${host}-gcc-posix ${host}-g++-posix ${host}-windres apt-get dpkg-source make; do
  command -v "$tool" >/dev/null || { echo "build-wxmsw: $tool is missing" >&2; exit 1; }
done

start=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/qvl-wxmsw.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
echo "deb-src $mirror $release main" >"$work/apt/sources.list.d/qvl-src.list"
apt_opts=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "Debug::NoLocking=true"
  -o "APT::Get::List-Cleanup=false"
)
echo "build-wxmsw: fetching Debian's wxwidgets3.2 source ($release)" >&2
apt-get "${apt_opts[@]}" update >"$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log" >&2; exit 1; }
(cd "$work/src" && apt-get "${apt_opts[@]}" source --only-source wxwidgets3.2 >"$work/apt-source.log" 2>&1) ||
  { cat "$work/apt-source.log" >&2; exit 1; }
srcdir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'wxwidgets3.2-*' -print -quit)
[ -n "$srcdir" ] || { echo "build-wxmsw: no source folder after the download" >&2; exit 1; }
version=$(sed -n 's/^#define wxRELEASE_NUMBER_STRING *"\(.*\)"/\1/p' "$srcdir/include/wx/version.h" | head -n1)
[ -n "$version" ] || version=$(basename "$srcdir" | sed 's/^wxwidgets3.2-//')
prefix="$cache_root/wxmsw-$version-$hash"
rm -rf "$prefix"
mkdir -p "$prefix"

jobs=${QVL_WXMSW_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$work/build"
echo "build-wxmsw: configuring wxMSW $version" >&2
(cd "$work/build" && "$srcdir/configure" --prefix="$prefix" "${options[@]}" \
    CC=${host}-gcc-posix CXX=${host}-g++-posix WINDRES=${host}-windres \
    CXXFLAGS="-O2" CFLAGS="-O2" >"$work/configure.log" 2>&1) ||
  { tail -n 60 "$work/configure.log" >&2; exit 1; }
echo "build-wxmsw: building base and core with $jobs jobs" >&2
# Only the two libraries qvl links: a one-line makefile beside wx's own names
# them, so the rest of the tree (other libraries, samples, utils) is never
# built. The install rule then runs with every other library's install step
# emptied on the command line, which overrides the makefile's own value.
cd "$work/build"
printf 'qvl-libs: $(__baselib___depname) $(__corelib___depname)\n' >qvl-libs.mk
make -j"$jobs" -f Makefile -f qvl-libs.mk qvl-libs >"$work/make.log" 2>&1 ||
  { tail -n 60 "$work/make.log" >&2; exit 1; }
skip=()
for name in $(sed -n 's/^install:\(.*\)/\1/p' Makefile | grep -o '__install_[a-z0-9_]*___depname'); do
  case $name in
    __install_baselib___depname|__install_corelib___depname) ;;
    *) skip+=("$name=") ;;
  esac
done
make install "${skip[@]}" >>"$work/make.log" 2>&1 || { tail -n 60 "$work/make.log" >&2; exit 1; }
cd - >/dev/null
echo "$version" >"$prefix/version"
secs=$(( $(date +%s) - start ))
echo "built in ${secs}s" >"$prefix/stamp"
echo "build-wxmsw: wxMSW $version installed in $prefix after ${secs}s" >&2
echo "$prefix"
