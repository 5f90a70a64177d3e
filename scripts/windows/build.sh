#!/usr/bin/env bash
# Cross-builds Vardelle's engine, vardelle-batch.exe and the engine tests for 64-bit Windows on
# Debian 12, as root:
#   1. installs the MinGW-w64 compilers, Wine and the build tools when missing;
#   2. enables Debian's source packages (deb-src) for this release, in a file of its own;
#   3. fetches the source packages of the libraries the engine needs (apt-get source);
#   4. builds them as static libraries (recipes.sh) into a cache outside the repository,
#      /var/cache/vardelle-windows/<key>, the key being a hash of the recipes, the toolchain file
#      and the package versions, so that a second run reuses them;
#   5. configures and builds the project in build-windows/ with cmake/mingw-w64-x86_64.cmake.
#
# Usage: scripts/windows/build.sh [--deps-only] [cmake --build arguments...]
#        scripts/windows/build.sh --cache-ready
# --cache-ready builds, installs and fetches nothing: it exits 0 when the libraries of this
# checkout's recipes are in the cache, and prints one line saying whether they are.
# Environment: VARDELLE_WINDOWS_CACHE (the cache's folder), VARDELLE_JOBS (parallel jobs, 2).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
readonly triplet=x86_64-w64-mingw32
readonly toolchain="$root/cmake/mingw-w64-x86_64.cmake"
readonly patches="$here/patches"
readonly cache_root="${VARDELLE_WINDOWS_CACHE:-/var/cache/vardelle-windows}"
readonly sources="$cache_root/sources"
readonly jobs="${VARDELLE_JOBS:-2}"
readonly deb_src_file=/etc/apt/sources.list.d/vardelle-deb-src.sources

# Build machine packages: compilers, Wine for the tests, build tools, what MuPDF's fonts are
# made from (the URW Type 1 fonts, converted with afdko's tx, and Noto Serif CJK), and the Linux
# Qt, whose moc, rcc and uic build Qt for Windows.
readonly build_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 cmake ninja-build make patch pkg-config dpkg-dev python3 nasm
  afdko-bin fonts-urw-base35 fonts-noto-cjk nlohmann-json3-dev libcli11-dev qt6-base-dev
)
# What builds the project but goes into no library, so not into the cache's key.
readonly project_packages=(ccache nsis zip)

source "$here/recipes.sh"

say() { echo "== $*" >&2; }
die() {
  echo "error: $*" >&2
  exit 1
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

install_packages() {
  local missing=() p
  for p in "${build_packages[@]}" "${project_packages[@]}"; do
    is_installed "$p" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [[ $(id -u) -eq 0 ]] || die "missing packages and not root: ${missing[*]}"
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

release_codename() {
  # shellcheck source=/dev/null
  (. /etc/os-release && echo "$VERSION_CODENAME")
}

# The binary package entries of this release, as deb822 stanzas of deb-src entries: from the
# deb822 .sources files and from one-line .list files alike.
deb_src_stanzas() {
  local codename=$1 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f && $f != "$deb_src_file" ]] || continue
    awk -v codename="$codename" '
      function flush() {
        if (stanza != "" && types ~ /(^| )deb( |$)/ && suites ~ "(^| )" codename "([- ]|$)")
          printf "Types: deb-src\n%s\n", stanza
        stanza = ""; types = ""; suites = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); next }
      /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    awk -v codename="$codename" '
      $1 == "deb" {
        signed = ""
        if ($2 ~ /^\[/) {
          while ($2 !~ /\]$/) { if ($2 ~ /signed-by=/) signed = $2; $2 = ""; $0 = $0; }
          if ($2 ~ /signed-by=/) signed = $2
          $2 = ""; $0 = $0
        }
        if ($3 !~ "^" codename "(-|$)") next
        gsub(/[][]|signed-by=/, "", signed)
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $2, $3
        for (i = 4; i <= NF; i++) printf " %s", $i
        printf "\n"
        if (signed != "") printf "Signed-By: %s\n", signed
        printf "\n"
      }' "$f"
  done
}

enable_source_packages() {
  local codename stanzas
  codename="$(release_codename)"
  stanzas="$(deb_src_stanzas "$codename")"
  [[ -n $stanzas ]] || die "no Debian $codename entries found in /etc/apt/sources.list*"
  stanzas="# Debian's source packages for scripts/windows/build.sh (Vardelle's Windows build).
$stanzas"
  if [[ ! -f $deb_src_file ]] || [[ "$(cat "$deb_src_file")" != "$stanzas" ]]; then
    say "enabling deb-src entries in $deb_src_file"
    printf '%s\n' "$stanzas" >"$deb_src_file"
    apt-get update -qq
  elif [[ -z "$(apt-cache showsrc mupdf 2>/dev/null)" ]]; then
    apt-get update -qq
  fi
}

# The .dsc files apt-get source would fetch for package specs ("name" or "name/suite"), one a
# line (one apt-get call for all: each call takes a second).
dsc_names() {
  apt-get source --print-uris -qq "$@" 2>/dev/null | awk '$2 ~ /\.dsc$/ { print $2 }'
}

# Fetches a source package into $sources once and prints its .dsc path. The arguments: the
# package, then the .dsc names of its newest version and of the release's own version. The
# newest is taken; when the archive does not serve it (a mirror may lack the sources of a
# security update), the release's own version is taken instead, and that choice is remembered.
fetch_source() {
  local pkg=$1 specs=("$1" "$1/$(release_codename)") dscs=("$2" "$3") i
  mkdir -p "$sources"
  for i in 0 1; do
    local dsc=${dscs[$i]}
    [[ -n $dsc ]] || continue
    if [[ -f $sources/$dsc ]]; then
      echo "$sources/$dsc"
      return
    fi
    [[ ! -f $sources/$dsc.unavailable ]] || continue
    say "fetching ${specs[$i]}"
    if (cd "$sources" && apt-get source -qq --download-only "${specs[$i]}" >/dev/null 2>&1); then
      echo "$sources/$dsc"
      return
    fi
    touch "$sources/$dsc.unavailable"
  done
  die "cannot fetch the source package $pkg"
}

# The .dsc path fetch_source would print, from what is already fetched: nothing when it would
# have to fetch.
fetched_source() {
  local dsc
  for dsc in "$2" "$3"; do
    [[ -n $dsc ]] || continue
    if [[ -f $sources/$dsc ]]; then
      echo "$sources/$dsc"
      return
    fi
    [[ -f $sources/$dsc.unavailable ]] || return 0
  done
}

# The name in a list of .dsc names that belongs to a package.
dsc_of_package() {
  local pkg=$1 dsc
  shift
  for dsc in "$@"; do
    if [[ $dsc == "${pkg}_"* ]]; then
      echo "$dsc"
      return
    fi
  done
}

# The cache key: the recipes, the patches, the toolchain file, the source packages and the
# build machine's packages that go into the libraries.
cache_key() {
  {
    cat "$here/recipes.sh" "$toolchain" "$patches"/*
    printf '%s\n' "$@"
    dpkg-query -W "${build_packages[@]}" 2>/dev/null
  } | sha256sum | cut -c1-16
}

# Builds one library unless its stamp says it is built: unpacks the source package into a scratch
# folder, runs the recipe with its output in a log, and stamps it.
build_library() {
  local pkg=$1 dsc=$2 stamp="$cache_dir/stamps/$1" log="$cache_dir/logs/$1.log"
  [[ ! -f $stamp ]] || return 0
  say "building $pkg ($(basename "$dsc" .dsc))"
  local start=$SECONDS
  work="$cache_dir/work/$pkg"
  rm -rf "$work"
  mkdir -p "$work" "$(dirname "$stamp")" "$(dirname "$log")"
  # In the background, so that set -e holds inside the recipe.
  (
    cd "$work"
    dpkg-source --no-check -x "$dsc" "$work/src"
    "${recipe_of[$pkg]}" "$work/src"
  ) >"$log" 2>&1 &
  if ! wait $!; then
    tail -n 40 "$log" >&2
    die "$pkg failed; its log: $log"
  fi
  rm -rf "$work"
  touch "$stamp"
  say "built $pkg in $((SECONDS - start)) s"
}

# A pkg-config for the prefix: its own .pc files only, and always the static link line.
write_pkg_config() {
  mkdir -p "$prefix/bin"
  cat >"$prefix/bin/$triplet-pkg-config" <<EOF
#!/bin/sh
# pkg-config for Vardelle's Windows prefix: its own static libraries only.
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
export PKG_CONFIG_LIBDIR
unset PKG_CONFIG_PATH
exec pkg-config --static "\$@"
EOF
  chmod +x "$prefix/bin/$triplet-pkg-config"
}

# Picks the source package of each library (dsc_of, dscs) and sets key, cache_dir and prefix.
# With "fetch", fetches what is missing; with "fetched", returns 1 when something is.
resolve_sources() {
  local mode=$1 pkg newest released
  mapfile -t newest < <(dsc_names "${source_packages[@]}")
  mapfile -t released < <(dsc_names "${source_packages[@]/%//$(release_codename)}")
  for pkg in "${source_packages[@]}"; do
    local args=("$pkg" "$(dsc_of_package "$pkg" "${newest[@]}")"
      "$(dsc_of_package "$pkg" "${released[@]}")")
    if [[ $mode == fetch ]]; then
      dsc_of[$pkg]="$(fetch_source "${args[@]}")"
    else
      dsc_of[$pkg]="$(fetched_source "${args[@]}")"
      [[ -n ${dsc_of[$pkg]} ]] || return 1
    fi
    dscs+=("$(basename "${dsc_of[$pkg]}")")
  done
  key="$(cache_key "${dscs[@]}")"
  cache_dir="$cache_root/$key"
  prefix="$cache_dir/prefix"
}

build_dependencies() {
  local pkg dscs=() key
  declare -A dsc_of
  resolve_sources fetch
  if [[ -f $cache_dir/complete ]]; then
    say "Windows libraries up to date in $cache_dir"
  else
    say "building the Windows libraries into $cache_dir"
    write_pkg_config
    for pkg in "${source_packages[@]}"; do
      build_library "$pkg" "${dsc_of[$pkg]}"
    done
    recipe_header_only
    rm -rf "$cache_dir/work"
    printf '%s\n' "${dscs[@]}" >"$cache_dir/complete"
  fi
  ln -sfn "$key" "$cache_root/current"
}

build_project() {
  local build="$root/build-windows"
  if [[ -f $build/CMakeCache.txt ]] &&
    ! grep -qxF "VARDELLE_WINDOWS_PREFIX:PATH=$prefix" "$build/CMakeCache.txt"; then
    say "other Windows libraries than $build was configured with: configuring it afresh"
    rm -rf "$build"
  fi
  say "configuring $build"
  # The project's objects are cached beside the libraries, by their paths within the checkout:
  # a fresh clone anywhere builds from the cache.
  export CCACHE_DIR="$cache_root/ccache" CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-2G}"
  # The window needs the static Qt of the prefix; the Linux Qt's moc, rcc and uic serve its build.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVARDELLE_WINDOWS_PREFIX="$prefix" -DVARDELLE_BUILD_GUI=ON -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  nice -n 15 cmake --build "$build" -j "$jobs" "$@"
  # The installer and the zip for users, once the window is built too.
  if [[ -f $build/bin/vardelle.exe ]]; then
    "$here/package.sh"
  fi
}

# Whether the cache holds the libraries of this checkout, without changing anything: the build
# packages must be installed and the source packages fetched, as the key depends on both.
cache_ready() {
  local p dscs=() key
  declare -A dsc_of
  for p in "${build_packages[@]}"; do
    if ! is_installed "$p"; then
      echo "the Windows build packages are not installed ($p)"
      return 1
    fi
  done
  if [[ ! -f $deb_src_file ]] || ! resolve_sources fetched; then
    echo "the Windows libraries' source packages are not fetched"
    return 1
  fi
  if [[ ! -f $cache_dir/complete ]]; then
    echo "the Windows libraries of these recipes are not built ($cache_dir)"
    return 1
  fi
  echo "the Windows libraries are up to date in $cache_dir"
}

main() {
  local deps_only=0
  if [[ ${1:-} == --cache-ready ]]; then
    cache_ready
    return
  fi
  if [[ ${1:-} == --deps-only ]]; then
    deps_only=1
    shift
  fi
  install_packages
  enable_source_packages
  build_dependencies
  ((deps_only)) || build_project "$@"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  main "$@"
fi
