#!/bin/sh
# Installs the dependencies, builds the adapter and runs it on the sample
# corpus bundled in sample/, printing the JSON lines it writes.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sorvane >/dev/null
config=$(mktemp)
trap 'rm -f "$config"' EXIT
printf 'corpus = "sample"\npath = "%s"\n' "$(pwd)/sample/corpus" >"$config"
build/sorvane --morvek-interface 1 --config "$config"
