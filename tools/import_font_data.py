#!/usr/bin/env python3
"""Refreshes the source data in tools/data/ from the Debian packages that carry
it (python3-fonttools for the Adobe Glyph List, the ITC Zapf Dingbats glyph
list and the CFF standard strings, python3-reportlab for the base encodings of ISO 32000-1 Annex D and the
widths of the standard 14 fonts taken from Adobe's Core14 AFM files).

Run once by hand when the data should change; gen_font_tables.py reads only
tools/data/ and needs nothing beyond the Python standard library.
"""

import importlib
import os
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")

from fontTools import agl  # noqa: E402
from fontTools.cffLib import cffStandardStrings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

FONTS = [
    ("Courier", "courier"),
    ("Courier-Bold", "courierbold"),
    ("Courier-BoldOblique", "courierboldoblique"),
    ("Courier-Oblique", "courieroblique"),
    ("Helvetica", "helvetica"),
    ("Helvetica-Bold", "helveticabold"),
    ("Helvetica-BoldOblique", "helveticaboldoblique"),
    ("Helvetica-Oblique", "helveticaoblique"),
    ("Symbol", "symbol"),
    ("Times-Bold", "timesbold"),
    ("Times-BoldItalic", "timesbolditalic"),
    ("Times-Italic", "timesitalic"),
    ("Times-Roman", "timesroman"),
    ("ZapfDingbats", "zapfdingbats"),
]


def encoding(module, name):
    table = getattr(importlib.import_module("reportlab.pdfbase._fontdata_enc_" + module), name)
    assert len(table) == 256
    return table


def main():
    with open(os.path.join(DATA, "glyphlist.txt"), "w", encoding="utf-8") as f:
        f.write(agl._aglText)
    with open(os.path.join(DATA, "zapfdingbats.txt"), "w", encoding="utf-8") as f:
        f.write("# ITC Zapf Dingbats glyph list: glyph name a<N>;Unicode scalar value.\n")
        f.write("# Transcribed from Adobe's zapfdingbats.txt (BSD-3-Clause, see glyphlist.txt's\n")
        f.write("# notice) as fontTools/agl.py embeds it.\n")
        for n, ch in enumerate(agl._AGL_ZAPF_DINGBATS):
            if ch != " ":
                f.write("a%d;%04X\n" % (n, ord(ch)))

    with open(os.path.join(DATA, "cff_standard_strings.txt"), "w", encoding="utf-8") as f:
        f.write("# The 391 standard strings of the Compact Font Format (Adobe Technical Note\n")
        f.write("# #5176, Appendix A), one per line in SID order, as fontTools/cffLib carries them.\n")
        for name in cffStandardStrings:
            f.write(name + "\n")

    latin = [
        ("STD", encoding("standard", "StandardEncoding")),
        ("MAC", encoding("macroman", "MacRomanEncoding")),
        ("WIN", encoding("winansi", "WinAnsiEncoding")),
        ("EXP", encoding("macexpert", "MacExpertEncoding")),
    ]
    names = sorted({n for _, t in latin for n in t if n})
    with open(os.path.join(DATA, "latin_encodings.txt"), "w", encoding="utf-8") as f:
        f.write("# The Latin base encodings of ISO 32000-1 Annex D, one row per glyph name:\n")
        f.write("# name, then for StandardEncoding, MacRomanEncoding, WinAnsiEncoding and\n")
        f.write("# MacExpertEncoding the octal codes of the glyph ('-' for none, several\n")
        f.write("# joined by ','). Source: ReportLab's encoding tables (BSD licence).\n")
        f.write("# name STD MAC WIN EXP\n")
        for n in names:
            cols = []
            for _, t in latin:
                codes = [c for c in range(256) if t[c] == n]
                cols.append(",".join("%03o" % c for c in codes) if codes else "-")
            f.write("%s %s\n" % (n, " ".join(cols)))

    builtin = {"Symbol": encoding("symbol", "SymbolEncoding"),
               "ZapfDingbats": encoding("zapfdingbats", "ZapfDingbatsEncoding")}
    standard = encoding("standard", "StandardEncoding")
    for font, module in FONTS:
        widths = importlib.import_module("reportlab.pdfbase._fontdata_widths_" + module).widths
        table = builtin.get(font, standard)
        code_of = {}
        for c in range(256):
            if table[c] and table[c] not in code_of:
                code_of[table[c]] = c
        with open(os.path.join(DATA, "metrics", font + ".afm"), "w", encoding="utf-8") as f:
            f.write("Comment Character metrics of %s from Adobe's Core14 AFM file, as ReportLab\n" % font)
            f.write("Comment carries them; codes are the font's built-in encoding.\n")
            f.write("Comment Copyright (c) 1985-1997 Adobe Systems Incorporated. All Rights Reserved.\n")
            f.write("FontName %s\n" % font)
            f.write("EncodingScheme %s\n" % ("FontSpecific" if font in builtin else "AdobeStandardEncoding"))
            for n in sorted(widths, key=lambda n: (code_of.get(n, 999), n)):
                f.write("C %d ; WX %d ; N %s ;\n" % (code_of.get(n, -1), widths[n], n))


if __name__ == "__main__":
    main()
