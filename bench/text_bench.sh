#!/bin/bash
# Throughput of the HTML and Markdown routes: generates a folder of large
# HTML and Markdown files, runs the adapter over it, and prints MB/s of input
# for each format. Uses hyperfine when it is installed, else a timed loop.
#
#   bench/text_bench.sh [path/to/sorvane] [megabytes per file]
set -euo pipefail

binary=${1:-build/sorvane}
megabytes=${2:-16}
runs=5
[ -x "$binary" ] || { echo "no adapter at $binary (build it first)" >&2; exit 1; }
binary=$(realpath "$binary")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One file of about $megabytes MB in the given format, made of a repeated
# block that exercises tags, script and style, references, links, lists,
# emphasis and fenced code.
generate() {
  local format=$1 path=$2
  awk -v format="$format" -v limit=$((megabytes * 1024 * 1024)) '
    BEGIN {
      if (format == "html") {
        print "<!DOCTYPE html><html><head><title>Benchmark &amp; page</title>"
        print "<style>body { font: 12px serif; } p > a { color: red; }</style></head><body>"
      } else {
        print "# Benchmark notes\n"
      }
      size = 0; n = 0
      while (size < limit) {
        n++
        if (format == "html") {
          block = "<h2 id=\"s" n "\">Section " n "</h2>\n" \
                  "<p class=\"lead\">Lorem ipsum <b>dolor</b> sit amet, &lt;consectetur&gt; adipiscing elit,\n" \
                  "  sed do&nbsp;eiusmod <a href=\"https://example.com/" n "\">tempor</a> incididunt ut labore\n" \
                  "  et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco.</p>\n" \
                  "<script>var x = " n "; if (x < 3 && x > 1) { run(); }</script>\n" \
                  "<ul><li>Caf\303\251 na\303\257ve \342\200\224 item one</li><li>item&#39;s two\343\200\200three</li></ul>\n" \
                  "<!-- comment " n " -->\n"
        } else {
          block = "## Section " n "\n\n" \
                  "Lorem ipsum **dolor** sit amet, _consectetur_ adipiscing elit, sed do `eiusmod_tempor`\n" \
                  "incididunt ut [labore](https://example.com/" n ") et ![dolore](img.png) magna aliqua.\n\n" \
                  "- Caf\303\251 na\303\257ve \342\200\224 item one\n" \
                  "12. item two with [a reference][ref" n "]\n" \
                  "> quoted *text* in a block quote\n\n" \
                  "```python\ndef f(x_" n "):\n    return x * 2  # kept verbatim\n```\n\n" \
                  "[ref" n "]: https://example.com/ref\n"
        }
        printf "%s", block
        size += length(block)
      }
      if (format == "html") print "</body></html>"
    }' > "$path"
}

mkdir -p "$work/html" "$work/md"
for i in 1 2 3 4; do
  generate html "$work/html/page$i.html"
  generate md "$work/md/notes$i.md"
done

for format in html md; do
  printf 'corpus = "bench"\npath = "%s"\n' "$work/$format" > "$work/$format.toml"
  bytes=$(cat "$work/$format"/* | wc -c)
  command=("$binary" --morvek-interface 1 --config "$work/$format.toml")
  if command -v hyperfine >/dev/null; then
    hyperfine --runs "$runs" --warmup 1 --style none --export-json "$work/$format.json" \
      "${command[*]} > /dev/null" >/dev/null
    seconds=$(awk -F: '/"mean"/ { gsub(/[ ,]/, "", $2); print $2; exit }' "$work/$format.json")
  else
    "${command[@]}" > /dev/null
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do "${command[@]}" > /dev/null; done
    end=$(date +%s%N)
    seconds=$(awk -v ns=$((end - start)) -v runs="$runs" 'BEGIN { print ns / 1e9 / runs }')
  fi
  awk -v format="$format" -v bytes="$bytes" -v s="$seconds" \
    'BEGIN { printf "%-4s %7.1f MB in %.3f s: %7.1f MB/s\n", format, bytes / 1e6, s, bytes / 1e6 / s }'
done
