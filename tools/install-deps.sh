#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs that are not installed yet.
#
#   tools/install-deps.sh            build and run the program
#   tools/install-deps.sh --tests    ... and build and run every test (unit and end-to-end)
#   tools/install-deps.sh --bench    ... and build the benchmarks
#   tools/install-deps.sh --fuzz     ... and build the fuzzers (clang, libFuzzer)
#
# Options combine. Packages already installed are skipped without touching apt, so a
# second run takes a fraction of a second. Uses sudo when not run as root.
set -euo pipefail

usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }

packages=(
  cmake ninja-build g++      # toolchain
  qt6-base-dev               # Qt 6 Core/Gui/Widgets/Test and their CMake packages
  qt6-qpa-plugins            # the xcb (X11) and offscreen platform plugins
  fonts-noto-cjk             # glyphs for the Japanese captions
  qt6-translations-l10n      # the toolkit's own dialogs in the user's language
  qt6-l10n-tools qt6-tools-dev  # lrelease and its CMake package: the program's own translations
  qt6-image-formats-plugins  # the toolkit's TIFF and WebP readers and writer
  libwebp-dev                # WebP decoded straight into the picture's buffer
  libturbojpeg0-dev          # JPEG decoded straight into the picture's buffer
  libspng-dev                # PNG decoded straight into the picture's buffer
  libdeflate-dev             # ... the common PNG inflated in one go
  libxcb1-dev                # the X clipboard read on a connection of our own, with a deadline
  zlib1g-dev                 # our PNG writer
  pkg-config                 # finds libwebp, libturbojpeg, libspng, libdeflate and xcb for the build
)
for arg in "$@"; do
  case "$arg" in
    --tests)
      packages+=(
        libgtest-dev                      # unit tests
        python3 xvfb openbox xdotool      # end-to-end test: X server, window manager, input
        python3-xlib                      # end-to-end test: the file drag (an XDND source)
        imagemagick x11-utils             # end-to-end test: screenshots, window geometry
        desktop-file-utils appstream      # install test: the desktop entry and metainfo validate
        dpkg-dev                          # package test: dpkg-shlibdeps computes the Depends
      ) ;;
    --bench) packages+=(libbenchmark-dev) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    -h | --help) usage; exit 0 ;;
    *) echo "install-deps.sh: unknown option '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done

installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p:installed "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps.sh: installing ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
