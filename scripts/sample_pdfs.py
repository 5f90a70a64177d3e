"""Writes contract-like sample PDFs (pages of text) with Chinese names into a folder.

Usage: sample_pdfs.py FOLDER [COUNT [PAGES]]  (by default 40 files of 400 pages)
"""
import sys
from pathlib import Path


def page_text(title, page, pages):
    lines = [f"BT /F1 16 Tf 72 780 Td ({title}) Tj ET"]
    y = 740
    for line in range(40):
        lines.append(f"BT /F1 10 Tf 72 {y} Td (Clause {page}.{line + 1}: the parties agree to "
                     f"the terms and conditions set out in this agreement.) Tj ET")
        y -= 16
    lines.append(f"BT /F1 9 Tf 280 40 Td (Page {page} of {pages}) Tj ET")
    return "\n".join(lines).encode()


def write_pdf(path, title, pages):
    objects = [b"<</Type/Catalog/Pages 2 0 R>>", None,
               b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"]
    kids = []
    for page in range(1, pages + 1):
        content = page_text(title, page, pages)
        objects.append(b"<</Length %d>>stream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]"
                       b"/Resources<</Font<</F1 3 0 R>>>>/Contents %d 0 R>>" % len(objects))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<</Type/Pages/Count %d/Kids[%s]>>" % (pages, b" ".join(kids))
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    Path(path).write_bytes(out)


if __name__ == "__main__":
    folder = Path(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 400
    folder.mkdir(parents=True, exist_ok=True)
    for number in range(1, count + 1):
        write_pdf(folder / f"合同_{number:02d}.pdf", f"Service Agreement No. {number:02d}", pages)
