#!/bin/bash
# Throughput of the office package route: copies the office documents of a
# corpus folder (.docx .docm .pptx .pptm .xlsx .xlsm .odt .ods .odp) into a
# scratch folder, runs the adapter over it, and prints files per second and
# MB per second (of package bytes, and of the XML entries read). For scale it
# then times `unzip -p` extracting the same text and title entries of the same
# files to /dev/null. Uses hyperfine when it is installed, else a timed loop.
#
#   bench/office_bench.sh [path/to/sorvane] [corpus folder] [copies]
#
# The corpus folder defaults to ../shared/corpus next to the checkout; copies
# (default 1) repeats every file that many times, for steadier figures.
set -euo pipefail

binary=${1:-build/sorvane}
source=${2:-$(dirname "$0")/../../shared/corpus}
copies=${3:-1}
runs=10
[ -x "$binary" ] || { echo "no adapter at $binary (build it first)" >&2; exit 1; }
[ -d "$source" ] || { echo "no corpus folder at $source" >&2; exit 1; }
binary=$(realpath "$binary")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"

# The walk does not follow links, so the files are copied.
find "$source" -type f \( -iname '*.docx' -o -iname '*.docm' -o -iname '*.pptx' -o -iname '*.pptm' \
  -o -iname '*.xlsx' -o -iname '*.xlsm' -o -iname '*.odt' -o -iname '*.ods' -o -iname '*.odp' \) -print0 |
  while IFS= read -r -d '' file; do
    for copy in $(seq "$copies"); do
      cp "$file" "$work/corpus/$copy-$(basename "$file")"
    done
  done
files=$(find "$work/corpus" -type f | wc -l)
bytes=$(find "$work/corpus" -type f -exec cat {} + | wc -c)
printf 'corpus = "bench"\npath = "%s"\n' "$work/corpus" > "$work/config.toml"

# The entries the adapter reads, per file, as one unzip command each (files
# that are no ZIP archive are left out; the adapter skips them quickly).
entry_bytes=0
: > "$work/unzip.sh"
for file in "$work"/corpus/*; do
  names=$(unzip -Z1 "$file" 2>/dev/null | grep -E \
    '^(word/document\.xml|ppt/slides/slide\+?[0-9]+\.xml|xl/sharedStrings\.xml|content\.xml|docProps/core\.xml|meta\.xml)$' \
    || true)
  [ -n "$names" ] || continue
  # shellcheck disable=SC2086
  entry_bytes=$((entry_bytes + $(unzip -p "$file" $names 2>/dev/null | wc -c)))
  printf 'unzip -p %q %s > /dev/null\n' "$file" "$(echo $names)" >> "$work/unzip.sh"
done

# Mean wall time in seconds of the shell command $1, over $runs runs.
measure() {
  if command -v hyperfine >/dev/null; then
    hyperfine --runs "$runs" --warmup 1 --style none --export-json "$work/time.json" "$1" >/dev/null
    awk -F: '/"mean"/ { gsub(/[ ,]/, "", $2); print $2; exit }' "$work/time.json"
  else
    bash -c "$1"
    local start end
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do bash -c "$1"; done
    end=$(date +%s%N)
    awk -v ns=$((end - start)) -v runs="$runs" 'BEGIN { print ns / 1e9 / runs }'
  fi
}

adapter=$(measure "$binary --morvek-interface 1 --config $work/config.toml > /dev/null")
unzip_time=$(measure "bash $work/unzip.sh")

awk -v files="$files" -v bytes="$bytes" -v entries="$entry_bytes" -v s="$adapter" -v u="$unzip_time" 'BEGIN {
  printf "%d files, %.1f MB of packages, %.1f MB of text and title entries\n", files, bytes / 1e6, entries / 1e6
  printf "adapter:  %.3f s: %7.1f files/s %7.1f MB/s of packages %7.1f MB/s of entries\n",
         s, files / s, bytes / 1e6 / s, entries / 1e6 / s
  printf "unzip -p: %.3f s: %7.1f files/s %7.1f MB/s of packages %7.1f MB/s of entries (inflate only)\n",
         u, files / u, bytes / 1e6 / u, entries / 1e6 / u
}'
