#!/usr/bin/python3
"""Reads a Debian copyright file as the machine-readable format (DEP-5) with
Debian's own parser, strictly, and checks that every licence a Files
paragraph names has its text in the file. Prints what it read.

    check-copyright.py COPYRIGHT_FILE
"""
import re
import sys

from debian import copyright

with open(sys.argv[1], encoding="utf-8") as f:
    document = copyright.Copyright(f, strict=True)

texts = {p.license.synopsis for p in document.all_license_paragraphs()}
missing = []
for paragraph in document.all_files_paragraphs():
    for name in re.split(r"\s+(?:and|or)\s+", paragraph.license.synopsis):
        if name not in texts and not paragraph.license.text:
            missing.append(f"{name} (for {' '.join(paragraph.files)})")
    print(f"{' '.join(paragraph.files)}: {paragraph.license.synopsis}")

if missing:
    sys.exit("no licence text for: " + ", ".join(missing))
