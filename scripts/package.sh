#!/bin/sh
# Installs the dependencies, makes a Release build without the tests in
# build-release/ and packs it as a Debian package there. Prints the path of
# the package, sorvane_<version>_<architecture>.deb, on standard output.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package >&2
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF >&2
cmake --build build-release >&2
(cd build-release && cpack -G DEB) >&2
ls -t "$(pwd)"/build-release/sorvane_*.deb | head -n 1
