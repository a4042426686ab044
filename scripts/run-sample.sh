#!/bin/sh
# Installs the dependencies, builds the adapter and runs it on the sample
# corpus bundled in sample/, printing the JSON lines it writes. Standard
# output carries nothing but those lines; the set-up talks on standard
# error, and the build's log is shown only when the build fails.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
config=$(mktemp)
log=$(mktemp)
trap 'rm -f "$config" "$log"' EXIT
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build --target sorvane; } \
    >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
# The folder's path as a TOML basic string: backslashes and quotes escaped.
folder=$(printf '%s' "$(pwd)/sample/corpus" | sed 's/[\\"]/\\&/g')
printf 'corpus = "sample"\npath = "%s"\n' "$folder" >"$config"
build/sorvane --morvek-interface 1 --config "$config"
