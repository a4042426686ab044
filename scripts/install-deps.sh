#!/bin/sh
# Installs what building and testing need on Debian 12; with --package, also
# what `cpack -G DEB` needs (dpkg-shlibdeps from dpkg-dev, and file). Runs as
# root or through sudo, never asks a question, and does nothing when all is
# present.
set -eu
packages="cmake ninja-build g++ pkg-config libqpdf-dev libtomlplusplus-dev libdeflate-dev zlib1g-dev libgtest-dev python3 groff-base"
if [ "${1:-}" = "--package" ]; then
  packages="$packages dpkg-dev file"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q </dev/null
$sudo apt-get install -y -q --no-install-recommends $missing </dev/null
