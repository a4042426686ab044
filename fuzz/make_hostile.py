#!/usr/bin/env python3
"""Writes hostile documents: small files whose structure (depth, sharing,
duplication) makes a reader do the same work again and again, or go deep.
None is damaged at the byte level; each stands for one class of input that
must still come out as a doc or a skip, soon and in bounded memory.

    make_hostile.py FOLDER [--set quick|standard|full] [--only NAME ...] [--list]

`standard` (the default) holds every class at the size that hurts: the
sizes at which these shapes were first reported, and like ones for the
classes found since; the plain build's test reads it. `quick` holds every
class too, with smaller stand-ins for many (their names say their sizes),
so that a sanitizer build gets through it in half a minute. `full` adds
larger files of a few classes, too slow for a test run even once bounded.
--only writes the named files of any set.

Only the Python standard library is used; bombs are built from full-flushed
DEFLATE blocks repeated, so writing one costs a checksum pass, not a
compression pass."""
import argparse
import os
import struct
import sys
import zlib

DOS_DATE = (2020 - 1980) << 9 | 1 << 5 | 1  # 2020-01-01, fixed so that files come out the same

# ---- DEFLATE pieces -----------------------------------------------------------


def deflate_parts(parts, wrapper="zlib"):
    """Compressed bytes of the concatenation of `parts`, each (piece, count)
    standing for piece * count, and the length and checksum of the whole.
    A long repetition is compressed once as a block of about 1 MiB after a
    full flush, so that its compressed form repeats unchanged and a bomb
    costs a checksum pass, not a compression pass. `wrapper` is "zlib" (a
    PDF Flate stream, Adler-32) or "raw" (ZIP data, CRC-32)."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    check = zlib.adler32 if wrapper == "zlib" else zlib.crc32
    value = check(b"")
    size = 0
    out = []
    for piece, count in parts:
        per_block = max(1, (1 << 20) // max(1, len(piece)))
        blocks, rest = divmod(count, per_block) if count >= 4 * per_block else (0, count)
        if blocks:
            block_text = piece * per_block
            out.append(compressor.flush(zlib.Z_FULL_FLUSH))
            block = compressor.compress(block_text) + compressor.flush(zlib.Z_FULL_FLUSH)
            out.append(block * blocks)
            for _ in range(blocks):
                value = check(block_text, value)
        if rest:
            text = piece * rest
            out.append(compressor.compress(text))
            value = check(text, value)
        size += len(piece) * count
    out.append(compressor.flush(zlib.Z_FINISH))
    body = b"".join(out)
    if wrapper == "zlib":
        return b"\x78\xda" + body + struct.pack(">I", value), size, value
    return body, size, value & 0xFFFFFFFF


def repeated_deflate(chunk, times, head=b"", tail=b"", wrapper="zlib"):
    """deflate_parts of head, chunk * times and tail."""
    return deflate_parts([(head, 1), (chunk, times), (tail, 1)], wrapper)


# ---- PDF ----------------------------------------------------------------------


def stream(data, entries=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def flate_stream(data, entries=b""):
    return stream(zlib.compress(data, 6), b"/Filter /FlateDecode " + entries)


def pdf_plain(objects, root=1):
    """A PDF with a classic cross-reference table. `objects` maps object
    numbers (1 up, no gaps needed) to their bodies."""
    out = [b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"]
    at = len(out[0])
    size = max(objects) + 1
    offsets = {}
    for number in sorted(objects):
        offsets[number] = at
        piece = b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
        out.append(piece)
        at += len(piece)
    xref = [b"xref\n0 %d\n0000000000 65535 f \n" % size]
    for number in range(1, size):
        xref.append(b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 65535 f \n")
    out += xref
    out.append(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, at))
    return b"".join(out)


def pdf_packed(objects, root=1):
    """A PDF 1.5 file whose non-stream objects sit in one Flate-compressed
    object stream, indexed by a compressed cross-reference stream: the way
    a /Kids array of 200,000 references fits in a few KB."""
    size = max(objects) + 2
    packed = [n for n in sorted(objects) if not objects[n].rstrip().endswith(b"endstream")]
    packed_set = set(packed)
    loose = [n for n in sorted(objects) if n not in packed_set]
    objstm = size - 1
    header, body = [], []
    at = 0
    for n in packed:
        header.append(b"%d %d" % (n, at))
        piece = objects[n] + b"\n"
        body.append(piece)
        at += len(piece)
    first = b" ".join(header) + b"\n"
    data = first + b"".join(body)
    out = [b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"]
    pos = len(out[0])
    offsets = {}
    for n in loose + [objstm]:
        content = objects[n] if n != objstm else flate_stream(
            data, b"/Type /ObjStm /N %d /First %d" % (len(packed), len(first)))
        offsets[n] = pos
        piece = b"%d 0 obj\n%s\nendobj\n" % (n, content)
        out.append(piece)
        pos += len(piece)
    index = {n: i for i, n in enumerate(packed)}
    rows = []
    xref_number = size
    for n in range(size + 1):
        if n in offsets:
            rows.append(struct.pack(">BII", 1, offsets[n], 0))
        elif n in index:
            rows.append(struct.pack(">BII", 2, objstm, index[n]))
        elif n == xref_number:
            rows.append(struct.pack(">BII", 1, pos, 0))
        else:
            rows.append(struct.pack(">BII", 0, 0, 0xFFFF))
    xref = flate_stream(b"".join(rows), b"/Type /XRef /Size %d /W [1 4 4] /Root %d 0 R" % (size + 1, root))
    out.append(b"%d 0 obj\n%s\nendobj\nstartxref\n%d\n%%%%EOF\n" % (xref_number, xref, pos))
    return b"".join(out)


# Repeated content is kept to pieces of one to three bytes: zlib compresses
# those about 1000 to 1, the most DEFLATE allows, and longer periods far
# less. A closepath operator every two bytes is the densest stream of
# operators there is.
PATH_OPS = b"h\n"

HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
BOX = b"/MediaBox [0 0 612 792]"


def text_content(words):
    return b"BT /F1 12 Tf 72 720 Td (%s) Tj ET" % words


def one_page(content, font=HELVETICA, resources=b"", extra=None, packed=False):
    """Objects 1 catalog, 2 pages, 3 page, 4 content (bytes of a stream
    body), 5 font; `extra` adds objects from 6 on."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
           + resources + b" >> >>",
        4: content,
        5: font,
    }
    objects.update(extra or {})
    return (pdf_packed if packed else pdf_plain)(objects)


def deep_tree(levels, packed=False):
    """A page tree `levels` nodes deep above its one page, with the media box
    and resources only at the root, so that they are inherited all the way."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: stream(text_content(b"deep page")),
        4: HELVETICA,
    }
    first = 10
    last = first + levels - 1
    page = last + 1
    objects[2] = (b"<< /Type /Pages /Kids [%d 0 R] /Count 1 " % first + BOX +
                  b" /Resources << /Font << /F1 4 0 R >> >> >>")
    for n in range(first, last + 1):
        kid = n + 1
        parent = 2 if n == first else n - 1
        objects[n] = b"<</Type/Pages/Kids[%d 0 R]/Count 1/Parent %d 0 R>>" % (kid, parent)
    objects[page] = b"<</Type/Page/Parent %d 0 R/Contents 3 0 R>>" % last
    return (pdf_packed if packed else pdf_plain)(objects)


def dag_tree(levels):
    """/Pages nodes each listing the next node twice: 2**levels pages from
    `levels` objects, if shared nodes are walked again."""
    objects = {1: b"<< /Type /Catalog /Pages 10 0 R >>", 3: stream(text_content(b"shared node")), 4: HELVETICA}
    for i in range(levels):
        n = 10 + i
        objects[n] = b"<< /Type /Pages /Kids [%d 0 R %d 0 R] /Count %d >>" % (n + 1, n + 1, 2 ** (levels - i))
    leaf = 10 + levels
    objects[10] = objects[10][:-2] + BOX + b" /Resources << /Font << /F1 4 0 R >> >> >>"
    objects[leaf] = b"<< /Type /Page /Parent %d 0 R /Contents 3 0 R >>" % (leaf - 1)
    return pdf_plain(objects)


def parent_chain(levels):
    """A page listed directly under the root, whose /Parent leads up a chain
    of `levels` nodes that the tree never reaches; the media box lies at its
    far end."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 10 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(text_content(b"parent chain")),
        5: HELVETICA,
    }
    for i in range(levels):
        n = 10 + i
        objects[n] = (b"<</Type/Pages/Parent %d 0 R/Count 1>>" % (n + 1) if i + 1 < levels
                      else b"<< /Type /Pages /Count 1 " + BOX + b" >>")
    return pdf_plain(objects)


def duplicate_kids(times):
    """One page referenced `times` times from the root's /Kids."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [" + b"3 0 R " * times + b"] /Count %d >>" % times,
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(text_content(b"dup")),
        5: HELVETICA,
    }
    return pdf_packed(objects)


def shared_content(pages, decoded):
    """`pages` pages whose /Contents is the same stream, of about `decoded`
    bytes once inflated: mostly path operators, a word of text at the end."""
    ops = PATH_OPS
    data, size, _ = repeated_deflate(ops * 4096, max(1, decoded // (len(ops) * 4096)), tail=text_content(b"shared"))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [" + b"".join(b"%d 0 R " % (10 + i) for i in range(pages)) +
           b"] /Count %d " % pages + BOX + b" /Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(data, b"/Filter /FlateDecode"),
        5: HELVETICA,
    }
    for i in range(pages):
        objects[10 + i] = b"<</Type/Page/Parent 2 0 R/Contents 4 0 R>>"
    return pdf_packed(objects)


def contents_array(times, decoded):
    """One page whose /Contents array names the same stream `times` times."""
    ops = PATH_OPS
    data, _, _ = repeated_deflate(ops * 4096, max(1, decoded // (len(ops) * 4096)), tail=b" " + text_content(b"x"))
    return one_page(b"[" + b"6 0 R " * times + b"]", extra={6: stream(data, b"/Filter /FlateDecode")}, packed=True)


def form_repeat(paints, decoded):
    """A page that paints one form of about `decoded` bytes `paints` times."""
    ops = PATH_OPS
    data, _, _ = repeated_deflate(ops * 4096, max(1, decoded // (len(ops) * 4096)),
                                  tail=b"BT /F1 9 Tf 72 600 Td (form) Tj ET")
    form = stream(data, b"/Filter /FlateDecode /Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                        b"/Resources << /Font << /F1 5 0 R >> >>")
    page = stream(zlib.compress(b"/X1 Do\n" * paints, 9), b"/Filter /FlateDecode")
    return one_page(page, resources=b"/XObject << /X1 6 0 R >>", extra={6: form})


def form_shared_pages(pages, decoded):
    """`pages` pages that each paint the same form of about `decoded` bytes once."""
    data, _, _ = repeated_deflate(PATH_OPS * 4096, max(1, decoded // (len(PATH_OPS) * 4096)),
                                  tail=b"BT /F1 9 Tf 72 600 Td (form) Tj ET")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [" + b"".join(b"%d 0 R " % (10 + i) for i in range(pages)) +
           b"] /Count %d " % pages + BOX + b" /Resources << /Font << /F1 5 0 R >> /XObject << /X 6 0 R >> >> >>",
        4: stream(b"/X Do"),
        5: HELVETICA,
        6: stream(data, b"/Filter /FlateDecode /Type /XObject /Subtype /Form /BBox [0 0 612 792]"),
    }
    for i in range(pages):
        objects[10 + i] = b"<</Type/Page/Parent 2 0 R/Contents 4 0 R>>"
    return pdf_packed(objects)


def form_tree(depth, leaf_decoded):
    """Forms that each paint the next one twice, `depth` deep, above a form of
    about `leaf_decoded` bytes: 2**depth paints of the leaf if nothing is
    shared or capped."""
    ops = b"1 0 0 1 0 0 cm\n"
    leaf, _, _ = repeated_deflate(ops * 1024, max(1, leaf_decoded // (len(ops) * 1024)),
                                  tail=b"BT /F1 9 Tf 72 600 Td (leaf) Tj ET")
    extra = {}
    first = 10
    for i in range(depth):
        n = first + i
        extra[n] = stream(b"/X Do /X Do", b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                           b"/Resources << /XObject << /X %d 0 R >> /Font << /F1 5 0 R >> >>" % (n + 1))
    extra[first + depth] = stream(leaf, b"/Filter /FlateDecode /Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                        b"/Resources << /Font << /F1 5 0 R >> >>")
    return one_page(stream(b"/X Do"), resources=b"/XObject << /X %d 0 R >>" % first, extra=extra)


def form_chain(depth):
    """Forms each painting the next, `depth` deep (each a distinct object)."""
    extra = {}
    first = 10
    for i in range(depth):
        n = first + i
        extra[n] = stream(b"BT /F1 9 Tf (f) Tj ET /X Do",
                          b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                          b"/Resources << /XObject << /X %d 0 R >> /Font << /F1 5 0 R >> >>" % (n + 1))
    extra[first + depth] = stream(b"", b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]")
    return one_page(stream(b"/X Do"), resources=b"/XObject << /X %d 0 R >>" % first, extra=extra, packed=True)


def flate_bomb(decoded):
    """One page whose content stream inflates to about `decoded` bytes, nearly
    all of them spaces: what the decoder, not the interpreter, must bear."""
    data, _, _ = deflate_parts([(text_content(b"bomb") + b"\n", 1), (b" ", decoded), (text_content(b"end"), 1)])
    return one_page(stream(data, b"/Filter /FlateDecode"))


def operator_bomb(decoded):
    """One page whose content stream inflates to about `decoded` bytes of
    path operators: work for the interpreter at every token."""
    ops = PATH_OPS
    data, _, _ = deflate_parts([(text_content(b"bomb") + b"\n", 1), (ops, decoded // len(ops)),
                                (text_content(b"end"), 1)])
    return one_page(stream(data, b"/Filter /FlateDecode"))


def tounicode_bfrange(empties):
    """A simple font whose ToUnicode bfrange maps one range to an array of
    `empties` empty strings."""
    head = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /H def "
            b"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <00> <FF> [")
    tail = b"] endbfrange endcmap CMapName currentdict /CMap defineresource pop end end"
    data, _, _ = repeated_deflate(b"()" * 65536, max(1, empties // 65536), head=head, tail=tail)
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"
    return one_page(stream(text_content(b"abc")), font=font, extra={6: stream(data, b"/Filter /FlateDecode")})


def tounicode_shared(fonts, decoded):
    """`fonts` distinct font dictionaries, each used once, sharing one
    ToUnicode CMap of about `decoded` bytes."""
    head = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /H def "
            b"1 begincodespacerange <00> <FF> endcodespacerange ")
    entry = b"1 beginbfchar <41> <0041> endbfchar\n"
    data, _, _ = repeated_deflate(entry * 1024, max(1, decoded // (len(entry) * 1024)), head=head,
                                  tail=b"endcmap end end")
    names = b"".join(b"/F%d %d 0 R " % (i, 10 + i) for i in range(fonts))
    content = b"BT 72 720 Td " + b"".join(b"/F%d 9 Tf (A) Tj " % i for i in range(fonts)) + b"ET"
    extra = {6: stream(data, b"/Filter /FlateDecode")}
    for i in range(fonts):
        extra[10 + i] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 4 0 R /Resources << /Font << " + names + b">> >> >>",
        4: flate_stream(content),
        5: HELVETICA,
    }
    objects.update(extra)
    return pdf_packed(objects)


def usecmap_chain(links, decoded):
    """Type 0 fonts on a /UseCMap chain of `links` embedded CMaps, each of
    about `decoded` bytes; every page uses its own font dictionary over the
    same chain."""
    entry = b"1 begincidrange <0000> <FFFF> 1 endcidrange\n"
    extra = {}
    first = 20
    for i in range(links):
        n = first + i
        data, _, _ = repeated_deflate(entry * 1024, max(1, decoded // (len(entry) * 1024)),
                                      head=b"begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange ",
                                      tail=b" endcmap")
        use = b"/UseCMap %d 0 R" % (n + 1) if i + 1 < links else b"/UseCMap /Identity-H"
        extra[n] = stream(data, b"/Filter /FlateDecode /Type /CMap /CMapName /C%d %s" % (i, use))
    cid = (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
           b"/Ordering (Identity) /Supplement 0 >> >>")
    font = b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding %d 0 R /DescendantFonts [6 0 R] >>" % first
    extra[6] = cid
    pages = 64
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [" + b"".join(b"%d 0 R " % (1000 + i) for i in range(pages)) +
                  b"] /Count %d " % pages + BOX + b" >>",
               4: stream(b"BT /F1 9 Tf 72 720 Td <00410042> Tj ET"), 5: font}
    objects.update(extra)
    for i in range(pages):
        # A direct font dictionary per page: nothing identifies it with the
        # next page's, so a cache by object cannot share the chain.
        objects[1000 + i] = (b"<</Type/Page/Parent 2 0 R/Contents 4 0 R/Resources<</Font<</F1 " + font + b">>>>>>")
    return pdf_packed(objects)


def direct_fonts(pages, decoded):
    """`pages` pages, each with a direct font dictionary whose descriptor
    shares one embedded Type 1 program of about `decoded` bytes."""
    program = b"%!PS-AdobeFont-1.0: X\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
    line = b"dup 65 /A put\n"
    data, _, _ = repeated_deflate(line * 4096, max(1, decoded // (len(line) * 4096)), head=program,
                                  tail=b"readonly def\ncurrentfile eexec\n")
    descriptor = b"<< /Type /FontDescriptor /FontName /X /Flags 32 /FontFile 6 0 R >>"
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 7 0 R >>"
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [" + b"".join(b"%d 0 R " % (100 + i) for i in range(pages)) +
                  b"] /Count %d " % pages + BOX + b" >>",
               4: stream(b"BT /F1 9 Tf 72 720 Td (A) Tj ET"),
               6: stream(data, b"/Filter /FlateDecode /Length1 %d /Length2 0 /Length3 0" % (len(program))),
               7: descriptor}
    for i in range(pages):
        objects[100 + i] = b"<</Type/Page/Parent 2 0 R/Contents 4 0 R/Resources<</Font<</F1 " + font + b">>>>>>"
    return pdf_packed(objects)


def distinct_fonts(fonts, decoded):
    """`fonts` fonts on one page, each with an embedded Type 1 program of its
    own (the same bytes in a separate stream) of about `decoded` bytes: no
    cache can share them, only a bound on the work can stop them."""
    program = b"%!PS-AdobeFont-1.0: X\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
    data, _, _ = repeated_deflate(b"dup 65 /A put\n" * 4096, max(1, decoded // (14 * 4096)), head=program,
                                  tail=b"readonly def\ncurrentfile eexec\n")
    names = b"".join(b"/F%d %d 0 R " % (i, 100 + 3 * i) for i in range(fonts))
    content = b"BT 72 720 Td " + b"".join(b"/F%d 9 Tf (A) Tj " % i for i in range(fonts)) + b"ET"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 4 0 R /Resources << /Font << " + names + b">> >> >>",
        4: flate_stream(content),
    }
    for i in range(fonts):
        n = 100 + 3 * i
        objects[n] = b"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor %d 0 R >>" % (n + 1)
        objects[n + 1] = b"<< /Type /FontDescriptor /FontName /X /Flags 32 /FontFile %d 0 R >>" % (n + 2)
        objects[n + 2] = stream(data, b"/Filter /FlateDecode /Length1 %d /Length2 0 /Length3 0" % len(program))
    return pdf_packed(objects)


def tj_array(items):
    """One TJ operator whose array holds `items` empty strings."""
    data, _, _ = repeated_deflate(b"()" * 65536, max(1, items // 65536), head=b"BT /F1 9 Tf 72 720 Td (tj) Tj [",
                                  tail=b"] TJ ET")
    return one_page(stream(data, b"/Filter /FlateDecode"))


def stray_operands(count):
    """`count` numbers with no operator to take them, then text."""
    data, _, _ = repeated_deflate(b"1 " * 65536, max(1, count // 65536), tail=b"\nBT /F1 9 Tf (after) Tj ET")
    return one_page(stream(data, b"/Filter /FlateDecode"))


def nested_content(depth):
    """Arrays and dictionaries `depth` deep as an operand in the content."""
    data, _, _ = deflate_parts([(b"[<</A ", depth), (b"1", 1), (b">>]", depth),
                                (b" pop BT /F1 9 Tf 72 720 Td (after) Tj ET", 1)])
    return one_page(stream(data, b"/Filter /FlateDecode"))


def nested_object(depth, packed):
    """A page whose dictionary holds arrays and dictionaries `depth` deep."""
    deep = b"[<</A " * depth + b"1" + b">>]" * depth
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 4 0 R /Deep " + deep +
           b" /Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(text_content(b"nested object")),
        5: HELVETICA,
    }
    return (pdf_packed if packed else pdf_plain)(objects)


def reference_chain(length):
    """The page's /Contents and its stream's /Length each reached through a
    chain of `length` objects that hold nothing but a reference to the next."""
    text = text_content(b"chain")
    lengths = 10 + length
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 10 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        4: b"<< /Length %d 0 R >>\nstream\n" % lengths + text + b"\nendstream",
        5: HELVETICA,
    }
    for i in range(length):
        objects[10 + i] = b"%d 0 R" % (11 + i) if i + 1 < length else b"4 0 R"
        objects[lengths + i] = b"%d 0 R" % (lengths + i + 1) if i + 1 < length else b"%d" % len(text)
    return pdf_plain(objects)


def length_stream_chain(length):
    """The content stream's /Length is a stream whose /Length is a stream, and
    so on `length` times: reading one length means reading the next stream."""
    text = text_content(b"length chain")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        4: b"<< /Length 10 0 R >>\nstream\n" + text + b"\nendstream",
        5: HELVETICA,
    }
    for i in range(length):
        objects[10 + i] = (b"<< /Length %d 0 R >>\nstream\nx\nendstream" % (11 + i) if i + 1 < length
                           else b"<< /Length 1 >>\nstream\nx\nendstream")
    return pdf_plain(objects)


def streams_without_length(pages):
    """`pages` pages, each with a content stream whose /Length is missing, so
    that a reader must find where each one ends by itself."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [" + b"".join(b"%d 0 R " % (10 + 2 * i) for i in range(pages)) +
                  b"] /Count %d " % pages + BOX + b" /Resources << /Font << /F1 5 0 R >> >> >>",
               5: HELVETICA}
    for i in range(pages):
        objects[10 + 2 * i] = b"<</Type/Page/Parent 2 0 R/Contents %d 0 R>>" % (11 + 2 * i)
        objects[11 + 2 * i] = b"<< >>\nstream\n" + text_content(b"p%d" % i) + b"\nendstream"
    return pdf_plain(objects)


def widths_array(items):
    """A font whose /Widths array holds `items` numbers."""
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /Widths [" + b"0 " * items + b"] >>"
    return one_page(stream(text_content(b"widths")), font=font, packed=True)


def xref_prev_chain(sections):
    """`sections` cross-reference sections chained by /Prev, each updating
    the same object."""
    base = pdf_plain({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(text_content(b"prev chain")),
        5: HELVETICA,
    })
    out = [base]
    pos = len(base)
    prev = int(base.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    for i in range(sections):
        body = b"4 0 obj\n%s\nendobj\n" % stream(text_content(b"update %d" % i))
        xref = pos + len(body)
        section = body + (b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n"
                          b"trailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (pos, prev, xref))
        out.append(section)
        pos += len(section)
        prev = xref
    return b"".join(out)


def packed_objects(count):
    """`count` tiny objects in one object stream, of which the page uses one:
    reading that one object parses the stream."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R " + BOX + b" /Rotate 10 0 R /Contents 4 0 R"
           b" /Resources << /Font << /F1 5 0 R >> >> >>",
        4: stream(text_content(b"packed")),
        5: HELVETICA,
    }
    for i in range(count):
        objects[10 + i] = b"0"
    return pdf_packed(objects)


def repeated_trailers(count):
    """A file whose cross-reference table is damaged, so that a reader must
    rebuild it from a scan, followed by `count` trailer keywords, each
    opening a dictionary that the next one interrupts: every trailer found
    reads (and complains about) all the ones after it."""
    base = one_page(stream(text_content(b"trailers")))
    start = base.index(b"xref\n")
    end = base.rindex(b"trailer")
    table = base[start:end].replace(b"xref\n", b"xref\n\n junk", 1)
    return (base[:start] + table + b"trailer\n<< /Size 6 /Root 1 0 327 00000 n \n" * count +
            base[end:].replace(b"startxref\n", b"startxref\n\n junk", 1))


def many_pages(pages):
    """`pages` pages sharing one small content stream and inherited resources."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [" + b"".join(b"%d 0 R " % (10 + i) for i in range(pages)) +
                  b"] /Count %d " % pages + BOX + b" /Resources << /Font << /F1 5 0 R >> >> >>",
               4: stream(text_content(b"p")), 5: HELVETICA}
    for i in range(pages):
        objects[10 + i] = b"<</Type/Page/Parent 2 0 R/Contents 4 0 R>>"
    return pdf_packed(objects)


# ---- ZIP ----------------------------------------------------------------------


def zip_archive(entries, extra_central=()):
    """A ZIP archive. Each entry is (name, compressed data, method, crc,
    uncompressed size); `extra_central` lists further central-directory
    records as (name, index of the entry whose local data they point to)."""
    out = []
    pos = 0
    records = []
    locals_at = []
    for name, data, method, crc, size in entries:
        name = name.encode()
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, DOS_DATE, crc, len(data), size,
                            len(name), 0) + name
        locals_at.append(pos)
        out += [local, data]
        pos += len(local) + len(data)
        records.append((name, method, crc, len(data), size, locals_at[-1]))
    for name, index in extra_central:
        _, method, crc, csize, size, offset = records[index]
        records.append((name.encode(), method, crc, csize, size, offset))
    central = b"".join(
        struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, DOS_DATE, crc, csize, size, len(name), 0, 0,
                    0, 0, 0, offset) + name
        for name, method, crc, csize, size, offset in records)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records), len(central), pos, 0)
    return b"".join(out) + central + end


def deflated(name, content):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = compressor.compress(content) + compressor.flush()
    return (name, data, 8, zlib.crc32(content), len(content))


CONTENT_TYPES = deflated("[Content_Types].xml", b"<Types/>")
WORD_HEAD = b'<?xml version="1.0"?><w:document><w:body><w:p><w:r><w:t>start</w:t></w:r></w:p>'
WORD_TAIL = b"<w:p><w:r><w:t>end</w:t></w:r></w:p></w:body></w:document>"
WORD_PAD = b" "  # white space between elements
SLIDE_PAD = b" "


def word_bomb(decoded):
    """word/document.xml of about `decoded` bytes: text at both ends, white
    space between."""
    chunk = WORD_PAD * 4096
    data, size, crc = repeated_deflate(chunk, max(1, decoded // len(chunk)), head=WORD_HEAD, tail=WORD_TAIL,
                                       wrapper="raw")
    return ("word/document.xml", data, 8, crc, size)


def docx_bomb(decoded):
    return zip_archive([CONTENT_TYPES, word_bomb(decoded)])


def docx_central_duplicates(records, decoded):
    """`records` central-directory records, all naming and pointing to one
    word/document.xml of about `decoded` bytes."""
    return zip_archive([CONTENT_TYPES, word_bomb(decoded)], [("word/document.xml", 1)] * (records - 1))


def docx_title_bomb(decoded):
    """A small body, and a docProps/core.xml of about `decoded` bytes whose
    title comes at the very end."""
    data, size, crc = deflate_parts([(b'<cp:coreProperties xmlns:dc="d">', 1), (b" ", decoded),
                                     (b"<dc:title>late title</dc:title></cp:coreProperties>", 1)], wrapper="raw")
    return zip_archive([CONTENT_TYPES, deflated("word/document.xml", WORD_HEAD + WORD_TAIL),
                        ("docProps/core.xml", data, 8, crc, size)])


def docx_two_documents():
    return zip_archive([
        CONTENT_TYPES,
        deflated("word/document.xml", b"<w:document><w:body><w:p><w:t>alpha</w:t></w:p></w:body></w:document>"),
        deflated("word/document.xml", b"<w:document><w:body><w:p><w:t>omega</w:t></w:p></w:body></w:document>"),
    ])


def pptx_shared_data(slides, decoded):
    """`slides` slide records whose central-directory entries all point to
    the same local data of about `decoded` bytes."""
    chunk = SLIDE_PAD * 4096
    data, size, crc = repeated_deflate(chunk, max(1, decoded // len(chunk)), head=b"<p:sld><a:p><a:t>s</a:t></a:p>",
                                       tail=b"</p:sld>", wrapper="raw")
    return zip_archive([("ppt/slides/slide1.xml", data, 8, crc, size)],
                       [("ppt/slides/slide%d.xml" % i, 0) for i in range(2, slides + 1)])


def pptx_many_bombs(slides, decoded):
    """`slides` distinct slides, each inflating to about `decoded` bytes."""
    chunk = SLIDE_PAD * 4096
    data, size, crc = repeated_deflate(chunk, max(1, decoded // len(chunk)), head=b"<p:sld><a:p><a:t>s</a:t></a:p>",
                                       tail=b"</p:sld>", wrapper="raw")
    return zip_archive([("ppt/slides/slide%d.xml" % i, data, 8, crc, size) for i in range(1, slides + 1)])


def pptx_many_slides(slides):
    """`slides` tiny slides: the name lookups and the sort, not the data."""
    return zip_archive([deflated("ppt/slides/slide%d.xml" % i, b"<a:p><a:t>%d</a:t></a:p>" % i)
                        for i in range(slides, 0, -1)])


def xml_nesting(depth):
    """word/document.xml with elements `depth` deep inside its text element."""
    data, size, crc = deflate_parts([(b"<w:document><w:body><w:p><w:t>", 1), (b"<x>", depth), (b"deep", 1),
                                     (b"</x>", depth), (b"</w:t></w:p></w:body></w:document>", 1)], wrapper="raw")
    return zip_archive([CONTENT_TYPES, ("word/document.xml", data, 8, crc, size)])


# ---- Text formats -------------------------------------------------------------


def html_nesting(depth):
    """Elements `depth` deep around the body text."""
    return b"<html><head><title>deep</title></head><body>" + b"<div><b>" * depth + b"text" + b"</b></div>" * depth


def markdown_nesting(depth, lines):
    """`lines` lines, each quoted `depth` times around list markers."""
    return b"# deep\n\n" + (b"> " * depth + b"- * + 1. text\n") * lines


# ---- The set ------------------------------------------------------------------

K = 1000
M = 1000 * 1000
SETS = ["quick", "standard", "full"]

# (name, the smallest set that holds the file, builder, and optionally the
# name and builder of a smaller file of the same class that stands in for it
# in the quick set, which a sanitizer build reads in seconds).
FILES = [
    ("pdf-tree-deep-50k.pdf", "quick", lambda: deep_tree(50 * K), None),
    ("pdf-tree-deep-1m.pdf", "quick", lambda: deep_tree(1000 * K), None),
    ("pdf-tree-deep-200k-packed.pdf", "standard", lambda: deep_tree(200 * K, packed=True), None),
    ("pdf-tree-dag-40.pdf", "quick", lambda: dag_tree(40), None),
    ("pdf-parent-chain-100k.pdf", "quick", lambda: parent_chain(100 * K), None),
    ("pdf-kids-duplicate-200k.pdf", "quick", lambda: duplicate_kids(200 * K),
     ("pdf-kids-duplicate-20k.pdf", lambda: duplicate_kids(20 * K))),
    ("pdf-form-repeat-100x4mb.pdf", "quick", lambda: form_repeat(100, 4 * M),
     ("pdf-form-repeat-100x16kb.pdf", lambda: form_repeat(100, 16 * K))),
    ("pdf-form-shared-pages-2000x4mb.pdf", "quick", lambda: form_shared_pages(2000, 4 * M),
     ("pdf-form-shared-pages-20x64kb.pdf", lambda: form_shared_pages(20, 64 * K))),
    ("pdf-form-tree-24x1mb.pdf", "quick", lambda: form_tree(24, 1 * M),
     ("pdf-form-tree-6x16kb.pdf", lambda: form_tree(6, 16 * K))),
    ("pdf-form-chain-10k.pdf", "quick", lambda: form_chain(10 * K), None),
    ("pdf-shared-content-2000x4mb.pdf", "quick", lambda: shared_content(2000, 4 * M),
     ("pdf-shared-content-20x64kb.pdf", lambda: shared_content(20, 64 * K))),
    ("pdf-contents-array-100kx1mb.pdf", "quick", lambda: contents_array(100 * K, 1 * M),
     ("pdf-contents-array-100x16kb.pdf", lambda: contents_array(100, 16 * K))),
    ("pdf-flate-bomb-500mb.pdf", "quick", lambda: flate_bomb(500 * M),
     ("pdf-flate-bomb-50mb.pdf", lambda: flate_bomb(50 * M))),
    ("pdf-operator-bomb-50mb.pdf", "quick", lambda: operator_bomb(50 * M),
     ("pdf-operator-bomb-2mb.pdf", lambda: operator_bomb(2 * M))),
    ("pdf-tounicode-bfrange-20m.pdf", "quick", lambda: tounicode_bfrange(20 * M),
     ("pdf-tounicode-bfrange-1m.pdf", lambda: tounicode_bfrange(1 * M))),
    ("pdf-tounicode-shared-1000x1mb.pdf", "quick", lambda: tounicode_shared(1000, 1 * M), None),
    ("pdf-usecmap-chain-8x4mb.pdf", "quick", lambda: usecmap_chain(8, 4 * M),
     ("pdf-usecmap-chain-8x1mb.pdf", lambda: usecmap_chain(8, 1 * M))),
    ("pdf-direct-fonts-2000x4mb.pdf", "quick", lambda: direct_fonts(2000, 4 * M),
     ("pdf-direct-fonts-200x4mb.pdf", lambda: direct_fonts(200, 4 * M))),
    ("pdf-distinct-fonts-200x1mb.pdf", "quick", lambda: distinct_fonts(200, 1 * M),
     ("pdf-distinct-fonts-50x256kb.pdf", lambda: distinct_fonts(50, 256 * K))),
    ("pdf-distinct-fonts-1000x1mb.pdf", "full", lambda: distinct_fonts(1000, 1 * M), None),
    ("pdf-tj-array-20m.pdf", "quick", lambda: tj_array(20 * M), ("pdf-tj-array-500k.pdf", lambda: tj_array(500 * K))),
    ("pdf-stray-operands-20m.pdf", "quick", lambda: stray_operands(20 * M),
     ("pdf-stray-operands-1m.pdf", lambda: stray_operands(1 * M))),
    ("pdf-nested-content-1m.pdf", "quick", lambda: nested_content(1 * M),
     ("pdf-nested-content-200k.pdf", lambda: nested_content(200 * K))),
    ("pdf-nested-object-100k.pdf", "quick", lambda: nested_object(100 * K, packed=False), None),
    ("pdf-nested-objstm-100k.pdf", "quick", lambda: nested_object(100 * K, packed=True), None),
    ("pdf-reference-chain-100k.pdf", "quick", lambda: reference_chain(100 * K), None),
    ("pdf-length-stream-chain-100k.pdf", "quick", lambda: length_stream_chain(100 * K),
     ("pdf-length-stream-chain-4k.pdf", lambda: length_stream_chain(4 * K))),
    ("pdf-streams-without-length-5k.pdf", "quick", lambda: streams_without_length(5 * K),
     ("pdf-streams-without-length-2k.pdf", lambda: streams_without_length(2 * K))),
    # Each stream's end is found by a scan that visits every object of the
    # file, so the time grows with the square of the count: 20,000 take qpdf
    # about 10 s, too long for the test run.
    ("pdf-streams-without-length-20k.pdf", "full", lambda: streams_without_length(20 * K), None),
    ("pdf-widths-array-5m.pdf", "quick", lambda: widths_array(5 * M),
     ("pdf-widths-array-500k.pdf", lambda: widths_array(500 * K))),
    ("pdf-xref-prev-chain-20k.pdf", "quick", lambda: xref_prev_chain(20 * K), None),
    ("pdf-packed-objects-100k.pdf", "quick", lambda: packed_objects(100 * K), None),
    ("pdf-packed-objects-1m.pdf", "full", lambda: packed_objects(1000 * K), None),
    # Each trailer reads the rest of the file and qpdf keeps every warning
    # it raises: 1,000 take seconds and hundreds of MB, 2,000 four times as long.
    ("pdf-repeated-trailers-2k.pdf", "full", lambda: repeated_trailers(2 * K), None),
    ("pdf-many-pages-100k.pdf", "quick", lambda: many_pages(100 * K),
     ("pdf-many-pages-10k.pdf", lambda: many_pages(10 * K))),
    ("docx-bomb-200mb.docx", "quick", lambda: docx_bomb(200 * M), ("docx-bomb-20mb.docx", lambda: docx_bomb(20 * M))),
    ("docx-central-duplicates-1000x50mb.docx", "quick", lambda: docx_central_duplicates(1000, 50 * M),
     ("docx-central-duplicates-1000x5mb.docx", lambda: docx_central_duplicates(1000, 5 * M))),
    ("docx-title-bomb-200mb.docx", "quick", lambda: docx_title_bomb(200 * M),
     ("docx-title-bomb-20mb.docx", lambda: docx_title_bomb(20 * M))),
    ("docx-two-documents.docx", "quick", docx_two_documents, None),
    ("docx-xml-nesting-10m.docx", "quick", lambda: xml_nesting(10 * M),
     ("docx-xml-nesting-1m.docx", lambda: xml_nesting(1 * M))),
    ("pptx-shared-data-1000x10mb.pptx", "quick", lambda: pptx_shared_data(1000, 10 * M),
     ("pptx-shared-data-1000x1mb.pptx", lambda: pptx_shared_data(1000, 1 * M))),
    ("pptx-many-bombs-100x10mb.pptx", "standard", lambda: pptx_many_bombs(100, 10 * M), None),
    ("pptx-many-slides-60k.pptx", "quick", lambda: pptx_many_slides(60 * K), None),
    ("html-nesting-1m.html", "quick", lambda: html_nesting(1 * M),
     ("html-nesting-200k.html", lambda: html_nesting(200 * K))),
    ("md-nesting-10k.md", "quick", lambda: markdown_nesting(10 * K, 1000), None),
]


def files_of(set_name):
    """(name, builder) of every file of `set_name`."""
    chosen = []
    for name, smallest, build, stand_in in FILES:
        if SETS.index(smallest) > SETS.index(set_name):
            continue
        chosen.append(stand_in if set_name == "quick" and stand_in else (name, build))
    return chosen


def write(folder, set_name="standard", only=None):
    """Writes the files of `set_name`, or those named in `only` (from any
    set), into `folder` and returns their names in byte order."""
    os.makedirs(folder, exist_ok=True)
    if only is not None:
        every = dict(files_of("full") + files_of("quick"))
        chosen = [(name, every[name]) for name in only]
    else:
        chosen = files_of(set_name)
    for name, build in chosen:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(build())
    return sorted((name for name, _ in chosen), key=lambda n: n.encode())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--set", choices=SETS, default="standard")
    parser.add_argument("--only", nargs="+", metavar="NAME")
    parser.add_argument("--list", action="store_true", help="print the names of the set and stop")
    args = parser.parse_args()
    if args.list:
        print("\n".join(name for name, _ in files_of(args.set)))
        return 0
    if args.folder is None:
        parser.error("a folder is needed")
    unknown = set(args.only or ()) - {name for name, _ in files_of("full") + files_of("quick")}
    if unknown:
        parser.error("no such file: " + ", ".join(sorted(unknown)))
    write(args.folder, args.set, args.only)
    return 0


if __name__ == "__main__":
    sys.exit(main())
