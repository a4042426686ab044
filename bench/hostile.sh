#!/usr/bin/env bash
# Runs the adapter over each hostile file (fuzz/make_hostile.py) on its own,
# under /usr/bin/time -v, and prints the wall time and the peak RSS of each
# run against the limits every file must keep: at most 10 s, and at most
# 64 MB plus 64 times the file's size. The 500 MB Flate bomb has the tighter
# limits of 96 MB and 1.5 times pdftotext's time on the same file, which is
# timed beside it when pdftotext is installed.
#
#   bench/hostile.sh [BINARY] [--set quick|standard|full] [--only NAME ...]
#
# BINARY defaults to build/sorvane (use the release build); the set defaults
# to full. Each run is also checked for what a host relies on: exit status
# 0, nothing on standard error, and exactly one record (doc or skip) between
# hello and done. A run is stopped after HOSTILE_TIMEOUT seconds (default
# 60), and its address space is capped at HOSTILE_MEM_CAP_MB (default 6144)
# so that a runaway file cannot take a shared machine's memory; a file that
# reaches either shows as FAIL. A sanitizer build reserves far more address
# space than it uses: give it HOSTILE_MEM_CAP_MB=0, no cap. The exit status
# is 1 when any file fails.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
binary=$here/build/sorvane
set_name=full
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --set) set_name=$2; shift 2 ;;
    --only) shift; while [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; do only+=("$1"); shift; done ;;
    -*) echo "usage: $0 [BINARY] [--set quick|standard|full] [--only NAME ...]" >&2; exit 2 ;;
    *) binary=$1; shift ;;
  esac
done
binary=$(realpath "$binary")
[ -x "$binary" ] || { echo "$0: no adapter at $binary" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is needed (apt-get install time)" >&2; exit 2; }
timeout_s=${HOSTILE_TIMEOUT:-60}
cap_mb=${HOSTILE_MEM_CAP_MB:-6144}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "writing the $set_name hostile set..." >&2
if [ ${#only[@]} -gt 0 ]; then
  python3 "$here/fuzz/make_hostile.py" "$work/files" --only "${only[@]}"
else
  python3 "$here/fuzz/make_hostile.py" "$work/files" --set "$set_name"
fi

# Runs "$@" under /usr/bin/time -v with the caps; sets wall (s), rss (KB)
# and status.
measure() {
  local log=$1
  shift
  set +e
  ( [ "$cap_mb" -eq 0 ] || ulimit -v $((cap_mb * 1024)); exec /usr/bin/time -v -o "$work/time" timeout -k 5 "$timeout_s" "$@" ) > "$log.out" 2> "$log.err"
  status=$?
  set -e
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$work/time")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
}

printf '%-42s %9s %8s %5s %9s %9s  %-4s %s\n' file size wall limit "rss MB" "limit MB" "" outcome
failed=0
for path in "$work"/files/*; do
  name=$(basename "$path")
  size=$(stat -c %s "$path")
  dir=$work/run/$name
  mkdir -p "$dir/corpus"
  mv "$path" "$dir/corpus/"
  printf 'corpus = "hostile"\npath = "%s"\n' "$dir/corpus" > "$dir/config.toml"
  measure "$dir/run" "$binary" --morvek-interface 1 --config "$dir/config.toml"

  limit_s=10
  limit_kb=$((64 * 1024 + 64 * size / 1024))
  if [ "$name" = pdf-flate-bomb-500mb.pdf ]; then
    limit_kb=$((96 * 1024))
    if command -v pdftotext > /dev/null; then
      a_wall=$wall a_rss=$rss a_status=$status
      measure "$dir/pdftotext" pdftotext "$dir/corpus/$name" "$dir/pdftotext.txt"
      printf '%-42s %9s %7ss %5s %9s %9s  %-4s %s\n' "  (pdftotext, same file)" "" "$wall" "" \
        $((rss / 1024)) "" "" "status $status"
      limit_s=$(awk -v t="$wall" 'BEGIN { printf "%.2f", 1.5 * t }')
      wall=$a_wall rss=$a_rss status=$a_status
    fi
  fi

  records=$(grep -c -v -e '^{"t":"hello"' -e '^{"t":"done"' "$dir/run.out" || true)
  kind=$(sed -n 2p "$dir/run.out" | cut -c1-160)
  verdict=ok
  why=""
  [ "$status" -eq 0 ] || { verdict=FAIL; why="status $status; "; }
  [ ! -s "$dir/run.err" ] || { verdict=FAIL; why="${why}stderr: $(head -c 120 "$dir/run.err" | tr '\n' ' '); "; }
  [ "$records" -eq 1 ] && tail -n 1 "$dir/run.out" | grep -q '^{"t":"done"' || { verdict=FAIL; why="${why}$records records; "; }
  awk -v w="$wall" -v l="$limit_s" 'BEGIN { exit !(w > l) }' && { verdict=FAIL; why="${why}too slow; "; }
  [ "$rss" -le "$limit_kb" ] || { verdict=FAIL; why="${why}too much memory; "; }
  [ "$verdict" = ok ] || failed=1
  case $kind in
    '{"t":"doc"'*) outcome="doc $(sed -n 2p "$dir/run.out" | wc -c) bytes" ;;
    '{"t":"skip"'*) outcome="skip: $(sed -n 2p "$dir/run.out" | sed 's/.*"reason":"//; s/"}$//' | cut -c1-70)" ;;
    *) outcome="no record" ;;
  esac
  printf '%-42s %9s %7ss %4ss %9s %9s  %-4s %s\n' "$name" "$size" "$wall" "$limit_s" $((rss / 1024)) \
    $((limit_kb / 1024)) "$verdict" "$why$outcome"
  rm -rf "$dir/corpus"
done
exit $failed
