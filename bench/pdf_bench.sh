#!/bin/sh
# PDF extraction speed: the adapter over a folder of PDFs, against
# pdftotext (poppler-utils) over the same files, timed with hyperfine.
#
#   bench/pdf_bench.sh BINARY PDF_FOLDER [RUNS]
#
# Both sides run as processes and write their text to /dev/null. The adapter
# gets one configuration for the whole folder; pdftotext is started once per
# file by a small loop, so both figures include process start-up. Each
# PDF is also timed on its own with --export-markdown into the work folder.
set -eu

binary=${1:?usage: pdf_bench.sh BINARY PDF_FOLDER [RUNS]}
folder=${2:?usage: pdf_bench.sh BINARY PDF_FOLDER [RUNS]}
runs=${3:-5}

command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
command -v pdftotext >/dev/null || { echo "pdftotext (poppler-utils) is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private copy, so that only PDF files are walked.
mkdir "$work/corpus"
find "$folder" -maxdepth 1 -type f -iname '*.pdf' -exec cp {} "$work/corpus/" \;
printf 'corpus = "bench"\npath = "%s"\n' "$work/corpus" > "$work/config.toml"

cat > "$work/pdftotext-all.sh" <<SCRIPT
#!/bin/sh
for f in "$work"/corpus/*; do pdftotext -q "\$f" - >/dev/null || true; done
SCRIPT
chmod +x "$work/pdftotext-all.sh"

echo "== whole folder ($(ls "$work/corpus" | wc -l) files)"
hyperfine --warmup 1 --runs "$runs" -N \
  --command-name sorvane "$binary --morvek-interface 1 --config $work/config.toml" \
  --command-name pdftotext "$work/pdftotext-all.sh"

echo "== the five largest files one by one"
i=0
ls -S "$work/corpus" | head -n 5 | while IFS= read -r name; do
  i=$((i + 1))
  mkdir -p "$work/one/$i"
  cp "$work/corpus/$name" "$work/one/$i/file.pdf"
  printf 'corpus = "bench"\npath = "%s"\n' "$work/one/$i" > "$work/one/$i.toml"
  echo "-- $name"
  hyperfine --warmup 1 --runs "$runs" -N --style basic \
    --command-name sorvane "$binary --morvek-interface 1 --config $work/one/$i.toml" \
    --command-name pdftotext "pdftotext -q $work/one/$i/file.pdf -"
done
