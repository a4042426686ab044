#!/bin/bash
# Ground truth for PDF text: known texts are set as PDFs by several
# producers from Debian's packages, and the words of the adapter, pdftotext
# and mutool are scored against the text that was set.
#
#   bench/pdf_truth.sh [--timeout S] [--keep DIR] ADAPTER
#
#   ADAPTER    the built program, e.g. build/sorvane
#   --timeout  seconds a reader may spend on one file without progress
#              (default 30)
#   --keep     keep the generated set in DIR/set (NAME.pdf next to the NAME.txt
#              that was set) and every reader's text in DIR/READER/NAME.pdf.txt
#
# The texts are bench/truth/{en,de,ru}.txt, written for this benchmark:
# English full of fi, fl, ff, ffi and ffl, German with umlauts and ß, Russian.
# Every producer sets them with hyphenation off and adds no header, footer or
# page number, so the words on the page are exactly the words of the text:
#
#   pdftex-ot1        pdfLaTeX, OT1 font encoding: the Type 1 Computer Modern
#                     fonts with the ToUnicode maps LaTeX adds by default
#   pdftex-ot1-plain  the same with \pdfgentounicode=0: no ToUnicode, text
#                     only from the glyph names (ligatures /ff /fi /fl /ffi /ffl)
#   pdftex-t1         pdfLaTeX, T1 font encoding: without the cm-super package
#                     bitmap Type 3 fonts made by mktexpk, glyphs named /a65...,
#                     no ToUnicode (with cm-super installed, Type 1 fonts; the
#                     run says which)
#   gropdf            groff's PDF device, Times-Roman not embedded
#   groff-ps2pdf      groff's PostScript through Ghostscript: embedded Type 1C
#                     subsets, glyph names in /Differences, no ToUnicode
#   weasyprint        HTML in DejaVu Serif, CID TrueType subset with ToUnicode
#   reportlab         the standard Times-Roman, WinAnsi, not embedded
#   reportlab-ttf     DejaVu Serif embedded as a simple TrueType subset
#
# Left out, because the producer cannot set the language as text:
#   - Russian with pdftex-ot1, pdftex-ot1-plain and pdftex-t1 (these encodings
#     have no Cyrillic; pdfLaTeX's T2A without cm-super gives bitmap fonts whose
#     codes no reader can map back to letters), with gropdf and groff-ps2pdf
#     (groff's standard fonts have no Cyrillic glyphs) and with reportlab
#     (the standard fonts have no Cyrillic glyphs);
#   - German with pdftex-ot1 and pdftex-ot1-plain (OT1 builds ä from an
#     accent and a letter, two glyphs, so no reader sees ä).
#
# Words are the tokens between runs of Unicode White_Space after NFKC, as
# multisets, F1 against the set text. The run prints per file the F1 of each
# reader, the mean of each, the adapter's mean against 0.97 and against
# pdftotext's mean minus 0.02, the words each reader lost or made up, and the
# times.
#
# The producers and readers are installed with apt-get when missing (as root,
# else through sudo): poppler-utils, mupdf-tools, texlive-latex-base,
# texlive-latex-recommended, groff, ghostscript, WeasyPrint, python3-reportlab,
# fonts-dejavu-core. They serve this benchmark only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
texts=$here/truth

keep=
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=${2:?--keep needs a folder}; shift 2 ;;
    --keep=*) keep=${1#--keep=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
[ ${#args[@]} -ge 1 ] || { sed -n '6,14p' "$0" >&2; exit 2; }

. "$here/install_missing.sh"

install_missing poppler-utils mupdf-tools texlive-latex-base texlive-latex-recommended \
  groff ghostscript python3-reportlab fonts-dejavu-core python3
# WeasyPrint's package is weasyprint in Debian 12, python3-weasyprint later on.
if ! /usr/bin/python3 -c 'import weasyprint' 2>/dev/null; then
  candidate=$(apt-cache policy python3-weasyprint 2>/dev/null | awk '/Candidate:/ { print $2 }')
  if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
    install_missing python3-weasyprint
  else
    install_missing weasyprint
  fi
fi

# The producers' Python modules are Debian's, so Debian's interpreter runs them.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if dpkg-query -W -f='${Status}' cm-super 2>/dev/null | grep -q 'ok installed'; then
  echo "cm-super is installed: pdftex-t1 uses its Type 1 fonts, not bitmap fonts"
else
  echo "cm-super is not installed: pdftex-t1 uses bitmap Type 3 fonts"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set_dir=$work/set
mkdir -p "$set_dir" "$work/tex" "$work/groff"

# pdfLaTeX: NAME ENCODING LANG [EXTRA PREAMBLE]
latex() {
  local name=$1 encoding=$2 lang=$3 extra=${4:-}
  cat > "$work/tex/$name.tex" <<EOF
\\documentclass[11pt]{article}
\\usepackage[$encoding]{fontenc}
\\pagestyle{empty}
$extra
\\begin{document}
\\hyphenpenalty=10000 \\exhyphenpenalty=10000 \\sloppy
\\input{$texts/$lang.txt}
\\end{document}
EOF
  (cd "$work/tex" && pdflatex -interaction=nonstopmode -halt-on-error "$name.tex" </dev/null >"$name.out" 2>&1) ||
    { echo "pdflatex failed on $name:" >&2; tail -n 20 "$work/tex/$name.out" >&2; return 1; }
  cp "$work/tex/$name.pdf" "$set_dir/$name.pdf"
  cp "$texts/$lang.txt" "$set_dir/$name.txt"
}

# groff input for one text: no macro package, so no header, footer or page
# number; no hyphenation; an empty line between paragraphs.
troff_source() {
  printf '.nh\n.ll 6i\n.ft R\n'
  sed -e 's/^$/.sp/' "$texts/$1.txt"
}

groff_pdf() {
  local lang=$1
  troff_source "$lang" > "$work/groff/$lang.tr"
  groff -k -Tpdf "$work/groff/$lang.tr" > "$set_dir/gropdf__$lang.pdf" 2>"$work/groff/$lang.pdf.err"
  cp "$texts/$lang.txt" "$set_dir/gropdf__$lang.txt"
  groff -k -Tps "$work/groff/$lang.tr" 2>"$work/groff/$lang.ps.err" | ps2pdf - "$set_dir/groff-ps2pdf__$lang.pdf"
  cp "$texts/$lang.txt" "$set_dir/groff-ps2pdf__$lang.txt"
}

python_producer() {
  local producer=$1 lang=$2
  "$python" "$here/pdf_truth_make.py" "$producer" "$lang" "$texts/$lang.txt" "$set_dir/${producer}__$lang.pdf"
  cp "$texts/$lang.txt" "$set_dir/${producer}__$lang.txt"
}

echo "setting the texts..." >&2
latex pdftex-ot1__en OT1 en
latex pdftex-ot1-plain__en OT1 en '\pdfgentounicode=0'
latex pdftex-t1__en T1 en
latex pdftex-t1__de T1 de
for lang in en de; do groff_pdf "$lang"; done
for lang in en de ru; do python_producer weasyprint "$lang"; done
for lang in en de; do python_producer reportlab "$lang"; done
for lang in en de ru; do python_producer reportlab-ttf "$lang"; done

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  rm -rf "$keep/set"
  cp -r "$set_dir" "$keep/set"
  args+=(--keep "$keep")
fi

"$python" "$here/pdf_words.py" truth "${args[0]}" "$set_dir" "${args[@]:1}"
