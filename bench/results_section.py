#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Replaces one script's section of bench/RESULTS.md and keeps everything else.

usage: bench/results_section.py NAME [FILE] < TEXT

A section is the text between the lines `<!-- NAME -->` and `<!-- /NAME -->` (NAME is the script's
name, e.g. `compare`); the text outside any such pair is kept by hand. A script replaces only
what lies between its own pair of markers; where the pair is missing, the section is added at
the end of the file. From Python: `from results_section import replace_section`.
"""

import fcntl
import sys
from pathlib import Path

DEFAULT_FILE = Path(__file__).with_name("RESULTS.md")


def markers(name):
    return f"<!-- {name} -->", f"<!-- /{name} -->"


def with_section(document, name, text):
    """`document` with the section `name` holding `text` (ends with one newline)."""
    begin, end = markers(name)
    body = f"{begin}\n{text.strip(chr(10))}\n{end}\n"
    lines = document.splitlines(keepends=True)
    stripped = [line.rstrip("\n") for line in lines]
    if begin in stripped and end in stripped[stripped.index(begin):]:
        first = stripped.index(begin)
        last = stripped.index(end, first)
        return "".join(lines[:first]) + body + "".join(lines[last + 1:])
    if begin in stripped or end in stripped:
        raise ValueError(f"{name}: only one of the markers {begin} {end} is there")
    kept = document.rstrip("\n")
    return (kept + "\n\n" if kept else "") + body


def replace_section(name, text, path=DEFAULT_FILE):
    """Writes `text` into the section `name` of `path`, under a lock on the file, so that two
    scripts that finish at the same moment do not undo each other's section."""
    path = Path(path)
    path.touch(exist_ok=True)
    with open(path, "r+", encoding="utf-8") as file:
        fcntl.flock(file, fcntl.LOCK_EX)
        updated = with_section(file.read(), name, text)
        file.seek(0)
        file.write(updated)
        file.truncate()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n\n")[1])
    replace_section(sys.argv[1], sys.stdin.read(),
                    Path(sys.argv[2]) if len(sys.argv) == 3 else DEFAULT_FILE)


if __name__ == "__main__":
    main()
