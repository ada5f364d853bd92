#!/usr/bin/env python3
"""Makes the reference document DOCX export is styled by: pandoc's own
reference document turned into a Chinese manuscript (宋体 body at 12 pt,
黑体 headings in black, paragraphs indented by two characters, 1.5 line
spacing, no space between paragraphs).

    tools/manuscript-docx.py OUT.docx   (needs pandoc on PATH)
"""
import re
import subprocess
import sys
import zipfile
from io import BytesIO

SERIF = '<w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman" w:cs="Times New Roman" />'
SANS = '<w:rFonts w:ascii="Arial" w:eastAsia="黑体" w:hAnsi="Arial" w:cs="Arial" />'
BODY_PPR = ('<w:pPr><w:spacing w:before="0" w:after="0" w:line="360" w:lineRule="auto" />'
            '<w:ind w:firstLineChars="200" w:firstLine="480" /><w:jc w:val="both" /></w:pPr>')


def style(xml: str, sid: str, change) -> str:
    pattern = re.compile(r'<w:style [^>]*w:styleId="%s".*?</w:style>' % sid, re.S)
    match = pattern.search(xml)
    if not match:
        raise SystemExit(f"no style {sid}")
    return xml[: match.start()] + change(match.group(0)) + xml[match.end():]


def body(block: str) -> str:
    block = re.sub(r"<w:pPr>.*?</w:pPr>", "", block, flags=re.S)
    return block.replace("<w:qFormat />", "<w:qFormat />" + BODY_PPR, 1)


def heading(centre: bool):
    def change(block: str) -> str:
        block = re.sub(r"<w:rFonts [^>]*/>", SANS, block)
        block = re.sub(r'<w:color [^>]*/>', '<w:color w:val="000000" />', block)
        if centre and "<w:jc " not in block:
            block = block.replace("<w:keepLines />", '<w:keepLines /><w:jc w:val="center" />', 1)
        return block
    return change


def styles(xml: str) -> str:
    xml = re.sub(r"(<w:rPrDefault>\s*<w:rPr>\s*)<w:rFonts [^>]*/>", r"\g<1>" + SERIF, xml, count=1)
    xml = xml.replace('w:eastAsia="en-US"', 'w:eastAsia="zh-CN"', 1)
    xml = style(xml, "BodyText", body)
    # list items and table cells: no indent of their own
    xml = style(xml, "Compact", lambda b: b.replace('<w:spacing w:before="36" w:after="36" />',
                                                    '<w:spacing w:before="36" w:after="36" w:line="360" w:lineRule="auto" />'
                                                    '<w:ind w:firstLineChars="0" w:firstLine="0" />'))
    for sid in ("Title", "Heading1"):
        xml = style(xml, sid, heading(True))
    for n in range(2, 7):
        xml = style(xml, f"Heading{n}", heading(False))
    return xml


def main() -> None:
    source = subprocess.run(["pandoc", "--print-default-data-file", "reference.docx"], check=True,
                            capture_output=True).stdout
    out = BytesIO()
    with zipfile.ZipFile(BytesIO(source)) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "word/styles.xml":
                data = styles(data.decode("utf-8")).encode("utf-8")
            item.date_time = (2020, 1, 1, 0, 0, 0)
            zout.writestr(item, data)
    with open(sys.argv[1], "wb") as f:
        f.write(out.getvalue())


if __name__ == "__main__":
    main()
