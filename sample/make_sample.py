#!/usr/bin/env python3
"""Writes the bundled sample corpus into sample/corpus/.

One small file of every kind the adapter reads, plus one it does not read,
all with our own short texts. The packages are written with fixed
timestamps and the PDF with computed cross-reference offsets, so running
the script again gives the same bytes (given the same zlib). Only a
developer who changes the samples needs to run it; the files it writes
are committed.
"""

import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
STAMP = (2024, 3, 5, 14, 7, 8)

XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_P = "http://schemas.openxmlformats.org/presentationml/2006/main"
NS_S = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types"
REL_DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
REL_CORE = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"


def write(relative, data):
    path = os.path.join(CORPUS, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def package(relative, entries):
    """A ZIP file of (name, text, stored) entries in the given order."""
    path = os.path.join(CORPUS, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for name, text, stored in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, text.encode("utf-8"))


def core_xml(title):
    return (XML + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/'
            'core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/">'
            f"<dc:title>{title}</dc:title></cp:coreProperties>")


def ooxml(main_part, main_type, parts):
    """An Office Open XML package: content types, package relationships,
    the given parts and the core properties holding the title."""
    overrides = "".join(f'<Override PartName="/{name}" ContentType="{ctype}"/>' for name, ctype, _ in parts)
    content_types = (XML + f'<Types xmlns="{NS_CT}">'
                     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                     '<Default Extension="xml" ContentType="application/xml"/>'
                     f'<Override PartName="/{main_part}" ContentType="{main_type}"/>'
                     f"{overrides}"
                     '<Override PartName="/docProps/core.xml" '
                     'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>')
    rels = (XML + f'<Relationships xmlns="{NS_PKG_REL}">'
            f'<Relationship Id="rId1" Type="{REL_DOC}" Target="{main_part}"/>'
            f'<Relationship Id="rId2" Type="{REL_CORE}" Target="docProps/core.xml"/></Relationships>')
    return [("[Content_Types].xml", content_types, False), ("_rels/.rels", rels, False)]


def docx():
    paragraphs = [
        ["Quarterly report"],
        ["Sales of garden tools rose ", "by a tenth", " over the quarter."],
        ["The new warehouse opens in May."],
    ]
    body = "".join("<w:p>" + "".join(f"<w:r><w:t xml:space=\"preserve\">{run}</w:t></w:r>" for run in p) + "</w:p>"
                   for p in paragraphs)
    document = XML + f'<w:document xmlns:w="{NS_W}"><w:body>{body}<w:sectPr/></w:body></w:document>'
    main = "word/document.xml"
    entries = ooxml(main,
                    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", [])
    entries += [(main, document, False), ("docProps/core.xml", core_xml("Quarterly Report"), False)]
    package("reports/quarterly.docx", entries)


def pptx():
    slides = [
        ["Welcome aboard", "Three things to know on your first day"],
        ["Badges are at the front desk", "Lunch is served at noon"],
    ]
    entries = ooxml("ppt/presentation.xml",
                    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
                    [(f"ppt/slides/slide{n}.xml",
                      "application/vnd.openxmlformats-officedocument.presentationml.slide+xml", None)
                     for n in range(1, len(slides) + 1)])
    presentation = (XML + f'<p:presentation xmlns:p="{NS_P}" xmlns:r="{NS_R}"><p:sldIdLst>' +
                    "".join(f'<p:sldId id="{255 + n}" r:id="rId{n}"/>' for n in range(1, len(slides) + 1)) +
                    "</p:sldIdLst></p:presentation>")
    pres_rels = (XML + f'<Relationships xmlns="{NS_PKG_REL}">' +
                 "".join(f'<Relationship Id="rId{n}" Type="http://schemas.openxmlformats.org/officeDocument/'
                         f'2006/relationships/slide" Target="slides/slide{n}.xml"/>'
                         for n in range(1, len(slides) + 1)) + "</Relationships>")
    entries += [("ppt/presentation.xml", presentation, False), ("ppt/_rels/presentation.xml.rels", pres_rels, False)]
    for n, lines in enumerate(slides, 1):
        paras = "".join(f"<a:p><a:r><a:t>{line}</a:t></a:r></a:p>" for line in lines)
        slide = (XML + f'<p:sld xmlns:p="{NS_P}" xmlns:a="{NS_A}"><p:cSld><p:spTree><p:sp><p:txBody>'
                 f"<a:bodyPr/>{paras}</p:txBody></p:sp></p:spTree></p:cSld></p:sld>")
        entries.append((f"ppt/slides/slide{n}.xml", slide, False))
    entries.append(("docProps/core.xml", core_xml("First Day"), False))
    package("slides.pptx", entries)


def xlsx():
    strings = ["Item", "Price", "Watering can", "Rake", "Seed tray"]
    shared = (XML + f'<sst xmlns="{NS_S}" count="{len(strings)}" uniqueCount="{len(strings)}">' +
              "".join(f"<si><t>{s}</t></si>" for s in strings) + "</sst>")
    sheet = (XML + f'<worksheet xmlns="{NS_S}"><sheetData>'
             '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
             '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>12.5</v></c></row>'
             '<row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3"><v>9</v></c></row>'
             '<row r="4"><c r="A4" t="s"><v>4</v></c><c r="B4"><v>3.75</v></c></row>'
             "</sheetData></worksheet>")
    workbook = (XML + f'<workbook xmlns="{NS_S}" xmlns:r="{NS_R}"><sheets>'
                '<sheet name="Prices" sheetId="1" r:id="rId1"/></sheets></workbook>')
    book_rels = (XML + f'<Relationships xmlns="{NS_PKG_REL}">'
                 '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                 'relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                 '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                 'relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    entries = ooxml("xl/workbook.xml",
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                    [("xl/worksheets/sheet1.xml",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", None),
                     ("xl/sharedStrings.xml",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml", None)])
    entries += [("xl/workbook.xml", workbook, False), ("xl/_rels/workbook.xml.rels", book_rels, False),
                ("xl/worksheets/sheet1.xml", sheet, False), ("xl/sharedStrings.xml", shared, False),
                ("docProps/core.xml", core_xml("Garden Shop Prices"), False)]
    package("budget.xlsx", entries)


ODF_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"')


def odf(relative, kind, body, title):
    mimetype = f"application/vnd.oasis.opendocument.{kind}"
    content = (XML + f'<office:document-content {ODF_NS} office:version="1.2">'
               f"<office:body>{body}</office:body></office:document-content>")
    meta = (XML + '<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.2">'
            f"<office:meta><dc:title>{title}</dc:title></office:meta></office:document-meta>")
    manifest = (XML + '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                'manifest:version="1.2">'
                f'<manifest:file-entry manifest:full-path="/" manifest:media-type="{mimetype}"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>'
                "</manifest:manifest>")
    # The mimetype entry comes first and is stored, so that the kind can be
    # read at a fixed offset.
    package(relative, [("mimetype", mimetype, True), ("content.xml", content, False),
                       ("meta.xml", meta, False), ("META-INF/manifest.xml", manifest, False)])


def odt():
    body = ("<office:text><text:h text:outline-level=\"1\">A letter to the allotment society</text:h>"
            "<text:p>Dear members,</text:p>"
            "<text:p>the compost heap by the north gate is ready for use.</text:p>"
            "<text:p>Kind regards, the committee</text:p></office:text>")
    odf("letters/allotment.odt", "text", body, "Compost Notice")


def ods():
    rows = [["Shelf", "Count"], ["Bulbs", "40"], ["Twine", "12"]]
    cells = "".join("<table:table-row>" + "".join(
        f'<table:table-cell office:value-type="string"><text:p>{c}</text:p></table:table-cell>' for c in row) +
        "</table:table-row>" for row in rows)
    body = f'<office:spreadsheet><table:table table:name="Stock">{cells}</table:table></office:spreadsheet>'
    odf("inventory.ods", "spreadsheet", body, "Stock Count")


def odp():
    pages = [["Planting calendar"], ["Sow beans in April", "Harvest in July"]]
    body = "<office:presentation>" + "".join(
        f'<draw:page draw:name="page{n}"><draw:frame><draw:text-box>' +
        "".join(f"<text:p>{line}</text:p>" for line in lines) + "</draw:text-box></draw:frame></draw:page>"
        for n, lines in enumerate(pages, 1)) + "</office:presentation>"
    odf("talk.odp", "presentation", body, "Planting Calendar")


def pdf():
    """A two-page PDF with one standard font in WinAnsiEncoding."""
    pages = [
        ["Seed catalogue", "Tomatoes, beans and caf\\351 au lait sunflowers."],
        ["Order form", "Write to the shop before the first frost."],
    ]
    objects = {}
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    kids = " ".join(f"{5 + 2 * i} 0 R" for i in range(len(pages)))
    objects[2] = f"<< /Type /Pages /Kids [{kids}] /Count {len(pages)} >>"
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects[4] = "<< /Title (Seed Catalogue) >>"
    for i, (heading, line) in enumerate(pages):
        stream = (f"BT /F1 18 Tf 72 720 Td ({heading}) Tj ET\n"
                  f"BT /F1 11 Tf 72 690 Td ({line}) Tj ET\n").encode("latin-1")
        objects[5 + 2 * i] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                              f"/Resources << /Font << /F1 3 0 R >> >> /Contents {6 + 2 * i} 0 R >>")
        objects[6 + 2 * i] = stream
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        body = objects[number]
        out += f"{number} 0 obj\n".encode()
        if isinstance(body, bytes):
            out += f"<< /Length {len(body)} >>\nstream\n".encode() + body + b"\nendstream"
        else:
            out += body.encode()
        out += b"\nendobj\n"
    xref = len(out)
    count = len(objects) + 1
    out += f"xref\n0 {count}\n".encode() + b"0000000000 65535 f \n"
    for number in range(1, count):
        out += f"{offsets[number]:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {count} /Root 1 0 R /Info 4 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    write("catalogue.pdf", bytes(out))


def text_files():
    write("welcome.txt",
          "Welcome to the sample corpus.\n\n"
          "Every file in this folder is small and made up. Run the adapter\n"
          "over it to see one record per file.\n")
    write("CHANGELOG",
          "Version 2\r\n"
          "  Added a watering schedule.\r\n"
          "Version 1\r\n"
          "  First list of plants.\r\n")
    write("guide.md",
          "# Growing herbs\n\n"
          "Basil likes **warm** sun; mint likes *shade*.\n\n"
          "- Water in the morning\n"
          "- Pick leaves often\n\n"
          "See the [seed catalogue](catalogue.pdf) for prices.\n")
    write("about.html",
          "<!DOCTYPE html>\n<html><head><title>About the shop</title>\n"
          "<style>p { color: green; }</style></head>\n"
          "<body><h1>About us</h1>\n<p>We sell tools &amp; seeds since 1998.</p>\n"
          "<script>console.log('not text');</script>\n</body></html>\n")
    # Not a format the adapter reads: it becomes a skip record.
    write("photo.bin", bytes(range(0, 256, 7)))


def main():
    text_files()
    docx()
    pptx()
    xlsx()
    odt()
    ods()
    odp()
    pdf()


if __name__ == "__main__":
    main()
