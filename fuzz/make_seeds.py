#!/usr/bin/env python3
"""Writes the small seed inputs under fuzz/seeds/. Run from anywhere; the
seeds are committed, so this only needs running again to change them."""
import io
import warnings
import os
import struct
import zipfile
import zlib

warnings.simplefilter("ignore")  # the duplicate entry name is deliberate

DATE = (2020, 1, 1, 0, 0, 0)  # fixed, so that the seeds come out the same each time
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED, comment=b""):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, content in entries:
            z.writestr(zipfile.ZipInfo(name, DATE), content, method)
        z.comment = comment
    return out.getvalue()


def pdf_bytes(objects, trailer=""):
    out = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer.encode(), xref)
    return out


def stream(data, entries=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def pdf_page(content, font=b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", extra=(), resources=b""):
    return pdf_bytes([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> " + resources + b" >> >>",
        content,
        font,
        *extra,
    ])


# glob_match: pattern, line feed, address.
for i, (pattern, address) in enumerate([
        ("**/*.md", "notes/a/b.md"), ("*.txt", "a.txt"), ("a/?/c", "a/\u00e9/c"),
        ("**", ""), ("a/**/b/**/c", "a/x/b/y/z/c"), ("*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa"),
        ("[ab]?\\*", "[ab]x\\y"), ("a//b", "a//b")]):
    put("glob_match", "case%d" % i, pattern + "\n" + address)
put("glob_match", "invalid_utf8", b"\xff*\xc3\n\xfe\xc3(")

# collect_element_text: word-processing and OpenDocument bodies.
put("collect_element_text", "word.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<w:document xmlns:w="x"><w:body><w:p><w:r><w:t xml:space="preserve">Hello &amp; '
    '&#233;&#x1F600;</w:t></w:r><w:r><w:t>w<![CDATA[<raw>]]>orld</w:t></w:r></w:p>'
    '<w:p/><!-- <w:t>no</w:t> --><?pi <w:t>?><w:p><w:t a=\'>\' b=">">x&lt;&gt;&quot;&apos;</w:t></w:p>'
    '</w:body></w:document>')
put("collect_element_text", "odf.xml",
    '<office:document-content><office:body><office:text><text:h text:outline-level="1">Title</text:h>'
    '<text:p>One <text:span>two</text:span><text:s/>three<text:tab/></text:p>'
    '<text:p><text:p>nested</text:p></text:p></office:text></office:body></office:document-content>')
put("collect_element_text", "damaged.xml",
    '<w:p><w:t>open &#xFFFFFFFF; &#0; &bogus; &#55296; <![CDATA[ unterminated <w:t <!-- x')
put("collect_element_text", "doctype.xml",
    '<!DOCTYPE w:t [<!ENTITY e "<w:t>">]><w:t>&e;</w:t></w:p><w:t>a</w:t >b</ w:t>')

# html_to_text.
put("html_to_text", "page.html",
    "<!DOCTYPE html><html><head><title> A &amp; B </title><style>p{x:y}</style>"
    "<script>if (a < b) document.write('</p>')</script></head><body><p>One&nbsp;two &lt;three&gt;"
    " &amp;lt; &#39;q&#39; &quot;</p><!-- c --><br/>four\t\n five</body></html>")
put("html_to_text", "broken.html", "<titl<title>x<title>y</title></TITLE><SCRIPT>a<script>b</script >c< p>d<")
put("html_to_text", "bytes.html", b"\xef\xbb\xbf<p>\xc3\xa9\xe2\x80\xa8\xc2\xa0\xff\xfe</p>\x00<")

# markdown_to_text.
put("markdown_to_text", "doc.md",
    "# Heading *one*\n\nSome _emphasis_ and `code` and [a link](http://x \"t\") and ![img](i.png).\n"
    "> quoted\n> > twice\n- item\n* item\n+ item\n1. first\n10) tenth\n\n```python\n*kept* `as is`\n```\n"
    "[ref]: http://example.com\n    indented\n~~~\nfence ~~~\n~~~~\n## \n#no space\n")
put("markdown_to_text", "edge.md", "#\n# \n#  \t\r\n[unclosed](\n![](\n[a]\n```\nno close\r\n\xe2\x80\x83*\n")
put("markdown_to_text", "crlf.md", b"# T\r\n\r\n- a\r\n>\r\n\xff\xfe\r")

# zip_reader.
put("zip_reader", "deflated.zip", zip_bytes([("a.txt", "hello " * 50), ("dir/", ""), ("b.bin", bytes(range(256)))]))
put("zip_reader", "stored.zip", zip_bytes([("a.txt", "hi"), ("a.txt", "again")], zipfile.ZIP_STORED, b"comment"))
put("zip_reader", "empty.zip", zip_bytes([]))
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    with z.open(zipfile.ZipInfo("big.txt", DATE), "w", force_zip64=True) as f:
        f.write(b"zip64 " * 20)
put("zip_reader", "zip64.zip", out.getvalue())
# A data descriptor after the data, the way streaming writers leave it.
data = zlib.compressobj(9, zlib.DEFLATED, -15)
body = data.compress(b"streamed text") + data.flush()
crc = zlib.crc32(b"streamed text")
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 8, 0, 0, 0, 0, 0, 5, 0) + b"s.txt" + body
local += struct.pack("<IIII", 0x08074B50, crc, len(body), 13)
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 8, 8, 0, 0, crc, len(body), 13, 5, 0, 0, 0, 0, 0, 0)
central += b"s.txt"
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
put("zip_reader", "descriptor.zip", local + central + end)

# extract_package: a word-processing document and an OpenDocument text.
core = ('<cp:coreProperties xmlns:cp="c" xmlns:dc="d"><dc:title> The &amp; title </dc:title>'
        '</cp:coreProperties>')
put("extract_package", "tiny.docx", zip_bytes([
    ("[Content_Types].xml", "<Types/>"),
    ("word/document.xml", '<w:document><w:body><w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:t xml:space="preserve">'
     ' world</w:t></w:r></w:p><w:p><w:t>&#8364;2</w:t></w:p></w:body></w:document>'),
    ("docProps/core.xml", core)]))
put("extract_package", "tiny.odt", zip_bytes([
    ("mimetype", "application/vnd.oasis.opendocument.text"),
    ("content.xml", "<office:document-content><office:body><office:text><text:h>Head</text:h>"
     "<text:p>Para <text:span>one</text:span></text:p></office:text></office:body></office:document-content>"),
    ("meta.xml", "<office:meta><dc:title>Odt title</dc:title></office:meta>")], zipfile.ZIP_STORED))
put("extract_package", "both.zip", zip_bytes([
    ("word/document.xml", "<w:t>w</w:t>"), ("content.xml", "<text:p>o</text:p>"),
    ("docProps/core.xml", "<dc:title/>"), ("meta.xml", "<dc:title>\xa0</dc:title>")]))

# extract_pdf_text.
helvetica = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
put("extract_pdf_text", "hello.pdf", pdf_page(stream(
    b"BT /F1 12 Tf 72 720 Td (Hello, world) Tj 0 -14 Td [(Kern) -250 (ed)] TJ T* (next\\051 line) ' ET")))
put("extract_pdf_text", "flate.pdf", pdf_page(stream(zlib.compress(
    b"q 1 0 0 1 10 10 cm BT /F1 10 Tf 1 0 0 1 72 700 Tm (Compressed) Tj 2 Tr 5 Tw 1 Tc 110 Tz 3 Ts "
    b"(spaced words) Tj ET Q"), b"/Filter /FlateDecode")))
put("extract_pdf_text", "differences.pdf", pdf_page(
    stream(b"BT /F1 12 Tf 72 720 Td <01020304> Tj ET"),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 1 /LastChar 4 /Widths [500 500 500 500]"
    b" /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1 /A /fi /eacute /uni20AC] >> >>"))
cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
        b"1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0001> <0048> <0002> <00690069> "
        b"endbfchar 1 beginbfrange <0010> <0012> <0061> endbfrange endcmap CMapName currentdict /CMap "
        b"defineresource pop end end")
put("extract_pdf_text", "type0.pdf", pdf_page(
    stream(b"BT /F1 12 Tf 72 720 Td <000100020010001100120003> Tj ET"),
    b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [7 0 R]"
    b" /ToUnicode 6 0 R >>",
    extra=(stream(cmap), b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe)"
           b" /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [1 [500 600] 16 18 400] >>")))
put("extract_pdf_text", "form.pdf", pdf_page(
    stream(b"BT /F1 12 Tf 72 720 Td (Before) Tj ET /X1 Do"),
    extra=(stream(b"BT /F1 9 Tf 72 600 Td (In a form) Tj ET /X1 Do",
                  b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                  b"/XObject << /X1 6 0 R >> >>"),), resources=b"/XObject << /X1 6 0 R >>"))
put("extract_pdf_text", "broken_xref.pdf", pdf_page(stream(b"BT /F1 12 Tf (No xref) Tj ET")).replace(
    b"xref\n", b"xref\n\n junk"))
put("extract_pdf_text", "truncated.pdf", pdf_page(stream(b"BT /F1 12 Tf (cut) Tj ET"))[:300])

# load_corpus_spec.
put("load_corpus_spec", "full.toml",
    "corpus = \"notes\"\npath = \"docs\"\ninclude = [\"**/*.md\", 'b']\nexclude = [\"x/**\"]\n")
put("load_corpus_spec", "types.toml",
    "corpus = \"c\"\npath = \"x\"\ninclude = [1979-05-27T07:32:00Z, { a = [1.5, -inf, 0xff] }]\n"
    "[t]\n[[a.b]]\nk = \"\"\"multi\nline\\u00e9\"\"\"\n")
put("load_corpus_spec", "bad.toml", b"\xef\xbb\xbfcorpus = \"c\nbad = [\xff]\n[[")

# Hostile shapes: loops, self-reference, absurd numbers and nesting.
put("extract_pdf_text", "tree_loop.pdf", pdf_bytes([
    b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream(b"BT (x) Tj ET")]))
put("extract_pdf_text", "type3_self.pdf", pdf_page(
    stream(b"BT /F1 9 Tf (aaa) Tj ET"),
    b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >>"
    b" /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [500]"
    b" /Resources << /Font << /F1 5 0 R >> >> >>",
    extra=(stream(b"0 0 d0 BT /F1 9 Tf (a) Tj ET"),)))
put("extract_pdf_text", "usecmap_self.pdf", pdf_page(
    stream(b"BT /F1 9 Tf (abc) Tj ET"),
    b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 6 0 R /DescendantFonts [7 0 R] >>",
    extra=(stream(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /X usecmap 1 begincodespacerange"
                  b" <00> <FF> endcodespacerange endcmap end end", b"/Type /CMap /CMapName /X /UseCMap 6 0 R"),
           b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (A) /Ordering (B)"
           b" /Supplement 0 >> >>")))
huge = b"9" * 300 + b".5"
put("extract_pdf_text", "huge_numbers.pdf", pdf_page(stream(
    huge + b" 0 0 " + huge + b" 0 0 cm BT /F1 -" + huge + b" Tf " + huge + b" Tc " + huge + b" Tz (a b) Tj 0 -" + huge +
    b" Td [(c) -" + huge + b" (d)] TJ 0 0 0 0 0 0 Tm (e) Tj 1" + b"0" * 40 + b".0 TL T* (f) Tj ET")))
put("extract_pdf_text", "deep_nesting.pdf", pdf_page(stream(
    b"q " * 5000 + b"BT /F1 9 Tf (a) Tj ET /P " + b"<< /A [" * 1000 + b"]>>" * 1000 + b" BDC (b) Tj EMC" + b" Q" * 6000)))
put("extract_pdf_text", "inline_image.pdf", pdf_page(stream(
    b"BI /W 100000 /H 100000 /BPC 8 /CS /RGB ID \x00EI\x00EI EI BT /F1 9 Tf (after) Tj ET BI ID")))
eocd64 = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
put("zip_reader", "zip64_huge_counts.zip", struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 2**63, 2**63, 2**63, 0)
    + struct.pack("<IIQI", 0x07064B50, 0, 2**64 - 1, 1) + eocd64)
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 28, 0, 0, 0, 0,
                      0xFFFFFFFF) + b"a" + struct.pack("<HHQQQ", 1, 24, 2**64 - 1, 2**64 - 2, 2**64 - 30)
put("zip_reader", "offsets_wrap.zip", central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), 0, 0))

# Packages whose records share stored bytes, two entries of one name, and an
# entry large enough to be read in pieces.
def with_records(archive, order):
    """The archive with its central directory records written in `order`
    (by index, repeats allowed)."""
    end = archive.rindex(b"PK\x05\x06")
    size, offset = struct.unpack_from("<II", archive, end + 12)
    records, pos = [], offset
    while pos < offset + size:
        name, extra, comment = struct.unpack_from("<HHH", archive, pos + 28)
        records.append(archive[pos:pos + 46 + name + extra + comment])
        pos += 46 + name + extra + comment
    directory = b"".join(records[i] for i in order)
    return (archive[:offset] + directory +
            struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(order), len(order), len(directory), offset, 0))


put("extract_package", "duplicate_entry.docx", zip_bytes([
    ("word/document.xml", "<w:p><w:t>first</w:t></w:p>"), ("word/document.xml", "<w:p><w:t>second</w:t></w:p>")]))
put("extract_package", "repeated_records.docx", with_records(zip_bytes([
    ("word/document.xml", "<w:p><w:t>once</w:t></w:p>" * 50), ("docProps/core.xml", core)]), [0, 1, 0, 0]))
put("extract_package", "large_entry.odt", zip_bytes([
    ("content.xml", "<text:p>" + "<text:span>a &amp; b</text:span>" * 160000 + "</text:p><text:h>end</text:h>")]))
put("zip_reader", "repeated_records.zip", with_records(zip_bytes([("a.txt", "hello " * 50), ("b.txt", "x")]), [1, 0, 1]))
