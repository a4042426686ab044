#!/bin/bash
# Word fidelity of the adapter's PDF text against pdftotext, with mutool for
# comparison, and the time each of the three takes, in one run.
#
#   bench/pdf_fidelity.sh [--timeout S] [--keep DIR] [--worst N] [--each] ADAPTER FOLDER
#
#   ADAPTER    the built program, e.g. build/sorvane
#   FOLDER     a folder of PDFs (walked like the adapter walks it: any depth,
#              no hidden names, no symbolic links; extension pdf in any case)
#   --timeout  seconds a reader may spend on one file without progress
#              before it is stopped and that file counts as empty (default 30)
#   --keep     write every reader's text to DIR/READER/ADDRESS.txt
#   --worst    how many of the adapter's worst files to show (default 10)
#   --each     also run the adapter once per file (a copy alone in a folder),
#              show its time per file, and list the files where it is slower
#              than pdftotext (those two timed again, best of 5 runs each)
#
# The adapter runs once over the whole folder (a configuration made on the
# spot, include = ["**/*.pdf"] and the other spellings of the extension that
# occur); pdftotext (`pdftotext FILE -`) and mutool (`mutool draw -F txt -o -
# FILE`), both with default settings, run once per file. Words are the
# tokens between runs of Unicode White_Space after NFKC, as multisets; the
# adapter's and mutool's words get an F1 against pdftotext's. A skip counts
# as empty text, so does a reader that crashes or is stopped on a file; the
# adapter is then started again on the files after that one. Files where
# pdftotext finds no word are left out of the scores.
#
# Printed: per file the two F1 values, pdftotext's word count, the ligature
# characters U+FB00-U+FB06 in the adapter's text and the time of pdftotext
# and mutool; the means; the worst files with the words lost and made up; the
# files where the adapter is below 0.5 while mutool is above 0.9; the
# ligature count per file; and the wall time of the adapter's one run
# against the sums of the pdftotext and mutool runs.
#
# poppler-utils and mupdf-tools are installed with apt-get when missing (as
# root, else through sudo); they serve this benchmark only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

. "$here/install_missing.sh"

command -v pdftotext >/dev/null && command -v mutool >/dev/null || install_missing poppler-utils mupdf-tools
command -v python3 >/dev/null || install_missing python3

exec python3 "$here/pdf_words.py" fidelity "$@"
