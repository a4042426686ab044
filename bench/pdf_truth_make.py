#!/usr/bin/python3
"""Sets one known text as a PDF with WeasyPrint or ReportLab (Debian's
python3 packages). Used by bench/pdf_truth.sh.

  pdf_truth_make.py PRODUCER LANG TEXT OUT.pdf

PRODUCER is weasyprint (HTML set in DejaVu Serif, a subset embedded as a
CID TrueType font with its ToUnicode map), reportlab (the standard Times-Roman,
WinAnsi encoding, not embedded) or reportlab-ttf (DejaVu Serif embedded as a
simple TrueType subset). TEXT holds paragraphs separated by empty lines; no
hyphenation, no header or page number is added by either producer.
"""

import html
import sys

DEJAVU_SERIF = '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf'


def paragraphs(path):
    with open(path, encoding='utf-8') as f:
        return [' '.join(p.split()) for p in f.read().split('\n\n') if p.strip()]


def weasyprint(lang, paras, out):
    from weasyprint import HTML
    body = ''.join('<p>%s</p>\n' % html.escape(p) for p in paras)
    page = ('<!DOCTYPE html><html lang="%s"><head><meta charset="utf-8"><style>'
            '@page { size: A4; margin: 2.5cm; }'
            'body { font-family: "DejaVu Serif"; font-size: 11pt; hyphens: manual; text-align: justify; }'
            '</style></head><body>\n%s</body></html>' % (lang, body))
    HTML(string=page).write_pdf(out)


def reportlab(paras, out, ttf):
    from reportlab.lib.enums import TA_JUSTIFY
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.platypus import Paragraph, SimpleDocTemplate
    font = 'Times-Roman'
    if ttf:
        from reportlab.pdfbase import pdfmetrics
        from reportlab.pdfbase.ttfonts import TTFont
        pdfmetrics.registerFont(TTFont('DejaVuSerif', DEJAVU_SERIF))
        font = 'DejaVuSerif'
    style = ParagraphStyle('body', fontName=font, fontSize=11, leading=14, alignment=TA_JUSTIFY, spaceAfter=8)
    SimpleDocTemplate(out, pagesize=A4).build([Paragraph(html.escape(p, quote=False), style) for p in paras])


def main():
    producer, lang, text, out = sys.argv[1:5]
    paras = paragraphs(text)
    if producer == 'weasyprint':
        weasyprint(lang, paras, out)
    elif producer in ('reportlab', 'reportlab-ttf'):
        reportlab(paras, out, producer == 'reportlab-ttf')
    else:
        sys.exit('unknown producer %s' % producer)


if __name__ == '__main__':
    main()
