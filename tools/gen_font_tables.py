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
  cmap_<name>.inc     one predefined CJK CMap each (cmaps/<name>): its code
                      space, writing mode, parent, base and code -> CID
                      ranges (those of a CMap with a base as differences)
  predefined_cmaps.inc  the index of those CMaps, by name
  collection_<ordering>.inc  the Unicode text of the CIDs of one Adobe
                      character collection (cmaps/Adobe-<ordering>-UCS2)
  collections.inc     the index of those collections, by ordering

Usage: gen_font_tables.py            rewrite the tables
       gen_font_tables.py --check    exit 1 when a committed table is stale
Only the Python standard library is needed.
"""

import os
import re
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
    tables["TEX"] = [""] * 256
    with open(os.path.join(DATA, "tex_t1_encoding.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, name = line.split()
            tables["TEX"][int(code)] = name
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
        "TEX": "TEX_T1_ENCODING",
    }
    lines = [banner(["latin_encodings.txt", "tex_t1_encoding.txt", "metrics/Symbol.afm", "metrics/ZapfDingbats.afm"])]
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


# The predefined CMaps of ISO 32000-1 (Table 118) for the four Adobe
# character collections: the Shift-JIS, EUC, GBK, UHC, Big Five and Unicode
# (UCS-2 and UTF-16) encodings of Japanese, Chinese and Korean text, each in
# its horizontal (-H) and vertical (-V) form.
PREDEFINED_CMAPS = [
    # Adobe-Japan1
    "H", "V", "83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V",
    "90pv-RKSJ-H", "Add-RKSJ-H", "Add-RKSJ-V", "EUC-H", "EUC-V", "Ext-RKSJ-H", "Ext-RKSJ-V",
    "UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
    "UniJIS-UTF16-H", "UniJIS-UTF16-V",
    # Adobe-GB1
    "GB-EUC-H", "GB-EUC-V", "GBpc-EUC-H", "GBpc-EUC-V", "GBK-EUC-H", "GBK-EUC-V",
    "GBKp-EUC-H", "GBKp-EUC-V", "GBK2K-H", "GBK2K-V", "UniGB-UCS2-H", "UniGB-UCS2-V",
    "UniGB-UTF16-H", "UniGB-UTF16-V",
    # Adobe-CNS1
    "B5pc-H", "B5pc-V", "HKscs-B5-H", "HKscs-B5-V", "ETen-B5-H", "ETen-B5-V",
    "ETenms-B5-H", "ETenms-B5-V", "CNS-EUC-H", "CNS-EUC-V", "UniCNS-UCS2-H", "UniCNS-UCS2-V",
    "UniCNS-UTF16-H", "UniCNS-UTF16-V",
    # Adobe-Korea1
    "KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
    "KSCpc-EUC-H", "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H", "UniKS-UTF16-V",
]

# CMaps whose code -> CID mappings are stored as the differences from
# another CMap's (their "base"): the UTF-16 forms repeat most of the UCS-2
# ones, the proportional and half-width variants their plain forms, and so
# on. A base lends only its mappings, not its code space or writing mode;
# codes it maps and the CMap does not are stored as mapped to CID 0 (.notdef).
# A base is kept only where the differences are smaller than the CMap.
BASES = {
    "UniJIS-UTF16-H": "UniJIS-UCS2-H",
    "UniGB-UTF16-H": "UniGB-UCS2-H",
    "UniCNS-UTF16-H": "UniCNS-UCS2-H",
    "UniKS-UTF16-H": "UniKS-UCS2-H",
    "GBKp-EUC-H": "GBK-EUC-H",
    "GBK2K-H": "GBK-EUC-H",
    "GBpc-EUC-H": "GB-EUC-H",
    "KSCms-UHC-HW-H": "KSCms-UHC-H",
    "KSCpc-EUC-H": "KSC-EUC-H",
    "90msp-RKSJ-H": "90ms-RKSJ-H",
    "CNS-EUC-V": "CNS-EUC-H",
    "HKscs-B5-H": "ETen-B5-H",
}
COLLECTIONS = ["CNS1", "GB1", "Japan1", "Korea1"]


def cmap_blocks(text, kind):
    """The entries of every begin<kind> ... end<kind> block, as token lists."""
    entries = []
    for block in re.findall(r"begin%s(.*?)end%s" % (kind, kind), text, re.S):
        entries.extend(re.findall(r"<([0-9A-Fa-f]+)>|(\d+)", block))
    return [a or b for a, b in entries]


def read_cmap_file(name):
    with open(os.path.join(DATA, "cmaps", name), encoding="latin-1") as f:
        return f.read()


def ident(name):
    return re.sub(r"[^A-Za-z0-9]", "_", name).upper()


def merge_ranges(ranges):
    """Sorted, disjoint (low, high, cid) ranges, neighbours that continue
    each other joined."""
    ranges = sorted(ranges)
    merged = []
    for low, high, cid in ranges:
        assert low <= high and (not merged or merged[-1][1] < low), low
        last = merged[-1] if merged else None
        if last and last[1] + 1 == low and last[2] + (low - last[0]) == cid and cid != 0:
            merged[-1] = (last[0], high, last[2])
        else:
            merged.append((low, high, cid))
    return merged


def parse_cmap(name):
    """Code space, writing mode, parent (usecmap) and code -> CID ranges of
    the CMap file cmaps/<name>."""
    text = read_cmap_file(name)
    parent = re.search(r"/([^\s/]+)\s+usecmap", text)
    wmode = re.search(r"/WMode\s+(\d)\s+def", text)
    tokens = cmap_blocks(text, "codespacerange")
    spaces = []
    for low, high in zip(tokens[0::2], tokens[1::2]):
        assert len(low) == len(high) and len(low) % 2 == 0 and len(low) <= 8
        n = len(low) // 2
        lows = [int(low[2 * i : 2 * i + 2], 16) for i in range(n)] + [0] * (4 - n)
        highs = [int(high[2 * i : 2 * i + 2], 16) for i in range(n)] + [0] * (4 - n)
        spaces.append((n, lows, highs))
    ranges = []
    tokens = cmap_blocks(text, "cidrange")
    for low, high, cid in zip(tokens[0::3], tokens[1::3], tokens[2::3]):
        ranges.append((int(low, 16), int(high, 16), int(cid)))
    tokens = cmap_blocks(text, "cidchar")
    for code, cid in zip(tokens[0::2], tokens[1::2]):
        ranges.append((int(code, 16), int(code, 16), int(cid)))
    return {
        "spaces": spaces,
        "wmode": int(wmode.group(1)) if wmode else 0,
        "parent": parent.group(1) if parent else "",
        "ranges": merge_ranges(ranges),
    }


def code_map(name, cmaps):
    """Every code -> CID mapping of a CMap, with those of its parent."""
    c = cmaps[name]
    result = code_map(c["parent"], cmaps) if c["parent"] else {}
    for low, high, cid in c["ranges"]:
        for code in range(low, high + 1):
            result[code] = cid + code - low
    return result


def differences(name, base, cmaps):
    """The ranges that turn the mappings of `base` into those of `name`."""
    own = code_map(name, cmaps)
    lent = code_map(base, cmaps)
    diff = [(code, code, cid) for code, cid in own.items() if lent.get(code) != cid]
    diff += [(code, code, 0) for code in lent if code not in own]
    return merge_ranges(diff)


def split_spans(ranges):
    """Ranges whose span (high - low) and CID fit 16 bits each."""
    out = []
    for low, high, cid in ranges:
        assert cid <= 0xFFFF
        while high - low > 0xFFFF:
            out.append((low, low + 0xFFFF, cid))
            low, cid = low + 0x10000, cid + 0x10000
            assert cid <= 0xFFFF
        out.append((low, high, cid))
    return out


def cmap_inc(name, cmaps):
    c = cmaps[name]
    base = BASES.get(name, "")
    ranges = c["ranges"]
    if base:
        assert not c["parent"], name
        diff = differences(name, base, cmaps)
        if len(diff) < len(ranges):
            ranges = diff
        else:
            base = ""
    ranges = split_spans(ranges)
    sources = ["cmaps/" + name] + (["cmaps/" + base] if base else [])
    lines = [banner(sources)]
    lines.append("constexpr std::array<CodeSpaceRange, %d> CMAP_%s_CODE_SPACE = {{\n" % (len(c["spaces"]), ident(name)))
    for n, lows, highs in c["spaces"]:
        lines.append("  {%d, {%s}, {%s}},\n" % (n, ", ".join("0x%02X" % b for b in lows), ", ".join("0x%02X" % b for b in highs)))
    lines.append("}};\n")
    lines.append("constexpr std::array<PredefinedCidRange, %d> CMAP_%s_CIDS = {{\n" % (len(ranges), ident(name)))
    for low, high, cid in ranges:
        lines.append("  {0x%X, %d, %d},\n" % (low, high - low, cid))
    lines.append("}};\n")
    lines.append("constexpr PredefinedCMap CMAP_%s{%s, %s, %s, %d, CMAP_%s_CODE_SPACE, CMAP_%s_CIDS};\n" % (
        ident(name), c_string(name), c_string(c["parent"]), c_string(base), c["wmode"], ident(name), ident(name)))
    lines.append("// clang-format on\n")
    return "".join(lines)


def predefined_cmaps_inc():
    lines = [banner(["cmaps/" + n for n in PREDEFINED_CMAPS])]
    for name in PREDEFINED_CMAPS:
        lines.append('#include "font/tables/cmap_%s.inc"\n' % name)
    lines.append("constexpr const PredefinedCMap* PREDEFINED_CMAPS[] = {\n")
    for name in sorted(PREDEFINED_CMAPS, key=byte_key):
        lines.append("  &CMAP_%s,\n" % ident(name))
    lines.append("};\n// clang-format on\n")
    return "".join(lines)


def is_variation_selector(c):
    return 0xFE00 <= c <= 0xFE0F or 0xE0100 <= c <= 0xE01EF


def collection_inc(ordering):
    """Text by CID: a dense array of the BMP characters that most CIDs map
    to (0 where there is none), and a sorted table of the CIDs whose text is
    one supplementary character or several characters. Variation selectors
    are dropped: they choose a glyph, not a character."""
    source = "Adobe-%s-UCS2" % ordering
    text = read_cmap_file(source)
    by_cid = {}
    tokens = cmap_blocks(text, "bfchar")
    for cid, dst in zip(tokens[0::2], tokens[1::2]):
        by_cid[int(cid, 16)] = bytes.fromhex(dst).decode("utf-16-be")
    tokens = cmap_blocks(text, "bfrange")
    for low, high, dst in zip(tokens[0::3], tokens[1::3], tokens[2::3]):
        assert "[" not in dst
        start = bytes.fromhex(dst).decode("utf-16-be")
        for cid in range(int(low, 16), int(high, 16) + 1):
            by_cid[cid] = start[:-1] + chr(ord(start[-1]) + cid - int(low, 16))
    dense = [0] * (max(by_cid) + 1)
    extra = []
    for cid in sorted(by_cid):
        chars = "".join(c for c in by_cid[cid] if not is_variation_selector(ord(c)))
        if cid == 0 or not chars or chars == "\0":
            continue  # CID 0 is .notdef
        if len(chars) == 1 and ord(chars) <= 0xFFFF:
            dense[cid] = ord(chars)
        else:
            extra.append((cid, chars))
    while dense and dense[-1] == 0:
        dense.pop()
    name = ordering.upper()
    lines = [banner(["cmaps/" + source])]
    lines.append("constexpr std::array<std::uint16_t, %d> %s_BMP = {\n" % (len(dense), name))
    for row in range(0, len(dense), 12):
        lines.append("  " + " ".join("0x%04X," % u for u in dense[row : row + 12]) + "\n")
    lines.append("};\n")
    lines.append("constexpr std::array<CidText, %d> %s_TEXT = {{\n" % (len(extra), name))
    for cid, chars in extra:
        lines.append("  {%d, %s},\n" % (cid, c_string(chars)))
    lines.append("}};\n// clang-format on\n")
    return "".join(lines)


def collections_inc():
    lines = [banner(["cmaps/Adobe-%s-UCS2" % o for o in COLLECTIONS])]
    for ordering in COLLECTIONS:
        lines.append('#include "font/tables/collection_%s.inc"\n' % ordering)
    lines.append("constexpr CharacterCollection COLLECTIONS[] = {\n")
    for ordering in sorted(COLLECTIONS, key=byte_key):
        lines.append("  {%s, %s_BMP, %s_TEXT},\n" % (c_string(ordering), ordering.upper(), ordering.upper()))
    lines.append("};\n// clang-format on\n")
    return "".join(lines)


def main():
    check = sys.argv[1:] == ["--check"]
    outputs = {
        "glyph_list.inc": glyph_list_inc(),
        "encodings.inc": encodings_inc(),
        "standard_fonts.inc": standard_fonts_inc(),
        "cff_strings.inc": cff_strings_inc(),
        "predefined_cmaps.inc": predefined_cmaps_inc(),
        "collections.inc": collections_inc(),
    }
    cmaps = {name: parse_cmap(name) for name in PREDEFINED_CMAPS}
    for name in PREDEFINED_CMAPS:
        outputs["cmap_%s.inc" % name] = cmap_inc(name, cmaps)
    for ordering in COLLECTIONS:
        outputs["collection_%s.inc" % ordering] = collection_inc(ordering)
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
