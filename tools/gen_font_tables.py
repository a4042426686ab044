#!/usr/bin/env python3
"""Generates the font layer's data tables (src/font/tables/*.inc) from the
source data in tools/data/:

  glyph_list.inc      the Adobe Glyph List (glyphlist.txt) and the ITC Zapf
                      Dingbats glyph list (zapfdingbats.txt): glyph name -> UTF-8
  encodings.inc       StandardEncoding, MacRomanEncoding, WinAnsiEncoding and
                      MacExpertEncoding from the one name-by-code table
                      latin_encodings.txt, and the built-in encodings of Symbol
                      and ZapfDingbats from their metrics files
  cff_strings.inc     the standard strings of the Compact Font Format
                      (cff_standard_strings.txt), by SID
  standard_fonts.inc  the widths of the standard 14 fonts by glyph name
                      (metrics/*.afm)

Usage: gen_font_tables.py            rewrite the tables
       gen_font_tables.py --check    exit 1 when a committed table is stale
Only the Python standard library is needed.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
OUT = os.path.join(HERE, "..", "src", "font", "tables")


def banner(sources):
    return (
        "// generated: do not edit. Generator: tools/gen_font_tables.py\n"
        "// Source: " + ", ".join("tools/data/" + s for s in sources) + "\n"
        "// clang-format off\n"
    )


def c_string(data):
    """A C++ string literal holding the bytes of `data` (str, encoded as UTF-8)."""
    out = []
    for b in data.encode("utf-8"):
        if 0x20 <= b < 0x7F and chr(b) not in '"\\?':
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def byte_key(s):
    return s.encode("utf-8")


def read_glyph_list(name):
    entries = {}
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            glyph, values = line.split(";")
            entries[glyph] = "".join(chr(int(v, 16)) for v in values.split())
    return entries


def glyph_list_inc():
    agl = read_glyph_list("glyphlist.txt")
    zapf = read_glyph_list("zapfdingbats.txt")
    lines = [banner(["glyphlist.txt", "zapfdingbats.txt"])]
    for table, entries in (("GLYPH_LIST", agl), ("ZAPF_DINGBATS_GLYPHS", zapf)):
        lines.append("constexpr GlyphListEntry %s[] = {\n" % table)
        for glyph in sorted(entries, key=byte_key):
            lines.append("  {%s, %s},\n" % (c_string(glyph), c_string(entries[glyph])))
        lines.append("};\n")
    lines.append("// clang-format on\n")
    return "".join(lines)


def read_metrics(font):
    """(code, width, name) triples of metrics/<font>.afm."""
    result = []
    with open(os.path.join(DATA, "metrics", font + ".afm"), encoding="utf-8") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                words = part.split()
                if words:
                    fields[words[0]] = words[1:]
            result.append((int(fields["C"][0]), int(fields["WX"][0]), fields["N"][0]))
    return result


def encodings_inc():
    tables = {k: [""] * 256 for k in ("STD", "MAC", "WIN", "EXP")}
    with open(os.path.join(DATA, "latin_encodings.txt"), encoding="utf-8") as f:
        header = None
        for line in f:
            if line.startswith("# name"):
                header = line.split()[2:]
                continue
            if line.startswith("#") or not line.strip():
                continue
            name, *cols = line.split()
            for key, col in zip(header, cols):
                if col != "-":
                    for code in col.split(","):
                        tables[key][int(code, 8)] = name
    for font, key in (("Symbol", "SYM"), ("ZapfDingbats", "DING")):
        tables[key] = [""] * 256
        for code, _, name in read_metrics(font):
            if 0 <= code < 256:
                tables[key][code] = name
    names = {
        "STD": "STANDARD_ENCODING",
        "MAC": "MAC_ROMAN_ENCODING",
        "WIN": "WIN_ANSI_ENCODING",
        "EXP": "MAC_EXPERT_ENCODING",
        "SYM": "SYMBOL_ENCODING",
        "DING": "ZAPF_DINGBATS_ENCODING",
    }
    lines = [banner(["latin_encodings.txt", "metrics/Symbol.afm", "metrics/ZapfDingbats.afm"])]
    for key, cname in names.items():
        lines.append("constexpr std::array<std::string_view, 256> %s = {\n" % cname)
        for row in range(0, 256, 8):
            lines.append("  " + " ".join(c_string(n) + "," for n in tables[key][row : row + 8]) + "\n")
        lines.append("};\n")
    lines.append("// clang-format on\n")
    return "".join(lines)


FONTS = [
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
    "ZapfDingbats",
]


def standard_fonts_inc():
    lines = [banner(["metrics/*.afm"])]
    for font in FONTS:
        ident = font.upper().replace("-", "_") + "_WIDTHS"
        lines.append("constexpr GlyphWidth %s[] = {\n" % ident)
        metrics = sorted(read_metrics(font), key=lambda m: byte_key(m[2]))
        for _, width, name in metrics:
            lines.append("  {%s, %d},\n" % (c_string(name), width))
        lines.append("};\n")
    lines.append("constexpr StandardFontEntry STANDARD_FONTS[] = {\n")
    for font in sorted(FONTS, key=byte_key):
        ident = font.upper().replace("-", "_") + "_WIDTHS"
        lines.append("  {%s, %s},\n" % (c_string(font), ident))
    lines.append("};\n// clang-format on\n")
    return "".join(lines)


def cff_strings_inc():
    with open(os.path.join(DATA, "cff_standard_strings.txt"), encoding="utf-8") as f:
        names = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    assert len(names) == 391, len(names)
    lines = [banner(["cff_standard_strings.txt"])]
    lines.append("constexpr std::array<std::string_view, %d> CFF_STANDARD_STRINGS = {\n" % len(names))
    for row in range(0, len(names), 6):
        lines.append("  " + " ".join(c_string(n) + "," for n in names[row : row + 6]) + "\n")
    lines.append("};\n// clang-format on\n")
    return "".join(lines)


def main():
    check = sys.argv[1:] == ["--check"]
    outputs = {
        "glyph_list.inc": glyph_list_inc(),
        "encodings.inc": encodings_inc(),
        "standard_fonts.inc": standard_fonts_inc(),
        "cff_strings.inc": cff_strings_inc(),
    }
    stale = []
    for name, text in outputs.items():
        path = os.path.join(OUT, name)
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print("stale tables: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
