#!/usr/bin/env python3
"""Makes the one-file page of korven in the browser: the page's shell with the
module (its JavaScript, the WebAssembly inside it), the zip writer, the
example log and tariff (as base64, byte for byte) and the version put in.

    assemble.py SHELL MODULE_JS ZIP_JS EXAMPLES_DIR VERSION OUT
"""
import base64
import re
import sys
from pathlib import Path

shell, module, zip_code, examples, version, out = sys.argv[1:7]
page = Path(shell).read_text(encoding="utf-8")


# Inside a script element the parser looks for "</script" and "<!--"; in
# the JavaScript these can stand only in strings, where "<\/" and "<\!"
# read the same.
def inline(name):
    code = Path(name).read_text(encoding="utf-8")
    return re.sub(r"</(script)", r"<\\/\1", code, flags=re.I).replace("<!--", "<\\!--")


def b64(name):
    return base64.b64encode((Path(examples) / name).read_bytes()).decode("ascii")


for key, value in (("@MODULE@", inline(module)), ("@ZIP@", inline(zip_code)),
                   ("@EXAMPLE_LOG@", b64("TELIX.USE")), ("@EXAMPLE_TARIFF@", b64("KORVEN.PAY")),
                   ("@VERSION@", version)):
    if page.count(key) != 1:
        sys.exit(f"{shell}: {key} must stand exactly once")
    page = page.replace(key, value)
Path(out).write_text(page, encoding="utf-8")
