#!/usr/bin/env python3
"""Writes signed.pdf: a one-page PDF carrying one signature (adbe.pkcs7.detached, SHA-256) made
with a throwaway self-signed certificate through the openssl command. The signature covers the
whole file, so a reader verifies it only while the file's bytes stay as they were.

    python3 tests/data/make_signed_pdf.py tests/data/signed.pdf
"""
import subprocess
import sys
import tempfile
from pathlib import Path

CONTENTS_HEX = 8192  # room for the CMS signature, in hex digits


def objects(contents_placeholder: str) -> list[bytes]:
    text = b"BT /F1 24 Tf 72 720 Td (Signed contract) Tj ET"
    return [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R"
        b" /Resources << /Font << /F1 7 0 R >> >> /Annots [4 0 R] >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132"
        b" /P 3 0 R /V 5 0 R >>",
        b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached"
        b" /ByteRange [0 0000000000 0000000000 0000000000] /Contents <"
        + contents_placeholder.encode() + b"> /M (D:20261217000000Z) >>",
        b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]


def pdf(contents_placeholder: str) -> bytes:
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects(contents_placeholder), start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(offsets) + 1, xref)
    return bytes(out)


def main() -> None:
    target = Path(sys.argv[1])
    data = bytearray(pdf("0" * CONTENTS_HEX))
    start = data.index(b"/Contents <") + len(b"/Contents ")
    end = start + CONTENTS_HEX + 2  # the hex string with its angle brackets
    byte_range = b"[0 %010d %010d %010d]" % (start, end, len(data) - end)
    at = data.index(b"[0 0000000000 0000000000 0000000000]")
    data[at:at + len(byte_range)] = byte_range
    with tempfile.TemporaryDirectory() as temp:
        folder = Path(temp)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                        "/CN=Vardelle test signer", "-days", "36500", "-keyout",
                        folder / "key.pem", "-out", folder / "cert.pem"],
                       check=True, capture_output=True)
        (folder / "signed-bytes").write_bytes(data[:start] + data[end:])
        subprocess.run(["openssl", "cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER",
                        "-in", folder / "signed-bytes", "-signer", folder / "cert.pem", "-inkey",
                        folder / "key.pem", "-out", folder / "signature.der"], check=True)
        signature = (folder / "signature.der").read_bytes().hex().encode()
    assert len(signature) <= CONTENTS_HEX
    data[start + 1:start + 1 + len(signature)] = signature
    target.write_bytes(data)


if __name__ == "__main__":
    main()
