#!/usr/bin/env bash
# Installs the Debian 12 packages Vardelle needs to build, test and run (the window's end-to-end
# test and the README's screenshot run it on a virtual X display; a FAT image mounted through FUSE
# is a folder that takes names in either letter case as one; poppler's pdfsig verifies signatures).
# Only missing packages are installed, so running it again is cheap.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang
  qt6-base-dev libqt6svg6 qt6-translations-l10n
  libmupdf-dev libharfbuzz-dev libjbig2dec0-dev libopenjp2-7-dev libgumbo-dev
  libmujs-dev libfreetype-dev libjpeg-dev zlib1g-dev
  libqpdf-dev libpng-dev libtiff-dev libssl-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-noto-color-emoji time
  xvfb xauth xdotool imagemagick openbox
  dosfstools fusefat poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "error: missing packages and not root; run as root or install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
